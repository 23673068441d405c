// Monomial hash table: the hash function, the choice of the prime, and the find-or-enter probes.
#include "engine/hash_table.h"

#include <cinttypes>
#include <cstring>

#include "engine/blocks.h"
#include "engine/messages.h"
#include "engine/pools.h"
#include "engine/shared_pool.h"
#include "engine/zones.h"

namespace NORQ_NS {

uint32_t norq_hash_prime = 59999;
uint32_t norq_max_index = 50000;

extern "C" {
MonomialTable *NQ(ptr_Base_Exposants) = nullptr;
}

namespace {

struct PrimePair {
  uint64_t power;
  uint32_t prime;
};

// Each prime lies about 15 % above its power of two.
constexpr PrimePair hash_primes[] = {
    {uint64_t{1} << 31, 2469606199u},
    {1u << 30, 1234803133u},
    {1u << 29, 617401571u},
    {1u << 28, 308700781u},
    {1u << 27, 154350409u},
    {1u << 26, 77175227u},
    {1u << 25, 38587607u},
    {1u << 24, 19293809u},
    {1u << 23, 9646907u},
    {1u << 22, 4823459u},
    {1u << 21, 2411729u},
    {1u << 20, 1205891u},
    {1u << 19, 602947u},
    {1u << 18, 301471u},
    {1u << 17, 150743u},
    {1u << 16, 75367u},
    {1u << 15, 37691u},
    {1u << 14, 18859u},
    {1u << 13, 9431u},
    {1u << 12, 4721u},
    {0, 0},
};

// A zone request (plus the alignment slack of NQ(alloc)) must stay below 2^32 - 64 bytes.
constexpr uint64_t max_table_bytes = (uint64_t{1} << 32) - 128;

// Slot order within a word reversed, so that slot 0 is the most significant: the word then reads as
// the Horner value of its slots, taken 32 bits at a time.
inline uint64_t slots_reversed(uint64_t w) {
  if constexpr (slots_per_word == 8) {
    return __builtin_bswap64(w);
  } else {
    w = (w >> 32) | (w << 32);
    return ((w >> 16) & 0x0000FFFF0000FFFFull) | ((w & 0x0000FFFF0000FFFFull) << 16);
  }
}

inline uint32_t next_slot_down(uint32_t s, bool &wrapped, bool &wrapped_twice) {
  if (s != 0)
    return s - 1;
  wrapped_twice = wrapped;
  wrapped = true;
  return norq_hash_prime - 1;
}

inline bool holds(const Expos *stored, const Expos *m, const Expos *e) {
  return m == nullptr ? eq_Expos(stored, e) != 0 : NQ(eq_Expos3)(stored, m, e) != 0;
}

// Cells of a new table: a small problem's step fits them without growing.
constexpr uint32_t first_cells = 1024;
// Cell counts are powers of two below 2^32; the cells stay at most half full, so that a probe meets its slot
// or an empty cell within a few cells.
constexpr uint32_t max_cells = 1u << 31;

// Cells and the code-to-slot array for `cells` cells, in one allocation from the shared pool: they live
// as long as the zone that holds the table's header, until the memory reset.
void give_cells(MonomialTable *table, uint32_t cells) {
  const uint64_t bytes = uint64_t{cells} * (sizeof(HashEntry) + sizeof(uint32_t));
  void *got = Norq_malloc(bytes + 8);
  if (got == nullptr)
    NQ(Fatal)("Not enough memory for the monomial table (%u monomials) !\n", table->count);
  char *p = align_up(static_cast<char *>(got), 8);
  table->entries = reinterpret_cast<HashEntry *>(p);
  table->slot_of_code = reinterpret_cast<uint32_t *>(p + uint64_t{cells} * sizeof(HashEntry));
  table->mask = cells - 1;
}

// Twice the cells, each occupied slot re-entered by its slot number: probes, codes and flags are those
// of the slots, so nothing a caller sees changes. The old cells stay in the pool until the reset.
void grow_cells(MonomialTable *table) {
  const HashEntry *old = table->entries;
  const uint32_t *old_codes = table->slot_of_code;
  const uint32_t cells = table->mask + 1;
  if (cells >= max_cells)
    NQ(Fatal)("Too many monomials for the monomial table (%u) !\n", table->count);
  give_cells(table, 2 * cells);
  std::memset(table->entries, 0, uint64_t{2} * cells * sizeof(HashEntry));
  for (uint32_t i = 0; i < cells; ++i)
    if (old[i].monomial != nullptr)
      cell_of(table, old[i].slot) = old[i];
  std::memcpy(table->slot_of_code, old_codes, uint64_t{table->count} * sizeof(uint32_t));
}

[[noreturn]] void table_too_large(uint64_t bytes) {
  NQ(Fatal)("MAX_INDEX=%u is too large: a monomial table of %" PRIu64 " bytes !\n", norq_max_index, bytes);
}

} // namespace

uint32_t hash_Expos(const Expos *a) {
  const uint64_t p = norq_hash_prime;
  uint64_t h = 0;
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i) {
    const uint64_t w = slots_reversed(a[i]);
    h = ((h << 32) | (w >> 32)) % p;
    h = ((h << 32) | (w & 0xFFFFFFFFu)) % p;
  }
  return static_cast<uint32_t>(h);
}

uint32_t hash_prime_for(uint32_t max_index) {
  if (max_index > 2147483647u)
    return hash_primes[0].prime;
  size_t k = 1;
  while (hash_primes[k].power != 0 && hash_primes[k].power > max_index)
    ++k;
  if (hash_primes[k].power == 0)
    NQ(Fatal)("Cannot find corresponding prime for MAX_INDEX=%u\n", max_index);
  return hash_primes[k].prime < max_index ? hash_primes[k - 1].prime : hash_primes[k].prime;
}

// Stored slot by slot, a table is a header of its count and the entries' address, then P + 1 entries.
uint64_t table_bytes(uint32_t p) { return 16 + (uint64_t{p} + 1) * sizeof(HashEntry); }
static_assert(sizeof(MonomialTable) <= 16 + sizeof(HashEntry));

void set_hash_prime() {
  const uint32_t p = hash_prime_for(norq_max_index);
  if (table_bytes(p) >= max_table_bytes)
    table_too_large(table_bytes(p));
  norq_hash_prime = p;
}

void set_max_index(int32_t index) {
  if (index < 0)
    NQ(Fatal)("MAX_INDEX=%d is negative !\n", index);
  norq_max_index = static_cast<uint32_t>(index);
  set_hash_prime();
}

MonomialTable *dynamic_Table_de_Recherche() {
  const uint64_t bytes = table_bytes(norq_hash_prime);
  if (bytes >= max_table_bytes)
    table_too_large(bytes);
  // The zone request keeps the size of a table stored slot by slot: the zone's block size, and so the
  // sizes of the blocks that follow, are as they were. Past the header it is a reservation nothing writes,
  // and its pages are never faulted.
  auto *table = static_cast<MonomialTable *>(NQ(alloc)(bytes));
  table->count = 0;
  give_cells(table, first_cells);
  return table;
}

void init_Table(MonomialTable *table) {
  table->count = 0;
  std::memset(table->entries, 0, (uint64_t{table->mask} + 1) * sizeof(HashEntry));
}

MonomialTable *new_current_Table() {
  MonomialTable *table = dynamic_Table_de_Recherche();
  NQ(ptr_Base_Exposants) = table;
  init_Table(table);
  return table;
}

void clear_Table_codes(MonomialTable *table) {
  // Every cell is found before any is emptied: an emptied cell would end the probe to a cell beyond it.
  // The code-to-slot entries are spent, and hold the cells meanwhile.
  uint32_t *at = table->slot_of_code;
  const uint32_t n = table->count;
  for (uint32_t k = 0; k < n; ++k)
    at[k] = static_cast<uint32_t>(&cell_of(table, at[k]) - table->entries);
  for (uint32_t k = 0; k < n; ++k) {
    HashEntry &e = table->entries[at[k]];
    e.monomial = nullptr;
    e.passed = 0;
  }
  table->count = 0;
}

uint32_t find_code_probe(uint32_t home, const Expos *m, const Expos *h, const MonomialTable *table) {
  const Expos *e = h + 1;
  bool wrapped = false, wrapped_twice = false;
  for (uint32_t s = home;;) {
    const HashEntry &x = cell_of(table, s);
    if (x.monomial == nullptr) {
      if (m == nullptr)
        NQ(Fatal)("Erreur impossible dans find_code1\n");
      NQ(Fatal)("Erreur impossible dans find_code !\n");
    }
    if (holds(x.monomial, m, e))
      return x.column;
    s = next_slot_down(s, wrapped, wrapped_twice);
    if (wrapped_twice) {
      if (m == nullptr)
        NQ(Fatal)("Boucle infinie, impossible dans find_code1 !\n");
      NQ(Fatal)("Boucle infinie, erreur impossible dans find_code !\n");
    }
  }
}

extern "C" {

int NQ(get_code)(uint32_t hm, const Expos *m, Expos *h, MonomialTable *table, uint32_t *code,
                 Expos **monomial) {
  const Expos *e = h + 1;
  const uint32_t home = home_slot(hm, m, h);
  bool wrapped = false, wrapped_twice = false;
  uint32_t s = home;
  HashEntry *x;
  // The probe ends at the empty cell where the monomial is entered.
  while ((x = &cell_of(table, s))->monomial != nullptr) {
    if (holds(x->monomial, m, e)) {
      *code = x->code;
      *monomial = x->monomial - 1;
      return 0;
    }
    x->passed = 1;
    s = next_slot_down(s, wrapped, wrapped_twice);
    if (wrapped_twice) {
      if (m == nullptr)
        NQ(Fatal)("Sorry the size of the matrix is too big ![3]\n");
      NQ(Fatal)("Sorry the size of the matrix is too big ![1]\n");
    }
  }
  HashEntry &slot = *x;
  slot.slot = s;
  if (m == nullptr) {
    slot.monomial = h + 1;
    *monomial = h;
  } else {
    Expos *cell = static_cast<Expos *>(NQ(new_Expos)());
    cell[0] = home;
    add_Expos(cell + 1, m, e);
    slot.monomial = cell + 1;
    *monomial = cell;
  }
  const uint32_t k = table->count++;
  slot.code = k;
  table->slot_of_code[k] = s;
  *code = k;
  if (uint64_t{table->count} * 2 > table->mask)
    grow_cells(table);
  return 1;
}

uint32_t NQ(find_code)(uint32_t hm, const Expos *m, const Expos *h, const MonomialTable *table) {
  return find_code(hm, m, h, table);
}

} // extern "C"

} // namespace NORQ_NS
