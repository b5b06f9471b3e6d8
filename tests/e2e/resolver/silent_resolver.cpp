// A name server that never answers, for the end-to-end tests: preloaded
// into the built program (LD_PRELOAD), a name lookup says on standard
// error that it was asked, then blocks for good, signals or not, as one
// does when the name server drops every query.  No query leaves the
// machine.
#include <unistd.h>

struct addrinfo;

extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) {
  static const char kAsked[] = "silent resolver: asked\n";
  [[maybe_unused]] ssize_t put = write(2, kAsked, sizeof kAsked - 1);
  for (;;) pause();
}
