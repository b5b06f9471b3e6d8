// The two bulletins the BBS shows its callers: the top list and last month's
// top smuggler, as plain text and with ANSI colours, rebuilt after every
// finished game at the paths the sysop configured.
#pragma once

#include "game/scores.h"

// A bulletin's bytes as they go to disk: text mode, every line feed stored
// as CR LF.  Big enough for a full list of the longest fields.
struct BulletinText {
  char bytes[16384];
  unsigned length = 0;
};

// The bulletins for a list of n records (at most kMaxListedScores) and, when
// last_month is not null, last month's top smuggler.
void build_plain_bulletin(const ScoreRecord* list, int n, const ScoreRecord* last_month, BulletinText& out);
void build_color_bulletin(const ScoreRecord* list, int n, const ScoreRecord* last_month, BulletinText& out);

// Rebuilds both bulletins from the score file at the configured paths;
// reports its own failures.
void write_bulletins();
