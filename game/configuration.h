// The configuration record as the game takes it: the texts up to their NUL,
// the counts held to the ranges tavroset stores, and the check that no
// bulletin path would overwrite one of the game's own files.  Pure: no file
// is touched, so start-up and the fuzz target share it.
#pragma once

#include <cstddef>

#include "game/config_record.h"
#include "game/game_state.h"

namespace game {

// The game's settings from the record (moves 0..50, below 0 taken as 20;
// games a day 1..10; top scores 1..50, below 1 taken as 50).
void take_game_settings(const ConfigRecord& rec, GameSettings& out);

// Copies a text field into a buffer of `size` bytes (cut to fit, NUL-ended).
void copy_config_field(char* to, std::size_t size, const ConfigRecord& rec, config::Field f);

// The bulletin path that names one of the game's own files (tavro.usr,
// tavro.scr, tavro.lms, tavro.ins, the configuration file or the drop file),
// matched by name as DOS matches names, whatever the case.  Returns false
// when neither does; otherwise *setting is tavroset's menu item ("<4>
// non-colour bulletin"), *path the configured path and *own the file it
// names.
bool bulletin_over_own_file(const GameSettings& s, const char* config_path, const char* drop_path,
                            const char** setting, const char** path, const char** own);

}  // namespace game
