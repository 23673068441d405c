// Monomial hash table: open addressing keyed by monomials, with a hash linear in the exponents so that
// the slot of a product is the sum of its factors' codes modulo the table's prime P. Each monomial
// entered gets a code (its order of arrival); the matrix builder writes each entry's column.
#pragma once

#include "engine/build.h"
#include "engine/monomials.h"

namespace NORQ_NS {

// The table has P slots, but a problem occupies only as many as it has distinct monomials in a step, and
// the hash scatters them over all P: the occupied slots are kept in a smaller open-addressing array of
// cells keyed by slot number, which doubles as it fills. Every probe, passed flag and code is that of the
// P-slot table; only where a slot's contents are stored differs, so P bounds the table without its memory
// being paid for.
struct HashEntry {
  Expos *monomial; // exponents of the monomial held in this slot; null for an empty cell
  uint32_t code;   // code of the monomial held in this slot
  uint32_t slot;   // the slot (0 .. P-1) this cell holds
  uint32_t passed; // 1 once a probe went past this slot because it held another monomial
  uint32_t column; // column of the monomial held in this slot (matrix builder)
};

struct MonomialTable {
  uint32_t count;         // codes given out so far, also the next code
  uint32_t mask;          // cells - 1, the cell count a power of two at least twice the count
  HashEntry *entries;     // the cells, from the shared pool
  uint32_t *slot_of_code; // by index: entry k holds the slot of the monomial with code k
};

// The cell of slot s: the one holding it, or the empty cell where it would be entered.
inline HashEntry &cell_of(const MonomialTable *table, uint32_t s) {
  uint32_t i = s & table->mask;
  for (;;) {
    HashEntry &x = table->entries[i];
    if (x.monomial == nullptr || x.slot == s)
      return x;
    i = (i + 1) & table->mask;
  }
}

// Number of slots P of the table, and the bound it is chosen from (MAX_INDEX).
extern uint32_t norq_hash_prime;
extern uint32_t norq_max_index;

extern "C" {
// The build's current monomial table.
extern MonomialTable *NQ(ptr_Base_Exposants);
}

// Hash code of a monomial: sum of e_i * base^(K - i) mod P over all slots (base 256 or 65536).
uint32_t hash_Expos(const Expos *a);

// Hash prime for a bound: the rule of the (power of two, prime) table; fatal below 4096.
uint32_t hash_prime_for(uint32_t max_index);
// P from norq_max_index; fatal when the table for it cannot be allocated.
void set_hash_prime();
// Takes a descriptor's nonzero _index: fatal when negative, else norq_max_index and P are set from it.
void set_max_index(int32_t index);
// Bytes a table of P slots stored slot by slot would take: no larger table is allowed.
uint64_t table_bytes(uint32_t p);

// A new table for the current P, its header in the current zone; its cells are not cleared.
MonomialTable *dynamic_Table_de_Recherche();
// Count 0 and slots 0 .. P-1 emptied.
void init_Table(MonomialTable *table);
// A new table made current and cleared.
MonomialTable *new_current_Table();
inline uint32_t Max_Code(const MonomialTable *table) { return table->count; }
// Empties the slots holding codes 0 .. count-1 and restarts the codes from 0.
void clear_Table_codes(MonomialTable *table);

extern "C" {
// Finds or enters m * h (h alone when m is null; h is a monomial with header, hm the code of m).
// Returns 1 when a new monomial was entered, 0 when found; writes its code and the monomial with
// header held by the table.
int NQ(get_code)(uint32_t hm, const Expos *m, Expos *h, MonomialTable *table, uint32_t *code,
                 Expos **monomial);
uint32_t NQ(find_code)(uint32_t hm, const Expos *m, const Expos *h, const MonomialTable *table);
}

// Probe of find_code past a slot that was passed over.
uint32_t find_code_probe(uint32_t home, const Expos *m, const Expos *h, const MonomialTable *table);

// Home slot of m * h (of h when m is null): the sum of the codes, formed exactly.
inline uint32_t home_slot(uint32_t hm, const Expos *m, const Expos *h) {
  if (m == nullptr)
    return static_cast<uint32_t>(h[0]);
  uint64_t s = uint64_t{hm} + h[0];
  if (s >= norq_hash_prime)
    s -= norq_hash_prime;
  return static_cast<uint32_t>(s);
}

// Column of m * h (of h when m is null), which must be in the table.
inline uint32_t find_code(uint32_t hm, const Expos *m, const Expos *h, const MonomialTable *table) {
  const uint32_t home = home_slot(hm, m, h);
  const HashEntry &e = cell_of(table, home);
  // Never passed over: nothing else probed past the home slot, so the monomial sought lies there.
  if (e.passed == 0)
    return e.column;
  return find_code_probe(home, m, h, table);
}

} // namespace NORQ_NS
