// Names of the computation codes of the engine's descriptor.
#include "replay/protocol_names.h"

#include <cstring>

namespace {
// Indexed by code; code 0 has no name.
const char *const protocol_names[] = {
    nullptr,
    "NORQ_COMPUTE_GBASIS",
    "NORQ_COMPUTE_RRFORM",
    "NORQ_COMPUTE_RRFORM_SQFR",
    "NORQ_COMPUTE_MINPOLY",
    "NORQ_COMPUTE_MINPOLY_SQFR",
    "NORQ_COMPUTE_GBASIS_NF",
    "NORQ_COMPUTE_GBASIS_NF_RECOMPUTE",
    "NORQ_COMPUTE_RADICAL_STRATEG1",
    "NORQ_COMPUTE_RADICAL_STRATEG2",
    "NORQ_COMPUTE_NOP",
};
constexpr int last_code = static_cast<int>(sizeof protocol_names / sizeof protocol_names[0]) - 1;
} // namespace

const char *maple_protocol_to_string(const int *code) {
  if (*code < 1 || *code > last_code)
    return "NORQ_???";
  return protocol_names[*code];
}

int string_to_maple_protocol(const char *text) {
  // The names are distinct, so the first equal one is the only one; the basis is the default.
  for (int code = 2; code <= last_code; ++code)
    if (std::strcmp(text, protocol_names[code]) == 0)
      return code;
  return 1;
}
