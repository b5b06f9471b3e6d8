// A FIFO left under a file's name, where the host has them (not Windows).
#pragma once

#include <string>

namespace tavro::test {

bool host_has_fifos();
// Makes a FIFO at `path`; false when it cannot.
bool make_fifo(const std::string& path);

}  // namespace tavro::test
