// A name server that never answers, for the end-to-end tests: preloaded
// into the built program (LD_PRELOAD), name lookup blocks for good, signals
// or not, as it does when a name server drops every query.  No query
// leaves the machine.
#include <unistd.h>

struct addrinfo;

extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) {
  for (;;) pause();
}
