// The call log's line: gathered from the door's session record, the serial
// port and the PC's line service at the end of the run, and appended under
// the log's lock in one write.  Texts go in double quotes, with a quote
// inside one turned into an apostrophe and control codes (C0, DEL, C1) shown
// as \xNN, so that a name or a message never breaks the line or acts on a
// terminal.
// Names are written as the game keeps them, in code page 437.
#include "game/call_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "door/drop_files.h"
#include "door/serial.h"
#include "door/sysop_log.h"
#include "door/timer.h"
#include "game/game_state.h"
#include "game/shared_file.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

constexpr char kLogSetting[] = "TAVRO_LOG";
constexpr unsigned kLineSize = 512;

struct Line {
  char text[kLineSize];
  unsigned length = 0;
};

void addf(Line& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void addf(Line& line, const char* format, ...) {
  if (line.length + 1 >= sizeof line.text) return;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line.text + line.length, sizeof line.text - line.length, format, ap);
  va_end(ap);
  if (n < 0) return;
  line.length += static_cast<unsigned>(n);
  if (line.length > sizeof line.text - 1) line.length = sizeof line.text - 1;
}

// ` name="text"`, the text made safe for one line (its control codes
// escaped, a quote an apostrophe); cut to leave room for the fields after
// it.
void add_text(Line& line, const char* name, const char* text, unsigned keep_free = 64) {
  addf(line, " %s=\"", name);
  std::string shown = pc::log_text(text, sizeof line.text);
  for (std::size_t i = 0; i < shown.size() && line.length + keep_free < sizeof line.text; i++) {
    line.text[line.length++] = shown[i] == '"' ? '\'' : shown[i];
  }
  addf(line, "\"");
}

// The node as the drop file gave it, without its padding; "-" when none.
void add_node(Line& line) {
  char node[sizeof door::state.session.node_text];
  unsigned n = 0;
  for (const char* p = door::state.session.node_text; *p; p++)
    if (*p != ' ') node[n++] = *p;
  node[n] = '\0';
  addf(line, " node=%s", n ? node : "-");
}

// How the caller was connected: a local session, or the port, its driver
// and what the port is wired to.
void describe_line(char* out, unsigned size) {
  if (door::state.session.local_session) {
    std::snprintf(out, size, "local");
    return;
  }
  int com = door_caller_com_port();
  char port[32];
  if (door::state.serial.fossil) {
    std::snprintf(port, sizeof port, "COM%d FOSSIL", com);
  } else if (door::state.serial.explicit_port) {
    std::snprintf(port, sizeof port, "UART %Xh IRQ %u", static_cast<unsigned>(door::state.serial.uart_base),
                  static_cast<unsigned>(door::state.serial.shown_irq));
  } else {
    std::snprintf(port, sizeof port, "COM%d UART", com);
  }
  char wired[96];
  pc::com_line_name(com, wired, sizeof wired);
  std::snprintf(out, size, "%s%s%s", port, wired[0] ? " " : "", wired);
}

void end_text(char* out, unsigned size) {
  if (state.call_log.refusal) {
    std::snprintf(out, size, "refused: %s", state.call_log.refusal);
    return;
  }
  const char* text = "normal";
  if (door::state.session.carrier_lost) {
    text = "carrier lost";
  } else {
    switch (door::state.session.exit_reason) {
      case exit_carrier_lost:
        text = "carrier lost";
        break;
      case exit_inactivity:
        text = "idle";
        break;
      case exit_sysop_request:
        text = "sysop";
        break;
      case exit_time_expired:
        text = "time up";
        break;
      default:
        // Ended with no reason named: Ctrl-Break, SIGINT or SIGTERM.
        if (door::state.session.session_ending) text = "break";
        break;
    }
  }
  std::snprintf(out, size, "%s", text);
}

// The fields up to the end's; `opened` says whether the session got as far
// as its line and its clock.
void begin_line(Line& line, bool opened) {
  addf(line, "%s", state.call_log.started);
  add_node(line);
  add_text(line, "caller", door::state.session.user_name);
  const char* drop = drop_file_kind(door::state.session.kind).name;
  addf(line, " drop=%s", drop && *drop ? drop : "-");
  char wired[160] = "";
  if (opened) describe_line(wired, sizeof wired);
  add_text(line, "line", wired);
  addf(line, " minutes=%d games=%d", opened ? door_minutes_elapsed() : 0, state.call_log.games);
  if (state.call_log.games > 0) {
    addf(line, " best=%ld", static_cast<long>(state.call_log.best_worth));
  } else {
    addf(line, " best=-");
  }
}

// When standard error is the caller's line, the sysop cannot read the
// door's messages there: each goes in the log as a line of its own before
// the run's, with the run's time, node and caller.
std::string message_lines() {
  std::string out;
  if (!pc::errors_reach_caller()) return out;
  for (int i = 0; i < door::state.messages.count; i++) {
    static Line line;
    line = Line{};
    addf(line, "%s", state.call_log.started);
    add_node(line);
    add_text(line, "caller", door::state.session.user_name);
    add_text(line, "message", door::state.messages.lines[i], 2);
    out.append(line.text, line.length);
    out += '\n';
  }
  return out;
}

// True when `text` could be the start of one of the log's lines: the run's
// date, "YYYY-MM-DD ", or as much of it as there is.
bool starts_like_a_line(const char* text, unsigned n) {
  static const char kDate[] = "0000-00-00 ";
  for (unsigned i = 0; i < n && i + 1 < sizeof kDate; i++) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kDate[i] == '0' ? !digit : text[i] != kDate[i]) return false;
  }
  return true;
}

// Where the run's lines go in a log whose end is at `end`: after the last
// whole line.  A tail without its line end that starts as a line of ours
// and is shorter than one is a line that a node ended in the middle of its
// write (killed between a write the disk took only part of and the cut
// back) left torn: it goes, so that the lines after it never run on from it.
// Any other unfinished text is kept, and the run's lines start on a line of
// their own after it.
long line_start_after(int handle, long end, std::string& out) {
  if (end <= 0) return end;
  char tail[kLineSize];
  long from = end > static_cast<long>(sizeof tail) ? end - static_cast<long>(sizeof tail) : 0;
  unsigned got = 0;
  if (pc::dos_seek(handle, from, pc::seek_from::kStart, nullptr) != 0 ||
      pc::dos_read(handle, tail, static_cast<unsigned>(end - from), &got) != 0 ||
      static_cast<long>(got) != end - from) {
    pc::dos_seek(handle, end, pc::seek_from::kStart, nullptr);
    return end;
  }
  unsigned torn = got;
  while (torn > 0 && tail[torn - 1] != '\n') torn--;
  // A line end was found, or the whole file is the tail.
  bool after_line = torn > 0 || from == 0;
  unsigned length = got - torn;
  long start = end;
  if (length > 0 && after_line && length < sizeof tail && starts_like_a_line(tail + torn, length)) {
    start = end - static_cast<long>(length);
  } else if (length > 0) {
    out.insert(0, 1, '\n');
  }
  pc::dos_seek(handle, start, pc::seek_from::kStart, nullptr);
  if (start != end) {
    // Cut first: the run's lines may be shorter than what they replace.
    unsigned put = 0;
    pc::dos_write(handle, tail, 0, &put);
  }
  return start;
}

void append_line(Line& line) {
  if (line.length > sizeof line.text - 2) line.length = sizeof line.text - 2;
  line.text[line.length++] = '\n';
  const char* path = pc::dos_getenv(kLogSetting);
  if (!path || !*path) return;
  std::string out = message_lines();
  out.append(line.text, line.length);
  // Any length is a whole record: the line goes at the end, whatever the
  // file holds.
  int handle = -1;
  int err = shared_file_open_append(path, 1, &handle);
  if (err == 0) {
    long start = 0;
    err = pc::dos_seek(handle, 0, pc::seek_from::kCurrent, &start);
    if (err == 0) start = line_start_after(handle, start, out);
    if (err == 0) err = shared_file_write(handle, out.data(), static_cast<unsigned>(out.size()));
    if (err != 0 && pc::dos_seek(handle, start, pc::seek_from::kStart, nullptr) == 0) {
      // A short write (a full disk) would leave the start of the line
      // without its end, and the next node's line would run on from it:
      // the file is cut back to where the line began, under the lock
      // still held, so that a line is in the log whole or not at all.
      unsigned put = 0;
      pc::dos_write(handle, out.data(), 0, &put);
    }
    pc::dos_close(handle);
  }
  if (err != 0) shared_file_report_lost(path, err, "this session's line of the call log");
}

// One line a run: the first end named is the session's.
bool take_turn() {
  if (state.call_log.written) return false;
  state.call_log.written = true;
  return true;
}

}  // namespace

void date_time_text(char* out, unsigned size) {
  pc::Regs date;
  date.set_ah(pc::dos_fn::kGetDate);
  pc::int86(pc::vec::kDos, date);
  pc::Regs time;
  time.set_ah(pc::dos_fn::kGetTime);
  pc::int86(pc::vec::kDos, time);
  std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(date.cx) % 10000u, date.dh() % 100u,
                date.dl() % 100u, time.ch() % 100u, time.cl() % 100u, time.dh() % 100u);
}

void call_log_start() {
  state.call_log = CallLog{};
  door::state.messages = DoorMessages{};
  date_time_text(state.call_log.started, sizeof state.call_log.started);
}

void call_log_game_finished(std::int32_t worth) {
  if (state.call_log.games == 0 || worth > state.call_log.best_worth) state.call_log.best_worth = worth;
  state.call_log.games++;
}

void call_log_refuse(const char* why) { state.call_log.refusal = why; }

void call_log_session_end() {
  if (!take_turn()) return;
  static Line line;
  line = Line{};
  begin_line(line, true);
  char end[320];
  end_text(end, sizeof end);
  add_text(line, "end", end, 2);
  append_line(line);
}

void call_log_startup_failure(const char* message) {
  if (!take_turn()) return;
  static Line line;
  line = Line{};
  begin_line(line, false);
  char end[400];
  std::snprintf(end, sizeof end, "start-up failure: %s", message);
  add_text(line, "end", end, 2);
  append_line(line);
}

}  // namespace game
