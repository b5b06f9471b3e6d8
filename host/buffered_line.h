// What every line of a descriptor, a socket or a COM port shares on either
// system, between the caller's wire and the PC: the keys decoded and not yet
// taken, handed to the PC one byte a look; the bytes for the caller, encoded
// into a bounded buffer of the line's own until the line writes them; the
// carrier, dropped once and for good; and how often the line looks at its
// system (at most every millisecond, the clock read only every few asks).
// A line says how it reads (read_input) and how it writes (flush).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/line.h"
#include "host/line_codecs.h"

namespace host {

class BufferedLine : public Line {
 public:
  // Output the line keeps beyond what the system holds; past it, transmit()
  // takes nothing until the far side has read.
  static constexpr std::size_t kOutputLimit = 64 * 1024;
  // A read takes what one TCP segment or a pasted line brings at once.
  static constexpr std::size_t kReadChunk = 4096;

  BufferedLine(bool telnet, bool negotiated, bool utf8);

  // One byte a look, as a wire brings them: the PC's receiver has each byte
  // before the next comes, so RTS falling after any of them (the door's
  // ring at its high-water mark) holds back all that follow, and none
  // arrives where the door can no longer keep it.
  std::size_t receive(std::uint8_t* buf, std::size_t max) override;
  std::size_t transmit(const std::uint8_t* buf, std::size_t n) override;
  void woken() override {
    last_read_ns_ = 0;
    asks_until_clock_ = 0;
  }
  bool carrier() const override { return carrier_; }

  std::size_t output_pending() const { return out_.size() - out_pos_; }

 protected:
  // Reads what the system holds for the line into take_input(); called
  // when the PC asks and all it was given is taken.
  virtual void read_input() = 0;

  // True when the system may be looked at now: at most once a millisecond.
  bool read_due();
  // A read's bytes, decoded into keys; true when telnet's answers wait to
  // be sent at once.
  bool take_input(const std::uint8_t* data, std::size_t n);
  bool input_taken() const { return in_pos_ == in_.size(); }
  std::size_t input_waiting() const { return in_.size() - in_pos_; }

  // The bytes to write next, and how many of them went.
  const char* output_data() const { return out_.data() + out_pos_; }
  void output_written(std::size_t n);
  // All that waits to be written, taken out for a write that runs on while
  // more is added; what such a write left is put back in front.
  std::string take_output();
  void put_back_output(const std::string& rest);

  // The caller is gone: nothing waits either way any more, and the line
  // tells it once.
  void drop_carrier();

  bool carrier_ = true;
  bool dtr_ = true;  // the BBS hands the line over with DTR up
  bool rts_ = true;  // the PC can take more; down, the line reads nothing

 private:
  LineCodecs codecs_;
  std::string in_;  // keys decoded and not yet taken
  std::size_t in_pos_ = 0;
  std::string out_;  // wire bytes not yet written
  std::size_t out_pos_ = 0;
  std::uint64_t last_read_ns_ = 0;
  int asks_until_clock_ = 0;  // the next ask looks at the clock when this reaches 0
};

}  // namespace host
