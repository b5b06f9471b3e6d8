// TAVRO_COMn values: `kind[:argument][,option...]`, and the line each asks
// for.  The kinds of line are one table, a row each: adding a line is its
// backend's file and its row here.
#include <csignal>
#include <cstdlib>

#include "host/line.h"

namespace host {

namespace {

// A signal handler may set this, hence the volatile sig_atomic_t. It is never cleared, so a hangup
// stays signalled until the program ends.
volatile std::sig_atomic_t g_hangup = 0;

// A whole decimal number in [lo, hi], or -1.
long whole_number(const std::string& text, long lo, long hi) {
  // Nine digits fit a 32-bit long, so strtol cannot overflow. Leading zeros count towards the
  // nine. The digit check below also refuses signs and spaces, which strtol would accept.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
  }
  long v = std::strtol(text.c_str(), nullptr, 10);
  return v < lo || v > hi ? -1 : v;
}

// One kind of line: its name in a setting, the setting's form as the
// messages show it, how the argument after the colon is read (`has_arg`
// false when there is no colon) and how the line is made.
struct LineKind {
  LineSetting::Kind kind;
  const char* name;
  const char* form;
  // The row is passed in as `self` so that one parser can serve several kinds and still quote the
  // right form and limits.
  bool (*parse)(const LineKind& self, bool has_arg, const std::string& arg, LineSetting& out, std::string& error);
  std::unique_ptr<Line> (*make)(const LineSetting& s, std::string& error, const std::string& label);
};

bool no_argument(const LineKind& self, bool has_arg, const std::string&, LineSetting&, std::string& error) {
  if (!has_arg) return true;
  error = std::string(self.name) + " takes no argument";
  return false;
}

// [ADDR:]PORT, for a port the door listens on (0: any free one) or one it
// connects to.
bool address_argument(const LineKind& self, bool, const std::string& arg, LineSetting& out, std::string& error) {
  std::string port = arg;
  // The last colon splits off the port, so an IPv6 address keeps its own: "[::1]:2323" gives
  // "[::1]" and "2323". Without a colon the address stays empty; with nothing before the colon, as
  // in ":2323", the value is refused.
  if (auto colon = arg.rfind(':'); colon != std::string::npos) {
    out.address = arg.substr(0, colon);
    port = arg.substr(colon + 1);
    if (out.address.empty()) {
      error = "malformed address in '" + arg + "' (expected " + self.form + ")";
      return false;
    }
  }
  // Port 0 passes for listen only; "connect:0" falls below the lowest and is refused. A missing
  // argument arrives as an empty string and fails here as a malformed port.
  long lowest = self.kind == LineSetting::Kind::kListen ? 0 : 1;
  long p = whole_number(port, lowest, 65535);
  if (p < 0) {
    error = "malformed port '" + port + "' (expected " + self.form + ", PORT " + std::to_string(lowest) +
            " to 65535)";
    return false;
  }
  out.port = static_cast<int>(p);
  return true;
}

bool socket_argument(const LineKind&, bool, const std::string& arg, LineSetting& out, std::string& error) {
  // Only the form and the range, up to 1048576, are checked here, not whether the descriptor is
  // open or is a socket.
  long fd = whole_number(arg, 0, 1 << 20);
  if (fd < 0) {
    error = "malformed descriptor '" + arg + "' (expected socket:FD, a descriptor number)";
    return false;
  }
  out.fd = static_cast<int>(fd);
  return true;
}

bool tty_argument(const LineKind&, bool, const std::string& arg, LineSetting& out, std::string& error) {
  if (arg.empty()) {
    error = "no device (expected tty:DEVICE, for instance tty:/dev/ttyS0, or tty:COM1 on Windows)";
    return false;
  }
  out.device = arg;
  return true;
}

using Kind = LineSetting::Kind;

// The order of the rows is the order in which the error for an unknown kind lists them. Each Kind
// needs its row, as parsing finds it by name and open_line() by kind.
const LineKind kLineKinds[] = {
    {Kind::kNone, "none", "none", no_argument,
     [](const LineSetting&, std::string&, const std::string&) { return make_none_line(); }},
    {Kind::kStdio, "stdio", "stdio", no_argument,
     [](const LineSetting& s, std::string& error, const std::string&) { return make_stdio_line(s.options, error); }},
    {Kind::kListen, "listen", "listen:[ADDR:]PORT", address_argument,
     [](const LineSetting& s, std::string& error, const std::string& label) {
       return make_listen_line(s.address, s.port, s.options, error, label);
     }},
    {Kind::kConnect, "connect", "connect:[HOST:]PORT", address_argument,
     [](const LineSetting& s, std::string& error, const std::string&) {
       return make_connect_line(s.address, s.port, s.options, error);
     }},
    {Kind::kSocket, "socket", "socket:FD", socket_argument,
     [](const LineSetting& s, std::string& error, const std::string&) {
       return make_socket_line(s.fd, s.options, error);
     }},
    {Kind::kTty, "tty", "tty:DEVICE", tty_argument,
     [](const LineSetting& s, std::string& error, const std::string&) {
       return make_tty_line(s.device, s.options, error);
     }},
};

// "none, stdio, ... or tty:DEVICE", from the table.
std::string kinds_text() {
  std::string text;
  constexpr std::size_t n = sizeof kLineKinds / sizeof kLineKinds[0];
  for (std::size_t i = 0; i < n; ++i) {
    // The last row gets " or " before it, the others after the first a comma.
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += kLineKinds[i].form;
  }
  return text;
}

}  // namespace

void signal_hangup() { g_hangup = 1; }
bool hangup_signalled() { return g_hangup != 0; }

bool parse_line_setting(const std::string& value, LineSetting& out, std::string& error) {
  // Clears whatever an earlier parse left. After a failure `out` may be partly filled, so it is to
  // be used only when the result is true.
  out = LineSetting{};
  std::string head = value;
  // Options start at the first comma, so a device name cannot contain one.
  if (auto comma = value.find(','); comma != std::string::npos) {
    head = value.substr(0, comma);
    std::string options = value.substr(comma + 1);
    std::size_t from = 0;
    for (;;) {
      // For "stdio,raw,utf8" the first round finds the comma at 3 and takes "raw"; the second
      // starts at 4, finds none, takes "utf8" and ends the loop. A trailing comma leaves an empty
      // option, which is refused as unknown.
      std::size_t next = options.find(',', from);
      std::string option = options.substr(from, next == std::string::npos ? std::string::npos : next - from);
      if (option == "raw") {
        out.options.raw = true;
      } else if (option == "utf8") {
        out.options.utf8 = true;
      } else if (option == "negotiated") {
        out.options.negotiated = true;
      } else {
        error = "unknown option '" + option + "' (expected raw, negotiated or utf8)";
        return false;
      }
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  // The first colon ends the kind, and later ones stay in the argument: "listen:[::1]:2323" gives
  // "listen" and "[::1]:2323". `has_arg` tells "none:" from "none", since both leave `arg` empty.
  std::string kind = head.substr(0, head.find(':'));
  std::string arg = head.find(':') == std::string::npos ? std::string() : head.substr(head.find(':') + 1);
  bool has_arg = head.find(':') != std::string::npos;
  for (const LineKind& row : kLineKinds) {
    // Names match exactly, case included. An empty value has an empty kind, which matches no row
    // and ends in the error below.
    if (kind != row.name) continue;
    if (!row.parse(row, has_arg, arg, out, error)) return false;
    out.kind = row.kind;
    return true;
  }
  error = "unknown kind '" + kind + "' (expected " + kinds_text() + ")";
  return false;
}

std::unique_ptr<Line> open_line(const std::string& value, std::string& error, const std::string& label) {
  LineSetting s;
  if (!parse_line_setting(value, s, error)) return nullptr;
  for (const LineKind& row : kLineKinds) {
    if (row.kind == s.kind) return row.make(s, error, label);
  }
  // Not reached after a successful parse, which takes the kind from a row of this same table.
  return nullptr;
}

}  // namespace host
