// `socket:HANDLE` and DOOR32.SYS's comm type 2 on Windows: the caller's
// SOCKET, inherited from the BBS.  Winsock documents sockets as inheritable
// handles, but a layered provider between the door and the network may
// leave an inherited handle unfit for Winsock calls (under wine, send()
// on one fails although recv() works), and WSADuplicateSocket is the way
// it gives for handing a socket to another process.  So the line runs on a
// duplicate made in the door's own process, and on the handle itself only
// when no duplicate can be had.  Neither goes on to the sysop's shell; the
// duplicate is closed at the end, the BBS's handle left to the BBS.
#include "host/win32/line_socket.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "host/buffered_line.h"
#include "host/real_clock.h"
#include "host/win32/win32_host.h"

namespace host {

namespace {

// At the end, buffered output gets this long to reach a caller who is
// still there; after the console asked the program to end, a moment.
constexpr std::uint64_t kFinalFlushMs = 2000;
constexpr std::uint64_t kFinalFlushAfterEndMs = 200;

class SocketLine : public BufferedLine {
 public:
  // `owns`: the socket is the door's own, closed at the end.
  SocketLine(SOCKET sock, bool owns, const LineOptions& options)
      : BufferedLine(!options.raw, options.negotiated, options.utf8), sock_(sock), owns_(owns) {
    event_ = WSACreateEvent();
    WSAEventSelect(sock_, event_, FD_READ | FD_WRITE | FD_CLOSE);
    BOOL one = TRUE;
    // Each flush is an answer the caller waits for: none may wait for an
    // acknowledgement first.
    setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  }

  ~SocketLine() override {
    if (carrier_ && output_pending() > 0) {
      std::uint64_t deadline = monotonic_ns() / 1'000'000 + (end_signal() ? kFinalFlushAfterEndMs : kFinalFlushMs);
      for (;;) {
        flush();
        if (!carrier_ || output_pending() == 0) break;
        std::uint64_t now = monotonic_ns() / 1'000'000;
        if (now >= deadline) break;
        WSAWaitForMultipleEvents(1, &event_, FALSE, static_cast<DWORD>(deadline - now), FALSE);
        WSANETWORKEVENTS seen;
        WSAEnumNetworkEvents(sock_, event_, &seen);
      }
    }
    WSAEventSelect(sock_, nullptr, 0);
    WSACloseEvent(event_);
    if (owns_) closesocket(sock_);
  }

  void flush() override {
    while (carrier_ && output_pending() > 0) {
      int w = ::send(sock_, output_data(), static_cast<int>(std::min<std::size_t>(output_pending(), 1 << 20)), 0);
      if (w == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) break;  // FD_WRITE tells when there is room
        drop_carrier();                                  // a reset, an aborted connection
        return;
      }
      output_written(static_cast<std::size_t>(w));
    }
  }

  std::uint8_t modem_status() override {
    if (carrier_ && rts_ && input_taken()) read_input();
    if (carrier_ && !rts_) watch_hang_up();
    if (!carrier_) return pc::backend::modem::kCts;
    return pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts;
  }

  void set_modem_control(bool dtr, bool rts) override {
    if (dtr_ && !dtr && carrier_) {
      flush();
      // The caller sees the connection close even while the BBS still
      // holds its own handle on it.
      shutdown(sock_, SD_BOTH);
      drop_carrier();
    }
    dtr_ = dtr;
    rts_ = rts;
  }

  // The event stands for input, room to write and the end alike; a gone
  // caller's, or input the PC will not take now, must not end a wait.
  int wake_fd() const override { return carrier_ && rts_ ? handle_number(event_) : -1; }
  int writable_fd() const override { return carrier_ && output_pending() > 0 ? handle_number(event_) : -1; }

 private:
  // Resets the event; Winsock sets it again after a recv() that left bytes
  // unread, so nothing waiting is slept through.
  void note_events() {
    WSANETWORKEVENTS seen{};
    if (WSAEnumNetworkEvents(sock_, event_, &seen) == 0 && (seen.lNetworkEvents & FD_CLOSE)) closed_ = true;
  }

  void read_input() override {
    if (hangup_signalled()) {
      drop_carrier();
      return;
    }
    if (!read_due()) return;
    note_events();
    std::uint8_t chunk[kReadChunk];
    int n = ::recv(sock_, reinterpret_cast<char*>(chunk), sizeof chunk, 0);
    if (n == 0 || (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)) {
      drop_carrier();  // the caller hung up, or the connection was reset
      return;
    }
    if (n == SOCKET_ERROR) {
      if (closed_) drop_carrier();  // closed with nothing left to read
      return;
    }
    if (take_input(chunk, static_cast<std::size_t>(n))) flush();
  }

  // While the PC takes no more, the caller's bytes stay unread; the end of
  // the connection drops the carrier as soon as Winsock tells it (under
  // wine only once the bytes before it are read, when the PC takes input
  // again, or when a write to the gone caller fails).
  void watch_hang_up() {
    if (!read_due()) return;
    note_events();
    if (closed_) drop_carrier();
  }

  SOCKET sock_;
  bool owns_;
  WSAEVENT event_;
  bool closed_ = false;  // FD_CLOSE came: what is left is read, then the carrier drops
};

// The handed socket as one of the door's own; INVALID_SOCKET when Winsock
// will not duplicate it.
SOCKET duplicate_socket(SOCKET handed) {
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(handed, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

bool start_winsock(std::string& error) {
  static int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) error = "Winsock cannot be started: " + winsock_error_text(started);
  return started == 0;
}

std::string winsock_error_text(int code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  std::string out;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') continue;
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  }
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

std::unique_ptr<Line> make_owned_socket_line(SOCKET sock, const LineOptions& options) {
  SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
  return std::make_unique<SocketLine>(sock, true, options);
}

std::unique_ptr<Line> make_socket_line(int number, const LineOptions& options, std::string& error) {
  if (!start_winsock(error)) return nullptr;
  const std::string name = "handle " + std::to_string(number);
  auto handed = static_cast<SOCKET>(static_cast<std::uintptr_t>(static_cast<unsigned>(number)));
  SOCKET own = duplicate_socket(handed);
  SOCKET sock = own != INVALID_SOCKET ? own : handed;
  int type = 0, type_len = sizeof type;
  if (getsockopt(sock, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &type_len) != 0) {
    error = name + " is not a socket";
    if (own != INVALID_SOCKET) closesocket(own);
    return nullptr;
  }
  // A caller's line is a byte stream: a datagram socket would lose and
  // reorder what either side sends.
  if (type != SOCK_STREAM) {
    error = name + " is not a stream socket (a datagram socket is no caller's line)";
    if (own != INVALID_SOCKET) closesocket(own);
    return nullptr;
  }
  sockaddr_storage peer{};
  int peer_len = sizeof peer;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
    error = name + " is not a connected socket";
    if (own != INVALID_SOCKET) closesocket(own);
    return nullptr;
  }
  // Not for the sysop's shell: the caller stays the door's.
  SetHandleInformation(reinterpret_cast<HANDLE>(handed), HANDLE_FLAG_INHERIT, 0);
  if (own != INVALID_SOCKET) return make_owned_socket_line(own, options);
  return std::make_unique<SocketLine>(handed, false, options);
}

}  // namespace host
