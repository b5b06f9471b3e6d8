/*
 * Sets a variable in the process's environment, replacing any earlier value.
 */
#include "host/environment.h"

#include <cstdlib>

namespace host {

void set_environment(const char* name, const char* value) { setenv(name, value, 1); }

}  // namespace host
