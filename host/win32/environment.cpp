/*
 * Sets environment variables through the C runtime, where getenv reads them.
 */
#include "host/environment.h"

#include <cstdlib>

namespace host {

// An empty value removes the variable.
void set_environment(const char* name, const char* value) { _putenv_s(name, value); }

}  // namespace host
