// A script of a caller's bytes against the door's own UART driver on COM1:
// the fuzz target runs it on what the fuzzer makes, the normal suite on
// seeded random bytes.  Each step of the script is one of: the caller sends
// some bytes, machine time passes, the door reads what waits, the modem
// lines change, the door sends a byte.  After every step the driver must be
// within its limits (rings within their sizes, the receive ring never past
// its high-water mark), the door must have got only bytes the caller sent,
// in order, and the UART must never have been asked to take more than its
// FIFO holds; at the end the line is closed and the UART's vector and the
// 8259's mask are as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/serial.h"
#include "door/timer.h"
#include "pc/backend/com_line.h"
#include "pc/backend/host.h"
#include "pc/machine.h"
#include "pc/uart16550.h"

namespace uart_fuzz {

class ScriptedCaller : public pc::backend::ComLine {
 public:
  std::string input;
  std::size_t largest_ask = 0;
  std::uint8_t status = pc::backend::modem::kDcd | pc::backend::modem::kCts | pc::backend::modem::kDsr;

  std::size_t receive(std::uint8_t* buf, std::size_t max) override {
    if (max > largest_ask) largest_ask = max;
    std::size_t n = input.size() < max ? input.size() : max;
    std::memcpy(buf, input.data(), n);
    input.erase(0, n);
    return n;
  }
  std::size_t transmit(const std::uint8_t*, std::size_t n) override { return n; }
  std::uint8_t modem_status() override { return status; }
  void set_modem_control(bool, bool) override {}
};

// Empty when the script ran within the limits; otherwise what broke.
inline std::string run_uart_receive_script(const std::uint8_t* data, std::size_t size) {
  pc::backend::VirtualClock clock;
  pc::backend::Host host(clock, nullptr);
  ScriptedCaller caller;
  std::string result;
  {
    pc::Machine m(host);
    m.attach_line(1, &caller);
    door::door_reset_state();
    door::state.session.local_session = 0;
    door::state.session.port = 1;
    door::state.session.minutes_left = 60;
    door::door_time_string(door::state.session.start_time);
    pc::Handler irq_vector = pc::getvect(0x0C);
    std::uint8_t pic_mask = pc::inp(0x21);
    door::door_line_open(1);

    std::string sent;       // every byte the caller sent
    std::size_t match = 0;  // how far into `sent` the door's reads have come
    auto check = [&]() -> std::string {
      const door::SerialPort& sp = door::state.serial;
      if (sp.rx_count > 96) return "receive ring past its high-water mark: " + std::to_string(sp.rx_count);
      if (sp.rx_head >= door::kRxQueueSize || sp.rx_tail >= door::kRxQueueSize)
        return "receive position out of the ring";
      if ((sp.rx_tail + sp.rx_count) % door::kRxQueueSize != sp.rx_head)
        return "receive ring count and positions disagree";
      if (sp.tx_count > door::kTxQueueSize - 1) return "transmit ring over 4095 bytes";
      if (caller.largest_ask > pc::Uart16550::kFifoSize) return "the UART took more than its FIFO holds";
      if (m.com[0].rx_fifo_count() > pc::Uart16550::kFifoSize) return "the UART's FIFO overfilled";
      return "";
    };

    std::size_t i = 0;
    while (i < size && result.empty() && !door::state.session.session_ending) {
      std::uint8_t op = data[i++];
      std::size_t arg = op >> 3;
      switch (op & 7) {
        case 0:
        case 1:
        case 2: {  // the caller sends up to 32 bytes
          std::size_t n = arg + 1;
          if (n > size - i) n = size - i;
          std::string bytes(reinterpret_cast<const char*>(data + i), n);
          i += n;
          caller.input += bytes;
          sent += bytes;
          break;
        }
        case 3:  // a flood: the same byte many times
          if (i < size) {
            std::string bytes((arg + 1) * 16, static_cast<char>(data[i++]));
            caller.input += bytes;
            sent += bytes;
          }
          break;
        case 4:  // machine time passes
          pc::delay(static_cast<unsigned>(1 + arg * 7));
          break;
        case 5:  // the door reads what waits
          for (std::size_t k = 0; k <= arg; ++k) {
            if (door::comm_rx_count() == 0) break;
            char b = static_cast<char>(door::comm_getc());
            while (match < sent.size() && sent[match] != b) ++match;
            if (match == sent.size()) {
              result = "the door read a byte the caller did not send, or out of order";
              break;
            }
            ++match;
          }
          break;
        case 6:  // the modem lines change
          if (i < size) caller.status = data[i++] & 0xF0;
          break;
        case 7:  // the door sends a byte
          door::comm_putc(static_cast<std::uint8_t>(arg));
          break;
      }
      if (result.empty()) result = check();
    }
    door::door_line_close();
    if (result.empty() && pc::getvect(0x0C) != irq_vector) result = "the UART's vector was not put back";
    if (result.empty() && pc::inp(0x21) != pic_mask) result = "the 8259's mask was not put back";
    m.attach_line(1, nullptr);
  }
  door::door_reset_state();
  return result;
}

}  // namespace uart_fuzz
