/*
 * Opens a file through the Win32 drive and takes its lock as a competing node would; file_identity
 * gives a number by which two paths to one file can be matched.
 */
#include "tests/support/other_node.h"

#include <windows.h>

#include <memory>

#include "host/win32/win32_drive.h"

namespace tavro::test {

// Through the Win32 drive itself, so the lock is the very one a door takes.
struct OtherNode::File {
  std::unique_ptr<pc::backend::DriveFile> file;
};

OtherNode::OtherNode(const std::string& path) : file_(new File) {
  host::HostDrive drive;
  pc::backend::HostError error = pc::backend::HostError::kNone;
  file_->file = drive.open(path, pc::backend::Access::kReadWrite, pc::backend::Create::kNo, error);
}

OtherNode::~OtherNode() { delete file_; }

bool OtherNode::opened() const { return file_->file != nullptr; }

bool OtherNode::try_lock() {
  return file_->file && file_->file->lock(pc::backend::LockKind::kExclusive, 0) == pc::backend::LockResult::kTaken;
}

bool OtherNode::lock() {
  // A busy answer starts another round, without limit; a file that did not open gives false at
  // once.
  while (file_->file) {
    pc::backend::LockResult r = file_->file->lock(pc::backend::LockKind::kExclusive, 60'000'000'000ull);
    if (r != pc::backend::LockResult::kBusy) return r == pc::backend::LockResult::kTaken;
  }
  return false;
}

std::uint64_t file_identity(const std::string& path) {
  // Access 0 with full sharing lets a file others hold open be examined; backup semantics admits
  // folders too.
  HANDLE h = CreateFileW(host::wide_of(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  std::uint64_t id = 0;
  // High 1 and low 2 give 0x100000002. The volume is left out, so compare ids within one volume.
  if (GetFileInformationByHandle(h, &info)) id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  CloseHandle(h);
  return id;
}

}  // namespace tavro::test
