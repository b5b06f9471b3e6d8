// The pc:: functions of pc.h: each is a delivery point of the running machine.
#include <algorithm>
#include <cstring>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "textmode/log_text.h"

namespace pc {

namespace {

// INT 21h with the carry flag as the error indicator: 0 or the error in AX.
int dos_call(Regs& r) {
  int86(vec::kDos, r);
  // Carry set with AX at 0 still gives 1, so a failure can't be taken for success.
  return r.carry ? (r.ax ? r.ax : 1) : 0;
}

// Common path for open, the two creates and delete. The handle comes back in AX and is stored only
// on success; delete passes null since it has none to return.
int path_call(std::uint8_t fn, std::uint8_t al, const char* path, int* handle) {
  Regs r;
  r.set_ah(fn);
  r.set_al(al);
  r.data = const_cast<char*>(path);
  int err = dos_call(r);
  if (!err && handle) *handle = r.ax;
  return err;
}

}  // namespace

std::uint8_t inp(std::uint16_t port) {
  Machine& m = machine();
  // Pending events come in before the port is read, so the value already reflects anything they
  // changed.
  m.delivery_point();
  return m.io_read(port);
}

void outp(std::uint16_t port, std::uint8_t value) {
  Machine& m = machine();
  m.delivery_point();
  m.io_write(port, value);
}

bool hangup_signalled() { return Machine::hangup_signalled(); }

// Each character goes through outp, so each one is a delivery point too. An empty text writes
// nothing; a null one is not allowed.
void debug_log(const char* text) {
  for (; *text; ++text) outp(ports::kDebug, static_cast<std::uint8_t>(*text));
}

bool errors_reach_caller() { return machine().host().errors_reach_caller(); }

std::string log_text(const char* text, std::size_t max) { return textmode::log_text(text ? text : "", max); }

void disable() {
  Machine& m = machine();
  m.delivery_point();
  m.cpu.set_interrupt_flag(false);
}

void enable() {
  Machine& m = machine();
  // The flag goes up before the delivery point, the reverse of disable(), so that interrupts held
  // off until now can come in before enable() returns.
  m.cpu.set_interrupt_flag(true);
  m.delivery_point();
}

bool interrupts_enabled() {
  Machine& m = machine();
  m.delivery_point();
  return m.cpu.interrupt_flag();
}

// The dos_ functions that fill a Regs all pass through here, which is why they have no delivery
// point of their own.
void int86(std::uint8_t n, Regs& r) {
  Machine& m = machine();
  m.delivery_point();
  m.cpu.interrupt(n, r);
}

Handler getvect(std::uint8_t n) {
  Machine& m = machine();
  m.delivery_point();
  return m.cpu.getvect(n);
}

void setvect(std::uint8_t n, Handler h) {
  Machine& m = machine();
  m.delivery_point();
  m.cpu.setvect(n, h);
}

void delay(unsigned ms) { machine().delay_ms(ms); }

// Not a delivery point: a Ctrl-Break pending now must not turn the exit code
// the program chose into the break's.
void dos_terminate(int code) { machine().dos.terminate(code); }

void dos_atexit(void (*fn)()) {
  Machine& m = machine();
  m.delivery_point();
  m.dos.atexit(fn);
}

const char* dos_getenv(const char* name) {
  Machine& m = machine();
  m.delivery_point();
  return m.dos.getenv(name);
}

int dos_exec(const char* path, const char* tail) {
  // The DOS command tail: a count, the text, a carriage return.
  constexpr std::size_t kTailMax = 126;
  // Two bytes more than the text: the count in front and the carriage return behind it.
  std::uint8_t block[kTailMax + 2] = {};
  std::size_t n = tail ? std::strlen(tail) : 0;
  // A longer tail is cut without an error: 200 characters give a count of 126 and put the carriage
  // return in block[127], the last byte.
  if (n > kTailMax) n = kTailMax;
  block[0] = static_cast<std::uint8_t>(n);
  if (n) std::memcpy(block + 1, tail, n);
  block[n + 1] = '\r';
  Regs r;
  r.set_ah(dos_fn::kExec);
  r.set_al(0x00);  // load and execute
  r.data = const_cast<char*>(path);
  r.extra = block;
  return dos_call(r);
}

// Uses int86 directly, so the carry flag is not looked at, and whatever AH holds is dropped.
int dos_exit_code() {
  Regs r;
  r.set_ah(dos_fn::kExitCode);
  int86(vec::kDos, r);
  return r.al();
}

std::int64_t dos_time() {
  Machine& m = machine();
  m.delivery_point();
  return m.dos.calendar_time();
}

int dos_open(const char* path, unsigned mode, int* handle) {
  return path_call(dos_fn::kOpen, static_cast<std::uint8_t>(mode), path, handle);
}

int dos_creat(const char* path, int* handle) { return path_call(dos_fn::kCreate, 0, path, handle); }

int dos_creat_new(const char* path, int* handle) { return path_call(dos_fn::kCreateNew, 0, path, handle); }

int dos_close(int handle) {
  Regs r;
  r.set_ah(dos_fn::kClose);
  r.bx = static_cast<std::uint16_t>(handle);
  return dos_call(r);
}

int dos_read(int handle, void* buf, unsigned n, unsigned* got) {
  Regs r;
  r.set_ah(dos_fn::kRead);
  r.bx = static_cast<std::uint16_t>(handle);
  // CX holds 16 bits, so a larger request is cut to 65535 bytes; the caller must go by *got and
  // loop for the rest.
  r.cx = static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
  r.data = buf;
  int err = dos_call(r);
  // After an error AX holds the error code, not a count, so the count is reported as 0.
  if (got) *got = err ? 0 : r.ax;
  return err;
}

int dos_write(int handle, const void* buf, unsigned n, unsigned* put) {
  Regs r;
  r.set_ah(dos_fn::kWrite);
  r.bx = static_cast<std::uint16_t>(handle);
  // Without the cap 65536 would wrap to 0, and a DOS write of 0 bytes sets the file's length to
  // the current position instead of writing.
  r.cx = static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
  r.data = const_cast<void*>(buf);
  int err = dos_call(r);
  if (put) *put = err ? 0 : r.ax;
  return err;
}

int dos_seek(int handle, long offset, int whence, long* pos) {
  Regs r;
  r.set_ah(dos_fn::kSeek);
  r.set_al(static_cast<std::uint8_t>(whence));
  r.bx = static_cast<std::uint16_t>(handle);
  // The offset travels as 32 bits in CX:DX, in two's complement: -2 becomes CX = FFFFh, DX =
  // FFFEh.
  auto u = static_cast<std::uint32_t>(offset);
  r.cx = static_cast<std::uint16_t>(u >> 16);
  r.dx = static_cast<std::uint16_t>(u & 0xFFFF);
  int err = dos_call(r);
  // The new position returns in DX:AX: DX = 1 and AX = 10h give 65552. On an error *pos is left
  // alone.
  if (!err && pos) *pos = static_cast<long>((static_cast<std::uint32_t>(r.dx) << 16) | r.ax);
  return err;
}

int dos_remove(const char* path) { return path_call(dos_fn::kDelete, 0, path, nullptr); }

int dos_commit(int handle) {
  Regs r;
  r.set_ah(dos_fn::kCommit);
  r.bx = static_cast<std::uint16_t>(handle);
  return dos_call(r);
}

int dos_extended_error(int* reason) {
  Regs r;
  r.set_ah(dos_fn::kExtendedError);
  int86(vec::kDos, r);
  if (reason) *reason = r.cl();
  return r.ax;
}

int dos_rename(const char* from, const char* to) {
  Regs r;
  r.set_ah(dos_fn::kRename);
  // The call takes two paths: the old name in data, the new one in extra.
  r.data = const_cast<char*>(from);
  r.extra = const_cast<char*>(to);
  return dos_call(r);
}

int dos_truename(const char* path, char* buffer, unsigned size) {
  Regs r;
  r.set_ah(dos_fn::kTruename);
  r.data = const_cast<char*>(path);
  r.extra = buffer;
  // The buffer's size goes along in CX, capped so that a large one does not wrap to a small
  // number.
  r.cx = static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size);
  return dos_call(r);
}

namespace {

// Copies a host's words into a program's buffer, cut to fit with its NUL.
void copy_words(const std::string& words, char* to, unsigned size) {
  // This test must come before the subtraction: with size 0, size - 1u would wrap to the largest
  // unsigned value and the copy would not be bounded.
  if (!to || size == 0) return;
  // Ten characters into a buffer of 8 copy 7, with the NUL at to[7].
  std::size_t n = words.size() < size - 1u ? words.size() : size - 1u;
  std::memcpy(to, words.data(), n);
  to[n] = '\0';
}

}  // namespace

bool com_line_missing(int com, char* why, unsigned size) {
  Machine& m = machine();
  m.delivery_point();
  backend::LineService* service = m.line_service();
  if (!service || com < 1 || com > 4) return false;
  std::string words = service->missing_line(com);
  if (words.empty()) return false;
  copy_words(words, why, size);
  return true;
}

bool sysop_console_missing(char* why, unsigned size) {
  Machine& m = machine();
  m.delivery_point();
  std::string words = m.host().missing_console();
  if (words.empty()) return false;
  copy_words(words, why, size);
  return true;
}

int com_wire_descriptor(int com, int kind, int fd, char* why, unsigned why_size) {
  if (why && why_size) why[0] = '\0';
  Machine& m = machine();
  m.delivery_point();
  if (com < 1 || com > 4 || fd < 0 || (kind != handed_line::kSocket && kind != handed_line::kTty)) return 2;
  backend::LineService* service = m.line_service();
  if (!service) return 2;
  backend::HandedLine what = kind == handed_line::kSocket ? backend::HandedLine::kSocket : backend::HandedLine::kTty;
  if (service->wire_descriptor(com, what, fd) == 0) return 0;
  if (why && why_size) {
    std::string said = service->wire_failure(com);
    std::size_t n = std::min<std::size_t>(said.size(), why_size - 1);
    std::memcpy(why, said.data(), n);
    why[n] = '\0';
  }
  return 1;
}

void com_line_name(int com, char* out, unsigned size) {
  if (size == 0) return;
  out[0] = '\0';
  Machine& m = machine();
  m.delivery_point();
  backend::LineService* service = m.line_service();
  if (!service || com < 1 || com > kComPorts) return;
  std::string name = service->line_name(com);
  std::size_t n = name.size() < size - 1 ? name.size() : size - 1;
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace pc
