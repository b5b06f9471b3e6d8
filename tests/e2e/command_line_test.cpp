// The door's command line as a BBS or a sysop types it: a line that is not
// the door's (a typo, a word too many, an option where it does not belong)
// is refused with the usage and exit code 1 before anything is opened: no
// caller's line is waited for, no call log written, no file made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr char kSessionUsage[] = "tavro: Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n";
constexpr char kNewMonthUsage[] = "tavro: Usage: tavro --new-month [--force] <configuration file>\n";

// A node that would play at once, a listening port that would wait for a
// caller and a call log that would get a line: a refused line touches none.
void write_node(const TempDir& dir) {
  write_remote_node(dir.path());
  dir.write("OTHER.SYS", door_sys_text(DoorSys{}));
}

std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandLine, ALineThatIsNotTheDoorsIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    const char* usage = kSessionUsage;
  };
  const Case cases[] = {
      {{"tavro.cfg", "--drop-file", "OTHER.SYS"}, "--drop-file: no such option"},
      {{"tavro.cfg", "--dropfile=OTHER.SYS", "-x"}, "-x: no such option"},
      {{"tavro.cfg", "--new-month"}, "tavro.cfg: the configuration file comes after --new-month", kNewMonthUsage},
      {{"--new-month"}, "--new-month: expected the configuration file after it", kNewMonthUsage},
      {{"--new-month", "--force"}, "--new-month: expected the configuration file after it", kNewMonthUsage},
      {{"--new-month=tavro.cfg", "tavro.cfg"}, "tavro.cfg: one argument too many", kNewMonthUsage},
      {{"tavro.cfg", "PORT:F:1", "extra"}, "extra: one argument too many"},
      {{"tavro.cfg", "garbage"}, "Port syntax error: - garbage (expected PORT:F:n or PORT:hhhh:i)"},
      {{"tavro.cfg", "--dropfile", "DOOR.SYS", "--dropfile", "OTHER.SYS"}, "--dropfile: given twice"},
      // A BBS's placeholder left empty: the next option is no path.
      {{"tavro.cfg", "--dropfile", "--log", "calls.log"}, "--dropfile: expected the drop file's path after it"},
      {{"tavro.cfg", "--dropfile"}, "--dropfile: expected the drop file's path after it"},
      {{"tavro.cfg", "--log="}, "--log: expected the log file's name after it"},
      {{"tavro.cfg", "--force"}, "--force: only with --new-month"},
      {{"--new-month", "tavro.cfg", "--dropfile", "OTHER.SYS"}, "--dropfile: not with --new-month", kNewMonthUsage},
      // The rollover keeps no call log: an option it would pass over is refused.
      {{"--new-month", "tavro.cfg", "--log", "calls.log"}, "--log: not with --new-month", kNewMonthUsage},
      {{"--new-month", "tavro.cfg", "PORT:F:1"}, "PORT:F:1: one argument too many", kNewMonthUsage},
      {{"--new-month", "tavro.cfg", "--force", "--force"}, "--force: given twice", kNewMonthUsage},
      {{"--new-month", "tavro.cfg", "--force=yes"}, "--force: takes no value", kNewMonthUsage},
      {{"tavro.cfg", "--help"}, "--help: goes alone"},
      {{"--version", "tavro.cfg"}, "--version: goes alone"},
      // What a message echoes cannot act on the terminal, nor run on.
      {{"tavro.cfg",
        "--\x1b[2J\x9b"
        "1m"},
       "--\\x1B[2J\\x9B1m: no such option"},
      {{"tavro.cfg", "--" + std::string(100, 'x')},
       "--" + std::string(26, 'x') + "..." + std::string(29, 'x') + ": no such option"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    TempDir dir;
    write_node(dir);
    const std::vector<std::string> before = files_in(dir);
    ProcessResult r = run_process(tavro_binary(), c.args, dir.path(),
                                  {"TAVRO_CONSOLE=none", "TAVRO_COM1=listen:0", "TAVRO_LOG=calls.log"}, "", 20);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tavro: " + c.reason + "\n" + c.usage);
    EXPECT_EQ(files_in(dir), before);
  }
}

// A value after "=" is the same as the next word, for every option that
// takes one.
TEST(CommandLine, AValueAfterAnEqualsSignIsTheNextWord) {
  struct Case {
    std::vector<std::string> spaced, joined;
  };
  const Case cases[] = {
      {{"--new-month", "missing.cfg"}, {"--new-month=missing.cfg"}},
      {{"missing.cfg", "--log", "calls.log"}, {"missing.cfg", "--log=calls.log"}},
      {{"missing.cfg", "--dropfile", "DOOR.SYS"}, {"missing.cfg", "--dropfile=DOOR.SYS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined[c.joined.size() - 1]);
    TempDir spaced_dir, joined_dir;
    ProcessResult spaced = run_process(tavro_binary(), c.spaced, spaced_dir.path(), {"TAVRO_CONSOLE=none"});
    ProcessResult joined = run_process(tavro_binary(), c.joined, joined_dir.path(), {"TAVRO_CONSOLE=none"});
    EXPECT_EQ(joined.exit_code, 1);
    EXPECT_NE(joined.err.find("Cannot read the configuration file missing.cfg"), std::string::npos) << joined.err;
    EXPECT_EQ(joined.err, spaced.err);
    EXPECT_EQ(files_in(joined_dir), files_in(spaced_dir));
  }
}

}  // namespace
}  // namespace tavro::test
