// Golden transcripts: whole scripted sessions on the virtual clock, a fixed
// date (so a known seed), whose every byte sent to the caller and every cell
// of the sysop's screen at each step of the script are compared with a file
// under tests/golden/.  Any change in what a caller or the sysop sees, a
// single byte or a single colour, fails here with the first differing line.
//
// Each transcript is two files there: NAME.keys, the script this file plays
// (its commands are described at run_command below and in the developer's
// guide), and NAME.txt, the transcript.  Every NAME.keys found is a case, so
// a new transcript needs no code.  When a change of what is shown is meant,
// rewrite the transcripts with
//   TAVRO_GOLDEN_UPDATE=1 ./tests/game_tests --gtest_filter='*GoldenTranscript*'
// and review their diff before committing it.  A failing run also leaves the
// transcript it got in the build folder (golden-actual/) for a diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
      case '\\':
        line += "\\\\";
        break;
      case 0x1B:
        line += "\\e";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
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
fs::path golden_dir() { return fs::path(TAVRO_SOURCE_DIR) / "tests" / "golden"; }

void expect_golden(const std::string& name, const std::string& text) {
  const fs::path golden = golden_dir() / (name + ".txt");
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
      ADD_FAILURE() << name << " differs from its golden transcript at line " << line
                    << ":\n  golden: " << (more_a ? la : "(end)") << "\n  now:    " << (more_b ? lb : "(end)")
                    << "\nthe whole transcript is in " << actual;
      return;
    }
  }
  ADD_FAILURE() << name << " differs from its golden transcript; the whole transcript is in " << actual;
}

// ---- Sessions -----------------------------------------------------------------

using namespace std::chrono_literals;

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
void start_remote(Session& s, Driver driver) {
  GameSetup setup;
  setup.door_sys.com_port = 1;
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.write_file("tavro.usr", placeholder_player_file());
  s.write_file("tavro.ins", instructions_text());
  s.write_file("tavro.scr",
               score_bytes("MARY SMITH", "12/20/26", 48210) + score_bytes("BOB JONES", "12/21/26", -3100));
  std::vector<std::string> args = {"tavro.cfg"};
  if (driver == Driver::fossil) args.push_back("PORT:F:1");
  s.start(tavro_main, args);
  ASSERT_TRUE(s.wait_for_caller_text("to continue"));
}

// ---- The scripts ----------------------------------------------------------------

// A line of a script: its words, a quoted text being one word with its
// escapes (\r \n \b \e \\ \" \xNN) turned into the bytes they stand for.
struct ScriptLine {
  std::string where;  // "NAME.keys:LINE", for messages
  std::vector<std::string> words;
};

bool hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The words of one line, or an error.
std::optional<std::vector<std::string>> split_words(std::string_view line, std::string& error) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
      words.push_back(word);
      continue;
    }
    ++i;
    for (;;) {
      if (i >= line.size()) {
        error = "a text without its closing quote";
        return std::nullopt;
      }
      char c = line[i++];
      if (c == '"') break;
      if (c != '\\') {
        word += c;
        continue;
      }
      char e = i < line.size() ? line[i++] : '\0';
      switch (e) {
        case 'r':
          word += '\r';
          break;
        case 'n':
          word += '\n';
          break;
        case 'b':
          word += '\b';
          break;
        case 'e':
          word += '\x1b';
          break;
        case '\\':
          word += '\\';
          break;
        case '"':
          word += '"';
          break;
        case 'x':
          if (i + 2 <= line.size() && hex_digit(line[i]) && hex_digit(line[i + 1])) {
            word += static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16));
            i += 2;
            break;
          }
          [[fallthrough]];
        default:
          error = "an unknown escape in a text";
          return std::nullopt;
      }
    }
    words.push_back(word);
  }
  return words;
}

// The script's lines, comments and blank lines left out; false and a message
// when a line cannot be read.
bool read_script(const std::string& name, std::vector<ScriptLine>& script, std::string& error) {
  std::istringstream in(read_all(golden_dir() / (name + ".keys")));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = name + ".keys:" + std::to_string(number);
    std::string why;
    auto words = split_words(line, why);
    if (!words) {
      error = where + ": " + why;
      return false;
    }
    if (words->empty() || (*words)[0].starts_with("#")) continue;
    script.push_back({where, *words});
  }
  if (script.empty()) error = name + ".keys holds no commands";
  return !script.empty();
}

// "30s" or "300ms".
std::optional<Session::Duration> duration(const std::string& w) {
  std::size_t digits = 0;
  while (digits < w.size() && std::isdigit(static_cast<unsigned char>(w[digits]))) ++digits;
  if (digits == 0) return std::nullopt;
  const long n = std::stol(w.substr(0, digits));
  const std::string unit = w.substr(digits);
  if (unit == "s") return std::chrono::seconds(n);
  if (unit == "ms") return std::chrono::milliseconds(n);
  return std::nullopt;
}

// The sysop's PC keys a script names: F1..F10 and Esc.
std::optional<std::pair<std::uint8_t, std::uint8_t>> pc_key(const std::string& name) {
  if (name == "Esc") return std::make_pair(scan::kEsc, std::uint8_t{0x1B});
  for (int n = 1; n <= 10; ++n) {
    if (name == "F" + std::to_string(n))
      return std::make_pair(static_cast<std::uint8_t>(scan::kF1 + n - 1), std::uint8_t{0});
  }
  return std::nullopt;
}

// The options after a typing command's three words: "shows TEXT" (the
// caller's only) and "for TIME".
struct Options {
  std::string shows;
  Session::Duration time;
};

std::optional<Options> read_options(const ScriptLine& l, Session::Duration time, bool shows_allowed) {
  Options o{"", time};
  if (l.words.size() < 3) return std::nullopt;
  for (std::size_t i = 3; i < l.words.size(); i += 2) {
    if (i + 1 >= l.words.size()) return std::nullopt;
    if (l.words[i] == "shows" && shows_allowed) {
      o.shows = l.words[i + 1];
    } else if (l.words[i] == "for" && duration(l.words[i + 1])) {
      o.time = *duration(l.words[i + 1]);
    } else {
      return std::nullopt;
    }
  }
  return o;
}

bool is_number(const std::string& w) {
  return !w.empty() &&
         std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// One command of a script once the session has its clock and files (the
// developer's guide has the table):
//   start [fossil]                        the game on COM1 at the title
//   step WHAT                             a step of the transcript
//   caller KEYS WHAT [shows TEXT] [for T] the caller types, the game runs on
//                                         (30s), a step; TEXT must then show
//   sysop KEYS WHAT [for T]               the same from the sysop's keys (5s)
//   key NAME WHAT [for T]                 one PC key of the sysop's (5s)
//   run T, hang-up, ctrl-s, slow N|off    the clock, the caller's line
//   end                                   the program's end and exit code
//   note size FILE | note dtr-drops       a line of the script's own
void run_command(Session& s, Transcript& t, const ScriptLine& l) {
  const std::vector<std::string>& w = l.words;
  const std::string& command = w[0];
  if (command == "start" && (w.size() == 1 || (w.size() == 2 && w[1] == "fossil"))) {
    ASSERT_NO_FATAL_FAILURE(start_remote(s, w.size() == 2 ? Driver::fossil : Driver::uart));
  } else if (command == "step" && w.size() == 2) {
    t.step(w[1]);
  } else if (auto o = read_options(l, 30s, true); command == "caller" && o) {
    s.caller().type(w[1]);
    s.run_for(o->time);
    t.step(w[2]);
    if (!o->shows.empty()) {
      EXPECT_TRUE(s.caller().screen().contains(o->shows)) << l.where << ": " << w[2] << "\n" << s.caller_dump();
    }
  } else if (auto o = read_options(l, 5s, false); command == "sysop" && o) {
    s.type(w[1]);
    s.run_for(o->time);
    t.step(w[2]);
  } else if (auto o = read_options(l, 5s, false); command == "key" && o && pc_key(w[1])) {
    auto [scan_code, ascii] = *pc_key(w[1]);
    s.key(scan_code, ascii);
    s.run_for(o->time);
    t.step(w[2]);
  } else if (command == "run" && w.size() == 2 && duration(w[1])) {
    s.run_for(*duration(w[1]));
  } else if (command == "hang-up" && w.size() == 1) {
    s.caller().hang_up();
  } else if (command == "ctrl-s" && w.size() == 1) {
    s.caller().ctrl_s();
  } else if (command == "slow" && w.size() == 2 && w[1] == "off") {
    s.caller().set_slow(tavro::test::Caller::kUnlimited);
  } else if (command == "slow" && w.size() == 2 && is_number(w[1])) {
    s.caller().set_slow(std::stoul(w[1]));
  } else if (command == "end" && w.size() == 1) {
    int code = s.wait_until_exit();
    t.step("end");
    t.note("exit code " + std::to_string(code));
  } else if (command == "note" && w.size() == 3 && w[1] == "size") {
    t.note(w[2] + " " + std::to_string(s.read_file(w[2]).size()) + " bytes");
  } else if (command == "note" && w.size() == 2 && w[1] == "dtr-drops") {
    t.note("DTR drops " + std::to_string(s.caller().dtr_drops()));
  } else {
    FAIL() << l.where << ": cannot read this line of the script";
  }
}

// Every script in tests/golden/, by name.
std::vector<std::string> script_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(golden_dir())) {
    if (e.path().extension() == ".keys") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenTranscript : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTranscript, Replays) {
  const std::string name = GetParam();
  std::vector<ScriptLine> script;
  std::string error;
  ASSERT_TRUE(read_script(name, script, error)) << error;
  // What stands before the session starts: the clock it starts at, last
  // month's file.
  std::string clock = Session::kDefaultStart;
  std::string last_month;
  std::size_t first = 0;
  for (; first < script.size() && script[first].words[0] != "start"; ++first) {
    const ScriptLine& l = script[first];
    if (l.words[0] == "clock" && l.words.size() == 2) {
      clock = l.words[1];
    } else if (l.words[0] == "last-month" && l.words.size() == 4 && is_number(l.words[3])) {
      last_month += score_bytes(l.words[1], l.words[2], std::stoi(l.words[3]));
    } else {
      FAIL() << l.where << ": before start, only clock and last-month";
    }
  }
  Session s(clock);
  Transcript t(s);
  if (!last_month.empty()) s.write_file("tavro.lms", last_month);
  for (std::size_t i = first; i < script.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(run_command(s, t, script[i]));
  }
  expect_golden(name, t.text());
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTranscript, ::testing::ValuesIn(script_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace game_test
