// The door's input side: one stream of keys from the sysop's PC keyboard
// (through the keyboard BIOS) and the caller's line (through the serial
// layer), and on top of the single poll the waits, the line editor with echo,
// stacked answers, the Press-Enter and More prompts and the paged display of
// a text file.  Every poll also runs the door's housekeeping: the time limit
// and the sysop's status line (through the handler the session gave).
#include "door/terminal_input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "door/door_state.h"
#include "door/local_video.h"
#include "door/serial.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "pc/pc.h"

namespace door {

namespace {

// Keys and bytes with a meaning here.
namespace key {
constexpr DoorKey kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;  // what most of today's terminals send for Backspace
constexpr std::uint8_t kFirstPrintable = 32;
constexpr DoorKey kCtrlK = 11;              // aborts a file display
constexpr std::uint8_t kRemoteSkip = 0x0E;  // after a caller's NUL: ignored, still extended
}  // namespace key

constexpr unsigned kDisplayBlock = 2000;       // bytes read per block of a file display
constexpr unsigned kDisplayBufferSize = 2048;  // what door_open hands over
constexpr int kLineBufferSize = 255;           // the display's line buffer
constexpr int kLineFlush = 254;                // position that writes the chunk and wraps
constexpr int kColumnsPerLine = 81;            // a longer run without LF counts as a line
constexpr int kMoreQuestionColour = colour_yellow;
constexpr int kMoreHintColour = colour_light_green;

const char kSeparators[] = " ;";

// What clears the screen in a text file (the console's ANSI driver and the
// caller's terminal alike).
constexpr char kClearScreen[] = "\x1b[2J";
constexpr unsigned kClearLength = sizeof kClearScreen - 1;
static_assert(kDisplayBlock + kClearLength - 1 <= kDisplayBufferSize, "a block and a carried clear fit the buffer");

bool clear_at(const std::uint8_t* p, unsigned left) {
  return left >= kClearLength && std::memcmp(p, kClearScreen, kClearLength) == 0;
}

// How many bytes at the end of a block are the start of a clear, which the
// next block may finish.
unsigned clear_begun_at_end(const std::uint8_t* block, unsigned got) {
  for (unsigned n = std::min(got, kClearLength - 1); n > 0; --n) {
    if (std::memcmp(block + got - n, kClearScreen, n) == 0) return n;
  }
  return 0;
}

bool ending() { return state.session.session_ending; }

bool is_separator(char c) { return c != 0 && std::strchr(kSeparators, c) != nullptr; }

// The next token from `p` on, cut in place; the scan position is left after
// it.  nullptr when only separators remain.
char* take_token(char* p) {
  while (is_separator(*p)) ++p;
  if (*p == 0) {
    state.input.tokenize_next = p;
    return nullptr;
  }
  char* start = p;
  while (*p != 0 && !is_separator(*p)) ++p;
  if (*p != 0) *p++ = 0;
  state.input.tokenize_next = p;
  return start;
}

}  // namespace

KeyboardPoll keyboard_poll() {
  state.input.local_ext_pending = false;
  pc::Regs r;
  r.set_ah(pc::keyboard_fn::kPeek);
  pc::int86(pc::vec::kKeyboard, r);
  if (r.zero) {
    state.input.last_local_key = 0;
    return keyboard_none;
  }
  r = pc::Regs{};
  r.set_ah(pc::keyboard_fn::kRead);
  pc::int86(pc::vec::kKeyboard, r);
  if (r.al() != 0) {
    state.input.last_local_key = r.al();
    door_reset_inactivity();
    return keyboard_ascii;
  }
  // An extended key: the sysop's function keys come first.  The key is
  // activity before its function runs, so a chat or a shell starts with the
  // whole idle limit, and again after it, so the caller has the whole limit
  // once it ends.
  DoorKey extended = static_cast<DoorKey>(r.ah() << 8);
  state.input.local_ext_pending = true;
  door_reset_inactivity();
  const DoorInputHandlers& up = state.input.handlers;
  if (up.extended_key && up.extended_key(extended)) {
    state.input.local_ext_pending = false;
    state.input.last_local_key = 0;
    door_reset_inactivity();
    return keyboard_none;
  }
  state.input.last_local_key = extended;
  return keyboard_extended;
}

DoorKey keyboard_last_key() { return state.input.last_local_key; }

DoorKey door_poll_remote_key() {
  if (comm_rx_count() == 0) return 0;
  state.input.key_source = key_remote;
  auto b = static_cast<std::uint8_t>(comm_getc());
  if (state.input.remote_nul_pending) {
    // A terminal's extended key arrives as NUL and a code; the door takes
    // every such key as Enter.
    if (b == key::kRemoteSkip) return 0;
    state.input.remote_nul_pending = false;
    return key::kEnter;
  }
  if (b == 0) {
    state.input.remote_nul_pending = true;
    return 0;
  }
  return b;
}

DoorKey door_poll_local_key() {
  if (keyboard_poll() == keyboard_none) return 0;
  state.input.key_source = key_local;
  return keyboard_last_key();
}

DoorKey door_poll_key() {
  door_check_time();
  if (state.timer.status_refresh_due && state.input.handlers.status_refresh) state.input.handlers.status_refresh();
  state.input.key_source = key_none;
  // The sysop's keyboard always wins over the caller.
  if (keyboard_poll() != keyboard_none) {
    state.input.key_source = key_local;
    return keyboard_last_key();
  }
  return door_poll_remote_key();
}

DoorKey door_getkey() {
  for (;;) {
    DoorKey k = door_poll_key();
    if (ending()) return 1;
    if (k != 0) return k;
  }
}

bool door_key_is(DoorKey k) { return door_poll_key() == k; }

void door_edit_line(char* buffer, int max_length) {
  state.input.tokenizing = false;
  std::memset(buffer, 0, static_cast<std::size_t>(max_length) + 1);
  int length = 0;
  while (!ending()) {
    DoorKey k = door_poll_key();
    // An extended key that no sysop function took ends the line.
    if (state.input.key_source == key_local && state.input.local_ext_pending) {
      state.input.key_source = key_none;
      k = key::kEnter;
    }
    if (k == key::kEnter) break;
    auto c = static_cast<std::uint8_t>(k & 0xFF);
    if (c == 0) continue;
    if (c == key::kBackspace || c == key::kDelete) {
      if (length > 0) {
        door_backspace(1);
        buffer[--length] = 0;
      }
      continue;
    }
    if (c < key::kFirstPrintable) continue;
    if (++length > max_length) {
      length = max_length;
      door_puts("\a");
      continue;
    }
    buffer[length - 1] = static_cast<char>(c);
    const char echo[2] = {static_cast<char>(c), 0};
    door_puts(echo);
  }
}

void door_input_line(int max_length) {
  door_edit_line(state.input.buffer, std::clamp(max_length, 0, kInputLineMax));
  for (char* p = state.input.buffer; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
}

bool door_next_answer() {
  if (state.input.buffer[0] == 0) return false;
  char* token = take_token(state.input.tokenizing ? state.input.tokenize_next : state.input.buffer);
  bool result = false;
  if (token) {
    state.input.tokenizing = true;
    std::strcpy(state.input.answer_token, token);
    result = true;
  } else {
    state.input.tokenizing = false;
    state.input.answer_token[0] = 0;
  }
  // The buffer reads as empty once its answers are used up; while some are
  // left its first byte says so (the scan goes on from tokenize_next).
  state.input.buffer[0] = result ? 1 : 0;
  return result;
}

void door_press_enter() {
  const char* text = door_prompt_text(prompt_press_enter);
  door_puts(text);
  while (!door_key_is(key::kEnter) && !ending()) {
  }
  // One more than the prompt's length: the cursor ends a column left of
  // where the prompt began.
  int n = static_cast<int>(std::strlen(text));
  for (int i = 0; i < n + 1; ++i) {
    if (state.session.ansi) {
      door_ansi(" \x1b[2D");
    } else {
      door_puts(" \b\b");
    }
  }
}

MoreAnswer door_more_prompt() {
  const char* hint = door_prompt_text(prompt_more_hint);
  const char* question = door_prompt_text(prompt_more_question);
  state.input.prompt_length = static_cast<int>(std::strlen(hint) + std::strlen(question));
  int attr = video_get_attr();
  door_color(kMoreQuestionColour);
  door_puts(question);
  door_color(kMoreHintColour);
  door_puts(hint);
  door_color(attr);
  // A sysop's stray function key is no answer; an ending session is (the
  // editor returns at once and leaves the extended-key mark as it was).
  do {
    state.input.buffer[0] = 0;
    door_input_line();
  } while (state.input.local_ext_pending && !ending());
  door_backspace(static_cast<int>(std::strlen(state.input.buffer)) + state.input.prompt_length);
  if (std::strncmp(state.input.buffer, "NS", 2) == 0) return more_nonstop;
  if (door_next_answer()) {
    return (state.input.answer_token[0] == 'N' || state.serial.abort_seen) ? more_stop : more_go_on;
  }
  return more_go_on;
}

bool door_check_abort() {
  if (door_key_is(key::kCtrlK)) return true;
  return comm_abort_check();
}

void door_abort_keys_on() { comm_abort_keys(true); }

void door_abort_keys_off() { comm_abort_keys(false); }

int door_show_file(const char* path) {
  door_newline();
  int attr = video_get_attr();
  // "NS" typed ahead of the display runs it without pauses.
  bool paging = !(door_next_answer() && std::strncmp(state.input.answer_token, "NS", 2) == 0);

  int result = 0;
  int handle = -1;
  if (pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) {
    handle = -1;
    door_puts("ERROR: Unable to open file!\a\r\n");
    result = 1;
  } else {
    assert(state.input.display_buffer != nullptr && "door_open hands over the display buffer");
    auto* block = reinterpret_cast<std::uint8_t*>(state.input.display_buffer);
    std::uint8_t line[kLineBufferSize];
    const int page_length = state.session.page_length;
    if (page_length == 0) paging = false;
    int lines = 0, columns = 0, position = 0, chunk = 0;
    door_abort_keys_on();

    // Writes out what was gathered since the last write; true when the
    // caller's Ctrl-K ends the display.
    auto write_chunk = [&] {
      line[position] = 0;
      // Through the console's ANSI driver, so the file's own sequences
      // work; a NUL ends what is shown of the chunk.
      door_ansi(reinterpret_cast<const char*>(line + position - chunk));
      chunk = 0;
      door_reset_inactivity();
      if (door_check_abort()) {
        state.serial.abort_seen = true;
        return true;
      }
      return false;
    };
    // The More prompt at a page's end; false when the caller stops.
    auto page_end = [&] {
      lines = 0;
      MoreAnswer answer = door_more_prompt();
      if (answer == more_nonstop) paging = false;
      return answer != more_stop;
    };

    bool stop = false;
    unsigned carried = 0;  // the start of a clear cut off by the last block's end
    while (!stop) {
      unsigned got = 0;
      if (pc::dos_read(handle, block + carried, kDisplayBlock, &got) != 0) break;
      const bool file_end = got == 0;
      got += carried;
      if (got == 0) break;
      // A clear cut in two by the block's end is shown with the next block,
      // so it can be told from other sequences before any of it goes out.
      carried = file_end ? 0 : clear_begun_at_end(block, got);
      const unsigned shown = got - carried;
      for (unsigned i = 0; i < shown && !stop; ++i) {
        if (ending() || state.serial.abort_seen) {
          stop = true;
          break;
        }
        // A full page asks before its next byte; a page that ended with a
        // block is asked for at the first byte of the next one, and a page
        // that ended with the file is not asked for at all.
        if (paging && lines >= page_length && !page_end()) {
          stop = true;
          break;
        }
        // A file's pages often begin with a clear of the screen: that ends
        // the page shown so far, whatever its length, so the caller reads
        // it before it is wiped.
        if (paging && lines > 0 && clear_at(block + i, got - i)) {
          if ((chunk > 0 && write_chunk()) || !page_end()) {
            stop = true;
            break;
          }
        }
        std::uint8_t b = block[i];
        if (b == '\t') {
          b = ' ';
        } else if (b == 0x1A) {  // Ctrl-Z ends a DOS text file: never shown
          b = 0;
        }
        line[position++] = b;
        ++chunk;
        if (++columns > kColumnsPerLine || b == '\n') {
          ++lines;
          columns = 0;
        }
        bool last_of_block = i + 1 == shown;
        if ((paging && lines >= page_length) || last_of_block || position >= kLineFlush) {
          if (write_chunk()) {
            stop = true;
            break;
          }
          if (position >= kLineFlush) position = 0;
          if (!last_of_block) {
            if (!paging) {
              lines = 0;
            } else if (lines < page_length) {
              state.timer.status_refresh_due = false;
            }
          }
        }
      }
      if (!stop) state.timer.status_refresh_due = false;
      if (file_end) break;
      std::memmove(block, block + shown, carried);
    }
  }

  if (handle >= 0) pc::dos_close(handle);
  video_set_attr(attr);
  state.input.buffer[0] = 0;
  door_abort_keys_off();
  return result;
}

}  // namespace door
