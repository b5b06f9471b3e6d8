// The door program's start-up as a function, so that a test can run a whole
// session in-process: read the configuration, seed the game, open the door
// session, admit the caller and play.  programs/tavro.cpp hands it to the PC.
#pragma once

#include "game/config_record.h"

namespace game {

// The texts the door writes for each exit reason, handed over before
// door_open.
extern const char* const game_exit_texts[5];

// Reads the configuration file's whole record; a short file leaves the rest
// of it zero.  Returns 0, or the DOS error when the file cannot be opened.
int read_config(const char* path, ConfigRecord& rec);
// What DOS's open answers, in words ("no such file").
const char* dos_error_text(int error);

// tavro <configuration file> [<port argument>] [--dropfile <path>], the
// option anywhere after the program's name.  Never returns: every end of
// the program, orderly or not, goes through pc::dos_terminate.
int tavro_main(int argc, char** argv);

}  // namespace game
