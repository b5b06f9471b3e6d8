// A scripted COM line for tests: a caller's bytes in, the door's bytes out,
// the modem lines as the test sets them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "pc/backend/com_line.h"

namespace tavro::test {

// What the caller sends waits in `input`; what the door sends lands in
// `output`, at most `room` more bytes of it until the test (or `on_output`)
// makes room.  `per_wait` bytes of room come back each
// time the PC waits, as a slow caller reads.
class ScriptLine : public pc::backend::ComLine {
 public:
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  std::string input;
  std::string output;
  std::size_t room = kUnlimited;
  std::size_t per_wait = 0;
  std::uint8_t status = pc::backend::modem::kDcd | pc::backend::modem::kCts | pc::backend::modem::kDsr;
  bool dtr = false;
  bool rts = false;
  int dtr_drops = 0;
  // Called after each byte the line takes.
  std::function<void(ScriptLine&)> on_output;

  std::size_t receive(std::uint8_t* buf, std::size_t max) override {
    std::size_t n = input.size() < max ? input.size() : max;
    std::memcpy(buf, input.data(), n);
    input.erase(0, n);
    return n;
  }
  std::size_t transmit(const std::uint8_t* buf, std::size_t n) override {
    std::size_t taken = 0;
    while (taken < n && room != 0) {
      output += static_cast<char>(buf[taken++]);
      if (room != kUnlimited) --room;
      if (on_output) on_output(*this);
    }
    return taken;
  }
  void flush() override {
    if (per_wait && room != kUnlimited) room += per_wait;
  }
  std::uint8_t modem_status() override { return status; }
  void set_modem_control(bool new_dtr, bool new_rts) override {
    if (dtr && !new_dtr) ++dtr_drops;
    dtr = new_dtr;
    rts = new_rts;
  }
};

}  // namespace tavro::test
