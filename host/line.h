// The host's lines: what a COM port's far side is on Linux.  Each backend is
// a pc::backend::ComLine built from one TAVRO_COMn setting:
//
//   none                  nothing connected: no carrier
//   stdio                 the caller on standard input and output (a socket,
//                         a pipe pair or a terminal)
//   listen:[ADDR:]PORT    one telnet caller accepted before the door starts
//   connect:[HOST:]PORT   the door connects to a caller the BBS holds there
//   socket:FD             a connected socket handed over by the BBS
//   tty:DEVICE            a serial device; its modem lines are the UART's
//
// with options after a comma: `raw` (no telnet protocol on a socket),
// `negotiated` (telnet that the BBS has negotiated already: IAC escaped and
// the caller's commands taken out, nothing offered or answered) and `utf8`
// (code page 437 to UTF-8 toward the caller, UTF-8 back).  A line
// that cannot be had is an error message naming the setting, never a line.
// The kinds are one table, a row each (name, how the argument is read, how
// the line is made), in line_settings.cpp: a new kind of line is its
// backend's file, its row there and its name in LineSetting::Kind.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/backend/com_line.h"

namespace host {

struct LineOptions {
  bool raw = false;   // no telnet on a socket
  bool utf8 = false;  // the caller's terminal speaks UTF-8
  // Telnet already agreed between the BBS and the caller (a socket the BBS
  // handed over): the door escapes IAC and takes the caller's commands out,
  // but offers and answers nothing, so the BBS's agreement stands.
  bool negotiated = false;
};

// A line as the program sees it: a pc::backend::ComLine that also tells
// whether a caller is (or was) on it and when the caller goes.
class Line : public pc::backend::ComLine {
 public:
  // True when something is connected (the carrier is up).
  virtual bool carrier() const = 0;
  // True when the line runs over the terminal that descriptor `fd` is on:
  // that terminal is then the caller's, never the sysop's.
  virtual bool uses_terminal(int fd) const {
    (void)fd;
    return false;
  }
  // True when descriptor `fd` is this line's own connection (the same
  // terminal, or the same socket or pipe): what is written to it reaches
  // the caller.
  virtual bool carries(int fd) const {
    (void)fd;
    return false;
  }
  // Called once when the carrier drops: the caller hung up, the socket
  // closed, DCD fell, SIGHUP came or the door hung up.
  void on_carrier_lost(std::function<void()> hook) { carrier_lost_hook_ = std::move(hook); }

 protected:
  void tell_carrier_lost() {
    if (carrier_lost_hook_) {
      auto hook = std::move(carrier_lost_hook_);
      carrier_lost_hook_ = nullptr;
      hook();
    }
  }

 private:
  std::function<void()> carrier_lost_hook_;
};

std::unique_ptr<Line> make_none_line();
// Standard input and output.  On a socket telnet is spoken unless `raw`; a
// terminal is put in raw mode until the program ends.
std::unique_ptr<Line> make_stdio_line(const LineOptions& options, std::string& error);
// Listens on `address`:`port` (port 0: any free one), says on standard error
// where it waits (after `label`, the setting's name), and returns once one
// caller has connected.
std::unique_ptr<Line> make_listen_line(const std::string& address, int port, const LineOptions& options,
                                       std::string& error, const std::string& label = "");
// Connects to `address`:`port` (empty address: 127.0.0.1), where the BBS
// waits to hand its caller to the door.
std::unique_ptr<Line> make_connect_line(const std::string& address, int port, const LineOptions& options,
                                        std::string& error);
// A connected socket the BBS handed over; the line owns it from now on.
std::unique_ptr<Line> make_socket_line(int fd, const LineOptions& options, std::string& error);
// A serial device opened by name, or one the BBS handed over as a descriptor.
std::unique_ptr<Line> make_tty_line(const std::string& device, const LineOptions& options, std::string& error);
std::unique_ptr<Line> make_tty_line_on_fd(int fd, const LineOptions& options, std::string& error);

// A TAVRO_COMn value taken apart.
struct LineSetting {
  enum class Kind { kNone, kStdio, kListen, kConnect, kSocket, kTty } kind = Kind::kNone;
  std::string address;  // listen:, connect: (empty: 127.0.0.1)
  int port = 0;         // listen:, connect:
  int fd = -1;          // socket:
  std::string device;   // tty:
  LineOptions options;
};
// False and `error` when the value is not a line setting.
bool parse_line_setting(const std::string& value, LineSetting& out, std::string& error);

// The line a TAVRO_COMn value asks for; on failure nullptr and `error` says
// what is wrong (without the setting's name: `label` is only for listen:'s
// waiting message).
std::unique_ptr<Line> open_line(const std::string& value, std::string& error, const std::string& label = "");

// SIGHUP: the BBS says its caller is gone.  Safe in a signal handler; every
// line that has a caller loses its carrier at its next look.
void signal_hangup();
bool hangup_signalled();

// SIGTERM, SIGINT or SIGHUP came: the program is to end.  A wait before the
// session starts (listen:'s wait for a caller) gives up on it.  Safe in a
// signal handler; end_signal() is the first such signal's number, or 0.
void signal_end(int sig);
int end_signal();
// The end signal's name ("SIGTERM"), for a message.
const char* signal_name(int sig);

}  // namespace host
