// tavroset run as the sysop runs it: the built program in a scratch folder,
// keys and lines fed on a pipe (or typed on a pseudo-terminal), and what it
// leaves behind read back: the bytes of the configuration file, the screen
// output and the exit code.
// Linux only (a pseudo-terminal); tavroset's Windows console is
// setup/win32/console.cpp, not tried under wine.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/config_record.h"

using namespace game;

namespace {

namespace fs = std::filesystem;

const std::string kProgram = TAVRO_BINARY_DIR "/tavroset";
// A hung program fails its test instead of hanging the run.
constexpr auto kRunLimit = std::chrono::seconds(20);

const std::string kClear = "\x1b[H\x1b[2J";
const std::string kClosing =
    "              \x1b[1;37;40mThank You For Using "
    "\x1b[1;5;32;40m LESTOVANE DURMAZELLE!\x1b[0m\r\n\n";

std::string sgr(int pc_color) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return std::string("\x1b[0;") + (pc_color >= 8 ? "1;" : "") + "3" + std::to_string(kAnsi[pc_color & 7]) + ";40m";
}

struct RunResult {
  int exit_code = -1;
  std::string out;
};

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Waits for the child within kRunLimit; kills it past that.
int wait_for(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "tavroset did not end";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TavrosetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tavroset-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ConfigRecord read_record(const std::string& name) const {
    std::string bytes = read_file(name);
    EXPECT_EQ(bytes.size(), config::kRecordSize) << name;
    ConfigRecord rec;
    std::memcpy(rec.bytes, bytes.data(), std::min(bytes.size(), config::kRecordSize));
    return rec;
  }

  // Runs tavroset in the scratch folder with `input` on a pipe that is then
  // closed, so the end of the input is reached once the script is used up.
  RunResult run(const std::string& input, const std::vector<std::string>& args = {}) const {
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    int out = memfd_create("tavroset-out", 0);
    EXPECT_GE(out, 0);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out, 1);
      setenv("TAVROSET_PAUSE_MS", "0", 1);
      std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kProgram.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    RunResult r;
    r.exit_code = wait_for(pid);
    lseek(out, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) {
      r.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out);
    return r;
  }

  fs::path dir_;
};

ConfigRecord sample_record() {
  ConfigRecord rec;
  config_set_text(rec, config::kDropFilePath, "C:\\PCB\\PCBOARD.SYS");
  config_set_text(rec, config::kBbsName, "Night Owl BBS");
  config_set_text(rec, config::kColorBulletinPath, "C:\\PCB\\GEN\\BLT3G");
  config_set_text(rec, config::kMaxMoves, "35");
  config_set_text(rec, config::kMaxTopScores, "10");
  config_set_word(rec, config::kMaxGamesPerDay, 3);
  return rec;
}

std::string bytes_of(const ConfigRecord& rec) {
  return std::string(reinterpret_cast<const char*>(rec.bytes), config::kRecordSize);
}

// The whole screen output of a run that shows the menu once and meets the end
// of its input: every text, colour and line move, then the closing line.
TEST_F(TavrosetTest, DrawsTheMenuWithTheStoredValues) {
  write_file("tavro.cfg", bytes_of(sample_record()));
  RunResult r = run("");
  EXPECT_EQ(r.exit_code, 0);

  std::string rule;
  for (int i = 0; i < 21; ++i) rule += "\u2500";  // CP437 C4h
  auto item = [](const std::string& label, const std::string& value) {
    return sgr(14) + label + (value.empty() ? "" : sgr(15) + value) + "\r\n";
  };
  std::string menu = sgr(10) + kClear + "\n                           LESTOVANE  DURMAZELLE\r\n" +  //
                     sgr(15) + "                           " + rule + "\r\n" +                      //
                     sgr(9) + "                            << SETUP UTILITY >>\r\n\n" +             //
                     item(" <1> Enter BBS System File ............. ", "C:\\PCB\\PCBOARD.SYS") +
                     item(" <2> Enter The Name Of Your BBS ........ ", "Night Owl BBS") +
                     item(" <4> Enter Path & Name of N-Graphic Blt. ", "") +
                     item(" <5> Enter Path & Name of Graphic Blt... ", "C:\\PCB\\GEN\\BLT3G") +
                     item(" <7> Enter Maximum # of Moves Per Game . ", "35") +
                     item(" <8> Enter Maximum # of Games Per Day... ", "3") + sgr(14) +
                     " <9> Enter Maximum # Of Top Scores ..... " + sgr(15) + "10" + sgr(14) +
                     "\n\r     to Write to Bulletin\r\n" +                   //
                     sgr(2) + " <S> Save Configuration File and Exit\r\n" +  //
                     sgr(12) + " <E> Exit Without Saving\r\n\n" +            //
                     sgr(14) + " Choice?: ";
  EXPECT_EQ(r.out, menu + kClear + "\x1b[0m" + kClosing);
}

TEST_F(TavrosetTest, HoldsTheCountsToTheirRanges) {
  struct Case {
    char item;
    std::string entry;
    std::string stored;  // the text, or the games per day in decimal
  };
  const Case cases[] = {
      {'7', "10", "20"},    {'7', "99", "50"},
      {'7', "35", "35"},    {'7', "", "20"},
      {'7', "-40", "20"},   {'7', "100", "50"},
      {'7', " 35", "35"},   {'7', "035", "35"},
      {'8', "0", "1"},      {'8', "", "1"},
      {'8', "12", "10"},    {'8', "7", "7"},
      {'8', "-3", "1"},     {'8', "99999999999", "10"},
      {'8', "65537", "10"}, {'9', "", "50"},
      {'9', "5", "5"},      {'9', "0", "50"},
      {'9', "51", "50"},    {'9', "1", "1"},
      {'9', "123", "50"},   {'9', "+7", "+7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("item ") + c.item + " entry \"" + c.entry + "\"");
    RunResult r = run(std::string(1, c.item) + c.entry + "\nS");
    EXPECT_EQ(r.exit_code, 0);
    ConfigRecord rec = read_record("tavro.cfg");
    std::string label;
    if (c.item == '7') {
      EXPECT_EQ(config_text(rec, config::kMaxMoves), c.stored);
      label = "Moves Per Game . ";
    } else if (c.item == '8') {
      EXPECT_EQ(std::to_string(config_word(rec, config::kMaxGamesPerDay)), c.stored);
      label = "Games Per Day... ";
    } else {
      EXPECT_EQ(config_text(rec, config::kMaxTopScores), c.stored);
      label = "Top Scores ..... ";
    }
    // The menu drawn after the entry shows the stored value.
    EXPECT_NE(r.out.find(label + sgr(15) + c.stored), std::string::npos);
    fs::remove(path("tavro.cfg"));
  }
}

// Text fields are cut to their width less one; nothing spills into the next
// field, and the bytes after a field's NUL and the reserved bytes are
// written back as they were read.
TEST_F(TavrosetTest, CutsLongTextsAndKeepsTheOtherBytes) {
  std::string before(config::kRecordSize, 'x');
  write_file("my.cfg", before);
  std::string long_path(30, 'p');
  RunResult r = run("1" + long_path + "\n2ab\r\n5C:\\GEN\\B\nS", {"my.cfg"});
  EXPECT_EQ(r.exit_code, 0);

  std::string expected = before;
  expected.replace(0, 25, std::string(24, 'p') + '\0');
  expected.replace(25, 3, std::string("ab\0", 3));
  expected.replace(139, 9, std::string("C:\\GEN\\B\0", 9));
  EXPECT_EQ(read_file("my.cfg"), expected);
  EXPECT_NE(r.out.find(sgr(15) + std::string(24, 'p') + "\r\n"), std::string::npos);
  // The drop file's path was cut, and the sysop is told where the whole of
  // it goes; a name that fits, or another field cut, says nothing of it.
  const std::string told = "Cut to 24 characters: give tavro the whole path with --dropfile <path>";
  EXPECT_EQ(count(r.out, told), 1);
  EXPECT_EQ(count(run("1" + std::string(24, 'q') + "\n2" + std::string(70, 'n') + "\nS", {"my.cfg"}).out, told), 0);
}

TEST_F(TavrosetTest, ShowsAndStoresCp437Text) {
  // The terminal speaks UTF-8; the record holds the PC's characters.
  RunResult r = run("2Caf\xC3\xA9 \xE2\x95\x90\xE2\x82\xAC\nS");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(config_text(read_record("tavro.cfg"), config::kBbsName), "Caf\x82 \xCD?");
  EXPECT_NE(r.out.find(sgr(15) + "Caf\xC3\xA9 \xE2\x95\x90?\r\n"), std::string::npos);
}

// A file named on the command line that does not exist yet: the menu starts
// from tavro.cfg, and the save goes to the name given.
TEST_F(TavrosetTest, StartsFromTavroCfgAndSavesUnderTheArgument) {
  std::string sample = bytes_of(sample_record());
  write_file("tavro.cfg", sample);
  RunResult r = run("S", {"node2.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Night Owl BBS"), std::string::npos);
  EXPECT_EQ(read_file("node2.cfg"), sample);
  EXPECT_EQ(read_file("tavro.cfg"), sample);
  EXPECT_NE(r.out.find(sgr(15) + "\r\n\n\n node2.cfg file has been created..." + kClear + "\x1b[0m" + kClosing),
            std::string::npos);
}

TEST_F(TavrosetTest, SavesANewConfigurationWithoutAnArgument) {
  RunResult r = run("S");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file("tavro.cfg"), std::string(config::kRecordSize, '\0'));
  // Never set, the games per day stay 0 and the menu shows nothing for them.
  EXPECT_NE(r.out.find("Games Per Day... \r\n"), std::string::npos);
  EXPECT_NE(r.out.find("\r\n\n\n TAVRO.CFG file has been created... " + kClear), std::string::npos);
}

TEST_F(TavrosetTest, ReadsShortAndLongFilesAndSavesOneRecord) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{177}, std::size_t{300}}) {
    SCOPED_TRACE(size);
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('A' + i % 26);
    write_file("odd.cfg", bytes);
    RunResult r = run("S", {"odd.cfg"});
    EXPECT_EQ(r.exit_code, 0);
    std::string expected = bytes.substr(0, config::kRecordSize);
    expected.resize(config::kRecordSize, '\0');
    EXPECT_EQ(read_file("odd.cfg"), expected);
  }
}

TEST_F(TavrosetTest, ExitAsksFirstAndLeavesTheFileAlone) {
  std::string sample = bytes_of(sample_record());
  for (const char* answer : {"Y", "y"}) {
    SCOPED_TRACE(answer);
    write_file("tavro.cfg", sample);
    // A stray key rings the bell; E then Enter goes back to the menu.
    RunResult r = run(std::string("x2Changed\nE\r") + (answer[0] == 'Y' ? "E" : "e") + answer);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("tavro.cfg"), sample);
    const std::string choice = " Choice?: ";
    EXPECT_NE(r.out.find(choice + "\a" + sgr(10) + kClear), std::string::npos);
    const std::string confirm = sgr(15) + "\r\n\n\nExit Without Saving? (Enter = No): ";
    EXPECT_EQ(count(r.out, confirm), 2);
    EXPECT_NE(r.out.find(confirm + sgr(10) + kClear), std::string::npos);
    EXPECT_EQ(count(r.out, choice), 4);
    EXPECT_TRUE(r.out.ends_with(choice + confirm + kClear + "\x1b[0m" + kClosing));
  }
}

// A script that runs out leaves without saving wherever it stops.
TEST_F(TavrosetTest, EndOfInputLeavesWithoutSaving) {
  std::string sample = bytes_of(sample_record());
  for (const char* input : {"", "2Half a name", "7", "E", "9\n\n2New\nx"}) {
    SCOPED_TRACE(input);
    write_file("tavro.cfg", sample);
    RunResult r = run(input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("tavro.cfg"), sample);
    EXPECT_TRUE(r.out.ends_with(kClear + "\x1b[0m" + kClosing));
  }
  EXPECT_EQ(run("", {"never.cfg"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(path("never.cfg")));
}

// --help and --version answer and end: no menu, no file named "--help".
TEST_F(TavrosetTest, HelpAndVersionPrintAndTouchNothing) {
  struct Case {
    const char* arg;
    const char* starts;
  };
  const Case cases[] = {
      {"--help", "Usage: tavroset [<configuration file>]\n"},
      {"-h", "Usage: tavroset [<configuration file>]\n"},
      {"--version", "tavroset 2.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult r = run("S", {c.arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    EXPECT_EQ(r.out.find("\x1b"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(TavrosetTest, ASaveThatFailsEndsWithCodeOne) {
  fs::create_directory(path("adir"));
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"no/such/dir.cfg", "cannot open file\n"},
      {"adir", "cannot open file\n"},
      {"/dev/full", "cannot write file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = run("2Lost\nS", {c.file});
    EXPECT_EQ(r.exit_code, 1);
    // The screen is left as it was: no clear after the last menu.
    std::string tail = r.out.substr(r.out.rfind(" Choice?: "));
    EXPECT_EQ(tail, " Choice?: \x1b[0m" + c.message);
  }
}

// On a terminal: the menu arrives with "\n" not turned into CR LF, keys are
// read without echo (an arrow key is one key), a line is echoed and edited by
// the terminal, and the terminal's settings are back as they were at the end.
class TavrosetPtyTest : public TavrosetTest {
 protected:
  // Reads until `text` has arrived; returns what came since the last call.
  std::string read_until(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (;;) {
      auto at = pending_.find(text);
      if (at != std::string::npos) {
        std::string got = pending_.substr(0, at + text.size());
        pending_.erase(0, at + text.size());
        return got;
      }
      pollfd p{master_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) break;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;  // the program has ended
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "never saw: " << text << "\nhave: " << pending_;
    return std::exchange(pending_, {});
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int master_ = -1;
  std::string pending_;
};

TEST_F(TavrosetPtyTest, WorksOnATerminal) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int slave = -1;
  ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &ws), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master_);
    if (login_tty(slave) != 0 || chdir(dir_.c_str()) != 0) _exit(126);
    setenv("TAVROSET_PAUSE_MS", "0", 1);
    execl(kProgram.c_str(), kProgram.c_str(), "pty.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);

  std::string first = read_until(" Choice?: ");
  EXPECT_NE(first.find(kClear + "\n                           LESTOVANE"), std::string::npos);
  EXPECT_NE(first.find(" <E> Exit Without Saving\r\n\n" + sgr(14)), std::string::npos);

  type("q");
  EXPECT_EQ(read_until(" Choice?: ").substr(0, 1 + sgr(10).size()), "\a" + sgr(10));
  // One bell and one menu for the arrow, then the prompt for the next key.
  type("\x1b[A");
  type("2");
  std::string after_arrow = read_until("Enter Name Of Your BBS: ");
  EXPECT_EQ(count(after_arrow, "\a"), 1);
  EXPECT_EQ(count(after_arrow, " Choice?: "), 1);
  type("Pty BBX\x7fS\r");  // the terminal's own erase
  std::string echoed = read_until(" Choice?: ");
  EXPECT_EQ(echoed.substr(0, 7), "Pty BBX");
  EXPECT_NE(echoed.find(sgr(15) + "Pty BBS\r\n"), std::string::npos);

  type("s");
  read_until(" pty.cfg file has been created...");
  read_until("LESTOVANE DURMAZELLE!");
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(config_text(read_record("pty.cfg"), config::kBbsName), "Pty BBS");

  termios after{};
  ASSERT_EQ(tcgetattr(master_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(master_);
}

}  // namespace
