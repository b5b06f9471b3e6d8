// The month's rollover on the game's files: the list moves to tavro.lms
// sorted and cut as the game leaves it, tavro.scr starts empty, the
// bulletins name last month's best, and a file that cannot be had or
// written leaves both months as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/sysop_log.h"
#include "game/new_month.h"
#include "game/scores.h"
#include "game_files_fixture.h"
#include "tests/support/session.h"

using namespace door;
using namespace game;

namespace {

using game_files_test::GameFilesTest;
using game_files_test::read_file;
using game_files_test::score_bytes;
using game_files_test::write_file;
namespace fs = std::filesystem;

class NewMonthTest : public GameFilesTest {
 protected:
  void write_config(const tavro::test::Config& c = {}) { write_file("tavro.cfg", tavro::test::config_bytes(c)); }

  int run(const char* config = "tavro.cfg", bool force = false) {
    report[0] = '\0';
    return start_new_month(config, force, report, sizeof report);
  }

  char report[512];
};

TEST_F(NewMonthTest, TheListMovesSortedAndCutAndTheNewMonthStartsEmpty) {
  tavro::test::Config config;
  config.max_top_scores = "3";
  write_config(config);
  // The last record was appended by a node that has not sorted it yet.
  write_file("tavro.scr", score_bytes("SECOND", "12/20/26", 500) + score_bytes("THIRD", "12/21/26", 400) +
                              score_bytes("FOURTH", "12/21/26", 300) + score_bytes("BEST OF ALL", "12/30/26", 9000));
  write_file("tavro.lms", score_bytes("NOVEMBER", "11/30/26", 1));

  ASSERT_EQ(run(), 0) << report;
  EXPECT_STREQ(report,
               "new month: 3 scores (best BEST OF ALL, $9000) moved to tavro.lms, tavro.scr emptied, bulletins "
               "BLT-PLN.TXT and BLT-ANS.TXT rewritten");
  EXPECT_EQ(read_file("tavro.lms"), score_bytes("BEST OF ALL", "12/30/26", 9000) +
                                        score_bytes("SECOND", "12/20/26", 500) +
                                        score_bytes("THIRD", "12/21/26", 400));
  ASSERT_TRUE(fs::exists("tavro.scr"));
  EXPECT_EQ(fs::file_size("tavro.scr"), 0u);
  std::string plain = read_file("BLT-PLN.TXT");
  EXPECT_NE(plain.find("LAST MONTH'S TOP SMUGGLER\r\n                         -------------------------\r\n"
                       "                 BEST OF ALL on  12/30/26  with  $   9000.00\r\n"),
            std::string::npos)
      << plain;
  EXPECT_EQ(plain.find("SECOND"), std::string::npos) << "the new month's list is empty:\n" << plain;
  EXPECT_NE(read_file("BLT-ANS.TXT").find("BEST OF ALL"), std::string::npos);
  EXPECT_FALSE(fs::exists("tavro.scr$"));
  EXPECT_FALSE(fs::exists("tavro.lms$"));
}

TEST_F(NewMonthTest, AMonthWithoutAScoreFileLeavesLastMonthEmpty) {
  write_config();
  write_file("tavro.lms", score_bytes("NOVEMBER", "11/30/26", 1));
  ASSERT_EQ(run(), 0) << report;
  EXPECT_EQ(std::string(report, 34), "new month: 0 scores moved to tavro");
  EXPECT_EQ(fs::file_size("tavro.lms"), 0u);
  EXPECT_EQ(fs::file_size("tavro.scr"), 0u);
  EXPECT_NE(read_file("BLT-PLN.TXT").find("1st Month's Contest"), std::string::npos);
}

// The temporary a replacement goes through cannot be made (a folder stands
// under its name): the first replacement fails before anything changed, the
// second after tavro.lms took the list, which it then gives back.
TEST_F(NewMonthTest, AFileThatCannotBeReplacedLeavesBothMonthsAsTheyWere) {
  struct Case {
    const char* blocked;
    const char* report;
  };
  const Case cases[] = {
      {"tavro.lms$", "tavro.lms could not be written: "},
      {"tavro.scr$", "tavro.scr could not be emptied: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    write_config();
    const std::string scores = score_bytes("DECEMBER", "12/22/26", 700);
    const std::string last_month = score_bytes("NOVEMBER", "11/30/26", 1);
    write_file("tavro.scr", scores);
    write_file("tavro.lms", last_month);
    fs::create_directory(c.blocked);
    write_file(fs::path(c.blocked) / "keep", "x");

    ASSERT_EQ(run(), 1);
    EXPECT_EQ(std::string(report).rfind(c.report, 0), 0u) << report;
    EXPECT_NE(std::string(report).find("nothing was changed"), std::string::npos) << report;
    EXPECT_EQ(read_file("tavro.scr"), scores);
    EXPECT_EQ(read_file("tavro.lms"), last_month);
    EXPECT_FALSE(fs::exists("BLT-PLN.TXT"));
    fs::remove_all(c.blocked);
  }
}

// DOS as it was, and a hook before it that asks for Ctrl-Break (as SIGTERM
// or SIGINT does) once the first file has been renamed: the rollover has
// put the list in tavro.lms and not yet emptied tavro.scr.
pc::Handler dos_before_hook = nullptr;
void break_after_first_rename(pc::Regs& r) {
  bool rename = r.ah() == pc::dos_fn::kRename;
  dos_before_hook(r);
  if (rename) pc::Machine::signal_break();
}

TEST_F(NewMonthTest, ABreakDoesNotStopItHalfWay) {
  write_config();
  write_file("tavro.scr", score_bytes("DECEMBER", "12/22/26", 700));
  dos_before_hook = pc::getvect(pc::vec::kDos);
  pc::setvect(pc::vec::kDos, break_after_first_rename);
  int code = -1;
  try {
    code = run();
  } catch (const pc::Terminated&) {
    ADD_FAILURE() << "the break ended the rollover";
  }
  pc::setvect(pc::vec::kDos, dos_before_hook);
  EXPECT_EQ(code, 0) << report;
  EXPECT_EQ(read_file("tavro.lms"), score_bytes("DECEMBER", "12/22/26", 700));
  EXPECT_EQ(fs::file_size("tavro.scr"), 0u) << "the month's list is in both files";
}

// A crash (here a throw out of DOS, as sudden for the game) once the
// rollover's journal has its name and before either file moved.
void crash_after_first_rename(pc::Regs& r) {
  bool rename = r.ah() == pc::dos_fn::kRename;
  dos_before_hook(r);
  if (rename) throw pc::Terminated{9};
}

// The next node to open the score file, to add a game or only to show the
// list, finishes the rollover first: last month whole in tavro.lms, and
// the game in the new month alone.
TEST_F(NewMonthTest, ANodeFinishesARolloverThatACrashCutShort) {
  struct Case {
    const char* node;
    bool game;
  };
  const Case cases[] = {{"a game ends", true}, {"the list is shown", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    write_config();
    const std::string december = score_bytes("DECEMBER", "12/22/26", 700);
    write_file("tavro.scr", december);
    write_file("tavro.lms", score_bytes("NOVEMBER", "11/30/26", 1));
    fs::remove("tavro.mon");
    dos_before_hook = pc::getvect(pc::vec::kDos);
    pc::setvect(pc::vec::kDos, crash_after_first_rename);
    EXPECT_THROW(run(), pc::Terminated);
    pc::setvect(pc::vec::kDos, dos_before_hook);
    // What the crash left open is closed, as the host would on an exit.
    for (int h = pc::Dos::kFirstHandle; h < pc::Dos::kFirstHandle + pc::Dos::kMaxOpenFiles; h++) pc::dos_close(h);
    ASSERT_TRUE(fs::exists("tavro.mov"));
    ASSERT_EQ(read_file("tavro.scr"), december);

    if (c.game) {
      game::state.game.net_worth = 50;
      record_score();
    } else {
      ScoreRecord list[kMaxListedScores];
      EXPECT_EQ(read_score_list(list), 0);
    }
    EXPECT_EQ(read_file("tavro.lms"), december);
    EXPECT_EQ(read_file("tavro.scr"), c.game ? score_bytes("JOHN SMITH", "12/22/26", 50) : "");
    EXPECT_FALSE(fs::exists("tavro.mov"));
    EXPECT_TRUE(fs::exists("tavro.mon"));
    EXPECT_EQ(run(), kNewMonthAlreadyDone) << report;
    EXPECT_EQ(read_file("tavro.lms"), december);
  }
}

// A rollover cut short that cannot be finished (its journal damaged, or its
// record's name taken) keeps the list as it is, as it must, and the game's
// lost score is told with what stands in the way, never as a bare DOS error.
TEST_F(NewMonthTest, ARolloverThatCannotBeFinishedIsToldWithWhatBlocksIt) {
  struct Case {
    const char* what;
    bool damaged;      // else tavro.mon is a folder
    const char* told;  // in the line that tells of the lost score
  };
  const Case cases[] = {
      {"a damaged journal", true,
       "could not be written to tavro.scr: a rollover cut short cannot be finished: "
       "tavro.mov: it is damaged"},
      {"the record's name taken", false,
       "could not be written to tavro.scr: a rollover cut short cannot be "
       "finished: tavro.mov: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string december = score_bytes("DECEMBER", "12/22/26", 700);
    write_file("tavro.scr", december);
    fs::remove_all("tavro.mon");
    fs::remove("tavro.mov");
    if (c.damaged) {
      write_file("tavro.mov", "not a journal");
    } else {
      write_config();
      fs::create_directory("tavro.mon");
      dos_before_hook = pc::getvect(pc::vec::kDos);
      pc::setvect(pc::vec::kDos, crash_after_first_rename);
      EXPECT_THROW(run(), pc::Terminated);
      pc::setvect(pc::vec::kDos, dos_before_hook);
      for (int h = pc::Dos::kFirstHandle; h < pc::Dos::kFirstHandle + pc::Dos::kMaxOpenFiles; h++) pc::dos_close(h);
      ASSERT_TRUE(fs::exists("tavro.mov"));
    }
    door::state.messages = DoorMessages{};
    game::state.game.net_worth = 50;
    record_score();
    EXPECT_TRUE(fs::exists("tavro.mov"));
    EXPECT_EQ(read_file("tavro.scr").find("JOHN SMITH"), std::string::npos);
    ASSERT_GE(door::state.messages.count, 1);
    const std::string line = door::state.messages.lines[0];
    EXPECT_NE(line.find("the score of JOHN SMITH on 12/22/26, $50 "), std::string::npos) << line;
    EXPECT_NE(line.find(c.told), std::string::npos) << line;
  }
}

TEST_F(NewMonthTest, AConfigurationThatCannotBeUsedChangesNothing) {
  tavro::test::Config over_last_month;
  over_last_month.plain_bulletin = "TAVRO.LMS";
  write_file("over.cfg", tavro::test::config_bytes(over_last_month));
  write_file("tavro.scr", score_bytes("DECEMBER", "12/22/26", 700));
  struct Case {
    const char* config;
    const char* report;
  };
  const Case cases[] = {
      {"missing.cfg", "Cannot read the configuration file missing.cfg: no such file"},
      {"over.cfg",
       "Configuration setting <4> non-colour bulletin is TAVRO.LMS, which would overwrite the game's file "
       "tavro.lms: choose another name with tavroset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    EXPECT_EQ(run(c.config), 1);
    EXPECT_STREQ(report, c.report);
    EXPECT_EQ(read_file("tavro.scr"), score_bytes("DECEMBER", "12/22/26", 700));
    EXPECT_FALSE(fs::exists("tavro.lms"));
  }
}

}  // namespace
