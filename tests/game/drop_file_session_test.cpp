// Whole sessions from the BBS's side of the drop file: a PCBOARD.SYS caller
// plays and the BBS finds its record written back however the session ends;
// a DOOR32.SYS caller on a handed-over socket is served under the alias, and
// a handle the host refuses ends the start with code 1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door/door_session.h"
#include "game/startup.h"
#include "tests/game/game_session.h"
#include "tests/support/session.h"

using namespace door;
using namespace game;

namespace {

using namespace std::chrono_literals;
using game_test::placeholder_player_file;
using tavro::test::Session;

void put(std::string& f, int offset, const std::string& text) { f.replace(offset, text.size(), text); }

void put_word(std::string& f, int offset, int value) {
  f[offset] = static_cast<char>(value & 0xFF);
  f[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

int word_at(const std::string& f, int offset) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(f[offset]) |
                                   (static_cast<std::uint8_t>(f[offset + 1]) << 8));
}

// A local caller's PCBOARD.SYS in the newer layout, 128 bytes.
std::string pcboard_sys() {
  std::string f(128, ' ');
  put(f, 0, "-1 0 0 0 ");    // display on, printer, page bell, caller alarm off; no sysop-next flag
  put(f, 9, " 0Y ");         // not error-corrected, colour
  put(f, 13, "38400Local");  // speeds
  put_word(f, 23, 12);       // record number
  put(f, 25, "JOHN");
  put_word(f, 54, -20);  // minutes used today
  put(f, 56, "11:50");   // logon time
  put_word(f, 78, 4);    // credit minutes
  put(f, 84, "JOHN Q PUBLIC DOE");
  put_word(f, 109, 90);  // minutes left
  f[111] = 1;            // node
  put(f, 112, "23:00");  // event time
  put(f, 117, " 0 0");   // no event
  put(f, 125, "0");      // no COM port
  return f;
}

void start_pcboard_session(Session& s) {
  tavro::test::Config config;
  config.drop_file_path = "pcboard.sys";
  s.write_config(config);
  s.write_file("PCBOARD.SYS", pcboard_sys());
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
}

// However the session ends, the BBS gets the caller's record back: the file
// as it wrote it, the minutes left as they stand, zero-padded to 160 bytes.
TEST(PcboardSysSession, RecordIsWrittenBackOnEveryEnd) {
  struct Case {
    const char* how;
    void (*end)(Session&);
  };
  const Case cases[] = {
      {"quit", [](Session& s) { s.type("qy"); }},
      {"keyboard time-out", [](Session& s) { s.run_for(4min); }},
      {"Ctrl-Break", [](Session& s) { s.ctrl_break(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Session s;
    start_pcboard_session(s);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(s.screen_contains("JOHN")) << s.screen_dump();
    c.end(s);
    EXPECT_EQ(s.wait_until_exit(), 0);
    std::string back = s.read_file("PCBOARD.SYS");
    ASSERT_EQ(back.size(), 160u);
    int left = word_at(back, 109);
    EXPECT_LE(left, 90);
    EXPECT_GE(left, 84);
    std::string expected = pcboard_sys();
    put_word(expected, 109, left);
    expected.resize(160, '\0');
    EXPECT_EQ(back, expected);
    EXPECT_EQ(s.host_output(), "");
  }
}

// Control characters in a PCBOARD.SYS name reach neither the session nor
// the game's files.
TEST(PcboardSysSession, ControlCharactersInTheNameAreDropped) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "pcboard.sys";
  s.write_config(config);
  std::string f = pcboard_sys();
  put(f, 25, "J\x1b[2JN");
  put(f, 84, "J\x1b[2JN Q\x07 DOE        ");
  s.write_file("PCBOARD.SYS", f);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(std::string(door::state.session.user_name).find_first_of("\x1b\x07"), std::string::npos)
      << door::state.session.user_name;
  const DoorSession& caller = door::state.session;
  EXPECT_EQ(std::string(caller.first_name).find('\x1b'), std::string::npos) << caller.first_name;
  EXPECT_NE(std::string(caller.user_name).find("[2JN"), std::string::npos) << caller.user_name;
}

TEST(PcboardSysSession, CallerIsKnownByTheNameCutBeforeItsThirdSpace) {
  Session s;
  start_pcboard_session(s);
  s.type("qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  std::string usr = s.read_file("tavro.usr");
  ASSERT_EQ(usr.size(), 2 * 37u);
  EXPECT_EQ(usr.substr(37, 14), std::string("JOHN Q PUBLIC\0", 14));
}

std::string door32_sys(int comm_type, const std::string& handle) {
  return std::to_string(comm_type) + "\n" + handle + "\n38400\nSome BBS 2.0\n3\nJohn Doe\nNight Owl\n50\n60\n1\n2\n";
}

TEST(Door32SysSession, TelnetCallerOnTheHandedSocketUnderTheAlias) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "door32.sys";
  s.write_config(config);
  s.write_file("door32.sys", door32_sys(2, "9"));
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  ASSERT_EQ(s.handed_lines().size(), 1u);
  EXPECT_EQ(s.handed_lines()[0].com, 1);
  EXPECT_EQ(s.handed_lines()[0].kind, pc::backend::HandedLine::kSocket);
  EXPECT_EQ(s.handed_lines()[0].fd, 9);
  // The caller plays through the handed line.
  ASSERT_TRUE(s.wait_for_caller_text("to continue")) << s.caller_dump();
  s.caller().type(" ");
  ASSERT_TRUE(s.wait_for_caller_text("Night, your Command? >")) << s.caller_dump();
  s.caller().type("qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  std::string usr = s.read_file("tavro.usr");
  ASSERT_EQ(usr.size(), 2 * 37u);
  EXPECT_EQ(usr.substr(37, 10), std::string("Night Owl\0", 10));
  EXPECT_EQ(s.read_file("door32.sys"), door32_sys(2, "9"));  // nothing written back
}

TEST(Door32SysSession, RefusedHandleEndsTheStartWithCodeOne) {
  Session s;
  s.set_handed_line_answer(1);
  tavro::test::Config config;
  config.drop_file_path = "door32.sys";
  s.write_config(config);
  s.write_file("DOOR32.SYS", door32_sys(2, "9"));
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(),
            "tavro: Error opening system file - door32.sys (no line can be made of comm handle 9)\n");
}

}  // namespace
