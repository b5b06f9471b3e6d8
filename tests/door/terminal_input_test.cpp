// Terminal input seen from the sysop's chair: small programs open a local
// session, call one input operation and show or keep what it gave; the test
// types on the PC's keyboard and reads the screen.  Time-outs run on the
// virtual clock.
#include "door/terminal_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/local_video.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/session.h"

using namespace door;

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

// A program that opens a session on the folder's DOOR.SYS with the game's
// idle limits, runs `body`, closes the session and ends.
Session::Program door_program(std::function<void()> body) {
  return [body](int, char**) -> int {
    char drop[] = "DOOR.SYS";
    door_set_inactivity(1, 3);
    if (int rc = door_open(drop, nullptr)) {
      ADD_FAILURE() << "door_open gave " << rc;
      pc::dos_terminate(1);
    }
    body();
    door_close();
    pc::dos_terminate(0);
  };
}

std::string row_holding(const Session& s, const std::string& text) {
  int r = s.find_row(text);
  return r < 0 ? "(no row holds " + text + ")" : s.row(r);
}

// ---- The line editor --------------------------------------------------------

struct LineCase {
  const char* name;
  std::function<void(Session&)> typing;
  std::string buffer;   // input_buffer afterwards
  std::string end_row;  // the row where the program wrote <end> after the line
  std::uint64_t bells;
  int ext_pending;  // the line was ended by a sysop's extended key
};

const LineCase kLineCases[] = {
    {"letters are upper-cased, the rest kept", [](Session& s) { s.type("abc xyz 123!?\r"); }, "ABC XYZ 123!?",
     "Name? abc xyz 123!?<end>", 0, 0},
    {"backspace erases; at an empty line it does nothing", [](Session& s) { s.type("\b\bab\b\bcd\b\r"); }, "C",
     "Name? c<end>", 0, 0},
    {"control characters are ignored",
     [](Session& s) {
       s.type("a\tb\x1b\x01");
       s.type("c\r");
     },
     "ABC", "Name? abc<end>", 0, 0},
    {"bytes 128 to 255 are taken as they are", [](Session& s) { s.type("é½█\r"); }, "\x82\xAB\xDB", "Name? é½█<end>",
     0, 0},
    {"the 128th character rings the bell and is dropped", [](Session& s) { s.type(std::string(127, 'a') + "bc\r"); },
     std::string(127, 'A'), std::string(127 - 74, 'a') + "<end>", 2, 0},
    {"a sysop's extended key that no function takes ends the line",
     [](Session& s) {
       s.type("ab");
       s.key(scan::kUp);
       s.type("cd\r");
     },
     "AB", "Name? ab<end>", 0, 1},
};

TEST(TerminalInput, EditedLine) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_door_sys();
    std::string buffer;
    int ext = -1;
    s.start(door_program([&] {
      door_puts("Name? ");
      door_input_line();
      buffer = door::state.input.buffer;
      ext = door::state.input.local_ext_pending;
      door_puts("<end>");
    }));
    ASSERT_TRUE(s.wait_for_text("Name? "));
    std::uint64_t bells = s.bells();
    c.typing(s);
    EXPECT_EQ(s.wait_until_exit(), 0);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(row_holding(s, "<end>"), c.end_row);
    EXPECT_EQ(s.bells() - bells, c.bells);
    EXPECT_EQ(ext, c.ext_pending);
  }
}

// ---- The More prompt and typed-ahead answers ------------------------------

std::string numbered_lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "Line %02d\r\n", i);
    out += line;
  }
  return out;
}

struct PagingCase {
  const char* name;
  int page_length;
  const char* ahead;                 // answer typed at a question before the display, or null
  std::vector<std::string> answers;  // one per More prompt
  const char* last_shown;
  const char* not_shown;  // or null
};

const PagingCase kPagingCases[] = {
    {"Enter goes on page by page", 10, nullptr, {"", "", "", "", ""}, "Line 60", nullptr},
    {"\"ns\" at the prompt runs on without stopping", 10, nullptr, {"ns"}, "Line 60", nullptr},
    {"\"y\" goes on", 10, nullptr, {"y", "ns"}, "Line 60", nullptr},
    {"\" NS\" with a leading blank stops", 10, nullptr, {" NS"}, "Line 10", "Line 11"},
    {"\"no\" stops", 10, nullptr, {"no"}, "Line 10", "Line 11"},
    {"\"ns\" typed ahead runs without a prompt", 10, "ns", {}, "Line 60", nullptr},
    {"\"Y;NS\" typed ahead keeps the pages", 10, "Y;NS", {"n"}, "Line 10", "Line 11"},
    {"page length 0 never asks", 0, nullptr, {}, "Line 60", nullptr},
};

TEST(TerminalInput, MorePrompt) {
  for (const PagingCase& c : kPagingCases) {
    SCOPED_TRACE(c.name);
    Session s;
    DoorSys d;
    d.page_length = c.page_length;
    s.write_door_sys(d);
    s.write_file("LINES.TXT", numbered_lines(60));
    const bool ahead = c.ahead != nullptr;
    s.start(door_program([ahead] {
      if (ahead) {
        door_puts("Instructions? ");
        door_input_line();
      }
      int r = door_show_file("LINES.TXT");
      door_printf("\r\n[done %d]", r);
    }));
    if (ahead) {
      ASSERT_TRUE(s.wait_for_text("Instructions? "));
      s.type(c.ahead);
      s.press_enter();
    }
    for (const std::string& answer : c.answers) {
      ASSERT_TRUE(s.wait_for_text("More: ", 1min));
      EXPECT_EQ(row_holding(s, "More: "), "More:  (Enter) or (Y)es, (N)o, (NS)nonstop?");
      // The question in yellow, the hint in light green.
      int r = s.find_row("More: ");
      EXPECT_EQ(s.cell(r, 0).attr, 0x0E);
      EXPECT_EQ(s.cell(r, 6).attr, 0x0A);
      EXPECT_EQ(s.cell(r, 43).attr, 0x0A);
      s.type(answer);
      s.press_enter();
    }
    ASSERT_TRUE(s.wait_for_text("[done 0]", 1min));
    EXPECT_TRUE(s.screen_contains(c.last_shown)) << s.screen_dump();
    if (c.not_shown) {
      EXPECT_FALSE(s.screen_contains(c.not_shown)) << s.screen_dump();
    }
    EXPECT_FALSE(s.screen_contains("More:")) << s.screen_dump();
    EXPECT_EQ(s.wait_until_exit(), 0);
  }
}

// Keys at and after a More prompt: Enter ends the answer; what follows it in
// the keyboard buffer is taken by the abort check after the next chunk, where
// only Ctrl-K stops the display.  A sysop's stray function key is no answer.
struct KeysCase {
  const char* name;
  std::function<void(Session&)> at_first_prompt;
  const char* second_answer;  // at a second More prompt, or null: none comes
  const char* last_shown;
  const char* not_shown;
};

const KeysCase kKeysCases[] = {
    {"Ctrl-K after the answer stops at the next chunk", [](Session& s) { s.type("\r\x0b"); }, nullptr, "Line 20",
     "Line 21"},
    {"another key after the answer is used up", [](Session& s) { s.type("\rx"); }, "n", "Line 20", "Line 21"},
    {"an arrow key at the prompt is no answer",
     [](Session& s) {
       s.key(scan::kUp);
       s.type("n\r");
     },
     nullptr, "Line 10", "Line 11"},
};

TEST(TerminalInput, KeysDuringAFileDisplay) {
  for (const KeysCase& c : kKeysCases) {
    SCOPED_TRACE(c.name);
    Session s;
    DoorSys d;
    d.page_length = 10;
    s.write_door_sys(d);
    s.write_file("LINES.TXT", numbered_lines(60));
    s.start(door_program([] {
      int r = door_show_file("LINES.TXT");
      door_printf("\r\n[done %d]", r);
    }));
    ASSERT_TRUE(s.wait_for_text("More: ", 1min));
    c.at_first_prompt(s);
    if (c.second_answer) {
      ASSERT_TRUE(s.wait_for_text("More: ", 1min));
      s.type(c.second_answer);
      s.press_enter();
    }
    ASSERT_TRUE(s.wait_for_text("[done 0]", 1min));
    EXPECT_TRUE(s.screen_contains(c.last_shown)) << s.screen_dump();
    EXPECT_FALSE(s.screen_contains(c.not_shown)) << s.screen_dump();
    EXPECT_FALSE(s.screen_contains("More:")) << s.screen_dump();
    EXPECT_EQ(s.wait_until_exit(), 0);
  }
}

// The file's own colours change the console's attribute, which the door's
// writes take up through the video hook; the display gives the door its
// attribute back.
TEST(TerminalInput, FileDisplayKeepsTheDoorsAttribute) {
  Session s;
  s.write_door_sys();
  s.write_file("RED.TXT", "\x1b[1;31mRED\r\n");
  int before = -1, after = -1;
  s.start(door_program([&] {
    door_color(11);
    before = video_get_attr();
    door_show_file("RED.TXT");
    after = video_get_attr();
    door_puts("[done]");
  }));
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(before, 0x0B);
  EXPECT_EQ(after, 0x0B);
  int r = s.find_row("[done]");
  ASSERT_GE(r, 0);
  EXPECT_EQ(s.cell(s.find_row("RED"), 0).attr, 0x0C);
  EXPECT_EQ(s.cell(r, 0).attr, 0x0B);
}

TEST(TerminalInput, PageEndingWithAReadBlockStillAsks) {
  // 20-byte lines: the 100-line page ends exactly with the first 2000-byte
  // block read from the file.
  std::string text;
  for (int i = 1; i <= 150; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "Line %03d..........\r\n", i);
    text += line;
  }
  ASSERT_EQ(text.size(), 3000u);
  Session s;
  DoorSys d;
  d.page_length = 100;
  s.write_door_sys(d);
  s.write_file("LONG.TXT", text);
  s.start(door_program([] {
    door_show_file("LONG.TXT");
    door_puts("\r\n[done]");
  }));
  ASSERT_TRUE(s.wait_for_text("More: ", 1min));
  EXPECT_TRUE(s.screen_contains("Line 100")) << s.screen_dump();
  EXPECT_FALSE(s.screen_contains("Line 101")) << s.screen_dump();
  int r = s.find_row("More: ");
  EXPECT_EQ(s.row(r).rfind("More: ", 0), 0u) << s.screen_dump();
  s.press_enter();
  ASSERT_TRUE(s.wait_for_text("[done]", 1min));
  EXPECT_TRUE(s.screen_contains("Line 150"));
  EXPECT_EQ(s.wait_until_exit(), 0);
}

// Pages that begin with a clear of the screen, as instructions are laid out:
// each of `lines` lines, "Page 2 line 07" and so on.
std::string cleared_pages(const std::vector<int>& lines, const std::string& before = "") {
  std::string out = before;
  for (std::size_t p = 0; p < lines.size(); ++p) {
    out += "\x1b[2J\x1b[H";
    for (int l = 1; l <= lines[p]; ++l) {
      char text[64];
      std::snprintf(text, sizeof text, "Page %zu line %02d\r\n", p + 1, l);
      out += text;
    }
  }
  return out;
}

// 1998 bytes of 20-byte lines and one of 18, so the second page's clear
// begins two bytes before the end of the first read block.
std::string clear_across_a_block() {
  std::string out;
  for (int i = 1; i <= 99; ++i) {
    char text[24];
    std::snprintf(text, sizeof text, "Line %03d..........\r\n", i);
    out += text;
  }
  out += "Last of the block\r\n";
  return cleared_pages({5}, out);
}

struct PageEndCase {
  const char* name;
  int page_length;
  std::string file;
  std::vector<std::string> above_prompts;  // the caller's row above each More prompt
  const char* last_line;
};

// On the caller's screen: a page ends at the page length and at a clear of
// the screen after something was shown, whichever comes first, so no page
// is wiped unread; the first clear, before anything was shown, asks nothing.
const PageEndCase kPageEndCases[] = {
    {"no clears, page length 0", 0, numbered_lines(62), {}, "Line 62"},
    {"no clears, page length 22", 22, numbered_lines(62), {"Line 22", "Line 44"}, "Line 62"},
    {"no clears, page length 23", 23, numbered_lines(62), {"Line 23", "Line 46"}, "Line 62"},
    {"no clears, page length 25", 25, numbered_lines(62), {"Line 25", "Line 50"}, "Line 62"},
    {"no clears, page length 60", 60, numbered_lines(62), {"Line 60"}, "Line 62"},
    {"clears, page length 0", 0, cleared_pages({22, 30, 10}), {}, "Page 3 line 10"},
    {"clears, page length 22",
     22,
     cleared_pages({22, 30, 10}),
     {"Page 1 line 22", "Page 2 line 22", "Page 2 line 30"},
     "Page 3 line 10"},
    {"clears, page length 23",
     23,
     cleared_pages({22, 30, 10}),
     {"Page 1 line 22", "Page 2 line 23", "Page 2 line 30"},
     "Page 3 line 10"},
    {"clears, page length 25",
     25,
     cleared_pages({22, 30, 10}),
     {"Page 1 line 22", "Page 2 line 25", "Page 2 line 30"},
     "Page 3 line 10"},
    {"clears, page length 60",
     60,
     cleared_pages({22, 30, 10}),
     {"Page 1 line 22", "Page 2 line 30"},
     "Page 3 line 10"},
    {"a clear cut by the read block's end", 200, clear_across_a_block(), {"Last of the block"}, "Page 1 line 05"},
};

// One case, in a function of its own so that a failed wait ends only it.
void expect_page_ends(const PageEndCase& c) {
  Session s;
  DoorSys d;
  d.com_port = 1;
  d.page_length = c.page_length;
  s.write_door_sys(d);
  s.write_file("PAGES.TXT", c.file);
  s.start(door_program([] {
    int r = door_show_file("PAGES.TXT");
    door_printf("[done %d]", r);
  }));
  for (const std::string& above : c.above_prompts) {
    ASSERT_TRUE(s.wait_for_caller_text("More: ", 1min));
    const TerminalScreen& screen = s.caller().screen();
    int r = screen.find_row("More: ");
    ASSERT_GT(r, 0) << s.caller_dump();
    EXPECT_EQ(screen.row(r).rfind("More: ", 0), 0u) << s.caller_dump();
    EXPECT_EQ(screen.row(r - 1), above) << s.caller_dump();
    s.caller().press_enter();
  }
  ASSERT_TRUE(s.wait_for_caller_text("[done 0]", 1min));
  const TerminalScreen& screen = s.caller().screen();
  EXPECT_EQ(screen.row(screen.find_row("[done 0]") - 1), c.last_line) << s.caller_dump();
  EXPECT_FALSE(screen.contains("More:")) << s.caller_dump();
  EXPECT_EQ(s.wait_until_exit(), 0);
}

TEST(TerminalInput, PagesEndAtThePageLengthAndAtAClear) {
  for (const PageEndCase& c : kPageEndCases) {
    SCOPED_TRACE(c.name);
    expect_page_ends(c);
  }
}

// ---- What a file shows --------------------------------------------------

struct FileCase {
  const char* name;
  const char* file;  // null: no such file
  std::string content;
  std::vector<std::string> rows;  // from the row of "[s]" on
  std::uint64_t bells;
};

const FileCase kFileCases[] = {
    {"an empty file shows only the newline", "F.TXT", "", {"[s]", "[r0]"}, 0},
    {"a Ctrl-Z at the end is not shown", "F.TXT", "Hello\r\nWorld\x1a", {"[s]", "Hello", "World[r0]"}, 0},
    {"a tab becomes one blank", "F.TXT", "a\tb\r\n", {"[s]", "a b", "[r0]"}, 0},
    {"a NUL ends what is shown of its chunk",
     "F.TXT",
     std::string("before\0after\r\nmore", 18),
     {"[s]", "before[r0]"},
     0},
    {"a missing file says so, with the bell", nullptr, "", {"[s]", "ERROR: Unable to open file!", "[r1]"}, 1},
};

TEST(TerminalInput, FileDisplay) {
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_door_sys();
    if (c.file) s.write_file(c.file, c.content);
    s.start(door_program([] {
      door_puts("[s]");
      int r = door_show_file("F.TXT");
      door_printf("[r%d]", r);
      door_getkey();
    }));
    ASSERT_TRUE(s.wait_for_text("[r", 1min));
    int first = s.find_row("[s]");
    ASSERT_GE(first, 0) << s.screen_dump();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(s.row(first + static_cast<int>(i)), c.rows[i]) << s.screen_dump();
    }
    EXPECT_EQ(s.bells(), c.bells);
    s.press_enter();
    EXPECT_EQ(s.wait_until_exit(), 0);
  }
}

// A long file without line ends, tabs on the way and a NUL and a Ctrl-Z at
// its end: every byte comes out once, in order, through the 255-byte line
// buffer and the 2000-byte blocks.
TEST(TerminalInput, LongFileWithoutLineEnds) {
  constexpr int kSize = 5000;
  std::string text, shown;
  for (int i = 0; i < kSize; ++i) {
    char ch = i % 26 == 25 ? '\t' : static_cast<char>('A' + i % 26);
    text += ch;
    shown += ch == '\t' ? ' ' : ch;
  }
  text += std::string("\0\x1a", 2);

  struct Paging {
    int page_length;
    int prompts;  // a run of more than 81 columns counts as a line
  };
  for (Paging p : {Paging{0, 0}, Paging{23, 2}}) {
    SCOPED_TRACE(p.page_length);
    Session s;
    DoorSys d;
    d.page_length = p.page_length;
    s.write_door_sys(d);
    s.write_file("LONG.TXT", text);
    s.start(door_program([] {
      door_show_file("LONG.TXT");
      door_puts("\r\n[done]");
      door_getkey();
    }));
    for (int i = 0; i < p.prompts; ++i) {
      ASSERT_TRUE(s.wait_for_text("More: ", 1min));
      s.press_enter();
    }
    ASSERT_TRUE(s.wait_for_text("[done]", 1min));
    if (p.page_length == 0) {
      EXPECT_FALSE(s.screen_contains("More:")) << s.screen_dump();
      // The last rows of the window hold the end of the text, 80 to a row.
      int done = s.find_row("[done]");
      int last_len = kSize % 80;
      EXPECT_EQ(s.row(done - 1), shown.substr(kSize - last_len));
      for (int k = 1; k <= 15; ++k) {
        std::string want = shown.substr(kSize - last_len - 80 * k, 80);
        while (!want.empty() && want.back() == ' ') want.pop_back();
        EXPECT_EQ(s.row(done - 1 - k), want) << "row " << done - 1 - k << "\n" << s.screen_dump();
      }
    }
    s.press_enter();
    EXPECT_EQ(s.wait_until_exit(), 0);
  }
}

// ---- Press Enter ----------------------------------------------------------

TEST(TerminalInput, PressEnterTakesOnlyEnterAndErasesItsPrompt) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "plain");
    Session s;
    DoorSys d;
    d.graphics = ansi;
    d.ansi = ansi;
    s.write_door_sys(d);
    s.start(door_program([] {
      door_puts("ABC");
      door_press_enter();
      door_puts("[after]");
    }));
    ASSERT_TRUE(s.wait_for_text("ABC Press (Enter) to continue:"));
    s.type("xy \x1b\x0b\b");
    s.key(scan::kUp);
    s.key(scan::kPageDown);
    s.run_for(5s);
    EXPECT_TRUE(s.running());
    EXPECT_FALSE(s.screen_contains("[after]"));
    s.press_enter();
    EXPECT_EQ(s.wait_until_exit(), 0);
    // The prompt is blanked from its end back, and the cursor ends one
    // column left of where it began.
    EXPECT_EQ(row_holding(s, "[after]"), "AB[after]");
  }
}

// ---- Waiting for a key ------------------------------------------------------

TEST(TerminalInput, GetkeyReturnsOneAtOnceWhenTheSessionIsEnding) {
  Session s;
  s.write_door_sys();
  DoorKey key = 0;
  std::uint64_t waited_ns = 1;
  s.start(door_program([&] {
    door::state.session.session_ending = 1;
    std::uint64_t t0 = pc::machine().clock().now_ns();
    key = door_getkey();
    waited_ns = pc::machine().clock().now_ns() - t0;
  }));
  EXPECT_EQ(s.wait_until_exit(1s), 0);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(waited_ns, 0u);
}

TEST(TerminalInput, CtrlBreakEndsAWaitForAKey) {
  Session s;
  s.write_door_sys();
  DoorKey key = 0;
  s.start(door_program([&] { key = door_getkey(); }));
  s.run_for(2s);
  ASSERT_TRUE(s.running());
  s.ctrl_break();
  EXPECT_EQ(s.wait_until_exit(1s), 0);
  EXPECT_EQ(key, 1);
}

TEST(TerminalInput, IdleLimitEndsASessionWaitingForAKey) {
  Session s;
  s.write_door_sys();
  DoorKey key = 0;
  s.start(door_program([&] { key = door_getkey(); }));
  auto real_start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.wait_until_exit(10min), 0);
  auto real = std::chrono::steady_clock::now() - real_start;
  EXPECT_EQ(key, 1);
  EXPECT_EQ(door::state.session.exit_reason, exit_inactivity);
  EXPECT_TRUE(s.screen_contains("Automatic disconnect, Keyboard Timeout!")) << s.screen_dump();
  // Three door minutes of 1121 ticks each, on the machine's clock only.
  EXPECT_GE(s.elapsed(), 3 * 1121 * 54925us);
  EXPECT_LT(s.elapsed(), 4 * 1121 * 54925us);
  EXPECT_LT(real, 10s);
}

// Idle detection: a program sitting at a key prompt sleeps in the host about
// once per timer tick (18.2 a second), not in a busy loop.
TEST(TerminalInput, WaitingForAKeySleepsOncePerTick) {
  Session s;
  s.write_door_sys();
  s.start(door_program([] { door_getkey(); }));
  s.run_for(1s);
  std::uint64_t before = s.host_sleeps();
  s.run_for(10s);
  std::uint64_t sleeps = s.host_sleeps() - before;
  EXPECT_GE(sleeps, 170u);
  EXPECT_LE(sleeps, 200u);
  s.press_enter();
  EXPECT_EQ(s.wait_until_exit(), 0);
}

}  // namespace
}  // namespace tavro::test
