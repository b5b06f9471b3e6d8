// `listen:` on Windows: not built yet (Winsock's listening socket belongs
// here, beside line_connect.cpp, line_socket.cpp and line_tty.cpp).  The end
// of the program asked for before a session (the console's Ctrl-C, Ctrl-Break
// or close) is kept here as on Linux, for the wait for a caller to give up on.
#include <atomic>

#include "host/line.h"

namespace host {

namespace {

std::atomic<int> g_end_signal{0};

}  // namespace

void signal_end(int sig) {
  int none = 0;
  g_end_signal.compare_exchange_strong(none, sig);
}

int end_signal() { return g_end_signal.load(); }

std::unique_ptr<Line> make_listen_line(const std::string&, int, const LineOptions&, std::string& error,
                                       const std::string&) {
  error = "listen: is not available in the Windows build yet";
  return nullptr;
}

}  // namespace host
