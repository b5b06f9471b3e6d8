// The timer tick on the real INT 08h, counted in PC timer ticks on the
// virtual clock (19 ticks a door second, 1121 a door minute): the idle
// warning bells and the idle limit to the exact tick, the chain to the BIOS
// tick, the time limit at -1 minutes, and the clock texts and minute
// arithmetic across midnight.
#include "door/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/drop_files.h"
#include "door/serial.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::at;
using door_test::DoorPc;

constexpr std::uint64_t kTicksPerDoorMinute = 19 * 59;

// The game's start-up: idle limits, the local screen on, the hooks in place.
std::uint64_t start_local_session(int warn, int limit) {
  door_set_inactivity(warn, limit);
  door::state.session.local_session = 1;
  door::state.session.local_display = 1;
  door_line_open(0);
  return pc::machine().pit.ticks();
}

// What door_open hands the timer for a session of the kind.
void hand_over_minutes_of(DropKind kind) {
  door::state.timer.put_minutes_left = drop_file_kind(kind).put_minutes_left;
}

TEST(Timer, IdleLimitBellsEachMinuteAndEndsTheSessionAtTheLimitTick) {
  DoorPc pc;
  std::uint64_t t0 = start_local_session(1, 3);
  for (int minute = 1; minute <= 3; ++minute) {
    SCOPED_TRACE("door minute " + std::to_string(minute));
    std::uint64_t due = t0 + minute * kTicksPerDoorMinute;
    pc.run_to_tick(due - 1);
    EXPECT_EQ(pc.screen().bells, static_cast<std::uint64_t>(minute - 1));
    EXPECT_EQ(door::state.session.session_ending, 0);
    pc.run_to_tick(due);
    EXPECT_EQ(pc.screen().bells, static_cast<std::uint64_t>(minute));
  }
  EXPECT_EQ(door::state.session.session_ending, 1);
  EXPECT_EQ(door::state.session.exit_reason, exit_inactivity);
  EXPECT_EQ(door::state.session.idle_expired, 1);
  door_line_close();
}

TEST(Timer, IdleLimitsInOtherOrders) {
  struct Case {
    int warn, limit, minutes;
    std::uint64_t bells;
    int ended;
  };
  const Case cases[] = {
      {2, 2, 2, 1, 1},  // the first bell is the last
      {4, 2, 6, 3, 0},  // the limit is never met: a bell a minute from minute 4
      {2, 5, 4, 3, 0},  // the bells of minutes 2, 3 and 4, no end yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("warn " + std::to_string(c.warn) + " limit " + std::to_string(c.limit));
    DoorPc pc;
    std::uint64_t t0 = start_local_session(c.warn, c.limit);
    pc.run_to_tick(t0 + c.minutes * kTicksPerDoorMinute);
    EXPECT_EQ(pc.screen().bells, c.bells);
    EXPECT_EQ(door::state.session.session_ending, c.ended);
    door_line_close();
  }
}

TEST(Timer, ActivityStartsTheIdleMinutesAgain) {
  DoorPc pc;
  std::uint64_t t0 = start_local_session(1, 3);
  pc.run_to_tick(t0 + 2342);
  EXPECT_EQ(pc.screen().bells, 2u);
  door_reset_inactivity();  // a key
  // The door second runs on (the next falls at tick 2356); three door
  // minutes of door seconds from it.
  const std::uint64_t end = 2356 + (3 * 59 - 1) * 19;
  pc.run_to_tick(t0 + end - 1);
  EXPECT_EQ(door::state.session.session_ending, 0);
  EXPECT_EQ(pc.screen().bells, 4u);  // a minute and two minutes after the key
  pc.run_to_tick(t0 + end);
  EXPECT_EQ(door::state.session.session_ending, 1);
  door_line_close();
}

TEST(Timer, BellStaysOffTheLocalSpeakerWhenTheSysopSaysSo) {
  DoorPc pc;
  std::uint64_t t0 = start_local_session(1, 3);
  door::state.session.local_bell_off = 1;
  pc.run_to_tick(t0 + 3 * kTicksPerDoorMinute);
  EXPECT_EQ(pc.screen().bells, 0u);
  EXPECT_EQ(door::state.session.session_ending, 1);
  door_line_close();
}

TEST(Timer, TickChainsToTheBiosAndCountsNothingWhileBusy) {
  DoorPc pc;
  std::uint64_t t0 = start_local_session(1, 3);
  std::uint32_t bios0 = pc.m.bios_ticks();
  door::state.timer.tick_busy = 1;  // the sysop's DOS shell
  pc.run_to_tick(t0 + 4 * kTicksPerDoorMinute);
  EXPECT_EQ(pc.m.bios_ticks() - bios0, 4 * kTicksPerDoorMinute);
  EXPECT_EQ(pc.screen().bells, 0u);
  EXPECT_EQ(door::state.session.session_ending, 0);
  EXPECT_EQ(door::state.timer.tick_count, 0);

  timer_release();
  EXPECT_EQ(door::state.timer.tick_busy, 0);
  pc.run_to_tick(t0 + 4 * kTicksPerDoorMinute + 19);
  EXPECT_EQ(door::state.timer.idle_seconds, 1);
  EXPECT_EQ(pc.m.bios_ticks() - bios0, 4 * kTicksPerDoorMinute + 19);
  door_line_close();
}

// A local session, and one on a COM port the door has no address for, have
// no line to watch.
TEST(Timer, NoCarrierWatchWithoutALine) {
  for (int local : {1, 0}) {
    SCOPED_TRACE("local_session " + std::to_string(local));
    DoorPc pc;
    door::state.session.local_session = local;
    door_line_open(local ? 1 : 5);
    pc.run_to_tick(pc.ticks() + 200);  // twenty checks' worth
    EXPECT_EQ(door::state.session.carrier_lost, 0);
    EXPECT_EQ(door::state.session.session_ending, 0);
    EXPECT_EQ(door::state.timer.carrier_misses, 0);
    door_line_close();
  }
}

TEST(Timer, RefreshRequestEveryDoorMinute) {
  DoorPc pc;
  std::uint64_t t0 = start_local_session(2, 5);
  pc.run_to_tick(t0 + kTicksPerDoorMinute - 1);
  EXPECT_EQ(door::state.timer.status_refresh_due, 0);
  pc.run_to_tick(t0 + kTicksPerDoorMinute);
  EXPECT_EQ(door::state.timer.status_refresh_due, 1);
  door_line_close();
}

TEST(Timer, TimeLimitEndsTheSessionAtMinusOneMinute) {
  DoorPc pc;  // 14:00:00
  hand_over_minutes_of(drop_pcboard);
  door_time_string(door::state.session.start_time);
  door::state.session.minutes_left = 0;
  door_check_time();
  EXPECT_EQ(door::state.session.session_ending, 0);  // the whole of the last minute
  pc::delay(59'999);
  door_check_time();
  EXPECT_EQ(door::state.session.session_ending, 0);
  pc::delay(1);  // 14:01:00
  door::state.session.credit_minutes = 1;
  door_check_time();
  EXPECT_EQ(door::state.session.session_ending, 0);  // credit carries the caller on
  door::state.session.credit_minutes = 0;
  door_check_time();
  EXPECT_EQ(door::state.session.session_ending, 1);
  EXPECT_EQ(door::state.session.exit_reason, exit_time_expired);
  // Minutes left go into the PCBOARD.SYS image as a little-endian word.
  EXPECT_EQ(door::state.session.drop_image[0x6D], 0xFF);
  EXPECT_EQ(door::state.session.drop_image[0x6E], 0xFF);
}

TEST(Timer, TimeLimitLeavesATextDropFileImageAlone) {
  DoorPc pc;
  door_time_string(door::state.session.start_time);
  door::state.session.text_drop_file = 1;
  hand_over_minutes_of(drop_doorsys);
  door::state.session.minutes_left = 0x1234;
  door_check_time();
  EXPECT_EQ(door::state.session.drop_image[0x6D], 0);
  door::state.session.text_drop_file = 0;
  hand_over_minutes_of(drop_pcboard);
  door_check_time();
  EXPECT_EQ(door::state.session.drop_image[0x6D], 0x34);
  EXPECT_EQ(door::state.session.drop_image[0x6E], 0x12);
}

TEST(Timer, MinutesUsedAndLeftAcrossMidnight) {
  struct Case {
    const char* start_time;
    int hour, minute, second;
    int used;
  };
  const Case cases[] = {
      {"23:50:00", 0, 10, 0, 20},
      {"14:00:00", 14, 0, 59, 0},
      {"00:00:00", 23, 59, 0, 1439},
      {"23:59:59", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_time);
    DoorPc pc(at(2026, 12, 22, c.hour, c.minute, c.second));
    std::strcpy(door::state.session.start_time, c.start_time);
    door::state.session.minutes_left = 30;
    EXPECT_EQ(door_minutes_used(), c.used);
    EXPECT_EQ(door::state.session.logon_minute, door_minutes_of(c.start_time));
    EXPECT_EQ(door_minutes_left(), 30 - c.used);
  }
}

TEST(Timer, ClockTexts) {
  struct Case {
    pc::backend::DateTime when;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {at(1999, 12, 31, 23, 59, 58), "12/31/99", "23:59:58"},
      {at(2005, 1, 2, 9, 5, 3), "01/02/05", "09:05:03"},
      {at(2026, 10, 9, 0, 0, 0), "10/09/26", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    DoorPc pc(c.when);
    char date[9], time[9];
    door_date_string(date);
    door_time_string(time);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
}

TEST(Timer, MinutesOfTexts) {
  EXPECT_EQ(door_minutes_of("14:30"), 870);
  EXPECT_EQ(door_minutes_of("14:30:59"), 870);
  EXPECT_EQ(door_minutes_of("00:00"), 0);
  EXPECT_EQ(door_minutes_of("7"), 420);  // a short text is not read past its end
  EXPECT_EQ(door_minutes_of(""), 0);
}

}  // namespace
