// Critical pairs and the criteria.
#include "engine/pairs.h"

#include "engine/messages.h"
#include "engine/pools.h"

namespace NORQ_NS {

// Builds, orders and prunes critical pairs, kept as null-terminated linked lists of pool cells.
// For a new polynomial, update_pairs forms its pairs with the basis, sorts them with comp_Crit,
// prunes the old list and then the new one, and merges the two. Filters may free the head pair, so
// callers must continue with the returned pointer. Pruning only unlinks cells, which keeps both
// lists sorted for the final merge.
Crit *z_Crit = nullptr;

namespace {

// 1 when lcm(a, b) = L, without forming the lcm.
inline int lcm_is(const Expos *a, const Expos *b, const Expos *L) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    if (lcm_word(a[i], b[i]) != L[i])
      return 0;
  return 1;
}

} // namespace

extern "C" {

Crit *NQ(new_Crit)(void) { return static_cast<Crit *>(new_Crit_cell()); }

Crit *NQ(make_Crit1)(Dpol *p, Dpol *q) {
  const Expos *mp = leading_expos(p), *mq = leading_expos(q);
  Expos *L = NQ(lcm_Expos)(mp, mq);
  const uint32_t d = TotalDegree(L);
  // The vector L is still owned here, so a rejected pair must release it. Degree 0 is rejected,
  // degree Dlim accepted.
  if (d > Dlim || d <= Dlim_min) {
    NQ(kill_Expos)(L);
    return nullptr;
  }
  Crit *c = NQ(new_Crit)();
  c->degree = d;
  c->lcm = L;
  // With leading monomials x^2 and x, the lcm is x^2, so mult1 is null and mult2 is x.
  c->mult1 = nil_or_sub_Expos(L, mp);
  c->mult2 = nil_or_sub_Expos(L, mq);
  c->p1 = p;
  c->p2 = q;
  return c;
}

Crit *NQ(generate_Crit)(Dpol *h, Dpol **basis, int32_t n) {
  Crit *list = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    Dpol *b = basis[i];
    Crit *c = delta_index_poly(b, h) < 0 ? NQ(make_Crit1)(b, h) : NQ(make_Crit1)(h, b);
    if (c != nullptr) {
      c->next = list;
      list = c;
    }
  }
  return list;
}

} // extern "C"

Crit *init_Objet_Crit() {
  Crit *z = NQ(new_Crit)();
  // The self link means a walk that waits for null would never end on this cell.
  z->next = z;
  z_Crit = z;
  return z;
}

Crit *kill_deep_Crit(Crit *pair) {
  // The successor is read before the cell goes back to the pool. The polynomials p1 and p2 are not
  // released with the pair.
  Crit *next = pair->next;
  NQ(kill_Expos)(pair->lcm);
  NQ(kill_Expos)(pair->mult1);
  NQ(kill_Expos)(pair->mult2);
  kill_Crit_cell(pair);
  return next;
}

void kill_all_Crit(Crit *list) {
  while (list != nullptr)
    list = kill_deep_Crit(list);
}

uint64_t pair_order_marks = 0;
bool pair_order_silent = false;

int comp_Crit(Crit *x, Crit *y) {
  if (x->degree != y->degree)
    return x->degree > y->degree ? 1 : -1;
  // Swapped arguments turn the ascending comparison into larger lcm first.
  if (int c = comp_Expos(y->lcm, x->lcm))
    return c;
  if (y->mult1 == nullptr)
    return x->mult1 != nullptr ? -1 : 0;
  if (x->mult1 == nullptr) {
    // Only this argument order leaves a mark; the mirrored call returns -1 above without one. The
    // count therefore depends on which comparisons the sort makes.
    if (!NQ(want_quiet)) {
      ++pair_order_marks;
      if (!pair_order_silent)
        NQ(Output)("#");
    }
    return 1;
  }
  return comp_Expos(y->mult1, x->mult1);
}

namespace {

// On a tie the head of the second run goes first.
auto second_first(Crit_order cmp) {
  return [cmp](Crit *a, Crit *b) { return cmp(a, b) >= 0; };
}

} // namespace

Crit *trier_Crit(Crit *list, Crit_order cmp) {
  if (list == nullptr || list->next == nullptr)
    return list;
  Crit *h = NQ(new_Crit)();
  Crit *first = merge_sort_linked(list, h, second_first(cmp));
  // Only the cell is released: its exponent fields were never set, so kill_deep_Crit would free
  // garbage pointers.
  kill_Crit_cell(h);
  return first;
}

Crit *updatD(Crit *a, Crit *b) { return merge_linked_runs<Crit>(a, b, nullptr, second_first(comp_Crit)); }

int crit2(const Expos *t, const Expos *L, const Expos *m1, const Expos *m2) {
  // For m1 = x^2, m2 = y^2 and L = x^2y^2, t = xy gives 1, while t = x^2 gives 0 because lcm(t,
  // m2) = L.
  return is_sub_Expos1(L, t) && !lcm_is(t, m1, L) && !lcm_is(t, m2, L);
}

Crit *crit2onLPC(const Expos *t, Crit *list) {
  Crit **link = &list;
  while (Crit *c = *link) {
    if (crit2(t, c->lcm, leading_expos(c->p1), leading_expos(c->p2)))
      *link = kill_deep_Crit(c);
    else
      link = &c->next;
  }
  return list;
}

int Disjoint(const Crit *pair) {
  // The product of the leading monomials divides their lcm exactly when no slot is nonzero in both.
  const Expos *a = leading_expos(pair->p1), *b = leading_expos(pair->p2);
  const uint32_t hs = nb_of_affine_variables;
  const uint32_t hw = hs >> slot_shift;
  // Marks the homogenising slot within word hw, so that a shared homogenising variable does not
  // count as a common factor.
  const uint64_t homog = slot_top_mask & (slot_value_mask << ((hs & (slots_per_word - 1)) * slot_bits));
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i) {
    uint64_t common = nonzero_slots(a[i]) & nonzero_slots(b[i]);
    if (i == hw)
      common &= ~homog;
    if (common != 0)
      return 0;
  }
  return 1;
}

Crit *critBackonD1(uint32_t d, const Expos *r, Crit *list) {
  Crit **link = &list;
  while (Crit *c = *link) {
    if (c->degree >= d && is_sub_Expos1(c->lcm, r))
      *link = kill_deep_Crit(c);
    else
      link = &c->next;
  }
  return list;
}

Crit *critBackEtrangeronLPC(Crit *list) {
  Crit **link = &list; // the place that holds s
  while (Crit *s = *link) {
    Crit *t = s->next;
    if (t == nullptr) {
      if (Disjoint(s))
        *link = kill_deep_Crit(s);
      break;
    }
    // Sorting has put equal lcms next to each other, so comparing neighbours is enough.
    if (eq_Expos(t->lcm, s->lcm)) {
      if (Disjoint(s)) {
        // s stays and drops t; the pair now after s is not compared with s again.
        s->next = kill_deep_Crit(t);
        link = &s->next;
      } else {
        *link = kill_deep_Crit(s);
      }
    } else {
      // This runs before the product criterion may free s, so even a coprime pair first removes
      // later multiples of its lcm.
      s->next = critBackonD1(s->degree, s->lcm, t);
      if (Disjoint(s))
        *link = kill_deep_Crit(s);
      else
        link = &s->next;
    }
  }
  return list;
}

int limit_crit_pairs(uint32_t) { return 1; }

Crit *update_pairs(Crit *list, Dpol *h, Dpol **basis, uint32_t n) {
  Crit *fresh = trier_Crit(NQ(generate_Crit)(h, basis, static_cast<int32_t>(n)), comp_Crit);
  list = crit2onLPC(leading_expos(h), list);
  fresh = critBackEtrangeronLPC(fresh);
  return updatD(fresh, list);
}

} // namespace NORQ_NS
