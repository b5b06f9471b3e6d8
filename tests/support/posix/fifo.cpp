/*
 * Makes FIFOs through mkfifo, with no access for group or others.
 */
#include "tests/support/fifo.h"

#include <sys/stat.h>

namespace tavro::test {

bool host_has_fifos() { return true; }

bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace tavro::test
