// The program as a BBS starts it: arguments, a missing configuration, a drop
// file that cannot be opened.  Whatever goes wrong is said on standard error,
// never on standard output (which may be the caller's line).
#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"

namespace tavro::test {
namespace {

std::string config_naming(const std::string& drop_path) {
  std::string rec(178, '\0');
  rec.replace(0, drop_path.size(), drop_path);
  return rec;
}

// Without an argument, or with a configuration it cannot read, the program
// says why on standard error, one line, and leaves standard output alone.
TEST(Startup, NoArgumentGivesTheUsage) {
  TempDir dir;
  ProcessResult r = run_process(tavro_binary(), {}, dir.path(), {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Asked from a shell: the answer on standard output, exit code 0, and no
// session (no files made in the folder).
TEST(Startup, HelpAndVersionAnswerOnStandardOutput) {
  struct Case {
    const char* arg;
    const char* starts;
  };
  const Case cases[] = {
      {"--help", "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"},
      {"-h", "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"},
      {"--version", "tavro 2.4 (Lestovane Durmazelle, 11/28/91)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProcessResult r = run_process(tavro_binary(), {c.arg}, dir.path(), {"TAVRO_CONSOLE=none"});
    EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    EXPECT_EQ(r.err, "") << c.arg;
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.arg;
  }
}

TEST(Startup, MissingConfigurationIsNamedWithTheReason) {
  TempDir dir;
  ProcessResult r = run_process(tavro_binary(), {"nosuch.cfg"}, dir.path(), {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot read the configuration file nosuch.cfg: no such file\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(Startup, DropFileThatCannotBeOpenedIsNamedInCapitals) {
  TempDir dir;
  dir.write("tavro.cfg", config_naming("c:\\bbs\\door.sys"));
  ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(), {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error opening system file - C:\\BBS\\DOOR.SYS (host file /BBS/DOOR.SYS: no such folder on the way; "
            "TAVRO_DRIVE_C is not set, so the drive letter was dropped)\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(Startup, BadClockSettingIsReported) {
  TempDir dir;
  ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(),
                                {"TAVRO_CONSOLE=none", "TAVRO_CLOCK=yesterday"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("TAVRO_CLOCK"), std::string::npos);
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace tavro::test
