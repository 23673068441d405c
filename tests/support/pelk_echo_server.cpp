// A server for the launcher tests: started as "program host port", it connects back, announces
// itself and echoes every item it reads until it is told to quit.
#include <cstdlib>

#include "channel_items.h"

int main(int argc, char **argv) {
  if (argc != 3)
    return 2;
  BUS bus(std::atoi(argv[2]), argv[1]);
  channel_items::echo(bus, bus);
  bus.kill();
  return 0;
}
