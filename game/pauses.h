// The game's pauses: how long a message stays before the game goes on, in
// milliseconds of the PC's clock.  A caller reads at the same speed whatever
// the screen, so each length has one name.
#pragma once

namespace game {

constexpr unsigned kPauseBlinkMs = 800;       // "Try Again!!" after a key no command has
constexpr unsigned kPauseBeatMs = 1000;       // a beat: the farewell, the set-up of a joke
constexpr unsigned kPauseNiceTryMs = 1200;    // "NICE TRY!!!"
constexpr unsigned kPauseGlanceMs = 1500;     // a line read at a glance
constexpr unsigned kPauseLineMs = 2000;       // a line to read
constexpr unsigned kPauseTwoLinesMs = 2500;   // two lines to read
constexpr unsigned kPauseMessageMs = 3000;    // the message rows full, a file that failed
constexpr unsigned kPauseNewsMs = 3500;       // news that changes the game: the DEA, the police
constexpr unsigned kPauseVerdictMs = 4000;    // the daily limit, a bail, a bulletin that failed
constexpr unsigned kPauseSysopMs = 5000;      // "Notify SysOp of Error"
constexpr unsigned kPauseLastWordsMs = 6000;  // the last message before the program ends

}  // namespace game
