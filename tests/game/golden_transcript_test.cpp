// Golden transcripts: whole scripted sessions on the virtual clock, a fixed
// date (so a known seed), whose every byte sent to the caller and every cell
// of the sysop's screen at each step of the script are compared with a file
// under tests/golden/.  Any change in what a caller or the sysop sees, a
// single byte or a single colour, fails here with the first differing line.
//
// When a change of what is shown is meant, rewrite the files with
//   TAVRO_GOLDEN_UPDATE=1 ./tests/game_tests --gtest_filter='GoldenTranscript*'
// and review their diff before committing it.  A failing run also leaves the
// transcript it got in the build folder (golden-actual/) for a diff.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/game_files_fixture.h"
#include "tests/game/game_session.h"
#include "tests/support/session.h"
#include "textmode/cp437.h"
#include "textmode/screen.h"

using namespace door;
using namespace game;

namespace game_test {
namespace {

namespace fs = std::filesystem;
using tavro::test::Session;
namespace scan = tavro::test::scan;

// ---- The transcript's text form ---------------------------------------------

// Bytes as lines of text: printable ASCII as itself, a backslash doubled,
// ESC as \e, CR and LF as \r and \n (a line ends after each \n), anything
// else as \xNN; a long run is cut into lines of at most 100 characters.  A
// line never ends in a bare space, so no editor can change one.
std::string escaped_lines(std::string_view bytes) {
  std::string out;
  std::string line;
  auto end_line = [&] {
    if (!line.empty() && line.back() == ' ') {
      line.pop_back();
      line += "\\x20";
    }
    out += "  " + line + "\n";
    line.clear();
  };
  for (unsigned char c : bytes) {
    char hex[8];
    switch (c) {
      case '\\': line += "\\\\"; break;
      case 0x1B: line += "\\e"; break;
      case '\r': line += "\\r"; break;
      case '\n': line += "\\n"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          line += static_cast<char>(c);
        } else {
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          line += hex;
        }
    }
    if (c == '\n' || line.size() >= 100) end_line();
  }
  if (!line.empty()) end_line();
  return out;
}

// The sysop's screen: each row's 80 glyphs between bars (a NUL cell as
// U+2400, so it is told from a blank), then each row's attributes as runs,
// "attr*count", and the cursor.
std::string screen_text(const textmode::Screen& s) {
  std::string out;
  char buf[32];
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    std::snprintf(buf, sizeof buf, "  %2d|", r);
    out += buf;
    for (int c = 0; c < textmode::Screen::kCols; ++c) {
      std::uint8_t ch = s.cells[r][c].ch;
      textmode::append_utf8(out, ch == 0 ? U'\u2400' : textmode::cp437_glyph(ch));
    }
    out += "|\n";
  }
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    std::snprintf(buf, sizeof buf, "  %2d:", r);
    out += buf;
    int c = 0;
    while (c < textmode::Screen::kCols) {
      std::uint8_t a = s.cells[r][c].attr;
      int n = 0;
      while (c < textmode::Screen::kCols && s.cells[r][c].attr == a) {
        ++c;
        ++n;
      }
      std::snprintf(buf, sizeof buf, " %02X*%d", a, n);
      out += buf;
    }
    out += "\n";
  }
  std::snprintf(buf, sizeof buf, "  cursor %d,%d%s\n", s.cursor_row, s.cursor_col, s.cursor_visible ? "" : " hidden");
  out += buf;
  return out;
}

// A session's transcript, step by step: what the caller was sent since the
// last step and the sysop's screen now (or "unchanged").
class Transcript {
 public:
  explicit Transcript(Session& s) : s_(s) {}

  void step(const std::string& what) {
    ++steps_;
    const std::string& got = s_.caller().received();
    std::string sent = got.substr(sent_);
    sent_ = got.size();
    text_ += "=== " + std::to_string(steps_) + ": " + what + "\n";
    text_ += "--- caller was sent " + std::to_string(sent.size()) + " bytes\n";
    text_ += escaped_lines(sent);
    std::string screen = screen_text(s_.screen());
    if (screen == last_screen_) {
      text_ += "--- sysop's screen unchanged\n";
    } else {
      text_ += "--- sysop's screen\n" + screen;
      last_screen_ = screen;
    }
  }

  // A line of the script's own (an exit code, a file's state).
  void note(const std::string& line) { text_ += "--- " + line + "\n"; }

  const std::string& text() const { return text_; }

 private:
  Session& s_;
  std::string text_;
  std::string last_screen_;
  std::size_t sent_ = 0;
  int steps_ = 0;
};

std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_all(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) ADD_FAILURE() << "cannot write " << p;
}

bool updating() {
  const char* v = std::getenv("TAVRO_GOLDEN_UPDATE");
  return v && std::string(v) == "1";
}

// Compares a transcript with tests/golden/<name>.txt (or rewrites the file).
void expect_golden(const std::string& name, const std::string& text) {
  const fs::path golden = fs::path(TAVRO_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  if (updating()) {
    write_all(golden, text);
    std::printf("rewrote %s\n", golden.string().c_str());
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run with TAVRO_GOLDEN_UPDATE=1 to record it";
  const std::string want = read_all(golden);
  if (want == text) return;
  const fs::path actual = fs::path(TAVRO_BINARY_DIR) / "golden-actual" / (name + ".txt");
  write_all(actual, text);
  std::istringstream a(want), b(text);
  std::string la, lb;
  int line = 0;
  for (;;) {
    ++line;
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) break;
    if (!more_a || !more_b || la != lb) {
      ADD_FAILURE() << name << " differs from its golden transcript at line " << line << ":\n  golden: "
                    << (more_a ? la : "(end)") << "\n  now:    " << (more_b ? lb : "(end)")
                    << "\nthe whole transcript is in " << actual;
      return;
    }
  }
  ADD_FAILURE() << name << " differs from its golden transcript; the whole transcript is in " << actual;
}

// ---- Sessions -----------------------------------------------------------------

using namespace std::chrono_literals;

// A seed whose flights bring, in order: nothing for three flights, a DEA
// attack on the fourth, a bigger plane offered on the sixth, a police search
// on the eighth, ninth and tenth (arrest, corrupt officers, the chief's
// favour by where and when they land), another plane on the fourteenth and
// DEA attacks on the last two.
constexpr const char* kEventfulStart = "2026-12-22T13:32:12";

// Scores of earlier games and last month's winner, so the lists have rows.
using game_files_test::score_bytes;

// Instructions long enough for several pages.
std::string instructions_text() {
  std::string t = "\x1b[1;33mHOW TO PLAY LESTOVANE DURMAZELLE\x1b[0m\r\n\r\n";
  for (int i = 1; i <= 60; ++i) {
    t += "Line " + std::to_string(i) + " of the instructions: buy low in one city, sell high in another.\r\n";
  }
  t += "\x1b[1;32mTHE END\x1b[0m\r\n";
  return t;
}

enum class Driver { uart, fossil };

// The game on COM1 with the caller at the title screen.
void start_remote(Session& s, Driver driver = Driver::uart) {
  GameSetup setup;
  setup.door_sys.com_port = 1;
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.write_file("tavro.usr", placeholder_player_file());
  s.write_file("tavro.ins", instructions_text());
  s.write_file("tavro.scr", score_bytes("MARY SMITH", "12/20/26", 48210) + score_bytes("BOB JONES", "12/21/26", -3100));
  std::vector<std::string> args = {"tavro.cfg"};
  if (driver == Driver::fossil) args.push_back("PORT:F:1");
  s.start(tavro_main, args);
  ASSERT_TRUE(s.wait_for_caller_text("to continue"));
}

// The caller types and the game runs on for `time`, its pauses included;
// `shows`, when given, is what the caller's screen must then hold, so a
// script that has lost its way says where.
void caller_plays(Session& s, Transcript& t, const std::string& keys, const std::string& what,
                  const std::string& shows = "", Session::Duration time = 30s) {
  s.caller().type(keys);
  s.run_for(time);
  t.step(what);
  if (!shows.empty()) {
    EXPECT_TRUE(s.caller().screen().contains(shows)) << what << "\n" << s.caller_dump();
  }
}

// The sysop's keys, the same way.
void sysop_plays(Session& s, Transcript& t, const std::string& keys, const std::string& what,
                 Session::Duration time = 5s) {
  s.type(keys);
  s.run_for(time);
  t.step(what);
}

void sysop_key(Session& s, Transcript& t, std::uint8_t scan_code, std::uint8_t ascii, const std::string& what,
               Session::Duration time = 5s) {
  s.key(scan_code, ascii);
  s.run_for(time);
  t.step(what);
}

// From the title to the first command prompt.
void to_main_screen(Session& s, Transcript& t) {
  t.step("title");
  caller_plays(s, t, " ", "main screen");
  ASSERT_TRUE(s.caller().screen().contains("your Command? >")) << s.caller_dump();
}

void end_of_session(Session& s, Transcript& t) {
  int code = s.wait_until_exit();
  t.step("end");
  t.note("exit code " + std::to_string(code));
}

// A whole game of twenty flights, with every event the flights can bring,
// the bank's three commands, trading, the move limit, the top scores and
// the closing.
TEST(GoldenTranscript, WholeGame) {
  Session s(kEventfulStart);
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  const std::string prompt = "your Command? >";
  caller_plays(s, t, "x", "a key that is no command", prompt);
  caller_plays(s, t, "b4", "buy ammo: how many", "How many");
  caller_plays(s, t, "2\r", "bought", prompt);
  caller_plays(s, t, "s4", "sell ammo: how many", "How many");
  caller_plays(s, t, "2\r", "sold", prompt);
  caller_plays(s, t, "d", "deposit: how much", "How much");
  caller_plays(s, t, "450\r", "deposited", prompt);
  caller_plays(s, t, "l", "where to?", "Where to");
  caller_plays(s, t, "2", "flight 1 to Caracas", prompt);
  caller_plays(s, t, "d", "no bank in Caracas", prompt);
  caller_plays(s, t, "l3", "flight 2 to Bogota", prompt);
  caller_plays(s, t, "l4", "flight 3 to Miami", prompt);
  caller_plays(s, t, "l1", "flight 4 to Panama City: DEA attack, repair offered", "repaired for a cost");
  caller_plays(s, t, "y", "repaired", prompt);
  caller_plays(s, t, "w", "withdraw: how much", "How much");
  caller_plays(s, t, "480\r", "withdrawn", prompt);
  caller_plays(s, t, "p", "pay on the debt: how much", "you owe");
  caller_plays(s, t, "10\r", "paid", prompt);
  caller_plays(s, t, "l5", "flight 5 to Managua", prompt);
  caller_plays(s, t, "l6", "flight 6 to Key West: a bigger plane offered", "(y/N)>");
  caller_plays(s, t, "y", "traded in", prompt);
  caller_plays(s, t, "b4", "buy ammo: how many", "How many");
  caller_plays(s, t, "10\r", "bought", prompt);
  caller_plays(s, t, "l2", "flight 7 to Caracas", prompt);
  caller_plays(s, t, "s4", "sell ammo: how many", "How many");
  caller_plays(s, t, "4\r", "sold", prompt);
  caller_plays(s, t, "l3", "flight 8 to Bogota: search, arrest", prompt);
  caller_plays(s, t, "b4", "buy ammo: how many", "How many");
  caller_plays(s, t, "2\r", "bought", prompt);
  caller_plays(s, t, "l4", "flight 9 to Miami: search, corrupt officers", prompt);
  caller_plays(s, t, "b4", "buy ammo: how many", "How many");
  caller_plays(s, t, "1\r", "bought", prompt);
  caller_plays(s, t, "l1", "flight 10 to Panama City: search, the chief's favour", prompt);
  caller_plays(s, t, "l5", "flight 11 to Managua", prompt);
  caller_plays(s, t, "s4", "sell ammo: how many", "How many");
  caller_plays(s, t, "\r", "Enter sells all", prompt);
  caller_plays(s, t, "l6", "flight 12 to Key West", prompt);
  caller_plays(s, t, "l2", "flight 13 to Caracas", prompt);
  caller_plays(s, t, "l4", "flight 14 to Miami", prompt);
  caller_plays(s, t, "l5", "flight 15 to Managua", prompt);
  caller_plays(s, t, "l6", "flight 16 to Key West", prompt);
  caller_plays(s, t, "l2", "flight 17 to Caracas", prompt);
  caller_plays(s, t, "l4", "flight 18 to Miami", prompt);
  caller_plays(s, t, "l5", "flight 19 to Managua: DEA attack", prompt);
  caller_plays(s, t, "l1", "flight 20 to Panama City: DEA attack, repair offered", "repaired for a cost");
  caller_plays(s, t, "n", "not repaired", prompt);
  caller_plays(s, t, "x", "moves used up: top scores?", "Top Scores? (Y/n)");
  caller_plays(s, t, "y", "top scores", "Press (Enter)");
  caller_plays(s, t, "\r", "another game?", "another game?");
  caller_plays(s, t, "n", "closing");
  end_of_session(s, t);
  t.note("tavro.scr " + std::to_string(s.read_file("tavro.scr").size()) + " bytes");
  expect_golden("whole_game", t.text());
}

TEST(GoldenTranscript, InstructionsPaged) {
  Session s;
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  caller_plays(s, t, "i", "first page, More prompt");
  caller_plays(s, t, "\r", "second page");
  caller_plays(s, t, "y\r", "third page, the end: press Enter", "Press (Enter)");
  caller_plays(s, t, "\r", "main screen again", "your Command? >");
  caller_plays(s, t, "i", "instructions again");
  caller_plays(s, t, "n\r", "stopped at the More prompt");
  caller_plays(s, t, "\r", "main screen again");
  caller_plays(s, t, "i", "instructions a third time");
  caller_plays(s, t, "ns\r", "nonstop");
  caller_plays(s, t, "\r", "main screen again");
  caller_plays(s, t, "qy", "quit");
  end_of_session(s, t);
  expect_golden("instructions", t.text());
}

TEST(GoldenTranscript, TopScores) {
  Session s;
  Transcript t(s);
  s.write_file("tavro.lms", score_bytes("ANNA LEE", "11/30/26", 125000));
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  caller_plays(s, t, "t", "top scores");
  caller_plays(s, t, "\r", "main screen again");
  caller_plays(s, t, "q", "quit?");
  caller_plays(s, t, "n", "not yet");
  caller_plays(s, t, "qy", "quit");
  end_of_session(s, t);
  expect_golden("top_scores", t.text());
}

// The sysop breaks in with F10: a chat, both sides typing, Enter starting
// new lines, the caller's Esc only a character, the sysop's Esc ending it.
TEST(GoldenTranscript, SysopChat) {
  Session s;
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  sysop_key(s, t, scan::kF10, 0, "F10: chat");
  sysop_plays(s, t, "Hello JOHN, this is the sysop.\r", "the sysop types");
  caller_plays(s, t, "Hi sysop!\rHow are you?\r", "the caller types", "", 5s);
  caller_plays(s, t, "\x1b", "the caller's Esc is a character", "", 5s);
  sysop_plays(s, t, "Fine\b\b\b\bGood, thanks.\r", "the sysop types again");
  sysop_key(s, t, scan::kEsc, 0x1B, "Esc: chat ends");
  caller_plays(s, t, "x", "back at the command prompt", "your Command? >");
  caller_plays(s, t, "qy", "quit");
  end_of_session(s, t);
  expect_golden("sysop_chat", t.text());
}

// The caller hangs up at the instructions' More prompt: the session ends,
// the modem is hung up and nothing more is sent.
TEST(GoldenTranscript, CarrierDropAtMorePrompt) {
  Session s;
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  caller_plays(s, t, "i", "More prompt", "More:");
  s.caller().hang_up();
  s.run_for(5s);
  t.step("carrier dropped");
  end_of_session(s, t);
  t.note("DTR drops " + std::to_string(s.caller().dtr_drops()));
  t.note("tavro.usr " + std::to_string(s.read_file("tavro.usr").size()) + " bytes");
  expect_golden("carrier_drop_at_more", t.text());
}

// The caller stops the instructions with Ctrl-S halfway through a page and
// starts them again with a key, which is used up; a slow line lets the
// output back up so that there is something to stop.
TEST(GoldenTranscript, CtrlSPauseAndResume) {
  Session s;
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  s.caller().set_slow(64);
  caller_plays(s, t, "i", "instructions under way", "", 300ms);
  s.caller().ctrl_s();
  s.run_for(100ms);
  t.step("Ctrl-S");
  s.run_for(10s);
  t.step("ten seconds later, still stopped");
  caller_plays(s, t, "z", "a key starts output again", "More:", 10s);
  s.caller().set_slow(tavro::test::Caller::kUnlimited);
  caller_plays(s, t, "n\r", "stopped at the More prompt", "", 5s);
  caller_plays(s, t, "\r", "main screen", "your Command? >");
  caller_plays(s, t, "qy", "quit");
  end_of_session(s, t);
  expect_golden("ctrl_s_pause", t.text());
}

// The same door through the FOSSIL driver (PORT:F:1); the other sessions
// run on the door's own UART driver, as a DOOR.SYS on COM1 gives by
// default.
TEST(GoldenTranscript, FossilSession) {
  Session s;
  Transcript t(s);
  ASSERT_NO_FATAL_FAILURE(start_remote(s, Driver::fossil));
  ASSERT_NO_FATAL_FAILURE(to_main_screen(s, t));
  const std::string prompt = "your Command? >";
  caller_plays(s, t, "b4", "buy ammo: how many", "How many");
  caller_plays(s, t, "3\r", "bought", prompt);
  caller_plays(s, t, "l2", "flight to Caracas", prompt);
  caller_plays(s, t, "s4", "sell ammo: how many", "How many");
  caller_plays(s, t, "3\r", "sold", prompt);
  caller_plays(s, t, "i", "instructions, More prompt", "More:");
  caller_plays(s, t, "\r", "second page", "More:");
  caller_plays(s, t, "n\r", "stopped");
  caller_plays(s, t, "\r", "main screen", prompt);
  caller_plays(s, t, "t", "top scores", "Press (Enter)");
  caller_plays(s, t, "\r", "main screen", prompt);
  caller_plays(s, t, "qy", "quit");
  end_of_session(s, t);
  expect_golden("fossil", t.text());
}

}  // namespace
}  // namespace game_test
