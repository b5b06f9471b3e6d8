// The terminal key decoder.  Tables follow the IBM PC/AT enhanced keyboard's
// BIOS codes: one scan code per key position, and for the keys with no ASCII
// code a separate code for each of Shift, Ctrl and Alt.
#include "host/terminal_keys.h"

#include <cstdint>

#include "textmode/cp437.h"

namespace host {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kCtrlC = 0x03;
constexpr std::size_t kMaxSequence = 16;  // longer "sequences" are noise

// Scan codes of the printable ASCII characters, 20h to 7Eh, US layout.
constexpr std::uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

namespace code {
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kBackspace = 0x0E08;
constexpr std::uint16_t kTab = 0x0F09;
constexpr std::uint16_t kShiftTab = 0x0F00;
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kCtrlAt = 0x0300;  // Ctrl-2: ASCII 0
constexpr std::uint16_t kCtrlBackslash = 0x2B1C;
constexpr std::uint16_t kCtrlRightBracket = 0x1B1D;
constexpr std::uint16_t kCtrlCaret = 0x071E;       // Ctrl-6
constexpr std::uint16_t kCtrlUnderscore = 0x0C1F;  // Ctrl-minus
constexpr std::uint8_t kAltDigit1 = 0x78;          // Alt-1..Alt-9, Alt-0: 78h..81h
constexpr std::uint8_t kAltMinus = 0x82;
constexpr std::uint8_t kAltEquals = 0x83;
}  // namespace code

// The keys without ASCII and their scan codes: plain (and Shift where the
// BIOS gives no code of its own), Shift, Ctrl, Alt.
enum class NamedKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel
};

struct NamedKeyCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr NamedKeyCodes kNamedKeys[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
};

// xterm's modifier parameter: 1 + (1 Shift | 2 Alt | 4 Ctrl).
namespace modifier {
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
}  // namespace modifier

TerminalKey key(std::size_t length, std::uint16_t c) {
  TerminalKey k;
  k.length = length;
  k.has_key = true;
  k.key.code = c;
  return k;
}

TerminalKey dropped(std::size_t length) {
  TerminalKey k;
  k.length = length;
  return k;
}

TerminalKey named_key(std::size_t length, NamedKey s, int modifier_param) {
  const NamedKeyCodes& c = kNamedKeys[static_cast<int>(s)];
  int m = modifier_param > 1 ? modifier_param - 1 : 0;
  std::uint8_t scan = (m & modifier::kAlt)     ? c.alt
                      : (m & modifier::kCtrl)  ? c.ctrl
                      : (m & modifier::kShift) ? c.shift
                                               : c.plain;
  return key(length, static_cast<std::uint16_t>(scan << 8));
}

std::uint8_t scan_of(unsigned char c) { return kScan[c - 0x20]; }

// A control byte on its own: Ctrl and a letter, or one of the keys that send one.
TerminalKey control(unsigned char c) {
  switch (c) {
    case 0x00:
      return key(1, code::kCtrlAt);
    case kCtrlC: {
      TerminalKey k = key(1, static_cast<std::uint16_t>(scan_of('c') << 8 | kCtrlC));
      k.key.ctrl_break = true;
      return k;
    }
    case 0x08:
      return key(1, code::kBackspace);  // many terminals send ^H for Backspace
    case 0x09:
      return key(1, code::kTab);
    case 0x0D:
      return key(1, code::kEnter);
    case 0x1C:
      return key(1, code::kCtrlBackslash);
    case 0x1D:
      return key(1, code::kCtrlRightBracket);
    case 0x1E:
      return key(1, code::kCtrlCaret);
    case 0x1F:
      return key(1, code::kCtrlUnderscore);
    default:  // 01h-1Ah: Ctrl and the letter, ASCII 1-26
      return key(1, static_cast<std::uint16_t>(scan_of(static_cast<unsigned char>('a' + c - 1)) << 8 | c));
  }
}

TerminalKey alt_key(unsigned char c) {
  std::uint8_t scan;
  if (c >= '1' && c <= '9') {
    scan = static_cast<std::uint8_t>(code::kAltDigit1 + (c - '1'));
  } else if (c == '0') {
    scan = code::kAltDigit1 + 9;
  } else if (c == '-') {
    scan = code::kAltMinus;
  } else if (c == '=') {
    scan = code::kAltEquals;
  } else if (c == ' ') {
    return key(2, static_cast<std::uint16_t>(scan_of(' ') << 8 | ' '));  // the BIOS keeps the blank
  } else {
    scan = scan_of(c);
  }
  return key(2, static_cast<std::uint16_t>(scan << 8));
}

// VT220 "ESC [ n ~" keys.
bool tilde_key(int n, NamedKey& s) {
  switch (n) {
    case 1:
    case 7:
      s = NamedKey::kHome;
      return true;
    case 2:
      s = NamedKey::kIns;
      return true;
    case 3:
      s = NamedKey::kDel;
      return true;
    case 4:
    case 8:
      s = NamedKey::kEnd;
      return true;
    case 5:
      s = NamedKey::kPgUp;
      return true;
    case 6:
      s = NamedKey::kPgDn;
      return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      s = static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 11);
      return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      s = static_cast<NamedKey>(static_cast<int>(NamedKey::kF6) + n - 17);
      return true;
    case 23:
      s = NamedKey::kF11;
      return true;
    case 24:
      s = NamedKey::kF12;
      return true;
  }
  return false;
}

// The letter that ends "ESC [ ... x" or "ESC O x" for the cursor keys and F1-F4.
bool letter_key(unsigned char c, NamedKey& s) {
  switch (c) {
    case 'A':
      s = NamedKey::kUp;
      return true;
    case 'B':
      s = NamedKey::kDown;
      return true;
    case 'C':
      s = NamedKey::kRight;
      return true;
    case 'D':
      s = NamedKey::kLeft;
      return true;
    case 'H':
      s = NamedKey::kHome;
      return true;
    case 'F':
      s = NamedKey::kEnd;
      return true;
    case 'P':
      s = NamedKey::kF1;
      return true;
    case 'Q':
      s = NamedKey::kF2;
      return true;
    case 'R':
      s = NamedKey::kF3;
      return true;
    case 'S':
      s = NamedKey::kF4;
      return true;
  }
  return false;
}

// ESC [ parameters final.
TerminalKey csi(std::string_view b, bool quiet) {
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return quiet ? dropped(b.size()) : TerminalKey{};
    char f = b[3];
    if (f >= 'A' && f <= 'E')
      return named_key(4, static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + f - 'A'), 0);
    return dropped(4);
  }
  int params[2] = {0, 0};
  int n = 0;
  for (std::size_t i = 2; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c >= '0' && c <= '9') {
      if (n < 2 && params[n] < 1000) params[n] = params[n] * 10 + (c - '0');
    } else if (c == ';') {
      ++n;
    } else if (c >= 0x20 && c <= 0x3F) {
      n = 2;  // private markers: nothing we know
    } else if (c >= 0x40 && c <= 0x7E) {
      std::size_t len = i + 1;
      if (n >= 2) return dropped(len);
      NamedKey s;
      if (c == '~') return tilde_key(params[0], s) ? named_key(len, s, params[1]) : dropped(len);
      if (c == 'Z') return key(len, code::kShiftTab);
      if (letter_key(c, s)) return named_key(len, s, params[1]);
      return dropped(len);
    } else {
      return dropped(i);  // not a sequence after all; the byte starts the next key
    }
    if (i + 1 >= kMaxSequence) return dropped(i + 1);
  }
  if (!quiet) return {};
  if (b.size() == 2) return alt_key('[');
  return dropped(b.size());
}

// Keypad keys in application mode, ESC O x.
bool keypad_key(unsigned char c, std::uint16_t& out) {
  static constexpr struct {
    char final_byte;
    std::uint16_t code;
  } kKeypad[] = {
      {'M', code::kEnter}, {'j', 0x372A}, {'k', 0x4E2B}, {'m', 0x4A2D}, {'n', 0x532E}, {'o', 0x352F},
      {'p', 0x5230},       {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34}, {'u', 0x4C35},
      {'v', 0x4D36},       {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},
  };
  for (const auto& k : kKeypad) {
    if (k.final_byte == static_cast<char>(c)) {
      out = k.code;
      return true;
    }
  }
  return false;
}

// ESC O [modifier] final.
TerminalKey ss3(std::string_view b, bool quiet) {
  std::size_t i = 2;
  int mod = 0;
  if (i < b.size() && b[i] >= '1' && b[i] <= '9') mod = b[i++] - '0';
  if (i >= b.size()) {
    if (!quiet) return {};
    return b.size() == 2 ? alt_key('O') : dropped(b.size());
  }
  auto c = static_cast<unsigned char>(b[i]);
  NamedKey s;
  std::uint16_t pad;
  if (letter_key(c, s)) return named_key(i + 1, s, mod);
  if (keypad_key(c, pad)) return key(i + 1, pad);
  return dropped(i + 1);
}

TerminalKey escape(std::string_view b, bool quiet) {
  if (b.size() == 1) return quiet ? key(1, code::kEsc) : TerminalKey{};
  auto c = static_cast<unsigned char>(b[1]);
  if (c == '[') return csi(b, quiet);
  if (c == 'O') return ss3(b, quiet);
  if (c >= 0x20 && c < kDel) return alt_key(c);
  return key(1, code::kEsc);  // ESC then a control: two keys
}

TerminalKey non_ascii(std::string_view b, bool quiet) {
  textmode::Utf8Char u = textmode::decode_utf8(b);
  if (u.length == 0) return quiet ? dropped(b.size()) : TerminalKey{};
  if (!u.valid) return dropped(u.length);
  int byte = textmode::unicode_to_cp437(u.cp);
  if (byte < 0x80) return dropped(u.length);
  return key(u.length, static_cast<std::uint16_t>(byte));
}

}  // namespace

TerminalKey decode_terminal_key(std::string_view bytes, bool quiet) {
  if (bytes.empty()) return {};
  auto c = static_cast<unsigned char>(bytes[0]);
  if (c == kEsc) return escape(bytes, quiet);
  if (c == kDel) return key(1, code::kBackspace);
  if (c < 0x20) return control(c);
  if (c < 0x80) return key(1, static_cast<std::uint16_t>(scan_of(c) << 8 | c));
  return non_ascii(bytes, quiet);
}

}  // namespace host
