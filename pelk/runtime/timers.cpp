// CPU timers.
#include "pelk/runtime/timers.h"

#include <sys/resource.h>
#include <unistd.h>

// Reads the CPU time of the process and its children on demand, the former through the shared info
// buffer that delay and ticks overwrite, and keeps a running total of server time.
struct tms info;
float total_serveur = 0.0f;
float last_serv = 0.0f;

namespace {
float ticks_per_second() { return static_cast<float>(sysconf(_SC_CLK_TCK)); }
} // namespace

float delay(void) {
  times(&info);
  return static_cast<float>(info.tms_utime + info.tms_stime) / ticks_per_second();
}

unsigned ticks(void) {
  times(&info);
  return static_cast<unsigned>(info.tms_utime + info.tms_stime);
}

float in_seconds(unsigned t) { return static_cast<float>(t) / ticks_per_second(); }

float child_delay(void) {
  // Only children already waited for are counted; a running one adds nothing.
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<float>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<float>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6f;
}

void add_serveur(float t) {
  // Keeping the old total lets last_serveur return the latest t: 3 then 5 gives 2.
  last_serv = total_serveur;
  total_serveur += t;
}

float delay_serveur(void) { return total_serveur; }

float last_serveur(void) { return total_serveur - last_serv; }
