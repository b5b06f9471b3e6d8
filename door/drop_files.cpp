// The drop file kinds' rows.
#include "door/drop_files.h"

#include <cassert>
#include <cstring>

#include "door/door32_sys.h"
#include "door/pcboard_sys.h"
#include "door/text_drop_file.h"

namespace door {

namespace {

// The table's read pointer takes a path alone, so this adapter supplies the size: the whole image,
// the largest count read_pcboard_sys accepts before it answers door_no_memory.
DoorOpenResult read_pcboard(const char* path) { return read_pcboard_sys(path, pcboard::kImageSize); }

// In the order the names are looked for: PCBOARD anywhere in the path wins,
// and DOOR32.SYS is tried before the DOOR.SYS it does not contain.
constexpr DropFileKind kKinds[] = {
    {.kind = drop_none, .name = "", .read = nullptr, .shows_speed = true, .sysop_toggles = true},
    {.kind = drop_pcboard,
     .name = "PCBOARD",
     .read = read_pcboard,
     .put_minutes_left = pcboard_put_minutes_left,
     .shows_speed = true,
     .shows_toggles = true,
     .sysop_toggles = true,
     .next_flag = true},
    {.kind = drop_callinfo,
     .name = "CALLINFO.BBS",
     .read = read_text_drop_file,
     .shows_security = true,
     .shows_speed = true},
    {.kind = drop_dorinfo,
     .name = "DORINFO",
     .read = read_text_drop_file,
     .node_in_name = true,
     .shows_security = true,
     .shows_speed = true,
     .sysop_toggles = true},
    {.kind = drop_door32, .name = "DOOR32.SYS", .read = read_door32_sys, .shows_speed = true, .sysop_toggles = true},
    {.kind = drop_doorsys,
     .name = "DOOR.SYS",
     .read = read_text_drop_file,
     .shows_security = true,
     .shows_speed = true},
    {.kind = drop_generic,
     .name = "GENERIC.SYS",
     .read = read_text_drop_file,
     .shows_toggles = true,
     .sysop_toggles = true,
     .node_in_row_colours = true},
};

}  // namespace

// The kind's value is used directly as the index, with no search, so a new DropKind value needs
// its row at the same position in kKinds. The reference is to the static table and stays valid.
const DropFileKind& drop_file_kind(DropKind kind) {
  const DropFileKind& row = kKinds[kind];
  assert(row.kind == kind && "the rows are in the order of DropKind");
  return row;
}

// The match is case-sensitive, so the path must be upper-cased beforehand: "C:\BBS\DORINFO1.DEF"
// passes the PCBOARD and CALLINFO.BBS rows and stops at DORINFO.
const DropFileKind* drop_file_kind_in(const char* path) {
  for (const DropFileKind& row : kKinds) {
    // A row without a reader is passed over, so a row returned from here has a read that can be
    // called.
    if (row.read && std::strstr(path, row.name)) return &row;
  }
  return nullptr;
}

}  // namespace door
