// Build selection for the engine. Every engine source is compiled twice: with NORQ_INT=0 (modular,
// exported names Norq_*) and NORQ_INT=1 (integer, exported names Norq_int_*). Internals carry the same
// names in both builds and live in the build's namespace, so both builds link into one program.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef NORQ_INT
#error "engine sources are compiled with NORQ_INT=0 (modular) or NORQ_INT=1 (integer)"
#endif

#define NQ_CAT_(a, b) a##b
#define NQ_CAT(a, b) NQ_CAT_(a, b)

#if NORQ_INT
#define NORQ_NS norq_int
#define NQ_PREFIX Norq_int_
#define NQ_OTHER_PREFIX Norq_
#else
#define NORQ_NS norq_modp
#define NQ_PREFIX Norq_
#define NQ_OTHER_PREFIX Norq_int_
#endif

// NQ(alloc64) is Norq_alloc64 in the modular build and Norq_int_alloc64 in the integer build.
#define NQ(name) NQ_CAT(NQ_PREFIX, name)
// The twin of the other build (cross-build reset, shared release).
#define NQ_OTHER(name) NQ_CAT(NQ_OTHER_PREFIX, name)

// Test suites compiled once per build get distinct names.
#if NORQ_INT
#define NQ_SUITE(name) name##_int
#else
#define NQ_SUITE(name) name##_modp
#endif

namespace NORQ_NS {

struct ModularTraits {
  static constexpr bool is_int = false;
  using Residue = uint16_t;   // one residue modulo a prime below 65536
  using ExpoSlot = uint8_t;   // one exponent slot
  static constexpr int slots_per_word = 8;
  static constexpr int max_input_exponent = 127;
  static constexpr int internal_version = 9098;
};

struct IntegerTraits {
  static constexpr bool is_int = true;
  using Residue = uint32_t;   // one residue per 32-bit prime of the batch
  using ExpoSlot = uint16_t;
  static constexpr int slots_per_word = 4;
  static constexpr int max_input_exponent = 32767;
  static constexpr int internal_version = 9099;
};

#if NORQ_INT
using Traits = IntegerTraits;
#else
using Traits = ModularTraits;
#endif

using Residue = Traits::Residue;
using ExpoSlot = Traits::ExpoSlot;

}  // namespace NORQ_NS
