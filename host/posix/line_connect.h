// The wait of `connect:`: the door dials the BBS's port, and the whole of it
// (finding the name's addresses and trying each) is one wait of at most
// kConnectTimeoutMs, which SIGTERM, SIGINT or SIGHUP ends at once.  The
// clock it waits on is handed in, so that a test can run the wait on time
// of its own.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A BBS that started the door is already listening: an answer takes
// milliseconds, and one that never comes must not hold the node.
constexpr int kConnectTimeoutMs = 10'000;
// An address that has not answered in this long gets company: the next
// one is tried beside it, so one that never answers cannot use up the
// wait of those after it.
constexpr int kNextAddressMs = 500;

class ConnectClock {
 public:
  virtual ~ConnectClock() = default;
  virtual std::uint64_t now_ms() = 0;
  // ppoll for at most timeout_ms, with `mask` the signal mask meanwhile.
  virtual int wait(pollfd* fds, nfds_t n, int timeout_ms, const sigset_t* mask) = 0;
};

// The real one: the monotonic clock and ppoll.
ConnectClock& real_connect_clock();

struct ConnectAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Connects to the first of `addresses` to answer before the clock reaches
// deadline_ms, trying them in order, each kNextAddressMs after the one
// before (or at once when it failed).  The end signals are to be blocked,
// `mask` being the mask to wait with.  The connected socket, or -1 with
// `error` saying why: "nothing listens there", "no answer", or the end
// signal that came ("SIGTERM came").
int connect_first(const std::vector<ConnectAddress>& addresses, ConnectClock& clock, std::uint64_t deadline_ms,
                  const sigset_t* mask, std::string& error);

}  // namespace host
