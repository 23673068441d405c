// The single-prime server program.
#define PELK_VGF 0
#include "pelk/server/main.h"

int main(int argc, char **argv) { Pelk_Pelk_main(argc, argv); }
