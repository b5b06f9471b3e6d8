// Whole sessions around the player file, as the sysop's screen and the files
// show them: admission against the day's records, the daily reset, a whole
// session of two games with the scores and the closing screen and a second
// run on the same day, and the instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "game/game_state.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "game/startup.h"
#include "tests/game/player_visit.h"
#include "tests/support/other_node.h"
#include "tests/support/session.h"

using namespace door;
using namespace game;

namespace {

using namespace std::chrono_literals;
using namespace player_visit;

TEST(TitleScreen, NameVersionAndDate) {
  Session s;
  tavro::test::Config c;
  s.write_config(c);
  s.write_door_sys();
  s.write_file("tavro.usr", kPlaceholder);
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(s.row(1), "                         V O R N E   S O F T W A R E");
  EXPECT_EQ(s.row(3), "                                  Presents");
  EXPECT_EQ(s.row(6), "                 ▐ L E S T O V A N E   D U R M A Z E L L E ▌");
  EXPECT_EQ(s.row(5), "                 ▐▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▌");
  EXPECT_EQ(s.row(9), "                                VERSION  2.4");
  EXPECT_EQ(s.row(10), "                                < 11/28/91 >");
  EXPECT_EQ(s.row(21), "                          Press <any key> to continue");
  // Each letter of the name in its own colour: L white, E magenta, ...
  EXPECT_EQ(s.cell(6, 19).attr, 0x0F);
  EXPECT_EQ(s.cell(6, 21).attr, 0x05);
  EXPECT_EQ(s.cell(6, 39).attr, 0x0A);  // the D
}

TEST(Admission, TheDaysRecordsDecide) {
  struct Case {
    const char* what;
    std::string file;
    int max_games;
    bool refused;
    int games_today;
  } cases[] = {
      {"limit reached", kPlaceholder + player_bytes(kCaller, kToday, 1) + player_bytes(kCaller, kToday, 2), 2, true,
       0},
      {"limit raised", kPlaceholder + player_bytes(kCaller, kToday, 1) + player_bytes(kCaller, kToday, 2), 3, false,
       2},
      {"limit lowered below the count", kPlaceholder + player_bytes(kCaller, kToday, 3), 2, true, 0},
      {"a count far above the limit", kPlaceholder + player_bytes(kCaller, kToday, 11), 10, true, 0},
      {"a negative count", kPlaceholder + player_bytes(kCaller, kToday, -1), 3, true, 0},
      {"a count just below the limit", kPlaceholder + player_bytes(kCaller, kToday, 9), 10, false, 9},
      {"the last record counts", kPlaceholder + player_bytes(kCaller, kToday, 2) + player_bytes(kCaller, kToday, 1),
       3, false, 1},
      {"names differing in case", kPlaceholder + player_bytes("john q doe", kToday, 2), 2, false, 0},
      {"another caller at the limit", kPlaceholder + player_bytes("JANE ROE", kToday, 2), 2, false, 0},
      {"a name filling its field",
       kPlaceholder + player_bytes(std::string(kCaller) + std::string(16, 'X'), kToday, 2), 2, false, 0},
      {"a torn last record",
       kPlaceholder + player_bytes("JANE ROE", kToday, 1) + player_bytes(kCaller, kToday, 2).substr(0, 36), 2, false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    Visit visit;
    visit.player_file = c.file;
    visit.max_games = c.max_games;
    start(s, visit);
    if (c.refused) {
      EXPECT_EQ(s.wait_until_exit(), 0);
      EXPECT_TRUE(s.screen_contains(std::string(kLimitText) + " (" + std::to_string(c.max_games) + ")"))
          << s.screen_dump();
      EXPECT_TRUE(s.screen_contains("Thank You for playing  LESTOVANE DURMAZELLE!!"));
      EXPECT_FALSE(s.screen_contains("Thank You for using"));
    } else {
      ASSERT_TRUE(s.wait_for_text("your Command? >"));
      EXPECT_EQ(game::state.games_today, c.games_today);
    }
    // A file with records of today is left as it was.
    EXPECT_EQ(s.read_file("tavro.usr"), c.file);
  }
}

TEST(Admission, TheFirstCallerOfADayStartsTheFileAfresh) {
  Session s;
  Visit visit;
  visit.player_file = kPlaceholder + player_bytes(kCaller, "12/21/26", 3) + player_bytes("JANE ROE", "12/21/26", 1);
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  EXPECT_EQ(game::state.games_today, 0);
  EXPECT_EQ(s.read_file("tavro.usr"), kPlaceholder);
  EXPECT_FALSE(s.file_exists("tavro.usr$"));
}

TEST(Admission, AMissingFileIsCreatedAndTheCallerSentBack) {
  Session s;
  Visit visit;
  visit.write_player_file = false;
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("ERROR opening TAVRO.USR"));
  EXPECT_TRUE(s.screen_contains("Notify SysOp of Error..."));
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(s.read_file("tavro.usr"), kPlaceholder);
  EXPECT_FALSE(s.screen_contains("Can't open file TAVRO.USR"));
  EXPECT_FALSE(s.screen_contains("your Command?"));
}

TEST(Admission, AFileHeldByAnotherNodeIsLeftAloneAndTheCallerSentBack) {
  Session s;
  Visit visit;
  visit.player_file = kPlaceholder + player_bytes(kCaller, kToday, 1);
  // Another node holds the file's lock for longer than a node waits.
  s.write_file("tavro.usr", visit.player_file);
  auto other = std::make_unique<tavro::test::OtherNode>(s.path("tavro.usr"));
  ASSERT_TRUE(other->opened());
  ASSERT_TRUE(other->lock());
  visit.write_player_file = false;
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("ERROR opening TAVRO.USR"));
  ASSERT_TRUE(s.wait_for_text("Can't open file TAVRO.USR"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  other.reset();
  EXPECT_EQ(s.read_file("tavro.usr"), visit.player_file);
  EXPECT_FALSE(s.screen_contains("your Command?"));
}

// Flies out and back: with two moves per game no event can happen, so
// the game is the same every time.  Worth after it: 500 - 15000 * 1.02 * 1.02.
void play_two_flights(Session& s) {
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  s.type("l2");
  ASSERT_TRUE(s.wait_for([&] { return game::state.game.moves_left == 1 && s.screen_contains("your Command? >"); },
                         "the first flight"));
  s.type("l1");
  ASSERT_TRUE(s.wait_for([&] { return game::state.game.moves_left == 0 && s.screen_contains("your Command? >"); },
                         "the second flight"));
}

TEST(WholeSession, TwoGamesTheScoresTheClosingScreenAndARefusalTheSameDay) {
  std::string players_after;
  {
    Session s;
    Visit visit;
    visit.max_games = 2;
    visit.max_moves = "2";
    start(s, visit);
    play_two_flights(s);
    s.type("x");
    ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
    s.type("y");
    ASSERT_TRUE(s.wait_for_text("Press (Enter) to continue"));
    EXPECT_TRUE(s.screen_contains("1st Month's Contest"));
    int r = s.find_row(kCaller);
    ASSERT_NE(r, -1) << s.screen_dump();
    EXPECT_NE(s.row(r).find("$   -15106.00"), std::string::npos) << s.row(r);
    s.press_enter();

    ASSERT_TRUE(s.wait_for_text("Would you like to play another game? (Y/n) >"));
    s.type("y");
    play_two_flights(s);
    EXPECT_EQ(game::state.games_today, 1);
    s.type("x");
    ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
    s.type("n");
    ASSERT_TRUE(s.wait_for_text(std::string(kLimitText) + " (2)"));
    ASSERT_TRUE(s.wait_for_text("returning to The Tavro Test BBS"));
    EXPECT_EQ(s.wait_until_exit(), 0);

    players_after = s.read_file("tavro.usr");
    EXPECT_EQ(players_after, kPlaceholder + player_bytes(kCaller, kToday, 2));
    EXPECT_EQ(s.read_file("tavro.scr").size(), 2 * kScoreRecordSize);
    std::string plain = s.read_file("BLT-PLN.TXT");
    EXPECT_NE(plain.find("      JOHN Q DOE                 12/22/26               $  -15106.00\r\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(s.read_file("BLT-ANS.TXT").find("\x1b[7CJOHN Q DOE"), std::string::npos);
  }
  // Later the same day the caller comes back.
  Session s("2026-12-22T18:00:00");
  Visit visit;
  visit.max_games = 2;
  visit.player_file = players_after;
  start(s, visit);
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(s.screen_contains(std::string(kLimitText) + " (2)"));
  EXPECT_EQ(s.read_file("tavro.usr"), players_after);
}

std::string demo_file(const std::string& name) {
  std::ifstream in(std::string(TAVRO_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo's text in lines, without their CR LF.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The sysop's text window is 23 rows (two status rows below): a page and
// its More prompt fit it when the page is 22 lines.
constexpr std::size_t kPageLines = 22;
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";

TEST(Instructions, TheDemoTextBreaksItsPagesAtItsHeadings) {
  const std::string text = demo_file("tavro.ins");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\t'), std::string::npos);
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line feed at byte " << i;
    }
  }
  std::vector<std::string> lines = text_lines(text);
  // The demo's drop file pages it as laid out.
  EXPECT_EQ(text_lines(demo_file("DOOR.SYS")).at(20), std::to_string(kPageLines));
  ASSERT_GT(lines.size(), kPageLines);
  for (std::size_t i = 0; i < lines.size(); i++) {
    // Every page begins on a clear screen, at the top where the first did,
    // not over the main screen's or the last page's remains; nothing else
    // clears it.
    const bool top = i % kPageLines == 0;
    EXPECT_EQ(lines[i].find(kClearScreen), top ? 0u : std::string::npos) << "line " << i;
    if (top) lines[i].erase(0, std::strlen(kClearScreen));
    EXPECT_LE(lines[i].size(), 79u) << lines[i];
  }
  // Every page after the first opens with a heading over its rule.
  for (std::size_t top = kPageLines; top < lines.size(); top += kPageLines) {
    ASSERT_LT(top + 1, lines.size());
    EXPECT_NE(lines[top].find_first_not_of(' '), std::string::npos) << "page at line " << top;
    EXPECT_EQ(lines[top + 1].find(" ---"), 0u) << "page at line " << top << ": " << lines[top];
  }
}

std::string without_trailing_blanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The demo as it ships (its configuration, drop file and text): each page
// stands whole in the sysop's window above its More prompt, from the top of
// a cleared screen, the short last one too.
TEST(Instructions, TheDemoTextShowsPageByPageThenBackToTheMainScreen) {
  const std::string text = demo_file("tavro.ins");
  std::vector<std::string> lines = text_lines(text);
  for (std::size_t i = 0; i < lines.size(); i += kPageLines) lines[i].erase(0, std::strlen(kClearScreen));
  for (std::string& line : lines) line = without_trailing_blanks(line);
  const std::size_t pages = (lines.size() + kPageLines - 1) / kPageLines;
  ASSERT_GE(pages, 3u);

  struct Case {
    const char* name;
    bool remote;  // a caller on COM1 reads them too
    bool stop_early;
  };
  for (const Case& c : {Case{"read to the end", false, false}, Case{"stopped at the second page", false, true},
                        Case{"read to the end by a caller on COM1", true, false}}) {
    SCOPED_TRACE(c.name);
    Session s;
    for (const char* name : {"tavro.cfg", "tavro.ins"}) s.write_file(name, demo_file(name));
    std::string door_sys = demo_file("DOOR.SYS");
    if (c.remote) {
      door_sys.replace(0, door_sys.find("\r\n0\r\n") + 5, "COM1:\r\n38400\r\n");
      s.connect_caller(1);
    }
    s.write_file("DOOR.SYS", door_sys);
    s.write_file("tavro.usr", "");
    s.start(tavro_main, {"tavro.cfg"});
    ASSERT_TRUE(s.wait_for_text("to continue"));
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
    s.type("i");
    // Each screen that shows the page: the sysop's, and the caller's.
    auto expect_page = [&](const std::string& who, auto row, const std::string& dump, std::size_t top, bool last) {
      SCOPED_TRACE(who);
      const std::size_t shown = std::min(kPageLines, lines.size() - top);
      for (std::size_t i = 0; i < shown; i++) {
        ASSERT_EQ(row(static_cast<int>(i)), lines[top + i]) << dump;
      }
      if (last) {
        // Below the short last page: the door's line end, then the prompt;
        // nothing of the page before.
        EXPECT_NE(row(static_cast<int>(shown) + 1).find("Press (Enter)"), std::string::npos) << dump;
        for (int r = static_cast<int>(shown) + 2; r < static_cast<int>(kPageLines); r++) {
          EXPECT_EQ(row(r), "") << "row " << r << "\n" << dump;
        }
      } else {
        EXPECT_EQ(row(static_cast<int>(kPageLines)).find("More:"), 0u) << dump;
      }
    };
    for (std::size_t page = 0; page < pages; page++) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const bool last = page + 1 == pages;
      const char* prompt = last ? "Press (Enter) to continue" : "More:";
      ASSERT_TRUE(s.wait_for_text(prompt));
      expect_page(
          "the sysop's screen", [&](int r) { return s.row(r); }, s.screen_dump(), page * kPageLines, last);
      if (c.remote) {
        ASSERT_TRUE(s.wait_for_caller_text(prompt));
        expect_page(
            "the caller's screen", [&](int r) { return s.caller().row(r); }, s.caller_dump(), page * kPageLines,
            last);
      }
      if (last) break;
      if (page == 0) {
        EXPECT_FALSE(s.screen_contains("your Command")) << s.screen_dump();
      }
      if (c.stop_early && page == 1) {
        s.type("n\r");
        ASSERT_TRUE(s.wait_for_text("Press (Enter) to continue"));
        break;
      }
      s.press_enter();
    }
    s.press_enter();
    ASSERT_TRUE(s.wait_for_text("REMAINING MOVES:"));
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
  }
}

TEST(Instructions, AMissingOrEmptyFileStillEndsAtThePrompt) {
  for (bool present : {false, true}) {
    Session s;
    if (present) s.write_file("tavro.ins", "");
    start(s, Visit{});
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
    s.type("I");
    ASSERT_TRUE(s.wait_for_text("Press (Enter) to continue"));
    EXPECT_EQ(s.screen_contains("ERROR: Unable to open file!"), !present);
    s.press_enter();
    ASSERT_TRUE(s.wait_for_text("REMAINING MOVES:"));
  }
}

}  // namespace
