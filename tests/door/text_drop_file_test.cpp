// The text drop file reader: each kind's fields from small files written
// here (CR LF and LF line ends, short, long and malformed lines), the files
// real BBSes wrote, and thousands of random and mutated files that must never
// leave a field unterminated or a number out of its range.
#include "door/text_drop_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>


#include "door/door_session.h"
#include "fuzz/field_checks.h"
#include "pc/backend/host.h"
#include "pc/machine.h"
#include "tests/support/host_drive.h"
#include "tests/support/scratch_folder.h"

using namespace door;

namespace {

// The order of these values is a contract with the table in set_kind, which uses them as indexes.
// A new kind has to go into both at the same place, or a file is read by the rules of another
// kind.
enum Kind { kCallinfo, kDorinfo, kDoorSys, kGeneric };

// Only the kind is written here; the rest of the session stays as it was. It therefore has to run
// after door_reset_state, as each test here does it, and before the reader, which takes its rules
// from the kind.
void set_kind(Kind kind) {
  constexpr DropKind kKinds[] = {drop_callinfo, drop_dorinfo, drop_doorsys, drop_generic};
  door::state.session.kind = kKinds[kind];
}

// Hands the bytes straight to the parser without DOS, so no file, drive or clock is needed. The
// length is passed along because a file may hold NUL bytes in its middle. Nothing is reset here:
// the state is one global, and a caller that wants a fresh session resets it first.
void parse(Kind kind, const std::string& file) {
  set_kind(kind);
  parse_text_drop_file(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

// The last line gets its end as well, so the number of line ends equals the number of lines: 31
// lines give 31 ends, which CountsEveryLineEndOnce relies on. No lines give an empty file.
std::string join(const std::vector<std::string>& lines, const char* eol) {
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

using Changes = std::vector<std::pair<int, std::string>>;  // line number, new text

// A file of the given lines, some replaced, the first `count` kept.
std::string file_of(std::vector<std::string> lines, const Changes& changes, const char* eol, std::size_t count) {
  // Line numbers count from 1, as in the format's own numbering, so {19, "99999"} replaces
  // lines[18]. A number outside the list makes at() throw instead of writing past the vector.
  for (const auto& [number, text] : changes) lines.at(number - 1) = text;
  // The cut comes after the changes, so a change beyond `count` has to name an existing line but
  // then drops out with it. A count above the number of lines would add empty lines at the end.
  lines.resize(count);
  return join(lines, eol);
}

const std::vector<std::string> kDoorSysLines = {"COM2:",
                                                "19200",
                                                "8",
                                                "3",
                                                "38400",
                                                "N",
                                                "Y",
                                                "N",
                                                "Y",
                                                "JOHN Q DOE",  // 1-10
                                                "SPRINGFIELD, IL",
                                                "555-0100",
                                                "555-0101",
                                                "SECRET",
                                                "110",
                                                "12",
                                                "12/21/26",  // 11-17
                                                "3600",
                                                "60",
                                                "GR",
                                                "24",
                                                "N",
                                                "1,2,3",
                                                "7",
                                                "12/31/99",
                                                "42",
                                                "Z",
                                                "0",
                                                "0",
                                                "0",  // 18-30
                                                "9999",
                                                "12/21/26",
                                                "",
                                                "",
                                                "JOHNNY",
                                                "JOHN Q DOE",
                                                "00:00",
                                                "Y",
                                                "Y",
                                                "Y",
                                                "7",  // 31-41
                                                "15",
                                                "12/21/26",
                                                "09:00",
                                                "10:00",
                                                "32768",
                                                "0",
                                                "0",
                                                "0",
                                                "A NOTE",
                                                "0",
                                                "10"};  // 42-52

// With its defaults this is the long form of 52 lines; a count of 31 gives the short form, which
// stops before the lines for error correction (38), ANSI (39) and credit (42).
std::string door_sys(const Changes& changes = {}, const char* eol = "\r\n", std::size_t count = 52) {
  return file_of(kDoorSysLines, changes, eol, count);
}

const std::vector<std::string> kCallinfoLines = {"JOHN Q DOE", "3",     "SPRINGFIELD, IL",
                                                 "20",         "45",    "COLOR",
                                                 "555-0100",   "17",  // 1-8
                                                 "x9",         "x10",   "x11",
                                                 "x12",        "x13",   "x14",
                                                 "x15",        "x16",   "x17",
                                                 "x18",        "x19",  // 9-19
                                                 "x20",        "x21",   "x22",
                                                 "22",         "x24",   "x25",
                                                 "x26",        "1",     "x28",
                                                 "REMOTE",     "COM2",  // 20-30
                                                 "x31",        "38400", "x33",
                                                 "Y",          "x35",   "x36",
                                                 "4",          "x38"};  // 31-38

// There is no count argument: the cases vary the content and the line ends of this kind, not the
// number of its lines.
std::string callinfo(const Changes& changes = {}, const char* eol = "\r\n") {
  return file_of(kCallinfoLines, changes, eol, kCallinfoLines.size());
}

const std::vector<std::string> kDorinfoLines = {"THE TEST BBS",    "SAM", "SYSOP", "COM1",
                                                "2400 BAUD,N,8,1", "0",   "JOHN",  "DOE",
                                                "SPRINGFIELD, IL", "2",   "30",    "45"};

// All 12 lines are written each time, so a changed line never moves the ones after it.
std::string dorinfo(const Changes& changes = {}, const char* eol = "\r\n") {
  return file_of(kDorinfoLines, changes, eol, kDorinfoLines.size());
}

// The lines with their ends taken in turn from CR LF, LF, CR and CR CR LF.
std::string mixed_ends(const std::vector<std::string>& lines) {
  // Seven ends in a fixed cycle, so each form is met next to different neighbours. The 31st and
  // the 52nd line both fall on index 2 (30 % 7 and 51 % 7), so both lengths of DOOR.SYS finish on
  // a bare CR.
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n", "\r\n", "\r"};
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + kEnds[i % std::size(kEnds)];
  return out;
}

std::string generic(const Changes& changes = {}, const char* eol = "\r\n") {
  return file_of({"1", "COM1:", "30"}, changes, eol, 3);
}

// What a fresh session holds after any text drop file, before its lines.
DoorSession fresh_session() {
  DoorSession s;
  s.local_display = 1;
  return s;
}

// The session each base fixture gives.
DoorSession door_sys_session() {
  DoorSession s = fresh_session();
  s.port = 2;
  std::strcpy(s.connect_speed, "19200");
  std::strcpy(s.node_text, "3");
  std::strcpy(s.dte_speed, "38400");
  s.local_display = 0;
  s.printer_on = 1;
  s.page_bell = 0;
  s.caller_alarm = 1;
  std::strcpy(s.user_name, "JOHN Q DOE");
  std::strcpy(s.first_name, "JOHN");
  std::strcpy(s.city, "SPRINGFIELD, IL");
  std::strcpy(s.security_text, "110");
  s.minutes_left = 60;
  s.graphics = 1;
  s.page_length = 24;
  s.user_record_no = 42;
  s.error_corrected = 1;
  s.ansi_capable = 1;
  s.ansi = 1;
  s.credit_minutes = 15;
  return s;
}

DoorSession callinfo_session() {
  DoorSession s = fresh_session();
  std::strcpy(s.user_name, "JOHN Q DOE");
  std::strcpy(s.first_name, "JOHN");
  std::strcpy(s.connect_speed, "9600");
  std::strcpy(s.city, "SPRINGFIELD, IL");
  std::strcpy(s.security_text, "20");
  s.minutes_left = 45;
  s.graphics = 1;
  s.ansi = 1;
  s.user_record_no = 17;
  s.page_length = 22;
  s.port = 2;
  std::strcpy(s.dte_speed, "38400");
  s.error_corrected = 1;
  std::strcpy(s.node_text, "4");
  return s;
}

DoorSession dorinfo_session() {
  DoorSession s = fresh_session();
  std::strcpy(s.bbs_name, "THE TEST BBS");
  s.port = 1;
  std::strcpy(s.connect_speed, "2400 ");
  std::strcpy(s.first_name, "JOHN");
  std::strcpy(s.user_name, "JOHN DOE");
  std::strcpy(s.city, "SPRINGFIELD, IL");
  s.graphics = 1;
  s.ansi = 1;
  std::strcpy(s.security_text, "30");
  s.minutes_left = 45;
  return s;
}

// This kind names no caller and no speed, so those fields keep what a fresh session has.
DoorSession generic_session() {
  DoorSession s = fresh_session();
  s.port = 1;
  s.minutes_left = 30;
  return s;
}

// Every field a text drop file may set, against what it should hold.
void expect_session(const DoorSession& want) {
  // The fields are listed by hand. A field added to the session and set by a reader goes unchecked
  // until it gets a line here and a value in the expected sessions.
  const DoorSession& got = door::state.session;
// The field's name is added to the message because the macro is used for all of them and a bare
// pair of values would not tell which one is wrong.
#define EXPECT_FIELD(f) EXPECT_EQ(got.f, want.f) << #f
// Texts are compared up to their terminator, so leftover bytes behind it do not matter.
#define EXPECT_TEXT(f) EXPECT_STREQ(got.f, want.f) << #f
  // The kind is not compared with the expected session, whose kind is never filled in; it is only
  // required not to have become the binary one.
  EXPECT_NE(got.kind, drop_pcboard) << "kind";
  // The expected value is the default. RealBbsFilesOpenTheSession sets the field to 1 beforehand,
  // so there this line proves that the reader puts it back.
  EXPECT_FIELD(pcboard_old_layout);
  EXPECT_TEXT(user_name);
  EXPECT_TEXT(first_name);
  EXPECT_TEXT(city);
  EXPECT_TEXT(security_text);
  EXPECT_FIELD(user_record_no);
  EXPECT_TEXT(bbs_name);
  EXPECT_FIELD(port);
  EXPECT_TEXT(connect_speed);
  EXPECT_TEXT(dte_speed);
  EXPECT_FIELD(local_session);
  EXPECT_FIELD(error_corrected);
  EXPECT_TEXT(node_text);
  EXPECT_FIELD(graphics);
  EXPECT_FIELD(ansi_capable);
  EXPECT_FIELD(ansi);
  EXPECT_FIELD(page_length);
  EXPECT_FIELD(local_display);
  EXPECT_FIELD(printer_on);
  EXPECT_FIELD(page_bell);
  EXPECT_FIELD(caller_alarm);
  EXPECT_FIELD(minutes_left);
  EXPECT_FIELD(credit_minutes);
#undef EXPECT_FIELD
#undef EXPECT_TEXT
}

// The name becomes part of the GoogleTest name, so it has to be unique among the cases and made of
// letters and digits. The file is a std::string because its bytes may include NUL.
struct Case {
  const char* name;
  Kind kind;
  std::string file;
  DoorSession want;
};

// Takes the session by value, so each case edits a copy of its own and lists only what differs
// from the base file's result.
template <typename Edit>
DoorSession with(DoorSession s, Edit edit) {
  edit(s);
  return s;
}

std::vector<Case> cases() {
  // Longer than any name field: 40 letters against 25 for the full name and 14 or 15 for the first
  // name.
  const std::string long_name(40, 'N');
  return {
      {"DoorSys52CrLf", kDoorSys, door_sys(), door_sys_session()},
      {"DoorSys52Lf", kDoorSys, door_sys({}, "\n"), door_sys_session()},
      // Lines 38, 39 and 42 are not there: no error correction, ANSI or credit.
      {"DoorSys31CrLf", kDoorSys, door_sys({}, "\r\n", 31),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.error_corrected = 0;
              s.ansi_capable = 0;
              s.credit_minutes = 0;
            })},
      {"DoorSys31Lf", kDoorSys, door_sys({}, "\n", 31),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.error_corrected = 0;
              s.ansi_capable = 0;
              s.credit_minutes = 0;
            })},
      // Every line end stands for itself, whatever the lines around it end in.
      {"DoorSysCrOnly", kDoorSys, door_sys({}, "\r"), door_sys_session()},
      {"DoorSysCrCrLf", kDoorSys, door_sys({}, "\r\r\n"), door_sys_session()},
      {"DoorSysMixedLineEnds", kDoorSys, mixed_ends(kDoorSysLines), door_sys_session()},
      {"DoorSys31MixedLineEnds", kDoorSys,
       mixed_ends(std::vector<std::string>(kDoorSysLines.begin(), kDoorSysLines.begin() + 31)),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.error_corrected = 0;
              s.ansi_capable = 0;
              s.credit_minutes = 0;
            })},
      // Control characters never reach a text; code page 437 letters do.
      {"DoorSysControlCharactersDropped", kDoorSys,
       door_sys({{10, "\x1b[2JJ\x8eRGEN\x07 Q\x7f DOE"},
                 {11, std::string("A\tB\0C", 5)},
                 {2,
                  "\x1b"
                  "19200"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // Only the ESC byte goes; the "[2J" after it is printable and stays as harmless
              // text. BEL and DEL go as well, while byte 8E is kept.
              std::strcpy(s.user_name, "[2JJ\x8eRGEN Q DOE");
              std::strcpy(s.first_name, "[2JJ\x8eRGEN");
              // The source string is built with its length of 5, so the NUL really is in the file.
              // Tab and NUL are dropped and the letters close up.
              std::strcpy(s.city, "ABC");
              // The field's five characters are counted before the control characters are dropped:
              // ESC, 1, 9, 2, 0 are taken, and 1920 remains. The literal in the file is split
              // because \x1b19200 would be read as one long hex escape.
              std::strcpy(s.connect_speed, "1920");
            })},
      // COM0 is a local logon: line 2 is passed over, line 3 is still line 3.
      {"DoorSysCom0", kDoorSys, door_sys({{1, "COM0:"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // The port and the speed text are all that marks the session as local; local_session
              // is expected to keep its default here.
              s.port = 0;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"DoorSysCom0NoColon", kDoorSys, door_sys({{1, "COM0"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.port = 0;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"DoorSysCom1NoColon", kDoorSys, door_sys({{1, "COM1"}}),
       with(door_sys_session(), [](DoorSession& s) { s.port = 1; })},
      {"DoorSysPortLowerCaseTrailingBlank", kDoorSys, door_sys({{1, "com3: "}}),
       with(door_sys_session(), [](DoorSession& s) { s.port = 3; })},
      // Not a port line: no port is named, and the speed line is read.
      {"DoorSysNoPortLine", kDoorSys, door_sys({{1, "COMX:"}}),
       with(door_sys_session(), [](DoorSession& s) { s.port = 0; })},
      {"DoorSysGr", kDoorSys, door_sys({{20, "GR"}, {39, "N"}}),
       with(door_sys_session(), [](DoorSession& s) { s.ansi_capable = 0; })},
      {"DoorSysNg", kDoorSys, door_sys({{20, "NG"}, {39, "N"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.graphics = 0;
              s.ansi_capable = 0;
              s.ansi = 0;
            })},
      {"DoorSys7e", kDoorSys, door_sys({{20, "7E"}, {39, "N"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.graphics = 0;
              s.ansi_capable = 0;
              s.ansi = 0;
            })},
      {"DoorSysNgAnsiCapable", kDoorSys, door_sys({{20, "NG"}}),
       with(door_sys_session(), [](DoorSession& s) { s.graphics = 0; })},
      // Sysops without a limit get 99999 from some BBSes: held, never wrapped
      // into a negative time that ends the session at once.
      {"DoorSysMinutes99999", kDoorSys, door_sys({{19, "99999"}}),
       with(door_sys_session(), [](DoorSession& s) { s.minutes_left = 32767; })},
      {"DoorSysMinutes32768", kDoorSys, door_sys({{19, "32768"}, {42, "40000"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // Both numbers are held at the largest signed 16-bit value: 32768 is the first one
              // that does not fit, and 40000 on the credit line is treated the same way.
              s.minutes_left = 32767;
              s.credit_minutes = 32767;
            })},
      {"DoorSysNumbersWithBlanksSignsAndJunk", kDoorSys,
       door_sys({{19, "  -12"}, {26, "7X"}, {42, "N/A"}, {21, "+15"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // Leading blanks count towards the five characters a number may take, and "  -12"
              // fills them exactly. Reading stops at the first character that is no digit, so 7X
              // gives 7 and N/A gives 0; a plus sign is accepted.
              s.minutes_left = -12;
              s.user_record_no = 7;
              s.credit_minutes = 0;
              s.page_length = 15;
            })},
      // The number is the one in the first five characters only.
      {"DoorSysNumberInFirstFive", kDoorSys, door_sys({{19, "1234567"}}),
       with(door_sys_session(), [](DoorSession& s) { s.minutes_left = 12345; })},
      {"DoorSysPageLengthHeldToAByte", kDoorSys, door_sys({{21, "999"}}),
       with(door_sys_session(), [](DoorSession& s) { s.page_length = 255; })},
      {"DoorSysNegativePageLengthIsNoPaging", kDoorSys, door_sys({{21, "-5"}}),
       with(door_sys_session(), [](DoorSession& s) { s.page_length = 0; })},
      {"DoorSysFirstNameOfThreeWords", kDoorSys, door_sys({{10, "JOHN Q DOE"}}), door_sys_session()},
      {"DoorSysFirstNameOf17Letters", kDoorSys, door_sys({{10, "ABCDEFGHIJKLMNOPQ"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // The full name keeps all 17 letters. With no blank to stop at, the first name is
              // cut at 14, which ends it at N.
              std::strcpy(s.user_name, "ABCDEFGHIJKLMNOPQ");
              std::strcpy(s.first_name, "ABCDEFGHIJKLMN");
            })},
      {"DoorSysLongTextsCutToTheirFields", kDoorSys,
       door_sys(
           {{2, "115200"}, {4, "123"}, {5, "1234567"}, {10, long_name}, {11, std::string(30, 'C')}, {15, "1234567"}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              // The widths seen here are 5 for both speeds and the security level, 2 for the node,
              // 25 for the name, 14 for the first name and 24 for the city. Each text is cut from
              // the right and the lines after it stay in step.
              std::strcpy(s.connect_speed, "11520");
              std::strcpy(s.node_text, "12");
              std::strcpy(s.dte_speed, "12345");
              std::strcpy(s.user_name, std::string(25, 'N').c_str());
              std::strcpy(s.first_name, std::string(14, 'N').c_str());
              std::strcpy(s.city, std::string(24, 'C').c_str());
              std::strcpy(s.security_text, "12345");
            })},
      // A flag or two-character line written longer keeps the lines after it
      // in step: the rule reads from the start of its own line.
      {"DoorSysLongFlagAndGraphicsLines", kDoorSys,
       door_sys({{3, "8N1"}, {6, "No"}, {7, "Yes"}, {20, "GR "}, {38, "YES "}, {39, "Y "}}), door_sys_session()},
      // Empty flag and graphics lines are off.
      {"DoorSysEmptyFlagAndGraphicsLines", kDoorSys, door_sys({{6, ""}, {7, ""}, {20, ""}, {38, ""}, {39, ""}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              s.printer_on = 0;
              s.graphics = 0;
              s.error_corrected = 0;
              s.ansi_capable = 0;
              s.ansi = 0;
            })},
      // A file that stops early: what it holds is read, the rest is empty.
      {"DoorSysThreeLines", kDoorSys, "COM1:\r\n2400\r\n8",
       with(fresh_session(),
            [](DoorSession& s) {
              s.port = 1;
              std::strcpy(s.connect_speed, "2400");
              s.node_text[0] = '\0';
              s.local_display = 0;
              s.page_length = 0;
            })},
      {"DoorSysEmpty", kDoorSys, "",
       with(fresh_session(),
            [](DoorSession& s) {
              // No bytes at all give the same result for the missing lines as a file that stops
              // early. The port and the speed keep their defaults.
              s.node_text[0] = '\0';
              s.local_display = 0;
              s.page_length = 0;
            })},
      // Only the first 4095 bytes are read: a huge line 11 pushes the rest out.
      {"DoorSysPast4095Bytes", kDoorSys, door_sys({{11, std::string(4100, 'C')}}),
       with(door_sys_session(),
            [](DoorSession& s) {
              std::strcpy(s.city, std::string(24, 'C').c_str());
              s.security_text[0] = '\0';
              s.minutes_left = 0;
              s.graphics = 0;
              s.ansi = 0;
              s.ansi_capable = 0;
              s.page_length = 0;
              s.user_record_no = 0;
              s.error_corrected = 0;
              s.credit_minutes = 0;
            })},

      {"CallinfoCrLf", kCallinfo, callinfo(), callinfo_session()},
      {"CallinfoLf", kCallinfo, callinfo({}, "\n"), callinfo_session()},
      {"CallinfoCrOnly", kCallinfo, callinfo({}, "\r"), callinfo_session()},
      {"CallinfoMixedLineEnds", kCallinfo, mixed_ends(kCallinfoLines), callinfo_session()},
      {"CallinfoMono", kCallinfo, callinfo({{6, "MONO"}}),
       with(callinfo_session(),
            [](DoorSession& s) {
              // Graphics and ANSI go together in this kind, as no second line speaks for ANSI.
              s.graphics = 0;
              s.ansi = 0;
            })},
      // Line 29 beginning with L makes the session local whatever the speed code.
      {"CallinfoLine29Local", kCallinfo, callinfo({{29, "LOCAL"}}),
       with(callinfo_session(),
            [](DoorSession& s) {
              s.local_session = 1;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"CallinfoCode5Local", kCallinfo, callinfo({{2, "5"}, {29, "LOCAL"}, {30, "COM0"}}),
       with(callinfo_session(),
            [](DoorSession& s) {
              // Speed code, word and port agree here, as for a sysop's own logon; the result
              // differs from the case above only in the port.
              s.local_session = 1;
              s.port = 0;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"CallinfoUnknownSpeedCode", kCallinfo, callinfo({{2, "9"}}),
       with(callinfo_session(), [](DoorSession& s) { s.connect_speed[0] = '\0'; })},
      {"CallinfoPortWithColon", kCallinfo, callinfo({{30, "COM3:"}}),
       with(callinfo_session(), [](DoorSession& s) { s.port = 3; })},
      {"CallinfoMinutes99999", kCallinfo, callinfo({{5, "99999"}}),
       with(callinfo_session(), [](DoorSession& s) { s.minutes_left = 32767; })},

      {"DorinfoCrLf", kDorinfo, dorinfo(), dorinfo_session()},
      {"DorinfoLf", kDorinfo, dorinfo({}, "\n"), dorinfo_session()},
      {"DorinfoCrOnly", kDorinfo, dorinfo({}, "\r"), dorinfo_session()},
      {"DorinfoCrCrLf", kDorinfo, dorinfo({}, "\r\r\n"), dorinfo_session()},
      {"DorinfoMixedLineEnds", kDorinfo, mixed_ends(kDorinfoLines), dorinfo_session()},
      {"DorinfoControlCharactersDropped", kDorinfo,
       dorinfo({{1, "THE \x1b[5mTEST\x1b[0m BBS"}, {7, "JO\x1bHN"}, {8, "D\x01OE\x7f"}}),
       with(dorinfo_session(), [](DoorSession& s) { std::strcpy(s.bbs_name, "THE [5mTEST[0m BBS"); })},
      {"DorinfoGraphics0", kDorinfo, dorinfo({{10, "0"}}),
       with(dorinfo_session(),
            [](DoorSession& s) {
              // Codes 0 and 1 mean no graphics, and 2, 3 and -1 turn it on together with ANSI, as
              // the cases below show. The rule is therefore neither "not zero" nor "above one".
              s.graphics = 0;
              s.ansi = 0;
            })},
      {"DorinfoGraphics1", kDorinfo, dorinfo({{10, "1"}}),
       with(dorinfo_session(),
            [](DoorSession& s) {
              s.graphics = 0;
              s.ansi = 0;
            })},
      {"DorinfoGraphics3", kDorinfo, dorinfo({{10, "3"}}), dorinfo_session()},
      {"DorinfoGraphicsMinus1", kDorinfo, dorinfo({{10, "-1"}}), dorinfo_session()},
      {"DorinfoCom0", kDorinfo, dorinfo({{4, "COM0"}}),
       with(dorinfo_session(),
            [](DoorSession& s) {
              s.port = 0;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"DorinfoPortWithColon", kDorinfo, dorinfo({{4, "COM2:"}}),
       with(dorinfo_session(), [](DoorSession& s) { s.port = 2; })},
      // The first name is line 7 whole (15 characters), not cut at a blank.
      {"DorinfoLongNames", kDorinfo, dorinfo({{7, "ALEXANDRA KATHARINA"}, {8, "VON HOHENZOLLERN"}}),
       with(dorinfo_session(),
            [](DoorSession& s) {
              std::strcpy(s.first_name, "ALEXANDRA KATHA");
              std::strcpy(s.user_name, "ALEXANDRA KATHARINA VON H");
            })},
      {"DorinfoLongFirstNameFillsUserName", kDorinfo, dorinfo({{7, long_name}}),
       with(dorinfo_session(),
            [](DoorSession& s) {
              std::strcpy(s.first_name, std::string(15, 'N').c_str());
              std::strcpy(s.user_name, std::string(25, 'N').c_str());
            })},
      {"DorinfoMinutes99999", kDorinfo, dorinfo({{12, "99999"}}),
       with(dorinfo_session(), [](DoorSession& s) { s.minutes_left = 32767; })},

      {"GenericCrLf", kGeneric, generic(), generic_session()},
      {"GenericLf", kGeneric, generic({}, "\n"), generic_session()},
      {"GenericMixedLineEnds", kGeneric, mixed_ends({"1", "COM1:", "30"}), generic_session()},
      {"GenericPortNoColon", kGeneric, generic({{2, "COM3"}}),
       with(generic_session(), [](DoorSession& s) { s.port = 3; })},
      {"GenericCom0", kGeneric, generic({{2, "COM0:"}}),
       with(generic_session(),
            [](DoorSession& s) {
              // The format has no speed line, yet port 0 fills in the speed text as it does in the
              // other kinds.
              s.port = 0;
              std::strcpy(s.connect_speed, "Local");
            })},
      {"GenericMinutes99999", kGeneric, generic({{3, "99999"}}),
       with(generic_session(), [](DoorSession& s) { s.minutes_left = 32767; })},
  };
}

// GoogleTest finds this by argument lookup and prints the name for a failed case. Without it the
// parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The state is global and outlives a test, so it is reset before each case; otherwise a field that
// the reader fails to set could pass on a value left by the case before.
class TextDropFileCase : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { door_reset_state(); }
};

// One test per entry of cases(), so a failure carries the name of its case and the others still
// run.
TEST_P(TextDropFileCase, FillsTheSession) {
  parse(GetParam().kind, GetParam().file);
  expect_session(GetParam().want);
}

// The last argument replaces GoogleTest's running numbers by the case names, so a single case can
// be picked with a filter and keeps its name when others are added before it.
INSTANTIATE_TEST_SUITE_P(Files, TextDropFileCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The same reset for the tests that are not driven by the table. Those that loop over several
// files call door_reset_state again themselves where earlier values could hide a failure.
class TextDropFile : public ::testing::Test {
 protected:
  void SetUp() override { door_reset_state(); }
};

TEST_F(TextDropFile, CallinfoSpeedCodes) {
  const char* const speeds[] = {"2400", "300", "1200", "9600", "19200", "Local"};
  for (int code = 0; code <= 5; ++code) {
    // Without this reset a code that set nothing would still show the speed of the code before it.
    door_reset_state();
    parse(kCallinfo, callinfo({{2, std::string(1, static_cast<char>('0' + code))}}));
    EXPECT_STREQ(door::state.session.connect_speed, speeds[code]) << code;
  }
}

// Every line end is counted once, whatever its form; 31 is the short DOOR.SYS.
TEST_F(TextDropFile, CountsEveryLineEndOnce) {
  // The short strings pin down where one end stops and the next begins. "A\r\r\nB" has one end, as
  // CR CR LF belongs together, but "A\r\n\rB" has two, CR LF and then CR. Text after the last end
  // is not counted: "A\rB\rC" gives 2.
  struct {
    std::string file;
    int lines;
  } const files[] = {
      {door_sys({}, "\r\n", 31), 31},
      {door_sys({}, "\n", 31), 31},
      {door_sys(), 52},
      {door_sys({}, "\r", 31), 31},
      {mixed_ends(std::vector<std::string>(31, "X")), 31},
      {"A\nB\r\nC\n", 3},
      {"A\rB\rC", 2},
      {"A\r\r\nB", 1},
      {"A\r\n\rB", 2},
      {"A\n\r\nB", 2},
      {"", 0},
  };
  for (const auto& f : files) {
    // No reset between the files: the parser has to start its count at zero by itself, and the
    // empty file at the end expects 0 after longer ones.
    parse(kDoorSys, f.file);
    EXPECT_EQ(door::state.reading.line_ends, f.lines) << f.file;
  }
}

// ---- Files written by real BBSes -------------------------------------------

std::string sample_path(const char* name) { return std::string(TAVRO_SAMPLES_DIR) + "/dropfiles/" + name; }

// A clone of the project on its own has no samples beside it: the project's
// fixtures cover every kind and layout, and these tests say what is missing.
#define SKIP_WITHOUT_SAMPLES()                         \
  if (!std::filesystem::is_directory(sample_path(""))) \
  GTEST_SKIP() << "no drop files of real BBSes: the folder " << sample_path("") << " is absent"

// Binary mode keeps CR, LF and Ctrl-Z as they are in the file. A file that cannot be opened gives
// an empty string, so a caller that needs the content has to check for that.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The path is relative to the samples' drop file folder. Its case matters for read_bytes, which
// opens the file on the host directly.
struct Sample {
  const char* path;
  Kind kind;
  DoorSession want;
};

DoorSession door_sys_sample(int port, const char* speed, const char* node, const char* dte, const char* flags,
                            const char* name, const char* first, const char* city, const char* security, int minutes,
                            int page_length, int error_corrected) {
  DoorSession s = fresh_session();
  s.port = port;
  std::strcpy(s.connect_speed, speed);
  std::strcpy(s.node_text, node);
  std::strcpy(s.dte_speed, dte);
  s.local_display = flags[0] == 'Y';
  s.printer_on = flags[1] == 'Y';
  s.page_bell = flags[2] == 'Y';
  s.caller_alarm = flags[3] == 'Y';
  std::strcpy(s.user_name, name);
  std::strcpy(s.first_name, first);
  std::strcpy(s.city, city);
  std::strcpy(s.security_text, security);
  s.minutes_left = minutes;
  s.graphics = 1;  // every one says GR
  s.ansi = 1;
  s.page_length = static_cast<std::uint8_t>(page_length);
  // The samples agree on this number, so it is not an argument; a sample with another record
  // number would need one.
  s.user_record_no = 1;
  s.error_corrected = error_corrected;
  return s;
}

// Graphics and ANSI are not set, so this fits only samples whose graphics line leaves both off.
DoorSession dorinfo_sample(const char* bbs, int port, const char* speed, const char* first, const char* name,
                           const char* city, const char* security, int minutes) {
  DoorSession s = fresh_session();
  std::strcpy(s.bbs_name, bbs);
  s.port = port;
  std::strcpy(s.connect_speed, speed);
  std::strcpy(s.first_name, first);
  std::strcpy(s.user_name, name);
  std::strcpy(s.city, city);
  std::strcpy(s.security_text, security);
  s.minutes_left = minutes;
  return s;
}

// The table serves three tests: parsing from memory, reading through DOS, and as seeds for the
// mutated files. A new entry is picked up by all of them.
std::vector<Sample> samples() {
  return {
      // 31 data lines, then blank and comment lines: read as the long form,
      // whose lines 38 to 42 are not there.  Line 5 (DTE rate) is "N".
      {"door-author-sample-doorsys/DOOR.SYS", kDoorSys,
       door_sys_sample(0, "Local", "1", "N", "YYYY", "John Stephenson", "John", "Kingston, Ont", "100", 1440, 25, 0)},
      {"talisman-doorsys/door.sys", kDoorSys,
       door_sys_sample(0, "Local", "1", "38400", "YNYY", "Robbie Whiting", "Robbie", "Berkeley, CA", "10", 33, 25,
                       1)},
      {"unknown-1994-doorsys52/DOOR.SYS", kDoorSys,
       door_sys_sample(0, "Local", "2", "0", "YNYN", "CORPORAL CLEGG", "CORPORAL", "Media, PA", "255", 32756, 23, 0)},
      // LF only, 31 lines, COM4 without its colon.
      {"unknown-doorsys31-lf/DOOR.SYS", kDoorSys,
       door_sys_sample(4, "19200", "1", "19200", "YNYY", "Frank Boyd", "Frank", "Lsiefj", "9", 998, 19, 0)},
      {"unknown-planetzod-dorinfo/DORINFO1.DEF", kDorinfo,
       dorinfo_sample("Planet Zod", 2, "38400", "Jason", "Jason Kessler", "Port Orchard, WA", "10", 60)},
      // COM2: with a colon; no last name, so the full name ends in the blank.
      {"sonicbbs-dorinfo/dorinfo1.def", kDorinfo,
       dorinfo_sample("Sonic BBS", 2, "2400 ", "anubis", "anubis ", "", "0", 19)},
  };
}

TEST_F(TextDropFile, RealBbsFilesFromBytes) {
  SKIP_WITHOUT_SAMPLES();
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.path);
    door_reset_state();
    std::string bytes = read_bytes(sample_path(sample.path));
    // Parsing accepts an empty file, so a wrong path would otherwise show up as a long list of
    // wrong fields instead of one clear failure.
    ASSERT_FALSE(bytes.empty());
    parse(sample.kind, bytes);
    expect_session(sample.want);
  }
}

// Through DOS, as door_open hands the path over: upper-cased whole, so the
// names match case-insensitively.  The clock gives the logon time.
class TextDropFileOnDisk : public ::testing::Test {
 protected:
  // The odd second in the start time makes start_time and logon_time distinguishable: 23:50:07
  // against 23:50. The host drive has to be in place before a test opens its first file.
  void SetUp() override {
    pc::backend::DateTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 22;
    start.hour = 23;
    start.minute = 50;
    start.second = 7;
    clock.set_start(start);
    tavro::test::use_host_drive(host);
    door_reset_state();
  }
  void TearDown() override {
    // The folder exists only if temp_file was called; tests that just read the samples leave `dir`
    // empty and have nothing to remove.
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // The scratch folder is made at the first call and then shared within the test. The name is
  // fixed, so a second call overwrites the first file.
  std::string temp_file(const std::string& bytes) {
    if (dir.empty()) dir = tavro::test::make_scratch_folder("tavro-drop");
    std::string path = (dir / "DOOR.SYS").string();
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the path is handed to the reader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The order of these members matters: the host is built from the clock and the machine from the
  // host, and they are taken down in reverse.
  pc::backend::VirtualClock clock;
  pc::backend::Host host{clock, nullptr};
  pc::Machine m{host};
  std::filesystem::path dir;
};

std::string upper_cased(std::string path) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

TEST_F(TextDropFileOnDisk, RealBbsFilesOpenTheSession) {
  SKIP_WITHOUT_SAMPLES();
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.path);
    door_reset_state();
    // After the reset and before the read: the reader finds the format in the session, not in the
    // file's name.
    set_kind(sample.kind);
    door::state.session.pcboard_old_layout = 1;  // what the reader must clear
    ASSERT_EQ(read_text_drop_file(upper_cased(sample_path(sample.path)).c_str()), 0);
    expect_session(sample.want);
    // The time comes from the virtual clock, so the same second is expected for every sample,
    // however long the host takes.
    EXPECT_STREQ(door::state.session.start_time, "23:50:07");
    EXPECT_STREQ(door::state.session.logon_time, "23:50");
    EXPECT_EQ(door::state.session.text_drop_file, 1);
    // Checked after each sample, so a handle left open is reported with the file that caused it.
    EXPECT_EQ(m.dos.open_files(), 0);
  }
}

// Needs no samples folder, as the path is missing with or without it. The return value is 1, and
// neither the mark of a text drop file nor the local display that a reading turns on may be set.
TEST_F(TextDropFileOnDisk, MissingFileCannotBeOpened) {
  set_kind(kDoorSys);
  EXPECT_EQ(read_text_drop_file(sample_path("no-such-bbs/DOOR.SYS").c_str()), 1);
  EXPECT_EQ(door::state.session.text_drop_file, 0);
  EXPECT_EQ(door::state.session.local_display, 0);
}

// Byte 4094 is the last one read: minutes "60" straddling it read as 6.
TEST_F(TextDropFileOnDisk, ReadsTheFirst4095BytesOnly) {
  std::string head = door_sys({}, "\r\n", 18);
  std::string city(4094 - head.size() + kDoorSysLines[10].size(), 'C');
  std::string file = door_sys({{11, city}});
  // Proves the arithmetic before the reader is tried, so a changed base line fails here and not as
  // a puzzling number of minutes.
  ASSERT_EQ(file.substr(4094, 2), "60");
  set_kind(kDoorSys);
  ASSERT_EQ(read_text_drop_file(temp_file(file).c_str()), 0);
  EXPECT_EQ(door::state.session.minutes_left, 6);
  EXPECT_EQ(door::state.reading.line_ends, 18);
  EXPECT_EQ(door::state.session.graphics, 0);
}

// ---- Random and mutated files ------------------------------------------------

using namespace field_checks;

// What no drop file may ever break.
void expect_sound_session(const std::string& file) {
  const DoorSession& s = door::state.session;
  // One verdict for all fields keeps thousands of files cheap to check. The port is a single
  // digit, so 0 to 9 is its whole range, and as each line end takes at least one byte there can be
  // no more ends than bytes.
  bool sound = clean(s.user_name) && clean(s.first_name) && clean(s.city) && clean(s.security_text) &&
               clean(s.bbs_name) && clean(s.connect_speed) && clean(s.dte_speed) && clean(s.node_text) &&
               in_16_bits(s.minutes_left) && in_16_bits(s.credit_minutes) && in_16_bits(s.user_record_no) &&
               s.port >= 0 && s.port <= 9 && is_bit(s.graphics) && is_bit(s.ansi_capable) && is_bit(s.ansi) &&
               is_bit(s.error_corrected) && is_bit(s.local_display) && is_bit(s.printer_on) && is_bit(s.page_bell) &&
               is_bit(s.caller_alarm) && is_bit(s.local_session) && door::state.reading.line_ends >= 0 &&
               static_cast<std::size_t>(door::state.reading.line_ends) <= file.size();
  // A fatal assertion leaves only this function, so the callers test HasFatalFailure themselves to
  // stop. The seed or round in their traces tells which file it was.
  ASSERT_TRUE(sound) << "file of " << file.size() << " bytes";
}

// Bytes a drop file is made of, so random files have lines, numbers and port
// lines often enough to reach every rule; now and then any byte at all.
unsigned char random_byte(std::mt19937& rng) {
  // CR and LF fill 6 of the 32 places, so lines stay short and many. The letters are those of port
  // lines, flags, GR, 7E and a local logon.
  static const char kAlphabet[] = "\r\n\r\n\r\n0123456789- +COM:YNGR7ELx ";
  std::uniform_int_distribution<int> pick(0, 99);
  // One byte in ten is drawn from the full range; this is where NUL, control characters and high
  // bytes come from.
  if (pick(rng) < 10) return static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(rng));
  // The second draw, 0 to 99, is folded into the 32 characters: 33 gives index 1. Taking one off
  // sizeof leaves out the literal's terminating NUL.
  return static_cast<unsigned char>(kAlphabet[pick(rng) % (sizeof kAlphabet - 1)]);
}

// Works on a copy and applies one to eight edits in a row, each on the result of the one before,
// so a file may be cut to nothing and then grow again.
std::string mutate(std::string file, std::mt19937& rng) {
  int edits = std::uniform_int_distribution<int>(1, 8)(rng);
  for (int i = 0; i < edits; ++i) {
    // The test for an empty file comes first because size() - 1 would wrap round to a huge number.
    // Position 0 is still valid for inserting.
    std::size_t at = file.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, file.size() - 1)(rng);
    switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
      case 0:  // change a byte
        if (!file.empty()) file[at] = static_cast<char>(random_byte(rng));
        break;
      case 1:  // insert bytes
        // One random byte is repeated 1 to 40 times, which gives runs of blanks, digits or line
        // ends.
        file.insert(at, std::uniform_int_distribution<std::size_t>(1, 40)(rng), static_cast<char>(random_byte(rng)));
        break;
      case 2:  // delete bytes
        // A count that reaches past the end is cut there by erase, so only the position has to be
        // valid, and an empty file has nothing to delete.
        if (!file.empty()) file.erase(at, std::uniform_int_distribution<std::size_t>(1, 20)(rng));
        break;
      case 3:  // cut the file short
        // Position 0 empties the file, which is why the other edits have to cope with an empty
        // one.
        file.resize(at);
        break;
      case 4:  // a line end of the other kind
        file.insert(at, std::uniform_int_distribution<int>(0, 1)(rng) ? "\n" : "\r\n");
        break;
      case 5:  // repeat a piece
        // Up to 300 bytes are doubled on the spot, enough to repeat whole lines and push the later
        // ones out of step.
        file.insert(at, file.substr(at, std::uniform_int_distribution<std::size_t>(1, 300)(rng)));
        break;
      case 6:  // a huge number or an over-long line
        // The number has more digits than 16 bits can hold, and the 5000 letters alone exceed the
        // 4095 bytes that are read, so everything behind them is lost to the parser.
        file.insert(at, std::uniform_int_distribution<int>(0, 1)(rng) ? "999999999" : std::string(5000, 'W'));
        break;
    }
  }
  return file;
}

void parse_soundly(const std::string& file) {
  // Each file goes through all four readers, whatever kind it was made from, so a reader also
  // meets well-formed lines in places where it expects something else.
  for (Kind kind : {kCallinfo, kDorinfo, kDoorSys, kGeneric}) {
    door_reset_state();
    parse(kind, file);
    expect_sound_session(file);
    // Stops at the first kind that fails, so the state that caused it is not overwritten by the
    // next parse.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(TextDropFile, RandomFilesLeaveTheSessionSound) {
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    // Each seed gets a generator of its own, so the seed in a failure's trace is enough to make
    // that one file again without the ones before it.
    std::mt19937 rng(seed);
    // Every tenth file may grow to 6000 bytes, past the 4095 that are read; the others stay at 400
    // or less, where the lines a reader wants are often missing.
    std::size_t size = std::uniform_int_distribution<std::size_t>(0, seed % 10 == 0 ? 6000 : 400)(rng);
    std::string file;
    for (std::size_t i = 0; i < size; ++i) file += static_cast<char>(random_byte(rng));
    SCOPED_TRACE(seed);
    parse_soundly(file);
    if (HasFatalFailure()) return;
  }
}

TEST_F(TextDropFile, MutatedFilesLeaveTheSessionSound) {
  std::vector<std::string> seeds = {door_sys(), door_sys({}, "\n", 31), callinfo(), dorinfo(), generic()};
  // Without the samples folder these seeds are empty strings. The test is not skipped then, and
  // the edits build small files from nothing.
  for (const Sample& sample : samples()) seeds.push_back(read_bytes(sample_path(sample.path)));
  // One generator runs through all rounds, so a failing file can be made again only by replaying
  // the test from its start with the same list of seeds.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 500; ++round) {
    for (const std::string& seed : seeds) {
      SCOPED_TRACE(round);
      // mutate gets a copy, so every round starts from the untouched seed and damage does not pile
      // up. The 5 fixtures and 6 samples make 11 files a round, 5500 in all, each read as four
      // kinds.
      parse_soundly(mutate(seed, rng));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
