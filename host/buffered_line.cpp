#include "host/buffered_line.h"

#include <algorithm>
#include <cstring>

#include "host/real_clock.h"

namespace host {

namespace {

// The PC asks for bytes and modem lines at every delivery point, thousands
// of times while it draws a screen; the system is looked at at most this
// often, which no typist and no hang-up outruns.
constexpr std::uint64_t kReadEveryNs = 1'000'000;
// Asks come microseconds apart while it draws, and a clock read costs more
// than an ask: the clock is looked at only every so many asks (and at the
// first ask after the PC slept).
constexpr int kAsksPerClockLook = 8;

}  // namespace

BufferedLine::BufferedLine(bool telnet, bool negotiated, bool utf8) : codecs_(telnet, negotiated, utf8) {
  codecs_.start(out_);
}

std::size_t BufferedLine::receive(std::uint8_t* buf, std::size_t max) {
  if (!rts_ || max == 0) return 0;
  if (carrier_ && input_taken()) read_input();
  std::size_t n = std::min<std::size_t>(1, input_waiting());
  std::memcpy(buf, in_.data() + in_pos_, n);
  in_pos_ += n;
  return n;
}

std::size_t BufferedLine::transmit(const std::uint8_t* buf, std::size_t n) {
  if (!carrier_) return n;  // nobody there: the bytes go nowhere, as on a dead line
  if (output_pending() >= kOutputLimit) {
    flush();
    if (!carrier_) return n;
    if (output_pending() >= kOutputLimit) return 0;
  }
  std::size_t take = std::min(n, kOutputLimit - output_pending());
  codecs_.encode(buf, take, out_);
  return take;
}

bool BufferedLine::read_due() {
  if (--asks_until_clock_ > 0) return false;
  asks_until_clock_ = kAsksPerClockLook;
  std::uint64_t now = monotonic_ns();
  if (now - last_read_ns_ < kReadEveryNs) return false;
  last_read_ns_ = now;
  return true;
}

bool BufferedLine::take_input(const std::uint8_t* data, std::size_t n) {
  if (input_taken()) {
    in_.clear();
    in_pos_ = 0;
  }
  return codecs_.decode(data, n, in_, out_);
}

void BufferedLine::output_written(std::size_t n) {
  out_pos_ += n;
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ >= kOutputLimit) {
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
}

std::string BufferedLine::take_output() {
  std::string pending = out_.substr(out_pos_);
  out_.clear();
  out_pos_ = 0;
  return pending;
}

void BufferedLine::put_back_output(const std::string& rest) { out_.insert(out_pos_, rest); }

void BufferedLine::drop_carrier() {
  if (!carrier_) return;
  carrier_ = false;
  in_.clear();
  in_pos_ = 0;
  out_.clear();
  out_pos_ = 0;
  tell_carrier_lost();
}

}  // namespace host
