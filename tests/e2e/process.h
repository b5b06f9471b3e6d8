// Runs the built programs as a BBS would: a child process in a folder of its
// own, with chosen arguments, environment and standard input, its standard
// output and standard error captured apart.
#pragma once

#include <string>
#include <vector>

namespace tavro::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `dir`; `env` entries (NAME=value) are added
// to a minimal environment.  Killed after `timeout_s` real seconds.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                          const std::vector<std::string>& env = {}, const std::string& input = "",
                          int timeout_s = 60);

// A fresh temporary folder, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

std::string tavro_binary();
std::string source_file(const std::string& relative);

}  // namespace tavro::test
