/*
 * Takes a listen address apart and words the messages about it and about the wait for a caller. A
 * ListenAddress comes from listen_address() and is then handed to the error builders, which name
 * it by its `shown` form. The waiting messages take an address and port already joined into text.
 */
#include "host/line_listen.h"

#include <cstdio>

#include "host/line.h"

namespace host {

namespace {

std::string label_text(const std::string& label) { return label.empty() ? "" : label + ": "; }

}  // namespace

ListenAddress listen_address(const std::string& address) {
  // Brackets mark IPv6 and are stripped for `numeric`: "[::1]" gives "::1". A bare "[]" is too
  // short, so it stays as it is with `v6` false. Whether the digits make an address is not checked
  // here.
  ListenAddress where;
  where.shown = address.empty() ? "127.0.0.1" : address;
  where.v6 = where.shown.size() > 2 && where.shown.front() == '[' && where.shown.back() == ']';
  where.numeric = where.v6 ? where.shown.substr(1, where.shown.size() - 2) : where.shown;
  return where;
}

std::string malformed_address(const ListenAddress& where) {
  if (where.v6) return "malformed address " + where.shown;
  return "malformed address " + where.shown + " (expected digits like 127.0.0.1, or [::1])";
}

std::string cannot_listen(const ListenAddress& where, int port, const std::string& why) {
  return "cannot listen on " + where.shown + " port " + std::to_string(port) + ": " + why;
}

std::string wait_ended(int sig) { return std::string(signal_name(sig)) + " came while waiting for a caller"; }

std::string address_and_port(const char* address, int port) {
  return std::string(address) + " " + std::to_string(port);
}

void say_waiting_for_caller(const std::string& label, const std::string& where) {
  std::fprintf(stderr, "tavro: %swaiting for a caller: telnet %s\n", label_text(label).c_str(), where.c_str());
  std::fflush(stderr);
}

void say_caller_connected(const std::string& label, const std::string& from) {
  std::fprintf(stderr, "tavro: %scaller connected from %s\n", label_text(label).c_str(), from.c_str());
  std::fflush(stderr);
}

}  // namespace host
