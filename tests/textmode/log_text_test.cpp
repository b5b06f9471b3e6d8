// Texts from outside as messages for the sysop show them.
#include "textmode/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace textmode {
namespace {

TEST(LogText, ControlCodesOfBothSetsAreEscapedAndLettersStay) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN DOE", "JOHN DOE"},
      {"C:\\BBS\\DOOR.SYS", "C:\\BBS\\DOOR.SYS"},  // a DOS path reads as it is
      {"\x9B"
       "2J",
       "\\x9B2J"},  // the 8-bit control sequence introducer
      {"\x1b[2J\a", "\\x1B[2J\\x07"},
      {"stdio\nX", "stdio\\x0AX"},
      {std::string("A\0B", 3), "A\\x00B"},
      {"\x7f\x80\x9f\xa0\xff", "\\x7F\\x80\\x9F\xa0\xff"},  // code page 437 letters from A0h on stay
  };
  for (const Case& c : cases) EXPECT_EQ(log_text(c.in), c.out) << c.in;
}

TEST(LogText, ALongTextKeepsItsStartAndItsEnd) {
  std::string path = "/srv/" + std::string(100'000, 'a') + "/calls.log";
  std::string shown = log_text(path, 40);
  EXPECT_EQ(shown.size(), 40u);
  EXPECT_EQ(shown.substr(0, 5), "/srv/");
  EXPECT_NE(shown.find("..."), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 10), "/calls.log");
  EXPECT_EQ(log_text(std::string(40, 'x'), 40), std::string(40, 'x'));  // at the limit: whole
}

}  // namespace
}  // namespace textmode
