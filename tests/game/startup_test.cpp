// The start-up and its ends: the configuration read and held to tavroset's
// ranges, the drop file and the port argument refused with their messages,
// bulletin paths over the game's own files, a caller without ANSI, the local
// display off, and a session that ends while the first game waits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "tests/game/game_session.h"
#include "tests/support/fifo.h"
#include "tests/support/host_drive.h"

using namespace door;
using namespace game;

namespace game_test {
namespace {

TEST(Startup, EmptyMovesFieldEndsTheGameAtTheFirstKey) {
  Session s;
  GameSetup setup;
  setup.config.max_moves = "";
  start_game(s, setup);
  EXPECT_EQ(game::state.settings.max_moves, 0);
  EXPECT_EQ(text_at(s, 22, 62, 3), "  0");
  s.type("b");
  ASSERT_TRUE(s.wait_for_text("You have made the maximum allowable"));
  EXPECT_FALSE(s.screen_contains("Which Item"));
}

TEST(Startup, CallerWithoutAnsiStillGetsThePositionedScreenInColour7) {
  Session s;
  GameSetup setup;
  setup.door_sys.graphics = false;
  setup.door_sys.ansi = false;
  start_game(s, setup);
  EXPECT_EQ(s.cell(0, 0).ch, 0xC9);
  EXPECT_EQ(s.cell(12, 38).ch, 0xCB);
  EXPECT_EQ(text_at(s, 14, 27, 11), "Panama City");
  EXPECT_EQ(text_at(s, 12, 16, 10), "    -14500");
  for (int r = 1; r <= 23; r++)
    for (int c = 1; c <= 79; c++) ASSERT_EQ(attr_at(s, r, c), 0x07) << "row " << r << " column " << c;
}

TEST(Startup, SessionEndingAtTheMainScreenClosesTheDoorOnce) {
  Session s;
  start_game(s);
  // The idle limit: a bell after one minute, the end after three.
  s.run_for(std::chrono::minutes(4));
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(game::state.door_is_closed, 1);
  std::string dump = s.screen_dump();
  auto first = dump.find("Keyboard Timeout");
  ASSERT_NE(first, std::string::npos) << dump;
  EXPECT_EQ(dump.find("Keyboard Timeout", first + 1), std::string::npos) << dump;
  // No record is appended for a session that did not end in order.
  EXPECT_EQ(s.read_file("tavro.usr").size(), 37u);
}

// A game over (no moves left) when the caller goes at the prompt is still
// scored and counted, and the caller is told the real reason.
TEST(Startup, SessionEndingWithTheMovesUsedUpStillScoresTheGame) {
  Session s;
  GameSetup setup;
  setup.config.max_moves = "";
  start_game(s, setup);
  s.run_for(std::chrono::minutes(4));
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.read_file("tavro.scr").size(), 39u);
  EXPECT_EQ(s.read_file("tavro.usr").size(), 74u);
  EXPECT_TRUE(s.screen_contains("Keyboard Timeout")) << s.screen_dump();
}

// Ctrl-Break while a command waits: the command finishes with what it got
// and the program ends; the key that reports the end does not answer the
// quit question, so nothing is appended and no closing screen shows.
TEST(Startup, SessionEndingWhileACommandWaitsEndsTheProgram) {
  for (const char* keys : {"b", "b4", "l", "p", "q"}) {
    Session s;
    start_game(s);
    play(s, keys, 1s);
    s.ctrl_break();
    EXPECT_EQ(s.wait_until_exit(), 0) << keys;
    EXPECT_EQ(game::state.door_is_closed, 1);
    EXPECT_FALSE(s.screen_contains("Thank You for using")) << keys;
    EXPECT_EQ(s.read_file("tavro.usr").size(), 37u) << keys;
    EXPECT_EQ(game::state.game.moves_left, 20);
  }
}

TEST(Startup, DropFileThatCannotBeOpenedIsReportedAsGiven) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "nodir\\door.sys";
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(
      s.host_output(),
      "tavro: Error opening system file - nodir\\door.sys (host file nodir/door.sys: no such folder on the way)\n");
}

// Counts tavroset never writes (a hand-edited or corrupt file) are held to
// its ranges as it holds an entry.
TEST(Startup, CountsOutOfRangeAreHeldToTavrosetsRanges) {
  struct Case {
    std::string moves, top_scores;
    int games;
    int want_moves, want_top_scores, want_games;
  } cases[] = {
      {"-5", "0", 0, 20, 50, 1},  {"99", "60", 11, 50, 50, 10}, {"20", "-3", -1, 20, 50, 1},
      {"35", "10", 3, 35, 10, 3}, {"", "1", 32767, 0, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves + "/" + c.top_scores + "/" + std::to_string(c.games));
    Session s;
    tavro::test::Config config;
    config.max_moves = c.moves;
    config.max_top_scores = c.top_scores;
    config.max_games_per_day = c.games;
    s.write_config(config);
    s.write_door_sys();
    s.write_file("tavro.usr", placeholder_player_file());
    s.start(tavro_main, {"tavro.cfg"});
    ASSERT_TRUE(s.wait_for_text("to continue"));
    EXPECT_EQ(game::state.settings.max_moves, c.want_moves);
    EXPECT_EQ(game::state.settings.max_top_scores, c.want_top_scores);
    EXPECT_EQ(game::state.settings.max_games_per_day, c.want_games);
    EXPECT_EQ(game::state.game.moves_left, c.want_moves);
  }
}

// A bulletin path that names one of the game's own files is refused at
// start-up, naming the setting, before anything is written; a garbage path
// is shown without its control bytes.
TEST(Startup, BulletinPathsOverTheGamesOwnFilesAreRefused) {
  struct Case {
    std::string plain, color, message;
  } cases[] = {
      {"tavro.scr", "BLT-ANS.TXT",
       "tavro: Configuration setting <4> non-colour bulletin is tavro.scr, which would overwrite the game's file "
       "tavro.scr: choose another name with tavroset\n"},
      {"BLT-PLN.TXT", "..\\GAME\\TAVRO.USR",
       "tavro: Configuration setting <5> colour bulletin is ..\\GAME\\TAVRO.USR, which would overwrite the game's "
       "file tavro.usr: choose another name with tavroset\n"},
      {"C:Tavro.Lms", "BLT-ANS.TXT",
       "tavro: Configuration setting <4> non-colour bulletin is C:Tavro.Lms, which would overwrite the game's file "
       "tavro.lms: choose another name with tavroset\n"},
      {"BLT-PLN.TXT", "TAVRO.CFG",
       "tavro: Configuration setting <5> colour bulletin is TAVRO.CFG, which would overwrite the game's file "
       "tavro.cfg: choose another name with tavroset\n"},
      {"door.sys", "BLT-ANS.TXT",
       "tavro: Configuration setting <4> non-colour bulletin is door.sys, which would overwrite the game's file "
       "DOOR.SYS: choose another name with tavroset\n"},
      {"\x1b[2J\\tavro.ins", "BLT-ANS.TXT",
       "tavro: Configuration setting <4> non-colour bulletin is \\x1B[2J\\tavro.ins, which would overwrite the game's file "
       "tavro.ins: choose another name with tavroset\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain + " " + c.color);
    Session s;
    tavro::test::Config config;
    config.plain_bulletin = c.plain;
    config.color_bulletin = c.color;
    s.write_config(config);
    s.write_door_sys();
    s.write_file("tavro.usr", placeholder_player_file());
    s.write_file("tavro.scr", "scores");
    s.start(tavro_main, {"tavro.cfg"});
    EXPECT_EQ(s.wait_until_exit(), 1);
    EXPECT_EQ(s.host_output(), c.message);
    EXPECT_EQ(s.read_file("tavro.scr"), "scores");
    EXPECT_EQ(s.read_file("tavro.usr"), placeholder_player_file());
  }
}

TEST(Startup, AGarbageDropFilePathIsShownWithoutControlBytes) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = std::string(
      "\x1b[2J\x07"
      "DOOR.SYS\x7f");
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(
      s.host_output(),
      "tavro: Error opening system file - \\x1B[2J\\x07DOOR.SYS\\x7F (host file \\x1B[2J\\x07DOOR.SYS\\x7F: no such file)\n");
}

// A drop file that gives nobody to serve is refused at once, with the
// message for a file that cannot be read, rather than a session that sits
// until the idle limit; what is no file at all (a FIFO) cannot be opened.
TEST(Startup, DropFilesThatGiveNoCallerAreRefused) {
  std::string door_sys = tavro::test::door_sys_text({});
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
  };
  auto with_line = [&](int number, const std::string& text) {
    std::string f = door_sys;
    std::size_t at = 0;
    for (int i = 1; i < number; i++) at = f.find("\r\n", at) + 2;
    f.replace(at, f.find("\r\n", at) - at, text);
    return f;
  };
  struct Case {
    const char* what;
    const char* drop_path;
    std::string file;  // empty name: a FIFO is made instead
    bool fifo;
    const char* message;
  } cases[] = {
      {"empty", "DOOR.SYS", "", false, "tavro: Error reading system file - DOOR.SYS\n"},
      {"NULs", "DOOR.SYS", std::string(600, '\0'), false, "tavro: Error reading system file - DOOR.SYS\n"},
      {"cut off before the name", "DOOR.SYS", door_sys.substr(0, door_sys.find("JOHN")), false,
       "tavro: Error reading system file - DOOR.SYS\n"},
      {"one line of a megabyte", "DOOR.SYS", std::string(1 << 20, 'N'), false,
       "tavro: Error reading system file - DOOR.SYS\n"},
      {"4000 empty lines", "DOOR.SYS", repeat("\r\n", 4000), false, "tavro: Error reading system file - DOOR.SYS\n"},
      {"a name of blanks", "DOOR.SYS", with_line(10, "    "), false, "tavro: Error reading system file - DOOR.SYS\n"},
      {"a name of escapes", "DOOR.SYS", with_line(10, "\x1b\x1b\x07"), false,
       "tavro: Error reading system file - DOOR.SYS\n"},
      {"GENERIC.SYS without its port line", "GENERIC.SYS", "1\r\nNONE\r\n30\r\n", false,
       "tavro: Error reading system file - GENERIC.SYS\n"},
      {"a FIFO", "DOOR.SYS", "", true,
       "tavro: Error opening system file - DOOR.SYS (host file DOOR.SYS: not a regular file (a device, a FIFO or a "
       "folder))\n"},
      {"DOOR32.SYS of comm type x", "DOOR32.SYS",
       "x\r\n-1\r\n0\r\nBBS\r\n1\r\nJOHN\r\nJOHN\r\n10\r\n60\r\n1\r\n1\r\n", false,
       "tavro: Error reading system file - DOOR32.SYS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    tavro::test::Config config;
    config.drop_file_path = c.drop_path;
    s.write_config(config);
    if (c.fifo) {
      // Windows has no FIFO to leave under a drop file's name.
      if (!tavro::test::host_has_fifos()) continue;
      ASSERT_TRUE(tavro::test::make_fifo(s.path(c.drop_path)));
    } else {
      s.write_file(c.drop_path, c.file);
    }
    s.write_file("tavro.usr", placeholder_player_file());
    s.start(tavro_main, {"tavro.cfg"});
    EXPECT_EQ(s.wait_until_exit(), 1);
    EXPECT_EQ(s.host_output(), c.message);
    EXPECT_EQ(s.read_file("tavro.usr"), placeholder_player_file());
  }
}

// DOOR.SYS may say the local display is off: the session still runs, the
// sysop's screen stays blank, and the caller is served.
TEST(Startup, LocalDisplayOffKeepsTheSysopsScreenBlank) {
  Session s;
  std::string f = tavro::test::door_sys_text({});
  std::size_t at = 0;
  for (int i = 1; i < 6; i++) at = f.find("\r\n", at) + 2;
  f.replace(at, 1, "N");
  tavro::test::Config config;
  s.write_config(config);
  s.write_file("DOOR.SYS", f);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  s.run_for(std::chrono::seconds(2));
  ASSERT_TRUE(s.running());
  EXPECT_EQ(door::state.session.local_display, 0);
  for (int r = 0; r < 25; r++) EXPECT_EQ(s.row(r), "") << r;
  s.type(" ");
  s.run_for(std::chrono::seconds(2));
  EXPECT_EQ(s.find_row("Command"), -1);
  s.type("qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(s.read_file("tavro.usr").size(), 2 * 37u);
}

// A path that names no known drop file gets a message of its own.
TEST(Startup, UnknownDropFileKindIsReported) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "nosuch.sys";
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(
      s.host_output(),
      "tavro: Unknown system file - nosuch.sys (the name holds none of PCBOARD, CALLINFO.BBS, DORINFO, DOOR32.SYS, "
      "DOOR.SYS or GENERIC.SYS)\n");
}

// No argument at all, or a configuration that cannot be read: code 1, and
// the sysop's log is told what is wrong (standard output stays the caller's).
TEST(Startup, MissingConfigurationEndsWithCode1AndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{}, "tavro: Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"},
      {{"absent.cfg"}, "tavro: Cannot read the configuration file absent.cfg: no such file\n"},
      {{"nodir\\tavro.cfg"},
       "tavro: Cannot read the configuration file nodir\\tavro.cfg: no such folder on the way\n"},
      {{"."}, "tavro: Cannot read the configuration file .: not a regular file (a device, a FIFO or a folder)\n"},
  };
  for (const Case& c : cases) {
    Session s;
    s.start(tavro_main, c.args);
    EXPECT_EQ(s.wait_until_exit(), 1) << c.said;
    EXPECT_EQ(s.host_output(), c.said);
  }
}

// A PCBOARD.SYS too short to be one gets the reading message.
TEST(Startup, DropFileThatCannotBeReadIsReported) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "pcboard.sys";
  s.write_config(config);
  s.write_file("PCBOARD.SYS", "-1");
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(),
            "tavro: Error reading system file - pcboard.sys"
            "\n");
}

// Text fields filled to their ends without a NUL are taken whole; a count
// stops at its NUL, and what lies after the NUL is not read.
TEST(Startup, FieldsFilledToTheirEndsAndCountsWithBlanks) {
  Session s;
  std::string record = tavro::test::config_bytes({});
  const std::string name(63, 'N');
  const std::string plain = "PLAIN" + std::string(20, 'P');
  const std::string color = "COLOR" + std::string(21, 'C');
  record.replace(25, 63, name);
  record.replace(114, 25, plain);
  record.replace(139, 26, color);
  record.replace(170, 3,
                 std::string("4\0"
                             "9",
                             3));
  record.replace(173, 3, "  7");
  s.write_file("tavro.cfg", record);
  s.write_door_sys();
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(std::string(door::state.session.bbs_name), name);
  EXPECT_EQ(std::string(game::state.settings.plain_bulletin_path), plain);
  EXPECT_EQ(std::string(game::state.settings.color_bulletin_path), color);
  EXPECT_EQ(game::state.settings.max_top_scores, 4);
  EXPECT_EQ(game::state.settings.max_moves, 7);
  EXPECT_EQ(game::state.settings.max_games_per_day, 3);
  EXPECT_EQ(game::state.game.moves_left, 7);
}

// A hand-made record cut short: the missing bytes are zero (no moves; the
// limits as tavroset makes an empty entry), nothing is read beyond the file.
TEST(Startup, ShortConfigurationReadsAsZeros) {
  Session s;
  std::string record = tavro::test::config_bytes({});
  s.write_file("tavro.cfg", record.substr(0, 100));
  s.write_door_sys();
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(game::state.settings.max_moves, 0);
  EXPECT_EQ(game::state.settings.max_top_scores, 50);
  EXPECT_EQ(game::state.settings.max_games_per_day, 1);
  EXPECT_STREQ(game::state.settings.plain_bulletin_path, "");
  EXPECT_STREQ(door::state.session.bbs_name, "The Tavro Test BBS");
}

// A port argument with a third argument beside it is refused with the line:
// taking the drop file's port instead would serve the caller on a line the
// sysop did not mean.
TEST(Startup, PortArgumentBesideAThirdArgumentIsRefused) {
  tavro::test::DoorSys on_com1;
  on_com1.com_port = 1;
  Session s;
  s.write_config();
  s.write_door_sys(on_com1);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg", "PORT:XYZ:9", "extra"});
  // No session: the port meant would have gone unused.
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(),
            "tavro: extra: one argument too many\n"
            "tavro: Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n");
}

TEST(Startup, MalformedPortArgumentIsReported) {
  tavro::test::DoorSys on_com1;
  on_com1.com_port = 1;
  Session s;
  s.write_config();
  s.write_door_sys(on_com1);
  s.start(tavro_main, {"tavro.cfg", "PORT:XYZ:9"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "tavro: Port syntax error: - PORT:XYZ:9\n");
}

// --dropfile names the node's drop file on the command line, in place of
// the configuration's and with no length limit; the kind is told from its
// name, and the port argument is still the one word after the
// configuration file.
TEST(Startup, DropFileOptionOverridesTheConfiguredPath) {
  const std::string deep = "bbs/nodes/node3/a-folder-past-the-record/door.sys";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;  // -1: the session opened
    std::string said;
  };
  const Case cases[] = {
      {"after the configuration", {"tavro.cfg", "--dropfile", deep}, -1, ""},
      {"before it, with =", {"--dropfile=" + deep, "tavro.cfg"}, -1, ""},
      {"beside the port argument",
       {"tavro.cfg", "--dropfile", deep, "PORT:XYZ:9"},
       1,
       "tavro: Port syntax error: - PORT:XYZ:9\n"},
      {"a missing file, named as given",
       {"tavro.cfg", "--dropfile", "bbs/node9/DOOR.SYS"},
       1,
       "tavro: Error opening system file - bbs/node9/DOOR.SYS (host file bbs/node9/DOOR.SYS: no such folder on the way)\n"},
      {"no path after it",
       {"tavro.cfg", "--dropfile"},
       1,
       "tavro: --dropfile: expected the drop file's path after it\n"
       "tavro: Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"},
      {"an empty path", {"tavro.cfg", "--dropfile="}, 1, "tavro: Unknown system file - (--dropfile names no file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    tavro::test::Config config;
    config.drop_file_path = "NOSUCH.SYS";  // the option's file wins over it
    s.write_config(config);
    std::filesystem::create_directories(s.path("bbs/nodes/node3/a-folder-past-the-record"));
    tavro::test::DoorSys door_sys;
    door_sys.com_port = 1;  // a remote caller, so the port argument is read
    s.write_door_sys(door_sys, deep);
    s.write_file("tavro.usr", placeholder_player_file());
    s.start(tavro_main, c.args);
    if (c.code < 0) {
      ASSERT_TRUE(s.wait_for_caller_text("to continue"));
      EXPECT_EQ(door::state.session.kind, drop_doorsys);
      s.ctrl_break();
      EXPECT_EQ(s.wait_until_exit(), 0);
    } else {
      EXPECT_EQ(s.wait_until_exit(), c.code);
    }
    EXPECT_EQ(s.host_output(), c.said);
  }
}

// What a sysop must mend is said after the system's own text: the host file
// a DOS path came to, a drive letter with no folder set, a configuration
// with no drop file or one cut at the record's 24 characters.
TEST(Startup, OpenFailuresSayWhatToMend) {
  struct Case {
    const char* configured;
    bool map_c;  // TAVRO_DRIVE_C names the folder's bbs/
    std::string said;
    std::string said_keeping_letters = {};  // where the host keeps drive letters, when it differs
  };
  const Case cases[] = {
      {"C:\\NODE1\\DOOR.SYS", true,
       "tavro: Error opening system file - C:\\NODE1\\DOOR.SYS (host file {dir}/bbs/NODE1/DOOR.SYS: no such folder on the way)\n"},
      {"C:DOOR.SYS", false,
       "tavro: Error opening system file - C:DOOR.SYS (host file DOOR.SYS: no such file; TAVRO_DRIVE_C is not set, so the "
       "drive letter was dropped)\n",
       "tavro: Error opening system file - C:DOOR.SYS (host file C:DOOR.SYS: no such file)\n"},
      {"", false,
       "tavro: Unknown system file - (the configuration names no drop file: set it with tavroset, or give tavro --dropfile "
       "<path>)\n"},
      {"bbs/nodes/node001/DOOR.S", false,
       "tavro: Unknown system file - bbs/nodes/node001/DOOR.S (the name holds none of PCBOARD, CALLINFO.BBS, DORINFO, "
       "DOOR32.SYS, DOOR.SYS or GENERIC.SYS) (the configuration keeps at most 24 characters of a path: give the "
       "whole path with --dropfile)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    Session s;
    tavro::test::Config config;
    config.drop_file_path = c.configured;
    s.write_config(config);
    std::filesystem::create_directories(s.path("bbs"));
    if (c.map_c) s.set_env("TAVRO_DRIVE_C", s.path("bbs"));
    s.start(tavro_main, {"tavro.cfg"});
    EXPECT_EQ(s.wait_until_exit(), 1);
    std::string said = tavro::test::host_keeps_drive_letters() && !c.said_keeping_letters.empty()
                           ? c.said_keeping_letters
                           : c.said;
    if (auto at = said.find("{dir}"); at != std::string::npos) said.replace(at, 5, s.dir());
    EXPECT_EQ(s.host_output(), said);
  }
}

}  // namespace
}  // namespace game_test
