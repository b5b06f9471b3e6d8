// The call log's one line per run, for each way a session ends, on the
// virtual clock: the time, node, caller, drop file and line the door knew,
// the minutes used, the games finished and the best of their net worths,
// and the end in words.  A log that cannot be written is said once and the
// session goes on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/game_state.h"
#include "game/startup.h"
#include "game_session.h"
#include "tests/support/session.h"

using namespace game;

namespace {

using namespace std::chrono_literals;
using game_test::placeholder_player_file;
using tavro::test::Config;
using tavro::test::DoorSys;
using tavro::test::Session;
namespace scan = tavro::test::scan;

constexpr char kFields[] = "2026-12-22 12:00:00 node=1 caller=\"JOHN Q DOE\" drop=DOOR.SYS ";

// Ends the game now played at the next key, scored with `worth`.
void finish_game(Session& s, std::int32_t worth) {
  game::state.game.moves_left = 0;
  game::state.game.net_worth = worth;
  s.type("b");
  ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("play another game?"));
}

struct Ending {
  const char* what;
  int com_port;               // 0: a local session
  const char* port_argument;  // nullptr: none
  int minutes_left;
  std::string player_file;            // empty: the placeholder, which admits the caller
  std::function<void(Session&)> end;  // from the first prompt; none for a caller refused
  std::string line;                   // the fields after kFields, up to the end's
  std::string end_text;               // the start of the end field's text
};

std::string player_bytes(const std::string& name, const std::string& date, int games) {
  std::string rec = name;
  rec.resize(26, '\0');
  std::string d = date;
  d.resize(9, '\0');
  rec += d;
  rec += static_cast<char>(games);
  rec += '\0';
  return rec;
}

TEST(CallLog, OneLinePerSessionForEachWayItEnds) {
  const Ending endings[] = {
      {"two games, then the farewell", 0, nullptr, 60, "",
       [](Session& s) {
         finish_game(s, 123456);
         s.type("y");
         ASSERT_TRUE(s.wait_for_text("your Command? >"));
         finish_game(s, 777);
         s.type("n");
       },
       "line=\"local\" minutes=0 games=2 best=123456 ", "normal"},
      {"a jailed game, then the caller hangs up", 1, nullptr, 60, "",
       [](Session& s) {
         finish_game(s, 0);
         s.type("y");
         ASSERT_TRUE(s.wait_for_text("your Command? >"));
         s.caller().hang_up();
       },
       "line=\"COM1 UART script\" minutes=0 games=1 best=0 ", "carrier lost"},
      {"the idle limit", 0, nullptr, 60, "", [](Session& s) { s.run_for(4min); },
       "line=\"local\" minutes=3 games=0 best=- ", "idle"},
      {"the sysop's F8, over the FOSSIL", 1, "PORT:F:1", 60, "",
       [](Session& s) {
         s.run_for(61s);
         s.key(scan::kF1 + 7);
       },
       "line=\"COM1 FOSSIL script\" minutes=1 games=0 best=- ", "sysop"},
      {"the time limit", 0, nullptr, 0, "", [](Session& s) { s.run_for(2min); },
       "line=\"local\" minutes=1 games=0 best=- ", "time up"},
      {"Ctrl-Break", 0, nullptr, 60, "", [](Session& s) { s.ctrl_break(); },
       "line=\"local\" minutes=0 games=0 best=- ", "break"},
      {"refused at admission", 0, nullptr, 60, placeholder_player_file() + player_bytes("JOHN Q DOE", "12/22/26", 3),
       nullptr, "line=\"local\" minutes=0 games=0 best=- ", "refused: the day's games are played"},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    Session s;
    s.write_config(Config{});
    DoorSys door_sys;
    door_sys.com_port = e.com_port;
    door_sys.minutes_left = e.minutes_left;
    s.write_door_sys(door_sys);
    s.write_file("tavro.usr", e.player_file.empty() ? placeholder_player_file() : e.player_file);
    s.set_env("TAVRO_LOG", "calls.log");
    std::vector<std::string> args = {"tavro.cfg"};
    if (e.port_argument) args.push_back(e.port_argument);
    s.start(tavro_main, args);
    ASSERT_TRUE(s.wait_for_text("to continue"));
    s.type(" ");
    if (e.end) {
      ASSERT_TRUE(s.wait_for_text("your Command? >"));
      e.end(s);
    }
    EXPECT_EQ(s.wait_until_exit(), 0);
    std::string log = s.read_file("calls.log");
    EXPECT_EQ(log, kFields + e.line + "end=\"" + e.end_text + "\"\n");
    EXPECT_EQ(s.host_output(), "") << "nothing said of the log";
  }
}

// Before the session opens, the line knows what the start-up read; its end
// is the message the sysop was shown.
TEST(CallLog, AStartUpThatFailsIsLoggedWithItsMessage) {
  struct Case {
    const char* what;
    bool drop_file;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"no drop file",
       false,
       {"tavro.cfg"},
       "2026-12-22 12:00:00 node=- caller=\"\" drop=DOOR.SYS line=\"\" minutes=0 games=0 best=- "
       "end=\"start-up failure: Error opening system file - DOOR.SYS"},
      {"a port argument with a bad IRQ",
       true,
       {"tavro.cfg", "PORT:2F8:9"},
       "2026-12-22 12:00:00 node=1 caller=\"JOHN Q DOE\" drop=DOOR.SYS line=\"\" minutes=0 games=0 best=- "
       "end=\"start-up failure: Port syntax error: - "},
      {"no configuration",
       true,
       {"missing.cfg"},
       "2026-12-22 12:00:00 node=- caller=\"\" drop=- line=\"\" minutes=0 games=0 best=- "
       "end=\"start-up failure: Cannot read the configuration file missing.cfg: no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.write_config(Config{});
    DoorSys door_sys;
    door_sys.com_port = 1;
    if (c.drop_file) s.write_door_sys(door_sys);
    s.write_file("tavro.usr", placeholder_player_file());
    s.set_env("TAVRO_LOG", "calls.log");
    s.start(tavro_main, c.args);
    EXPECT_EQ(s.wait_until_exit(), 1);
    std::string log = s.read_file("calls.log");
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    EXPECT_EQ(log.size() - 2, log.find("\"\n")) << "one whole line:\n" << log;
  }
}

// A node ended in the middle of its write (between a write the disk took
// only part of and the cut back) leaves the start of a line without its
// end: the next run's line replaces it rather than run on from it.  Text
// that is no line of the door's is kept, and the line starts after it.
TEST(CallLog, ALineLeftTornIsReplacedAndOtherTextKept) {
  const std::string whole = "2026-12-21 10:00:00 node=2 caller=\"DAY LARK\" end=\"normal\"\n";
  const std::string run = std::string(kFields) + "line=\"local\" minutes=0 games=0 best=- end=\"break\"\n";
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"whole lines", whole, whole + run},
      {"a torn line after a whole one", whole + "2026-12-21 10:05:00 node=3 cal", whole + run},
      {"a torn first line", "2026-12-2", run},
      {"a note of the sysop's without its line end", whole + "disk checked", whole + "disk checked\n" + run},
      {"a torn line longer than any of the door's", whole + "2026-12-21 " + std::string(600, 'x'),
       whole + "2026-12-21 " + std::string(600, 'x') + "\n" + run},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.write_config(Config{});
    s.write_door_sys(DoorSys{});
    s.write_file("tavro.usr", placeholder_player_file());
    s.write_file("calls.log", c.before);
    s.set_env("TAVRO_LOG", "calls.log");
    s.start(tavro_main, {"tavro.cfg"});
    ASSERT_TRUE(s.wait_for_text("to continue"));
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
    s.ctrl_break();
    EXPECT_EQ(s.wait_until_exit(), 0);
    EXPECT_EQ(s.read_file("calls.log"), c.after);
  }
}

TEST(CallLog, ALogThatCannotBeWrittenIsSaidOnceAndTheSessionGoesOn) {
  Session s;
  s.write_config(Config{});
  s.write_door_sys(DoorSys{});
  s.write_file("tavro.usr", placeholder_player_file());
  s.set_env("TAVRO_LOG", "no-such-folder/calls.log");
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  finish_game(s, 500);
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("Thank You for using"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(s.host_output(),
            "tavro: this session's line of the call log could not be written to no-such-folder/calls.log: its "
            "folder is missing\n");
}

}  // namespace
