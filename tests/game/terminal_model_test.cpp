// The project's own terminal model (tests/support/vt_model.h), which shows
// the caller's screen where libvterm cannot be had, held to libvterm: every
// caller's byte stream of the golden transcripts, and the edge cases the
// door and the tests lean on, must leave the same cells, colours and cursor
// in both.  Linux only, as libvterm is; on Windows the model stands alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/terminal_screen.h"
#include "tests/support/vt_model.h"
#include "textmode/cp437.h"

namespace game_test {
namespace {

namespace fs = std::filesystem;
using tavro::test::TerminalScreen;
using tavro::test::VtModel;

// The caller's bytes of each step of a transcript, unescaped (\\, \e, \r,
// \n, \xNN as the transcript writes them).
std::vector<std::string> caller_steps(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> steps;
  std::string line;
  bool in_caller = false;
  while (std::getline(in, line)) {
    if (line.rfind("--- caller was sent", 0) == 0) {
      steps.emplace_back();
      in_caller = true;
      continue;
    }
    if (line.rfind("---", 0) == 0 || line.rfind("===", 0) == 0) {
      in_caller = false;
      continue;
    }
    if (!in_caller || line.size() < 2) continue;
    std::string& out = steps.back();
    for (std::size_t i = 2; i < line.size(); ++i) {
      char c = line[i];
      if (c != '\\' || i + 1 >= line.size()) {
        out += c;
        continue;
      }
      char e = line[++i];
      if (e == 'e')
        out += '\x1b';
      else if (e == 'r')
        out += '\r';
      else if (e == 'n')
        out += '\n';
      else if (e == '\\')
        out += '\\';
      else if (e == 'x' && i + 2 < line.size() + 1) {
        out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      }
    }
  }
  return steps;
}

// The first difference between the two screens, or empty.
std::string difference(const TerminalScreen& vterm, const VtModel& model) {
  for (int r = 0; r < TerminalScreen::kRows; ++r) {
    for (int c = 0; c < TerminalScreen::kCols; ++c) {
      TerminalScreen::Cell a = vterm.cell(r, c);
      const VtModel::Cell& b = model.cell(r, c);
      char32_t ch = b.ch ? b.ch : U' ';
      if (a.ch != ch || a.fg != b.pen.fg || a.bg != b.pen.bg || a.bold != b.pen.bold || a.blink != b.pen.blink ||
          a.reverse != b.pen.reverse) {
        std::ostringstream s;
        s << "cell " << r << "," << c << ": libvterm U+" << std::hex << static_cast<unsigned>(a.ch) << std::dec
          << " fg " << a.fg << " bg " << a.bg << " bold " << a.bold << " blink " << a.blink << " reverse "
          << a.reverse << "; model U+" << std::hex << static_cast<unsigned>(ch) << std::dec << " fg " << b.pen.fg
          << " bg " << b.pen.bg << " bold " << b.pen.bold << " blink " << b.pen.blink << " reverse " << b.pen.reverse
          << "\n"
          << vterm.dump();
        return s.str();
      }
    }
  }
  if (vterm.cursor_row() != model.cursor_row() || vterm.cursor_col() != model.cursor_col()) {
    std::ostringstream s;
    s << "cursor: libvterm " << vterm.cursor_row() << "," << vterm.cursor_col() << "; model " << model.cursor_row()
      << "," << model.cursor_col();
    return s.str();
  }
  return {};
}

TEST(TerminalModel, GoldenTranscriptsLeaveTheScreensLibvtermDoes) {
  fs::path folder = fs::path(TAVRO_SOURCE_DIR) / "tests" / "golden";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    ++files;
    TerminalScreen vterm;
    VtModel model;
    std::vector<std::string> steps = caller_steps(entry.path());
    ASSERT_FALSE(steps.empty()) << entry.path();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::string utf8 = textmode::cp437_to_utf8(steps[i]);
      vterm.feed_utf8(utf8);
      model.feed_utf8(utf8);
      std::string diff = difference(vterm, model);
      ASSERT_TRUE(diff.empty()) << entry.path().filename() << " step " << i + 1 << ": " << diff;
    }
  }
  EXPECT_GT(files, 0);
}

// What the door and the harness's own tests send beyond the transcripts.
TEST(TerminalModel, EdgeCasesLeaveTheScreensLibvtermDoes) {
  const std::string cases[] = {
      // The last column: the wrap waits for the next character.
      "\x1b[1;79HAB",
      "\x1b[1;79HABC",
      "\x1b[1;80HX\r\nY",
      "\x1b[1;80HX\bY",
      "\x1b[1;80HX\x1b[1mY",
      // Scrolling off the bottom, in colour.
      "\x1b[25;1H\x1b[44mbottom\n\nnext\r\n",
      "\x1b[25;78Hwrap around",
      // Erases in the colours in force.
      "\x1b[2J\x1b[5;5H\x1b[1;33;41mX\x1b[K\x1b[0m\x1b[6;1H\x1b[42m\x1b[1K\x1b[0m",
      "\x1b[10;10H\x1b[45m\x1b[J\x1b[0m\x1b[2;2H\x1b[1J",
      // Moves past the edges stop there.
      "\x1b[99;99H*\x1b[0;0H+\x1b[5A\x1b[200C-\x1b[300D=\x1b[40B_",
      // SGR: bright colours, resets of one attribute, reverse, blink.
      "\x1b[1;31mA\x1b[22mB\x1b[5mC\x1b[25;7mD\x1b[27;94;103mE\x1b[39;49mF\x1b[mG",
      // Tabs, backspaces at the left edge, CR LF, bells.
      "a\tb\tc\x1b[1;1H\b\b\bx\a\r\n\ty",
      // ESC 7 and ESC 8 save and restore the cursor; CSI s and CSI u do not.
      "\x1b[3;3H\x1b[s\x1b[10;10Hq\x1b[uw\x1b[7;7H\x1b"
      "7\x1b[1;1H\x1b"
      "8v",
      // Controls inside a sequence act and the sequence goes on; CAN ends it.
      "hello\x1b\r\nox\bkBye",
      "\x1b[1;\r5Hx\x1b[2\x18J",
      // The alternate screen and back: the main one as it was, the cursor too.
      "main\x1b[3;3Hx\x1b[?1049h\x1b[H\x1b[2Jalt\x1b[5;5H",
      "main\x1b[3;3Hx\x1b[?1049h\x1b[Halt\x1b[?1049ly",
      // CP437's boxes and blocks, and a split UTF-8 character is the next feed's.
      "\xC9\xCD\xBB\xBA\xDB\xB0\x82",
  };
  for (const std::string& c : cases) {
    TerminalScreen vterm;
    VtModel model;
    // The alternate screen kept apart, as a sysop's view on xterm has it.
    bool alternate = c.find("\x1b[?1049") != std::string::npos;
    vterm.set_alternate_screen(alternate);
    model.set_alternate_screen(alternate);
    std::string utf8 = textmode::cp437_to_utf8(c);
    vterm.feed_utf8(utf8);
    // The model is fed one byte at a time: a sequence or a character split
    // between reads must give the same screen.
    for (char b : utf8) model.feed_utf8(std::string(1, b));
    std::string diff = difference(vterm, model);
    EXPECT_TRUE(diff.empty()) << "case \"" << c << "\": " << diff;
  }
}

}  // namespace
}  // namespace game_test
