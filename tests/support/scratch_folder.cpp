/*
 * Draws random six-character endings under the system's temporary folder until create_directory
 * makes a new one, giving up after 100 taken names or at the first error.
 */
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavro::test {

std::string make_scratch_folder(const std::string& prefix) {
  namespace fs = std::filesystem;
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    // sizeof counts the closing NUL, so one comes off to draw from the 36 letters and digits.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    // create_directory is false, with no error, when the name is taken.
    if (fs::create_directory(base / name, ec)) return (base / name).string();
  }
  ADD_FAILURE() << "cannot make a scratch folder under " << base.string() << ": " << ec.message();
  return {};
}

}  // namespace tavro::test
