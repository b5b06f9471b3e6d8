// TAVRO_COMn values: `kind[:argument][,option...]`, and the line each asks for.
#include <csignal>
#include <cstdlib>

#include "host/line.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_hangup = 0;

const char kKinds[] = "none, stdio, listen:[ADDR:]PORT, socket:FD or tty:DEVICE";

// A whole decimal number in [lo, hi], or -1.
long whole_number(const std::string& text, long lo, long hi) {
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
  }
  long v = std::strtol(text.c_str(), nullptr, 10);
  return v < lo || v > hi ? -1 : v;
}

}  // namespace

void signal_hangup() { g_hangup = 1; }
bool hangup_signalled() { return g_hangup != 0; }

bool parse_line_setting(const std::string& value, LineSetting& out, std::string& error) {
  out = LineSetting{};
  std::string head = value;
  if (auto comma = value.find(','); comma != std::string::npos) {
    head = value.substr(0, comma);
    std::string options = value.substr(comma + 1);
    std::size_t from = 0;
    for (;;) {
      std::size_t next = options.find(',', from);
      std::string option = options.substr(from, next == std::string::npos ? std::string::npos : next - from);
      if (option == "raw") {
        out.options.raw = true;
      } else if (option == "utf8") {
        out.options.utf8 = true;
      } else {
        error = "unknown option '" + option + "' (expected raw or utf8)";
        return false;
      }
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  std::string kind = head.substr(0, head.find(':'));
  std::string arg = head.find(':') == std::string::npos ? std::string() : head.substr(head.find(':') + 1);
  bool has_arg = head.find(':') != std::string::npos;
  using Kind = LineSetting::Kind;
  if (kind == "none" || kind == "stdio") {
    if (has_arg) {
      error = kind + " takes no argument";
      return false;
    }
    out.kind = kind == "none" ? Kind::kNone : Kind::kStdio;
    return true;
  }
  if (kind == "listen") {
    std::string port = arg;
    if (auto colon = arg.rfind(':'); colon != std::string::npos) {
      out.address = arg.substr(0, colon);
      port = arg.substr(colon + 1);
      if (out.address.empty()) {
        error = "malformed address in '" + arg + "' (expected listen:[ADDR:]PORT)";
        return false;
      }
    }
    long p = whole_number(port, 0, 65535);
    if (p < 0) {
      error = "malformed port '" + port + "' (expected listen:[ADDR:]PORT, PORT 0 to 65535)";
      return false;
    }
    out.kind = Kind::kListen;
    out.port = static_cast<int>(p);
    return true;
  }
  if (kind == "socket") {
    long fd = whole_number(arg, 0, 1 << 20);
    if (fd < 0) {
      error = "malformed descriptor '" + arg + "' (expected socket:FD, a descriptor number)";
      return false;
    }
    out.kind = Kind::kSocket;
    out.fd = static_cast<int>(fd);
    return true;
  }
  if (kind == "tty") {
    if (arg.empty()) {
      error = "no device (expected tty:DEVICE, for instance tty:/dev/ttyS0)";
      return false;
    }
    out.kind = Kind::kTty;
    out.device = arg;
    return true;
  }
  error = "unknown kind '" + kind + "' (expected " + kKinds + ")";
  return false;
}

std::unique_ptr<Line> open_line(const std::string& value, std::string& error, const std::string& label) {
  LineSetting s;
  if (!parse_line_setting(value, s, error)) return nullptr;
  using Kind = LineSetting::Kind;
  switch (s.kind) {
    case Kind::kNone:
      return make_none_line();
    case Kind::kStdio:
      return make_stdio_line(s.options, error);
    case Kind::kListen:
      return make_listen_line(s.address, s.port, s.options, error, label);
    case Kind::kSocket:
      return make_socket_line(s.fd, s.options, error);
    case Kind::kTty:
      return make_tty_line(s.device, s.options, error);
  }
  return nullptr;
}

}  // namespace host
