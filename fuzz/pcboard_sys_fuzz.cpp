// libFuzzer target for the PCBOARD.SYS reader: the input is the file, of any
// length.  Its first 160 bytes become the image (zero beyond a shorter file),
// as the file reader leaves it.  The reader is built with its assertions on,
// so a field read from outside the image aborts; beside what the sanitizers
// catch, the target aborts when a text field is left without its terminator
// or a value falls outside what its field holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/door_session.h"
#include "door/pcboard_sys.h"
#include "fuzz/field_checks.h"

using namespace door;

namespace {

using namespace field_checks;

bool sound(const DoorSession& s) {
  return terminated(s.user_name) && terminated(s.first_name) && terminated(s.connect_speed) &&
         terminated(s.dte_speed) && terminated(s.node_text) && terminated(s.event_time) && terminated(s.logon_time) &&
         std::strlen(s.user_name) <= 25 && in_16_bits(s.minutes_left) && in_16_bits(s.credit_minutes) &&
         in_16_bits(s.user_record_no) && s.minutes_used_before >= INT16_MIN && s.minutes_used_before <= -INT16_MIN &&
         s.port >= 0 && s.port <= 9 && s.time_allowed >= 0 && s.time_allowed <= 65535 / 60 && is_bit(s.graphics) &&
         is_bit(s.ansi_capable) && is_bit(s.ansi) && is_bit(s.error_corrected) && is_bit(s.local_display) &&
         is_bit(s.printer_on) && is_bit(s.page_bell) && is_bit(s.caller_alarm) && is_bit(s.event_active) &&
         is_bit(s.event_exempt) && s.kind == drop_pcboard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  door::state.session = DoorSession{};
  std::size_t n = size < sizeof door::state.session.drop_image ? size : sizeof door::state.session.drop_image;
  if (n > 0) std::memcpy(door::state.session.drop_image, data, n);
  int rc = parse_pcboard_sys();
  if (rc != 0 && rc != 2) std::abort();
  if (!sound(door::state.session)) std::abort();
  return 0;
}
