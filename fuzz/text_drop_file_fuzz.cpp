// libFuzzer target for the text drop file reader.  The first byte picks the
// kind (CALLINFO.BBS, DORINFO, DOOR.SYS, GENERIC.SYS), the rest is the file.
// Beside what the sanitizers catch, it aborts when a string field is left
// without its terminator or holding a control character, or a number is
// outside the range its field holds.  Seeds: fuzz/corpus/text_drop_file
// (mixed line ends, escape sequences in names, NULs, empty and endless
// files); run as text_drop_file_fuzz fuzz/corpus/text_drop_file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/door_session.h"
#include "door/text_drop_file.h"
#include "fuzz/field_checks.h"

using namespace door;

namespace {

using namespace field_checks;

bool sound(const DoorSession& s, std::size_t size) {
  return clean(s.user_name) && clean(s.first_name) && clean(s.city) && clean(s.security_text) && clean(s.bbs_name) &&
         clean(s.connect_speed) && clean(s.dte_speed) && clean(s.node_text) && in_16_bits(s.minutes_left) &&
         in_16_bits(s.credit_minutes) && in_16_bits(s.user_record_no) && s.port >= 0 && s.port <= 9 &&
         is_bit(s.graphics) && is_bit(s.ansi_capable) && is_bit(s.ansi) && is_bit(s.error_corrected) &&
         is_bit(s.local_display) && is_bit(s.printer_on) && is_bit(s.page_bell) && is_bit(s.caller_alarm) &&
         is_bit(s.local_session) && door::state.reading.line_ends >= 0 &&
         static_cast<std::size_t>(door::state.reading.line_ends) <= size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  door::state.session = DoorSession{};
  constexpr DropKind kKinds[] = {drop_callinfo, drop_dorinfo, drop_doorsys, drop_generic};
  door::state.session.kind = kKinds[data[0] % 4];
  parse_text_drop_file(data + 1, size - 1);
  if (!sound(door::state.session, size - 1)) std::abort();
  return 0;
}
