// The session harness: runs a DOS program (the whole game, or a small program
// of a test) on a machine of its own, on a virtual clock, in a fresh working
// folder, and lets a test drive it as the sysop and the caller would: wait for
// a text on the screen, type keys, let time pass, read rows and cells.
//
// The program runs on a thread of its own, but never beside the test: the
// two pass a baton.  The program runs until it waits in the host (an idle
// key poll, a pause); then it parks and the test runs; the test runs until it
// asks for something to happen (wait_for_text, run_for, ...) and then hands
// the baton back.  Everything a test reads is therefore read while the
// program stands still, and no virtual time passes unless the program waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pc/backend/host.h"
#include "pc/backend/line_service.h"
#include "textmode/screen.h"
#include "tests/support/caller.h"
#include "tests/support/terminal_screen.h"

namespace pc {
class Machine;
}

namespace tavro::test {

// BIOS scan codes of the keys a test presses with Session::key.
namespace scan {
constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kBackspace = 0x0E;
constexpr std::uint8_t kTab = 0x0F;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;  // F2..F10 follow: kF1 + n - 1
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kInsert = 0x52;
constexpr std::uint8_t kDelete = 0x53;
constexpr std::uint8_t kAltN = 0x31;  // Alt-letter: the letter's scan code, ASCII 0
constexpr std::uint8_t kAltH = 0x23;
constexpr std::uint8_t kAltX = 0x2D;
}  // namespace scan

// The BIOS key word (scan code high, ASCII low) for a character as the
// sysop's keyboard types it (the terminal's key map: the US layout, control
// characters as Ctrl-letters, code page 437 characters with scan code 0).  0
// for a character no key gives, and for Ctrl-C (which is Ctrl-Break).
std::uint16_t bios_key_for(char32_t ch);

// What a DOOR.SYS says about the caller.  com_port 0 is a local session.
struct DoorSys {
  int com_port = 0;
  std::string speed = "19200";  // line 2 (not read for COM0)
  std::string node = "1";
  std::string user_name = "JOHN Q DOE";
  std::string city = "Anytown, USA";
  int security = 20;
  int minutes_left = 60;
  bool graphics = true;  // GR, else NG
  bool ansi = true;      // line 39
  int page_length = 23;
  int user_record = 7;
  bool error_corrected = false;
  int credit_minutes = 0;
  bool short_form = false;  // the 31-line DOOR.SYS
};
// The file's bytes, CR LF line ends.
std::string door_sys_text(const DoorSys& d);

// The 178-byte configuration record's fields as tavroset would write them.
struct Config {
  std::string drop_file_path = "DOOR.SYS";
  std::string bbs_name = "The Tavro Test BBS";
  std::string plain_bulletin = "BLT-PLN.TXT";
  std::string color_bulletin = "BLT-ANS.TXT";
  std::string max_top_scores = "20";
  std::string max_moves = "20";
  int max_games_per_day = 3;
};
std::string config_bytes(const Config& c);

class Session {
 public:
  using Program = std::function<int(int argc, char** argv)>;
  using Duration = std::chrono::nanoseconds;

  static constexpr const char* kDefaultStart = "2026-12-22T12:00:00";
  static constexpr Duration kDefaultTimeout = std::chrono::minutes(10);
  // Real time a program may run without once waiting in the host; past it
  // the program is unwound and the test fails.
  static constexpr std::chrono::milliseconds kRunawayLimit{20'000};

  // The PC's clock starts at `start` (YYYY-MM-DDTHH:MM:SS).
  explicit Session(const std::string& start = kDefaultStart);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- The working folder ----
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write_file(const std::string& name, std::string_view bytes) const;
  std::string read_file(const std::string& name) const;
  bool file_exists(const std::string& name) const;
  void write_config(const Config& c = {}, const std::string& name = "tavro.cfg") const;
  void write_door_sys(const DoorSys& d = {}, const std::string& name = "DOOR.SYS");
  // DOS environment the program starts with (added to the host's).
  void set_env(const std::string& name, const std::string& value);

  // ---- Running ----
  // Runs `program` with argv[0] "TAVRO" and `args`, in the working folder,
  // until it first waits (or ends).  door_reset_state() runs before it.
  void start(Program program, const std::vector<std::string>& args = {});

  // Lets the program run until `text` (UTF-8) shows on the sysop's screen.
  // Keys typed since the program last waited are taken first, so a text
  // still showing from before them does not count.  False, with a test
  // failure and the screen in the message, when the program ends or
  // `timeout` of machine time passes first.
  bool wait_for_text(std::string_view text, Duration timeout = kDefaultTimeout);
  // The same for any condition, checked each time the program waits.
  bool wait_for(const std::function<bool()>& done, const std::string& what, Duration timeout = kDefaultTimeout);
  // Lets `d` of machine time pass (less when the program ends).
  void run_for(Duration d);
  // Runs until the program ends; its exit code, or -1 with a test failure.
  int wait_until_exit(Duration timeout = std::chrono::hours(1));
  void set_runaway_limit(std::chrono::milliseconds limit) { clock_.set_limit(limit); }
  bool exited() const { return end_ == End::exited; }
  bool running() const { return end_ == End::running; }
  int exit_code() const { return exit_code_; }

  // Machine time since the machine was switched on.
  Duration elapsed() const { return Duration(clock_.now_ns()); }
  // The time the program saw last (or at its end): behind elapsed() while a
  // tickless machine is still taking the ticks of a sleep.
  Duration program_time() const;

  // ---- The sysop's keyboard ----
  // Text as keys (UTF-8; "\r" is Enter, "\b" Backspace; characters beyond
  // ASCII are typed as their code page 437 byte with no scan code, as Alt and
  // the keypad give them; Ctrl-C is Ctrl-Break).  Keys beyond the BIOS
  // buffer's 15 wait here and go in as it empties.
  void type(std::string_view text);
  void key(std::uint8_t scan_code, std::uint8_t ascii = 0);
  void press_enter() { key(scan::kEnter, '\r'); }
  void ctrl_break();
  std::size_t keys_waiting() const { return keys_.size(); }

  // ---- The sysop's screen ----
  const textmode::Screen& screen() const;
  // Row r (0-based) as UTF-8, trailing blanks dropped.
  std::string row(int r) const;
  textmode::Cell cell(int r, int c) const;
  std::pair<int, int> cursor() const;  // row, column; 0-based
  // First row holding `text`, or -1.
  int find_row(std::string_view text) const;
  bool screen_contains(std::string_view text) const;
  // The screen as text, for failure messages.
  std::string screen_dump() const;
  std::uint64_t bells() const;
  std::uint64_t host_sleeps() const;
  // What the program wrote to DOS's standard output and error while no view
  // of the screen was up (start-up failures).
  const std::string& host_output() const { return host_output_; }

  // ---- The caller ----
  // The caller is wired to COM n (1..4) when the program starts; 0 leaves
  // every port empty.  By default it is the port of the last DOOR.SYS
  // written with write_door_sys, so a remote session has its caller on line.
  void connect_caller(int com);
  int caller_port() const { return caller_com_; }
  Caller& caller() { return caller_; }
  // Lets the program run until `text` (UTF-8) shows on the caller's screen.
  // Bytes the caller typed since the program last waited are taken first.
  bool wait_for_caller_text(std::string_view text, Duration timeout = kDefaultTimeout);
  // The caller's screen as text, for failure messages.
  std::string caller_dump() const { return caller_.screen().dump(); }

  // ---- Lines a drop file hands over (DOOR32.SYS's comm handle) ----
  // The harness's line service records each request and answers it with
  // `answer` (0: the port has its line; nonzero: the descriptor is refused).
  // A port it wires gets the caller, who stands at the far end of the BBS's
  // socket or serial device.
  struct HandedLineRequest {
    int com;
    pc::backend::HandedLine kind;
    int fd;
  };
  const std::vector<HandedLineRequest>& handed_lines() const { return line_service_.requests; }
  void set_handed_line_answer(int answer) { line_service_.answer = answer; }

  // ---- The machine ----
  // Without a resident FOSSIL driver, as TAVRO_FOSSIL=off runs it.
  void set_fossil(bool resident) { fossil_ = resident; }
  // Idle sleeps that skip the timer ticks and take them on waking, as the
  // program runs on a real host.
  void set_tickless(bool on) { tickless_ = on; }

  // The machine, while the program is parked; nullptr when it is not running.
  pc::Machine* machine() { return machine_; }

 private:
  enum class End { not_started, running, exited, abandoned, runaway, crashed };
  enum class Turn { test, program };

  // The virtual clock, which also watches that a running program keeps
  // waiting now and then.
  class Clock : public pc::backend::VirtualClock {
   public:
    std::uint64_t now_ns() const override;
    void arm();
    void disarm() { armed_ = false; }
    void set_limit(std::chrono::milliseconds limit) { limit_ = limit; }
    std::chrono::milliseconds limit() const { return limit_; }

   private:
    std::chrono::milliseconds limit_ = kRunawayLimit;
    bool armed_ = false;
    mutable bool tripped_ = false;
    mutable unsigned calls_ = 0;
    std::chrono::steady_clock::time_point run_start_;
  };

  class Host : public pc::backend::Host {
   public:
    Host(Session& s, pc::backend::Clock& clock) : pc::backend::Host(clock, nullptr), session_(s) {}
    void wait_until(std::uint64_t deadline_ns) override;
    void write_error(const char* data, std::size_t n) override;

   private:
    Session& session_;
  };

  class LineService : public pc::backend::LineService {
   public:
    explicit LineService(Session& s) : session_(s) {}
    int wire_descriptor(int com, pc::backend::HandedLine kind, int fd) override;
    // The caller's port is "script"; the others have no line.
    std::string line_name(int com) const override;
    // Only the caller's port has a far side.
    std::string missing_line(int com) const override;
    std::vector<HandedLineRequest> requests;
    int answer = 0;

   private:
    Session& session_;
  };

  void program_thread(Program program, std::vector<std::string> args);
  void park(std::uint64_t deadline_ns);  // program thread
  void resume();                         // test thread
  bool drive(const std::function<bool()>& done, std::uint64_t limit_ns);
  void feed_keys();
  void queue_key(std::uint16_t code);
  void finish();
  std::string end_text() const;

  std::string dir_;
  std::string saved_cwd_;
  Clock clock_;
  Host host_;
  Caller caller_;
  int caller_com_ = 0;
  bool caller_com_chosen_ = false;  // connect_caller was called
  LineService line_service_{*this};
  bool fossil_ = true;
  bool tickless_ = false;
  std::uint64_t final_program_ns_ = 0;
  std::vector<std::pair<std::string, std::string>> env_;

  std::mutex mu_;
  std::condition_variable cv_;
  Turn turn_ = Turn::test;
  std::thread thread_;
  bool abandon_ = false;

  // Shared with the program thread; each side touches them only while it
  // holds the baton.
  pc::Machine* machine_ = nullptr;
  End end_ = End::not_started;
  int exit_code_ = -1;
  std::string crash_text_;
  std::uint64_t park_deadline_ns_ = 0;
  bool woken_ = false;  // keys or caller input went in since the program parked
  std::deque<std::uint16_t> keys_;
  textmode::Screen final_screen_;
  std::uint64_t final_bells_ = 0;
  std::uint64_t final_sleeps_ = 0;
  std::string host_output_;
};

}  // namespace tavro::test
