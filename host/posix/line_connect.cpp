// `connect:[HOST:]PORT`: the door dials out to its caller.  Some BBSes start
// a socket door by listening on a local port of their own and waiting for
// the door to connect back; the connection they accept is the caller's.
// HOST is 127.0.0.1 unless given (a name, digits, or [::1]); telnet is
// spoken unless the setting says raw.  A connection that cannot be made in
// ten seconds, name lookup and every address included, is an error before
// the session starts, as a listening port that cannot be had is, and so is
// SIGTERM, SIGINT or SIGHUP during that wait.  Only a BBS dials a door so,
// and the terminal it runs the door on (its controlling terminal, its
// standard I/O) is the BBS's, whose output may well reach the caller: never
// the sysop's view.
#include "host/posix/line_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/posix/line_socket.h"
#include "host/posix/raw_terminal.h"

namespace host {

namespace {

std::string reason(int error) {
  if (error == ECONNREFUSED) return "nothing listens there (connection refused)";
  if (error == ETIMEDOUT) return "no answer";
  return std::strerror(error);
}

class RealConnectClock : public ConnectClock {
 public:
  std::uint64_t now_ms() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
  }
  int wait(pollfd* fds, nfds_t n, int timeout_ms, const sigset_t* mask) override {
    timespec t{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    return ppoll(fds, n, &t, mask);
  }
};

// A name lookup on a thread of its own: getaddrinfo cannot be interrupted,
// and a name server that never answers must not hold the door past its
// wait nor past a signal.  The thread owns its share of the record; when
// the door has given up, the last of the two to let go frees it.
struct Lookup {
  std::mutex mu;
  int rc = EAI_AGAIN;
  addrinfo* found = nullptr;
  int done[2] = {-1, -1};  // a pipe: a byte when the answer is in
  ~Lookup() {
    if (found) freeaddrinfo(found);
    for (int fd : done) {
      if (fd >= 0) ::close(fd);
    }
  }
};

std::vector<ConnectAddress> addresses_of(const addrinfo* list) {
  std::vector<ConnectAddress> out;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ConnectAddress c;
    std::memcpy(&c.address, a->ai_addr, a->ai_addrlen);
    c.length = a->ai_addrlen;
    out.push_back(c);
  }
  return out;
}

// The addresses of `name`, found before the clock reaches deadline_ms; on
// failure none, and `error` says why.
std::vector<ConnectAddress> resolve(const std::string& name, const std::string& shown, int port,
                                    std::uint64_t deadline_ms, const sigset_t* mask, std::string& error) {
  // Digits need no name server: no thread, no wait.
  ConnectAddress digits;
  auto& v4 = reinterpret_cast<sockaddr_in&>(digits.address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(digits.address);
  if (inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    digits.length = sizeof v4;
    return {digits};
  }
  if (inet_pton(AF_INET6, name.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    digits.length = sizeof v6;
    return {digits};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  auto lookup = std::make_shared<Lookup>();
  if (pipe2(lookup->done, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot look up the address ") + shown + ": " + std::strerror(errno);
    return {};
  }
  try {
    // The thread is made while the end signals are blocked, and keeps them
    // so: they come to the waiting thread.
    std::thread([lookup, name, service, hints] {
      addrinfo* list = nullptr;
      int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
      std::lock_guard<std::mutex> hold(lookup->mu);
      lookup->rc = rc;
      lookup->found = list;
      char byte = 1;
      [[maybe_unused]] ssize_t put = ::write(lookup->done[1], &byte, 1);
    }).detach();
  } catch (const std::system_error& e) {
    error = std::string("cannot look up the address ") + shown + ": " + e.what();
    return {};
  }
  ConnectClock& clock = real_connect_clock();
  for (;;) {
    if (int sig = end_signal()) {
      error = std::string(signal_name(sig)) + " came while looking up the address " + shown;
      return {};
    }
    std::uint64_t now = clock.now_ms();
    if (now >= deadline_ms) {
      error = "cannot find the address " + shown + ": no answer within " + std::to_string(kConnectTimeoutMs / 1000) +
              " seconds";
      return {};
    }
    pollfd p{lookup->done[0], POLLIN, 0};
    if (clock.wait(&p, 1, static_cast<int>(deadline_ms - now), mask) > 0) break;
  }
  std::lock_guard<std::mutex> hold(lookup->mu);
  if (lookup->rc != 0) {
    error = "cannot find the address " + shown + ": " + gai_strerror(lookup->rc);
    return {};
  }
  return addresses_of(lookup->found);
}

// One address's attempt, begun: the socket, connected or on its way, or -1
// with `error` set.
int begin_connect(const ConnectAddress& a, bool& connected, int& error) {
  connected = false;
  int fd = socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
    connected = true;
    return fd;
  }
  if (errno == EINPROGRESS) return fd;
  error = errno;
  ::close(fd);
  return -1;
}

class ConnectLine : public SocketLine {
 public:
  using SocketLine::SocketLine;
  bool uses_terminal(int fd) const override {
    if (!isatty(fd)) return false;
    if (tcgetsid(fd) != -1) return true;  // the controlling terminal
    for (int own : {0, 1, 2}) {
      if (same_terminal(fd, own)) return true;
    }
    return false;
  }
};

}  // namespace

ConnectClock& real_connect_clock() {
  static RealConnectClock clock;
  return clock;
}

int connect_first(const std::vector<ConnectAddress>& addresses, ConnectClock& clock, std::uint64_t deadline_ms,
                  const sigset_t* mask, std::string& error) {
  std::vector<pollfd> trying;
  std::size_t next = 0;
  std::uint64_t next_at = clock.now_ms();
  int last_error = ECONNREFUSED;
  auto give_up = [&trying](int keep) {
    for (const pollfd& p : trying) {
      if (p.fd != keep) ::close(p.fd);
    }
  };
  for (;;) {
    if (int sig = end_signal()) {
      give_up(-1);
      error = std::string(signal_name(sig)) + " came";
      return -1;
    }
    std::uint64_t now = clock.now_ms();
    // The next address, when the ones tried have failed or had their time.
    while (next < addresses.size() && (trying.empty() || now >= next_at)) {
      bool connected = false;
      int fd = begin_connect(addresses[next++], connected, last_error);
      if (fd < 0) continue;
      if (connected) {
        give_up(fd);
        return fd;
      }
      trying.push_back({fd, POLLOUT, 0});
      next_at = now + kNextAddressMs;
    }
    if (trying.empty()) {
      error = reason(last_error);
      return -1;
    }
    if (now >= deadline_ms) {
      give_up(-1);
      error = reason(ETIMEDOUT);
      return -1;
    }
    std::uint64_t until = deadline_ms;
    if (next < addresses.size() && next_at < until) until = next_at;
    int ready = clock.wait(trying.data(), trying.size(), static_cast<int>(until - now), mask);
    if (ready < 0 && errno != EINTR) {
      give_up(-1);
      error = std::strerror(errno);
      return -1;
    }
    if (ready <= 0) continue;
    // Of those that answered, the first in order.
    for (std::size_t i = 0; i < trying.size();) {
      if (!trying[i].revents) {
        i++;
        continue;
      }
      int result = 0;
      socklen_t len = sizeof result;
      if (getsockopt(trying[i].fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
      if (result == 0) {
        int fd = trying[i].fd;
        give_up(fd);
        return fd;
      }
      last_error = result;
      ::close(trying[i].fd);
      trying.erase(trying.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

std::unique_ptr<Line> make_connect_line(const std::string& address, int port, const LineOptions& options,
                                        std::string& error) {
  const std::string host_part = address.empty() ? "127.0.0.1" : address;
  std::string name = host_part;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  ConnectClock& clock = real_connect_clock();
  const std::uint64_t deadline = clock.now_ms() + kConnectTimeoutMs;
  // The signals that end the program are held back but inside the waits,
  // so that one coming just before a wait still ends it.
  sigset_t ends, before;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  sigaddset(&ends, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ends, &before);
  int fd = -1;
  std::vector<ConnectAddress> found = resolve(name, host_part, port, deadline, &before, error);
  if (!found.empty()) {
    std::string why;
    fd = connect_first(found, clock, deadline, &before, why);
    if (fd < 0) {
      const std::string where = host_part + " port " + std::to_string(port);
      error = end_signal() ? why + " while connecting to " + where : "cannot connect to " + where + ": " + why;
    }
  } else if (error.empty()) {
    error = "cannot find the address " + host_part + ": it has none";
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return nullptr;
  make_nonblocking(fd);
  return std::make_unique<ConnectLine>(socket_setup(fd, options, true));
}

}  // namespace host
