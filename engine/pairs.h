// Critical pairs: the pair record and its pool, the order of pairs, the pairs of a new basis element,
// the criteria (product criterion, chain criteria in the Gebauer-Moeller arrangement) and the merge into
// the pair list. Which pairs survive decides the rows of every matrix: the tie rules are binding.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/monomials.h"

namespace NORQ_NS {

// A critical pair. Multipliers and lcm are bare exponent vectors of the monomial pool, owned by the pair.
struct Crit {
  uint32_t degree; // total degree of the lcm, homogenising slot included
  Expos *mult1;    // LM(p1) * mult1 = lcm; null when the quotient is 1
  Expos *mult2;    // LM(p2) * mult2 = lcm; null when the quotient is 1
  Expos *lcm;
  Dpol *p1; // the older polynomial (smaller serial)
  Dpol *p2;
  Crit *next;
};

static_assert(sizeof(Crit) == 56, "pair cells are 56 bytes");

// Pairs are made only for an lcm degree in (Dlim_min, Dlim].
inline constexpr uint32_t Dlim_min = 0;
inline constexpr uint32_t Dlim = 1000000000;

// Sentinel pair made by init (link to itself).
extern Crit *z_Crit;

// The "#" the pair order writes when it is not quiet: how many so far (never reset: readers take
// differences), and whether they are held back (a replay rebuilding pairs whose marks it wrote already).
extern uint64_t pair_order_marks;
extern bool pair_order_silent;

// Exponents of the leading monomial of a finished polynomial.
inline Expos *leading_expos(const Dpol *p) { return p->monomials[0] + 1; }

using Crit_order = int (*)(Crit *x, Crit *y);

extern "C" {
// A cell of the pair pool; the fields are not cleared.
Crit *NQ(new_Crit)(void);
// The pair of p and q (p older), or null when its degree is outside the window; the link is not set.
Crit *NQ(make_Crit1)(Dpol *p, Dpol *q);
// The pairs of h with basis[0 .. n-1], unsorted, in decreasing order of the basis index.
Crit *NQ(generate_Crit)(Dpol *h, Dpol **basis, int32_t n);
}

// Takes a pool cell, makes it the sentinel z_Crit and returns it.
Crit *init_Objet_Crit();

// Releases the pair with its monomials; returns its former successor.
Crit *kill_deep_Crit(Crit *pair);
void kill_all_Crit(Crit *list);

// The pair order: degree ascending, then the larger lcm first, then the larger first multiplier first
// and a missing one last (writes "#" unless quiet when x lacks it and y has one).
int comp_Crit(Crit *x, Crit *y);
// Bottom-up merge sort of the list; on a tie the pair of the later run goes first.
Crit *trier_Crit(Crit *list, Crit_order cmp);
// Merges two sorted lists; on a tie the pair of b goes first.
Crit *updatD(Crit *a, Crit *b);

// Chain criterion: t divides L and lcm(t, m1) != L and lcm(t, m2) != L.
int crit2(const Expos *t, const Expos *L, const Expos *m1, const Expos *m2);
// Drops the pairs of the list that t makes redundant (crit2); the others keep their order.
Crit *crit2onLPC(const Expos *t, Crit *list);
// Product criterion: the leading monomials are coprime in the variables proper.
int Disjoint(const Crit *pair);
// Drops the pairs of degree at least d whose lcm is a multiple of r.
Crit *critBackonD1(uint32_t d, const Expos *r, Crit *list);
// Filters the sorted pairs of one new polynomial.
Crit *critBackEtrangeronLPC(Crit *list);
// Selection hook of the F4 step: always allows.
int limit_crit_pairs(uint32_t rows);

// Pair part of the entry of h into the basis basis[0 .. n-1] (before h is added): the new pairs are
// made and sorted, the existing list loses what h makes redundant, the new pairs are filtered and
// merged in. Returns the new list; the basis itself is then updated with updatF.
Crit *update_pairs(Crit *list, Dpol *h, Dpol **basis, uint32_t n);

} // namespace NORQ_NS
