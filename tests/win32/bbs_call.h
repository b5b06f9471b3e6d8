// Calls to the test BBS (test_bbs.cpp) as the Windows tests make them: the
// BBS started as a process of its own with what it says on standard output
// read by the test, a game folder for it, and a telnet caller on 127.0.0.1
// whose screen is a terminal's (TerminalScreen).  The caller's client
// answers the BBS's offers as a modern telnet client does (the BBS echoes
// and suppresses go-ahead, binary both ways) and refuses every other.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/terminal_screen.h"

namespace tavro::test {

// A folder of the test's own holding a game's files: the configuration
// (`max_moves` flights a game), an empty player file and the instructions.
// Removed with everything in it at the end.
class GameFolder {
 public:
  explicit GameFolder(int max_moves = 1);
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }
  // The file's bytes; empty when it cannot be read.
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

class TestBbs {
 public:
  struct Launch {
    std::string game;
    int nodes = 1;
    int calls = 1;
    std::vector<std::string> names;
    // NAME=value added to the BBS's environment, which its doors inherit.
    std::vector<std::string> env;
    // A COM port ("COM40") whose caller the BBS hands over in DOOR32.SYS
    // (comm type 1) rather than taking telnet callers; opened for
    // synchronous I/O with `synchronous_port`, else overlapped.
    std::string com_port = {};
    bool synchronous_port = false;
  };
  // Starts the BBS (and so, on each call, the door) in a job of the test's
  // own, so that nothing it started outlives the test.
  explicit TestBbs(const Launch& launch);
  ~TestBbs();
  TestBbs(const TestBbs&) = delete;
  TestBbs& operator=(const TestBbs&) = delete;

  // Waits until standard output holds `text` (true) or `seconds` pass.
  bool wait_for_output(const std::string& text, int seconds = 30);
  // The port it says it listens on, or 0.
  int port(int seconds = 30);
  // The exit code; -1 when it has not ended in time.
  int wait_exit(int seconds = 30);
  std::string output();

 private:
  void read_output();
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  HANDLE out_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
};

// A caller as the playing helpers see one: a terminal's screen, keys sent,
// a wait for text; on a telnet connection (BbsCaller) or a COM port
// (com_call.h).
class RemoteCaller {
 public:
  virtual ~RemoteCaller() = default;
  // Reads what comes until `text` shows on the screen.
  virtual bool wait_for(const std::string& text, int seconds = 30) = 0;
  // Keys as the caller's terminal sends them.
  virtual void send(const std::string& keys) = 0;

  TerminalScreen screen;
};

class BbsCaller : public RemoteCaller {
 public:
  // Connects to 127.0.0.1:port (a failed connection fails the test).
  explicit BbsCaller(int port);
  ~BbsCaller() override;
  BbsCaller(const BbsCaller&) = delete;
  BbsCaller& operator=(const BbsCaller&) = delete;

  bool wait_for(const std::string& text, int seconds = 30) override;
  // Reads until the BBS closes the line (true) or `seconds` pass.
  bool wait_closed(int seconds = 30);
  // IAC doubled.
  void send(const std::string& keys) override;
  // Bytes as they are, past telnet.
  void send_raw(const std::string& bytes);
  // The caller hangs up: the connection is closed at once.
  void hang_up();

  // The data bytes received, protocol removed.
  const std::string& received() const { return received_; }
  // The BBS's offers and requests, in order ("WILL 1", "DO 0", ...).
  std::vector<std::string> negotiations;

 private:
  bool pump(int ms);
  void decode(const unsigned char* data, int n);

  SOCKET s_ = INVALID_SOCKET;
  bool closed_ = false;
  enum class State { kData, kCommand, kOption, kSub, kSubIac } state_ = State::kData;
  unsigned char verb_ = 0;
  std::string received_;
};

// What the built door says when it has no line for a handed-over socket
// (a build that does not have one yet), or empty when it takes one.
const std::string& door_without_socket_line();

// The tests' stand-in for the command interpreter (stub_shell.h), built
// beside this program.
std::string stub_shell_path();

// Plays one whole game from the title screen to the closing screen: one
// flight, the game's end, then no top scores (or the top scores, with
// `view_scores`) and no other game.
void play_short_game(RemoteCaller& caller, bool view_scores = false);

}  // namespace tavro::test
