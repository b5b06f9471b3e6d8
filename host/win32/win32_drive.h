// DOS's drive on Windows' files.  Host paths are UTF-8 with '/' or '\' and
// may begin with a drive letter, which is kept: "C:\PCB\PCBOARD.SYS" in a
// drop file is that very file.  Files are opened with every sharing mode
// (read, write, delete), as a POSIX file is, and not inherited by the
// programs DOS starts.  A lock is LockFileEx's on one byte far beyond any
// file's end, so it excludes other holders of the lock and never the reads
// and writes of a file (Windows' locks on the data itself are mandatory,
// which DOS's advisory sharing of the game's files is not).  Replacing is
// MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, after
// the new file's data went to the disk (commit, FlushFileBuffers), so no
// crash or killed node leaves a torn file under the name.  Over a file that
// others hold open it is a rename with POSIX semantics, or where there is
// none (wine, FAT) three moves: the new file to "<name>.new", the old one
// aside to "<name>.<process>-<n>.old", the new one to the name; an open that
// finds the name missing finishes the last move, so a node ended between
// them leaves the new file under the name for the next.
#pragma once

#include <string>

#include "host/host_drive.h"

namespace host {

// UTF-8 to the wide text Windows' calls take, and back.
std::wstring wide_of(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);

}  // namespace host
