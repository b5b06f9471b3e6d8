// The session harness: a program on its own thread, passing a baton with the
// test; the virtual clock moved only while the program waits; keys fed into
// the BIOS buffer as it has room.
#include "tests/support/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/door_session.h"
#include "game/config_record.h"
#include "pc/bios_keyboard.h"
#include "textmode/cp437.h"
#include "pc/dos.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"
#include "tests/support/host_drive.h"
#include "tests/support/scratch_folder.h"

using namespace door;
using namespace game;

namespace tavro::test {

namespace {

namespace fs = std::filesystem;

// Unwinds a parked program when its session is destroyed.
struct Abandoned {};
// Unwinds a program that ran too long without waiting.
struct Runaway {};

// How often the runaway watch reads the real clock, in machine clock reads.
constexpr unsigned kWatchEvery = 256;
// A program that does not even read the clock cannot be unwound; this long
// past the runaway limit the test binary gives up.
constexpr std::chrono::seconds kHardGrace{40};

// The scan code goes in the high byte and the character in the low one: 0x1C and 0x0D make 0x1C0D.
std::uint16_t word(std::uint8_t scan_code, std::uint8_t ascii) {
  return static_cast<std::uint16_t>((scan_code << 8) | ascii);
}

// Trimming drops spaces and NUL cells from the right only. The result is UTF-8, so its length in
// bytes can exceed the number of columns it covers.
std::string glyphs(const textmode::Screen& s, int r, bool trim) {
  std::string out;
  int end = textmode::Screen::kCols;
  if (trim) {
    while (end > 0 && (s.cells[r][end - 1].ch == ' ' || s.cells[r][end - 1].ch == 0)) --end;
  }
  for (int c = 0; c < end; ++c) textmode::append_utf8(out, textmode::cp437_glyph(s.cells[r][c].ch));
  return out;
}

}  // namespace

// Encodes the character as UTF-8 and has the terminal key decoder read it back. The answer is 0
// unless the decoder uses up all the bytes and finds an ordinary key, so callers must take 0 as
// "no such key".
std::uint16_t bios_key_for(char32_t ch) {
  std::string utf8;
  textmode::append_utf8(utf8, ch);
  host::TerminalKey k = host::decode_terminal_key(utf8, true);
  if (k.length != utf8.size() || !k.has_key || k.key.ctrl_break) return 0;
  return k.key.code;
}

// Builds the file one field to a line, each ended by CR LF. A field is known by its position, so
// lines must not be added or dropped in the middle. The time left appears twice, in seconds and
// then in minutes: 60 minutes gives "3600" and "60".
std::string door_sys_text(const DoorSys& d) {
  auto yn = [](bool b) { return std::string(b ? "Y" : "N"); };
  std::vector<std::string> lines = {
      "COM" + std::to_string(d.com_port) + ":",
      d.com_port == 0 ? "0" : d.speed,
      "8",
      d.node,
      "19200",
      "Y",  // local display
      "N",  // printer
      "N",  // page bell
      "N",  // caller alarm
      d.user_name,
      d.city,
      "555-0100",
      "555-0100",
      "",  // password
      std::to_string(d.security),
      "12",  // times on
      "12/21/26",
      std::to_string(d.minutes_left * 60),
      std::to_string(d.minutes_left),
      d.graphics ? "GR" : "NG",
      std::to_string(d.page_length),
      "N",  // expert
      "1,2,3",
      "1",
      "12/31/99",
      std::to_string(d.user_record),
      "Z",
      "0",
      "0",
      "0",
      "9999",
      // The long form goes on.
      "01/01/70",
      "C:\\BBS\\",
      "C:\\BBS\\",
      "SYSOP",
      "",
      "00:00",
      yn(d.error_corrected),
      yn(d.ansi),
      "Y",
      "7",
      std::to_string(d.credit_minutes),
      "01/01/70",
      "12:00",
      "12:00",
      "32768",
      "0",
      "0",
      "0",
      "",
      "0",
      "0",
  };
  // The first 31 lines end with "9999", so the short form leaves out error_corrected, ansi and
  // credit_minutes whatever the test set them to.
  if (d.short_form) lines.resize(31);
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Fields not set here stay as a new ConfigRecord has them. The string is built with an explicit
// length of kRecordSize, so zero bytes inside the record do not cut it short.
std::string config_bytes(const Config& c) {
  ConfigRecord rec;
  config_set_text(rec, config::kDropFilePath, c.drop_file_path);
  config_set_text(rec, config::kBbsName, c.bbs_name);
  config_set_text(rec, config::kPlainBulletinPath, c.plain_bulletin);
  config_set_text(rec, config::kColorBulletinPath, c.color_bulletin);
  config_set_text(rec, config::kMaxTopScores, c.max_top_scores);
  config_set_text(rec, config::kMaxMoves, c.max_moves);
  config_set_word(rec, config::kMaxGamesPerDay, static_cast<std::int16_t>(c.max_games_per_day));
  return std::string(reinterpret_cast<const char*>(rec.bytes), config::kRecordSize);
}

// ---- Lines handed over ----------------------------------------------------

int Session::LineService::wire_descriptor(int com, pc::backend::HandedLine kind, int fd) {
  // Recorded before the answer is looked at, so a test can also see the requests that were
  // refused.
  requests.push_back({com, kind, fd});
  if (answer != 0 || !session_.machine_) return answer;
  // The old port lets go of the caller before the new one gets it, so the one Caller object is not
  // left attached to two ports.
  if (session_.caller_com_ > 0) session_.machine_->attach_line(session_.caller_com_, nullptr);
  session_.caller_com_ = com;
  session_.caller_.set_wired(true);
  session_.machine_->attach_line(com, &session_.caller_);
  return 0;
}

std::string Session::LineService::line_name(int com) const { return com == session_.caller_com_ ? "script" : ""; }

std::string Session::LineService::missing_line(int com) const {
  if (com == session_.caller_com_) return {};
  return "COM" + std::to_string(com) + " has no caller in this test";
}

// ---- Clock and host -------------------------------------------------------

std::uint64_t Session::Clock::now_ns() const {
  std::uint64_t t = VirtualClock::now_ns();
  // Only armed reads count, and one in 256 looks at the real clock. tripped_ is set before the
  // throw so that clock reads made while the stack unwinds do not throw a second time.
  if (armed_ && !tripped_ && ++calls_ % kWatchEvery == 0 && std::chrono::steady_clock::now() - run_start_ > limit_) {
    tripped_ = true;
    throw Runaway{};
  }
  return t;
}

// Each stretch between two waits gets the full limit anew, because park disarms the watch while
// the test holds the baton and arms it again afterwards.
void Session::Clock::arm() {
  armed_ = true;
  tripped_ = false;
  run_start_ = std::chrono::steady_clock::now();
}

void Session::Host::wait_until(std::uint64_t deadline_ns) { session_.park(deadline_ns); }

void Session::Host::write_error(const char* data, std::size_t n) { session_.host_output_.append(data, n); }

// ---- Session --------------------------------------------------------------

Session::Session(const std::string& start) : host_(*this, clock_) {
  use_host_drive(host_);
  pc::backend::DateTime dt;
  if (!pc::backend::parse_date_time(start.c_str(), dt)) ADD_FAILURE() << "bad start date and time " << start;
  clock_.set_start(dt);
  dir_ = make_scratch_folder("tavro-session");
}

// A program still parked is resumed with abandon_ set, so park throws Abandoned and its stack
// unwinds on its own thread. resume then calls finish, which restores the working folder before
// the scratch folder is removed.
Session::~Session() {
  if (end_ == End::running) {
    abandon_ = true;
    resume();
  }
  if (thread_.joinable()) thread_.join();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void Session::write_file(const std::string& name, std::string_view bytes) const {
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << name;
}

std::string Session::read_file(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Session::file_exists(const std::string& name) const { return fs::exists(path(name)); }

void Session::write_config(const Config& c, const std::string& name) const { write_file(name, config_bytes(c)); }

void Session::write_door_sys(const DoorSys& d, const std::string& name) {
  write_file(name, door_sys_text(d));
  // The port in the drop file also decides where the caller is wired, unless connect_caller has
  // already chosen. A port outside 1 to kComPorts counts as 0, which means no caller.
  if (!caller_com_chosen_) caller_com_ = d.com_port >= 1 && d.com_port <= pc::kComPorts ? d.com_port : 0;
}

void Session::connect_caller(int com) {
  caller_com_chosen_ = true;
  caller_com_ = com >= 1 && com <= pc::kComPorts ? com : 0;
}

bool Session::wait_for_caller_text(std::string_view text, Duration timeout) {
  std::string what = "\"";
  what.append(text).append("\" on the caller's screen");
  if (wait_for([this, text] { return caller_.screen().contains(text); }, what, timeout)) return true;
  // wait_for has already reported the failure with the sysop's screen; this adds what the caller
  // saw.
  ADD_FAILURE() << "the caller's screen:\n" << caller_dump();
  return false;
}

// The list is handed to the machine when the program's thread begins, so a variable set after
// start reaches only the next program.
void Session::set_env(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }

// Returns once the program has reached its first wait or ended, not as soon as the thread exists.
// From then on the program moves only inside resume.
void Session::start(Program program, const std::vector<std::string>& args) {
  if (end_ == End::running) {
    ADD_FAILURE() << "a program is already running in this session";
    return;
  }
  if (thread_.joinable()) thread_.join();
  // The process has one folder; sessions run one at a time.
  saved_cwd_ = fs::current_path().string();
  fs::current_path(dir_);
  end_ = End::running;
  exit_code_ = -1;
  crash_text_.clear();
  woken_ = false;
  {
    // The baton is the program's before its thread exists; a Turn::test left from an earlier run
    // would end the wait below at once.
    std::lock_guard<std::mutex> lk(mu_);
    turn_ = Turn::program;
  }
  thread_ = std::thread(&Session::program_thread, this, std::move(program), args);
  std::unique_lock<std::mutex> lk(mu_);
  // The wait outlasts the runaway limit by the grace time, so a program that reads the clock is
  // unwound by Runaway first. A thread that never gives the baton back cannot be stopped from
  // here, hence the abort.
  if (!cv_.wait_for(lk, clock_.limit() + kHardGrace, [this] { return turn_ == Turn::test; })) {
    std::fprintf(stderr, "tavro test: the program never waited and never ended\n");
    std::abort();
  }
  lk.unlock();
  if (end_ != End::running) finish();
}

// The outcome starts as crashed and changes only in the handlers that know better. The machine
// lives in the inner block, so it is destroyed on this thread before the test gets the baton back.
void Session::program_thread(Program program, std::vector<std::string> args) {
  End end = End::crashed;
  int code = -1;
  std::string crash;
  clock_.arm();
  {
    pc::MachineOptions options;
    options.fossil = fossil_;
    options.tickless = tickless_;
    pc::Machine m(host_, options);
    machine_ = &m;
    if (caller_com_ > 0) {
      caller_.set_wired(true);
      m.attach_line(caller_com_, &caller_);
    }
    m.set_line_service(&line_service_);
    for (const auto& [name, value] : env_) m.dos.set_env(name, value);
    door_reset_state();
    std::vector<std::string> store = {"TAVRO"};
    store.insert(store.end(), args.begin(), args.end());
    // The pointers lead into the strings of store, which must not grow or change from here on. The
    // closing null is not counted in argc.
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      int rc = program(static_cast<int>(store.size()), argv.data());
      // A program that returns and one that terminates by itself thus meet in the same handler,
      // which takes the exit code.
      m.dos.terminate(rc);  // the at-exit list runs, as after main returns
    } catch (const pc::Terminated& t) {
      end = End::exited;
      code = t.code;
    } catch (const Abandoned&) {
      end = End::abandoned;
    } catch (const Runaway&) {
      end = End::runaway;
    } catch (const std::exception& e) {
      crash = e.what();
    } catch (...) {
      crash = "an exception of unknown type";
    }
    // Copied while the machine still exists: once machine_ is null, screen(), bells(),
    // host_sleeps() and program_time() answer from these.
    final_screen_ = m.video.screen();
    final_bells_ = m.video.bells();
    final_sleeps_ = m.host_sleeps();
    final_program_ns_ = m.now_ns();
    if (caller_com_ > 0) m.attach_line(caller_com_, nullptr);
    machine_ = nullptr;
  }
  clock_.disarm();
  // The outcome is written under the same lock as the turn, so the test sees it complete when it
  // wakes.
  std::lock_guard<std::mutex> lk(mu_);
  end_ = end;
  exit_code_ = code;
  crash_text_ = crash;
  turn_ = Turn::test;
  cv_.notify_all();
}

// Runs on the program's thread as the body of its wait. It leaves the deadline for drive to read,
// gives a slow caller its next share, passes the baton and blocks until resume passes it back.
void Session::park(std::uint64_t deadline_ns) {
  clock_.disarm();
  {
    std::unique_lock<std::mutex> lk(mu_);
    park_deadline_ns_ = deadline_ns;
    woken_ = false;
    caller_.new_wait();
    turn_ = Turn::test;
    cv_.notify_all();
    cv_.wait(lk, [this] { return turn_ == Turn::program; });
  }
  // Thrown from inside the wait, so the program's own frames unwind. The watch is still disarmed
  // here, so Runaway cannot interfere.
  if (abandon_) throw Abandoned{};
  clock_.arm();
}

// The test's half of the baton: it blocks until the program parks again or ends, and in the second
// case finish clears up before the caller goes on.
void Session::resume() {
  std::unique_lock<std::mutex> lk(mu_);
  turn_ = Turn::program;
  cv_.notify_all();
  // The program gets the runaway limit; past it, it is unwound at its next
  // clock read.  One that reads no clock at all cannot be stopped.
  if (!cv_.wait_for(lk, clock_.limit() + kHardGrace, [this] { return turn_ == Turn::test; })) {
    std::fprintf(stderr, "tavro test: the program ran on without waiting or reading the clock\n");
    std::abort();
  }
  lk.unlock();
  if (end_ != End::running) finish();
}

void Session::finish() {
  // Joined first, so that the program's thread is gone before the process's folder changes back.
  // An exited or abandoned program adds no failure here.
  if (thread_.joinable()) thread_.join();
  if (!saved_cwd_.empty()) {
    std::error_code ec;
    fs::current_path(saved_cwd_, ec);
    saved_cwd_.clear();
  }
  if (end_ == End::runaway) {
    ADD_FAILURE() << "the program ran more than " << std::chrono::duration<double>(clock_.limit()).count()
                  << " s of real time without waiting\n"
                  << screen_dump();
  } else if (end_ == End::crashed) {
    ADD_FAILURE() << "the program ended with " << crash_text_ << "\n" << screen_dump();
  }
}

// Each round feeds keys, asks the condition, moves the clock and lets the program run to its next
// wait. Once the program has ended, the condition is asked one last time against the final state.
bool Session::drive(const std::function<bool()>& done, std::uint64_t limit_ns) {
  for (;;) {
    if (end_ != End::running) return done();
    // Keys the program has not yet seen come first: what they make it do is
    // what the test waits for, not what the screen showed before them.  (Keys
    // held back by a full buffer that the program does not read hold nothing
    // up.)
    feed_keys();
    // While woken_ is set the program has input it has not acted on, so the condition is left
    // until after the next resume. Asked before the limit, it can still succeed at the very moment
    // the time runs out.
    if (!woken_ && done()) return true;
    std::uint64_t now = clock_.now_ns();
    if (now >= limit_ns) return false;
    // Input wakes a waiting program at once; otherwise its wait is over
    // when the clock reaches what it waited for.
    if (!woken_) {
      // With the clock at 5, the program waiting for 20 and a limit of 12, the clock moves by 7 to
      // 12 and the program is resumed early; the next round then returns false unless the
      // condition holds.
      std::uint64_t target = std::min(park_deadline_ns_, limit_ns);
      if (target > now) clock_.advance(target - now);
    }
    resume();
  }
}

std::string Session::end_text() const {
  switch (end_) {
    case End::not_started:
      return "no program was started";
    case End::running:
      return "the program is still running";
    case End::exited:
      return "the program ended with exit code " + std::to_string(exit_code_);
    case End::abandoned:
      return "the program was abandoned";
    case End::runaway:
      return "the program ran away";
    case End::crashed:
      return "the program crashed: " + crash_text_;
  }
  return "";
}

// The timeout is machine time, not real time. Failure is reported here and returned as false, so
// the test goes on unless it checks the result.
bool Session::wait_for(const std::function<bool()>& done, const std::string& what, Duration timeout) {
  if (end_ == End::not_started) {
    ADD_FAILURE() << "waiting for " << what << " before a program was started";
    return false;
  }
  auto start_ns = clock_.now_ns();
  if (drive(done, start_ns + static_cast<std::uint64_t>(timeout.count()))) return true;
  if (end_ == End::running) {
    ADD_FAILURE() << "waited " << std::chrono::duration<double>(timeout).count() << " s of machine time for " << what
                  << "\n"
                  << screen_dump();
  } else {
    ADD_FAILURE() << "waiting for " << what << ": " << end_text() << "\n" << screen_dump();
  }
  return false;
}

bool Session::wait_for_text(std::string_view text, Duration timeout) {
  std::string what = "\"";
  what.append(text).append("\" on the screen");
  return wait_for([this, text] { return screen_contains(text); }, what, timeout);
}

void Session::run_for(Duration d) {
  if (end_ != End::running) return;
  // The condition is never true, so only the time limit or the program's end stops the drive.
  drive([] { return false; }, clock_.now_ns() + static_cast<std::uint64_t>(d.count()));
}

// A program that has already exited gives its code at once; a timeout, crash, runaway or missing
// start gives -1 with a test failure.
int Session::wait_until_exit(Duration timeout) {
  if (end_ == End::not_started) {
    ADD_FAILURE() << "waiting for the end before a program was started";
    return -1;
  }
  drive([this] { return end_ != End::running; }, clock_.now_ns() + static_cast<std::uint64_t>(timeout.count()));
  if (end_ != End::exited) {
    ADD_FAILURE() << "waiting for the program to end: " << end_text() << "\n" << screen_dump();
    return -1;
  }
  return exit_code_;
}

void Session::queue_key(std::uint16_t code) {
  keys_.push_back(code);
  feed_keys();
}

// Called on the test's thread, which may touch the machine because the program is parked while the
// test has the baton. Keys queued before start, or beyond the buffer's capacity, stay in keys_ in
// order until a later call finds room.
void Session::feed_keys() {
  if (caller_.take_wake()) woken_ = true;
  while (!keys_.empty() && machine_ && machine_->keyboard.count() < pc::BiosKeyboard::kCapacity) {
    machine_->keyboard.push(keys_.front());
    keys_.pop_front();
    woken_ = true;
  }
}

// A stray byte such as 0xE9 is queued as 0x00E9, with no scan code. A character no key types is
// reported and skipped, and the rest of the text is still typed.
void Session::type(std::string_view text) {
  while (!text.empty()) {
    textmode::Utf8Char u = textmode::decode_utf8(text);
    if (!u.valid || u.length == 0) {
      // A byte that is no UTF-8: typed as itself, as Alt and the keypad do.
      queue_key(static_cast<std::uint8_t>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(u.length);
    if (u.cp == 0x03) {  // Ctrl-C, which the sysop's keyboard turns into Ctrl-Break
      ctrl_break();
      continue;
    }
    std::uint16_t code = bios_key_for(u.cp);
    if (code == 0) {
      ADD_FAILURE() << "no key of the PC's keyboard types U+" << std::hex << static_cast<unsigned>(u.cp);
      continue;
    }
    queue_key(code);
  }
}

void Session::key(std::uint8_t scan_code, std::uint8_t ascii) { queue_key(word(scan_code, ascii)); }

// The signal goes out at once instead of through keys_, so it overtakes keys still waiting there.
void Session::ctrl_break() {
  pc::Machine::signal_break();
  woken_ = true;
}

// While the program runs this is the machine's live screen, so a kept reference must not be used
// after the program ends; the saved copy takes over then.
const textmode::Screen& Session::screen() const { return machine_ ? machine_->video.screen() : final_screen_; }

std::string Session::row(int r) const { return glyphs(screen(), r, true); }

textmode::Cell Session::cell(int r, int c) const { return screen().cells[r][c]; }

std::pair<int, int> Session::cursor() const { return {screen().cursor_row, screen().cursor_col}; }

// Rows are searched untrimmed, so text with trailing spaces can match, but text running over from
// one row to the next cannot. The topmost match wins, and empty text gives row 0.
int Session::find_row(std::string_view text) const {
  const textmode::Screen& s = screen();
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    if (glyphs(s, r, false).find(text) != std::string::npos) return r;
  }
  return -1;
}

bool Session::screen_contains(std::string_view text) const { return find_row(text) >= 0; }

std::string Session::screen_dump() const {
  const textmode::Screen& s = screen();
  std::string out = "sysop's screen (cursor row " + std::to_string(s.cursor_row) + ", column " +
                    std::to_string(s.cursor_col) + "):\n";
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    out += glyphs(s, r, true);
    out += '\n';
  }
  return out;
}

std::uint64_t Session::bells() const { return machine_ ? machine_->video.bells() : final_bells_; }

Session::Duration Session::program_time() const {
  return Duration(machine_ ? machine_->now_ns() : final_program_ns_);
}

std::uint64_t Session::host_sleeps() const { return machine_ ? machine_->host_sleeps() : final_sleeps_; }

}  // namespace tavro::test
