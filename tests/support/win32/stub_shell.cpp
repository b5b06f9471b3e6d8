#include "tests/support/stub_shell.h"

#include <windows.h>

#include <string>

namespace tavro::test {

namespace {

// The stand-in is built beside the test programs (tests/CMakeLists.txt).
std::string stub_beside_this_program() {
  char path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string here(path, n);
  return here.substr(0, here.find_last_of("\\/") + 1) + "stub_shell.exe";
}

}  // namespace

void use_stub_shell(Session& s, const std::string& mark_file) {
  s.set_env("COMSPEC", stub_beside_this_program());
  s.set_env("TAVRO_SHELL_MARK", s.path(mark_file));
}

}  // namespace tavro::test
