// A program run on a terminal of its own: a pseudo-terminal whose output is
// read through a real terminal model, and whose keys are what the test types.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "tests/support/terminal_screen.h"

namespace tavro::test {

class PtyProgram {
 public:
  // The terminal is `rows` x `cols`; the model behind it is always 80x25, so
  // a smaller terminal's output shows in its top left corner.
  PtyProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& env, int rows = TerminalScreen::kRows,
             int cols = TerminalScreen::kCols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<std::string> envs = {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "HOME=" + dir};
      envs.insert(envs.end(), env.begin(), env.end());
      std::string path = program;
      std::vector<char*> argv = {path.data()};
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : envs) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads what the program draws until `text` shows or `seconds` pass.
  bool wait_for(const std::string& text, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!screen.contains(text)) {
      if (!pump(deadline)) return screen.contains(text);
    }
    return true;
  }

  void send(const std::string& keys) {
    ssize_t n = write(master_, keys.data(), keys.size());
    ASSERT_EQ(n, static_cast<ssize_t>(keys.size()));
  }

  int wait_exit(int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pump(deadline)) {
    }
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return -2;
  }

  // The terminal's window changes size, as when the sysop resizes it: the
  // program gets SIGWINCH.
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Sends the program a signal, as a BBS or the system would.
  void signal(int sig) { kill(pid_, sig); }
  // The terminal's modes as the program left them (or has them now).
  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  // The signal that ended the program, 0 when it exited; after wait_exit.
  int end_signal() const { return end_signal_; }

  TerminalScreen screen;

 private:
  // One read; false at the deadline or when the program has gone.
  bool pump(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen.feed_utf8(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int end_signal_ = 0;
};

// Copies the demo's files into `dir`, with an empty player file.
void copy_demo(const TempDir& dir);

}  // namespace tavro::test
