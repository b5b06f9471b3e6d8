// The configuration file's bytes on the host's file system.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `n` bytes of the file's start into `buf`: a short file leaves
// the rest as it was, a long one is read no further.  False when the file
// cannot be opened.
bool read_config_file(const char* name, std::uint8_t* buf, std::size_t n);

// Writes the `n` bytes over the file's start and then cuts a regular file to
// them, so the old settings stay whole until the new ones are in place.
// Returns 0, 1 when the file cannot be opened, 2 when writing fails.
int write_config_file(const char* name, const std::uint8_t* buf, std::size_t n);
