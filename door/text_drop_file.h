// The text drop files other BBSes write before starting a door: CALLINFO.BBS,
// DORINFO<n>.DEF, DOOR.SYS and GENERIC.SYS.  Read line by line into the
// session; nothing is written back.
#pragma once

#include <cstddef>

// Reads the file door_open has named and classified (the kind_ flags).
// Returns 0, 1 (cannot be opened), 2 (cannot be read) or 9 (no memory).
int read_text_drop_file(const char* path);

// The same reading over bytes already in memory (what the file reader uses
// after reading at most the first 4095 bytes); for tests and fuzzing.
void parse_text_drop_file(const unsigned char* data, std::size_t size);
