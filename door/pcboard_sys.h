// PCBOARD.SYS, the binary drop file a PCBoard BBS writes before starting a
// door and reads back when the door returns.  The file is read into the
// session's 160-byte image (drop_image) and stays open with exclusive access
// from door_open to door_close; the sysop's toggles and the minutes left are
// kept in the image as the session runs, and door_close writes the whole
// image back over the start of the file.
//
// Two layouts, told apart by byte 114: the newer one has the ":" of the event
// time there.  Integers are 16-bit little-endian; an on/off field holds "-1"
// or " 0" and bit 0 of its first byte is the flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/door_state.h"

namespace door {

// Offsets in the image that the rest of the door layer changes.
namespace pcboard {
constexpr int kImageSize = 160;    // what is read and written back
constexpr int kDisplay = 0;        // on/off: the sysop's local screen (F9)
constexpr int kPrinter = 2;        // on/off: printer (F3)
constexpr int kPageBell = 4;       // on/off: page bell (F4)
constexpr int kCallerAlarm = 6;    // on/off: caller alarm (F7)
constexpr int kSysopNext = 8;      // sysop-next flag: ' ', 'N' or 'X' (Alt-N, Alt-X)
constexpr int kCreditNew = 78;     // credit minutes, newer layout
constexpr int kMinutesLeft = 109;  // minutes left, newer layout only
constexpr int kCreditOld = 119;    // credit minutes, older layout
constexpr int kLayoutMark = 114;   // ':' here: the newer layout
}  // namespace pcboard

// Opens and reads the file into drop_image (size bytes of it, at most the
// image's 160) and fills the session.  Returns door_ok, door_cannot_open
// (another node may hold it), door_cannot_read (a blank record, a blank
// first name too) or door_no_memory (size beyond the image).  On door_ok the
// file stays open in drop_handle, locked against every other node, until
// door_close.
DoorOpenResult read_pcboard_sys(const char* path, int size);

// The same reading over an image already in memory (drop_image must hold it,
// zero beyond the file's end); what the file reader does after its read, for
// tests and fuzzing.  Returns door_ok or door_cannot_read.
DoorOpenResult parse_pcboard_sys();

// Stores value, low byte first, at drop_image + offset.
void pcboard_put_word(int value, int offset);

// The minutes left, kept in the image as the session runs (the newer layout
// has the field; the older one carries only the allowance).
void pcboard_put_minutes_left(int minutes);

// The sysop's toggle keys: returns the flag's new value (the opposite of
// value) and, in a PCBOARD.SYS session, stores "-1" (on) or " 0" (off) at
// drop_image + offset so that the BBS gets the setting back.  In other
// sessions only the returned value matters.
int pcboard_toggle(int value, int offset);

// The sysop-next flag of a PCBOARD.SYS session (byte 8 of the image): ' ',
// 'N' or 'X' as the BBS wrote it; set stores the byte for the write-back.
// Both do nothing (get returns ' ') in other sessions.
std::uint8_t pcboard_sysop_next();
void pcboard_set_sysop_next(std::uint8_t flag);

// door_close's write-back: credit minutes into the image, the 160 bytes over
// the start of the file, the file closed.  Returns 0, or the DOS error code
// of the step that failed (the file is closed in any case).  Nothing is done
// (0) when no PCBOARD.SYS is open.
int pcboard_write_back();

// The path the file was read from, as door_open upper-cased it.
const char* pcboard_path();

}  // namespace door
