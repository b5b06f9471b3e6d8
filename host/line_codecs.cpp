/*
 * Runs one caller's bytes through up to three stages each way, a null codec pointer meaning that
 * its stage is skipped. Telnet and Enter folding carry state from one read to the next, so an
 * object belongs to one connection and must see its reads in order. Both directions append to the
 * caller's strings.
 */
#include "host/line_codecs.h"

namespace host {

LineCodecs::LineCodecs(bool telnet, bool negotiated, bool utf8) : negotiated_(negotiated) {
  if (telnet) telnet_ = std::make_unique<TelnetCodec>(!negotiated);
  if (utf8) utf8_ = std::make_unique<Utf8Codec>();
}

void LineCodecs::start(std::string& wire) {
  if (telnet_ && !negotiated_) telnet_->start(wire);
}

bool LineCodecs::decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire) {
  const std::uint8_t* bytes = data;
  std::size_t count = n;
  bool answered = false;
  if (telnet_) {
    scratch_.clear();
    // `wire` may already hold unsent bytes, so only growth counts as an answer: 3 bytes before and
    // 6 after gives true.
    std::size_t answers = wire.size();
    telnet_->decode(data, n, scratch_, wire);
    bytes = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    count = scratch_.size();
    answered = wire.size() != answers;
  }
  if (!utf8_) {
    enter_.take(bytes, count, keys);
    return answered;
  }
  keys_.clear();
  enter_.take(bytes, count, keys_);
  utf8_->decode(reinterpret_cast<const std::uint8_t*>(keys_.data()), keys_.size(), keys);
  return answered;
}

void LineCodecs::encode(const std::uint8_t* data, std::size_t n, std::string& wire) {
  if (!telnet_ && !utf8_) {
    wire.append(reinterpret_cast<const char*>(data), n);
    return;
  }
  const std::uint8_t* bytes = data;
  std::size_t count = n;
  if (utf8_) {
    // UTF-8 goes first: escaping first would double a 255 and turn it into two characters.
    scratch_.clear();
    utf8_->encode(data, n, scratch_);
    bytes = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    count = scratch_.size();
  }
  if (telnet_) {
    telnet_->encode(bytes, count, wire);
  } else {
    wire.append(reinterpret_cast<const char*>(bytes), count);
  }
}

}  // namespace host
