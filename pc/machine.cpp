#include "pc/machine.h"

#include <algorithm>
#include <cassert>
#include <csignal>

namespace pc {

namespace {

volatile std::sig_atomic_t g_hangup = 0;
// A break (machine_detail::break_requested) or a hang-up has come since the
// machine was built; unlike the break, it is never taken back.
volatile std::sig_atomic_t g_end_told = 0;

// Polls of the host's keyboard are spaced out: a key a millisecond is far
// beyond any typist, and each poll is a system call.
constexpr std::uint64_t kInputPollNs = 1'000'000;
// The sysop's view is redrawn at once whenever the program waits, and at most
// this often while it runs without waiting: a screen drawn in one go then
// reaches the sysop's terminal as one frame, in one write.
constexpr std::uint64_t kPresentNs = 100'000'000;
// "No key" answers in a row, with nothing else going on, before the machine
// sleeps in the host.
constexpr int kIdlePollsBeforeSleep = 4;
// Timer ticks kept for later when they cannot be delivered at once; beyond
// that they are lost, as on the real machine.
constexpr std::uint64_t kTickBacklog = 18;
// IRQ 0, the timer's line on the 8259.
constexpr int kTimerIrq = 0;
constexpr std::uint8_t kTimerIrqBit = 1u << kTimerIrq;
// The BIOS tick count runs from midnight to this, then starts again at 0.
constexpr std::uint32_t kBiosTicksPerDay = 0x1800B0;
// A debug-port line longer than this goes to the log in pieces.
constexpr std::size_t kDebugLineMax = 1024;
// The mask the BIOS leaves in the 8259: IRQ 0 (timer) and 1 (keyboard) open.
constexpr std::uint8_t kBiosIrqMask = 0xFC;
// The longest tickless sleep, in ticks: about a second.
constexpr std::uint64_t kTicklessTicks = 18;

void bios_timer(Regs&) {
  Machine& m = machine();
  m.bios_tick();
  Regs r;
  m.cpu.interrupt(vec::kUserTick, r);
  outp(ports::kPic + pic::kCommand, ocw2::kEoi);
}

void bios_video(Regs& r) { machine().video.int10(r); }
void bios_keyboard(Regs& r) { machine().keyboard.int16(r); }
void dos_services(Regs& r) { machine().dos.int21(r); }
void dos_break(Regs& r) { machine().dos.int23(r); }
void fossil_services(Regs& r) { machine().fossil.int14(r); }

int acknowledge(void* ctx) { return static_cast<Pic8259*>(ctx)->acknowledge(); }

}  // namespace

Machine::Machine(backend::Host& host, const MachineOptions& options)
    : video(*this), keyboard(*this), dos(*this), fossil(*this), host_(host), options_(options) {
  assert(machine_detail::running == nullptr && "one machine at a time");
  machine_detail::running = this;
  clock_virtual_ = clock().is_virtual();
  next_present_ns_ = kPresentNs;
  machine_detail::break_requested = 0;
  g_hangup = 0;
  g_end_told = 0;
  cpu.set_acknowledge(acknowledge, &pic);
  cpu.setvect(vec::kTimer, bios_timer);
  cpu.setvect(vec::kVideo, bios_video);
  cpu.setvect(vec::kKeyboard, bios_keyboard);
  cpu.setvect(vec::kDos, dos_services);
  cpu.setvect(vec::kBreak, dos_break);
  if (options.fossil) cpu.setvect(vec::kSerial, fossil_services);
  pic.write(pic::kData, kBiosIrqMask);
  for (int i = 0; i < kComPorts; ++i) {
    int irq = kComWiring[i].irq;
    com[i].set_irq_output([this, irq](bool) { update_com_irq(irq); });
    // As the BBS leaves a port for its door: 8 data bits, no parity, one
    // stop bit, the line locked at 115200 bit/s, DTR and RTS up, OUT2 on.
    com[i].write(uart::kLcr, lcr::kDlab);
    com[i].write(uart::kDll, 1);
    com[i].write(uart::kDlm, 0);
    com[i].write(uart::kLcr, 0x03);
    com[i].write(uart::kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);
  }
  // The BIOS tick count starts at the time of day, as after POST.
  backend::DateTime t = clock().date_time();
  std::uint64_t day_cs = (static_cast<std::uint64_t>(t.hour) * 3600 + t.minute * 60 + t.second) * 100 + t.hundredths;
  bios_ticks_ = static_cast<std::uint32_t>(day_cs * Pit::kInputHz / (Pit::kDivisor * 100));
}

void Machine::bios_tick() {
  if (++bios_ticks_ >= kBiosTicksPerDay) bios_ticks_ = 0;  // midnight
}

Machine::~Machine() {
  present(true);
  flush_lines();
  for (int n = 1; n <= kComPorts; ++n) attach_line(n, nullptr);
  machine_detail::running = nullptr;
}

void Machine::signal_break() {
  machine_detail::break_requested = 1;
  g_end_told = 1;
}

void Machine::signal_hangup() {
  g_hangup = 1;
  g_end_told = 1;
}

bool Machine::told_to_end(std::uint64_t& since_real_ns) {
  if (!g_end_told) return false;
  if (!end_seen_) {
    end_seen_ = true;
    end_seen_real_ns_ = clock().real_ns();
  }
  since_real_ns = end_seen_real_ns_;
  return true;
}

bool Machine::hangup_signalled() { return g_hangup != 0; }

std::uint8_t Machine::io_read(std::uint16_t port) {
  if (port == ports::kPic || port == ports::kPic + 1) return pic.read(port - ports::kPic);
  for (int i = 0; i < kComPorts; ++i) {
    if (static_cast<std::uint16_t>(port - kComWiring[i].base) < uart::kPorts) {
      take_port(i);
      return com[i].read(port - kComWiring[i].base);
    }
  }
  return 0xFF;  // nothing answers on an empty ISA port
}

void Machine::io_write(std::uint16_t port, std::uint8_t value) {
  if (port == ports::kPic || port == ports::kPic + 1) {
    pic.write(port - ports::kPic, value);
    return;
  }
  if (port == ports::kDebug) {
    debug_line_ += static_cast<char>(value);
    if (value == '\n' || debug_line_.size() >= kDebugLineMax) {
      host_.log_error(debug_line_.data(), debug_line_.size());
      debug_line_.clear();
    }
    return;
  }
  for (int i = 0; i < kComPorts; ++i) {
    if (static_cast<std::uint16_t>(port - kComWiring[i].base) < uart::kPorts) {
      take_port(i);
      com[i].write(port - kComWiring[i].base, value);
      return;
    }
  }
}

void Machine::update_com_irq(int irq) {
  // Two UARTs on one line drive it together, as a wired OR would.
  bool level = false;
  for (int i = 0; i < kComPorts; ++i) {
    if (kComWiring[i].irq == irq && com[i].irq_level()) level = true;
  }
  pic.set_irq_line(irq, level);
}

void Machine::attach_line(int com_number, backend::ComLine* line) {
  assert(com_number >= 1 && com_number <= kComPorts);
  int i = com_number - 1;
  wired_[i] = line;
  // A line taken away leaves the UART at once; a new one waits for the
  // program to use the port.
  if (port_taken_[i] || !line) connect_line(i);
}

void Machine::take_port_now(int index) {
  port_taken_[index] = true;
  connect_line(index);
}

void Machine::connect_line(int i) {
  backend::ComLine* line = port_taken_[i] ? wired_[i] : nullptr;
  if (wake_fds_[i] >= 0) host_.remove_wake_fd(wake_fds_[i]);
  if (writable_fds_[i] >= 0) host_.remove_writable_fd(writable_fds_[i]);
  wake_fds_[i] = writable_fds_[i] = -1;
  com[i].attach(line);
  if (line) {
    wake_fds_[i] = line->wake_fd();
    if (wake_fds_[i] >= 0) host_.add_wake_fd(wake_fds_[i]);
  }
}

bool Machine::poll_lines() {
  bool moved = false;
  for (int i = 0; i < kComPorts; ++i) {
    backend::ComLine* line = com[i].line();
    if (!line) continue;
    if (com[i].poll()) moved = true;
  }
  if (fossil.service()) moved = true;
  if (moved) note_activity();
  return moved;
}

std::uint8_t Machine::line_carriers() {
  poll_lines();
  std::uint8_t bits = 0;
  for (int i = 0; i < kComPorts; ++i) {
    backend::ComLine* line = com[i].line();
    if (line && (line->modem_status() & backend::modem::kDcd)) bits |= static_cast<std::uint8_t>(1u << i);
  }
  return bits;
}

void Machine::settle_lines() {
  poll_lines();
  flush_lines();
}

void Machine::flush_lines() {
  for (int i = 0; i < kComPorts; ++i) {
    backend::ComLine* line = com[i].line();
    if (!line) continue;
    line->flush();
    // A receiver with no room leaves the line's bytes where they are, so
    // they must not end the sleep: the program frees room before it waits.
    int wake = com[i].receive_room() ? line->wake_fd() : -1;
    if (wake != wake_fds_[i]) {
      if (wake_fds_[i] >= 0) host_.remove_wake_fd(wake_fds_[i]);
      if (wake >= 0) host_.add_wake_fd(wake);
      wake_fds_[i] = wake;
    }
    // The writable descriptor only while the chip holds output the line
    // would not take: a line's descriptor is writable nearly always.
    int writable = com[i].output_held() ? line->writable_fd() : -1;
    if (writable != writable_fds_[i]) {
      if (writable_fds_[i] >= 0) host_.remove_writable_fd(writable_fds_[i]);
      if (writable >= 0) host_.add_writable_fd(writable);
      writable_fds_[i] = writable;
    }
  }
}

void Machine::poll_host_input() {
  backend::Console* console = host_.console();
  if (!console) return;
  backend::KeyEvent key;
  while (console->poll_key(key)) {
    note_activity();
    if (key.ctrl_break) {
      signal_break();
    } else {
      keyboard.push(key.code);
    }
  }
}

void Machine::present(bool force) {
  backend::Console* console = host_.console();
  if (!console) return;
  const textmode::Screen& s = video.screen();
  if (s.version == presented_version_) return;
  std::uint64_t now = clock().now_ns();
  if (!force && now - last_present_ns_ < kPresentNs) return;
  console->present(s);
  presented_version_ = s.version;
  last_present_ns_ = now;
  next_present_ns_ = now + kPresentNs;
}

void Machine::schedule_next_event() {
  std::uint64_t next = pit.next_tick_ns();
  // Until the first look at the input, every delivery point looks.
  std::uint64_t input = last_input_poll_ns_ == 0 ? 0 : last_input_poll_ns_ + kInputPollNs;
  if (input < next) next = input;
  next_event_ns_ = next;
}

bool Machine::pump() {
  in_pump_ = true;
  std::uint64_t now = pump_now_ns_;
  // Input that came during a tickless sleep waits until the ticks before
  // it have been taken.
  if (!catching_up_ && (now - last_input_poll_ns_ >= kInputPollNs || last_input_poll_ns_ == 0)) {
    last_input_poll_ns_ = now;
    poll_host_input();
    poll_lines();
  }
  present(false);
  if (g_end_told && !end_seen_) {
    std::uint64_t since;
    told_to_end(since);
  }
  pit.drop_backlog(now, kTickBacklog);
  // Each due tick is one edge on IRQ 0; the next edge waits until the last
  // one was taken, so a late delivery still counts every tick.
  while (pit.due(now) > 0 && !(pic.irr() & kTimerIrqBit)) {
    pit.take();
    pic.pulse_irq(kTimerIrq);
    cpu.deliver();
  }
  schedule_next_event();
  if (machine_detail::break_requested && cpu.interrupt_depth() == 0) {
    machine_detail::break_requested = 0;
    Regs r;
    in_pump_ = false;
    cpu.interrupt(vec::kBreak, r);
    return false;
  }
  in_pump_ = false;
  return true;
}

// Whatever ended a host wait early is read at once, even when the pump cannot
// run (a wait inside a handler): input left unread would end every later wait
// at once and the wait would spin.
void Machine::read_host_input_now() {
  if (catching_up_) return;
  last_input_poll_ns_ = now_ns();
  poll_host_input();
  poll_lines();
}

bool Machine::tick_held_up() const {
  return in_pump_ || !cpu.interrupt_flag() || (pic.imr() & kTimerIrqBit) || (pic.isr() & kTimerIrqBit);
}

std::uint64_t Machine::next_tick_to_wait_ns(std::uint64_t now) const {
  std::uint64_t next = pit.next_tick_ns();
  if (next > now || !tick_held_up()) return next;
  return Pit::tick_time_ns(pit.ticks() + pit.due(now) + 1);
}

bool Machine::catch_up_to(std::uint64_t until) {
  if (!catching_up_) return false;
  read_clock_next();
  if (until <= clock().now_ns()) {
    caught_up_ns_ = until;
    return true;
  }
  catching_up_ = false;
  read_host_input_now();
  return false;
}

void Machine::sleep_until_next_event() {
  // Still taking the ticks of a tickless sleep: the next one comes at once;
  // once they are all taken, the input of the sleep is looked at before any
  // new sleep.
  if (catching_up_) {
    catch_up_to(next_tick_to_wait_ns(now_ns()));
    delivery_point();
    return;
  }
  present(true);
  // Output goes out before the wait, in one write.  Bytes that moved since
  // the last look (a flood arriving, a line that took more) are work to do,
  // not a reason to sleep.
  flush_lines();
  if (poll_lines()) {
    delivery_point();
    return;
  }
  ++host_sleeps_;
  std::uint64_t now = now_ns();
  std::uint64_t next = next_tick_to_wait_ns(now);
  // Tickless only once the machine has been quiet a while: right after work
  // (a key, output, line traffic) something may follow within a tick, such
  // as the rest of a key sequence the host's reader is still putting
  // together, and it must not wait a second.
  bool quiet = now - last_activity_ns_ >= Pit::tick_time_ns(kTicklessTicks);
  if (options_.tickless && quiet && !tick_held_up() && next > now) {
    // Nothing the program keeps by the tick can be more than this late.
    host_wait(Pit::tick_time_ns(pit.ticks() + kTicklessTicks));
    catching_up_ = true;
    caught_up_ns_ = now;
    catch_up_to(next);
    delivery_point();
    return;
  }
  host_wait(next);
  read_host_input_now();
  delivery_point();
}

void Machine::host_wait(std::uint64_t deadline_ns) {
  host_.wait_until(deadline_ns);
  read_clock_next();
  // A line reads its descriptor only so often; input that ended the sleep
  // is read at once, or every later sleep would end at once until then.
  for (auto& u : com) {
    if (backend::ComLine* line = u.line()) line->woken();
  }
}

void Machine::note_idle_poll() {
  if (++idle_polls_ < kIdlePollsBeforeSleep) return;
  idle_polls_ = 0;
  sleep_until_next_event();
}

void Machine::delay_ms(unsigned ms) { wait_ms(ms, host_.fast_pauses()); }

void Machine::wait_real_ms(unsigned ms) { wait_ms(ms, false); }

void Machine::wait_ms(unsigned ms, bool may_skip) {
  std::uint64_t deadline = now_ns() + static_cast<std::uint64_t>(ms) * 1'000'000;
  for (;;) {
    delivery_point();
    std::uint64_t now = now_ns();
    if (now >= deadline) break;
    // Told to end: the waits and pauses of the ending share what is left of
    // its time, in real time (another process, the BBS, counts it so).
    if (std::uint64_t since = 0; told_to_end(since)) {
      const std::uint64_t end_by = since + static_cast<std::uint64_t>(kEndWithinMs) * 1'000'000;
      const std::uint64_t real = clock().real_ns();
      if (real >= end_by) break;
      deadline = std::min(deadline, now + (end_by - real));
    }
    std::uint64_t next = next_tick_to_wait_ns(now);
    std::uint64_t until = next < deadline ? next : deadline;
    if (until <= now) continue;  // a tick came due just now: the next delivery point takes it
    if (catching_up_) {          // time the host has already slept
      catch_up_to(until);
      continue;
    }
    if (may_skip) {
      clock().advance(until - now);
      read_clock_next();
      continue;
    }
    present(true);
    flush_lines();
    host_wait(until);
    read_host_input_now();
  }
}

}  // namespace pc
