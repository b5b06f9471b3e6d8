// The door's and the game's view of the machine, and all of pc/ they
// include, shaped like a DOS C compiler's dos.h: I/O ports, the interrupt
// flag, the vector table and software interrupts, the runtime's delay, DOS
// files and their error codes, and the runtime's exit.  Every call here is a
// delivery point: pending hardware interrupts are taken before it returns.
// (pc/'s other face, what the host implements, is pc/backend/.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "textmode/log_text.h"

namespace pc {

// The registers a software interrupt sees.  Far buffers are passed as plain
// pointers: `data` for DS:DX, `extra` for ES:DI.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  void* data = nullptr;   // the buffer DS:DX points at
  void* extra = nullptr;  // the buffer ES:DI points at
  bool carry = false;
  bool zero = false;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx & 0xFF); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  void set_al(std::uint8_t v) { ax = lo(ax, v); }
  void set_ah(std::uint8_t v) { ax = hi(ax, v); }
  void set_bl(std::uint8_t v) { bx = lo(bx, v); }
  void set_bh(std::uint8_t v) { bx = hi(bx, v); }
  void set_cl(std::uint8_t v) { cx = lo(cx, v); }
  void set_ch(std::uint8_t v) { cx = hi(cx, v); }
  void set_dl(std::uint8_t v) { dx = lo(dx, v); }
  void set_dh(std::uint8_t v) { dx = hi(dx, v); }

 private:
  static std::uint16_t lo(std::uint16_t r, std::uint8_t v) { return static_cast<std::uint16_t>((r & 0xFF00) | v); }
  static std::uint16_t hi(std::uint16_t r, std::uint8_t v) {
    return static_cast<std::uint16_t>((r & 0x00FF) | (v << 8));
  }
};

// The interrupt vectors of the PC's BIOS and DOS.
namespace vec {
constexpr std::uint8_t kIrqBase = 0x08;   // IRQ n is interrupt 8 + n, as the BIOS sets up the 8259
constexpr std::uint8_t kTimer = 0x08;     // IRQ 0: BIOS tick
constexpr std::uint8_t kVideo = 0x10;     // BIOS video
constexpr std::uint8_t kSerial = 0x14;    // the FOSSIL driver, when resident (the BIOS serial vector)
constexpr std::uint8_t kKeyboard = 0x16;  // BIOS keyboard
constexpr std::uint8_t kUserTick = 0x1C;  // called by the BIOS tick; empty
constexpr std::uint8_t kDos = 0x21;       // DOS services
constexpr std::uint8_t kBreak = 0x23;     // DOS's Ctrl-Break exit
}  // namespace vec

// FOSSIL functions (INT 14h, AH; DX = the FOSSIL port).
namespace fossil_fn {
constexpr std::uint8_t kTransmit = 0x01;    // send AL, waiting for room; AX = status
constexpr std::uint8_t kReceive = 0x02;     // wait for a byte: AH = 0, AL = the byte
constexpr std::uint8_t kStatus = 0x03;      // AH = line status, AL = modem status
constexpr std::uint8_t kInit = 0x04;        // open the port: AX = 1954h, BL = top function, BH = revision
constexpr std::uint8_t kDeinit = 0x05;      // close the port; DTR stays as it is
constexpr std::uint8_t kDtr = 0x06;         // AL = 1 raise DTR, 0 drop it
constexpr std::uint8_t kDrain = 0x08;       // wait until all output has been sent
constexpr std::uint8_t kPeek = 0x0C;        // AX = the next byte, left in the ring; FFFFh when none
constexpr std::uint8_t kBreakCheck = 0x10;  // AL bit 0 Ctrl-C/K checking, bit 1 transmitter off; AX = 1 when one came
constexpr std::uint8_t kWriteBlock = 0x19;  // CX bytes at ES:DI (extra), no waiting; AX = the bytes taken
constexpr std::uint8_t kActivate = 0x1C;    // open the port, as 04h
constexpr std::uint8_t kDeactivate = 0x1D;  // close the port, as 05h
}  // namespace fossil_fn

// DOS functions (INT 21h, AH).
namespace dos_fn {
constexpr std::uint8_t kDisplayChar = 0x02;    // DL character, into the console driver
constexpr std::uint8_t kGetDate = 0x2A;        // returns CX year, DH month, DL day, AL weekday
constexpr std::uint8_t kGetTime = 0x2C;        // returns CH hour, CL minute, DH second, DL hundredths
constexpr std::uint8_t kCreate = 0x3C;         // create or truncate a file
constexpr std::uint8_t kOpen = 0x3D;           // open a file: AL access and sharing
constexpr std::uint8_t kClose = 0x3E;          // close a handle
constexpr std::uint8_t kRead = 0x3F;           // BX handle, CX count, DS:DX buffer
constexpr std::uint8_t kWrite = 0x40;          // BX handle, CX count, DS:DX buffer
constexpr std::uint8_t kDelete = 0x41;         // delete a file
constexpr std::uint8_t kSeek = 0x42;           // move the file pointer: AL from where, CX:DX offset
constexpr std::uint8_t kExec = 0x4B;           // load and execute a program: AL subfunction
constexpr std::uint8_t kTerminate = 0x4C;      // terminate with the return code in AL
constexpr std::uint8_t kExitCode = 0x4D;       // the return code of the last program run
constexpr std::uint8_t kRename = 0x56;         // DS:DX from, ES:DI to
constexpr std::uint8_t kCreateNew = 0x5B;      // create a file that must not exist yet
constexpr std::uint8_t kExtendedError = 0x59;  // returns AX the last error; CL its cause (dos_reason)
constexpr std::uint8_t kCommit = 0x68;         // BX handle: its data written through to the disk
constexpr std::uint8_t kTruename = 0x60;       // DS:DX path, ES:DI buffer of CX bytes: the qualified name
}  // namespace dos_fn

// INT 10h functions, by AH.
namespace video_fn {
constexpr std::uint8_t kSetMode = 0x00;         // set video mode: clears the screen
constexpr std::uint8_t kSetCursorShape = 0x01;  // CH start line (bit 5 hides), CL end line
constexpr std::uint8_t kSetCursor = 0x02;       // DH row, DL column
constexpr std::uint8_t kGetCursor = 0x03;       // returns DH row, DL column, CX shape
constexpr std::uint8_t kScrollUp = 0x06;        // AL lines (0 clears), BH fill, CH,CL..DH,DL window
constexpr std::uint8_t kScrollDown = 0x07;      // as 06h, downwards
constexpr std::uint8_t kReadCell = 0x08;        // returns AH attribute, AL character at the cursor
constexpr std::uint8_t kWriteCell = 0x09;       // AL character, BL attribute, CX count
constexpr std::uint8_t kWriteChar = 0x0A;       // AL character, CX count; attributes kept
constexpr std::uint8_t kTeletype = 0x0E;        // AL character, cursor advanced
constexpr std::uint8_t kGetMode = 0x0F;         // returns AL mode, AH columns, BH page
}  // namespace video_fn

// INT 16h functions, by AH.
namespace keyboard_fn {
constexpr std::uint8_t kRead = 0x00;           // wait for a key and take it: AH scan, AL ASCII
constexpr std::uint8_t kPeek = 0x01;           // ZF set: no key; else AX = the key, left in the buffer
constexpr std::uint8_t kShiftFlags = 0x02;     // AL = shift flags
constexpr std::uint8_t kReadExtended = 0x10;   // 00h for the enhanced keyboard
constexpr std::uint8_t kPeekExtended = 0x11;   // 01h for the enhanced keyboard
constexpr std::uint8_t kShiftExtended = 0x12;  // 02h, and AH = extended shift flags
}  // namespace keyboard_fn

// An interrupt handler.  A hook keeps the handler it replaced and calls it to
// pass a call on.  Hardware interrupt handlers get a scratch Regs.
using Handler = void (*)(Regs&);

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);

// True once the BBS has said the caller hung up (SIGHUP), on a line or in a
// local session alike; the door ends the session as for a lost carrier.
bool hangup_signalled();

// Writes a text to the debug port (E9h), a line of the host's log: the
// sysop's record of what went wrong, shown to neither screen.
void debug_log(const char* text);
// True when the host's standard error is the caller's line: the host keeps
// the log's lines from it, and they belong in the program's own log too.
bool errors_reach_caller();
// A text from outside (a caller's name, a path) as a message for the sysop
// may show it: control codes as \xNN and a long one cut in its middle
// (textmode/log_text.h), so that it cannot act on a terminal or split a line.
std::string log_text(const char* text, std::size_t max = textmode::kLogTextMax);

void disable();  // CLI
void enable();   // STI
bool interrupts_enabled();

void int86(std::uint8_t n, Regs& r);
Handler getvect(std::uint8_t n);
void setvect(std::uint8_t n, Handler h);

// The runtime's delay: waits, taking interrupts, for ms milliseconds of the
// machine's clock.
void delay(unsigned ms);

// ---- The DOS runtime ------------------------------------------------------

// Runs the at-exit list (last registered first) and ends the program with
// `code`.  Under the test harness it unwinds to the harness instead.
[[noreturn]] void dos_terminate(int code);
void dos_atexit(void (*fn)());

// The environment as DOS passes it (COMSPEC and the like); nullptr when unset.
const char* dos_getenv(const char* name);

// 4Bh, load and execute: runs the program `path` names (a DOS path, or the
// host's own), with the blank-separated words of `tail` as its arguments,
// and waits until it ends.  The words are handed over as they are: no
// command interpreter sees them.  Returns 0 or a DOS error code (2 no such
// program, 5 not to be run, 8 no room to start it).
int dos_exec(const char* path, const char* tail);
// 4Dh: the exit code of the last program dos_exec ran.
int dos_exit_code();

// Calendar time as the runtime's time() gives it: the PC clock's local date
// and time in seconds since 1970-01-01 00:00:00 of that same clock (no time
// zone is applied, as a runtime without TZ).
std::int64_t dos_time();

// ---- DOS files --------------------------------------------------------------
// Wrappers over INT 21h, as a DOS runtime's _dos_* functions.  They return 0
// or a DOS error code (2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 32 sharing violation).

// DOS error codes (AX with the carry flag set).
namespace dos_error {
constexpr std::uint16_t kInvalidFunction = 1;    // unknown function or argument
constexpr std::uint16_t kFileNotFound = 2;       // the last component is missing
constexpr std::uint16_t kPathNotFound = 3;       // a folder on the way is missing
constexpr std::uint16_t kTooManyOpenFiles = 4;   // the handle table is full
constexpr std::uint16_t kAccessDenied = 5;       // permissions, a folder, a read-only handle
constexpr std::uint16_t kInvalidHandle = 6;      // no such open handle
constexpr std::uint16_t kInvalidAccess = 12;     // bad access or sharing bits in AL
constexpr std::uint16_t kInvalidDrive = 15;      // no drive: the host gave the PC none
constexpr std::uint16_t kNotSameDevice = 17;     // rename across file systems
constexpr std::uint16_t kSharingViolation = 32;  // the lock stayed held elsewhere
constexpr std::uint16_t kFileExists = 80;        // create-new on an existing name
}  // namespace dos_error

// This PC's own addition to function 59h (get extended error): the host's
// cause behind the last error, in CL, where DOS's one code says too little
// ("path not found" for a name too long; "access denied" for a FIFO).
namespace dos_reason {
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kNotRegular = 1;   // a FIFO, a device or a folder where a file was meant
constexpr std::uint8_t kNameTooLong = 2;  // the path, or a name in it, is too long for the host
constexpr std::uint8_t kLinkLoop = 3;     // symbolic links that lead round in a circle
}  // namespace dos_reason

namespace open_mode {
constexpr unsigned kRead = 0x00;       // access: read only
constexpr unsigned kWrite = 0x01;      // access: write only
constexpr unsigned kReadWrite = 0x02;  // access: read and write
constexpr unsigned kDenyAll = 0x10;    // sharing: exclusive
constexpr unsigned kDenyWrite = 0x20;  // sharing: others may only read
constexpr unsigned kDenyRead = 0x30;   // sharing: others may only write
constexpr unsigned kDenyNone = 0x40;   // sharing: anything goes
}  // namespace open_mode

namespace seek_from {
constexpr int kStart = 0;
constexpr int kCurrent = 1;
constexpr int kEnd = 2;
}  // namespace seek_from

int dos_open(const char* path, unsigned mode, int* handle);             // 3Dh
int dos_creat(const char* path, int* handle);                           // 3Ch: create or truncate, read/write
int dos_creat_new(const char* path, int* handle);                       // 5Bh: fails (80) when it exists
int dos_close(int handle);                                              // 3Eh
int dos_read(int handle, void* buf, unsigned n, unsigned* got);         // 3Fh
int dos_write(int handle, const void* buf, unsigned n, unsigned* put);  // 40h
int dos_seek(int handle, long offset, int whence, long* pos);           // 42h
int dos_remove(const char* path);                                       // 41h
int dos_commit(int handle);  // 68h: the file's data written through to the disk
// 59h: the last failed call's DOS error, and in `reason` its cause on the
// host (dos_reason above, this PC's own addition).
int dos_extended_error(int* reason);
// 60h: the path the file system knows `path` by (here the host's path, after
// the drive mapping and the match of case), cut to fit `size` bytes with
// its NUL.  Says nothing of whether the file is there.
int dos_truename(const char* path, char* buffer, unsigned size);
// 56h.  Unlike DOS, an existing target is replaced in one step, so a file
// rewritten through a temporary is never missing or half-written.
int dos_rename(const char* from, const char* to);

// ---- Lines handed over by the program's caller ----------------------------

namespace handed_line {
constexpr int kSocket = 1;  // a connected socket
constexpr int kTty = 2;     // a serial device's descriptor
}  // namespace handed_line

// Asks the host to make descriptor `fd` the far side of COM `com` (1 to 4)
// through the machine's line service (line_service.h).  0 when done; 1 when
// the descriptor cannot be that line (the host's words for why in `why`,
// when given); 2 when the machine has no line service or the request is
// malformed.
int com_wire_descriptor(int com, int kind, int fd, char* why = nullptr, unsigned why_size = 0);

// What COM `com` (1 to 4) is wired to, as the machine's line service names
// it ("listen:2323", "stdio"), for the sysop's records; an empty text when
// it has no line or the machine no line service.  `out` holds `size` bytes.
void com_line_name(int com, char* out, unsigned size);

// True when COM `com` (1 to 4) has nothing on its far side, as the host's
// line service tells; `why` gets the host's words for what to set (cut to
// `size` bytes with its NUL).  False when it has a line, or when the machine
// has no service to ask.
bool com_line_missing(int com, char* why, unsigned size);

// True when nobody has the PC's screen and keyboard (the host shows the
// sysop no view of them); `why` gets the host's words for what to set.
bool sysop_console_missing(char* why, unsigned size);

}  // namespace pc
