// DOS (INT 21h) on the host's files, and the runtime's exit, environment
// and calendar time.  See dos.h for where it differs from the real thing.
// The files themselves and the programs DOS starts are the host's
// (pc/backend/drive.h, pc/backend/program_starter.h): what is here is DOS's
// own.
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "pc/backend/program_starter.h"
#include "pc/machine.h"

extern char** environ;

namespace pc {

namespace {

// The open mode in AL of function 3Dh.
namespace mode {
constexpr unsigned kAccessMask = 0x07;     // bits 0-2: read, write, read/write
constexpr unsigned kSharingMask = 0x70;    // bits 4-6: compatibility, deny all/write/read/none
constexpr unsigned kCompatibility = 0x00;  // no sharing stated: the old FCB-era mode
}  // namespace mode

// The standard handles every program starts with.
namespace std_handle {
constexpr std::uint16_t kInput = 0;   // CON
constexpr std::uint16_t kOutput = 1;  // CON
constexpr std::uint16_t kError = 2;   // CON
}  // namespace std_handle

// Function 4Bh's subfunctions (AL) and its errors beyond the file ones.
namespace exec {
constexpr std::uint8_t kLoadAndExecute = 0x00;
constexpr std::uint16_t kNoMemory = 8;    // the program could not be started
constexpr std::uint16_t kBadFormat = 11;  // not a program the host can run
constexpr std::size_t kTailMax = 127;     // count byte's limit of the command tail
}  // namespace exec

void succeed(Regs& r, std::uint16_t ax) {
  r.carry = false;
  r.ax = ax;
}

void fail(Regs& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
}

// DOS's code for what the host says went wrong.
std::uint16_t dos_code(backend::HostError error) {
  switch (error) {
    case backend::HostError::kNone:
      break;
    case backend::HostError::kFileNotFound:
      return dos_error::kFileNotFound;
    case backend::HostError::kPathNotFound:
    case backend::HostError::kNameTooLong:
    case backend::HostError::kLinkLoop:
      return dos_error::kPathNotFound;
    case backend::HostError::kTooManyOpenFiles:
      return dos_error::kTooManyOpenFiles;
    case backend::HostError::kAccessDenied:
      return dos_error::kAccessDenied;
    case backend::HostError::kFileExists:
      return dos_error::kFileExists;
    case backend::HostError::kNotSameDevice:
      return dos_error::kNotSameDevice;
    case backend::HostError::kNoMemory:
      return exec::kNoMemory;
    case backend::HostError::kBadFormat:
      return exec::kBadFormat;
  }
  return dos_error::kAccessDenied;
}

// The advisory lock a sharing mode stands for, if any.  Deny-read keeps
// everyone else out, as only deny-all could on a Unix lock.
bool lock_for(unsigned sharing, backend::LockKind& kind) {
  if (sharing == open_mode::kDenyAll || sharing == open_mode::kDenyRead) {
    kind = backend::LockKind::kExclusive;
    return true;
  }
  if (sharing == open_mode::kDenyWrite) {
    kind = backend::LockKind::kShared;
    return true;
  }
  return false;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // "C:" alone is the drive's current folder.
  if (folder.back() == '/' || (folder.size() == 2 && folder[1] == ':')) return folder + name;
  return folder + "/" + name;
}

// The words of a DOS command tail (count byte, text, CR), split at blanks.
std::vector<std::string> tail_words(const std::uint8_t* tail) {
  std::vector<std::string> words;
  if (!tail) return words;
  std::size_t n = std::min<std::size_t>(tail[0], exec::kTailMax);
  std::string word;
  for (std::size_t i = 1; i <= n && tail[i] != '\r'; ++i) {
    char c = static_cast<char>(tail[i]);
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

Dos::Dos(Machine& m) : machine_(m) {
  // The machine is still being built: nothing here may reach it.
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || eq == *e) continue;
    env_.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  if (!getenv("COMSPEC")) {
    const char* shell = getenv("SHELL");
    set_env("COMSPEC", shell && *shell ? shell : "/bin/sh");
  }
}

Dos::~Dos() = default;

void Dos::fail_host(Regs& r, backend::HostError error) {
  if (error == backend::HostError::kNameTooLong) call_reason_ = dos_reason::kNameTooLong;
  if (error == backend::HostError::kLinkLoop) call_reason_ = dos_reason::kLinkLoop;
  fail(r, dos_code(error));
}

void Dos::int21(Regs& r) {
  if (r.ah() == dos_fn::kExtendedError) {  // get extended error: the last failure's, as it was
    r.ax = last_error_;
    r.set_cl(last_reason_);
    r.carry = false;
    return;
  }
  call_reason_ = dos_reason::kNone;
  int21_call(r);
  if (r.carry) {
    last_error_ = r.ax;
    last_reason_ = call_reason_;
  }
}

void Dos::int21_call(Regs& r) {
  switch (r.ah()) {
    case dos_fn::kDisplayChar:  // display character
      machine_.ansi.put(r.dl());
      r.set_al(r.dl());
      break;
    case dos_fn::kGetDate: {  // get date
      backend::DateTime t = machine_.date_time();
      r.cx = static_cast<std::uint16_t>(t.year);
      r.set_dh(static_cast<std::uint8_t>(t.month));
      r.set_dl(static_cast<std::uint8_t>(t.day));
      r.set_al(static_cast<std::uint8_t>(t.weekday));
      break;
    }
    case dos_fn::kGetTime: {  // get time
      backend::DateTime t = machine_.date_time();
      r.set_ch(static_cast<std::uint8_t>(t.hour));
      r.set_cl(static_cast<std::uint8_t>(t.minute));
      r.set_dh(static_cast<std::uint8_t>(t.second));
      r.set_dl(static_cast<std::uint8_t>(t.hundredths));
      break;
    }
    case dos_fn::kCreate:  // create or truncate a file
      open_file(r, backend::Access::kReadWrite, backend::Create::kTruncate, mode::kCompatibility);
      break;
    case dos_fn::kOpen: {  // open a file
      unsigned access = r.al() & mode::kAccessMask;
      unsigned sharing = r.al() & mode::kSharingMask;
      if (access > open_mode::kReadWrite || sharing > open_mode::kDenyNone) {
        fail(r, dos_error::kInvalidAccess);
        break;
      }
      backend::Access how = access == open_mode::kRead    ? backend::Access::kRead
                            : access == open_mode::kWrite ? backend::Access::kWrite
                                                          : backend::Access::kReadWrite;
      open_file(r, how, backend::Create::kNo, sharing);
      break;
    }
    case dos_fn::kClose:  // close a handle
      close_file(r);
      break;
    case dos_fn::kRead:  // read from a handle
      read_file(r);
      break;
    case dos_fn::kWrite:  // write to a handle
      write_file(r);
      break;
    case dos_fn::kDelete:  // delete a file
      delete_file(r);
      break;
    case dos_fn::kSeek:  // move the file pointer
      seek_file(r);
      break;
    case dos_fn::kExec:  // load and execute a program
      exec_program(r);
      break;
    case dos_fn::kTerminate:  // terminate with a return code
      terminate(r.al());
    case dos_fn::kExitCode:  // the return code of the last program run
      succeed(r, static_cast<std::uint16_t>(last_exit_code_ & 0xFF));
      break;
    case dos_fn::kRename:  // rename a file
      rename_file(r);
      break;
    case dos_fn::kCreateNew:  // create a file that must not exist yet
      // Never through a link left under the name.
      open_file(r, backend::Access::kReadWrite, backend::Create::kNew, mode::kCompatibility);
      break;
    case dos_fn::kCommit:  // commit file: its data onto the disk
      commit_file(r);
      break;
    case dos_fn::kTruename: {  // the qualified name: here the host path a DOS path names
      if (!r.data || !r.extra || r.cx == 0) {
        fail(r, dos_error::kInvalidFunction);
        break;
      }
      std::string path = host_path(static_cast<const char*>(r.data));
      std::size_t n = std::min<std::size_t>(path.size(), r.cx - 1u);
      std::memcpy(r.extra, path.data(), n);
      static_cast<char*>(r.extra)[n] = '\0';
      succeed(r, 0);
      break;
    }
    default:
      fail(r, dos_error::kInvalidFunction);
      break;
  }
}

void Dos::int23(Regs&) {
  for (const char* p = "^C\r\n"; *p; ++p) {
    Regs c;
    c.set_ah(dos_fn::kDisplayChar);
    c.set_dl(static_cast<std::uint8_t>(*p));
    int86(vec::kDos, c);
  }
  terminate(0);
}

backend::DriveFile* Dos::file(std::uint16_t handle) const {
  if (handle < kFirstHandle) return nullptr;
  std::size_t i = handle - kFirstHandle;
  return i < files_.size() ? files_[i].get() : nullptr;
}

void Dos::open_file(Regs& r, backend::Access access, backend::Create create, unsigned sharing) {
  if (!r.data) return fail(r, dos_error::kPathNotFound);
  backend::Drive* drive = machine_.host().drive();
  if (!drive) return fail(r, dos_error::kInvalidDrive);
  if (open_files() >= kMaxOpenFiles) return fail(r, dos_error::kTooManyOpenFiles);
  std::string path = host_path(static_cast<const char*>(r.data));
  // Owned while the open is under way, so that a Ctrl-Break taken during a
  // lock wait (which unwinds) leaks nothing.
  backend::HostError error = backend::HostError::kNone;
  std::unique_ptr<backend::DriveFile> f = drive->open(path, access, create, error);
  if (!f) return fail_host(r, error);

  if (backend::LockKind lock; lock_for(sharing, lock)) {
    // Real time even when pauses are fast: the other node needs it.
    backend::Clock& clock = machine_.clock();
    const std::uint64_t start_ns = clock.real_ns();
    const std::uint64_t retry_ns = static_cast<std::uint64_t>(kLockRetryMs) * 1'000'000;
    for (;;) {
      std::uint64_t now = clock.real_ns();
      std::uint64_t deadline = lock_deadline_ns(start_ns);
      // On a virtual clock no real time may pass: the host tries once.
      std::uint64_t slice = 0;
      if (!clock.is_virtual() && deadline > now) slice = std::min(deadline - now, retry_ns);
      backend::LockResult got = f->lock(lock, slice);
      if (got == backend::LockResult::kTaken) {
        if (f->named_by(path)) break;
        // Renamed over (or removed) while we waited: what we hold is the old
        // file, and its new content lives under the name.  Start again on it
        // (a sharing mode comes only with function 3Dh, which creates nothing).
        f = drive->open(path, access, create, error);
        if (!f) return fail_host(r, error);
        continue;
      }
      if (got == backend::LockResult::kFailed) return fail(r, dos_error::kAccessDenied);
      std::uint64_t after = clock.real_ns();
      if (after >= lock_deadline_ns(start_ns)) return fail(r, dos_error::kSharingViolation);
      // A delivery point: the timer and the sysop's keys go on meanwhile,
      // and a Ctrl-Break is taken.
      if (after - now < retry_ns) {
        machine_.wait_real_ms(static_cast<unsigned>((retry_ns - (after - now) + 999'999) / 1'000'000));
      } else {
        machine_.delivery_point();
      }
    }
  }

  if (!f->regular()) {
    call_reason_ = dos_reason::kNotRegular;
    return fail(r, dos_error::kAccessDenied);
  }

  // The wait above may have run code that opened files of its own.
  std::size_t slot = 0;
  while (slot < files_.size() && files_[slot]) ++slot;
  if (slot >= static_cast<std::size_t>(kMaxOpenFiles)) return fail(r, dos_error::kTooManyOpenFiles);
  if (slot == files_.size()) files_.push_back(nullptr);
  files_[slot] = std::move(f);
  succeed(r, static_cast<std::uint16_t>(kFirstHandle + slot));
}

std::uint64_t Dos::lock_deadline_ns(std::uint64_t start_ns) {
  std::uint64_t deadline = start_ns + static_cast<std::uint64_t>(kLockWaitMs) * 1'000'000;
  if (std::uint64_t since = 0; machine_.told_to_end(since))
    deadline = std::min(deadline, since + static_cast<std::uint64_t>(kLockWaitAfterEndMs) * 1'000'000);
  return deadline;
}

void Dos::close_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // the devices stay open
  if (!file(r.bx)) return fail(r, dos_error::kInvalidHandle);
  files_[r.bx - kFirstHandle].reset();  // closes it, and lets its lock go
  succeed(r, 0);
}

void Dos::read_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // no input on the devices
  backend::DriveFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  std::size_t got = 0;
  if (!f->read(r.data, r.cx, got)) return fail(r, dos_error::kAccessDenied);
  succeed(r, static_cast<std::uint16_t>(got));
}

void Dos::write_standard(Regs& r) {
  const auto* bytes = static_cast<const std::uint8_t*>(r.data);
  backend::Console* console = machine_.host().console();
  if (console && console->showing()) {
    // Through function 02h, so the hooks on INT 21h and the ANSI driver see
    // every byte.
    for (std::uint16_t i = 0; i < r.cx; ++i) {
      Regs c;
      c.set_ah(dos_fn::kDisplayChar);
      c.set_dl(bytes[i]);
      int86(vec::kDos, c);
    }
  } else if (r.cx > 0) {
    machine_.host().write_error(static_cast<const char*>(r.data), r.cx);
  }
  succeed(r, r.cx);
}

void Dos::write_file(Regs& r) {
  if (r.bx == std_handle::kInput || r.bx == std_handle::kOutput || r.bx == std_handle::kError)
    return write_standard(r);
  if (r.bx < kFirstHandle) return succeed(r, r.cx);  // AUX and PRN lead nowhere
  backend::DriveFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  if (r.cx == 0) {
    // DOS's way to set a file's size: a write of nothing cuts it here.
    if (!f->cut()) return fail(r, dos_error::kAccessDenied);
    return succeed(r, 0);
  }
  // A full disk is a short count, as DOS reports it.
  std::size_t put = 0;
  if (!f->write(r.data, r.cx, put)) return fail(r, dos_error::kAccessDenied);
  succeed(r, static_cast<std::uint16_t>(put));
}

void Dos::seek_file(Regs& r) {
  if (r.al() > seek_from::kEnd) return fail(r, dos_error::kInvalidFunction);
  std::uint32_t raw = (static_cast<std::uint32_t>(r.cx) << 16) | r.dx;
  if (r.bx < kFirstHandle) {  // a device has no position
    r.dx = 0;
    return succeed(r, 0);
  }
  backend::DriveFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  // From the start CX:DX is a position; from here or the end a signed distance.
  std::int64_t offset = r.al() == seek_from::kStart ? static_cast<std::int64_t>(raw)
                                                    : static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
  backend::SeekFrom from = r.al() == seek_from::kStart     ? backend::SeekFrom::kStart
                           : r.al() == seek_from::kCurrent ? backend::SeekFrom::kCurrent
                                                           : backend::SeekFrom::kEnd;
  std::uint64_t pos = 0;
  if (!f->seek(offset, from, pos)) return fail(r, dos_error::kInvalidFunction);  // before the start of the file
  auto p = static_cast<std::uint32_t>(pos);
  r.dx = static_cast<std::uint16_t>(p >> 16);
  succeed(r, static_cast<std::uint16_t>(p & 0xFFFF));
}

void Dos::delete_file(Regs& r) {
  if (!r.data) return fail(r, dos_error::kPathNotFound);
  backend::Drive* drive = machine_.host().drive();
  if (!drive) return fail(r, dos_error::kInvalidDrive);
  backend::HostError error = drive->remove(host_path(static_cast<const char*>(r.data)));
  if (error != backend::HostError::kNone) return fail_host(r, error);
  succeed(r, 0);
}

void Dos::rename_file(Regs& r) {
  if (!r.data || !r.extra) return fail(r, dos_error::kPathNotFound);
  backend::Drive* drive = machine_.host().drive();
  if (!drive) return fail(r, dos_error::kInvalidDrive);
  std::string from = host_path(static_cast<const char*>(r.data));
  std::string to = host_path(static_cast<const char*>(r.extra));
  backend::HostError error = drive->rename(from, to);
  if (error != backend::HostError::kNone) return fail_host(r, error);
  succeed(r, 0);
}

void Dos::commit_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // the devices have nothing to commit
  backend::DriveFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  if (!f->commit()) return fail(r, dos_error::kAccessDenied);
  succeed(r, 0);
}

void Dos::exec_program(Regs& r) {
  if (r.al() != exec::kLoadAndExecute) return fail(r, dos_error::kInvalidFunction);
  if (!r.data || !*static_cast<const char*>(r.data)) return fail(r, dos_error::kFileNotFound);
  backend::ProgramStarter* programs = machine_.host().programs();
  if (!programs) return fail(r, dos_error::kInvalidFunction);
  const char* name = static_cast<const char*>(r.data);

  backend::ProgramRun program;
  std::string n = name;
  bool bare = n.find_first_of("/\\") == std::string::npos && !(n.size() >= 2 && n[1] == ':');
  // A bare name is looked for along the DOS environment's PATH, as a
  // command interpreter would.
  const char* search = getenv("PATH");
  program.path = bare ? programs->find(n, search ? search : "") : host_path(name);
  program.args = tail_words(static_cast<const std::uint8_t*>(r.extra));
  program.args.insert(program.args.begin(), n);
  for (const auto& [var, value] : env_) program.env.push_back(var + "=" + value);

  backend::Console* console = machine_.host().console();
  bool lent = false;
  // The PC stands still, but a Ctrl-Break, a hang-up or a caller gone from
  // a line ends the program: the session is to close, and the BBS will not
  // wait for the sysop's shell.
  std::uint8_t carriers = machine_.line_carriers();
  auto stop = [&] {
    std::uint64_t since = 0;
    return machine_.told_to_end(since) || (machine_.line_carriers() & carriers) != carriers;
  };
  backend::ProgramEnd end = programs->run(
      program,
      [&] {
        lent = true;
        machine_.settle_lines();
        return console ? console->suspend() : -1;
      },
      stop);
  if (end.has_exit_code) last_exit_code_ = end.exit_code;
  if (lent && console) console->resume(machine_.video.screen());

  if (end.error != backend::HostError::kNone) return fail_host(r, end.error);
  succeed(r, 0);
}

void Dos::terminate(int code) {
  // Each entry is taken off before it runs: an entry that ends the program
  // itself lands here again and finishes the rest of the list, and none runs
  // twice.
  while (!atexit_.empty()) {
    void (*f)() = atexit_.back();
    atexit_.pop_back();
    f();
  }
  throw Terminated{code};
}

void Dos::atexit(void (*fn)()) {
  if (fn && static_cast<int>(atexit_.size()) < kMaxAtExit) atexit_.push_back(fn);
}

void Dos::set_env(const std::string& name, const std::string& value) {
  for (auto it = env_.begin(); it != env_.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty()) {
      env_.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.empty()) env_.emplace_back(name, value);
}

const char* Dos::getenv(const char* name) const {
  if (!name) return nullptr;
  for (const auto& [n, v] : env_) {
    if (n == name) return v.c_str();
  }
  return nullptr;
}

std::int64_t Dos::calendar_time() const {
  backend::DateTime t = machine_.date_time();
  // 64 bits on every system: a 32-bit long runs out in 2038.
  return static_cast<std::int64_t>(backend::days_from_civil(t.year, t.month, t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

std::string Dos::host_path(const char* dos_path) const {
  std::string p = dos_path ? dos_path : "";
  std::string out;  // the resolved part; a mapped drive's folder is taken as it stands
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    std::string name = "TAVRO_DRIVE_";
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    const char* folder = getenv(name.c_str());
    std::string letter = p.substr(0, 2);
    p.erase(0, 2);
    if (folder && *folder) {
      out = folder;
      // "X:NAME" (the drive's current folder) and "X:\NAME" both start at
      // the mapped folder.
      p.erase(0, std::min(p.find_first_not_of("\\/"), p.size()));
    } else if (backend::Drive* drive = machine_.host().drive(); drive && drive->keeps_drive_letters()) {
      out = letter;
      if (!p.empty() && (p[0] == '\\' || p[0] == '/')) out.push_back('/');
    }
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (out.empty() && !p.empty() && p[0] == '/') out.push_back('/');

  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    backend::Drive* drive = machine_.host().drive();
    std::string found = part == "." || part == ".." || !drive ? std::string() : drive->find_name(out, part);
    // No match: the name as given, which is what a file to be created gets.
    out = join(out, found.empty() ? part : found);
  }
  return out;
}

int Dos::open_files() const {
  int n = 0;
  for (const auto& f : files_) n += f != nullptr;
  return n;
}

}  // namespace pc
