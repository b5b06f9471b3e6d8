// The port argument of the door's command line: PORT:F:n serves the caller
// through the FOSSIL driver on COM port n, PORT:hhhh:i drives the UART at I/O
// address hhhh on IRQ i directly (for a modem that is not on a standard COM
// port).  Without it, the port is the drop file's and the UART driver finds
// its address in its own table.
//
// The parse is as forgiving as it always was: characters that are no hex
// digits still add a digit value, and a missing field is no error.  Only a
// wrong number of colons, an IRQ above 7 and a FOSSIL that does not answer
// are refused.
#include "door/port_argument.h"

#include <cstring>

#include "door/door_state.h"
#include "door/serial.h"
#include "pc/pc.h"

namespace door {

namespace {

// Function 1Ch opens the port and is tried first; 04h is the older call.
namespace fossil {
constexpr std::uint16_t kSignature = 0x1954;  // AX from a driver that is there
}  // namespace fossil

constexpr int kScratchLength = 15;  // characters of the argument looked at
constexpr int kColonScan = 12;      // colons counted among the first 12
constexpr int kFirstField = 5;      // just after "PORT:"
constexpr int kBaseDigits = 4;
constexpr int kIrqDigits = 2;
constexpr int kIrqLimit = 8;  // the first 8259's lines, 0..7

bool fossil_answers(std::uint8_t function) {
  pc::Regs r;
  r.set_ah(function);
  r.set_al(0);
  r.dx = static_cast<std::uint16_t>(state.session.port);
  pc::int86(pc::vec::kSerial, r);
  return r.ax == fossil::kSignature;
}

DoorOpenResult use_fossil(const char* second) {
  state.session.port = (second[0] - '0') - 1;
  bool present = fossil_answers(pc::fossil_fn::kActivate);
  if (!present) {
    state.serial.fossil_init_function = pc::fossil_fn::kInit;
    present = fossil_answers(pc::fossil_fn::kInit);
  }
  if (!present) {
    state.serial.fossil = false;
    state.session.local_session = true;
    return door_no_fossil;
  }
  state.serial.fossil = true;
  state.serial.port_open = true;
  return door_ok;
}

DoorOpenResult use_uart(const char* first, const char* second) {
  std::uint16_t base = 0;
  for (int i = 0; i < kBaseDigits && first[i]; ++i) {
    auto c = static_cast<unsigned char>(first[i]);
    int digit = c > '9' ? c - 55 : c - 48;  // A..F give 10..15
    base = static_cast<std::uint16_t>(base * 16 + digit);
  }
  int irq = 0;
  for (int i = 0; i < kIrqDigits && second[i] >= '0' && second[i] <= '9'; ++i) irq = irq * 10 + (second[i] - '0');
  state.serial.uart_base = base;
  state.serial.shown_base = base;
  state.serial.shown_irq = static_cast<std::uint16_t>(irq);
  if (irq >= kIrqLimit) {
    state.session.local_session = true;
    return door_port_syntax;
  }
  state.serial.irq_vector = static_cast<std::uint8_t>(pc::vec::kIrqBase + irq);
  state.serial.irq_mask_bit = static_cast<std::uint8_t>(1u << irq);
  state.serial.explicit_port = true;
  state.session.local_session = false;
  return door_ok;
}

}  // namespace

namespace {

// The part of the argument that is looked at, upper-cased.
void take_scratch(const char* port_arg, char (&scratch)[kScratchLength + 1]) {
  std::strncpy(scratch, port_arg, kScratchLength);
  scratch[kScratchLength] = '\0';
  for (char& c : scratch) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

bool is_port_argument(const char* port_arg) {
  char scratch[kScratchLength + 1] = {};
  take_scratch(port_arg, scratch);
  return std::strstr(scratch, "PORT") != nullptr;
}

DoorOpenResult parse_port_argument(const char* port_arg) {
  if (!port_arg) return door_ok;
  char scratch[kScratchLength + 1] = {};
  take_scratch(port_arg, scratch);
  if (!std::strstr(scratch, "PORT")) return door_ok;  // the drop file's port stands

  int colons = 0;
  int second_colon = -1;
  for (int i = 0; i < kColonScan; ++i) {
    if (scratch[i] != ':') continue;
    scratch[i] = '\0';
    if (++colons == 2) second_colon = i;
  }
  if (colons != 2) {
    state.session.local_session = true;
    return door_port_syntax;
  }
  char first[kBaseDigits + 1] = {};
  for (int i = 0; i < kBaseDigits && scratch[kFirstField + i]; ++i) first[i] = scratch[kFirstField + i];
  const char* second = scratch + second_colon + 1;
  if (first[0] == 'F') return use_fossil(second);
  return use_uart(first, second);
}

}  // namespace door
