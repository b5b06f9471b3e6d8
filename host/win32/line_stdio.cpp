// `stdio` on Windows: the BBS runs the door with the caller on standard
// input and output, pipes (or files) it relays.  An anonymous pipe can be
// neither waited on nor read without blocking, so a reader thread and a
// writer thread each move bytes through a bounded buffer, and one event,
// set at every change (bytes in, room out, the input's end), is what the
// door's wait sleeps on: no busy loop.  A buffer that is full holds the
// door's transmitter, as a slow caller does on Linux.  The input's end (the
// BBS closed the pipe) drops the carrier; DTR falling closes the output.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "host/line.h"
#include "host/line_enter.h"
#include "host/line_utf8.h"
#include "host/win32/win32_host.h"

namespace host {

namespace {

constexpr std::size_t kBufferBytes = 16 * 1024;

// What the door's thread and the two pipe threads share.  The threads hold
// it too, so a reader still blocked on a pipe that stays open after the
// door is done finds it there.
struct PipeState {
  HANDLE in, out;
  bool utf8;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::mutex mutex;
  std::condition_variable room, drained;
  std::string input, output;
  Utf8Codec codec, decoder;
  EnterKeys enter;
  bool input_ended = false, hung_up = false, out_closed = false, closing = false;

  PipeState(HANDLE i, HANDLE o, bool u) : in(i), out(o), utf8(u) {}
  ~PipeState() { CloseHandle(event); }
  bool carrier_up() const { return !input_ended && !hung_up && !out_closed; }
};

void read_loop(std::shared_ptr<PipeState> s) {
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(s->in, buf, sizeof buf, &n, nullptr) || n == 0) break;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf);
    std::lock_guard lock(s->mutex);
    if (s->closing) return;
    if (s->utf8) {
      std::string text;
      s->decoder.decode(bytes, n, text);
      s->enter.take(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), s->input);
    } else {
      s->enter.take(bytes, n, s->input);
    }
    SetEvent(s->event);
  }
  std::lock_guard lock(s->mutex);
  s->input_ended = true;
  SetEvent(s->event);
}

void write_loop(std::shared_ptr<PipeState> s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    s->room.wait(lock, [&] { return !s->output.empty() || s->closing || s->hung_up; });
    if (s->output.empty()) break;
    std::string chunk;
    chunk.swap(s->output);
    lock.unlock();
    const char* p = chunk.data();
    std::size_t left = chunk.size();
    bool ok = true;
    while (ok && left > 0) {
      DWORD w = 0;
      ok = WriteFile(s->out, p, static_cast<DWORD>(left), &w, nullptr) && w > 0;
      p += w;
      left -= w;
    }
    lock.lock();
    SetEvent(s->event);
    s->drained.notify_all();
    if (!ok) {
      s->out_closed = true;
      s->output.clear();
      break;
    }
  }
  s->drained.notify_all();
}

class PipeLine : public Line {
 public:
  PipeLine(HANDLE in, HANDLE out, const LineOptions& options)
      : s_(std::make_shared<PipeState>(in, out, options.utf8)) {
    std::thread(read_loop, s_).detach();
    writer_ = std::thread(write_loop, s_);
  }

  ~PipeLine() override {
    {
      std::unique_lock lock(s_->mutex);
      // What the door sent goes out before the line closes, while the far
      // side takes it.
      s_->drained.wait_for(lock, std::chrono::seconds(2), [this] { return s_->output.empty() || s_->out_closed; });
      s_->closing = true;
    }
    s_->room.notify_all();
    writer_.join();
  }

  std::size_t receive(std::uint8_t* buf, std::size_t max) override {
    std::lock_guard lock(s_->mutex);
    std::size_t n = std::min(max, s_->input.size());
    for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(s_->input[i]);
    s_->input.erase(0, n);
    return n;
  }

  std::size_t transmit(const std::uint8_t* buf, std::size_t n) override {
    std::lock_guard lock(s_->mutex);
    if (!s_->carrier_up()) return n;  // nobody there: what is sent is gone
    std::size_t room = kBufferBytes - std::min(kBufferBytes, s_->output.size());
    std::size_t take = std::min(n, room);
    if (s_->utf8) {
      s_->codec.encode(buf, take, s_->output);
    } else {
      s_->output.append(reinterpret_cast<const char*>(buf), take);
    }
    return take;
  }

  void flush() override { s_->room.notify_all(); }

  // The door's thread is the one that hears of a lost carrier, here.
  std::uint8_t modem_status() override {
    bool up;
    {
      std::lock_guard lock(s_->mutex);
      up = s_->carrier_up();
    }
    if (!up) tell_carrier_lost();
    return up ? pc::backend::modem::kDcd | pc::backend::modem::kCts | pc::backend::modem::kDsr
              : pc::backend::modem::kCts;
  }

  void set_modem_control(bool dtr, bool) override {
    if (dtr) return;
    {
      std::lock_guard lock(s_->mutex);
      if (s_->hung_up) return;
      s_->hung_up = true;
    }
    s_->room.notify_all();
    tell_carrier_lost();
  }

  // Standard error given the same pipe as standard output reaches the
  // caller too.
  bool carries(int fd) const override { return handle_of(fd) == s_->out; }

  int wake_fd() const override { return handle_number(s_->event); }
  int writable_fd() const override { return handle_number(s_->event); }
  bool carrier() const override {
    std::lock_guard lock(s_->mutex);
    return s_->carrier_up();
  }

 private:
  std::shared_ptr<PipeState> s_;
  std::thread writer_;
};

}  // namespace

std::unique_ptr<Line> make_stdio_line(const LineOptions& options, std::string& error) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    error = "standard input is not open";
    return nullptr;
  }
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    error = "standard output is not open";
    return nullptr;
  }
  DWORD mode;
  if (GetConsoleMode(in, &mode)) {
    error = "standard input is the console: a caller on stdio comes through pipes the BBS relays";
    return nullptr;
  }
  return std::make_unique<PipeLine>(in, out, options);
}

}  // namespace host
