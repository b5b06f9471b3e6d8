// DOS's drive as the host sees it: the host's own files, named by host path,
// opened, read, written, locked, looked up, removed and renamed.  DOS
// (pc/dos.cpp) keeps what is DOS's: the handles, the sharing modes, turning
// a DOS name into a host path, the error codes.  The host implements this on
// its file system (host/host_drive.h) and the program's main installs it
// on the host (Host::set_drive); tests may give a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc::backend {

// Why a call on the host's files or programs failed, as DOS tells the
// cases apart.
enum class HostError : std::uint8_t {
  kNone,
  kFileNotFound,      // the last component is missing
  kPathNotFound,      // a folder on the way is missing, or is a file
  kNameTooLong,       // the path, or a name in it, is longer than the host takes
  kLinkLoop,          // symbolic links on the way lead round in a circle
  kTooManyOpenFiles,  // the host has no file left to give
  kAccessDenied,      // permissions, a folder, anything else refused
  kFileExists,        // create-new on an existing name
  kNotSameDevice,     // rename across file systems
  kNoMemory,          // a program could not be started
  kBadFormat,         // not a program the host can run
};

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };

// What an open does with a name that is missing or there.
enum class Create : std::uint8_t {
  kNo,        // the file must be there
  kTruncate,  // made when missing, emptied when there
  kNew,       // made; a name that is there (a link to nowhere too) is refused
};

enum class LockKind : std::uint8_t {
  kShared,     // others may hold it shared too
  kExclusive,  // nobody else holds it
};

enum class LockResult : std::uint8_t {
  kTaken,
  kBusy,    // held elsewhere still
  kFailed,  // this file cannot be locked
};

enum class SeekFrom : std::uint8_t { kStart, kCurrent, kEnd };

// A file the host has open.  Destroying it closes it and lets its lock go.
class DriveFile {
 public:
  virtual ~DriveFile() = default;

  // Takes the file's advisory lock.  `wait_ns` is how long, in real time,
  // the host may wait for another holder to let go; 0 tries once.  A host
  // may give up sooner with kBusy: the caller then waits and asks again
  // while it has time left.
  virtual LockResult lock(LockKind kind, std::uint64_t wait_ns) = 0;
  // True when `path` still names this file: nothing was renamed over it and
  // it was not removed since it was opened.
  virtual bool named_by(const std::string& path) const = 0;
  // True for a regular file (not a FIFO, a device or a folder).
  virtual bool regular() const = 0;

  // Up to `n` bytes from the position; `got` says how many (0 at the end).
  // False when nothing could be read.
  virtual bool read(void* buf, std::size_t n, std::size_t& got) = 0;
  // `n` bytes at the position; `put` says how many went (fewer on a full
  // disk).  False when the first byte was refused (a file open for reading).
  virtual bool write(const void* buf, std::size_t n, std::size_t& put) = 0;
  // Moves the position; `pos` is the new one.  False before the start.
  virtual bool seek(std::int64_t offset, SeekFrom from, std::uint64_t& pos) = 0;
  // Ends the file at the position.
  virtual bool cut() = 0;
  // Writes the file's data through to the disk.
  virtual bool commit() = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // Opens a file without waiting for it (a FIFO's open would wait for a
  // writer); nullptr and `error` when it cannot be opened.
  virtual std::unique_ptr<DriveFile> open(const std::string& path, Access access, Create create,
                                          HostError& error) = 0;
  // The entry of `folder` (empty: the current folder) that `name` stands
  // for: `name` itself when it is there as it is, else the first entry in
  // byte order that is `name` but for case; empty when there is none.
  virtual std::string find_name(const std::string& folder, const std::string& name) = 0;
  // Removes a file (a link itself, never what it points to); a folder is
  // refused.
  virtual HostError remove(const std::string& path) = 0;
  // Renames a file, replacing an existing target in one step; the new name
  // is on the disk when it returns.
  virtual HostError rename(const std::string& from, const std::string& to) = 0;
  // True when the host's paths have drive letters of their own: a DOS path's
  // "C:" that no TAVRO_DRIVE_C maps is then kept as the host's drive C:.
  virtual bool keeps_drive_letters() const { return false; }
};

}  // namespace pc::backend
