// The end of a game, as whole sessions show it on the sysop's screen and in
// the files: the move limit, an arrest in a wanted city, the scores and the
// play-again question, a session cut at any of them, and Q before the first
// flight.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "game/game_state.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "game/startup.h"
#include "pc/machine.h"
#include "tests/game/player_visit.h"
#include "tests/support/other_node.h"
#include "tests/support/session.h"

using namespace game;

namespace {

using namespace player_visit;

// Ends the game at the move limit: with no moves in the configuration the
// first command key does it.
void end_game_at_move_limit(Session& s, const std::string& view_scores) {
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  s.type("b");
  ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
  EXPECT_TRUE(s.screen_contains("You have made the maximum allowable"));
  EXPECT_TRUE(s.screen_contains("moves for this game. Would you like"));
  s.type(view_scores);
}

TEST(EndOfGame, ARaisedLimitIsReachedAfterOneMoreGame) {
  Session s;
  Visit visit;
  visit.player_file = kPlaceholder + player_bytes(kCaller, kToday, 1) + player_bytes(kCaller, kToday, 2);
  visit.max_games = 3;
  visit.max_moves = "";
  start(s, visit);
  end_game_at_move_limit(s, "n");
  ASSERT_TRUE(s.wait_for_text(kLimitText));
  EXPECT_FALSE(s.screen_contains("play another game"));
  ASSERT_TRUE(s.wait_for_text("Thank You for using"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  Records players = read_players(s.read_file("tavro.usr"));
  ASSERT_EQ(players.list.size(), 4u);
  EXPECT_STREQ(players.list[3].name, kCaller);
  EXPECT_STREQ(players.list[3].date, kToday);
  EXPECT_EQ(players.list[3].games, 3);
  // The game's worth went into the scores.
  std::string scores = s.read_file("tavro.scr");
  ASSERT_EQ(scores.size(), kScoreRecordSize);
  ScoreRecord r;
  unpack_score_record(reinterpret_cast<const std::uint8_t*>(scores.data()), r);
  EXPECT_STREQ(r.name, kCaller);
  EXPECT_EQ(r.worth, -14500);
}

// Another node holds both files for longer than a node waits: the score and
// the count are lost, as the game was made, but the sysop is told on
// standard error what was lost, and the bulletins keep the list they had.
// A name's control codes (C1's 9Bh, which a terminal takes as ESC [) show
// escaped there.
struct LostRecordsCase {
  const char* name;
  const char* shown;
};

class EndOfGameLost : public ::testing::TestWithParam<LostRecordsCase> {};

TEST_P(EndOfGameLost, RecordsThatCannotBeWrittenAreReportedOnStandardError) {
  const LostRecordsCase& c = GetParam();
  Session s;
  Visit visit;
  visit.max_moves = "";
  visit.user_name = c.name;
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  s.write_file("tavro.scr", "");
  s.write_file("BLT-PLN.TXT", "yesterday's list");
  auto scores = std::make_unique<tavro::test::OtherNode>(s.path("tavro.scr"));
  auto players = std::make_unique<tavro::test::OtherNode>(s.path("tavro.usr"));
  ASSERT_TRUE(scores->lock());
  ASSERT_TRUE(players->lock());
  end_game_at_move_limit(s, "n");
  ASSERT_TRUE(s.wait_for_text("Would you like to play another game?"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("Can't open file TAVRO.USR"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  scores.reset();
  players.reset();
  EXPECT_NE(s.host_output().find(std::string("tavro: the score of ") + c.shown +
                                 " on 12/22/26, $-14500 could not be written to tavro.scr: another node held it too "
                                 "long\n"),
            std::string::npos)
      << s.host_output();
  EXPECT_NE(s.host_output().find(std::string("tavro: the player record of ") + c.shown +
                                 " on 12/22/26, 1 games could not be written to tavro.usr: another node held it too "
                                 "long\n"),
            std::string::npos)
      << s.host_output();
  EXPECT_EQ(s.host_output().find('\x9b'), std::string::npos);
  EXPECT_EQ(s.read_file("BLT-PLN.TXT"), "yesterday's list");
  EXPECT_EQ(s.read_file("tavro.usr"), kPlaceholder);
}

INSTANTIATE_TEST_SUITE_P(EndOfGame, EndOfGameLost,
                         ::testing::Values(LostRecordsCase{"JOHN Q DOE", "JOHN Q DOE"},
                                           LostRecordsCase{"JOHN \x9b"
                                                           "2J DOE",
                                                           "JOHN \\x9B2J DOE"}));

TEST(EndOfGame, AnArrestInAWantedCityEndsTheGameJailed) {
  Session s;
  Visit visit;
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  game::state.game.wanted[city_bogota - 1] = 1;
  s.type("l3");
  ASSERT_TRUE(s.wait_for_text("View the Top Scores? (Y/n)>"));
  EXPECT_TRUE(s.screen_contains("Did you forget that you are wanted"));
  EXPECT_TRUE(s.screen_contains("in Bogota for skipping bail?"));
  s.type("y");
  ASSERT_TRUE(s.wait_for_text("Press (Enter) to continue"));
  EXPECT_NE(s.find_row("JAILED"), -1) << s.screen_dump();
  s.press_enter();
  ASSERT_TRUE(s.wait_for_text("Would you like to play another game? (Y/n) >"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("returning to The Tavro Test BBS"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  Records players = read_players(s.read_file("tavro.usr"));
  ASSERT_EQ(players.list.size(), 2u);
  EXPECT_EQ(players.list[1].games, 1);
  // The bulletins carry the jailed game.
  EXPECT_NE(s.read_file("BLT-PLN.TXT").find("JAILED"), std::string::npos);
}

// The BBS signals that the caller hung up (SIGHUP) at points of a local
// session: the session ends as for a lost carrier, and the player record is
// appended exactly when a game has finished and been scored, however the
// session then ends; a game cut while it is played does not count.
TEST(EndOfGame, AHangUpCountsEveryFinishedGameAndNoneCutShort) {
  enum class Finish { kNone, kMoveLimit, kArrest };
  struct Case {
    const char* what;
    Finish finish;
    const char* then_type;  // keys after the game's end, before the hang-up
    const char* hang_up_at;
    int records;  // in tavro.usr afterwards, the placeholder included
    int games;    // in the appended record
  } cases[] = {
      {"in the first game", Finish::kNone, "", "your Command? >", 1, 0},
      {"at the top-scores question", Finish::kMoveLimit, "", "to view the Top Scores? (Y/n)>", 2, 1},
      {"on the top-scores screen", Finish::kMoveLimit, "y", "Press (Enter) to continue", 2, 1},
      {"at the play-again question", Finish::kMoveLimit, "n", "play another game?", 2, 1},
      {"after an arrest", Finish::kArrest, "", "View the Top Scores? (Y/n)>", 2, 1},
      {"in the next game", Finish::kMoveLimit, "ny", "your Command? >", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    Visit visit;
    start(s, visit);
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
    if (c.finish == Finish::kMoveLimit) {
      game::state.game.moves_left = 0;
      s.type("b");
      ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
    } else if (c.finish == Finish::kArrest) {
      game::state.game.wanted[city_bogota - 1] = 1;
      s.type("l3");
    }
    for (const char* k = c.then_type; *k; ++k) {
      s.type(std::string(1, *k));
      if (k[1] == '\0') break;
      ASSERT_TRUE(s.wait_for_text("play another game?"));
    }
    ASSERT_TRUE(s.wait_for_text(c.hang_up_at));
    pc::Machine::signal_hangup();
    EXPECT_EQ(s.wait_until_exit(), 0);
    EXPECT_TRUE(s.screen_contains("CARRIER DROPPED!")) << s.screen_dump();
    Records players = read_players(s.read_file("tavro.usr"));
    ASSERT_EQ(players.list.size(), static_cast<std::size_t>(c.records));
    if (c.records > 1) {
      EXPECT_EQ(players.list.back().games, c.games);
    }
    EXPECT_FALSE(s.screen_contains("Thank You for using"));
  }
}

TEST(EndOfGame, ACallerGoneAtThePlayAgainQuestionIsStillCounted) {
  Session s;
  Visit visit;
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  game::state.game.wanted[city_bogota - 1] = 1;
  s.type("l3");
  ASSERT_TRUE(s.wait_for_text("View the Top Scores? (Y/n)>"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("Would you like to play another game? (Y/n) >"));
  // Ctrl-Break ends the session as a lost carrier or a limit would.
  s.ctrl_break();
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_FALSE(s.screen_contains("Thank You for using")) << s.screen_dump();
  Records players = read_players(s.read_file("tavro.usr"));
  ASSERT_EQ(players.list.size(), 2u);
  EXPECT_EQ(players.list[1].games, 1);
}

TEST(EndOfGame, QuittingBeforeTheFirstFlightCountsNoGameButAppends) {
  Session s;
  Visit visit;
  visit.player_file = kPlaceholder + player_bytes(kCaller, kToday, 1);
  start(s, visit);
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  s.type("qy");
  ASSERT_TRUE(s.wait_for_text("Thank You for using LESTOVANE DURMAZELLE"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  Records players = read_players(s.read_file("tavro.usr"));
  ASSERT_EQ(players.list.size(), 3u);
  EXPECT_EQ(players.list[2].games, 1);
  EXPECT_FALSE(s.file_exists("tavro.scr"));
}

}  // namespace
