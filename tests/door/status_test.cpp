// The sysop's status rows and keys seen from the sysop's chair: a small
// program opens a session on a drop file of each kind and waits for keys;
// the test presses the sysop's keys and reads rows 24 and 25 (0-based 23 and
// 24) cell by cell, text and attribute.
#include "door/status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/sysop.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/script_line.h"
#include "tests/support/session.h"
#include "tests/support/stub_shell.h"
#include "tests/support/terminal_screen.h"

using namespace door;

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

constexpr int kTop = 23;     // row 24 of the screen
constexpr int kBottom = 24;  // row 25
constexpr const char* kProgramName = "Lestovane Durmazelle";

// What the program saw: the keys that reached the door's input, and the
// session's end.
struct Seen {
  std::vector<DoorKey> keys;
  int exit_reason = -1;
  std::function<void(DoorKey)> on_key;  // the program's answer to a key
};

// Opens a session on `drop` (with `line` as the far side of COM1), waits for
// keys until "q" or the session's end and closes it.
Session::Program key_program(const std::string& drop, Seen* seen, std::function<void()> before = {},
                             pc::backend::ComLine* line = nullptr) {
  return [drop, seen, before, line](int, char**) -> int {
    if (line) pc::machine().attach_line(1, line);
    std::string path = drop;
    door_set_inactivity(1, 3);
    door::state.session.program_name = kProgramName;
    if (int rc = door_open(path.data(), nullptr)) {
      ADD_FAILURE() << "door_open gave " << rc;
      pc::dos_terminate(1);
    }
    if (before) before();
    for (;;) {
      DoorKey k = door_getkey();
      if (door::state.session.session_ending) break;
      if (k == 'q') break;
      seen->keys.push_back(k);
      if (seen->on_key) seen->on_key(k);
    }
    seen->exit_reason = door::state.session.exit_reason;
    door_close();
    pc::dos_terminate(0);
  };
}

// An 80-column row: blanks with the texts at their 0-based columns.
std::string layout(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : parts) row.replace(static_cast<std::size_t>(column), text.size(), text);
  return row;
}

std::string cells_text(const Session& s, int r) {
  std::string out;
  for (int c = 0; c < 80; ++c) out += static_cast<char>(s.cell(r, c).ch);
  return out;
}

// Both rows' texts, every cell in 70h but the node number's `node_cells`
// in `node_attr`.
void expect_rows(const Session& s, const std::string& top, const std::string& bottom, int node_cells, int node_attr) {
  EXPECT_EQ(cells_text(s, kTop), top);
  EXPECT_EQ(cells_text(s, kBottom), bottom);
  for (int c = 0; c < 80; ++c) {
    int want = c < node_cells ? node_attr : status_attr::kRow;
    EXPECT_EQ(s.cell(kTop, c).attr, want) << "row 24, column " << c + 1;
    EXPECT_EQ(s.cell(kBottom, c).attr, status_attr::kRow) << "row 25, column " << c + 1;
  }
}

// ---- Drop files of each kind, local sessions -----------------------------

std::string lines(std::initializer_list<const char*> ls, int total = 0) {
  std::string out;
  int n = 0;
  for (const char* l : ls) {
    out += std::string(l) + "\r\n";
    ++n;
  }
  for (; n < total; ++n) out += "\r\n";
  return out;
}

std::string dorinfo_text() {
  return lines(
      {"The Test BBS", "SYSOP", "NAME", "COM0", "0 BAUD,N,8,1", "0", "JOHN", "DOE", "Anytown, USA", "2", "30", "60"});
}

std::string callinfo_text() {
  std::string t = lines({"JOHN DOE", "5", "Anytown, USA", "25", "60", "COLOR", "", "7"}, 22);
  t += lines({"23"}) + lines({}, 5) + lines({"LOCAL", "COM0", "", "19200", "", "N", "", "", "1"});
  return t;
}

std::string generic_text() { return lines({"", "COM0", "60"}); }

void put(std::string& f, int offset, const std::string& text) {
  f.replace(static_cast<std::size_t>(offset), text.size(), text);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A local PCBOARD.SYS, newer layout: node 3, logged on at 11:30, the sysop's
// toggles off.
std::string pcboard_text() {
  std::string f(128, ' ');
  put(f, 0, "-1 0 0 0  0Y 19200Local");
  f[23] = 7;  // record number, a word
  f[24] = 0;
  put(f, 25, padded("JOHN", 15));
  put(f, 54, std::string("\0\0", 2));
  put(f, 56, "11:30");
  put(f, 78, std::string("\0\0", 2));
  put(f, 84, padded("JOHN Q DOE", 25));
  put(f, 109, std::string("\x3c\0", 2));  // 60 minutes left
  f[111] = 3;
  put(f, 112, "16:00 0 0");  // its ":" at byte 114 marks the newer layout
  put(f, 125, "0");
  return f;
}

// The older layout has no node number and no event.
std::string pcboard_older_text() {
  std::string f(128, ' ');
  put(f, 0, "-1 0 0 0  Loca");
  put(f, 14, padded("JANE ROE", 25));
  put(f, 41, padded("JANE", 15));
  put(f, 56, "-1");
  f[70] = 9;
  f[71] = 0;
  put(f, 76, std::string("\x00\xA0\x0C\x90", 4));  // 36000 seconds allowed, an MBF single
  put(f, 84, "11:30");
  put(f, 119, std::string("\0\0", 2));
  return f;
}

struct KindCase {
  const char* name;
  std::string file;
  std::string bytes;
  std::string node;  // the node number and its blank, as shown
  int node_attr;
  std::string caller;  // the main page's text after the node number
  std::string security;
  std::string dte;
  std::string logon = "12:00";  // a text drop file's is the door's start
};

std::vector<KindCase> kinds() {
  return {
      {"DOOR.SYS", "DOOR.SYS", door_sys_text(DoorSys{}), "1 ", status_attr::kNode,
       "(Local) JOHN Q DOE - Anytown, USA", "  Sec=20", "19200"},
      {"DORINFO", "DORINFO1.DEF", dorinfo_text(), "1  ", status_attr::kNode, "(Local) JOHN DOE - Anytown, USA",
       "  Sec=30", ""},
      {"CALLINFO.BBS", "CALLINFO.BBS", callinfo_text(), "1 ", status_attr::kNode, "(Local) JOHN DOE - Anytown, USA",
       "  Sec=25", "19200"},
      // GENERIC.SYS knows nothing of the caller, and its node number is in
      // the row's own colours.
      {"GENERIC.SYS", "GENERIC.SYS", generic_text(), "   ", status_attr::kRow, "", "", ""},
      // PCBOARD.SYS shows no security level; its older layout has no node.
      {"PCBOARD.SYS", "PCBOARD.SYS", pcboard_text(), "3 ", status_attr::kNode, "(Local) JOHN Q DOE", "", "19200",
       "11:30"},
      {"PCBOARD.SYS older layout", "PCBOARD.SYS", pcboard_older_text(), "   ", status_attr::kRow, "(Local) JANE ROE",
       "", "", "11:30"},
  };
}

std::string main_top(const KindCase& k, const std::string& now) {
  return layout({{0, k.node + k.caller}, {68, now + " " + k.logon}});
}

std::string main_bottom(const KindCase& k, const std::string& toggles = "") {
  return layout(
      {{0, "12/22/26" + k.security + std::string(10, ' ') + toggles}, {45, "ALT-H=Help"}, {59, kProgramName}});
}

TEST(StatusRows, EveryPageOfEveryKind) {
  for (const KindCase& k : kinds()) {
    SCOPED_TRACE(k.name);
    Session s;
    s.write_file(k.file, k.bytes);
    Seen seen;
    s.start(key_program(k.file, &seen));
    int node_cells = static_cast<int>(k.node.size());

    SCOPED_TRACE("main page");
    expect_rows(s, main_top(k, "12:00"), main_bottom(k), node_cells, k.node_attr);

    s.key(scan::kAltH);
    s.run_for(1s);
    SCOPED_TRACE("help page");
    expect_rows(s, layout({{0, k.node + " Alt ->  N=Next X=DOS H=Com port status"}}),
                layout({{2, " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat"}}), node_cells,
                k.node_attr);

    s.key(scan::kAltH);
    s.run_for(1s);
    SCOPED_TRACE("comm status page");
    expect_rows(s, layout({{0, k.node + " DTE Baud: " + k.dte}, {19, " ErrCorr: No"}, {49, " CTS: 1 DCD: 0"}}),
                layout({{2, " Carrier : Local"}, {19, " Uart   : N/A"}, {49, " DSR: 0 DTR: 0"}}), node_cells,
                k.node_attr);

    s.key(scan::kAltH);
    s.run_for(1s);
    SCOPED_TRACE("main page again");
    expect_rows(s, main_top(k, "12:00"), main_bottom(k), node_cells, k.node_attr);

    // The minute's redraw brings the main page back, with the time.
    s.key(scan::kAltH);
    s.run_for(1s);
    ASSERT_NE(cells_text(s, kTop), main_top(k, "12:00"));
    s.run_for(62s);
    SCOPED_TRACE("after the minute");
    expect_rows(s, main_top(k, "12:01"), main_bottom(k), node_cells, k.node_attr);

    s.type("q");
    EXPECT_EQ(s.wait_until_exit(), 0);
    EXPECT_TRUE(seen.keys.empty()) << "Alt-H is the sysop's";
  }
}

TEST(StatusRows, SysopIsShownByRecordNumberOne) {
  Session s;
  DoorSys d;
  d.user_record = 1;
  s.write_door_sys(d);
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  EXPECT_EQ(cells_text(s, kTop), layout({{0, "1 (Local) SYSOP - Anytown, USA"}, {68, "12:00 12:00"}}));
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
}

// ---- The toggles and the keys each kind leaves to the door ----------------

// The sysop-next flag and the toggles go into the image the BBS reads back.
TEST(SysopKeys, PcboardFlagsReachTheBbs) {
  Session s;
  s.write_file("PCBOARD.SYS", pcboard_text());
  Seen seen;
  s.start(key_program("PCBOARD.SYS", &seen));
  KindCase pcboard = kinds()[4];
  auto flag = [&s] { return s.cell(kTop, 73); };

  s.key(scan::kAltN);
  s.run_for(1s);
  EXPECT_EQ(flag().ch, 'N');
  EXPECT_EQ(flag().attr, status_attr::kAlert);
  s.key(scan::kAltN);
  s.run_for(1s);
  EXPECT_EQ(flag().ch, ' ');
  EXPECT_EQ(flag().attr, status_attr::kRow);
  s.run_for(62s);
  EXPECT_EQ(cells_text(s, kTop), main_top(pcboard, "12:01"));
  EXPECT_EQ(flag().attr, status_attr::kRow);

  s.key(scan::kAltX);
  s.key(sysop_scan::kF3);
  s.key(sysop_scan::kF7);
  s.run_for(1s);
  EXPECT_EQ(flag().ch, 'X');
  EXPECT_EQ(flag().attr, status_attr::kAlert);
  EXPECT_EQ(cells_text(s, kBottom), main_bottom(pcboard, "(A)(P)"));
  // Alt-N over an X: the flag becomes N.
  s.key(scan::kAltN);
  s.run_for(1s);
  EXPECT_EQ(flag().ch, 'N');
  s.key(sysop_scan::kF9);
  s.key(sysop_scan::kF9);
  s.key(sysop_scan::kF4);
  s.key(sysop_scan::kF4);
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(seen.keys.empty());
  EXPECT_EQ(s.read_file("PCBOARD.SYS").substr(0, 9), "-1-1 0-1N");
}

TEST(SysopKeys, TogglesShowOnlyWhereTheBbsKeepsThem) {
  Session s;
  s.write_file("GENERIC.SYS", generic_text());
  Seen seen;
  s.start(key_program("GENERIC.SYS", &seen));
  KindCase generic = kinds()[3];
  s.key(sysop_scan::kF3);  // printer
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kBottom), main_bottom(generic, "(P)"));
  s.key(sysop_scan::kF4);  // page bell
  s.key(sysop_scan::kF7);  // caller alarm
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kBottom), main_bottom(generic, "(A)(B)(P)"));
  s.key(sysop_scan::kF7);
  s.key(sysop_scan::kF3);
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kBottom), main_bottom(generic, "(B)"));
  // The sysop-next flag is PCBOARD.SYS's alone: nothing changes here.
  s.key(scan::kAltN);
  s.key(scan::kAltX);
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kTop), main_top(generic, "12:00"));
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(seen.keys.empty());
}

TEST(SysopKeys, DoorSysAndCallinfoLeaveTheBbsFlagKeysToTheDoor) {
  const unsigned flag_keys[] = {sysop_scan::kF3, sysop_scan::kF4, sysop_scan::kF7, scan::kAltN, scan::kAltX};
  for (const KindCase& k : kinds()) {
    if (k.name != std::string("DOOR.SYS") && k.name != std::string("CALLINFO.BBS")) continue;
    SCOPED_TRACE(k.name);
    Session s;
    s.write_file(k.file, k.bytes);
    Seen seen;
    s.start(key_program(k.file, &seen));
    std::string top = cells_text(s, kTop), bottom = cells_text(s, kBottom);
    std::vector<DoorKey> want;
    for (unsigned key : flag_keys) {
      s.key(static_cast<std::uint8_t>(key));
      want.push_back(static_cast<DoorKey>(key << 8));
    }
    // And keys no sysop function has, in every kind.
    s.key(scan::kF1);
    s.key(scan::kUp);
    want.push_back(static_cast<DoorKey>(scan::kF1 << 8));
    want.push_back(static_cast<DoorKey>(scan::kUp << 8));
    s.type("q");
    EXPECT_EQ(s.wait_until_exit(), 0);
    EXPECT_EQ(seen.keys, want);
    EXPECT_EQ(cells_text(s, kTop), top);
    EXPECT_EQ(cells_text(s, kBottom), bottom);
  }
}

// ---- The local screen off and on ------------------------------------------

TEST(SysopKeys, F9TwiceClearsTheScreenThenWritesScreenDisplayOn) {
  Session s;
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen, [] { door_puts("Game text"); }));
  ASSERT_TRUE(s.wait_for_text("Game text"));
  KindCase doorsys = kinds()[0];

  s.key(sysop_scan::kF9);
  s.run_for(1s);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;

  // Off, nothing the door does shows: not its text, not a status page, not
  // the minute's redraw, not the node number a flag key would draw.
  s.key(scan::kAltH);
  s.type("x");
  s.run_for(62s);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s.cell(kTop, c).attr, 0x07);

  s.key(sysop_scan::kF9);
  s.run_for(1s);
  EXPECT_EQ(s.row(0), "<Screen Display On>");
  expect_rows(s, main_top(doorsys, "12:01"), main_bottom(doorsys), 2, status_attr::kNode);
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.keys, std::vector<DoorKey>{'x'});
}

TEST(SysopKeys, FlagKeysWithTheScreenOffOnlyRedrawTheNodeNumber) {
  Session s;
  s.write_file("DORINFO1.DEF", dorinfo_text());
  Seen seen;
  s.start(key_program("DORINFO1.DEF", &seen));
  s.key(sysop_scan::kF9);
  s.run_for(1s);
  s.key(scan::kAltN);
  s.run_for(1s);
  EXPECT_EQ(s.row(kTop), "1");
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s.cell(kTop, c).attr, c < 3 ? status_attr::kNode : 0x07) << c;
  EXPECT_EQ(s.row(kBottom), "");
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
}

// ---- Chat -------------------------------------------------------------------

TEST(SysopChat, SysopTypesUntilEscAndTheDoorGoesOn) {
  Session s;
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.key(scan::kF10);
  ASSERT_TRUE(s.wait_for_text("Press (ESC) to end chat mode. Sysop chat active."));
  EXPECT_EQ(s.row(0), "Press (ESC) to end chat mode. Sysop chat active.");
  s.type("hello\rthere");
  s.run_for(1s);
  EXPECT_EQ(s.row(1), "hello");
  EXPECT_EQ(s.row(2), "there");
  s.key(scan::kEsc, 27);
  ASSERT_TRUE(s.wait_for_text("Sysop chat ended."));
  EXPECT_EQ(s.row(0), "");
  EXPECT_EQ(s.row(1), "Sysop chat ended.");
  // The status rows stayed through it all.
  EXPECT_EQ(cells_text(s, kTop), main_top(kinds()[0], "12:00"));
  s.type("zq");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.keys, std::vector<DoorKey>{'z'});
}

TEST(SysopChat, F8DuringChatEndsItAndTheSession) {
  Session s;
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.key(scan::kF10);
  ASSERT_TRUE(s.wait_for_text("Sysop chat active."));
  s.type("bye");
  s.key(sysop_scan::kF8);
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.exit_reason, exit_sysop_request);
  EXPECT_TRUE(seen.keys.empty());
  EXPECT_TRUE(s.screen_contains("Sysop chat ended."));
  EXPECT_TRUE(s.screen_contains("Sysop has requested your return to the board..."));
}

// The sysop holding a chat is at the keyboard: a chat opened late in the
// caller's silence and held past the idle limit is not ended by it, and
// the caller has the whole limit again once it ends.
TEST(SysopChat, AChatOutlastsTheIdleLimit) {
  Session s;
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.run_for(150s);
  s.key(scan::kF10);
  ASSERT_TRUE(s.wait_for_text("Sysop chat active."));
  const std::uint64_t bells = s.bells();
  s.run_for(10min);
  EXPECT_TRUE(s.running());
  EXPECT_FALSE(s.screen_contains("Sysop chat ended."));
  EXPECT_EQ(s.bells(), bells) << "no idle warning while the sysop chats";
  s.key(scan::kEsc, 27);
  ASSERT_TRUE(s.wait_for_text("Sysop chat ended."));
  const auto ended = s.elapsed();
  s.run_for(170s);
  EXPECT_TRUE(s.running()) << "the idle limit starts again at the chat's end";
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.exit_reason, exit_inactivity);
  EXPECT_GT(s.elapsed() - ended, 180s);
  EXPECT_LT(s.elapsed() - ended, 190s);
}

// ---- The DOS shell ----------------------------------------------------------

// A stand-in for the command interpreter that notes it ran and with how many
// arguments.
void write_stub_shell(Session& s) { tavro::test::use_stub_shell(s, "shell-ran.txt"); }

TEST(SysopShell, RunsComspecAndTheIdleLimitWorksAfterIt) {
  Session s;
  write_stub_shell(s);
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.key(sysop_scan::kF5);
  ASSERT_TRUE(s.wait_for_text("Sysop has returned. Thanks for waiting."));
  EXPECT_EQ(s.read_file("shell-ran.txt"), "ran with 0 arguments\n");
  int out = s.find_row("Sysop has exited to DOS, please standby ...");
  int back = s.find_row("Sysop has returned. Thanks for waiting.");
  // The shell had the whole screen from row 23 on: the door comes back there.
  EXPECT_GE(out, 0);
  EXPECT_EQ(back, 21);
  EXPECT_EQ(door::state.timer.tick_busy, 0);
  EXPECT_EQ(cells_text(s, kTop), main_top(kinds()[0], "12:00"));

  // The tick counts again: with no key the idle limit ends the session.
  auto returned = s.elapsed();
  EXPECT_EQ(s.wait_until_exit(5min), 0);
  EXPECT_EQ(seen.exit_reason, exit_inactivity);
  EXPECT_GT(s.elapsed() - returned, 2min);
  EXPECT_LT(s.elapsed() - returned, 4min);
}

TEST(SysopShell, WithoutComspecNothingRunsAndTheCallerIsStillTold) {
  Session s;
  write_stub_shell(s);
  s.set_env("COMSPEC", "");  // removes it, as SET does
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.key(sysop_scan::kF5);
  ASSERT_TRUE(s.wait_for_text("Sysop has returned. Thanks for waiting."));
  EXPECT_TRUE(s.screen_contains("Sysop has exited to DOS, please standby ..."));
  EXPECT_FALSE(s.file_exists("shell-ran.txt"));
  s.type("q");
  EXPECT_EQ(s.wait_until_exit(), 0);
}

TEST(SysopKeys, F8SendsTheCallerBack) {
  Session s;
  s.write_door_sys();
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen));
  s.key(sysop_scan::kF8);
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.exit_reason, exit_sysop_request);
}

// ---- With a caller on the line ---------------------------------------------

// A caller on COM1 with an error-correcting 14400 connection.
DoorSys caller_on_com1() {
  DoorSys d;
  d.com_port = 1;
  d.speed = "14400";
  d.error_corrected = true;
  return d;
}

// The caller's screen after everything the door sent.
std::unique_ptr<TerminalScreen> caller_screen(const ScriptLine& line) {
  auto t = std::make_unique<TerminalScreen>();
  t->feed(line.output);
  return t;
}

TEST(CallerLine, TheRowsShowTheLineAndNeverReachTheCaller) {
  ScriptLine line;
  Session s;
  s.write_door_sys(caller_on_com1());
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen, {}, &line));
  EXPECT_EQ(cells_text(s, kTop), layout({{0, "1 (14400E) JOHN Q DOE - Anytown, USA"}, {68, "12:00 12:00"}}));

  s.key(scan::kAltH);
  s.key(scan::kAltH);
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kTop), layout({{0, "1  DTE Baud: 19200"}, {19, " ErrCorr: Yes"}, {49, " CTS: 1 DCD: 1"}}));
  std::string bottom = cells_text(s, kBottom);
  EXPECT_EQ(bottom.substr(0, 49),
            layout({{2, " Carrier : 14400"}, {19, " Uart   : 16550A FIFO enabled"}}).substr(0, 49));
  EXPECT_EQ(bottom.substr(49), layout({{49, " DSR: 1 DTR: 1"}}).substr(49));

  // The caller holds output with Ctrl-S: "FLOW", blinking, until any byte.
  line.input = "\x13";
  s.run_for(1s);
  s.key(scan::kAltH);
  s.key(scan::kAltH);
  s.key(scan::kAltH);
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kBottom).substr(66, 4), "FLOW");
  EXPECT_EQ(s.cell(kBottom, 66).attr, status_attr::kAlert);
  EXPECT_EQ(s.cell(kBottom, 69).attr, status_attr::kAlert);
  EXPECT_EQ(cells_text(s, kTop).substr(66, 11), std::string(11, ' '));

  line.input = "xq";
  EXPECT_EQ(s.wait_until_exit(), 0);
  for (const char* text : {"ALT-H", "Lestovane", "JOHN", "12/22/26", "DTE Baud", "Carrier", "FLOW", "Sec="}) {
    EXPECT_EQ(line.output.find(text), std::string::npos) << text;
  }
}

// Output the ring cannot take while the caller holds it: "TQUEUE FULL" and
// "FLOW" on the comm status page, which the sysop reaches while the door
// waits for room.
TEST(CallerLine, AFullTransmitQueueIsShown) {
  ScriptLine line;
  Session s;
  s.write_door_sys(caller_on_com1());
  Seen seen;
  seen.on_key = [](DoorKey k) {
    if (k == 'w') door_puts(std::string(5000, '*').c_str());
  };
  s.start(key_program("DOOR.SYS", &seen, {}, &line));
  line.input = "\x13";
  s.run_for(1s);
  s.type("w");
  s.run_for(1s);
  s.key(scan::kAltH);
  s.key(scan::kAltH);
  s.run_for(1s);
  EXPECT_EQ(cells_text(s, kTop).substr(66, 11), "TQUEUE FULL");
  EXPECT_EQ(cells_text(s, kBottom).substr(66, 4), "FLOW");
  for (int c = 66; c < 77; ++c) EXPECT_EQ(s.cell(kTop, c).attr, status_attr::kAlert) << c;
  line.input = "xq";
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(line.output.find("TQUEUE"), std::string::npos);
}

// The sysop's functions are the local keyboard's: what the caller's terminal
// sends for F5, F8, F10 and Alt-X (as escape sequences, or as a NUL and the
// scan code) reaches the game as ordinary keys.
TEST(CallerLine, TheCallersFunctionKeysAreOrdinaryKeys) {
  ScriptLine line;
  Session s;
  write_stub_shell(s);
  s.write_door_sys(caller_on_com1());
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen, {}, &line));
  std::string top = cells_text(s, kTop);
  // Telnet commands too, as a line without the protocol passes them on.
  const std::string sent = "\x1b[15~\x1b[19~\x1b[21~\x1bx\x1bOR\xff\xfd\x01\xff\xf3";
  line.input = sent + std::string("\0\x3f\0\x42\0\x44\0\x2d", 8) + "q";
  EXPECT_EQ(s.wait_until_exit(), 0);
  std::vector<DoorKey> want;
  for (char c : sent) want.push_back(static_cast<std::uint8_t>(c));
  for (int i = 0; i < 4; ++i) want.push_back(13);  // a NUL and a code: Enter, as always
  EXPECT_EQ(seen.keys, want);
  EXPECT_EQ(seen.exit_reason, exit_normal);
  EXPECT_FALSE(s.file_exists("shell-ran.txt"));
  EXPECT_FALSE(s.screen_contains("Sysop chat active"));
  EXPECT_EQ(cells_text(s, kTop), top);
}

TEST(CallerLine, ChatShowsBothSidesOnBothScreens) {
  ScriptLine line;
  Session s;
  s.write_door_sys(caller_on_com1());
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen, {}, &line));
  s.key(sysop_scan::kF10);
  ASSERT_TRUE(s.wait_for_text("Sysop chat active."));
  s.type("Hi\r");
  s.run_for(1s);
  // The caller's Esc is a character like any other, and DEL steps back as
  // Backspace does.
  line.input = "hello\x1b\rox\x7fk";
  s.run_for(1s);
  s.type("Bye");
  s.run_for(1s);
  EXPECT_TRUE(s.running());
  // A caller's terminal clears without homing the cursor: the door homes it,
  // so the chat starts at the top there too.
  auto caller = caller_screen(line);
  const int top = 0;
  ASSERT_EQ(caller->row(top), "Press (ESC) to end chat mode. Sysop chat active.") << caller->dump();
  EXPECT_EQ(s.row(0), "Press (ESC) to end chat mode. Sysop chat active.");
  EXPECT_EQ(s.row(1), "Hi");
  EXPECT_EQ(caller->row(top + 1), "Hi");
  EXPECT_EQ(s.row(2).substr(0, 5), "hello");
  EXPECT_EQ(caller->row(top + 2).substr(0, 5), "hello");
  EXPECT_EQ(s.row(3), "okBye");
  // The echoed Esc starts a sequence on the caller's own terminal, which
  // takes the next byte with it; the wire has every byte.
  EXPECT_EQ(caller->row(top + 3), "kBye");
  EXPECT_NE(line.output.find("Hi\r\nhello\x1b\r\nox\bkBye"), std::string::npos);

  s.key(scan::kEsc, 27);
  ASSERT_TRUE(s.wait_for_text("Sysop chat ended."));
  s.run_for(1s);
  EXPECT_TRUE(caller_screen(line)->contains("Sysop chat ended."));
  line.input = "q";
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(seen.keys.empty());
}

TEST(CallerLine, TheCallerWaitsThroughTheShell) {
  ScriptLine line;
  Session s;
  write_stub_shell(s);
  s.write_door_sys(caller_on_com1());
  Seen seen;
  s.start(key_program("DOOR.SYS", &seen, {}, &line));
  s.key(sysop_scan::kF5);
  ASSERT_TRUE(s.wait_for_text("Sysop has returned. Thanks for waiting."));
  EXPECT_EQ(s.read_file("shell-ran.txt"), "ran with 0 arguments\n");
  // Both announcements, and the line is the door's again (DTR and RTS up).
  s.run_for(1s);
  auto caller = caller_screen(line);
  EXPECT_TRUE(caller->contains("Sysop has exited to DOS, please standby ...")) << caller->dump();
  EXPECT_TRUE(caller->contains("Sysop has returned. Thanks for waiting.")) << caller->dump();
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);
  line.input = "aq";
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(seen.keys, std::vector<DoorKey>{'a'});
}

}  // namespace
}  // namespace tavro::test
