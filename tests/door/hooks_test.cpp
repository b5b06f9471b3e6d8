// The door's interrupt hooks as a session has them: Ctrl-Break asks the
// session to end without DOS ending the program.
#include "door/hooks.h"

#include <gtest/gtest.h>

#include "door/door_session.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::DoorPc;

TEST(Hooks, CtrlBreakEndsTheSessionInOrder) {
  DoorPc pc;
  door_line_open(0);
  door::state.session.exit_reason = exit_sysop_request;
  pc::Machine::signal_break();
  pc::delay(1);  // a delivery point of the main flow
  EXPECT_EQ(door::state.session.session_ending, 1);
  EXPECT_EQ(door::state.session.exit_reason, exit_sysop_request);
  EXPECT_EQ(pc.count("^C"), 0);  // DOS said nothing
  door_line_close();
}

}  // namespace
