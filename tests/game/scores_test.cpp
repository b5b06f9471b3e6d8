// The score file as the bytes on disk show it: adding a game, the sort's
// order of ties, the cut to the configured length, damaged files, and the
// top-scores screen as the local screen shows it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "door/terminal_input.h"
#include "game/game_state.h"
#include "game/scores.h"
#include "game/top_scores.h"
#include "game_files_fixture.h"
#include "pc/dos.h"
#include "tests/support/other_node.h"

using namespace door;
using namespace game;

namespace {

using game_files_test::GameFilesTest;
using game_files_test::read_file;
using game_files_test::score_bytes;
using game_files_test::write_file;
namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::int32_t worth;
};

// "P3" and the like.  Built by appending: g++ 12 takes "P" + std::to_string(i)
// for an overlapping copy (a false -Wrestrict) when optimising.
std::string numbered(char letter, int i) {
  std::string name(1, letter);
  return name.append(std::to_string(i));
}

std::vector<Entry> entries(const std::string& file) {
  std::vector<Entry> out;
  for (std::size_t at = 0; at + kScoreRecordSize <= file.size(); at += kScoreRecordSize) {
    ScoreRecord r;
    unpack_score_record(reinterpret_cast<const std::uint8_t*>(file.data() + at), r);
    out.push_back({r.name, r.worth});
  }
  return out;
}

std::string names(const std::vector<Entry>& list) {
  std::string s;
  for (const Entry& e : list) s += (s.empty() ? "" : " ") + e.name;
  return s;
}

class ScoresTest : public GameFilesTest {
 protected:
  // A game ends with this worth for this caller: added, sorted and cut in
  // one go.
  void finish_game(const char* name, std::int32_t worth) {
    std::snprintf(door::state.session.user_name, sizeof door::state.session.user_name, "%s", name);
    game::state.game.net_worth = worth;
    record_score();
  }
};

TEST(ScoreRecord, PacksFieldByFieldLittleEndian) {
  ScoreRecord r;
  std::strcpy(r.name, "JOHN SMITH");
  std::strcpy(r.date, "12/22/26");
  for (std::int32_t worth : {INT32_MIN, -1200, 0, 1234, INT32_MAX}) {
    r.worth = worth;
    std::uint8_t out[kScoreRecordSize];
    pack_score_record(r, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kScoreRecordSize),
              score_bytes("JOHN SMITH", "12/22/26", worth));
    ScoreRecord back;
    unpack_score_record(out, back);
    EXPECT_STREQ(back.name, "JOHN SMITH");
    EXPECT_STREQ(back.date, "12/22/26");
    EXPECT_EQ(back.worth, worth);
  }
}

TEST(ScoreRecord, FieldsWithoutNulAreReadToTheirEnd) {
  std::string b(26, 'N');
  b += std::string(9, 'D');
  b += std::string("\x01\x00\x00\x80", 4);
  ScoreRecord r;
  unpack_score_record(reinterpret_cast<const std::uint8_t*>(b.data()), r);
  EXPECT_EQ(std::string(r.name), std::string(26, 'N'));
  EXPECT_EQ(std::string(r.date), std::string(9, 'D'));
  EXPECT_EQ(r.worth, INT32_MIN + 1);
}

TEST(ScoreWorthText, JailedForZeroAndTheSignKept) {
  struct Case {
    std::int32_t worth;
    const char* text;
  } cases[] = {{0, "JAILED"},
               {-1200, "-1200.00"},
               {1234, "1234.00"},
               {INT32_MAX, "2147483647.00"},
               {INT32_MIN, "-2147483648.00"}};
  for (const Case& c : cases) {
    char buf[16];
    score_worth_text(c.worth, buf);
    EXPECT_STREQ(buf, c.text) << c.worth;
  }
}

TEST_F(ScoresTest, RecordScoreCreatesTheFileAndReplacesItSortedAndCut) {
  game::state.game.net_worth = -14500;
  record_score();
  EXPECT_EQ(read_file("tavro.scr"), score_bytes("JOHN SMITH", "12/22/26", -14500));
  // The new game is never appended after the list: the file holds the
  // sorted list at every moment, so a crash leaves the old one or the new.
  game::state.game.net_worth = 0;
  record_score();
  EXPECT_EQ(read_file("tavro.scr"),
            score_bytes("JOHN SMITH", "12/22/26", 0) + score_bytes("JOHN SMITH", "12/22/26", -14500));
  game::state.settings.max_top_scores = 2;
  game::state.game.net_worth = -20000;
  record_score();
  EXPECT_EQ(read_file("tavro.scr"),
            score_bytes("JOHN SMITH", "12/22/26", 0) + score_bytes("JOHN SMITH", "12/22/26", -14500));
}

// A file an old crash or a hand edit left longer than the list and out of
// order is shown sorted and cut, on the screen's list and in the bulletins.
TEST_F(ScoresTest, ReadersSortAndCutALongOrUnsortedFile) {
  game::state.settings.max_top_scores = 3;
  write_file("tavro.scr", score_bytes("B", "12/20/26", 200) + score_bytes("D", "12/20/26", -14140) +
                              score_bytes("A", "12/20/26", 900) + score_bytes("C", "12/20/26", 100) +
                              score_bytes("E", "12/20/26", -14800));
  ScoreRecord list[kMaxListedScores];
  ASSERT_EQ(read_score_list(list), 3);
  EXPECT_STREQ(list[0].name, "A");
  EXPECT_STREQ(list[1].name, "B");
  EXPECT_STREQ(list[2].name, "C");
}

TEST_F(ScoresTest, TiesAreOrderedAsTheExchangeSortLeavesThem) {
  write_file("tavro.scr", score_bytes("FIVE", "12/20/26", 5) + score_bytes("FOUR EARLIER", "12/20/26", 4) +
                              score_bytes("FOUR LATER", "12/21/26", 4) + score_bytes("THREE", "12/21/26", 3));
  finish_game("SIX", 6);
  EXPECT_EQ(names(entries(read_file("tavro.scr"))), "SIX FIVE FOUR LATER FOUR EARLIER THREE");

  // A worth equal to one listed goes after the older entry.
  write_file("tavro.scr", score_bytes("OLD", "12/20/26", 700) + score_bytes("LOW", "12/20/26", 100));
  finish_game("NEW", 700);
  EXPECT_EQ(names(entries(read_file("tavro.scr"))), "OLD NEW LOW");
}

TEST_F(ScoresTest, TheListIsCutToMaxTopScores) {
  game::state.settings.max_top_scores = 10;
  std::string file;
  for (int i = 0; i < 10; i++) file += score_bytes(numbered('P', i), "12/20/26", 1000 - 10 * i);
  write_file("tavro.scr", file);

  finish_game("WORST", -5);
  std::vector<Entry> list = entries(read_file("tavro.scr"));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.back().name, "P9");
  EXPECT_EQ(read_file("tavro.scr"), file);

  finish_game("BEST", 5000);
  list = entries(read_file("tavro.scr"));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().name, "BEST");
  EXPECT_EQ(list.back().name, "P8");

  // A lowered setting cuts the file at the next finished game.
  game::state.settings.max_top_scores = 3;
  finish_game("MIDDLE", 975);
  EXPECT_EQ(names(entries(read_file("tavro.scr"))), "BEST P0 P1");
}

// A game below a full list leaves tavro.scr as it was, the file itself and
// not only its bytes; one that enters the list replaces it.
TEST_F(ScoresTest, AGameBelowTheListLeavesTheFileItself) {
  game::state.settings.max_top_scores = 3;
  write_file("tavro.scr", score_bytes("A", "12/20/26", 300) + score_bytes("B", "12/20/26", 200) +
                              score_bytes("C", "12/20/26", 100));
  auto inode = [] { return tavro::test::file_identity("tavro.scr"); };
  const auto before = inode();
  finish_game("LOW", 50);
  EXPECT_EQ(inode(), before);
  finish_game("HIGH", 250);
  EXPECT_NE(inode(), before);
  EXPECT_EQ(names(entries(read_file("tavro.scr"))), "A HIGH B");
}

TEST_F(ScoresTest, NegativeWorthsSortBelowJailed) {
  write_file("tavro.scr", score_bytes("JAILED ONE", "12/20/26", 0) + score_bytes("RICH", "12/20/26", INT32_MAX));
  finish_game("POOR", -1200);
  finish_game("POOREST", INT32_MIN);
  EXPECT_EQ(names(entries(read_file("tavro.scr"))), "RICH JAILED ONE POOR POOREST");
}

TEST_F(ScoresTest, ATornLastRecordIsIgnoredAndOverwrittenByTheNextGame) {
  // A crash in the middle of an append left 20 bytes of a record behind.
  std::string whole = score_bytes("A", "12/20/26", 300) + score_bytes("B", "12/20/26", 100);
  write_file("tavro.scr", whole + std::string(20, 'x'));
  game::state.game.net_worth = 200;
  record_score();
  EXPECT_EQ(read_file("tavro.scr"), score_bytes("A", "12/20/26", 300) + score_bytes("JOHN SMITH", "12/22/26", 200) +
                                        score_bytes("B", "12/20/26", 100));
}

TEST_F(ScoresTest, AnOverlongFileKeepsTheBestOfAllItsRecords) {
  // 60 records, best at the end, beyond what the sort holds.
  game::state.settings.max_top_scores = 50;
  std::string file;
  for (int i = 0; i < 60; i++) file += score_bytes(numbered('R', i), "12/20/26", i < 55 ? 100 : 1000 + i);
  write_file("tavro.scr", file);
  finish_game("NEWCOMER", 100);
  std::vector<Entry> list = entries(read_file("tavro.scr"));
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0].name, "R59");
  EXPECT_EQ(list[4].name, "R55");
  for (int i = 5; i < 50; i++) EXPECT_EQ(list[i].worth, 100) << i;

  // Never more than the screen and the bulletins can show, whatever the
  // setting says.
  game::state.settings.max_top_scores = 99;
  finish_game("ANOTHER", 50);
  EXPECT_EQ(entries(read_file("tavro.scr")).size(), 50u);
}

TEST_F(ScoresTest, SortingWithoutAFileLeavesItMissingAndSaysSo) {
  sort_scores();
  EXPECT_FALSE(fs::exists("tavro.scr"));
  EXPECT_TRUE(shown("ERROR OPENING FILE FOR SORT.."));
  // The message is cleared again after its pause.
  EXPECT_EQ(row(14), "");
}

TEST_F(ScoresTest, NoTemporaryFileIsLeftBehind) {
  finish_game("ONE", 10);
  finish_game("TWO", 20);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"tavro.scr"});
}

class TopScoresScreenTest : public ScoresTest {
 protected:
  void write_list(int n) {
    std::string file;
    for (int i = 0; i < n; i++) file += score_bytes("PLAYER " + std::to_string(i + 1), "12/20/26", 5000 - i);
    write_file("tavro.scr", file);
  }
};

TEST_F(TopScoresScreenTest, ShowsLastMonthAndTheListWithJailedAndMinusSigns) {
  write_file("tavro.lms", score_bytes("LAST MONTHS KING", "11/30/26", 987654));
  write_file("tavro.scr", score_bytes("TOP DOG", "12/21/26", 12345) + score_bytes("IN JAIL", "12/21/26", 0) +
                              score_bytes("BROKE", "12/22/26", -1200));
  type("\r");
  show_top_scores();
  EXPECT_EQ(row(1), "                  L E S T O V A N E   D U R M A Z E L L E");
  EXPECT_EQ(row(3), "                         Last Month's Top Smuggler");
  EXPECT_EQ(row(5), "           LAST MONTHS KING  on  11/30/26  with  $ 987654.00");
  EXPECT_EQ(row(7), "                               TOP SMUGGLERS");
  EXPECT_EQ(row(10), "     Smuggler                   Last Flight           Financial Status");
  EXPECT_EQ(row(12), "     TOP DOG                     12/21/26              $    12345.00");
  EXPECT_EQ(row(13), "     IN JAIL                     12/21/26              $      JAILED");
  EXPECT_EQ(row(14), "     BROKE                       12/22/26              $    -1200.00");
}

TEST_F(TopScoresScreenTest, WithoutFilesTheHeadsAndTheFirstMonth) {
  type("\r");
  show_top_scores();
  EXPECT_EQ(row(5), "                            1st Month's Contest");
  EXPECT_EQ(row(10), "     Smuggler                   Last Flight           Financial Status");
  for (int r = 12; r <= 25; r++) EXPECT_EQ(row(r).find("PLAYER"), std::string::npos);
}

TEST_F(TopScoresScreenTest, PausesBeforeThe12thAnd33rdRows) {
  // Every key is Enter, so a pause and the closing Press-Enter prompt each
  // take one; what is left over counts the pauses.  The cursor row shows
  // where the prompt went: an 11-row list gets no extra line end, so the
  // prompt sits right under the last row, as after a 10-row list.
  struct Case {
    int rows;
    int pauses;
    int prompt_row;  // 1-based, 0 when the list scrolled
  } cases[] = {{10, 0, 23}, {11, 0, 23}, {12, 1, 0}, {32, 1, 0}, {33, 2, 0}, {50, 2, 0}};
  game::state.settings.max_top_scores = 50;
  for (const Case& c : cases) {
    write_list(c.rows);
    while (machine_->keyboard.count() > 0) door_getkey();
    type("\r\r\r\r");
    show_top_scores();
    EXPECT_EQ(machine_->keyboard.count(), 4 - c.pauses - 1) << c.rows << " rows";
    std::string text = screen_text();
    EXPECT_NE(text.find("PLAYER " + std::to_string(c.rows) + " "), std::string::npos) << text;
    EXPECT_EQ(text.find("any key"), std::string::npos) << "the pause prompt is erased";
    if (c.prompt_row) {
      EXPECT_EQ(machine_->video.screen().cursor_row + 1, c.prompt_row) << c.rows << " rows";
    }
  }
}

}  // namespace
