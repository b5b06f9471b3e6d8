#include "pc/backend/host.h"

namespace pc::backend {

namespace {

// Puts fd in the first free slot; a full table leaves it out.
void add_fd(int* slots, int n, int fd) {
  for (int i = 0; i < n; ++i) {
    if (slots[i] < 0) {
      slots[i] = fd;
      return;
    }
  }
}

void remove_fd(int* slots, int n, int fd) {
  for (int i = 0; i < n; ++i) {
    if (slots[i] == fd) slots[i] = -1;
  }
}

}  // namespace

void Host::add_wake_fd(int fd) { add_fd(wake_fds_, kMaxWakeFds, fd); }
void Host::remove_wake_fd(int fd) { remove_fd(wake_fds_, kMaxWakeFds, fd); }
void Host::add_writable_fd(int fd) { add_fd(writable_fds_, kMaxWritableFds, fd); }
void Host::remove_writable_fd(int fd) { remove_fd(writable_fds_, kMaxWritableFds, fd); }

void Host::wait_until(std::uint64_t deadline_ns) {
  std::uint64_t now = clock_.now_ns();
  if (deadline_ns > now && clock_.is_virtual()) clock_.advance(deadline_ns - now);
}

// A host that cannot tell says nothing: the program goes on as it would.
std::string Host::missing_console() const { return {}; }

void Host::write_error(const char*, std::size_t) {}

void Host::log_error(const char* data, std::size_t n) {
  if (console_ && console_->showing()) {
    held_log_.append(data, n);
    return;
  }
  flush_log();
  write_error(data, n);
}

void Host::flush_log() {
  if (held_log_.empty()) return;
  std::string held;
  held.swap(held_log_);
  write_error(held.data(), held.size());
}

}  // namespace pc::backend
