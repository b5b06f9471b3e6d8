// DOS's drive on a POSIX file system.  Files open close-on-exec (no program
// DOS starts inherits one) and without waiting (a FIFO would wait for a
// writer that may never come, where no signal ends the wait); locks are
// flock's, on the open file, and a wait for one blocks in the kernel until
// the holder lets go or its time is out (a timer signal of its own, SIGRTMIN,
// ends it); a folder is synced after a rename, so a power loss leaves the
// old file or the new one under the name.
#pragma once

#include <string>

#include "host/host_drive.h"

namespace host {

// What DOS would have answered for a call on `path` that failed with `err`.
pc::backend::HostError path_error(int err, const std::string& path);

// True when `path` is a folder (or a link to one).
bool is_folder(const std::string& path);

// `name` in `folder` (empty: the current folder).
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace host
