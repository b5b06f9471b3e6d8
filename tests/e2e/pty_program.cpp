/*
 * Copies the demo's files byte for byte into a test folder under the same names; a source that
 * cannot be opened fails the test and ends the copying there.
 */
#include "pty_program.h"

#include <cstdio>

namespace tavro::test {

void copy_demo(const TempDir& dir) {
  for (const char* f : {"tavro.cfg", "DOOR.SYS", "tavro.ins"}) {
    std::string src = source_file(std::string("demo/") + f);
    std::string data;
    FILE* in = fopen(src.c_str(), "rb");
    ASSERT_NE(in, nullptr) << src;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
    fclose(in);
    dir.write(f, data);
  }
  dir.write("tavro.usr", "");
}

}  // namespace tavro::test
