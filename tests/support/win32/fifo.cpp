/*
 * Reports that the host has no FIFOs and makes none.
 */
#include "tests/support/fifo.h"

namespace tavro::test {

bool host_has_fifos() { return false; }

bool make_fifo(const std::string&) { return false; }

}  // namespace tavro::test
