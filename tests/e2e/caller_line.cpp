/*
 * Runs a door program as a child process and plays the people at both of its ends, the caller on
 * the line and the sysop at a terminal. One class forks the child with chosen descriptors,
 * environment and pseudo-terminal, then collects its standard error and sysop screen. The other
 * reads the caller's descriptor, through libtelnet if asked, into an emulated screen and a byte
 * record. Nothing is read in the background: output advances only inside the wait calls, which
 * poll against a deadline. The free functions write a node's files, which must exist before the
 * child starts, and play a scripted game.
 */
#include "caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {

namespace {

// The caller's client: it lets the door echo and suppress go-ahead and
// takes binary both ways, as a modern telnet client does.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

int open_null() { return open("/dev/null", O_RDWR | O_CLOEXEC); }

}  // namespace

DoorProcess::DoorProcess(const Launch& launch) {
  int err[2];
  // Both ends close on exec, so the door keeps only the copies made for it below. An early return
  // here leaves pid_ at -1, and the destructor then has no child to kill.
  if (pipe2(err, O_CLOEXEC) != 0) return;
  int view_master = -1, view_slave = -1;
  char view_name[64] = "";
  if (launch.sysop_view || launch.sysop_view_named) {
    // The terminal gets the emulated screen's size, so what the door lays out for it fits what
    // `sysop` can show.
    winsize ws{};
    ws.ws_row = TerminalScreen::kRows;
    ws.ws_col = TerminalScreen::kCols;
    if (openpty(&view_master, &view_slave, view_name, nullptr, &ws) != 0) return;
    // Written before the fork, so the keys already wait in the terminal's input when the door
    // first reads it.
    if (!launch.typed_on_view.empty() &&
        write(view_master, launch.typed_on_view.data(), launch.typed_on_view.size()) < 0) {
      return;
    }
  }
  pid_ = fork();
  if (pid_ == 0) {
    int in = launch.stdin_fd >= 0 ? launch.stdin_fd : open_null();
    int out = launch.stdout_fd >= 0 ? launch.stdout_fd : open_null();
    // Numbers above the ones being set, so no dup2 overwrites another's source.
    int in2 = fcntl(in, F_DUPFD, 20), out2 = fcntl(out, F_DUPFD, 20);
    int err2 = fcntl(launch.stderr_fd >= 0 ? launch.stderr_fd : err[1], F_DUPFD, 20);
    int pass2 = launch.pass_fd >= 0 ? fcntl(launch.pass_fd, F_DUPFD, 20) : -1;
    std::vector<int> more2;
    // F_DUPFD takes the lowest free number from 20 up. All sources are copied before the first
    // dup2, and dup2 leaves its target without close-on-exec, so these numbers survive execve.
    for (const auto& [fd, as] : launch.more_fds) more2.push_back(fcntl(fd, F_DUPFD, 20));
    dup2(in2, 0);
    dup2(out2, 1);
    dup2(err2, 2);
    if (pass2 >= 0) dup2(pass2, launch.pass_as);
    for (std::size_t i = 0; i < more2.size(); ++i) dup2(more2[i], launch.more_fds[i].second);
    // No controlling terminal but the sysop's: the door must not find the
    // test's terminal.
    setsid();
    if (view_slave >= 0) {
      // TIOCSCTTY works only for a session leader that has no controlling terminal yet, so it has
      // to follow setsid().
      if (launch.sysop_view) ioctl(view_slave, TIOCSCTTY, 0);
      close(view_slave);
      close(view_master);
    }
    if (launch.stdin_controls) ioctl(0, TIOCSCTTY, 0);
    if (chdir(launch.dir.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve; the reset keeps the test process's own
    // SIGPIPE setting from reaching the door.
    signal(SIGPIPE, SIG_DFL);
    if (launch.file_size_limit >= 0) {
      // Ignored, the signal no longer kills the door at the limit, and the failing write is
      // reported to it instead. This setting is meant to survive execve.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(launch.file_size_limit), static_cast<rlim_t>(launch.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::string program = tavro_binary();
    // execve gets this list as the whole environment, so nothing set in the shell running the
    // tests leaks into the door.
    std::vector<std::string> envs = {"PATH=/usr/bin:/bin", "HOME=" + launch.dir, "TERM=xterm", "LANG=C.UTF-8"};
    if (launch.sysop_view_named) {
      envs.push_back(std::string("TAVRO_CONSOLE=") + view_name);
    } else if (!launch.sysop_view && !launch.stdin_controls) {
      envs.push_back("TAVRO_CONSOLE=none");
    }
    envs.insert(envs.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> argv = {program.data()};
    // A copy, because argv needs writable char pointers and `launch` is const. It must live until
    // execve, as argv points into its strings.
    std::vector<std::string> args = launch.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    // _exit, not exit: the child must not run the test process's exit handlers or flush its copied
    // buffers. wait_exit() then reports 127 for a failed exec, 126 for a failed chdir.
    _exit(127);
  }
  // While the test held this write end, reading the pipe would never reach its end and the
  // draining loop in wait_exit() would not finish.
  close(err[1]);
  err_fd_ = err[0];
  // A terminal the door opens by its name stays up on the test's side until
  // then: a master with no slave open reads as closed.
  if (view_slave >= 0 && !launch.sysop_view_named) close(view_slave);
  if (launch.sysop_view_named) sysop_slave_ = view_slave;
  sysop_fd_ = view_master;
}

DoorProcess::~DoorProcess() {
  // Both conditions matter: kill() with -1 would signal every process it may reach, and a pid
  // already reaped may belong to another process.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (sysop_fd_ >= 0) close(sysop_fd_);
  if (sysop_slave_ >= 0) close(sysop_slave_);
}

void DoorProcess::read_sysop(int ms) {
  if (sysop_fd_ < 0) return;
  pollfd p{sysop_fd_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buf[8192];
  ssize_t n = read(sysop_fd_, buf, sizeof buf);
  // On Linux a master whose last slave has closed fails with EIO rather than returning 0, so an
  // error counts as the end too.
  if (n <= 0) {
    close(sysop_fd_);
    sysop_fd_ = -1;
    return;
  }
  sysop.feed_utf8(std::string_view(buf, static_cast<std::size_t>(n)));
}

bool DoorProcess::wait_for_sysop(const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!sysop.contains(text)) {
    if (std::chrono::steady_clock::now() >= deadline || sysop_fd_ < 0) return sysop.contains(text);
    read_sysop(50);
  }
  return true;
}

void DoorProcess::send_sysop(const std::string& keys) {
  ASSERT_GE(sysop_fd_, 0) << "no sysop's view";
  ASSERT_EQ(write(sysop_fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void DoorProcess::read_error(int ms) {
  if (err_fd_ < 0) {
    // With the pipe gone the call still takes its time, which keeps the loop in wait_exit() from
    // spinning.
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
    return;
  }
  pollfd p{err_fd_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buf[4096];
  ssize_t n = read(err_fd_, buf, sizeof buf);
  if (n <= 0) {
    close(err_fd_);
    err_fd_ = -1;
    return;
  }
  err_.append(buf, static_cast<std::size_t>(n));
}

bool DoorProcess::wait_for_error(const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Searches everything read since the start, as err_ is never cleared: text that came before the
  // call matches at once.
  while (err_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (err_fd_ < 0) return false;
    read_error(50);
  }
  return true;
}

int DoorProcess::wait_for_listen_port(int seconds) {
  const std::string marker = "telnet 127.0.0.1 ";
  if (!wait_for_error(marker, seconds)) return 0;
  auto at = err_.find(marker) + marker.size();
  auto end = err_.find('\n', at);
  if (end == std::string::npos && !wait_for_error(marker + "\n", 1)) {
    // the line end is still on its way
  }
  return std::atoi(err_.c_str() + at);
}

int DoorProcess::wait_exit(int seconds) {
  // A child can be reaped only once, so later calls answer from the saved status.
  if (exited_) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      while (err_fd_ >= 0) read_error(100);
      // Bounded, unlike the loop above: with sysop_slave_ held open the master never reads as
      // closed. Twenty polls of 10 ms wait about 200 ms at most.
      for (int i = 0; i < 20 && sysop_fd_ >= 0; ++i) read_sysop(10);
      return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // Reading while waiting keeps the door from blocking on a full pipe or terminal and so never
    // exiting.
    read_error(5);
    read_sysop(0);
  }
  return -2;
}

CallerLine::CallerLine(int fd, bool telnet, bool utf8) : fd_(fd), utf8_(utf8) {
  // libtelnet hands `this` back to on_event(), so the object must stay at its address; the deleted
  // copy operations see to that.
  if (telnet) telnet_ = telnet_init(kClientOptions, &CallerLine::on_event, 0, this);
}

CallerLine::CallerLine(int in_fd, int out_fd) : fd_(in_fd), out_fd_(out_fd) {}

CallerLine::~CallerLine() {
  if (telnet_) telnet_free(telnet_);
  if (fd_ >= 0) close(fd_);
  if (out_fd_ >= 0) close(out_fd_);
}

// Returns a descriptor the caller must own, or -1. A line built on -1 fails its waits at once,
// since pump() refuses a negative descriptor.
int CallerLine::connect_local(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void CallerLine::take(const char* data, std::size_t n) {
  received_.append(data, n);
  if (utf8_) {
    screen.feed_utf8(std::string_view(data, n));
  } else {
    screen.feed(std::string_view(data, n));
  }
}

// libtelnet calls this from within telnet_recv() and telnet_send(). Data goes to take(); SEND
// carries bytes for the wire, both escaped keys and negotiation replies. An offer to echo is
// recorded as "WILL 1"; refusals are not recorded.
void CallerLine::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
  auto* self = static_cast<CallerLine*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->take(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      if (self->fd_ >= 0) {
        // MSG_NOSIGNAL: a door that has closed the line must not end the test process with
        // SIGPIPE.
        ssize_t w = ::send(self->fd_, ev->data.buffer, ev->data.size, MSG_NOSIGNAL);
        (void)w;
      }
      break;
    case TELNET_EV_WILL:
      self->negotiations.push_back("WILL " + std::to_string(ev->neg.telopt));
      break;
    case TELNET_EV_DO:
      self->negotiations.push_back("DO " + std::to_string(ev->neg.telopt));
      break;
    default:
      break;
  }
}

// True means "keep going", not "something arrived": a poll that times out also returns true, and
// the next call sees the deadline passed. False means closed or out of time; closed_ tells which.
bool CallerLine::pump(std::chrono::steady_clock::time_point deadline) {
  if (closed_ || fd_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
  char buf[8192];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  if (telnet_) {
    telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
  } else {
    take(buf, static_cast<std::size_t>(n));
  }
  return true;
}

bool CallerLine::wait_for(const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!screen.contains(text)) {
    // The last bytes may have completed the text, so the screen gets a final look.
    if (!pump(deadline)) return screen.contains(text);
  }
  return true;
}

bool CallerLine::wait_closed(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (pump(deadline)) {
  }
  return closed_;
}

void CallerLine::send(const std::string& keys) {
  if (telnet_) {
    // telnet_send doubles a 0xFF byte, which would otherwise start a telnet command; send_raw()
    // leaves it single.
    telnet_send(telnet_, keys.data(), keys.size());
  } else {
    send_raw(keys);
  }
}

void CallerLine::send_raw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the loop resumes after `done`.
    ssize_t w = ::write(out_fd_ >= 0 ? out_fd_ : fd_, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

void CallerLine::close_now() {
  if (fd_ >= 0) close(fd_);
  if (out_fd_ >= 0) close(out_fd_);
  // The -1 keeps the destructor from closing the numbers again, when they may already belong to
  // other files.
  fd_ = out_fd_ = -1;
  closed_ = true;
}

void write_remote_node(const std::string& dir, const std::string& user, int max_moves) {
  Config config;
  config.max_moves = std::to_string(max_moves);
  DoorSys door;
  door.com_port = 1;
  door.user_name = user;
  // Each stream is a temporary that closes at the end of its statement, so the file is complete
  // before the next step.
  std::ofstream(dir + "/tavro.cfg", std::ios::binary) << config_bytes(config);
  std::ofstream(dir + "/DOOR.SYS", std::ios::binary) << door_sys_text(door);
  std::ofstream(dir + "/tavro.usr", std::ios::binary) << "";
  std::ifstream ins(source_file("demo/tavro.ins"), std::ios::binary);
  std::ofstream(dir + "/tavro.ins", std::ios::binary) << ins.rdbuf();
}

std::string pcboard_sys_bytes(const std::string& user) {
  // Fields sit at fixed offsets and whatever is not set stays a space. put() checks no bounds: a
  // user name at 84 has 25 bytes before the word at 109 overwrites it.
  std::string f(128, ' ');
  // Copied in place: g++ 12 takes replace() here for an overlapping copy (a
  // false -Wrestrict) when optimising.
  auto put = [&f](int at, const std::string& text) { std::copy(text.begin(), text.end(), f.begin() + at); };
  // Low byte first: 60 becomes 0x3C, 0x00.
  auto word = [&f](int at, int v) {
    f[static_cast<std::size_t>(at)] = static_cast<char>(v & 0xFF);
    f[static_cast<std::size_t>(at) + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put(0, "-1");  // display on
  put(2, " 0");
  put(4, " 0");
  put(6, " 0");
  put(9, "-1");  // error corrected
  put(11, "Y");  // graphics
  put(13, "38400");
  put(18, "38400");
  word(23, 7);  // record number
  // Up to the first space, "JOHN" from "JOHN Q DOE"; a name without a space is taken whole.
  put(25, user.substr(0, user.find(' ')));
  word(54, 0);
  put(56, "20:55");  // logon time
  word(78, 0);       // credit minutes
  put(84, user);
  word(109, 60);  // minutes left
  f[111] = 1;     // node
  put(112, "04:00");
  put(117, " 0");
  put(119, " 0");
  put(125, "1");  // COM1
  return f;
}

void write_pcboard_node(const std::string& dir, const std::string& user) {
  write_remote_node(dir, user);
  Config config;
  config.drop_file_path.assign("PCBOARD.SYS");
  config.max_moves.assign(1, '1');
  // Must come after write_remote_node(), whose tavro.cfg this replaces; its other files stay.
  std::ofstream(dir + "/tavro.cfg", std::ios::binary) << config_bytes(config);
  std::ofstream(dir + "/PCBOARD.SYS", std::ios::binary) << pcboard_sys_bytes(user);
}

void play_short_game(CallerLine& line) {
  // A failed ASSERT returns from this function only; a test that must stop as well has to check
  // for the failure itself.
  ASSERT_TRUE(line.wait_for("to continue")) << line.screen.dump();
  line.send("\r");
  ASSERT_TRUE(line.wait_for("your Command? >")) << line.screen.dump();
  play_short_game_from_prompt(line);
}

void play_short_game_from_prompt(CallerLine& line) {
  line.send("l2");
  // The flight's own text is awaited before the prompt, because the prompt shown before the keys
  // could still be on the screen and match too early.
  ASSERT_TRUE(line.wait_for("Caracas", 30)) << line.screen.dump();
  ASSERT_TRUE(line.wait_for("your Command? >")) << line.screen.dump();
  line.send("x");
  ASSERT_TRUE(line.wait_for("to view the Top Scores? (Y/n)>", 30)) << line.screen.dump();
  line.send("n");
  ASSERT_TRUE(line.wait_for("play another game?")) << line.screen.dump();
  line.send("n");
  ASSERT_TRUE(line.wait_for("Thank You for using")) << line.screen.dump();
}

}  // namespace tavro::test
