/*
 * Runs a BBS process inside a job and plays telnet callers against it. TestBbs puts the process's
 * output on a pipe; a reader thread appends what arrives to a string under a mutex, and waiters
 * sleep on a condition variable until their text is there. BbsCaller connects to the port
 * announced in that output. It has no thread of its own, so its bytes are read, stripped of telnet
 * and fed to the screen only while one of its waits runs.
 */
#include "tests/win32/bbs_call.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"
#include "tests/support/session.h"

namespace tavro::test {

namespace fs = std::filesystem;

namespace {

// Telnet's bytes (RFC 854).
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3;

// The folder of this test program: the test BBS is built beside it, the
// door one folder up (tests/CMakeLists.txt).
fs::path here() {
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return fs::path(std::wstring(path, n)).parent_path();
}

// Keeps a path with spaces one argument. Windows file names cannot hold a quote, so none needs
// escaping.
std::wstring in_quotes(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

std::wstring widen(const std::string& s) { return fs::path(s).wstring(); }

// The test's environment with `more` added (a name given twice: the later).
std::wstring environment_with(const std::vector<std::string>& more) {
  std::wstring block;
  wchar_t* env = GetEnvironmentStringsW();
  // The block is a run of NUL-ended strings closed by an empty one, hence the step of length plus
  // one.
  for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    bool replaced = false;
    for (const auto& m : more) {
      // The '=' belongs to the compared name, so "TAVRO_COM1=" replaces TAVRO_COM1 but leaves
      // TAVRO_COM10. Case is ignored, as Windows does for variable names.
      std::wstring name = widen(m.substr(0, m.find('=') + 1));
      if (_wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0) replaced = true;
    }
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(env);
  for (const auto& m : more) block += widen(m) + L'\0';
  // The extra NUL is the empty string that ends the block for CreateProcessW.
  return block + L'\0';
}

// Pairs WSAStartup with WSACleanup. BbsCaller's constructor holds one as a static, so Winsock
// stays up from the first caller until the program exits.
struct Winsock {
  Winsock() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
  }
  ~Winsock() { WSACleanup(); }
};

}  // namespace

GameFolder::GameFolder(int max_moves) : path_(make_scratch_folder("tavro-bbs")) {
  Config config;
  config.max_moves = std::to_string(max_moves);
  // The BBS names each node's DOOR32.SYS on the door's command line.
  config.drop_file_path = "DOOR32.SYS";
  // The temporary stream closes at the end of the statement, so the file is complete before a BBS
  // can start on it.
  std::ofstream(file("tavro.cfg"), std::ios::binary) << config_bytes(config);
  std::ofstream(file("tavro.usr"), std::ios::binary) << "";
  std::ifstream ins(fs::path(TAVRO_SOURCE_DIR) / "demo" / "tavro.ins", std::ios::binary);
  std::ofstream(file("tavro.ins"), std::ios::binary) << ins.rdbuf();
}

GameFolder::~GameFolder() {
  std::error_code ec;
  // With ec a failed removal is not thrown out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string GameFolder::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failure on the way returns early with process_ null and no reader thread; wait_exit then gives
// -1 and the destructor skips what was not made.
TestBbs::TestBbs(const Launch& launch) {
  job_ = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // The job's handle is not inherited, so closing job_ closes the last one and ends the processes
  // in the job, even when the test program itself dies.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(&out_, &write_end, &inherit, 0)) {
    ADD_FAILURE() << "no pipe for the BBS's output";
    return;
  }
  // CreatePipe made both ends inheritable; the child is to get the write end alone.
  SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = in_quotes(here() / "test_bbs.exe") + L" --door " +
                         in_quotes(here().parent_path() / "tavro.exe") + L" --game " +
                         in_quotes(fs::path(launch.game)) + L" --nodes " + std::to_wstring(launch.nodes) +
                         L" --calls " + std::to_wstring(launch.calls);
  for (const auto& name : launch.names) command += L" --name \"" + widen(name) + L"\"";
  if (!launch.com_port.empty()) command += L" --com " + widen(launch.com_port);
  if (launch.synchronous_port) command += L" --synchronous";
  std::wstring env = environment_with(launch.env);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  // Suspended, so that the BBS is in the job before it runs and can start a door outside it.
  // CreateProcessW may write into the command line, which therefore must be a mutable buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                      widen(launch.game).c_str(), &si, &pi)) {
    ADD_FAILURE() << "cannot start the test BBS (error " << GetLastError() << ")";
    CloseHandle(write_end);
    return;
  }
  AssignProcessToJobObject(job_, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  // ReadFile reports the end of the output only when no write handle is left; with this copy open
  // read_output would never return.
  CloseHandle(write_end);
  process_ = pi.hProcess;
  // Started here and not in a member initialiser: mutex_, changed_ and output_ are declared after
  // reader_ and must exist before the thread uses them.
  reader_ = std::thread([this] { read_output(); });
}

TestBbs::~TestBbs() {
  // Closing the job ends the BBS and every door it started.
  if (job_) CloseHandle(job_);
  if (process_) {
    // The BBS runs with the game folder as its working directory, so it should be gone before the
    // folder is removed.
    WaitForSingleObject(process_, 10000);
    CloseHandle(process_);
  }
  // Once the processes are ended their write handles are closed, ReadFile fails and the thread
  // returns. out_ may be closed only after that.
  if (reader_.joinable()) reader_.join();
  if (out_) CloseHandle(out_);
}

void TestBbs::read_output() {
  char buf[1024];
  DWORD n = 0;
  // A read returns what is there, so a message may arrive in pieces; waiters therefore search the
  // whole output and not the latest piece.
  while (ReadFile(out_, buf, sizeof buf, &n, nullptr) && n > 0) {
    std::lock_guard lock(mutex_);
    output_.append(buf, n);
    changed_.notify_all();
  }
}

std::string TestBbs::output() {
  std::lock_guard lock(mutex_);
  // Returns a copy, since the reader may change output_ as soon as the lock is released.
  return output_;
}

bool TestBbs::wait_for_output(const std::string& text, int seconds) {
  std::unique_lock lock(mutex_);
  // Text that came before the call counts, so waiting for the same message twice does not wait for
  // its second appearance.
  return changed_.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return output_.find(text) != std::string::npos; });
}

int TestBbs::port(int seconds) {
  const std::string marker = "listening on 127.0.0.1 port ";
  if (!wait_for_output(marker, seconds) || !wait_for_output("\n", seconds)) return 0;
  std::string out = output();
  // atoi stops at the first character that is no digit: "port 40123" and a line end give 40123.
  return std::atoi(out.c_str() + out.find(marker) + marker.size());
}

int TestBbs::wait_exit(int seconds) {
  // Running out of time does not end the BBS, so a later call can wait again.
  if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

BbsCaller::BbsCaller(int port) {
  static Winsock winsock;
  s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<u_short>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s_ == INVALID_SOCKET || ::connect(s_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ADD_FAILURE() << "cannot call 127.0.0.1 port " << port << " (error " << WSAGetLastError() << ")";
    // Makes the waits and sends return instead of using a socket that has no connection.
    closed_ = true;
  }
}

BbsCaller::~BbsCaller() {
  if (s_ != INVALID_SOCKET) ::closesocket(s_);
}

// The state lives in members, so a command split between two reads goes on with the next one.
// Bytes 255 251 1 are noted as "WILL 1", answered with 255 253 1 (DO 1), and add nothing to the
// text.
void BbsCaller::decode(const unsigned char* data, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    unsigned char b = data[i];
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          text += static_cast<char>(b);
        }
        break;
      case State::kCommand:
        if (b == kIac) {
          // A doubled IAC stands for one data byte 255.
          text += static_cast<char>(b);
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else {
          // Other commands have no option byte and end here.
          state_ = State::kData;
        }
        break;
      case State::kOption: {
        static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
        // verb_ is 251 to 254 in this state, which gives index 0 to 3.
        negotiations.push_back(std::string(kVerbs[verb_ - kWill]) + " " + std::to_string(b));
        bool ours = b == kBinary || b == kEcho || b == kSga;
        unsigned char answer = 0;
        if (verb_ == kWill) answer = ours ? kDo : kDont;
        // The caller agrees to send binary and suppress go-ahead but never to echo: DO 0 gets WILL
        // 0, DO 1 gets WONT 1.
        if (verb_ == kDo) answer = ours && b != kEcho ? kWill : kWont;
        // WONT and DONT leave answer at 0 and get no reply. The braced list keeps option 0 as a
        // byte, where a C string would end at it.
        if (answer) send_raw(std::string{static_cast<char>(kIac), static_cast<char>(answer), static_cast<char>(b)});
        state_ = State::kData;
        break;
      }
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        // Only IAC SE ends a subnegotiation; after another byte the skipping goes on.
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
  received_ += text;
  screen.feed(text);
}

// True means the line is not known to be closed, not that data came: a timeout gives true as well,
// so callers keep their own deadline.
bool BbsCaller::pump(int ms) {
  if (closed_) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s_, &readable);
  // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return true;
  unsigned char buf[8192];
  int n = ::recv(s_, reinterpret_cast<char*>(buf), sizeof buf, 0);
  // 0 is the other side's orderly close, a negative value an error; both end the call.
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  decode(buf, n);
  return true;
}

bool BbsCaller::wait_for(const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!screen.contains(text)) {
    // Worked out anew each round, so a steady trickle of output cannot stretch the wait past its
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) return screen.contains(text);
  }
  return true;
}

bool BbsCaller::wait_closed(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!closed_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // What arrives meanwhile is still decoded, so the closing screen can be checked afterwards.
    pump(static_cast<int>(left.count()));
  }
  return true;
}

void BbsCaller::send(const std::string& keys) {
  std::string wire;
  for (char c : keys) {
    wire += c;
    // A lone 255 would be read as the start of a telnet command.
    if (static_cast<unsigned char>(c) == kIac) wire += c;
  }
  send_raw(wire);
}

void BbsCaller::send_raw(const std::string& bytes) {
  std::size_t done = 0;
  while (!closed_ && done < bytes.size()) {
    // A send may take only part of the bytes; the loop offers the rest.
    int n = ::send(s_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void BbsCaller::hang_up() {
  if (s_ != INVALID_SOCKET) ::closesocket(s_);
  // Keeps the destructor from closing the same handle value twice.
  s_ = INVALID_SOCKET;
  closed_ = true;
}

const std::string& door_without_socket_line() {
  // The static makes the door run once per test program; later calls return the first answer.
  static const std::string said = [] {
    // The door started on a DOOR32.SYS whose handle is no socket: one that
    // has the line says the handle is no socket, one without says so.
    GameFolder game;
    std::ofstream(game.file("DOOR32.SYS"), std::ios::binary)
        << "2\r\n999999\r\n38400\r\nTest BBS\r\n1\r\nNight Owl\r\nNight Owl\r\n100\r\n60\r\n1\r\n1\r\n";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::string();
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = in_quotes(here().parent_path() / "tavro.exe") + L" tavro.cfg --dropfile DOOR32.SYS";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    std::wstring env = environment_with({"TAVRO_COM1="});
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, env.data(),
                                  widen(game.path()).c_str(), &si, &pi);
    // Closed before the read loop, which would otherwise wait for this handle after the door has
    // ended.
    CloseHandle(write_end);
    std::string err;
    char buf[1024];
    DWORD n = 0;
    while (started && ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) err.append(buf, n);
    CloseHandle(read_end);
    if (started) {
      WaitForSingleObject(pi.hProcess, 30000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    const std::string missing = "a socket line is not available in the Windows build";
    // Only this message counts: a door that did not start, or that said something else, gives an
    // empty string, and the tests asking here go on.
    return err.find(missing) != std::string::npos ? err : std::string();
  }();
  return said;
}

std::string stub_shell_path() { return (here() / "stub_shell.exe").string(); }

// ASSERT_TRUE leaves this function only; the calling test runs on after a failure here.
void play_short_game(RemoteCaller& caller, bool view_scores) {
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("l2");
  // Awaited before the prompt, since the earlier prompt may still be on the screen and would
  // satisfy that wait at once.
  ASSERT_TRUE(caller.wait_for("Caracas")) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("x");
  ASSERT_TRUE(caller.wait_for("to view the Top Scores? (Y/n)>")) << caller.screen.dump();
  if (view_scores) {
    caller.send("y");
    ASSERT_TRUE(caller.wait_for("TOP SMUGGLERS")) << caller.screen.dump();
    ASSERT_TRUE(caller.wait_for("Press (Enter) to continue:")) << caller.screen.dump();
    caller.send("\r");
  } else {
    caller.send("n");
  }
  ASSERT_TRUE(caller.wait_for("play another game?")) << caller.screen.dump();
  caller.send("n");
  ASSERT_TRUE(caller.wait_for("Thank You for using")) << caller.screen.dump();
}

}  // namespace tavro::test
