// Waiting on a line over a real descriptor.  Such a line reads its
// descriptor on the host's own clock, at most once a millisecond, so a test
// of it waits on that clock: until what it waits for has come, or for a time
// far beyond the pace of any build.  A count of asks is no measure: an
// optimised build asks thousands of times in the millisecond before a read,
// a sanitized one or one under an emulator a few.
#pragma once

#include <sys/ioctl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "host/line.h"

namespace line_wait {

constexpr std::chrono::seconds kPatience{10};

// Calls `done` until it is true (true), or until `patience` has passed
// (false).
template <typename Done>
bool until(Done done, std::chrono::steady_clock::duration patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// What the line gives at one ask, added to `keys`; how many it gave.
inline std::size_t take(host::Line& line, std::string& keys) {
  std::uint8_t buf[256];
  std::size_t n = line.receive(buf, sizeof buf);
  keys.append(reinterpret_cast<char*>(buf), n);
  return n;
}

// The keys the line gives until `count` of them have come, and those it
// holds beyond them; fewer when the patience runs out first.
inline std::string receive_keys(host::Line& line, std::size_t count) {
  std::string keys;
  until([&] {
    take(line, keys);
    return keys.size() >= count;
  });
  while (take(line, keys) > 0) {
  }
  return keys;
}

// The bytes waiting on `fd` that nobody has read yet.
inline int unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace line_wait
