// (stub, being written)
#include "pc/ansi_console.h"
namespace pc {
void AnsiConsole::put(std::uint8_t) {}
}  // namespace pc
