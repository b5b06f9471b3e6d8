// tavro: the door program, run on the PC.
#include "game/startup.h"
#include "programs/run_program.h"

int main(int argc, char** argv) { return programs::run_program(argc, argv, tavro_main); }
