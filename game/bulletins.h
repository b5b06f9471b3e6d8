// The two bulletins the BBS shows its callers: the top list and last month's
// top smuggler, as plain text and with ANSI colours, rebuilt after every
// finished game at the paths the sysop configured.
#pragma once

#include "game/scores.h"

namespace game {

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

// Which bulletins could not be put in place: 0 or the DOS error of each.
struct BulletinFailures {
  int plain = 0;
  int color = 0;
};

// Puts both bulletins for the list, and last month's top smuggler from
// tavro.lms, at the configured paths.  The caller holds the score file's
// lock, so that the bulletins show the list as it stands.
BulletinFailures put_bulletins(const ScoreRecord* list, int n);

// Rebuilds both bulletins from the score file at the configured paths;
// reports its own failures.
void write_bulletins();

}  // namespace game
