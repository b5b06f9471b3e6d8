// `tty:COM1` and DOOR32.SYS's comm type 1 on Windows: a COM port's HANDLE,
// opened by name or handed over by the BBS.  The carrier is the modem's DCD
// (GetCommModemStatus); DTR and RTS go out with EscapeCommFunction.  The
// speed and the character format are the BBS's and are left as found; only
// what would change the bytes (XON/XOFF, NUL stripping, error characters,
// aborting on a line error) is turned off for the session, and the port's
// settings and time-outs are put back at its end.
//
// A port opened for overlapped I/O (the door's own always is) keeps a
// one-byte read and a WaitCommEvent outstanding, sharing one event with the
// write under way: the host's wait sleeps on it, so a prompt costs no CPU.
// The one-byte read is what wakes on input everywhere (a larger read may
// wait to be filled on some drivers); what came with it is then read at
// once, ClearCommError saying how much waits.  A BBS may hand over a handle
// opened for synchronous I/O, on which an outstanding call would hold every
// other: that port is read without waiting and looked at on a timer, every
// 20 ms while the call is busy and every 100 ms once it has been quiet.
//
// A port whose modem lines cannot be read (a virtual port over a pseudo-
// terminal, as under wine) has its carrier while its far side is open, and
// the door's hang-up only stops using it, as on Linux.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/buffered_line.h"
#include "host/real_clock.h"
#include "host/win32/line_socket.h"
#include "host/win32/win32_host.h"

namespace host {

namespace {

// A synchronous handle's look: often enough that no typist waits on it
// while the call is busy, and five times less often once nothing has come
// or gone for a while (the first key after a pause waits at most that).
constexpr LONG kSyncLookMs = 20;
constexpr LONG kSyncIdleLookMs = 100;
constexpr std::uint64_t kSyncIdleAfterNs = 2'000'000'000;
// A synchronous write gives up after this long (a caller's modem holding
// CTS down), so the door's own timers still run meanwhile.
constexpr DWORD kSyncWriteMs = 50;
constexpr std::uint64_t kFinalFlushMs = 2000;
constexpr std::uint64_t kFinalFlushAfterEndMs = 200;
constexpr DWORD kModemEvents = EV_RLSD | EV_CTS | EV_DSR | EV_RING;

std::string error_text(DWORD code) { return winsock_error_text(static_cast<int>(code)); }

// True when `port` was opened without FILE_FLAG_OVERLAPPED (asked of the
// file object itself: nothing else tells it).
bool synchronous_handle(HANDLE port) {
  using QueryFn = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
  static auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr ULONG kFileModeInformation = 16;
  constexpr ULONG kSynchronousIo = 0x10 | 0x20;  // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
  ULONG mode = 0;
  IO_STATUS_BLOCK status{};
  if (!query || query(port, &status, &mode, sizeof mode, kFileModeInformation) < 0) return false;
  return (mode & kSynchronousIo) != 0;
}

class ComPortLine : public BufferedLine {
 public:
  struct Setup {
    HANDLE port = INVALID_HANDLE_VALUE;
    bool owns = false;         // opened by the door: closed at the end
    bool synchronous = false;  // a handed handle without overlapped I/O
    bool modem = false;        // the modem lines can be read
    DCB saved_dcb{};
    COMMTIMEOUTS saved_timeouts{};
    bool rts_by_driver = false;  // the driver's own RTS handshake
  };

  ComPortLine(const Setup& setup, const LineOptions& options) : BufferedLine(false, false, options.utf8), s_(setup) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (s_.synchronous) {
      timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
      look_every(kSyncLookMs);
      last_busy_ns_ = monotonic_ns();
    } else {
      modem_events_ = s_.modem && SetCommMask(s_.port, kModemEvents);
      arm();
    }
  }

  ~ComPortLine() override {
    if (carrier_ && output_pending() > 0) {
      std::uint64_t deadline = monotonic_ns() / 1'000'000 + (end_signal() ? kFinalFlushAfterEndMs : kFinalFlushMs);
      for (;;) {
        flush();
        if (!carrier_ || (output_pending() == 0 && !writing_)) break;
        std::uint64_t now = monotonic_ns() / 1'000'000;
        if (now >= deadline) break;
        WaitForSingleObject(s_.synchronous ? timer_ : event_, static_cast<DWORD>(deadline - now));
        take_completions();
      }
    }
    if (!s_.synchronous) {
      CancelIo(s_.port);
      DWORD n;
      if (reading_) GetOverlappedResult(s_.port, &read_op_, &n, TRUE);
      if (waiting_) GetOverlappedResult(s_.port, &wait_op_, &n, TRUE);
      if (writing_) GetOverlappedResult(s_.port, &write_op_, &n, TRUE);
      SetCommMask(s_.port, 0);
    }
    // The BBS gets its port back as it handed it over.
    SetCommState(s_.port, &s_.saved_dcb);
    SetCommTimeouts(s_.port, &s_.saved_timeouts);
    if (s_.owns) CloseHandle(s_.port);
    if (timer_) CloseHandle(timer_);
    CloseHandle(event_);
  }

  void flush() override {
    if (!carrier_) return;
    if (s_.synchronous) {
      bool sending = output_pending() > 0;
      write_synchronously();
      if (sending && carrier_) pace_looks(true);
    } else {
      // The PC sleeps after a flush: what was taken here must end that
      // sleep, or it would wait for the next.
      if (take_completions()) SetEvent(event_);
      start_write();
    }
  }

  std::uint8_t modem_status() override {
    if (carrier_ && input_taken()) read_input();
    if (carrier_ && hangup_signalled()) drop_carrier();
    if (!carrier_) return pc::backend::modem::kCts;
    return lines_;
  }

  void set_modem_control(bool dtr, bool rts) override {
    if (dtr != dtr_ && carrier_) {
      if (!dtr) flush();
      if (s_.modem) {
        EscapeCommFunction(s_.port, dtr ? SETDTR : CLRDTR);
      } else if (!dtr) {
        drop_carrier();  // no modem to hang up: the door stops using the port
      }
    }
    if (rts != rts_ && carrier_ && s_.modem && !s_.rts_by_driver) EscapeCommFunction(s_.port, rts ? SETRTS : CLRRTS);
    bool was_held = !rts_;
    dtr_ = dtr;
    rts_ = rts;
    // What waited in the port while the PC took nothing is read again.
    if (was_held && rts_ && carrier_ && !s_.synchronous) arm();
  }

  int wake_fd() const override {
    if (!carrier_ || !rts_) return -1;
    return handle_number(s_.synchronous ? timer_ : event_);
  }
  int writable_fd() const override {
    if (!carrier_ || (output_pending() == 0 && !writing_)) return -1;
    return handle_number(s_.synchronous ? timer_ : event_);
  }

 private:
  void look_every(LONG ms) {
    if (ms == look_ms_) return;
    look_ms_ = ms;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
    SetWaitableTimer(timer_, &due, ms, nullptr, nullptr, FALSE);
  }

  // A synchronous handle's looks slow down once the call has been quiet.
  void pace_looks(bool busy) {
    std::uint64_t now = monotonic_ns();
    if (busy) last_busy_ns_ = now;
    look_every(now - last_busy_ns_ < kSyncIdleAfterNs ? kSyncLookMs : kSyncIdleLookMs);
  }

  // What came in, what went out, and the modem lines, at most every
  // millisecond.
  void read_input() override {
    if (hangup_signalled()) {
      drop_carrier();
      return;
    }
    if (!read_due()) return;
    if (s_.synchronous) {
      if (!port_still_there()) return;
      std::size_t had = input_waiting();
      bool sending = output_pending() > 0;
      // While the PC takes nothing, what the caller sends waits in the port.
      if (rts_) read_synchronously();
      if (carrier_ && output_pending() > 0) write_synchronously();
      if (carrier_) pace_looks(sending || input_waiting() > had);
    } else {
      take_completions();
    }
    if (carrier_) read_modem_lines();
  }

  void read_modem_lines() {
    if (!s_.modem) {
      lines_ = pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts;
      return;
    }
    DWORD status = 0;
    if (!GetCommModemStatus(s_.port, &status)) {
      drop_carrier();  // the port is gone (a USB adapter pulled)
      return;
    }
    std::uint8_t lines = 0;
    if (status & MS_CTS_ON) lines |= pc::backend::modem::kCts;
    if (status & MS_DSR_ON) lines |= pc::backend::modem::kDsr;
    if (status & MS_RING_ON) lines |= pc::backend::modem::kRi;
    if (!(status & MS_RLSD_ON)) {
      drop_carrier();  // DCD fell: the caller's modem hung up
      return;
    }
    lines_ = lines | pc::backend::modem::kDcd;
  }

  // The overlapped calls that finished since the last look, and new ones
  // in their place.  The event is reset first: one that finishes meanwhile
  // sets it again, so no wake is slept through.
  // True when one had finished.
  bool take_completions() {
    ResetEvent(event_);
    DWORD n = 0;
    bool taken = false;
    if (writing_) {
      if (GetOverlappedResult(s_.port, &write_op_, &n, FALSE)) {
        taken = true;
        writing_ = false;
        writing_buf_.erase(0, n);
        if (!writing_buf_.empty()) put_back_output(writing_buf_);  // a write time-out: the rest again
        writing_buf_.clear();
      } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
        writing_ = false;
        drop_carrier();
        return true;
      }
    }
    if (waiting_) {
      if (GetOverlappedResult(s_.port, &wait_op_, &n, FALSE)) {
        taken = true;
        waiting_ = false;  // a modem line changed: read_modem_lines() looks
      } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
        waiting_ = false;
        modem_events_ = false;
      }
    }
    if (reading_) {
      if (GetOverlappedResult(s_.port, &read_op_, &n, FALSE)) {
        taken = true;
        reading_ = false;
        if (n == 1) take_input(&first_byte_, 1);
        read_what_waits();
      } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
        reading_ = false;
        drop_carrier();  // the port's far side is gone
        return true;
      }
    }
    if (carrier_) arm();
    return taken;
  }

  void arm() {
    if (!reading_ && rts_ && carrier_) {
      std::memset(&read_op_, 0, sizeof read_op_);
      read_op_.hEvent = event_;
      DWORD n = 0;
      if (ReadFile(s_.port, &first_byte_, 1, &n, &read_op_)) {
        // Done at once: the event is set, the next look takes it.
        reading_ = true;
      } else if (GetLastError() == ERROR_IO_PENDING) {
        reading_ = true;
      } else {
        drop_carrier();
        return;
      }
    }
    if (!waiting_ && modem_events_ && carrier_) {
      std::memset(&wait_op_, 0, sizeof wait_op_);
      wait_op_.hEvent = event_;
      if (WaitCommEvent(s_.port, &events_seen_, &wait_op_) || GetLastError() == ERROR_IO_PENDING) {
        waiting_ = true;
      } else {
        modem_events_ = false;  // the driver tells no modem events: the looks do
      }
    }
  }

  // After the one byte: all that has come with it, without waiting.
  void read_what_waits() {
    for (;;) {
      COMSTAT stat{};
      DWORD errors = 0;
      if (!ClearCommError(s_.port, &errors, &stat)) {
        drop_carrier();
        return;
      }
      if (stat.cbInQue == 0) return;
      std::uint8_t chunk[kReadChunk];
      DWORD want = std::min<DWORD>(stat.cbInQue, sizeof chunk), n = 0;
      OVERLAPPED op{};
      op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      BOOL ok = ReadFile(s_.port, chunk, want, &n, &op);
      if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(s_.port, &op, &n, TRUE);
      CloseHandle(op.hEvent);
      if (!ok) {
        drop_carrier();
        return;
      }
      take_input(chunk, n);
      if (n < want) return;
    }
  }

  // A port whose far side is gone reads as empty on some drivers: the
  // port's own state says it.
  bool port_still_there() {
    COMSTAT stat{};
    DWORD errors = 0;
    if (ClearCommError(s_.port, &errors, &stat)) return true;
    drop_carrier();
    return false;
  }

  void read_synchronously() {
    std::uint8_t chunk[kReadChunk];
    DWORD n = 0;
    // The time-outs make this return at once with what waits, if anything.
    if (!ReadFile(s_.port, chunk, sizeof chunk, &n, nullptr)) {
      drop_carrier();
      return;
    }
    take_input(chunk, n);
  }

  void start_write() {
    if (writing_ || output_pending() == 0 || !carrier_) return;
    writing_buf_ = take_output();
    std::memset(&write_op_, 0, sizeof write_op_);
    write_op_.hEvent = event_;
    DWORD n = 0;
    if (WriteFile(s_.port, writing_buf_.data(), static_cast<DWORD>(writing_buf_.size()), &n, &write_op_) ||
        GetLastError() == ERROR_IO_PENDING) {
      writing_ = true;  // finished or not, take_completions() takes it
      return;
    }
    writing_buf_.clear();
    drop_carrier();
  }

  void write_synchronously() {
    while (carrier_ && output_pending() > 0) {
      DWORD n = 0;
      if (!WriteFile(s_.port, output_data(), static_cast<DWORD>(output_pending()), &n, nullptr)) {
        drop_carrier();
        return;
      }
      if (n == 0) break;  // the time-out: the rest at the next flush
      output_written(n);
    }
  }

  Setup s_;
  HANDLE event_ = nullptr;
  HANDLE timer_ = nullptr;
  LONG look_ms_ = 0;
  std::uint64_t last_busy_ns_ = 0;
  OVERLAPPED read_op_{}, wait_op_{}, write_op_{};
  bool reading_ = false, waiting_ = false, writing_ = false;
  bool modem_events_ = false;
  std::uint8_t first_byte_ = 0;
  DWORD events_seen_ = 0;
  std::string writing_buf_;
  std::uint8_t lines_ = pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts;
};

// The port made ready for the session; `error` (to follow the port's name)
// when it cannot be.
std::unique_ptr<Line> port_line(HANDLE port, bool owns, bool synchronous, const LineOptions& options,
                                std::string& error) {
  ComPortLine::Setup setup;
  setup.port = port;
  setup.owns = owns;
  setup.synchronous = synchronous;
  setup.saved_dcb.DCBlength = sizeof setup.saved_dcb;
  if (GetFileType(port) != FILE_TYPE_CHAR || !GetCommState(port, &setup.saved_dcb) ||
      !GetCommTimeouts(port, &setup.saved_timeouts)) {
    error = " is not a serial port";
    return nullptr;
  }
  DCB dcb = setup.saved_dcb;
  dcb.fBinary = TRUE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  setup.rts_by_driver = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE;
  if (!setup.rts_by_driver) dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(port, &dcb)) {
    error = ": its settings cannot be made: " + error_text(GetLastError());
    return nullptr;
  }
  // Overlapped: a read waits for its first byte and returns with it.
  // Synchronous: a read never waits, a write gives up after a moment.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (synchronous) {
    timeouts.WriteTotalTimeoutConstant = kSyncWriteMs;
  } else {
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
  }
  if (!SetCommTimeouts(port, &timeouts)) {
    error = ": its time-outs cannot be set: " + error_text(GetLastError());
    SetCommState(port, &setup.saved_dcb);
    return nullptr;
  }
  DWORD status = 0;
  setup.modem = GetCommModemStatus(port, &status) != 0;
  // Not for the sysop's shell: the caller stays the door's.
  SetHandleInformation(port, HANDLE_FLAG_INHERIT, 0);
  return std::make_unique<ComPortLine>(setup, options);
}

// "COM1" and "COM1:" are the port's device; any other name is taken as it
// stands (a device path such as \\.\CNCA0).
std::wstring device_path(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  bool com = n.size() > 3 && std::toupper(static_cast<unsigned char>(n[0])) == 'C' &&
             std::toupper(static_cast<unsigned char>(n[1])) == 'O' &&
             std::toupper(static_cast<unsigned char>(n[2])) == 'M' &&
             std::all_of(n.begin() + 3, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  std::wstring path = com ? L"\\\\.\\" : L"";
  int len = MultiByteToWideChar(CP_UTF8, 0, n.data(), static_cast<int>(n.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, n.data(), static_cast<int>(n.size()), wide.data(), len);
  return path + wide;
}

}  // namespace

std::unique_ptr<Line> make_tty_line(const std::string& device, const LineOptions& options, std::string& error) {
  std::wstring path = device_path(device);
  // Not shared: another program on the same port would take half the
  // caller's keys.
  HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      error = device + ": no such port";
    } else if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
      error = device + ": in use by another program";
    } else {
      error = device + ": " + error_text(code);
    }
    return nullptr;
  }
  auto line = port_line(port, true, false, options, error);
  if (!line) {
    error = device + error;
    CloseHandle(port);
  }
  return line;
}

std::unique_ptr<Line> make_tty_line_on_fd(int number, const LineOptions& options, std::string& error) {
  const std::string name = "handle " + std::to_string(number);
  HANDLE port = handle_of(number);
  DWORD flags = 0;
  if (number <= 0 || !GetHandleInformation(port, &flags)) {
    error = name + " is not open";
    return nullptr;
  }
  auto line = port_line(port, false, synchronous_handle(port), options, error);
  if (!line) error = name + error;
  return line;
}

}  // namespace host
