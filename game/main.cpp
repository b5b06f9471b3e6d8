// tavro: the door program, run on the PC.
#include "game/tavro_main.h"
#include "pc/host/run.h"

int main(int argc, char** argv) { return pc::host::run_program(argc, argv, tavro_main); }
