/*
 * Points COMSPEC at a script that appends its argument count to the mark file; call it before the
 * session starts a program.
 */
#include "tests/support/stub_shell.h"

#include <filesystem>

namespace tavro::test {

void use_stub_shell(Session& s, const std::string& mark_file) {
  s.write_file("shell.sh", "#!/bin/sh\necho \"ran with $# arguments\" >> \"$TAVRO_SHELL_MARK\"\n");
  std::filesystem::permissions(s.path("shell.sh"), std::filesystem::perms::owner_all);
  s.set_env("COMSPEC", s.path("shell.sh"));
  s.set_env("TAVRO_SHELL_MARK", s.path(mark_file));
}

}  // namespace tavro::test
