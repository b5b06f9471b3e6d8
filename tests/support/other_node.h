// Another node of a multi-node BBS holding one of the shared files, as a
// door in another process would: the file opened anew (so the hold is not
// the door's own) and its lock taken through the host's own locking (flock
// on a POSIX host, LockFileEx on Windows), and the identity a file has on
// the host, which tells a file replaced under its name from one rewritten
// in place.
#pragma once

#include <cstdint>
#include <string>

namespace tavro::test {

class OtherNode {
 public:
  // Opens `path` for reading and writing; opened() says whether it could.
  explicit OtherNode(const std::string& path);
  ~OtherNode();  // lets the lock go and closes the file
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  bool opened() const;
  // Takes the lock, exclusive, at once; false when another holds it.
  bool try_lock();
  // Takes it, waiting for as long as another holds it.
  bool lock();

 private:
  struct File;
  File* file_;
};

// The identity of the file under `path` on the host (its inode, its file
// index), 0 when there is none.
std::uint64_t file_identity(const std::string& path);

}  // namespace tavro::test
