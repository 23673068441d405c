// Variable layout and the monomial operations that take pool cells or zone memory.
#include "engine/monomials.h"

#include <cstring>

#include "engine/dpol.h"
#include "engine/messages.h"
#include "engine/pools.h"
#include "engine/zones.h"

namespace NORQ_NS {

// These globals describe one layout and must agree: set_layout_for derives the counts and the cell
// size from n, while its callers set var_second_block themselves. The word loops and cell sizes
// below depend on them, so monomials built under one layout cannot be read under another.
uint32_t var_second_block = 0;
uint32_t nb_of_affine_variables = 0;
uint32_t real_nb_of_affine_variables = 0;
uint32_t nb_of_variables = 0;
uint32_t nb_of_blocks_of_variables = 0;
uint32_t max_nb_of_variables = 0;
uint32_t sz_Expos = 8;
int32_t want_Lexico = 0;

namespace {

void set_layout_for(uint32_t n) {
  nb_of_affine_variables = n;
  real_nb_of_affine_variables = n;
  nb_of_variables = n + 1;
  // Rounds n + 1 slots up to whole words. With 8 slots per word, n = 8 gives (9 + 7) / 8 = 2
  // words, a last slot index of 15 and a size of 24 bytes.
  nb_of_blocks_of_variables = (n + 1 + slots_per_word - 1) / slots_per_word;
  max_nb_of_variables = slots_per_word * nb_of_blocks_of_variables - 1;
  const uint32_t size = 8 + 8 * nb_of_blocks_of_variables;
  // Free cells carved for another size cannot hold a monomial of this one.
  if (size != sz_Expos)
    NQ(restore_memory_obj_0)();
  // Assigned last because the test above needs the previous size.
  sz_Expos = size;
}

Expos *new_cell() { return static_cast<Expos *>(NQ(new_Expos)()); }

} // namespace

void set_variable_layout(uint32_t b, uint32_t m) {
  var_second_block = b;
  set_layout_for(b + m);
}

void set_Expos(uint32_t n) {
  set_layout_for(n);
  // Without variables there is no first block, in lexicographic mode too.
  if (want_Lexico)
    var_second_block = n == 0 ? 0 : n - 1;
  if (!NQ(want_quiet) && !want_Lexico)
    NQ(Output)("Blocks %u %u\n", var_second_block, n - var_second_block);
}

Expos *zero_Expos() {
  Expos *h = new_cell();
  // set_null_Expos clears the exponent words only, so the header is zeroed here.
  h[0] = 0;
  return set_null_Expos(h + 1);
}

Expos *nil_or_sub_Expos(const Expos *a, const Expos *b) {
  Expos *q = new_cell();
  uint64_t any = 0;
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i) {
    q[i] = a[i] - b[i];
    any |= q[i];
  }
  // A zero union of the quotient words means a equals b; the cell returns to the pool and null
  // stands for the multiplier 1.
  if (any == 0) {
    NQ(kill_Expos)(q);
    return nullptr;
  }
  return q;
}

Expos *expos_from_slots(const ExpoSlot *e) {
  Expos *a = zero_Expos();
  // The homogenising slot lies past this range and stays 0.
  for (uint32_t i = 0, n = real_nb_of_affine_variables; i < n; ++i)
    NQ(ranger_add_Expos)(a, e[i], i);
  return a;
}

void in_place_copy_Expos(Expos **place) {
  Expos *copy = NQ(new_heap_Expos)();
  // The size includes the header, so *place must be a header address, not an exponent address.
  std::memcpy(copy, *place, sz_Expos);
  *place = copy;
}

// Only the refs array is reordered; the places keep their contents. For k = 5 the gaps are 2, then
// 1; k below 2 does nothing.
void sort_Expos_Adresses(Expos ***refs, uint32_t k) {
  for (uint32_t gap = k / 2; gap > 0; gap /= 2)
    for (uint32_t i = gap; i < k; ++i) {
      Expos **r = refs[i];
      uint32_t j = i;
      // Testing j >= gap first keeps the unsigned j - gap from wrapping.
      for (; j >= gap && reinterpret_cast<uintptr_t>(*refs[j - gap]) > reinterpret_cast<uintptr_t>(*r);
           j -= gap)
        refs[j] = refs[j - gap];
      refs[j] = r;
    }
}

extern "C" {

Expos *NQ(lcm_Expos)(const Expos *a, const Expos *b) {
  Expos *d = new_cell();
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    d[i] = lcm_word(a[i], b[i]);
  return d;
}

Expos *NQ(new_heap_Expos)(void) { return static_cast<Expos *>(NQ(alloc)(sz_Expos)); }

Expos *NQ(assign_expos)(const int32_t *values, uint32_t k) {
  Expos *a = zero_Expos();
  // Each value is cut to the slot width, so -1 becomes 255 in an 8-bit slot.
  for (uint32_t i = 0; i < k; ++i)
    NQ(ranger_add_Expos)(a, static_cast<uint32_t>(values[i]), i);
  return a;
}

void NQ(set_expos)(Dpol *p, uint32_t i, const ExpoSlot *e) { p->monomials[i] = expos_from_slots(e); }

#if !NORQ_INT
uint32_t RestrictTotalDegree(const Expos *a) {
  if (a == nullptr || var_second_block == 0)
    return 0;
  return first_block_degree(a);
}
#endif

} // extern "C"

// The exported inline operations get an out-of-line definition here for the host.
[[gnu::used]] static const void *const exported_inline[] = {
    reinterpret_cast<const void *>(&NQ(ranger_Expos)),
    reinterpret_cast<const void *>(&NQ(ranger_add_Expos)),
    reinterpret_cast<const void *>(&NQ(eq_Expos3)),
    reinterpret_cast<const void *>(&NQ(is_sub_in_place_Expos)),
};

} // namespace NORQ_NS
