#include "host/line_telnet.h"

#include <libtelnet.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace host {

namespace {

// What the door agrees to: it echoes and suppresses go-ahead itself, and
// takes binary both ways; everything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr std::uint8_t kIac = 255;

}  // namespace

TelnetCodec::TelnetCodec() {
  telnet_ = telnet_init(kOptions, &TelnetCodec::on_event, 0, this);
  assert(telnet_ != nullptr);
}

TelnetCodec::~TelnetCodec() { telnet_free(telnet_); }

void TelnetCodec::start(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_ = nullptr;
}

void TelnetCodec::decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire) {
  keys_ = &keys;
  wire_ = &wire;
  // One byte at a time: libtelnet's handling of a broken sequence depends on
  // where a read happened to cut it, and what the caller typed must not.
  const char* bytes = reinterpret_cast<const char*>(data);
  for (std::size_t i = 0; i < n; ++i) telnet_recv(telnet_, bytes + i, 1);
  keys_ = nullptr;
  wire_ = nullptr;
}

void TelnetCodec::encode(const std::uint8_t* data, std::size_t n, std::string& wire) {
  // Only IAC is escaped on the way out (no compression is agreed), so bytes
  // without one go as they are; the UART hands them over mostly one by one.
  if (n == 1 && data[0] != kIac) {
    wire.push_back(static_cast<char>(data[0]));
    return;
  }
  if (std::find(data, data + n, kIac) == data + n) {
    wire.append(reinterpret_cast<const char*>(data), n);
    return;
  }
  wire_ = &wire;
  telnet_send(telnet_, reinterpret_cast<const char*>(data), n);
  wire_ = nullptr;
}

void TelnetCodec::take_data(const char* data, std::size_t n) {
  if (skipping_sb_ || !keys_) return;
  keys_->append(data, n);
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
  auto* self = static_cast<TelnetCodec*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->take_data(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      if (self->wire_) self->wire_->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_IAC:
      // A command (SE among them) ends what an over-long subnegotiation left.
      self->skipping_sb_ = false;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // libtelnet gives up on a subnegotiation it cannot hold and goes back
      // to data: the rest of it is still the caller's protocol, not keys.
      // (Its warning leaves the error code unset, so the text tells.)
      if (ev->error.msg && std::strstr(ev->error.msg, "buffer size limit")) self->skipping_sb_ = true;
      break;
    default:
      break;  // negotiation outcomes and subnegotiations need nothing more
  }
}

}  // namespace host
