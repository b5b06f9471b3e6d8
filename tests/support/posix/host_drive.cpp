/*
 * Hands a host one drive and one program starter, both function-local statics, so repeated calls
 * share the same pair.
 */
#include "tests/support/host_drive.h"

#include "host/host_drive.h"
#include "host/posix/posix_programs.h"

namespace tavro::test {

void use_host_drive(pc::backend::Host& host) {
  static ::host::HostDrive drive;
  static ::host::PosixProgramStarter programs;
  host.set_drive(&drive);
  host.set_programs(&programs);
}

bool host_keeps_drive_letters() { return false; }

}  // namespace tavro::test
