// DOOR32.SYS: the eleven lines with CR LF, LF, CR and CR CR LF ends and
// lines missing at the end, the alias and the emulation, the kind told from
// the path, and the comm handle handed to the machine's line service (a fake
// here, which records what it is asked).
#include "door/door32_sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "pc/backend/line_service.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::DoorPc;

class FakeLines : public pc::backend::LineService {
 public:
  struct Call {
    int com;
    pc::backend::HandedLine kind;
    int fd;
  };
  int wire_descriptor(int com, pc::backend::HandedLine kind, int fd) override {
    calls.push_back({com, kind, fd});
    return answer;
  }
  // As the host answers for a COM1 its setting wires, or one left unset.
  std::string missing_line(int com) const override {
    return com == 1 && com1_set ? std::string() : "TAVRO_COM" + std::to_string(com) + " is not set";
  }
  std::vector<Call> calls;
  int answer = 0;
  bool com1_set = false;
};

std::string door32(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

const std::vector<std::string> kLocal = {
    "0", "0", "38400", "Tavro Test BBS 1.0", "17", "Jane Roe", "Night Owl", "30", "45", "1", "3"};

void parse(const std::string& file) {
  door_reset_state();
  parse_door32_sys(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

int open_path(const char* path) {
  char buffer[128];
  std::strcpy(buffer, path);
  return door_open(buffer, nullptr);
}

// Every line end stands for itself, whatever the lines around it end in.
std::string door32_mixed_ends(const std::vector<std::string>& lines) {
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n", "\r\n", "\r"};
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + kEnds[i % std::size(kEnds)];
  return out;
}

TEST(Door32Sys, LocalFileWithEveryLineEnd) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"CR LF", door32(kLocal, "\r\n")},      {"LF", door32(kLocal, "\n")},         {"CR", door32(kLocal, "\r")},
      {"CR CR LF", door32(kLocal, "\r\r\n")}, {"mixed", door32_mixed_ends(kLocal)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parse(c.file);
    const DoorSession& s = door::state.session;
    EXPECT_EQ(door::state.door32_line.comm_type, door32::kLocal);
    EXPECT_EQ(door::state.door32_line.handle, 0);
    EXPECT_STREQ(s.connect_speed, "Local");
    EXPECT_STREQ(s.dte_speed, "38400");
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.user_record_no, 17);
    EXPECT_STREQ(s.user_name, "Night Owl");  // the alias
    EXPECT_STREQ(s.first_name, "Night");
    EXPECT_STREQ(s.security_text, "30");
    EXPECT_EQ(s.minutes_left, 45);
    EXPECT_EQ(s.graphics, 1);
    EXPECT_EQ(s.ansi_capable, 1);
    EXPECT_EQ(s.ansi, 1);
    EXPECT_STREQ(s.node_text, "3");
    EXPECT_EQ(s.local_display, 1);
    EXPECT_STREQ(s.bbs_name, "");  // line 4 names the software, not the BBS
  }
}

TEST(Door32Sys, EmulationAndName) {
  struct Case {
    const char* emulation;
    int ansi;
  };
  const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 0}, {"-1", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    std::vector<std::string> lines = kLocal;
    lines[9] = c.emulation;
    parse(door32(lines));
    EXPECT_EQ(door::state.session.graphics, c.ansi);
    EXPECT_EQ(door::state.session.ansi, c.ansi);
  }
  // No alias: the real name.
  std::vector<std::string> lines = kLocal;
  lines[6] = "  ";
  parse(door32(lines));
  EXPECT_STREQ(door::state.session.user_name, "Jane Roe");
  EXPECT_STREQ(door::state.session.first_name, "Jane");
}

TEST(Door32Sys, MissingTrailingLinesReadEmpty) {
  // Six lines, the last without its end.
  parse("0\n0\n2400\nBBS\n5\nJohn Doe");
  EXPECT_STREQ(door::state.session.user_name, "John Doe");
  EXPECT_EQ(door::state.session.user_record_no, 5);
  EXPECT_EQ(door::state.session.minutes_left, 0);
  EXPECT_EQ(door::state.session.ansi, 0);
  EXPECT_STREQ(door::state.session.node_text, "");
  EXPECT_STREQ(door::state.session.security_text, "");
  // An empty file has no comm type: no session can be made of it.
  door_reset_state();
  EXPECT_EQ(parse_door32_sys(reinterpret_cast<const unsigned char*>(""), 0), door_cannot_read);
}

TEST(Door32Sys, LocalSessionOpensWithoutALine) {
  DoorPc pc;
  FakeLines lines;
  pc.m.set_line_service(&lines);
  pc.make_folder("BBS");
  const std::string file = door32(kLocal, "\n");
  pc.write_file("BBS/door32.sys", file);
  ASSERT_EQ(open_path("c:\\bbs\\door32.sys"), door_ok);
  EXPECT_EQ(door::state.session.kind, drop_door32);
  EXPECT_NE(door::state.session.kind, drop_doorsys);
  EXPECT_EQ(door::state.session.local_session, 1);
  EXPECT_EQ(door::state.session.text_drop_file, 1);
  EXPECT_TRUE(lines.calls.empty());
  door_close();
  // Nothing is written back.
  std::ifstream in(pc.path("BBS/door32.sys"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file);
}

TEST(Door32Sys, HandleBecomesComOnesLine) {
  // The BBS's handle is a number to the door: the line service (a fake
  // here) is what makes it a line.
  const int handle = 7;
  struct Case {
    const char* type;
    pc::backend::HandedLine kind;
  };
  for (const Case& c : {Case{"2", pc::backend::HandedLine::kSocket}, Case{"1", pc::backend::HandedLine::kTty}}) {
    SCOPED_TRACE(c.type);
    DoorPc pc;
    FakeLines lines;
    pc.m.set_line_service(&lines);
    std::vector<std::string> text = kLocal;
    text[0] = c.type;
    text[1] = std::to_string(handle);
    text[2] = "115200";
    pc.write_file("DOOR32.SYS", door32(text));
    ASSERT_EQ(open_path("C:\\DOOR32.SYS"), door_ok);
    ASSERT_EQ(lines.calls.size(), 1u);
    EXPECT_EQ(lines.calls[0].com, 1);
    EXPECT_EQ(lines.calls[0].kind, c.kind);
    EXPECT_EQ(lines.calls[0].fd, handle);
    EXPECT_EQ(door::state.session.local_session, 0);
    EXPECT_EQ(door::state.session.port, 1);
    EXPECT_STREQ(door::state.session.connect_speed, "11520");  // as far as the field holds
    door_close();
  }
}

// A handle that is no descriptor ends the start, with the words of why for the
// start-up's message (what to set); when the
// sysop's TAVRO_COM1 gives COM1 its line (a BBS that writes -1 and starts the
// door on standard I/O), no handle is needed and none is asked for.
TEST(Door32Sys, BadHandleEndsTheStartUnlessCom1HasALine) {
  struct Case {
    const char* what;
    const char* handle;
    int answer;
    bool service;
    bool com1_set;
    int result;
    const char* said;
  };
  const Case cases[] = {
      {"the host refuses it", "99", 1, true, false, door_cannot_open, "no line can be made of comm handle 99"},
      {"no number", "abc", 0, true, false, door_cannot_open,
       "line 2 holds no comm handle (a descriptor number), and TAVRO_COM1 is not set"},
      {"no line service", "7", 0, false, false, door_cannot_open, "no line can be made of comm handle 7"},
      {"-1 with COM1 set", "-1", 0, true, true, door_ok, ""},
      {"empty with COM1 set", "", 0, true, true, door_ok, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorPc pc;
    FakeLines lines;
    lines.answer = c.answer;
    lines.com1_set = c.com1_set;
    if (c.service) pc.m.set_line_service(&lines);
    std::vector<std::string> text = kLocal;
    text[0] = "2";
    text[1] = c.handle;
    pc.write_file("DOOR32.SYS", door32(text));
    EXPECT_EQ(open_path("C:\\DOOR32.SYS"), c.result);
    // Said by the start-up's one line of refusal, never here.
    EXPECT_EQ(pc.host_error(), "");
    EXPECT_STREQ(door::state.door32_line.refusal, c.said);
    if (c.result == door_ok) {
      EXPECT_TRUE(lines.calls.empty()) << "the setting's line stands";
      EXPECT_EQ(door::state.session.port, 1);
      door_close();
    }
  }
}

// Only the digits 0, 1 and 2 are comm types: anything else would start a
// local session that, with no console, sits silent while the caller waits.
TEST(Door32Sys, ACommTypeIsOneOfTheDigitsZeroToTwo) {
  struct Case {
    const char* line;
    DoorOpenResult want;
    int comm_type;
  } cases[] = {
      {"0", door_ok, door32::kLocal}, {" 1\t", door_ok, door32::kSerial}, {"  2 ", door_ok, door32::kTelnet},
      {"3", door_cannot_read, -1},    {"x", door_cannot_read, -1},        {"", door_cannot_read, -1},
      {"-0", door_cannot_read, -1},   {"2x", door_cannot_read, -1},       {"2.0", door_cannot_read, -1},
      {"02", door_cannot_read, -1},   {"+1", door_cannot_read, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> text = kLocal;
    text[0] = c.line;
    std::string file = door32(text);
    door_reset_state();
    EXPECT_EQ(parse_door32_sys(reinterpret_cast<const unsigned char*>(file.data()), file.size()), c.want)
        << "'" << c.line << "'";
    if (c.want == door_ok) {
      EXPECT_EQ(door::state.door32_line.comm_type, c.comm_type) << "'" << c.line << "'";
    }
  }
}

TEST(Door32Sys, RealBbsFile) {
  std::string path = std::string(TAVRO_SAMPLES_DIR) + "/dropfiles/talisman-0.51-door32/door32.sys";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample drop files beside the project";
  std::ifstream in(path, std::ios::binary);
  parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(door::state.door32_line.comm_type, door32::kLocal);
  EXPECT_STREQ(door::state.session.connect_speed, "Local");
  EXPECT_STREQ(door::state.session.dte_speed, "67600");
  EXPECT_EQ(door::state.session.user_record_no, 1);
  EXPECT_STREQ(door::state.session.user_name, "aLPHA");
  EXPECT_STREQ(door::state.session.security_text, "100");
  EXPECT_EQ(door::state.session.minutes_left, 90);
  EXPECT_EQ(door::state.session.ansi, 1);
  EXPECT_STREQ(door::state.session.node_text, "1");
}

// Random files and the fixture with random bytes changed: every field stays
// within what it holds (the fuzz target does the same at length).
TEST(Door32Sys, RandomFilesLeaveTheSessionSound) {
  std::mt19937 rng(20261223);
  const std::string seed = door32(kLocal);
  for (int round = 0; round < 3000; ++round) {
    std::string f;
    if (round % 2 == 0) {
      f.resize(std::uniform_int_distribution<std::size_t>(0, round % 10 == 0 ? 5000 : 300)(rng));
      for (char& c : f) c = static_cast<char>(rng() % 4 == 0 ? '\n' : rng());
    } else {
      f = seed;
      for (int i = 0; i < 4; ++i) f[rng() % f.size()] = static_cast<char>(rng());
    }
    door::state.session = DoorSession{};
    int rc = parse_door32_sys(reinterpret_cast<const unsigned char*>(f.data()), f.size());
    SCOPED_TRACE(round);
    ASSERT_TRUE(rc == 0 || rc == 2);
    const DoorSession& s = door::state.session;
    ASSERT_LE(std::strlen(s.user_name), 25u);
    ASSERT_LE(std::strlen(s.first_name), 14u);
    ASSERT_LE(std::strlen(s.node_text), 3u);
    ASSERT_LE(std::strlen(s.security_text), 5u);
    ASSERT_TRUE(s.port == 0 || s.port == 1);
    ASSERT_TRUE(door::state.door32_line.handle >= -1);
  }
}

}  // namespace
