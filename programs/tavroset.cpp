// tavroset [<configuration file>]: the sysop's configuration editor.
#include "setup/setup.h"

int main(int argc, char** argv) { return run_setup(argc, argv); }
