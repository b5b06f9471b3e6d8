// The tests' stand-in for the command interpreter on Windows (see
// tests/support/stub_shell.h): notes that it ran, and with how many
// arguments, in the file TAVRO_SHELL_MARK names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char**) {
  const char* mark = std::getenv("TAVRO_SHELL_MARK");
  if (!mark) return 1;
  std::FILE* f = std::fopen(mark, "ab");
  if (!f) return 1;
  std::fprintf(f, "ran with %d arguments\n", argc - 1);
  return std::fclose(f) == 0 ? 0 : 1;
}
