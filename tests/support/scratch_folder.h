// A new, empty folder of the test's own under the system's temporary folder,
// named PREFIX-XXXXXX, made with the standard library alone so that the
// tests make one the same way on every host.
#pragma once

#include <string>

namespace tavro::test {

// The folder's path; empty (and a test failure) when none could be made.
std::string make_scratch_folder(const std::string& prefix);

}  // namespace tavro::test
