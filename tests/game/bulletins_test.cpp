// The two bulletins byte for byte, as the BBS shows them: with and without
// last month's file, with long names and worths at the 32-bit limit, and
// with no score file at all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "game/bulletins.h"
#include "game/game_state.h"
#include "game/scores.h"
#include "game_files_fixture.h"
#include "tests/support/other_node.h"

using namespace game;

namespace {

using game_files_test::GameFilesTest;
using game_files_test::read_file;
using game_files_test::score_bytes;
using game_files_test::write_file;
namespace fs = std::filesystem;

std::string rule(int n) { return std::string(static_cast<std::size_t>(n), '\xC4'); }

const std::string kPlainHead =
    "\r\n"
    "\r\n"
    "                  L E S T O V A N E   D U R M A Z E L L E\r\n"
    "\r\n"
    "                         LAST MONTH'S TOP SMUGGLER\r\n"
    "                         -------------------------\r\n";

const std::string kPlainFirstMonth =
    "                            1st Month's Contest\r\n"
    "\r\n";

const std::string kPlainListHead =
    "                              TOP  SMUGGLERS\r\n"
    "\r\n"
    "       Smuggler                Last  Flight           Financial Status\r\n"
    "     --------------------------------------------------------------------"
    " \r\n";

const std::string kColorHead =
    "\x1b[2J\r\n"
    "\x1b[16C"
    " \x1b[1;31;40mL \x1b[1;32;40mE \x1b[1;33;40mS \x1b[1;34;40mT \x1b[1;35;40mO"
    " \x1b[1;36;40mV \x1b[1;37;40mA \x1b[1;31;40mN \x1b[1;32;40mE"
    "   \x1b[1;33;40mD \x1b[1;34;40mU \x1b[1;35;40mR \x1b[1;36;40mM \x1b[1;37;40mA"
    " \x1b[1;31;40mZ \x1b[1;32;40mE \x1b[1;33;40mL \x1b[1;34;40mL \x1b[1;35;40mE\r\n"
    "\r\n"
    "\x1b[24C \x1b[1;31;40mLAST MONTH'S TOP SMUGGLER\r\n"
    "\x1b[24C \x1b[1;37;40m" +
    rule(25) + "\r\n";

const std::string kColorFirstMonth =
    "\x1b[27C \x1b[1;35;40m1st Month's Contest\r\n"
    "\r\n";

const std::string kColorListHead =
    "\x1b[30C \x1b[1;5;31;40mTOP SMUGGLERS\r\n"
    "\x1b[30C\x1b[0;1;37;40m" +
    rule(15) +
    "\r\n"
    "\r\n"
    "\x1b[8C\x1b[1;36;40mSmuggler \x1b[15C\x1b[1;35;40mLast Flight \x1b[9C\x1b[1;32;40mFinancial Status\r\n"
    "\x1b[1;37;40m     " +
    rule(66) + "\r\n";

class BulletinsTest : public GameFilesTest {};

TEST_F(BulletinsTest, FirstMonthWithJailedAndNegativeWorths) {
  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234) + score_bytes("IN JAIL", "12/21/26", 0) +
                              score_bytes("BROKE", "12/20/26", -1200));
  write_bulletins();
  EXPECT_EQ(read_file("BLT-PLN.TXT"), kPlainHead + kPlainFirstMonth + kPlainListHead +
                                          "      JOHN SMITH                 12/22/26               $    1234.00\r\n"
                                          "      IN JAIL                    12/21/26               $     JAILED\r\n"
                                          "      BROKE                      12/20/26               $   -1200.00\r\n");
  EXPECT_EQ(read_file("BLT-ANS.TXT"),
            kColorHead + kColorFirstMonth + kColorListHead +
                "\x1b[1;34;40m\x1b[7CJOHN SMITH\x1b[0;35;40m\x1b[16C12/22/26\x1b[0;32;40m\x1b[14C$\x1b[4C1234.00\r\n"
                "\x1b[1;34;40m\x1b[7CIN JAIL\x1b[0;35;40m\x1b[19C12/21/26\x1b[0;32;40m\x1b[14C$\x1b[5CJAILED\r\n"
                "\x1b[1;34;40m\x1b[7CBROKE\x1b[0;35;40m\x1b[21C12/20/26\x1b[0;32;40m\x1b[14C$\x1b[3C-1200.00\r\n");
}

TEST_F(BulletinsTest, LastMonthLongNamesAndWorthsBeyondTheField) {
  write_file("tavro.lms", score_bytes("LAST MONTHS KING", "11/30/26", 987654) + score_bytes("SECOND", "11/30/26", 5));
  write_file("tavro.scr", score_bytes("ABCDEFGHIJKLMNOPQRSTUVWXY", "12/21/26", 123456789) +
                              score_bytes("LOSER", "12/20/26", INT32_MIN));
  write_bulletins();
  EXPECT_EQ(read_file("BLT-PLN.TXT"),
            kPlainHead + "            LAST MONTHS KING on  11/30/26  with  $ 987654.00\r\n\r\n" + kPlainListHead +
                "      ABCDEFGHIJKLMNOPQRSTUVWXY  12/21/26               $ 123456789.00\r\n"
                "      LOSER                      12/20/26               $ -2147483648.00\r\n");
  // The cursor-forward counts go as computed: 1 after a 25-character name,
  // below zero for a worth text longer than 11.
  EXPECT_EQ(
      read_file("BLT-ANS.TXT"),
      kColorHead +
          "\x1b[11C \x1b[1;34;40mLAST MONTHS KING \x1b[0;38;40mon \x1b[1;35;40m11/30/26 \x1b[0;38;40mwith "
          "\x1b[1;32;40m$ 987654.00\r\n\r\n" +
          kColorListHead +
          "\x1b[1;34;40m\x1b[7CABCDEFGHIJKLMNOPQRSTUVWXY\x1b[0;35;40m\x1b[1C12/21/26\x1b[0;32;40m\x1b[14C$"
          "\x1b[-1C123456789.00\r\n"
          "\x1b[1;34;40m\x1b[7CLOSER\x1b[0;35;40m\x1b[21C12/20/26\x1b[0;32;40m\x1b[14C$\x1b[-3C-2147483648.00\r\n");
}

TEST_F(BulletinsTest, EmptyOrMissingScoreFileGivesTheHeadsAlone) {
  const std::string plain = kPlainHead + kPlainFirstMonth + kPlainListHead;
  const std::string color = kColorHead + kColorFirstMonth + kColorListHead;

  write_file("tavro.scr", "");
  write_file("tavro.lms", std::string(38, 'x'));  // less than one record
  write_bulletins();
  EXPECT_EQ(read_file("BLT-PLN.TXT"), plain);
  EXPECT_EQ(read_file("BLT-ANS.TXT"), color);
  EXPECT_FALSE(shown("ERROR"));

  fs::remove("tavro.scr");
  write_file("BLT-PLN.TXT", "old");
  write_bulletins();
  EXPECT_EQ(read_file("BLT-PLN.TXT"), plain);
  EXPECT_EQ(read_file("BLT-ANS.TXT"), color);
  EXPECT_TRUE(shown("ERROR OPENING FILE..."));
  EXPECT_FALSE(fs::exists("tavro.scr"));
}

TEST_F(BulletinsTest, AFailedBulletinIsReportedAndTheOtherStillWritten) {
  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234));
  std::strcpy(game::state.settings.plain_bulletin_path, "NODIR\\BLT.TXT");
  write_bulletins();
  EXPECT_TRUE(fs::exists("BLT-ANS.TXT"));
  EXPECT_TRUE(shown("Can't open bulletin"));
  // No temporary is left behind by either bulletin.
  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) files += e.path().filename().string().back() == '$';
  EXPECT_EQ(files, 0);
}

// A link left under a temporary's name (by a crash, or by someone who wants
// the rewrite to land elsewhere) is removed, never written through.
TEST_F(BulletinsTest, ALinkUnderTheTemporaryNameIsNeverWrittenThrough) {
  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234));
  write_file("VICTIM.TXT", "the sysop's own file");
  std::error_code no_links;
  fs::create_symlink("VICTIM.TXT", "BLT-PLN.TXT$", no_links);
  // Windows makes a link only for an administrator or in developer mode.
  if (no_links) GTEST_SKIP() << "this host makes no symbolic link here: " << no_links.message();
  fs::create_symlink("NOT-THERE.TXT", "BLT-ANS.TXT$");
  write_bulletins();
  EXPECT_EQ(read_file("VICTIM.TXT"), "the sysop's own file");
  EXPECT_FALSE(fs::exists("NOT-THERE.TXT"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("BLT-PLN.TXT")));
  EXPECT_NE(read_file("BLT-PLN.TXT").find("JOHN SMITH"), std::string::npos);
  EXPECT_NE(read_file("BLT-ANS.TXT").find("JOHN SMITH"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::symlink_status("BLT-PLN.TXT$")));
  EXPECT_FALSE(fs::exists(fs::symlink_status("BLT-ANS.TXT$")));
}

// Bulletins that must change wait for the score file's lock.  One that
// another node holds too long still holds its scores: the bulletins keep
// showing them rather than an empty list.  Bulletins that already show the
// list need no lock and so never wait for one.
TEST_F(BulletinsTest, AScoreFileHeldTooLongLeavesTheBulletinsAsTheyAre) {
  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234));
  write_bulletins();
  const std::string plain = read_file("BLT-PLN.TXT");
  const std::string color = read_file("BLT-ANS.TXT");

  {
    tavro::test::OtherNode other("tavro.scr");
    ASSERT_TRUE(other.lock());
    write_bulletins();
    EXPECT_FALSE(shown("ERROR OPENING FILE..."));
  }

  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234) + score_bytes("NEWCOMER", "12/22/26", 5));
  {
    tavro::test::OtherNode other("tavro.scr");
    ASSERT_TRUE(other.lock());
    write_bulletins();
  }
  EXPECT_TRUE(shown("ERROR OPENING FILE..."));
  EXPECT_EQ(read_file("BLT-PLN.TXT"), plain);
  EXPECT_EQ(read_file("BLT-ANS.TXT"), color);
}

// A bulletin that already holds what it would be rewritten with is left as
// it is (the BBS sees no new file); any difference is rewritten at the next
// game: a list that changed, a new tavro.lms, a bulletin edited or removed.
TEST_F(BulletinsTest, OnlyABulletinThatWouldChangeIsRewritten) {
  write_file("tavro.scr", score_bytes("JOHN SMITH", "12/22/26", 1234));
  write_bulletins();
  auto inode = [](const char* name) { return tavro::test::file_identity(name); };
  const auto plain_inode = inode("BLT-PLN.TXT");
  const auto color_inode = inode("BLT-ANS.TXT");
  write_bulletins();
  EXPECT_EQ(inode("BLT-PLN.TXT"), plain_inode);
  EXPECT_EQ(inode("BLT-ANS.TXT"), color_inode);

  write_file("tavro.lms", score_bytes("LAST MONTHS KING", "11/30/26", 987654));
  write_bulletins();
  EXPECT_NE(read_file("BLT-PLN.TXT").find("LAST MONTHS KING"), std::string::npos);
  EXPECT_NE(read_file("BLT-ANS.TXT").find("LAST MONTHS KING"), std::string::npos);

  const std::string color = read_file("BLT-ANS.TXT");
  write_file("BLT-ANS.TXT", color.substr(0, color.size() - 1));
  fs::remove("BLT-PLN.TXT");
  write_bulletins();
  EXPECT_EQ(read_file("BLT-ANS.TXT"), color);
  EXPECT_NE(read_file("BLT-PLN.TXT").find("LAST MONTHS KING"), std::string::npos);
}

// Names stored with control characters by an older program reach neither
// the bulletins nor the screen nor the rewritten list; letters of code page
// 437 stay.
TEST_F(BulletinsTest, ControlCharactersInStoredNamesAreDropped) {
  write_file("tavro.scr",
             score_bytes("\x1b[2JEVIL\x07\x7f", "12/22/26", 1234) + score_bytes("J\x8eRGEN", "12/21/26", 99));
  write_file("tavro.lms", score_bytes("\x1b[5mKING", "11/30/26", 5));
  write_bulletins();
  std::string plain = read_file("BLT-PLN.TXT");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.find("      [2JEVIL                    12/22/26"), std::string::npos) << plain;
  EXPECT_NE(plain.find("J\x8eRGEN"), std::string::npos);
  EXPECT_NE(plain.find("[5mKING on"), std::string::npos);
  std::string color = read_file("BLT-ANS.TXT");
  EXPECT_NE(color.find("\x1b[7C[2JEVIL\x1b[0;35;40m\x1b[19C12/22/26"), std::string::npos);

  sort_scores();
  EXPECT_EQ(read_file("tavro.scr"),
            score_bytes("[2JEVIL", "12/22/26", 1234) + score_bytes("J\x8eRGEN", "12/21/26", 99));
}

}  // namespace
