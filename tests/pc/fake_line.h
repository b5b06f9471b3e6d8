// A COM line for the PC's tests: bytes the far side sends wait in `input`,
// bytes the PC sends land in `output` (at most `room` more of them until the
// test makes room again), and every change of DTR and RTS is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/backend/com_line.h"

namespace pc {

class FakeLine : public backend::ComLine {
 public:
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  std::string input;              // bytes the far side has sent, not yet taken
  std::string output;             // bytes taken from the PC
  std::size_t room = kUnlimited;  // bytes the line takes before it is full
  std::uint8_t status = backend::modem::kDcd | backend::modem::kCts | backend::modem::kDsr;
  struct Control {
    bool dtr, rts;
  };
  std::vector<Control> controls;
  int writable = -1;  // what writable_fd() gives
  int wake = -1;      // what wake_fd() gives
  int flushes = 0;
  std::string flushed;  // output as it stood at the last flush

  std::size_t receive(std::uint8_t* buf, std::size_t max) override {
    std::size_t n = input.size() < max ? input.size() : max;
    for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(input[i]);
    input.erase(0, n);
    return n;
  }
  std::size_t transmit(const std::uint8_t* buf, std::size_t n) override {
    if (room != kUnlimited && n > room) n = room;
    output.append(reinterpret_cast<const char*>(buf), n);
    if (room != kUnlimited) room -= n;
    return n;
  }
  void flush() override {
    ++flushes;
    flushed = output;
  }
  std::uint8_t modem_status() override { return status; }
  int writable_fd() const override { return writable; }
  int wake_fd() const override { return wake; }
  void set_modem_control(bool dtr, bool rts) override { controls.push_back({dtr, rts}); }

  bool dtr() const { return !controls.empty() && controls.back().dtr; }
  bool rts() const { return !controls.empty() && controls.back().rts; }
};

}  // namespace pc
