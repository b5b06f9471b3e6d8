// The comm_ operations: the checks both drivers share, then the driver
// comm_init chose.  In a local session every operation that would touch the
// line does nothing.
#include "door/serial.h"

#include "door/door_state.h"
#include "door/interrupts.h"

namespace door {

namespace {

constexpr std::uint16_t kRawDrainWaits = 5;
constexpr unsigned kHangupDtrDownMs = 2000;  // DTR down: the modem hangs up
constexpr unsigned kHangupSettleMs = 1000;   // DTR up again before the command
constexpr const char kHangupCommand[] = "ATH1\r";

SerialPort& sp = state.serial;

bool local() { return state.session.local_session; }
bool line_open() { return !local() && sp.port_open; }

// Called with the interrupts off.
void empty_tx_ring() {
  sp.tx_count = 0;
  sp.tx_head = 0;
  sp.tx_tail = 0;
}

}  // namespace

// The handlers are stored before the driver opens the line, so they are in place for anything it
// calls while opening. A driver is chosen even in a local session, because comm_drain,
// comm_send_bell and the abort calls go through sp.driver without a check.
void comm_init(int com_number, const CommHandlers& handlers) {
  sp.handlers = handlers;
  sp.driver = sp.fossil ? &fossil_driver : &uart_driver;
  if (!local()) sp.driver->open(com_number);
  sp.rx_held = false;
  sp.tx_paused = false;
  sp.tx_overflows = 0;
  sp.abort_seen = false;
  sp.carrier_watch = true;
}

void comm_deinit() {
  if (line_open()) sp.driver->close();
  sp.port_open = false;
}

void comm_putc(std::uint8_t c) {
  if (line_open()) sp.driver->put_byte(c);
}

void comm_puts(const char* s) {
  if (!line_open()) return;
  sp.driver->put_string(s);
  // With abort checking off, an abort noted while the string went out must not linger and stop
  // later output.
  if (!sp.abort_enabled) sp.abort_seen = false;
}

int comm_getc() { return line_open() ? sp.driver->get_byte() : 0; }

int comm_rx_count() { return line_open() ? sp.driver->waiting() : 0; }

int comm_tx_count() { return sp.tx_count; }

// Tests port_open alone; an empty ring on an open port gives kTxQueueSize - 1.
int comm_tx_free() { return sp.port_open ? kTxQueueSize - 1 - sp.tx_count : 0; }

// Puts the interrupt flag back as it found it, so it can be called with interrupts already off;
// comm_release_output always leaves them on.
void comm_purge_tx() {
  bool was = interrupts_off();
  empty_tx_ring();
  sp.tx_busy = false;
  interrupts_restore(was);
}

void comm_release_output() {
  pc::disable();
  empty_tx_ring();
  sp.tx_paused = false;
  pc::enable();
}

int comm_carrier() {
  if (local()) return 0;
  std::uint8_t status = sp.driver->modem_status();
  return (status & msr::kDcd) ? status : 0;
}

void comm_dtr_off() {
  if (local()) return;
  sp.driver->set_dtr(false);
  sp.dtr_on = false;
}

void comm_dtr_on() {
  if (local()) return;
  sp.driver->set_dtr(true);
  sp.dtr_on = true;
}

// Without carrier_watch a missing carrier is overlooked, but only while CTS is high. Status 0x30
// (CTS, DSR) gives line_no_carrier, or line_ok once comm_send_raw has cleared the watch; 0xA0
// (DCD, DSR) gives line_cts_low; 0x20 gives line_no_carrier either way.
LineStatus comm_line_status() {
  if (!line_open()) return line_ok;  // no modem to ask
  std::uint8_t status = sp.driver->line_check();
  sp.dsr_on = status & msr::kDsr;
  bool carrier = status & msr::kDcd;
  sp.dcd_on = carrier;
  if (status & msr::kCts) {
    sp.cts_low = false;
    if (carrier) return line_ok;
    return sp.carrier_watch ? line_no_carrier : line_ok;
  }
  sp.cts_low = true;
  return carrier ? line_cts_low : line_no_carrier;
}

bool comm_drain() { return sp.driver->drain(); }

// Purges first so that the text does not queue behind old output, then drains after each byte. A
// drain that gives up does not stop the rest. carrier_watch stays off afterwards until comm_init.
// There is no check for an open line here; door_hangup makes it.
void comm_send_raw(const char* s) {
  comm_purge_tx();
  sp.carrier_watch = false;
  sp.drain_waits = kRawDrainWaits;
  for (const char* p = s; *p; ++p) {
    sp.driver->send_raw(static_cast<std::uint8_t>(*p));
    comm_drain();
  }
}

void door_hangup() {
  if (!line_open()) return;
  comm_dtr_off();
  pc::delay(kHangupDtrDownMs);
  comm_dtr_on();
  pc::delay(kHangupSettleMs);
  comm_send_raw(kHangupCommand);
}

void comm_send_bell(std::uint8_t c) { sp.driver->send_bell(c); }

bool comm_abort_check() { return sp.driver->abort_check(); }

void comm_abort_keys(bool on) {
  sp.abort_enabled = on;
  if (!on) sp.abort_seen = false;
  sp.driver->abort_keys(on);
}

// A port that was never opened, or that comm_deinit has closed, is left alone.
void comm_reclaim() {
  if (sp.port_open) sp.driver->reclaim();
}

void comm_keep_alive() {
  if (sp.handlers.keep_alive) sp.handlers.keep_alive();
}

void comm_caller_active() {
  if (sp.handlers.caller_active) sp.handlers.caller_active();
}

}  // namespace door
