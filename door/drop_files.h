// The kinds of drop file the door reads, as a table: one row per kind says
// where its name is found, which reader takes it and how the status rows and
// the sysop's keys treat its session.  door_open, status.cpp and sysop.cpp
// read the rows; nothing else asks which kind a session is, beyond a reader
// that serves several kinds.  A new kind is a value of DropKind, its reader's
// file and its row here.
#pragma once

#include "door/door_state.h"

namespace door {

struct DropFileKind {
  DropKind kind = drop_none;
  // Found anywhere in the upper-cased path (folders too, as BBSes have
  // always been told); the rows are tried in order.
  const char* name = "";
  DoorOpenResult (*read)(const char* path) = nullptr;
  // Keeps the minutes left in what the BBS reads back, at every check of
  // the time (door_open hands it to the timer); none for a kind that
  // writes nothing back.
  void (*put_minutes_left)(int minutes) = nullptr;
  // DORINFO<n>.DEF: the node is the character after the name, in the last
  // place the path holds the name.
  bool node_in_name = false;
  // Row 25 of the main status page: "Sec=" and the security level.
  bool shows_security = false;
  // Row 24 starts with the connect speed (and "E" for error correction).
  bool shows_speed = false;
  // Row 25 shows the BBS's toggles: (A) caller alarm, (B) page bell, (P) printer.
  bool shows_toggles = false;
  // F3, F4, F7, Alt-N and Alt-X are the sysop's toggles; in the other kinds
  // they go on to the door's input as ordinary extended keys.
  bool sysop_toggles = false;
  // The BBS's sysop-next flag, at row 24 column 74 and in the file.
  bool next_flag = false;
  // The node number is drawn in the row's colours rather than its own (the
  // older PCBOARD.SYS layout does so too).
  bool node_in_row_colours = false;
};

// The row of a kind; drop_none has a row of its own, with no name.
const DropFileKind& drop_file_kind(DropKind kind);
// The first row whose name the path holds; nullptr when none does.
const DropFileKind* drop_file_kind_in(const char* path);
// The row of the session's kind.
inline const DropFileKind& drop_file_traits() { return drop_file_kind(state.session.kind); }

}  // namespace door
