// A BBS node as the end-to-end tests run it: the built tavro started with
// chosen descriptors (standard input and output, one handed-over descriptor)
// and its standard error read by the test, and the caller at the far end of
// its line: a descriptor the test reads and writes, speaking telnet through
// libtelnet when the line does, its screen a real terminal's (libvterm).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_screen.h"

struct telnet_t;
union telnet_event_t;

namespace tavro::test {

class DoorProcess {
 public:
  struct Launch {
    std::string dir;
    std::vector<std::string> args = {"tavro.cfg"};
    std::vector<std::string> env;
    int stdin_fd = -1;   // -1: /dev/null
    int stdout_fd = -1;  // -1: /dev/null
    int stderr_fd = -1;  // -1: a pipe the test reads (error_text)
    // The child's limit on the size of a file it writes (RLIMIT_FSIZE, with
    // SIGXFSZ ignored): past it a write comes up short, as on a full disk.
    long file_size_limit = -1;
    int pass_fd = -1;  // a descriptor the child inherits under the number pass_as
    int pass_as = 3;
    // More descriptors the child inherits: {descriptor, number in the child}.
    std::vector<std::pair<int, int>> more_fds = {};
    bool sysop_view = false;         // a terminal of its own as the sysop's (its controlling terminal)
    bool sysop_view_named = false;   // the same terminal named in TAVRO_CONSOLE, not controlling
    std::string typed_on_view = "";  // keys typed on the sysop's terminal before the door starts
    // Standard input's terminal is the door's controlling terminal and no
    // TAVRO_CONSOLE is set: a BBS that starts its doors with forkpty.
    bool stdin_controls = false;
  };
  explicit DoorProcess(const Launch& launch);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads standard error until it holds `text` (true) or `seconds` pass.
  bool wait_for_error(const std::string& text, int seconds = 20);
  // The port a listen: line says it waits on, or 0.
  int wait_for_listen_port(int seconds = 20);
  const std::string& error_text() const { return err_; }
  // The exit code; -1 after a signal, -2 when it has not ended in time.
  int wait_exit(int seconds = 20);
  // The sysop's screen (with sysop_view): reads it until `text` shows.
  bool wait_for_sysop(const std::string& text, int seconds = 20);
  // Keys at the sysop's keyboard (with a sysop view).
  void send_sysop(const std::string& keys);
  TerminalScreen sysop;

 private:
  void read_error(int ms);
  void read_sysop(int ms);
  pid_t pid_ = -1;
  int sysop_fd_ = -1;
  int sysop_slave_ = -1;
  int err_fd_ = -1;
  std::string err_;
  bool exited_ = false;
  int status_ = 0;
};

class CallerLine {
 public:
  // `fd` is the caller's end; the line owns it.
  CallerLine(int fd, bool telnet, bool utf8);
  // A line of two pipes: the door's output read from `in_fd`, keys written to `out_fd`.
  CallerLine(int in_fd, int out_fd);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Connects to 127.0.0.1:port.
  static int connect_local(int port);

  // Reads what the door sends until `text` shows on the screen.
  bool wait_for(const std::string& text, int seconds = 20);
  // Reads until the door closes the line (true) or `seconds` pass.
  bool wait_closed(int seconds = 20);
  // Keys as the caller's terminal sends them (UTF-8 on a utf8 line).
  void send(const std::string& keys);
  // Bytes as they are, past telnet (a test of the protocol itself).
  void send_raw(const std::string& bytes);
  void close_now();

  TerminalScreen screen;
  // The data bytes received, protocol removed.
  const std::string& received() const { return received_; }
  // Telnet options the door asked for and offered (WILL/DO seen).
  std::vector<std::string> negotiations;

 private:
  bool pump(std::chrono::steady_clock::time_point deadline);
  static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
  void take(const char* data, std::size_t n);

  int fd_ = -1;
  int out_fd_ = -1;  // where keys go, when it is not fd_
  bool utf8_ = false;
  bool closed_ = false;
  telnet_t* telnet_ = nullptr;
  std::string received_;
};

// The files of a node: a configuration with `max_moves` flights, a DOOR.SYS
// for a caller on COM1 named `user`, an empty player file and the
// instructions.
void write_remote_node(const std::string& dir, const std::string& user = "JOHN Q DOE", int max_moves = 1);

// The same node with a PCBOARD.SYS (the newer 128-byte layout) for the
// caller on COM1, which the door writes back at the end.
void write_pcboard_node(const std::string& dir, const std::string& user = "JOHN Q DOE");
std::string pcboard_sys_bytes(const std::string& user);

// Plays one whole game on `line` from the title screen to the closing
// screen: one flight, then no top scores and no other game.
void play_short_game(CallerLine& line);
// The same from the first command prompt on.
void play_short_game_from_prompt(CallerLine& line);

}  // namespace tavro::test
