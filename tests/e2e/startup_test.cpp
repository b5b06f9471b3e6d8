// The program as a BBS starts it: arguments, a missing configuration, a drop
// file that cannot be opened.  Whatever goes wrong is said on standard error,
// never on standard output (which may be the caller's line).
#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"
#include "tests/support/session.h"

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
  EXPECT_EQ(r.err, "tavro: Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n");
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
  EXPECT_EQ(r.err, "tavro: Cannot read the configuration file nosuch.cfg: no such file\n");
  EXPECT_EQ(r.exit_code, 1);
}

// The path is named as it was given, never upper-cased: the host path a
// sysop can look for.
TEST(Startup, DropFileThatCannotBeOpenedIsNamedAsGiven) {
  TempDir dir;
  dir.write("tavro.cfg", config_naming("c:\\bbs\\door.sys"));
  ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(), {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "tavro: Error opening system file - c:\\bbs\\door.sys (host file /bbs/door.sys: no such folder on the way; "
      "TAVRO_DRIVE_C is not set, so the drive letter was dropped)\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Starts that once ended without a word: a drop file putting the caller on
// COM1 with nothing wired there ends as a session without a carrier (exit
// code 0), and a local session with no sysop's view is refused (exit code 1);
// both say on standard error what to set.  The second reads its drop file
// from --dropfile, past the configuration's 24 characters.
TEST(Startup, StartsThatCannotServeAnyoneSayWhatToSet) {
  TempDir dir;
  dir.write("tavro.cfg", config_naming("NOSUCH.SYS"));
  dir.write("tavro.usr", "");
  DoorSys on_com1;
  on_com1.com_port = 1;
  dir.write("DOOR.SYS", door_sys_text(on_com1));
  const std::string deep = dir.path() + "/a/folder/deeper/than/the/record/keeps/node3";
  std::filesystem::create_directories(deep);
  dir.write("a/folder/deeper/than/the/record/keeps/node3/door.sys", door_sys_text(DoorSys{}));

  ProcessResult remote = run_process(tavro_binary(), {"tavro.cfg", "--dropfile", "DOOR.SYS"}, dir.path(),
                                     {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(remote.exit_code, 0);
  EXPECT_EQ(remote.out, "");
  EXPECT_EQ(remote.err,
            "tavro: No caller can be on COM1: TAVRO_COM1 is not set: set it to the caller's line (stdio, socket:FD, "
            "listen:PORT, tty:DEVICE, ...; see tavro(1))\n");

  ProcessResult local = run_process(tavro_binary(), {"tavro.cfg", "--dropfile", deep + "/door.sys"}, dir.path(),
                                    {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(local.exit_code, 1);
  EXPECT_EQ(local.out, "");
  EXPECT_EQ(local.err,
            "tavro: A local session needs the sysop at the PC's screen and keyboard: TAVRO_CONSOLE=none: run it on a "
            "terminal without that setting, or set TAVRO_CONSOLE=/dev/pts/N to show the sysop's view on another "
            "terminal\n");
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
