// A stand-in for the sysop's command interpreter, for the tests of the DOS
// shell: run, it appends "ran with N arguments" and a line feed to the file
// that its TAVRO_SHELL_MARK names.  A shell script on a POSIX host, a small
// program of the tests' own on Windows.
#pragma once

#include "tests/support/session.h"

namespace tavro::test {

// Makes the stand-in the session's COMSPEC; its marks go to `mark_file` in
// the session's folder.
void use_stub_shell(Session& s, const std::string& mark_file);

}  // namespace tavro::test
