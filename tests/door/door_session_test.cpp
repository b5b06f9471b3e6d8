// Opening and closing a session through the real drop file, hooks and
// screen: the kind told from the path, a local DOOR.SYS session from open to
// close, the time cut for a coming BBS event, and the exit text shown once
// with every vector put back.
#include "door/door_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/hooks.h"
#include "door/local_video.h"
#include "door/serial.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::at;
using door_test::DoorPc;
using door_test::local_door_sys;

// The order here fixes the meaning of every index below: Vectors::v[i] holds the handler of
// kHooked[i]. A vector added here also needs the array size and each loop's bound of 4 raised, or
// it goes unchecked.
constexpr std::uint8_t kHooked[] = {pc::vec::kTimer, pc::vec::kVideo, pc::vec::kDos, pc::vec::kBreak};

// One snapshot of the handlers, kept by value so that it still shows the old ones after an open
// has replaced them.
struct Vectors {
  pc::Handler v[4];
};

// Reads the vectors as they stand at the call, so a test needs its DoorPc built first and takes
// one snapshot before the open and another after the close or the failed open.
Vectors vectors() {
  Vectors out{};
  for (int i = 0; i < 4; ++i) out.v[i] = pc::getvect(kHooked[i]);
  return out;
}

// door_open takes a writable path and puts it in capitals in place, so a literal has to be copied
// first. The buffer holds 127 characters and the terminating zero; strcpy checks no length.
int open_path(const char* path) {
  char buffer[128];
  std::strcpy(buffer, path);
  return door_open(buffer, nullptr);
}

// Follows one local session through open and close. The vectors are compared by handler while it
// is open and against the first snapshot once it is closed.
TEST(DoorSession, LocalDoorSysSessionOpensWithItsHooks) {
  DoorPc pc(at(2026, 12, 21, 14, 5, 9));
  pc.write_file("DOOR.SYS", local_door_sys(45));
  Vectors before = vectors();
  // Leftovers planted after DoorPc has reset the state, so only door_open itself can account for
  // the cleared flag and the empty input buffer checked below.
  door::state.timer.status_refresh_due = 1;
  std::strcpy(door::state.input.buffer, "LEFT OVER");

  // An array rather than open_path, because the test looks at the path again after the call to see
  // it in capitals.
  char path[] = "c:\\door.sys";
  ASSERT_EQ(door_open(path, "PORT:garbage"), door_ok);  // a local session never reads it
  EXPECT_STREQ(path, "C:\\DOOR.SYS");
  EXPECT_EQ(door::state.session.kind, drop_doorsys);
  EXPECT_EQ(door::state.session.local_session, 1);
  EXPECT_STREQ(door::state.session.user_name, "DEMO PLAYER");
  EXPECT_EQ(door::state.session.minutes_left, 45);
  EXPECT_STREQ(door::state.session.start_date, "12/21/26");
  EXPECT_STREQ(door::state.session.start_time, "14:05:09");
  EXPECT_STREQ(door::state.session.now_time, "14:05:09");
  EXPECT_NE(door::state.input.display_buffer, nullptr);
  EXPECT_EQ(door::state.input.buffer[0], '\0');
  EXPECT_EQ(door::state.timer.status_refresh_due, 0);
  EXPECT_EQ(video_get_attr(), 7);
  // Rows count from 0 here, so 1 is the second row of the screen.
  EXPECT_EQ(pc.cursor_row(), 1);  // the opening newline
  EXPECT_EQ(door::state.hooks.installed, 1);
  EXPECT_EQ(pc::getvect(pc::vec::kTimer), timer_tick);
  EXPECT_EQ(pc::getvect(pc::vec::kVideo), video_hook);
  EXPECT_EQ(pc::getvect(pc::vec::kDos), dos_hook);
  EXPECT_EQ(pc::getvect(pc::vec::kBreak), break_handler);

  door_close();
  Vectors after = vectors();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.v[i], before.v[i]) << "vector " << int(kHooked[i]);
  EXPECT_EQ(door::state.hooks.installed, 0);
  EXPECT_EQ(door::state.input.display_buffer, nullptr);
  EXPECT_EQ(pc.count("Returning to system, Please wait..."), 1);
}

// Each case gets a fresh machine and folder, so a node digit or a hook from one path cannot pass
// for the next one's result.
TEST(DoorSession, KindIsToldFromThePath) {
  struct Case {
    const char* path;
    int result;
    const char* node_text;
  };
  // README.TXT does not exist either, yet the answer is the unknown kind and not a failed open:
  // the name is judged before the file is looked for.
  const Case cases[] = {
      {"C:\\PCBOARD\\DOOR.SYS", door_cannot_open, "  "},  // PCBOARD first, anywhere in the path: no such file
      {"C:\\DORINFO3.DEF", door_ok, "3 "},
      {"c:\\dorinfo1.def", door_ok, "1 "},
      {"C:\\DORINFO\\DORINFO3.DEF", door_ok, "3 "},  // the digit of the file's name, not the folder's
      {"C:\\BBS\\README.TXT", door_unknown_kind, "  "},
      {"C:\\MISSING\\DOOR.SYS", door_cannot_open, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DoorPc pc;
    Vectors before = vectors();
    // All three files hold the same text, so a different node_text can come only from the path.
    const char* dorinfo = "THE BBS\r\nSYS\r\nOP\r\nCOM0\r\n0\r\n0\r\nJANE\r\nROE\r\nTOWN\r\n2\r\n20\r\n30\r\n";
    pc.write_file("DORINFO3.DEF", dorinfo);
    pc.write_file("DORINFO1.DEF", dorinfo);
    pc.make_folder("DORINFO");
    pc.write_file("DORINFO/DORINFO3.DEF", dorinfo);
    EXPECT_EQ(open_path(c.path), c.result);
    EXPECT_STREQ(door::state.session.node_text, c.node_text);
    if (c.result == door_ok) {
      EXPECT_EQ(door::state.session.kind, drop_dorinfo);
      EXPECT_STREQ(door::state.session.first_name, "JANE");
      door_close();
    } else {
      // Nothing is hooked after a failed open.
      Vectors after = vectors();
      for (int i = 0; i < 4; ++i) EXPECT_EQ(after.v[i], before.v[i]);
    }
  }
}

// Calls door_event_adjust on a state filled in by hand, with no drop file or hooks. The time left
// becomes the minutes to the event only when it is more than those.
TEST(DoorSession, EventCutsTheTimeLeft) {
  struct Case {
    const char* name;
    int active, exempt, old_layout, text_drop_file;
    const char* now;
    const char* event;
    int left, expect_left;
  };
  // Across midnight, 23:50 to 00:10 counts as 10 + 10 = 20 minutes, so 45 is cut to 20. With
  // exactly 30 left and 30 to go nothing changes and no warning shows.
  const Case cases[] = {
      {"30 minutes to the event, 45 left", 1, 0, 0, 0, "14:00:00", "14:30", 45, 30},
      {"20 left: no cut", 1, 0, 0, 0, "14:00:00", "14:30", 20, 20},
      {"30 left: no cut", 1, 0, 0, 0, "14:00:00", "14:30", 30, 30},
      {"across midnight", 1, 0, 0, 0, "23:50:00", "00:10", 45, 20},
      {"no event", 0, 0, 0, 0, "14:00:00", "14:30", 45, 45},
      {"exempt", 1, 1, 0, 0, "14:00:00", "14:30", 45, 45},
      {"older layout", 1, 0, 1, 0, "14:00:00", "14:30", 45, 45},
      {"text drop file", 1, 0, 0, 1, "14:00:00", "14:30", 45, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorPc pc;
    door::state.session.local_display = 1;
    door::state.session.graphics = 1;
    door::state.session.event_active = c.active;
    door::state.session.event_exempt = c.exempt;
    door::state.session.pcboard_old_layout = c.old_layout;
    door::state.session.text_drop_file = static_cast<std::uint8_t>(c.text_drop_file);
    std::strcpy(door::state.session.now_time, c.now);
    std::strcpy(door::state.session.event_time, c.event);
    door::state.session.minutes_left = c.left;
    door::state.session.credit_minutes = 7;
    door_event_adjust();
    EXPECT_EQ(door::state.session.minutes_left, c.expect_left);
    bool warned = c.expect_left != c.left;
    EXPECT_EQ(pc.count("Warning, Time adjusted due to upcoming event!"), warned ? 1 : 0);
    if (warned) {
      EXPECT_EQ(pc.text(1), "Warning, Time adjusted due to upcoming event!");  // after a newline
      EXPECT_EQ(pc.screen().cells[1][0].attr, 0x0C);                           // bright red
    }
    // The credit moves to credit_at_start and is zeroed in every case, also where the time is not
    // cut.
    EXPECT_EQ(door::state.session.credit_at_start, 7);
    EXPECT_EQ(door::state.session.credit_minutes, 0);
  }
}

// Logged on at 23:30 and now 00:10, the caller has used 40 of 60 minutes, which leaves 20. A plain
// subtraction of the two times would go negative over midnight. The call also fills now_time from
// the machine's clock.
TEST(DoorSession, OlderLayoutCountsTheMinutesLeftFromTheAllowance) {
  DoorPc pc(at(2026, 12, 22, 0, 10));
  std::strcpy(door::state.session.logon_time, "23:30");
  door::state.session.time_allowed = 60;
  door_minutes_from_allowance();
  EXPECT_EQ(door::state.session.minutes_left, 20);
  EXPECT_STREQ(door::state.session.now_time, "00:10:00");
}

TEST(DoorSession, IdleSessionClosesWithItsExitTextOnce) {
  DoorPc pc;
  pc.write_file("DOOR.SYS", local_door_sys(60, true));
  door_set_inactivity(1, 3);
  ASSERT_EQ(open_path("C:\\DOOR.SYS"), door_ok);
  // run_to_tick wants an absolute tick number, hence the current count plus the wait. At the PC's
  // roughly 18.2 ticks a second, 3363 ticks are a little over three minutes, all of it virtual
  // time.
  pc.run_to_tick(pc.ticks() + 3 * 1121);
  ASSERT_EQ(door::state.session.session_ending, 1);
  ASSERT_EQ(door::state.session.exit_reason, exit_inactivity);
  // Taken after the wait, so bells rung while the session sat idle are not counted against the
  // close.
  std::uint64_t bells = pc.screen().bells;

  door_close();
  EXPECT_EQ(pc.count("Automatic disconnect, Keyboard Timeout!"), 1);
  EXPECT_EQ(pc.screen().bells, bells + 1);           // the text's own bell
  EXPECT_EQ(door::state.session.session_ending, 1);  // kept for the game's loop
  EXPECT_EQ(door::state.hooks.installed, 0);
  // The text was written in the exit colour (13, bright magenta).
  int row = 0;
  while (row < 25 && pc.row(row).find("Automatic") == std::string::npos) ++row;
  // The search stops at 25 when the text is not found; this has to end the test before row is used
  // as an index into the cells.
  ASSERT_LT(row, 25);
  EXPECT_EQ(pc.screen().cells[row][0].attr, 0x0D);

  // The hooks are gone: time passing rings and counts nothing more.
  pc.run_to_tick(pc.ticks() + 2 * 1121);
  EXPECT_EQ(pc.screen().bells, bells + 1);
}

// A lost carrier overrides the reason already set: door_close changes it to exit_carrier_lost and
// turns the local display back on, so the text is seen although the display was off.
TEST(DoorSession, CarrierLossShowsItsTextLocallyWhateverTheReason) {
  DoorPc pc;
  pc.write_file("DOOR.SYS", local_door_sys());
  ASSERT_EQ(open_path("C:\\DOOR.SYS"), door_ok);
  door::state.session.carrier_lost = 1;
  door::state.session.exit_reason = exit_time_expired;
  door::state.session.local_display = 0;
  door::state.session.hangup_on_carrier_loss = 1;
  const char* const game_texts[5] = {" ", "CARRIER DROPPED! ", "Keyboard Timeout ", "Sysop return request ",
                                     "System time expired "};
  // The session's texts are picked by exit reason, and the lost carrier takes entry 1. The table
  // must stay alive until door_close has shown its text.
  door::state.session.exit_texts = game_texts;
  door_close();
  EXPECT_EQ(door::state.session.exit_reason, exit_carrier_lost);
  EXPECT_EQ(door::state.session.local_display, 1);
  EXPECT_EQ(pc.count("CARRIER DROPPED!"), 1);
  EXPECT_EQ(pc.count("System time expired"), 0);
}

}  // namespace
