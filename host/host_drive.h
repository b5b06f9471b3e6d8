// DOS's drive on the host's own files: the program's DOS opens, finds,
// removes and renames the files of the system it runs on.  One class on
// every system, each implementing it on its own calls (host/posix/posix_drive.h
// and host/win32/win32_drive.h say how each meets DOS's sharing, its locks
// and a rename's safety).
#pragma once

#include <memory>
#include <string>

#include "pc/backend/drive.h"

namespace host {

class HostDrive : public pc::backend::Drive {
 public:
  std::unique_ptr<pc::backend::DriveFile> open(const std::string& path, pc::backend::Access access,
                                               pc::backend::Create create, pc::backend::HostError& error) override;
  std::string find_name(const std::string& folder, const std::string& name) override;
  pc::backend::HostError remove(const std::string& path) override;
  pc::backend::HostError rename(const std::string& from, const std::string& to) override;
  // Windows' paths have drive letters of their own, POSIX ones none.
  bool keeps_drive_letters() const override;
};

}  // namespace host
