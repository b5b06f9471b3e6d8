// The host's own drive and programs for a test's machine, as the programs'
// main installs them: DOS's files are the real files of the test's folder,
// and the programs it starts real processes.
#pragma once

#include "pc/backend/host.h"

namespace tavro::test {

// Installs the host's own drive and program starter on `host` (the POSIX
// or the Win32 ones, as the build is); they live as long as the test binary.
void use_host_drive(pc::backend::Host& host);

// True when that drive keeps a DOS path's drive letter as the host's own
// (Windows), false when an unmapped letter is dropped (POSIX).
bool host_keeps_drive_letters();

}  // namespace tavro::test
