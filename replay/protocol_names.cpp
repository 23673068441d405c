// Names of the computation codes of the engine's descriptor.
#include "replay/protocol_names.h"

#include <cstring>

#include "engine/norq.h"

const char *maple_protocol_to_string(const int *code) {
  const char *name = norq_compute_code_name(*code);
  return name != nullptr ? name : "NORQ_???";
}

int string_to_maple_protocol(const char *text) {
  // The names are distinct, so the first equal one is the only one; the basis is the default.
  for (int code = NORQ_COMPUTE_RRFORM; code <= NORQ_COMPUTE_NOP; ++code)
    if (std::strcmp(text, norq_compute_code_name(code)) == 0)
      return code;
  return NORQ_COMPUTE_GBASIS;
}
