// tavroset, the sysop's configuration editor: reads the configuration file
// (or starts from an empty record), shows the settings in a menu, lets the
// sysop change them one at a time and writes the 178-byte record back.
#pragma once

// The whole run; returns the exit code (0 saved or left, 1 cannot write).
int run_setup(int argc, char** argv);
