// `none`: no cable in the COM port.  No byte comes, what is sent goes
// nowhere, and no modem line is up, so a session on it has no carrier.
#include "host/line.h"

namespace host {

namespace {

class NoneLine : public Line {
 public:
  std::size_t receive(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t transmit(const std::uint8_t*, std::size_t n) override { return n; }
  std::uint8_t modem_status() override { return 0; }
  void set_modem_control(bool, bool) override {}
  bool carrier() const override { return false; }
};

}  // namespace

std::unique_ptr<Line> make_none_line() { return std::make_unique<NoneLine>(); }

}  // namespace host
