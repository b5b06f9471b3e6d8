// connect:'s wait over several addresses, on a clock of the test's own: a
// name with four addresses that never answer is one wait of ten seconds,
// not ten each, and one that never answers does not keep the next from
// being tried.
#include "host/posix/line_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Moves only when the wait finds nothing: then by the whole time asked.
// The system gets a moment of real time first, for an answer on its way
// from a port of this machine.
class StepClock : public host::ConnectClock {
 public:
  std::uint64_t now_ms() override { return now_; }
  int wait(pollfd* fds, nfds_t n, int timeout_ms, const sigset_t*) override {
    int ready = ::poll(fds, n, std::min(timeout_ms, 200));
    if (ready == 0) now_ += static_cast<std::uint64_t>(timeout_ms);
    return ready;
  }

 private:
  std::uint64_t now_ = 1'000'000;
};

// A listening port of 127.0.0.1: one that answers, or one whose queue is
// full (a connection made and never taken), to which no attempt is answered.
class Port {
 public:
  explicit Port(bool answers) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in& a = reinterpret_cast<sockaddr_in&>(address_.address);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address_.length = sizeof a;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), address_.length), 0);
    EXPECT_EQ(::listen(listener_, answers ? 8 : 0), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &address_.length), 0);
    if (!answers) {
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&a), address_.length), 0);
    }
  }
  ~Port() {
    if (filler_ >= 0) ::close(filler_);
    ::close(listener_);
  }
  const host::ConnectAddress& address() const { return address_; }
  // Closed: nothing listens there.
  void close_listener() {
    ::close(listener_);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  host::ConnectAddress address_;
};

TEST(ConnectWait, EveryAddressSharesOneWait) {
  struct Case {
    const char* what;
    std::string pattern;  // per address: s silent, a answering, r refusing
    std::string error;    // empty: connected
    std::uint64_t took_ms;
  };
  const Case cases[] = {
      {"four that never answer", "ssss", "no answer", host::kConnectTimeoutMs},
      {"three silent, then one that answers", "sssa", "", 3 * host::kNextAddressMs},
      {"one refusing, then one that answers", "ra", "", 0},
      {"only refusals", "rr", "nothing listens there (connection refused)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Port>> ports;
    std::vector<host::ConnectAddress> addresses;
    for (char kind : c.pattern) {
      ports.push_back(std::make_unique<Port>(kind != 's'));
      if (kind == 'r') ports.back()->close_listener();
      addresses.push_back(ports.back()->address());
    }
    StepClock clock;
    const std::uint64_t start = clock.now_ms();
    sigset_t none;
    sigemptyset(&none);
    std::string error;
    int fd = host::connect_first(addresses, clock, start + host::kConnectTimeoutMs, &none, error);
    EXPECT_EQ(clock.now_ms() - start, c.took_ms);
    if (c.error.empty()) {
      EXPECT_GE(fd, 0) << error;
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, c.error);
    }
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace
