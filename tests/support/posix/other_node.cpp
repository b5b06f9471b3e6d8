/*
 * Opens a file on a descriptor of its own and locks it with flock; closing that descriptor in the
 * destructor releases the lock.
 */
#include "tests/support/other_node.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::test {

struct OtherNode::File {
  int fd = -1;
};

OtherNode::OtherNode(const std::string& path) : file_(new File) { file_->fd = ::open(path.c_str(), O_RDWR); }

OtherNode::~OtherNode() {
  if (file_->fd >= 0) ::close(file_->fd);
  delete file_;
}

bool OtherNode::opened() const { return file_->fd >= 0; }

// LOCK_NB makes flock fail at once instead of waiting; a descriptor that never opened gives false
// too.
bool OtherNode::try_lock() { return ::flock(file_->fd, LOCK_EX | LOCK_NB) == 0; }

bool OtherNode::lock() { return ::flock(file_->fd, LOCK_EX) == 0; }

std::uint64_t file_identity(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

}  // namespace tavro::test
