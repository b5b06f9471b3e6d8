// The caller at the far end of a COM port, as the session harness plays it:
// a line (pc::backend::ComLine) whose output is read through a real
// terminal model (code page 437 turned into UTF-8, then libvterm) and whose input is what
// the test types.  Its modem lines are the test's to move: the carrier, CTS;
// DTR and RTS as the UART drives them are read back.  A slow caller takes at
// most so many bytes per wait of the program, so the door's output backs up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/backend/com_line.h"
#include "tests/support/terminal_screen.h"

namespace tavro::test {

class Caller : public pc::backend::ComLine {
 public:
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  // On line: wired to a COM port with the carrier up.
  bool on_line() const { return wired_ && carrier_; }
  const TerminalScreen& screen() const { return screen_; }
  std::string row(int r) const { return screen_.row(r); }
  // Everything the door has sent so far, as bytes.
  const std::string& received() const { return received_; }
  // Writes of the line to the far side that carried bytes: the PC flushes
  // before it waits, so a whole screen should come in a few.
  std::uint64_t writes() const { return writes_; }

  // Bytes as the caller's terminal sends them; the program wakes for them.
  void type(std::string_view bytes);
  void press_enter() { type("\r"); }
  void ctrl_s() { type("\x13"); }  // XOFF
  void ctrl_q() { type("\x11"); }  // XON
  void ctrl_k() { type("\x0b"); }
  // Typed bytes the PC has not yet taken.
  std::size_t unread() const { return pending_.size(); }

  // The modem lines.  Hanging up drops the carrier and DSR; a dropped DTR
  // hangs up too, as a modem does.
  void hang_up();
  void set_cts(bool on);
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  int dtr_drops() const { return dtr_drops_; }

  // At most `bytes` taken from the PC per wait of the program (kUnlimited:
  // as fast as it comes).
  void set_slow(std::size_t bytes) {
    per_wait_ = bytes;
    budget_ = bytes;
  }

  // ---- The harness's side ----
  void set_wired(bool wired) { wired_ = wired; }
  // The program begins a wait: a slow caller reads its next share.
  void new_wait() { budget_ = per_wait_; }
  // True once after the caller typed or a modem line moved.
  bool take_wake();

  // ---- pc::backend::ComLine ----
  std::size_t receive(std::uint8_t* buf, std::size_t max) override;
  std::size_t transmit(const std::uint8_t* buf, std::size_t n) override;
  void flush() override;
  std::uint8_t modem_status() override;
  void set_modem_control(bool dtr, bool rts) override;

 private:
  bool wired_ = false;
  bool carrier_ = true;
  bool cts_ = true;
  bool dtr_ = false;
  bool rts_ = false;
  int dtr_drops_ = 0;
  bool wake_ = false;
  std::size_t per_wait_ = kUnlimited;
  std::size_t budget_ = kUnlimited;
  std::uint64_t writes_ = 0;
  std::size_t unflushed_ = 0;
  TerminalScreen screen_;
  std::string received_;
  std::string pending_;
};

}  // namespace tavro::test
