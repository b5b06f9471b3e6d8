// A small Windows BBS for the tests: it starts the door as a Windows BBS
// does.  It listens on 127.0.0.1, takes telnet callers, negotiates with each
// (it will echo and suppress go-ahead, binary both ways), gives the caller
// the first free node, writes that node's DOOR32.SYS with comm type 2 and
// the caller's connected SOCKET on line 2, made inheritable, and starts the
// door with CreateProcess, handles inherited, in a console of its own:
//
//   <door> tavro.cfg --dropfile <game>\node<N>\DOOR32.SYS
//
// in the game folder, so every node shares one configuration and one set of
// game files.  When the door ends the BBS closes the caller's line.
//
//   test_bbs --door PATH --game DIR [--port N] [--nodes N] [--calls N]
//            [--name ALIAS]... [--com PORT [--synchronous]] [--kill-event NAME]
//
// With --com the caller is on a COM port instead, as on a BBS that answers
// a modem: the BBS opens the port (for overlapped I/O, or synchronous I/O
// with --synchronous), writes node 1's DOOR32.SYS with comm type 1 and the
// port's HANDLE on line 2, made inheritable, starts the door the same way,
// and closes the port when the door ends; one call, then it ends.
//
// --port 0 (the default) takes any free port.  The k-th caller is known by
// the k-th --name ("Caller k" past them).  After --calls calls the BBS takes
// no more and ends once they have ended; without it, it runs until it is
// killed.  A caller who finds every node busy is told so and let go.  Each
// time the named event of --kill-event is set, the BBS ends one running door
// with TerminateProcess (exit code 9), as a BBS does when a node's time is up
// or the sysop kills the node.  What it does goes to standard output a line
// at a time (the port first), for the tests to read:
//
//   listening on 127.0.0.1 port P
//   node N: call K as ALIAS, door started
//   node N: door killed
//   node N: door ended, exit code C
//   node N: line closed
//   busy: no free node for call K
//
// Unlike a real BBS it asks no login and keeps no user base: the caller's
// name and the drop file's other fields are the tests' choice.
#include <winsock2.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Telnet's bytes (RFC 854) and the options the BBS offers.
namespace telnet {
constexpr unsigned char kIac = 255;   // interpret as command
constexpr unsigned char kDont = 254;  // refuse the peer's option
constexpr unsigned char kDo = 253;    // ask the peer to use an option
constexpr unsigned char kWont = 252;  // refuse to use an option
constexpr unsigned char kWill = 251;  // offer to use an option
constexpr unsigned char kSb = 250;    // subnegotiation begins
constexpr unsigned char kSe = 240;    // subnegotiation ends
constexpr unsigned char kBinary = 0;  // 8-bit data (RFC 856)
constexpr unsigned char kEcho = 1;    // the BBS echoes (RFC 857)
constexpr unsigned char kSga = 3;     // no go-ahead (RFC 858)
}  // namespace telnet

// How long the BBS waits for the caller's client to answer its offers.
constexpr DWORD kNegotiationMs = 5000;

struct Settings {
  std::string door;
  std::string game;
  int port = 0;
  int nodes = 1;
  int calls = 0;  // 0: no end
  std::vector<std::string> names;
  std::string com_port;
  bool synchronous_port = false;
  HANDLE kill_event = nullptr;
};

// The exit code a door ended by the BBS gets.
constexpr UINT kKilledExitCode = 9;

std::mutex g_out_mutex;

void say(const std::string& line) {
  std::lock_guard lock(g_out_mutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool send_all(SOCKET s, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    int n = ::send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Offers the options and reads the client's answers until each offer has
// one (or the time runs out: a client that speaks no telnet).  Anything the
// caller types meanwhile is dropped, as a BBS's login would take it.
void negotiate(SOCKET s) {
  using namespace telnet;
  const unsigned char offers[] = {kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kBinary, kIac, kWill, kBinary};
  send_all(s, std::string(reinterpret_cast<const char*>(offers), sizeof offers));
  bool answered[4] = {};  // ECHO, SGA, BINARY (their side), BINARY (ours)
  auto all = [&answered] { return answered[0] && answered[1] && answered[2] && answered[3]; };
  ULONGLONG deadline = GetTickCount64() + kNegotiationMs;
  enum { kData, kCommand, kOption, kSub, kSubIac } state = kData;
  unsigned char verb = 0;
  while (!all()) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    long left_ms = static_cast<long>(deadline - now);
    timeval wait{left_ms / 1000, (left_ms % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return;
    unsigned char buf[256];
    int n = ::recv(s, reinterpret_cast<char*>(buf), sizeof buf, 0);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      unsigned char b = buf[i];
      switch (state) {
        case kData:
          if (b == kIac) state = kCommand;
          break;
        case kCommand:
          if (b == kSb) {
            state = kSub;
          } else if (b >= kWill && b <= kDont) {
            verb = b;
            state = kOption;
          } else {
            state = kData;
          }
          break;
        case kOption:
          if (b == kEcho && (verb == kDo || verb == kDont)) answered[0] = true;
          if (b == kSga && (verb == kDo || verb == kDont)) answered[1] = true;
          if (b == kBinary && (verb == kWill || verb == kWont)) answered[2] = true;
          if (b == kBinary && (verb == kDo || verb == kDont)) answered[3] = true;
          state = kData;
          break;
        case kSub:
          if (b == kIac) state = kSubIac;
          break;
        case kSubIac:
          state = b == kSe ? kData : kSub;
          break;
      }
    }
  }
}

std::string door32_sys(int comm_type, unsigned long long handle, int call, const std::string& alias, int node) {
  // Comm type, handle, baud, BBS, record number, real name, alias, security,
  // minutes left, emulation (1: ANSI), node; CR LF as Windows writes.
  std::string lines[] = {std::to_string(comm_type),
                         std::to_string(handle),
                         "38400",
                         "Test BBS 1.0",
                         std::to_string(call),
                         alias,
                         alias,
                         "100",
                         "60",
                         "1",
                         std::to_string(node)};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

class Nodes {
 public:
  explicit Nodes(int count) : busy_(static_cast<std::size_t>(count), false) {}
  // The lowest free node (1-based), taken; 0 when all are busy.
  int take() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < busy_.size(); ++i) {
      if (!busy_[i]) {
        busy_[i] = true;
        return static_cast<int>(i) + 1;
      }
    }
    return 0;
  }
  void free(int node) {
    std::lock_guard lock(mutex_);
    busy_[static_cast<std::size_t>(node) - 1] = false;
  }

 private:
  std::mutex mutex_;
  std::vector<bool> busy_;
};

// Only one caller's socket is inheritable at a time, and only while its
// door starts: no door inherits another node's caller (it would hold that
// line open after its own door ended).
std::mutex g_inherit_mutex;

// Waits for the door on `node` to end, ending it when the kill event is
// set, and closes its process handle.
void wait_for_door(const Settings& settings, HANDLE process, int node) {
  HANDLE waits[] = {process, settings.kill_event};
  DWORD n = settings.kill_event ? 2 : 1;
  if (WaitForMultipleObjects(n, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    TerminateProcess(process, kKilledExitCode);
    say("node " + std::to_string(node) + ": door killed");
    WaitForSingleObject(process, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  say("node " + std::to_string(node) + ": door ended, exit code " + std::to_string(code));
}

// Writes the node's DOOR32.SYS with `comm_type` and `line` on line 2,
// starts the door in the game folder with `line` inheritable for that start
// only, and waits for its end.  `on` follows the call in the start's line.
void run_door(const Settings& settings, int comm_type, HANDLE line, int call, const std::string& alias, int node,
              const std::string& on) {
  namespace fs = std::filesystem;
  fs::path node_dir = fs::path(settings.game) / ("node" + std::to_string(node));
  std::error_code ec;
  fs::create_directories(node_dir, ec);
  fs::path drop = node_dir / "DOOR32.SYS";
  auto handle = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(line));
  std::ofstream(drop, std::ios::binary) << door32_sys(comm_type, handle, call, alias, node);

  std::wstring command = L"\"" + fs::path(settings.door).wstring() + L"\" tavro.cfg --dropfile \"" + drop.wstring() +
                         L"\"";
  std::wstring game = fs::path(settings.game).wstring();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started;
  {
    std::lock_guard lock(g_inherit_mutex);
    SetHandleInformation(line, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                             game.c_str(), &si, &pi);
    SetHandleInformation(line, HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) {
    say("node " + std::to_string(node) + ": cannot start the door (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  say("node " + std::to_string(node) + ": call " + std::to_string(call) + " as " + alias + on + ", door started");
  CloseHandle(pi.hThread);
  wait_for_door(settings, pi.hProcess, node);
}

// Runs one call on `node` to its end; the socket is closed on return.
void run_call(const Settings& settings, SOCKET s, int call, int node) {
  std::string alias = call <= static_cast<int>(settings.names.size())
                          ? settings.names[static_cast<std::size_t>(call) - 1]
                          : "Caller " + std::to_string(call);
  negotiate(s);
  run_door(settings, 2, reinterpret_cast<HANDLE>(s), call, alias, node, "");
  ::shutdown(s, SD_BOTH);
  ::closesocket(s);
  say("node " + std::to_string(node) + ": line closed");
}

// The one call on a COM port, to its end.
int run_com_call(const Settings& settings) {
  std::string alias = settings.names.empty() ? "Caller 1" : settings.names[0];
  std::wstring path = L"\\\\.\\" + std::wstring(settings.com_port.begin(), settings.com_port.end());
  HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            settings.synchronous_port ? 0 : FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    say("cannot open " + settings.com_port + " (error " + std::to_string(GetLastError()) + ")");
    return 1;
  }
  run_door(settings, 1, port, 1, alias, 1, " on " + settings.com_port);
  CloseHandle(port);
  say("node 1: line closed");
  return 0;
}

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--synchronous") {
      s.synchronous_port = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--door") {
      s.door = v;
    } else if (a == "--game") {
      s.game = v;
    } else if (a == "--port") {
      s.port = std::atoi(v.c_str());
    } else if (a == "--nodes") {
      s.nodes = std::atoi(v.c_str());
    } else if (a == "--calls") {
      s.calls = std::atoi(v.c_str());
    } else if (a == "--name") {
      s.names.push_back(v);
    } else if (a == "--com") {
      s.com_port = v;
    } else if (a == "--kill-event") {
      s.kill_event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, std::filesystem::path(v).wstring().c_str());
      if (!s.kill_event) return false;
    } else {
      return false;
    }
  }
  return !s.door.empty() && !s.game.empty() && s.nodes >= 1 && s.port >= 0 && s.port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fputs(
        "usage: test_bbs --door PATH --game DIR [--port N] [--nodes N] [--calls N] [--name ALIAS]...\n"
        "                [--com PORT [--synchronous]] [--kill-event NAME]\n",
        stderr);
    return 2;
  }
  // Lines end in LF alone, whatever reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  // The BBS's own standard handles stay its own: a door holding the pipe
  // the tests read would keep it open after the BBS ended.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (!settings.com_port.empty()) return run_com_call(settings);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<u_short>(settings.port));
  int len = sizeof at;
  if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    std::fprintf(stderr, "test_bbs: cannot listen on 127.0.0.1 port %d (error %d)\n", settings.port,
                 WSAGetLastError());
    return 1;
  }
  say("listening on 127.0.0.1 port " + std::to_string(ntohs(at.sin_port)));

  Nodes nodes(settings.nodes);
  std::vector<std::thread> calls;
  int call = 0;
  while (settings.calls == 0 || call < settings.calls) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    if (::select(0, &readable, nullptr, nullptr, nullptr) <= 0) break;
    SOCKET s;
    {
      // Accepted under the lock and made private at once, so no door that
      // starts meanwhile inherits it.
      std::lock_guard lock(g_inherit_mutex);
      s = ::accept(listener, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    ++call;
    int node = nodes.take();
    if (node == 0) {
      say("busy: no free node for call " + std::to_string(call));
      send_all(s, "All nodes are busy: call again later.\r\n");
      ::closesocket(s);
      continue;
    }
    calls.emplace_back([&settings, &nodes, s, call, node] {
      run_call(settings, s, call, node);
      nodes.free(node);
    });
  }
  for (auto& t : calls) t.join();
  ::closesocket(listener);
  WSACleanup();
  return 0;
}
