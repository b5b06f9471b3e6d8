// `connect:[HOST:]PORT` on Windows: the door dials the port where the BBS
// waits to hand it its caller.  HOST is 127.0.0.1 unless given (a name,
// digits, or [::1]); telnet is spoken unless the setting says raw.  The
// whole of it, the name's lookup and every address it has, is one wait of
// at most ten seconds, which the console's Ctrl-C, Ctrl-Break or closing
// ends at once; an address that has not answered in half a second gets
// the next one tried beside it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/line.h"
#include "host/win32/line_socket.h"
#include "host/real_clock.h"

namespace host {

namespace {

// A BBS that started the door is already listening: an answer takes
// milliseconds, and one that never comes must not hold the node.
constexpr std::uint64_t kConnectTimeoutMs = 10'000;
constexpr std::uint64_t kNextAddressMs = 500;
// What one wait can watch beside the end event.
constexpr std::size_t kMostTries = MAXIMUM_WAIT_OBJECTS - 1;

std::uint64_t now_ms() { return monotonic_ns() / 1'000'000; }

std::string reason(int code) {
  if (code == WSAECONNREFUSED) return "nothing listens there (connection refused)";
  if (code == WSAETIMEDOUT) return "no answer";
  return winsock_error_text(code);
}

// A name lookup on a thread of its own: getaddrinfo cannot be interrupted,
// and a name server that never answers must not hold the door past its
// wait nor past the console's end.  The thread holds its share of the
// record; the last of the two to let go frees it.
struct Lookup {
  std::mutex mu;
  int rc = WSATRY_AGAIN;
  addrinfo* found = nullptr;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Lookup() {
    if (found) freeaddrinfo(found);
    CloseHandle(done);
  }
};

struct Address {
  sockaddr_storage address{};
  int length = 0;
};

std::vector<Address> resolve(const std::string& name, const std::string& shown, int port, std::uint64_t deadline,
                             std::string& error) {
  auto lookup = std::make_shared<Lookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  std::thread([lookup, name, service, hints] {
    addrinfo* list = nullptr;
    int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
    std::lock_guard hold(lookup->mu);
    lookup->rc = rc;
    lookup->found = list;
    SetEvent(lookup->done);
  }).detach();
  HANDLE waits[2] = {end_event(), lookup->done};
  for (;;) {
    if (int sig = end_signal()) {
      error = std::string(signal_name(sig)) + " came while looking up the address " + shown;
      return {};
    }
    std::uint64_t now = now_ms();
    if (now >= deadline) {
      error = "cannot find the address " + shown + ": no answer within " + std::to_string(kConnectTimeoutMs / 1000) +
              " seconds";
      return {};
    }
    if (WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(deadline - now)) == WAIT_OBJECT_0 + 1) break;
  }
  std::lock_guard hold(lookup->mu);
  if (lookup->rc != 0) {
    error = "cannot find the address " + shown + ": " + winsock_error_text(lookup->rc);
    return {};
  }
  std::vector<Address> out;
  for (const addrinfo* a = lookup->found; a && out.size() < kMostTries; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address c;
    std::memcpy(&c.address, a->ai_addr, a->ai_addrlen);
    c.length = static_cast<int>(a->ai_addrlen);
    out.push_back(c);
  }
  return out;
}

struct Try {
  SOCKET sock;
  WSAEVENT event;
};

// Connects to the first of `addresses` to answer before `deadline`, in
// order, each kNextAddressMs after the one before (at once when it failed).
SOCKET connect_first(const std::vector<Address>& addresses, std::uint64_t deadline, std::string& error) {
  std::vector<Try> trying;
  std::size_t next = 0;
  std::uint64_t next_at = now_ms();
  int last_error = WSAECONNREFUSED;
  auto give_up = [&trying](SOCKET keep) {
    for (const Try& t : trying) {
      WSAEventSelect(t.sock, nullptr, 0);
      WSACloseEvent(t.event);
      if (t.sock != keep) closesocket(t.sock);
    }
    trying.clear();
  };
  for (;;) {
    if (int sig = end_signal()) {
      give_up(INVALID_SOCKET);
      error = std::string(signal_name(sig)) + " came";
      return INVALID_SOCKET;
    }
    std::uint64_t now = now_ms();
    while (next < addresses.size() && (trying.empty() || now >= next_at)) {
      const Address& a = addresses[next++];
      SOCKET s = WSASocketW(a.address.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
      if (s == INVALID_SOCKET) {
        last_error = WSAGetLastError();
        continue;
      }
      WSAEVENT event = WSACreateEvent();
      WSAEventSelect(s, event, FD_CONNECT);  // and the socket does not block
      if (connect(s, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 &&
          WSAGetLastError() != WSAEWOULDBLOCK) {
        last_error = WSAGetLastError();
        WSACloseEvent(event);
        closesocket(s);
        continue;
      }
      trying.push_back({s, event});
      next_at = now + kNextAddressMs;
    }
    if (trying.empty()) {
      error = reason(last_error);
      return INVALID_SOCKET;
    }
    if (now >= deadline) {
      give_up(INVALID_SOCKET);
      error = reason(WSAETIMEDOUT);
      return INVALID_SOCKET;
    }
    std::uint64_t until = deadline;
    if (next < addresses.size() && next_at < until) until = next_at;
    HANDLE waits[MAXIMUM_WAIT_OBJECTS];
    DWORD n = 0;
    waits[n++] = end_event();
    for (const Try& t : trying) waits[n++] = t.event;
    if (WaitForMultipleObjects(n, waits, FALSE, static_cast<DWORD>(until - now)) == WAIT_TIMEOUT) continue;
    // Of those that answered, the first in order.
    for (std::size_t i = 0; i < trying.size();) {
      WSANETWORKEVENTS seen{};
      if (WSAEnumNetworkEvents(trying[i].sock, trying[i].event, &seen) != 0 || !(seen.lNetworkEvents & FD_CONNECT)) {
        i++;
        continue;
      }
      if (seen.iErrorCode[FD_CONNECT_BIT] == 0) {
        SOCKET s = trying[i].sock;
        give_up(s);
        return s;
      }
      last_error = seen.iErrorCode[FD_CONNECT_BIT];
      WSAEventSelect(trying[i].sock, nullptr, 0);
      WSACloseEvent(trying[i].event);
      closesocket(trying[i].sock);
      trying.erase(trying.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace

std::unique_ptr<Line> make_connect_line(const std::string& address, int port, const LineOptions& options,
                                        std::string& error) {
  if (!start_winsock(error)) return nullptr;
  const std::string host_part = address.empty() ? "127.0.0.1" : address;
  std::string name = host_part;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const std::uint64_t deadline = now_ms() + kConnectTimeoutMs;
  std::vector<Address> found = resolve(name, host_part, port, deadline, error);
  if (found.empty()) {
    if (error.empty()) error = "cannot find the address " + host_part + ": it has none";
    return nullptr;
  }
  std::string why;
  SOCKET s = connect_first(found, deadline, why);
  if (s == INVALID_SOCKET) {
    const std::string where = host_part + " port " + std::to_string(port);
    error = end_signal() ? why + " while connecting to " + where : "cannot connect to " + where + ": " + why;
    return nullptr;
  }
  return make_owned_socket_line(s, options);
}

}  // namespace host
