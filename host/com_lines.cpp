#include "host/com_lines.h"

#include "host/error_output.h"
#include "textmode/log_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

bool ComLines::open_from_environment() {
  std::string names[kPorts];
  std::string values[kPorts];
  LineSetting settings[kPorts];
  auto fail = [&](int i, const std::string& error) {
    say(names[i] + "=" + textmode::log_text(values[i]) + ": " + textmode::log_text(error, 2 * textmode::kLogTextMax));
    for (auto& l : lines_) l.reset();
    return false;
  };
  // Every setting is read before any line opens, and a listening port or a
  // connection to the caller is opened last: no caller is let in to a door
  // that cannot start.
  for (int i = 0; i < kPorts; ++i) {
    names[i] = "TAVRO_COM" + std::to_string(i + 1);
    const char* value = std::getenv(names[i].c_str());
    values[i] = value ? value : "";
    std::string error;
    if (!values[i].empty() && !parse_line_setting(values[i], settings[i], error)) return fail(i, error);
  }
  for (bool listening : {false, true}) {
    for (int i = 0; i < kPorts; ++i) {
      using Kind = LineSetting::Kind;
      if (values[i].empty() || settings[i].kind == Kind::kNone) continue;  // no cable at all
      bool takes_caller = settings[i].kind == Kind::kListen || settings[i].kind == Kind::kConnect;
      if (takes_caller != listening) continue;
      std::string error;
      lines_[i] = open_line(values[i], error, names[i]);
      if (!lines_[i]) return fail(i, error);
      wired_as_[i] = values[i];
      watch(*lines_[i]);
    }
  }
  return true;
}

ComLines::~ComLines() {
  // A line's last flush at its close may meet a caller gone long ago (a
  // port the session never used): the session is over, and what the hook
  // would tell may be gone before the lines.
  told_ = true;
  for (auto& l : lines_) l.reset();
}

void ComLines::watch(Line& line) {
  line.on_carrier_lost([this] {
    if (told_) return;
    told_ = true;
    if (hook_) hook_();
  });
}

void ComLines::attach_with(Attach attach) {
  attach_ = std::move(attach);
  for (int n = 1; n <= kPorts; ++n) attach_(n, line(n));
}

int ComLines::wire_descriptor(int com, pc::backend::HandedLine kind, int fd) {
  if (com < 1 || com > kPorts || !attach_) return 1;
  if (lines_[com - 1]) return 0;  // the sysop's TAVRO_COMn says what the port is
  std::string error;
  // A handed-over socket is taken as socket:FD,negotiated: the BBS that
  // hands it over has agreed telnet with the caller, and the door keeps to
  // that agreement (IAC escaped both ways, the caller's commands never
  // keys, nothing offered anew).  A sysop whose BBS leaves telnet to the
  // door says so with TAVRO_COM1=socket:FD, one whose BBS speaks no telnet
  // there with socket:FD,raw; either stands instead.
  LineOptions socket_options;
  socket_options.negotiated = true;
  if (kind == pc::backend::HandedLine::kTty && before_terminal_line_) before_terminal_line_(fd);
  std::unique_ptr<Line> line = kind == pc::backend::HandedLine::kSocket
                                   ? make_socket_line(fd, socket_options, error)
                                   : make_tty_line_on_fd(fd, LineOptions{}, error);
  if (!line) {
    // The door says it, in the one line of its refusal.
    wire_failure_[com - 1] = textmode::log_text(error);
    return 1;
  }
  watch(*line);
  lines_[com - 1] = std::move(line);
  wired_as_[com - 1] = kind == pc::backend::HandedLine::kSocket
                           ? "socket:" + std::to_string(fd) + ",negotiated (handed over)"
                           : "tty on descriptor " + std::to_string(fd) + " (handed over)";
  attach_(com, lines_[com - 1].get());
  return 0;
}

std::string ComLines::wire_failure(int com) const {
  if (com < 1 || com > kPorts) return {};
  return wire_failure_[com - 1];
}

std::string ComLines::line_name(int com) const {
  if (com < 1 || com > kPorts || !lines_[com - 1]) return {};
  return wired_as_[com - 1];
}

std::string ComLines::missing_line(int com) const {
  if (com < 1 || com > kPorts || lines_[com - 1]) return {};
  std::string name = "TAVRO_COM" + std::to_string(com);
  const char* value = std::getenv(name.c_str());
  std::string said = value && *value ? name + "=" + textmode::log_text(value) : name + " is not set";
  return said + ": set it to the caller's line (stdio, socket:FD, listen:PORT, tty:DEVICE, ...; see tavro(1))";
}

Line* ComLines::line(int com_number) const {
  if (com_number < 1 || com_number > kPorts) return nullptr;
  return lines_[com_number - 1].get();
}

bool ComLines::uses_terminal(int fd) const {
  for (const auto& l : lines_) {
    if (l && l->uses_terminal(fd)) return true;
  }
  return false;
}

bool ComLines::carries(int fd) const {
  for (const auto& l : lines_) {
    if (l && l->carries(fd)) return true;
  }
  return false;
}

void ComLines::before_terminal_line(std::function<void(int fd)> hook) { before_terminal_line_ = std::move(hook); }

void ComLines::on_carrier_lost(std::function<void()> hook) { hook_ = std::move(hook); }

}  // namespace host
