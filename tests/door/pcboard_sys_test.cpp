// PCBOARD.SYS: both layouts read from files laid out here byte by byte, the
// name rule, the time allowance in Microsoft Binary Format, the refusals, the
// file held against other nodes for the whole session, and the bytes the BBS
// finds in the file after the session.
#include "door/pcboard_sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "door/door_session.h"
#include "door/timer.h"
#include "tests/door/door_pc.h"
#include "tests/support/other_node.h"
#include "tests/support/script_line.h"

using namespace door;

namespace {

using door_test::at;
using door_test::DoorPc;

void put(std::string& f, int offset, const std::string& text) { f.replace(offset, text.size(), text); }

void put_word(std::string& f, int offset, int value) {
  f[offset] = static_cast<char>(value & 0xFF);
  f[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

std::string padded(const std::string& text, std::size_t width) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

// What the fixtures' caller looks like.
struct Caller {
  std::string name = "JOHN Q PUBLIC DOE";  // four words
  std::string first_name = "JOHN";
  int node = 2;
  char graphics = 'Y';
};

// A 128-byte file in the newer layout, field by field in the table's order.
std::string newer_file(const Caller& c = {}) {
  std::string f(128, '?');
  put(f, 0, "-1");  // display on
  put(f, 2, "-0");  // printer: "-" is on whatever follows
  put(f, 4, " 0");  // page bell off
  put(f, 6, "-?");  // caller alarm on
  put(f, 8, " ");   // sysop-next flag
  put(f, 9, "-1");  // error corrected
  f[11] = c.graphics;
  put(f, 12, " ");
  put(f, 13, "38400");  // computer to modem
  put(f, 18, "14400");  // connect speed
  put_word(f, 23, 42);  // record number
  put(f, 25, padded(c.first_name, 15));
  put(f, 40, padded("", 14));
  put_word(f, 54, -35);  // minutes used today, negative
  put(f, 56, "13:05");   // logon time
  put(f, 61, padded("", 17));
  put_word(f, 78, 5);  // credit minutes
  put(f, 80, padded("", 4));
  put(f, 84, padded(c.name, 25));
  put_word(f, 109, 90);  // minutes left
  f[111] = static_cast<char>(c.node);
  put(f, 112, "16:00");  // event time
  put(f, 117, " 0");     // event active
  put(f, 119, " 0");     // event exempt
  put(f, 121, padded("", 4));
  put(f, 125, "1");  // COM1
  put(f, 126, "  ");
  return f;
}

// Ten hours in seconds (36000 = 0.1000110010100000b x 2^16) as an MBF single.
const std::string kTenHours = std::string("\x00\xA0\x0C\x90", 4);

// A 128-byte file in the older layout.
std::string older_file(const std::string& speed = "2400", const std::string& allowed = kTenHours) {
  std::string f(128, '?');
  put(f, 0, "-1");
  put(f, 2, " 0");
  put(f, 4, "-1");
  put(f, 6, " 0");
  put(f, 8, "N");
  put(f, 9, " ");
  put(f, 10, padded(speed, 4));
  put(f, 14, padded("JANE ROE", 25));
  put(f, 39, "  ");
  put(f, 41, padded("JANE", 15));
  put(f, 56, "-1");  // graphics
  put(f, 58, padded("", 12));
  put_word(f, 70, 1);  // the sysop's record
  put(f, 72, padded("", 4));
  put(f, 76, allowed);
  put(f, 80, padded("", 4));
  put(f, 84, "13:05");
  put(f, 89, padded("", 30));  // byte 114 is a space: the older layout
  put_word(f, 119, 12);        // credit minutes
  put(f, 121, padded("", 4));
  put(f, 125, "1");  // error corrected
  put(f, 126, "  ");
  return f;
}

int open_path(const char* path) {
  char buffer[128];
  std::strcpy(buffer, path);
  return door_open(buffer, nullptr);
}

// The file's bytes on the host.
std::string host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads `file` as C:\PCBOARD.SYS through the reader alone.
int read_file(DoorPc& pc, const std::string& file) {
  pc.write_file("PCBOARD.SYS", file);
  return read_pcboard_sys("C:\\PCBOARD.SYS", pcboard::kImageSize);
}

TEST(PcboardSys, NewerLayoutFillsTheSession) {
  DoorPc pc;
  ASSERT_EQ(read_file(pc, newer_file()), door_ok);
  const DoorSession& s = door::state.session;
  EXPECT_EQ(s.kind, drop_pcboard);
  EXPECT_EQ(s.pcboard_old_layout, 0);
  EXPECT_EQ(s.local_display, 1);
  EXPECT_EQ(s.printer_on, 1);
  EXPECT_EQ(s.page_bell, 0);
  EXPECT_EQ(s.caller_alarm, 1);
  EXPECT_EQ(s.error_corrected, 1);
  EXPECT_EQ(s.graphics, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_EQ(s.ansi_capable, 0);  // byte 128 lies past a 128-byte file
  EXPECT_STREQ(s.dte_speed, "38400");
  EXPECT_STREQ(s.connect_speed, "14400");
  EXPECT_EQ(s.user_record_no, 42);
  EXPECT_STREQ(s.first_name, "JOHN");
  EXPECT_EQ(s.minutes_used_before, 35);
  EXPECT_STREQ(s.logon_time, "13:05");
  EXPECT_EQ(s.credit_minutes, 5);
  EXPECT_STREQ(s.user_name, "JOHN Q PUBLIC");
  EXPECT_EQ(s.minutes_left, 90);
  EXPECT_STREQ(s.node_text, "2");
  EXPECT_STREQ(s.event_time, "16:00");
  EXPECT_EQ(s.event_active, 0);
  EXPECT_EQ(s.event_exempt, 0);
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(s.text_drop_file, 0);
  EXPECT_GE(s.drop_handle, 0);  // kept open for the write-back
}

TEST(PcboardSys, PcboardAnywhereInThePathWins) {
  DoorPc pc;
  pc.make_folder("PCBOARD");
  pc.write_file("PCBOARD/DOOR.SYS", newer_file());
  ASSERT_EQ(open_path("C:\\PCBOARD\\DOOR.SYS"), door_ok);
  EXPECT_EQ(door::state.session.kind, drop_pcboard);
  EXPECT_NE(door::state.session.kind, drop_doorsys);
  door_close();
}

TEST(PcboardSys, NamesNodesAndColour) {
  struct Case {
    std::string name;
    int node;
    char graphics;
    const char* user_name;
    const char* node_text;
    int colour;
  };
  const Case cases[] = {
      {"A B C D", 2, 'Y', "A B C", "2", 1},         // cut before the third space
      {"JOHN DOE", 32, 'N', "JOHN DOE ", "32", 0},  // the padding is kept
      {"JOHN", 255, '7', "JOHN  ", "255", 0},       // "7" is no colour
      {"JOHN JACOB JINGLEHEIMERSC", 9, 'Y', "JOHN JACOB JINGLEHEIMERSC", "9", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorPc pc;
    Caller caller;
    caller.name = c.name;
    caller.node = c.node;
    caller.graphics = c.graphics;
    ASSERT_EQ(read_file(pc, newer_file(caller)), door_ok);
    EXPECT_STREQ(door::state.session.user_name, c.user_name);
    EXPECT_STREQ(door::state.session.node_text, c.node_text);
    EXPECT_EQ(door::state.session.graphics, c.colour);
    EXPECT_EQ(door::state.session.ansi, c.colour);
  }
}

TEST(PcboardSys, AnsiFlagPastTheShortFile) {
  DoorPc pc;
  std::string f = newer_file();
  f.resize(129, ' ');
  f[128] = '1';
  ASSERT_EQ(read_file(pc, f), door_ok);
  EXPECT_EQ(door::state.session.ansi_capable, 1);
}

TEST(PcboardSys, OlderLayoutFillsTheSession) {
  DoorPc pc;
  ASSERT_EQ(read_file(pc, older_file()), door_ok);
  const DoorSession& s = door::state.session;
  EXPECT_EQ(s.pcboard_old_layout, 1);
  EXPECT_STREQ(s.node_text, "  ");
  EXPECT_EQ(s.local_display, 1);
  EXPECT_EQ(s.page_bell, 1);
  EXPECT_STREQ(s.connect_speed, "2400");
  EXPECT_EQ(s.port, 1);
  EXPECT_STREQ(s.user_name, "JANE ROE ");
  EXPECT_STREQ(s.first_name, "JANE");
  EXPECT_EQ(s.graphics, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_EQ(s.user_record_no, 1);
  EXPECT_EQ(s.time_allowed, 600);  // ten hours, above 32767 seconds
  EXPECT_STREQ(s.logon_time, "13:05");
  EXPECT_EQ(s.credit_minutes, 12);
  EXPECT_EQ(s.error_corrected, 1);
  EXPECT_EQ(s.minutes_used_before, 0);
  EXPECT_EQ(s.event_active, 0);
}

TEST(PcboardSys, OlderLayoutLocalLogonAndNoColour) {
  DoorPc pc;
  std::string f = older_file("Loca");
  put(f, 56, std::string("7\0", 2));
  ASSERT_EQ(read_file(pc, f), door_ok);
  EXPECT_STREQ(door::state.session.connect_speed, "Local");
  EXPECT_EQ(door::state.session.port, 0);
  EXPECT_EQ(door::state.session.graphics, 0);
}

TEST(PcboardSys, TimeAllowedInMicrosoftBinaryFormat) {
  struct Case {
    const char* what;
    std::string bytes;
    int minutes;
  };
  const Case cases[] = {
      {"exponent 0 is zero", std::string("\x55\x55\x55\x00", 4), 0},
      {"ten hours", kTenHours, 600},
      {"one second", std::string("\x00\x00\x00\x81", 4), 0},
      {"sixty seconds", std::string("\x00\x00\x70\x86", 4), 1},
      {"59.5 seconds", std::string("\x00\x00\x6E\x86", 4), 0},
      {"an hour and a half", std::string("\x00\xC0\x28\x8D", 4), 90},  // 5400 s
      {"negative", std::string("\x00\xA0\x8C\x90", 4), 0},
      {"beyond 65535 seconds", std::string("\x00\x00\x00\xA0", 4), 1092},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorPc pc;
    ASSERT_EQ(read_file(pc, older_file("2400", c.bytes)), door_ok);
    EXPECT_EQ(door::state.session.time_allowed, c.minutes);
  }
}

TEST(PcboardSys, BlankRecordsAreRefusedAndLetGo) {
  struct Case {
    const char* what;
    std::string file;
  };
  std::string blank_record = newer_file();
  put(blank_record, 9, padded("", 20));
  std::string blank_first = newer_file();
  put(blank_first, 25, padded("", 15));
  std::string blank_first_older = older_file();
  put(blank_first_older, 41, " JANE");
  const Case cases[] = {
      {"bytes 9 to 28 blank", blank_record},
      {"blank first name", blank_first},
      {"blank first name, older layout", blank_first_older},
      {"two bytes", "-1"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorPc pc;
    EXPECT_EQ(read_file(pc, c.file), door_cannot_read);
    EXPECT_EQ(door::state.session.drop_handle, -1);
    EXPECT_EQ(pc.m.dos.open_files(), 0);
  }
  DoorPc pc;
  EXPECT_EQ(read_pcboard_sys("C:\\NOWHERE\\PCBOARD.SYS", pcboard::kImageSize), door_cannot_open);
  EXPECT_EQ(read_pcboard_sys("C:\\PCBOARD.SYS", pcboard::kImageSize + 1), door_no_memory);
}

TEST(PcboardSys, TogglesAndSysopNextGoIntoTheImage) {
  DoorPc pc;
  ASSERT_EQ(read_file(pc, newer_file()), door_ok);
  EXPECT_EQ(pcboard_toggle(1, pcboard::kDisplay), 0);
  EXPECT_EQ(pcboard_toggle(0, pcboard::kPageBell), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(door::state.session.drop_image), 8), " 0-0-1-?");
  EXPECT_EQ(pcboard_sysop_next(), ' ');
  pcboard_set_sysop_next('X');
  EXPECT_EQ(door::state.session.drop_image[8], 'X');
  EXPECT_EQ(pcboard_sysop_next(), 'X');

  // A text drop file has no image: only the value counts.
  door_reset_state();
  door::state.session.kind = drop_doorsys;
  EXPECT_EQ(pcboard_toggle(0, pcboard::kPrinter), 1);
  EXPECT_EQ(door::state.session.drop_image[2], 0);
  pcboard_set_sysop_next('N');
  EXPECT_EQ(door::state.session.drop_image[8], 0);
}

// The BBS gets back the file as read, with the sysop's toggles, the minutes
// left and the credit minutes, zero-padded to 160 bytes.
TEST(PcboardSys, WriteBackIsTheImageByteForByte) {
  DoorPc pc(at(2026, 12, 21, 14, 0));
  pc.make_folder("PCB");
  const std::string original = newer_file();
  pc.write_file("PCB/PCBOARD.SYS", original);
  ASSERT_EQ(open_path("c:\\pcb\\pcboard.sys"), door_ok);
  EXPECT_EQ(door::state.session.credit_at_start, 5);

  door::state.session.printer_on = pcboard_toggle(door::state.session.printer_on, pcboard::kPrinter);
  pcboard_set_sysop_next('N');
  door::state.session.credit_minutes = 3;  // earned in the door
  pc::delay(10 * 60 * 1000 + 500);         // ten minutes and a little
  door_check_time();
  EXPECT_EQ(door_minutes_left(), 80);
  door_close();

  std::string expected = original;
  put(expected, 2, " 0");
  put(expected, 8, "N");
  put_word(expected, 109, 80);
  put_word(expected, 78, 8);
  expected.resize(160, '\0');
  EXPECT_EQ(host_file(pc.path("PCB/PCBOARD.SYS")), expected);
  EXPECT_EQ(pc.host_error(), "");
  EXPECT_EQ(pc.m.dos.open_files(), 0);
}

TEST(PcboardSys, OlderLayoutWriteBackKeepsOffset109) {
  DoorPc pc(at(2026, 12, 21, 14, 0));
  const std::string original = older_file();
  pc.write_file("PCBOARD.SYS", original);
  ASSERT_EQ(open_path("C:\\PCBOARD.SYS"), door_ok);
  EXPECT_EQ(door::state.session.minutes_left, 600 - 55);  // the allowance since the 13:05 logon
  door::state.session.credit_minutes = -2;
  door_check_time();
  door_close();
  std::string expected = original;
  put_word(expected, 119, 10);
  expected.resize(160, '\0');
  EXPECT_EQ(host_file(pc.path("PCBOARD.SYS")), expected);
}

TEST(PcboardSys, LongerFileKeepsWhatFollowsTheImage) {
  DoorPc pc;
  std::string original = newer_file();
  original.resize(200, 'Z');
  pc.write_file("PCBOARD.SYS", original);
  ASSERT_EQ(open_path("C:\\PCBOARD.SYS"), door_ok);
  door_close();
  std::string back = host_file(pc.path("PCBOARD.SYS"));
  ASSERT_EQ(back.size(), 200u);
  EXPECT_EQ(back.substr(0, 109), original.substr(0, 109));
  EXPECT_EQ(back.substr(128), original.substr(128));
}

TEST(PcboardSys, EventCutsTheTimeAtOpen) {
  struct Case {
    const char* what;
    const char* active;
    const char* exempt;
    int left, expect_left;
  };
  const Case cases[] = {
      {"45 left, event in 30", "-1", " 0", 45, 30},
      {"20 left, event in 30", "-1", " 0", 20, 20},
      {"exempt", "-1", "-1", 45, 45},
      {"no event", " 0", " 0", 45, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorPc pc(at(2026, 12, 21, 14, 0));
    std::string f = newer_file();
    put(f, 112, "14:30");
    put(f, 117, c.active);
    put(f, 119, c.exempt);
    put_word(f, 109, c.left);
    pc.write_file("PCBOARD.SYS", f);
    ASSERT_EQ(open_path("C:\\PCBOARD.SYS"), door_ok);
    EXPECT_EQ(door::state.session.minutes_left, c.expect_left);
    EXPECT_EQ(pc.count("Warning, Time adjusted due to upcoming event!"), c.left != c.expect_left ? 1 : 0);
    door_close();
  }
}

// Every node of the BBS honours the lock: while one session holds the file
// another cannot open it, and it is free again after door_close.
TEST(PcboardSys, FileIsHeldAgainstOtherNodes) {
  DoorPc pc;
  pc.write_file("PCBOARD.SYS", newer_file());
  ASSERT_EQ(open_path("C:\\PCBOARD.SYS"), door_ok);
  tavro::test::OtherNode other(pc.path("PCBOARD.SYS"));
  ASSERT_TRUE(other.opened());
  EXPECT_FALSE(other.try_lock());
  door_close();
  EXPECT_TRUE(other.try_lock());

  // Now the other node holds it: the door is refused (after the DOS lock
  // wait) with the code for a file that cannot be opened.
  door_reset_state();
  EXPECT_EQ(open_path("C:\\PCBOARD.SYS"), door_cannot_open);
  EXPECT_EQ(door::state.session.drop_handle, -1);
}

TEST(PcboardSys, FailedWriteBackIsSaidOnStandardError) {
  DoorPc pc;
  tavro::test::ScriptLine caller;  // the caller the file names, on COM1
  pc.m.attach_line(1, &caller);
  pc.write_file("PCBOARD.SYS", newer_file());
  ASSERT_EQ(open_path("c:\\pcboard.sys"), door_ok);
  // The handle the session holds can no longer be written (as a file system
  // turned read-only under the door would).
  int read_only = -1;
  ASSERT_EQ(pc::dos_open("C:\\PCBOARD.SYS", pc::open_mode::kRead | pc::open_mode::kDenyNone, &read_only), 0);
  pc::dos_close(door::state.session.drop_handle);
  door::state.session.drop_handle = read_only;
  door_close();
  EXPECT_EQ(pc.host_error(), "tavro: Error writing system file - c:\\pcboard.sys\n");
  EXPECT_EQ(pc.count("Error writing"), 0);  // never the caller's line, nor the screen with no view
  EXPECT_EQ(pc.count("Returning to system"), 1);
  EXPECT_EQ(host_file(pc.path("PCBOARD.SYS")), newer_file());
  pc.m.attach_line(1, nullptr);
}

// A caller who drops the line: the carrier watch ends the session, and the
// BBS still gets the record back.
TEST(PcboardSys, LostCarrierStillWritesTheFileBack) {
  DoorPc pc;
  tavro::test::ScriptLine caller;
  pc.m.attach_line(1, &caller);
  const std::string original = newer_file();
  pc.write_file("PCBOARD.SYS", original);
  ASSERT_EQ(open_path("C:\\PCBOARD.SYS"), door_ok);
  ASSERT_EQ(door::state.session.local_session, 0);
  door::state.session.printer_on = pcboard_toggle(door::state.session.printer_on, pcboard::kPrinter);
  caller.status = 0;  // DCD gone
  pc.run_to_tick(pc.ticks() + 10 + 10 * 9);
  ASSERT_EQ(door::state.session.carrier_lost, 1);
  ASSERT_EQ(door::state.session.session_ending, 1);
  door_close();
  EXPECT_EQ(door::state.session.exit_reason, exit_carrier_lost);
  std::string expected = original;
  put(expected, 2, " 0");
  expected.resize(160, '\0');
  EXPECT_EQ(host_file(pc.path("PCBOARD.SYS")), expected);
  EXPECT_EQ(pc.m.dos.open_files(), 0);
  pc.m.attach_line(1, nullptr);
}

// Random files and fixtures with random bytes changed: the reader answers 0
// or 2 and leaves every field within what it holds (the fuzz target does
// the same at length).
TEST(PcboardSys, RandomImagesLeaveTheSessionSound) {
  std::mt19937 rng(20261223);
  const std::string seeds[] = {newer_file(), older_file(), older_file("Loca")};
  for (int round = 0; round < 3000; ++round) {
    door::state.session = DoorSession{};
    std::string f;
    if (round % 2 == 0) {
      f.resize(std::uniform_int_distribution<std::size_t>(0, 200)(rng));
      for (char& c : f) c = static_cast<char>(rng());
    } else {
      f = seeds[round % 3];
      for (int i = 0; i < 6; ++i) f[rng() % f.size()] = static_cast<char>(rng());
    }
    std::memcpy(door::state.session.drop_image, f.data(), std::min<std::size_t>(f.size(), 160));
    int rc = parse_pcboard_sys();
    SCOPED_TRACE(round);
    ASSERT_TRUE(rc == 0 || rc == 2);
    const DoorSession& s = door::state.session;
    ASSERT_LE(std::strlen(s.user_name), 25u);
    ASSERT_LE(std::strlen(s.first_name), 15u);
    ASSERT_LE(std::strlen(s.node_text), 3u);
    ASSERT_LE(std::strlen(s.connect_speed), 5u);
    ASSERT_TRUE(s.port >= 0 && s.port <= 9);
    ASSERT_TRUE(s.time_allowed >= 0 && s.time_allowed <= 1092);
    ASSERT_TRUE((s.graphics | s.ansi | s.ansi_capable | s.local_display) <= 1);
  }
}

}  // namespace
