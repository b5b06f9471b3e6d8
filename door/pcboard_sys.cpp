// The PCBOARD.SYS reader and its write-back.  The file's first 160 bytes are
// the session's image; every field is taken from the image by its offset, so
// a file shorter than a layout reads zero bytes where it ends and nothing is
// ever read past the image.
//
// Where this differs from taking every byte at its word: a record whose
// caller fields hold zero bytes (a file cut short, never a real caller) is
// refused as a blank one, as a space-filled one is; a node number of three
// digits keeps all three; a COM port byte that is not a digit names no port;
// a time allowance outside 0 to 65535 seconds is held to that range.
#include "door/pcboard_sys.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "door/door_state.h"
#include "pc/pc.h"

namespace door {

namespace {

// Newer layout (byte 114 is ':').
namespace newer {
constexpr int kErrorCorrected = 9;  // on/off
constexpr int kGraphics = 11;       // 'Y', 'N' or '7'
constexpr int kDteSpeed = 13;       // 5 bytes
constexpr int kConnectSpeed = 18;   // 5 bytes, or "Local"
constexpr int kUserRecord = 23;     // word
constexpr int kFirstName = 25;      // 15 bytes
constexpr int kMinutesUsed = 54;    // word, negative
constexpr int kLogonTime = 56;      // HH:MM
constexpr int kUserName = 84;       // 25 bytes
constexpr int kNode = 111;          // binary
constexpr int kEventTime = 112;     // HH:MM
constexpr int kEventActive = 117;   // on/off
constexpr int kEventExempt = 119;   // on/off
constexpr int kComPort = 125;       // digit '0'..'8'
constexpr int kAnsi = 128;          // bit 0
}  // namespace newer

// Older layout.
namespace older {
constexpr int kConnectSpeed = 10;     // 4 bytes; "Loca" for a local logon
constexpr int kUserName = 14;         // 25 bytes
constexpr int kFirstName = 41;        // 15 bytes
constexpr int kGraphics = 56;         // on/off; "7" and a zero byte: no colour
constexpr int kUserRecord = 70;       // word
constexpr int kTimeAllowed = 76;      // MBF single, seconds
constexpr int kLogonTime = 84;        // HH:MM
constexpr int kErrorCorrected = 125;  // bit 0
}  // namespace older

constexpr int kBlankStart = 9;  // bytes 9..28 all blank: no caller in the record
constexpr int kBlankEnd = 28;
constexpr int kNameField = 25;
constexpr int kFirstNameField = 15;
constexpr int kSpeedField = 5;
constexpr int kOldSpeedField = 4;
constexpr int kTimeField = 5;
constexpr int kSecondsPerMinute = 60;
constexpr long kMaxSeconds = 65535;

// MBF single precision: byte 3 the exponent (bias 128, 0 is the value 0),
// byte 2 bit 7 the sign, the rest the mantissa below an implied leading 1.
constexpr int kMbfBias = 128;
constexpr int kMbfMantissaBits = 24;
constexpr std::uint8_t kMbfSign = 0x80;

constexpr int kDosDiskFull = 39;  // DOS error: insufficient disk space

constexpr std::uint8_t kColonMark = ':';
constexpr std::uint8_t kNoColour = '7';

std::uint8_t* image() { return state.session.drop_image; }

// Every field is read through here: nothing past the image.
std::uint8_t byte_at(int offset) {
  assert(offset >= 0 && offset < pcboard::kImageSize && "a field lies inside the image");
  return image()[offset];
}

int flag_at(int offset) { return byte_at(offset) & 1; }

int word_at(int offset) { return static_cast<std::int16_t>(byte_at(offset) | (byte_at(offset + 1) << 8)); }

bool blank(std::uint8_t c) { return c == ' ' || c == '\0'; }

// A space-padded text of `width` bytes, up to its first space.
template <std::size_t N>
void take_text(int offset, int width, char (&field)[N]) {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(width) && n < N - 1 && byte_at(offset + static_cast<int>(n)) != ' ') {
    field[n] = static_cast<char>(byte_at(offset + static_cast<int>(n)));
    ++n;
  }
  field[n] = '\0';
}

// The full name, cut before its third space; the BBS's padding is kept, so
// a two-word name ends in one space.
void take_user_name(int offset) {
  char* name = state.session.user_name;
  int spaces = 0;
  int n = 0;
  for (; n < kNameField; ++n) {
    if (byte_at(offset + n) == ' ' && ++spaces == 3) break;
    name[n] = static_cast<char>(byte_at(offset + n));
  }
  name[n] = '\0';
}

void take_time(int offset, char (&field)[6]) {
  for (int i = 0; i < kTimeField; ++i) field[i] = static_cast<char>(byte_at(offset + i));
  field[kTimeField] = '\0';
}

// Whole seconds of an MBF single, held to 0..65535.
long mbf_seconds(int offset) {
  const std::uint8_t b[4] = {byte_at(offset), byte_at(offset + 1), byte_at(offset + 2), byte_at(offset + 3)};
  int exponent = b[3];
  if (exponent == 0) return 0;
  std::uint32_t mantissa = 0x800000u | (static_cast<std::uint32_t>(b[2] & ~kMbfSign) << 16) |
                           (static_cast<std::uint32_t>(b[1]) << 8) | b[0];
  int shift = exponent - kMbfBias - kMbfMantissaBits;
  // Up to 40 bits before it is held to the range: wider than a long where
  // a long is 32 bits (Windows).
  std::int64_t whole = 0;
  if (shift >= 0) {
    whole = shift > 16 ? kMaxSeconds + 1 : static_cast<std::int64_t>(static_cast<std::uint64_t>(mantissa) << shift);
  } else if (-shift < kMbfMantissaBits) {
    whole = mantissa >> -shift;
  }
  if (b[2] & kMbfSign) return 0;
  return whole > kMaxSeconds ? kMaxSeconds : static_cast<long>(whole);
}

void read_newer() {
  DoorSession& s = state.session;
  s.error_corrected = flag_at(newer::kErrorCorrected);
  std::uint8_t graphics = byte_at(newer::kGraphics);
  if (graphics != kNoColour) s.graphics = graphics & 1;
  s.ansi |= s.graphics;
  take_text(newer::kDteSpeed, kSpeedField, s.dte_speed);
  take_text(newer::kConnectSpeed, kSpeedField, s.connect_speed);
  s.user_record_no = word_at(newer::kUserRecord);
  take_text(newer::kFirstName, kFirstNameField, s.first_name);
  s.minutes_used_before = -word_at(newer::kMinutesUsed);
  take_time(newer::kLogonTime, s.logon_time);
  s.credit_minutes = word_at(pcboard::kCreditNew);
  take_user_name(newer::kUserName);
  s.minutes_left = word_at(pcboard::kMinutesLeft);
  std::snprintf(s.node_text, sizeof s.node_text, "%u", static_cast<unsigned>(byte_at(newer::kNode)));
  take_text(newer::kEventTime, kTimeField, s.event_time);
  s.event_active = flag_at(newer::kEventActive);
  s.event_exempt = flag_at(newer::kEventExempt);
  std::uint8_t port = byte_at(newer::kComPort);
  s.port = (port >= '0' && port <= '9') ? port - '0' : 0;
  s.ansi_capable |= byte_at(newer::kAnsi) & 1;
  s.ansi |= byte_at(newer::kAnsi) & 1;
}

void read_older() {
  DoorSession& s = state.session;
  s.pcboard_old_layout = true;
  std::strcpy(s.node_text, "  ");
  take_text(older::kConnectSpeed, kOldSpeedField, s.connect_speed);
  if (s.connect_speed[0] == 'L') {
    s.connect_speed[kOldSpeedField] = 'l';  // "Loca" reads "Local"
    s.connect_speed[kOldSpeedField + 1] = '\0';
    s.port = 0;
  } else {
    s.port = 1;
  }
  take_user_name(older::kUserName);
  take_text(older::kFirstName, kFirstNameField, s.first_name);
  bool no_colour = byte_at(older::kGraphics) == kNoColour && byte_at(older::kGraphics + 1) == 0;
  if (!no_colour) s.graphics = byte_at(older::kGraphics) & 1;
  s.ansi |= s.graphics;
  s.user_record_no = word_at(older::kUserRecord);
  s.time_allowed = static_cast<int>(mbf_seconds(older::kTimeAllowed) / kSecondsPerMinute);
  take_time(older::kLogonTime, s.logon_time);
  s.credit_minutes = word_at(pcboard::kCreditOld);
  s.error_corrected = byte_at(older::kErrorCorrected) & 1;
}

DoorOpenResult give_up(DoorOpenResult code) {
  pc::dos_close(state.session.drop_handle);
  state.session.drop_handle = -1;
  return code;
}

}  // namespace

DoorOpenResult parse_pcboard_sys() {
  DoorSession& s = state.session;
  s.kind = drop_pcboard;
  s.local_display = flag_at(pcboard::kDisplay);
  s.printer_on = flag_at(pcboard::kPrinter);
  s.page_bell = flag_at(pcboard::kPageBell);
  s.caller_alarm = flag_at(pcboard::kCallerAlarm);

  bool all_blank = true;
  for (int i = kBlankStart; i <= kBlankEnd; ++i) all_blank = all_blank && blank(byte_at(i));
  if (all_blank) return door_cannot_read;

  int first_name;
  if (byte_at(pcboard::kLayoutMark) == kColonMark) {
    read_newer();
    first_name = newer::kFirstName;
  } else {
    read_older();
    first_name = older::kFirstName;
  }
  if (blank(byte_at(first_name))) return door_cannot_read;
  return door_ok;
}

DoorOpenResult read_pcboard_sys(const char* path, int size) {
  DoorSession& s = state.session;
  if (size < 0 || size > pcboard::kImageSize) return door_no_memory;
  std::memset(s.drop_image, 0, sizeof s.drop_image);
  std::snprintf(state.session.drop_path, sizeof state.session.drop_path, "%s", path);

  // Deny-all: the BBS's other nodes must not share this caller's record.
  int handle = -1;
  if (pc::dos_open(path, pc::open_mode::kReadWrite | pc::open_mode::kDenyAll, &handle) != 0) return door_cannot_open;
  s.drop_handle = handle;

  if (pc::dos_seek(handle, 0, pc::seek_from::kStart, nullptr) != 0) return give_up(door_cannot_read);
  unsigned size_read = 0;
  while (size_read < static_cast<unsigned>(size)) {
    unsigned got = 0;
    if (pc::dos_read(handle, s.drop_image + size_read, static_cast<unsigned>(size) - size_read, &got) != 0)
      return give_up(door_cannot_read);
    if (got == 0) break;
    size_read += got;
  }
  // The write-back goes over the start.
  if (pc::dos_seek(handle, 0, pc::seek_from::kStart, nullptr) != 0) return give_up(door_cannot_read);

  if (DoorOpenResult rc = parse_pcboard_sys()) return give_up(rc);
  return door_ok;
}

void pcboard_put_word(int value, int offset) {
  if (offset < 0 || offset + 1 >= pcboard::kImageSize) return;
  auto word = static_cast<std::uint16_t>(value);
  image()[offset] = static_cast<std::uint8_t>(word & 0xFF);
  image()[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

void pcboard_put_minutes_left(int minutes) {
  if (!state.session.pcboard_old_layout) pcboard_put_word(minutes, pcboard::kMinutesLeft);
}

int pcboard_toggle(int value, int offset) {
  int now = value ? 0 : 1;
  if (state.session.kind == drop_pcboard && offset >= 0 && offset + 1 < pcboard::kImageSize) {
    image()[offset] = now ? '-' : ' ';
    image()[offset + 1] = now ? '1' : '0';
  }
  return now;
}

std::uint8_t pcboard_sysop_next() { return state.session.kind == drop_pcboard ? image()[pcboard::kSysopNext] : ' '; }

void pcboard_set_sysop_next(std::uint8_t flag) {
  if (state.session.kind == drop_pcboard) image()[pcboard::kSysopNext] = flag;
}

int pcboard_write_back() {
  DoorSession& s = state.session;
  s.credit_at_start += s.credit_minutes;
  s.credit_minutes = 0;
  if (s.drop_handle < 0) return 0;
  pcboard_put_word(s.credit_at_start, s.pcboard_old_layout ? pcboard::kCreditOld : pcboard::kCreditNew);

  int rc = pc::dos_seek(s.drop_handle, 0, pc::seek_from::kStart, nullptr);
  if (rc == 0) {
    unsigned put = 0;
    rc = pc::dos_write(s.drop_handle, s.drop_image, pcboard::kImageSize, &put);
    // A short count is a full disk: the BBS would read a torn record.
    if (rc == 0 && put != static_cast<unsigned>(pcboard::kImageSize)) rc = kDosDiskFull;
  }
  int closed = pc::dos_close(s.drop_handle);
  s.drop_handle = -1;
  return rc != 0 ? rc : closed;
}

const char* pcboard_path() { return state.session.drop_path; }

}  // namespace door
