// The PC the door runs on: the chips and services, their wiring (which chip
// answers which I/O port, which IRQ line goes where, which handler each
// vector starts with) and the pump that every delivery point runs.
//
// One machine exists at a time, and it is the one root of the PC's state:
// every chip, service and wire is a member of it, so a fresh PC is a fresh
// Machine.  The DOS-shaped functions of pc.h reach it through machine()
// because they stand for what a DOS program does with no handle at all (an
// IN, a CLI, an INT 21h): a door written against them reads like the DOS
// code it is, and handing the machine to every routine of the door would
// say nothing the one machine does not.  Beside it live only the flags a
// signal handler sets (a Ctrl-Break, a hang-up), which must be plain
// sig_atomic_t values.
#pragma once

#include <cassert>
#include <csignal>
#include <cstdint>
#include <string>

#include "pc/ansi_console.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/backend/com_line.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/fossil.h"
#include "pc/backend/line_service.h"
#include "pc/pc.h"
#include "pc/pic8259.h"
#include "pc/pit.h"
#include "pc/backend/host.h"
#include "pc/uart16550.h"

namespace pc {

// Ports of the PC's wiring.
namespace ports {
constexpr std::uint16_t kPic = 0x20;    // master 8259, 20h..21h
constexpr std::uint16_t kCom1 = 0x3F8;  // first UART, IRQ 4
constexpr std::uint16_t kCom2 = 0x2F8;  // second UART, IRQ 3
constexpr std::uint16_t kCom3 = 0x3E8;  // third UART, IRQ 4 (shared with COM1)
constexpr std::uint16_t kCom4 = 0x2E8;  // fourth UART, IRQ 3 (shared with COM2)
// The debug port emulators keep at E9h: each byte written is a character of
// a line for the host's log (its standard error), never shown on a screen.
constexpr std::uint16_t kDebug = 0xE9;
}  // namespace ports

// The COM ports: which base port and IRQ line each UART is wired to.
struct ComWiring {
  std::uint16_t base;
  int irq;
};
constexpr int kComPorts = 4;
constexpr ComWiring kComWiring[kComPorts] = {
    {ports::kCom1, 4}, {ports::kCom2, 3}, {ports::kCom3, 4}, {ports::kCom4, 3}};

// How the machine is built.
struct MachineOptions {
  bool fossil = true;  // a FOSSIL driver is resident on INT 14h
  // An idle machine sleeps in the host until input or about a second has
  // passed, instead of waking for every timer tick; the ticks that fell in
  // the sleep are then delivered one after another, each at its own time.
  bool tickless = false;
};

class Machine {
 public:
  explicit Machine(backend::Host& host, const MachineOptions& options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  backend::Host& host() { return host_; }
  backend::Clock& clock() { return host_.clock(); }

  // Machine time: the host clock's, except after a tickless sleep, when the
  // machine is still taking the ticks that fell in it: then it is the time
  // of the tick last taken, so the program sees each tick at its own time.
  std::uint64_t now_ns() { return catching_up_ ? caught_up_ns_ : clock().now_ns(); }
  backend::DateTime date_time() { return clock().date_time_at(now_ns()); }

  Cpu cpu;
  Pic8259 pic;
  Pit pit;
  BiosVideo video;
  BiosKeyboard keyboard;
  AnsiConsole ansi;
  Dos dos;
  Uart16550 com[kComPorts];  // COM1..COM4
  Fossil fossil;             // on INT 14h unless the options leave it out

  // Wires a line to COM n (1..4); nullptr leaves the port with nothing on it
  // (no carrier).  The UART reads the line, and the line's descriptors join
  // the host's sleep, only once the program uses the port (take_port): a
  // port nobody opens never looks at its line, so a session that is local
  // is never ended or hurried by a caller's line it does not use.
  void attach_line(int com_number, backend::ComLine* line);
  // The program addresses COM n (index 0..3): a register read or write, or
  // a FOSSIL call naming the port.  Its line is the UART's from then on.
  void take_port(int index) {
    if (!port_taken_[index]) take_port_now(index);
  }

  std::uint8_t io_read(std::uint16_t port);
  void io_write(std::uint16_t port, std::uint8_t value);

  // Run at every pc:: call: timer ticks come due, host keys arrive, the
  // sysop's view is refreshed, a pending Ctrl-Break is raised, and hardware
  // interrupts that the flag and the 8259 let through are taken.  Most calls
  // find nothing due: they compare machine time with the next event's and
  // take what interrupts wait, and a real clock is read only every so many
  // calls and after every wait.
  void delivery_point() {
    if (!in_pump_ && (pump_due() || break_pending()) && !pump()) return;
    // Nearly always nothing is asking: a look at two registers, not an
    // acknowledge cycle.
    if (cpu.interrupt_flag() && (pic.irr() & ~pic.imr())) cpu.deliver();
  }

  // The runtime's delay.
  void delay_ms(unsigned ms);
  // The same, but never shortened by fast pauses: a wait for another
  // process (a file lock) takes the time that process needs.
  void wait_real_ms(unsigned ms);

  // Idle detection: the keyboard BIOS reports each "no key" answer; output,
  // input and interrupt work report activity.  Several idle polls in a row
  // put the machine to sleep in the host until the next tick or input.
  void note_idle_poll();
  void note_activity() {
    idle_polls_ = 0;
    last_activity_ns_ = now_ns();
  }
  // The same for the program's drawing, which comes a character at a time:
  // stamped with the machine time the last delivery point saw (a few
  // microseconds old at most), as a clock read would cost more than the
  // character.
  void note_drawing() {
    idle_polls_ = 0;
    last_activity_ns_ = pump_now_ns_ != 0 ? pump_now_ns_ : now_ns();
  }

  // Sleeps in the host until the next timer tick or host input.
  void sleep_until_next_event();

  // Ctrl-Break from the sysop's keyboard or a signal: INT 23h is raised at
  // the next delivery point of the main flow.  Safe to call from a signal
  // handler.
  static void signal_break();
  // The BBS says the caller hung up (SIGHUP on Linux).  A PC has no such
  // wire: this is how a hang-up reaches a door whatever its line, a local
  // session included.  Safe to call from a signal handler; it stays set.
  static void signal_hangup();
  static bool hangup_signalled();
  // True once a Ctrl-Break or a hang-up has come: the program is to end.
  // `since_real_ns` is the real time (Clock::real_ns) the machine first saw
  // it, at a delivery point or here; the waits left are cut short by it.
  bool told_to_end(std::uint64_t& since_real_ns);
  // Once told to end, no wait or pause (delay_ms, wait_real_ms) goes on past
  // this long after, which leaves the close and the exit the rest of a
  // second: the BBS's SIGKILL follows its SIGTERM within seconds.
  static constexpr unsigned kEndWithinMs = 800;

  // Counts of what the machine has done, for tests and benchmarks.
  std::uint64_t host_sleeps() const { return host_sleeps_; }

  // BIOS data: ticks since midnight (0040:006Ch), back to 0 at midnight.
  // The midnight flag (0040:0070h) is not kept: nothing reads it.
  std::uint32_t bios_ticks() const { return bios_ticks_; }
  void bios_tick();

  // The host's service for lines handed over while the program runs; none
  // until the program's main installs one.
  void set_line_service(backend::LineService* service) { line_service_ = service; }
  backend::LineService* line_service() const { return line_service_; }

  // Shows the screen on the sysop's view now if it changed.
  void present(bool force);

  // The ports whose lines have a carrier now (bit n-1 for COM n), after a
  // look at the lines: a caller who hung up while the PC stood still shows.
  std::uint8_t line_carriers();

  // Moves what the UARTs hold to their lines and hands it to the far sides
  // now: before the PC stands still for a while (a program run from DOS),
  // so that a caller has everything the door sent before it.
  void settle_lines();

 private:
  // A Ctrl-Break waits to be raised.
  static bool break_pending();
  // True when the pump has something to do at this delivery point.
  bool pump_due() {
    std::uint64_t now;
    if (clock_virtual_ || --clock_countdown_ <= 0) {
      clock_countdown_ = kClockEvery;
      now = now_ns();
    } else {
      now = pump_now_ns_;
    }
    pump_now_ns_ = now;
    if (now >= next_event_ns_ || catching_up_) return true;
    // The sysop's view is looked at only once it has changed.
    return now >= next_present_ns_ && host_.console() && video.screen().version != presented_version_;
  }
  // False when it raised a Ctrl-Break instead of taking interrupts.
  bool pump();
  // The earliest machine time at which the pump has work: the next tick or
  // the next look at the host's input.
  void schedule_next_event();
  // The next delivery point reads the clock: time may have moved a lot.
  void read_clock_next() { clock_countdown_ = 0; }
  // Sleeps in the host until `deadline_ns` or a descriptor's news.
  void host_wait(std::uint64_t deadline_ns);
  void poll_host_input();
  void take_port_now(int index);
  // Puts the line wired to COM index+1 on its UART.
  void connect_line(int index);
  // Moves bytes between the UARTs and their lines; true when anything moved.
  bool poll_lines();
  // Hands what the lines gathered to their far sides, and gives the host's
  // sleep the descriptors to watch: each line's wake descriptor, and its
  // writable one while its UART holds output the line would not take.
  void flush_lines();
  // The 8259 line `irq` as the UARTs wired to it drive it.
  void update_com_irq(int irq);
  void read_host_input_now();
  // True when a due tick cannot be taken now: the flag is clear, IRQ 0 is
  // masked or still in service, or the pump itself is running (a wait inside
  // a handler).
  bool tick_held_up() const;
  // The machine time a wait should end by for the timer: the next tick, or,
  // when due ticks are held up, the next one to fall, so that a wait with
  // interrupts off runs at the tick rate instead of spinning.
  std::uint64_t next_tick_to_wait_ns(std::uint64_t now) const;
  void wait_ms(unsigned ms, bool may_skip);
  // After a tickless sleep: moves machine time to `until` when the host
  // clock is already past it and returns true; otherwise machine time is
  // the host's again, the input that came in the sleep is read, and false.
  bool catch_up_to(std::uint64_t until);

  // Delivery points between reads of a real clock: a few microseconds of
  // work at most, far below a timer tick.  A virtual clock costs nothing to
  // read and is read every time.
  static constexpr int kClockEvery = 32;

  backend::Host& host_;
  MachineOptions options_;
  bool clock_virtual_ = false;
  int clock_countdown_ = 0;
  std::uint64_t pump_now_ns_ = 0;  // machine time as the last delivery point saw it
  std::uint64_t next_event_ns_ = 0;
  std::uint64_t next_present_ns_ = 0;  // the sysop's view may be redrawn from then
  bool catching_up_ = false;
  bool end_seen_ = false;
  std::uint64_t end_seen_real_ns_ = 0;
  std::uint64_t last_activity_ns_ = 0;
  std::uint64_t caught_up_ns_ = 0;
  backend::LineService* line_service_ = nullptr;
  bool in_pump_ = false;
  int idle_polls_ = 0;
  std::uint64_t host_sleeps_ = 0;
  std::uint64_t last_present_ns_ = 0;
  std::uint64_t presented_version_ = 0;
  std::uint64_t last_input_poll_ns_ = 0;
  std::uint32_t bios_ticks_ = 0;
  // The lines wired to the ports, and the ports the program has used.
  backend::ComLine* wired_[kComPorts] = {};
  bool port_taken_[kComPorts] = {};
  // The lines' descriptors as last handed to the host's sleep.
  int wake_fds_[kComPorts] = {-1, -1, -1, -1};
  int writable_fds_[kComPorts] = {-1, -1, -1, -1};
  std::string debug_line_;  // bytes at the debug port since the last line feed
};

// Kept where every port access reads them without a call.
namespace machine_detail {
inline Machine* running = nullptr;
// Set by a signal handler: a Ctrl-Break waits to be raised.
inline volatile std::sig_atomic_t break_requested = 0;
}  // namespace machine_detail

inline bool Machine::break_pending() { return machine_detail::break_requested != 0; }

// The machine now running.  Asserts that there is one.
inline Machine& machine() {
  assert(machine_detail::running != nullptr && "no machine is running");
  return *machine_detail::running;
}

}  // namespace pc
