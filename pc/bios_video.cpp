// (stub, being written)
#include "pc/bios_video.h"
#include "pc/machine.h"
namespace pc {
void BiosVideo::changed() { ++screen_.version; machine_.note_activity(); }
void BiosVideo::int10(Regs&) { changed(); }
}  // namespace pc
