/*
 * Keeps descriptors in fixed tables where a negative slot is free, supplies a base wait that only
 * steps a virtual clock, and holds log text back while the console is showing.
 */
#include "pc/host.h"

namespace pc::host {

void Host::add_wake_fd(int fd) {
  for (int& w : wake_fds_) {
    if (w < 0) {
      w = fd;
      return;
    }
  }
}

void Host::remove_wake_fd(int fd) {
  for (int& w : wake_fds_) {
    if (w == fd) w = -1;
  }
}

void Host::add_writable_fd(int fd) {
  for (int& w : writable_fds_) {
    if (w < 0) {
      w = fd;
      return;
    }
  }
}

void Host::remove_writable_fd(int fd) {
  for (int& w : writable_fds_) {
    if (w == fd) w = -1;
  }
}

void Host::wait_until(std::uint64_t deadline_ns) {
  std::uint64_t now = clock_.now_ns();
  // A deadline already past must not reach the unsigned subtraction, which would wrap to a huge
  // step.
  if (deadline_ns > now && clock_.is_virtual()) clock_.advance(deadline_ns - now);
}

void Host::write_error(const char*, std::size_t) {}

void Host::log_error(const char* data, std::size_t n) {
  if (console_ && console_->showing()) {
    held_log_.append(data, n);
    return;
  }
  // Held text goes out first, so the log keeps its order.
  flush_log();
  write_error(data, n);
}

void Host::flush_log() {
  if (held_log_.empty()) return;
  std::string held;
  held.swap(held_log_);
  write_error(held.data(), held.size());
}

}  // namespace pc::host
