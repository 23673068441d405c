// The F4 loop of the integer build.
#include "engine/f4_loop_int.h"

#include "engine/f4_loop.h"
#include "engine/messages.h"

namespace NORQ_NS {

#if NORQ_INT

int want_eliminated = 0;
bool steps_disposable = false;

uint32_t gbasis(Dpol **inputs, uint32_t count, Dpol **results, double *time) {
  if (count == 0)
    return 0;
  const double start = NQ(cpu)();
  bool constant = false;
  return f4_loop(inputs, count, results, time, start, &constant);
}

#endif

} // namespace NORQ_NS
