// (stub, being written)
#include "pc/host/terminal.h"
namespace pc::host {
std::unique_ptr<Console> open_sysop_terminal() { return nullptr; }
}  // namespace pc::host
