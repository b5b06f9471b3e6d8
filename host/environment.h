// The process's environment, set for what the program reads later (the
// DOS environment is made from it).
#pragma once

namespace host {

// Sets NAME=value, replacing what was there.
void set_environment(const char* name, const char* value);

}  // namespace host
