/*
 * Lends a host one drive and one program starter, function statics shared between calls and alive
 * until the program exits.
 */
#include "tests/support/host_drive.h"

#include "host/host_drive.h"
#include "host/win32/win32_programs.h"

namespace tavro::test {

void use_host_drive(pc::backend::Host& host) {
  static ::host::HostDrive drive;
  static ::host::Win32ProgramStarter programs;
  host.set_drive(&drive);
  host.set_programs(&programs);
}

bool host_keeps_drive_letters() { return true; }

}  // namespace tavro::test
