/*
 * Typed bytes queue up until receive drains them, and what the program sends goes through transmit
 * into a byte log and, while the carrier is up, into the terminal model. Typing, hanging up and a
 * CTS change raise a wake flag that take_wake hands over once. A dropped DTR clears the carrier
 * without raising that flag.
 */
#include "tests/support/caller.h"

#include <gtest/gtest.h>

namespace tavro::test {

void Caller::type(std::string_view bytes) {
  if (!on_line()) {
    ADD_FAILURE() << "the caller is not on line in this session";
    return;
  }
  pending_ += bytes;
  wake_ = true;
}

void Caller::hang_up() {
  if (!carrier_) return;
  carrier_ = false;
  wake_ = true;
}

void Caller::set_cts(bool on) {
  if (cts_ == on) return;
  cts_ = on;
  wake_ = true;
}

bool Caller::take_wake() {
  bool w = wake_;
  wake_ = false;
  return w;
}

std::size_t Caller::receive(std::uint8_t* buf, std::size_t max) {
  if (!carrier_) {
    pending_.clear();  // nobody is there to have typed it
    return 0;
  }
  std::size_t n = pending_.size() < max ? pending_.size() : max;
  for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(pending_[i]);
  pending_.erase(0, n);
  return n;
}

std::size_t Caller::transmit(const std::uint8_t* buf, std::size_t n) {
  // With a budget of 10, a 25-byte send takes 10 and returns 10; the next returns 0 until new_wait
  // refills the budget.
  if (n > budget_) n = budget_;
  if (budget_ != kUnlimited) budget_ -= n;
  std::string_view bytes(reinterpret_cast<const char*>(buf), n);
  received_ += bytes;
  if (carrier_) screen_.feed(bytes);  // after hanging up the bits go to an idle modem
  unflushed_ += n;
  return n;
}

void Caller::flush() {
  if (unflushed_ > 0) ++writes_;
  unflushed_ = 0;
}

std::uint8_t Caller::modem_status() {
  if (!carrier_) return cts_ ? pc::backend::modem::kCts : 0;
  return static_cast<std::uint8_t>(pc::backend::modem::kDcd | pc::backend::modem::kDsr |
                                   (cts_ ? pc::backend::modem::kCts : 0));
}

void Caller::set_modem_control(bool dtr, bool rts) {
  if (dtr_ && !dtr) {
    ++dtr_drops_;
    carrier_ = false;
  }
  dtr_ = dtr;
  rts_ = rts;
}

}  // namespace tavro::test
