// The Windows tests' side of a COM port line: the null-modem pairs that
// com_pairs.py made for the test (TAVRO_TEST_COM_PAIRS), and a caller on a
// pair's far end whose screen is a terminal's.  Under wine a port's far end
// closing is the one hang-up a pair carries (it has no modem lines).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/win32/bbs_call.h"

namespace tavro::test {

class ComPairs {
 public:
  ComPairs();
  // False when the test runs without com_pairs.py: why_not() says so.
  bool ready() const { return !pairs_.empty(); }
  std::string why_not() const;
  // Pair `i`'s two ports ("COM40"): the door's end and the caller's.
  const std::string& door_end(std::size_t i) const { return pairs_.at(i).first; }
  const std::string& caller_end(std::size_t i) const { return pairs_.at(i).second; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

class PortCaller : public RemoteCaller {
 public:
  // Opens `port` ("COM41"); a port that cannot be opened fails the test.
  explicit PortCaller(const std::string& port);
  ~PortCaller() override;
  PortCaller(const PortCaller&) = delete;
  PortCaller& operator=(const PortCaller&) = delete;

  bool wait_for(const std::string& text, int seconds = 30) override;
  void send(const std::string& keys) override;
  // Reads until `n` bytes came in all (true) or `seconds` pass.
  bool wait_for_bytes(std::size_t n, int seconds = 10);
  // Reads until the far end is gone (true) or `seconds` pass.
  bool wait_closed(int seconds = 30);
  // Closes the port: the far end's line goes.
  void hang_up();
  const std::string& received() const { return received_; }

 private:
  bool pump(int ms);
  HANDLE port_ = INVALID_HANDLE_VALUE;
  bool closed_ = false;
  std::string received_;
};

}  // namespace tavro::test
