// libFuzzer target for the DOOR32.SYS reader: the input is the file, of any
// length.  Beside what the sanitizers catch, it aborts when a text field is
// left without its terminator or a value falls outside what its field holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/door32_sys.h"
#include "door/door_session.h"
#include "fuzz/field_checks.h"

using namespace door;

namespace {

using namespace field_checks;

bool sound(const DoorSession& s) {
  return terminated(s.user_name) && terminated(s.first_name) && terminated(s.security_text) &&
         terminated(s.connect_speed) && terminated(s.dte_speed) && terminated(s.node_text) &&
         in_16_bits(s.minutes_left) && in_16_bits(s.user_record_no) && (s.port == 0 || s.port == 1) &&
         is_bit(s.graphics) && is_bit(s.ansi_capable) && is_bit(s.ansi) && door::state.door32_line.handle >= -1 &&
         door::state.door32_line.handle <= 999999999L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  door::state.session = DoorSession{};
  int rc = parse_door32_sys(data, size);
  if (rc != 0 && rc != 2) std::abort();
  if (!sound(door::state.session)) std::abort();
  return 0;
}
