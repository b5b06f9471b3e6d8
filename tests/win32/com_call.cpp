/*
 * Turns the list of port pairs from the environment into names, and plays the caller on one of
 * those ports. pump() does all the reading: what arrives goes to both received_ and the screen,
 * and the three waits call it until their condition holds or time runs out. Once closed_ is set,
 * nothing more is read or sent.
 */
#include "tests/win32/com_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace tavro::test {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// "COM40:COM41,COM42:COM43" gives two pairs, the door's end first in each. A piece without a colon
// is skipped, and an unset variable leaves no pairs, so ready() is false.
ComPairs::ComPairs() {
  const char* setting = std::getenv("TAVRO_TEST_COM_PAIRS");
  std::string text = setting ? setting : "";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t comma = text.find(',', at);
    std::string pair = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (std::size_t colon = pair.find(':'); colon != std::string::npos) {
      pairs_.emplace_back(pair.substr(0, colon), pair.substr(colon + 1));
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
}

std::string ComPairs::why_not() const {
  return "no null-modem COM pairs: these tests run through tests/win32/com_pairs.py, which the Windows test run "
         "puts before them";
}

PortCaller::PortCaller(const std::string& port) {
  // Ports above COM9 open only with this device prefix.
  std::wstring path = L"\\\\.\\" + std::wstring(port.begin(), port.end());
  port_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port_ == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open " << port << " (error " << GetLastError() << ")";
    closed_ = true;
    return;
  }
  // Reads return at once with what waits.
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
  SetCommTimeouts(port_, &timeouts);
}

PortCaller::~PortCaller() { hang_up(); }

// False means the line is closed; a quiet line sleeps `ms` and still returns true.
bool PortCaller::pump(int ms) {
  if (closed_) return false;
  char buf[4096];
  DWORD n = 0;
  if (!ReadFile(port_, buf, sizeof buf, &n, nullptr)) {
    closed_ = true;
    return false;
  }
  if (n == 0) {
    Sleep(static_cast<DWORD>(ms));  // the port has no wait of its own under wine
    return true;
  }
  std::string text(buf, n);
  received_ += text;
  screen.feed(text);
  return true;
}

bool PortCaller::wait_for(const std::string& text, int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!screen.contains(text)) {
    if (Clock::now() >= deadline || !pump(5)) return screen.contains(text);
  }
  return true;
}

// `n` counts from the port's opening, not from this call.
bool PortCaller::wait_for_bytes(std::size_t n, int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (received_.size() < n) {
    if (Clock::now() >= deadline || !pump(5)) return received_.size() >= n;
  }
  return true;
}

// Only a failed read reveals that the far end went, so this keeps reading.
bool PortCaller::wait_closed(int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!closed_ && Clock::now() < deadline) pump(5);
  return closed_;
}

void PortCaller::send(const std::string& keys) {
  std::size_t done = 0;
  while (!closed_ && done < keys.size()) {
    DWORD w = 0;
    if (!WriteFile(port_, keys.data() + done, static_cast<DWORD>(keys.size() - done), &w, nullptr)) break;
    done += w;
  }
}

// Resetting the handle lets the destructor call this again after a test's own hang-up without
// closing it twice.
void PortCaller::hang_up() {
  if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  closed_ = true;
}

}  // namespace tavro::test
