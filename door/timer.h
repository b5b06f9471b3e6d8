// The timer tick on INT 08h (carrier watch, idle door seconds and minutes,
// the status refresh request), the time limit tested at every key poll, and
// the door's clock texts and minute arithmetic, midnight included.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace door {

void door_set_inactivity(int warn_minutes, int limit_minutes);
void door_reset_inactivity();
// The tick counts again (at the close of a session, which may have come
// while it did not).
void timer_release();
void door_time_string(char* buffer);  // HH:MM:SS, 9 bytes
void door_date_string(char* buffer);  // MM/DD/YY, 9 bytes
int door_minutes_of(const char* text);
int door_minutes_elapsed();
int door_minutes_used();
int door_minutes_left();
// What the caller has of `minutes_left`: those plus the credit minutes the
// BBS granted.  The time check and the game's time line both count so.
int door_minutes_with_credit(int minutes_left);
void door_check_time();
int door_minutes_to_event();
int door_event_overrun();
void timer_tick(pc::Regs& r);

}  // namespace door
