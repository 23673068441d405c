// The multi-modular server program.
#define PELK_VGF 1
#include "pelk/server/main.h"

int main(int argc, char **argv) { Pelk_int_Pelk_main(argc, argv); }
