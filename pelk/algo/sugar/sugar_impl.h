// Bodies of the sugar package (declared in sugar/sugar.h). Included only by the two build .cpp
// files, after their headers, which give sugar::Api<I> (the polynomial's named interface).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "pelk/algo/sugar/sugar.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/GFC.h"
#include "pelk/runtime/VGF.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/timers.h"

namespace sugar {

namespace detail {

template <class I> constexpr bool two_blocks = std::is_base_of_v<DRLDRLPolicy, typename I::M>;
template <class I> constexpr bool vector_coefficients = std::is_same_v<typename I::C::Coef, VGF>;

// Above this sugar the build's degree slots no longer hold a degree.
template <class I> constexpr unsigned sugar_limit = two_blocks<I> ? 256 : 65536;

template <class I> void zprint(const uint64_t *m) {
  if constexpr (two_blocks<I>)
    zprint_DRLDRL(m);
  else
    zprint_BigDexp(m);
}

// m free of the first `block` variables; without a block (below 1) the build's own rule.
template <class I> bool eliminated(const uint64_t *m, int block) {
  if constexpr (two_blocks<I>)
    return block >= 1 ? is_eliminated_DRLDRL(m, unsigned(block)) : is_eliminated_DRLDRL(m);
  else
    return block >= 1 ? is_eliminated_BigDexp(m, unsigned(block)) : is_eliminated_BigDexp(m);
}

template <class I> unsigned count_pairs(Pair<I> *p) { return dmp::Pool<Pair<I>>::size_(p); }

// Scratch monomials of the current word count, taken at every set-up.
template <class I> struct Scratch {
  static inline dmp::Term<I> *cells[3] = {nullptr, nullptr, nullptr};
  static uint64_t *words(int k) { return dmp::mono(cells[k]); }
};

// The history files, and the record's temporary name until it is complete.
constexpr const char *replay_file = "pelk.Rhistory";
constexpr const char *record_file = "pelk.Whistory";

// 64-bit FNV-1a, fed word by word.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(uint64_t v) {
    for (int b = 0; b < 8; ++b) {
      h ^= (v >> (8 * b)) & 0xff;
      h *= 1099511628211ull;
    }
  }
};

// What the history of a run depends on: variables and blocks, primes, the options that change
// which pairs are treated or how they reduce, and the input polynomials in the order of the run.
template <class I> uint64_t history_key(dmp::ListNode<I> *input) {
  using M = typename I::M;
  Fnv f;
  f.add(0x5355474152ull); // format of this key
  const unsigned n = M::nb_var();
  f.add(n);
  f.add(M::first_block());
  if constexpr (vector_coefficients<I>) {
    f.add(size_of_vectors);
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      f.add(VGF::_prime[i]);
  } else {
    f.add(uint64_t(MAGIC));
  }
  for (int o : {want_sugar_strag, want_dGroebner, want_dGroebner_min, want_qhomogene, want_cste})
    f.add(uint64_t(int64_t(o)));
  for (auto *l = input; l; l = l->next) {
    f.add(0xfeed);
    for (auto *t = l->poly; t; t = t->next) {
      for (unsigned v = 0; v < n; ++v)
        f.add(M::get(dmp::mono(t), v));
      if constexpr (vector_coefficients<I>) {
        for (uint32_t i = 0; i < size_of_vectors; ++i)
          f.add(t->coef.v[i]);
      } else {
        f.add(t->coef);
      }
    }
  }
  return f.h;
}

} // namespace detail

// ---- Sugared polynomials ---------------------------------------------------------------------------

template <class I> dmp::Term<I> *Sugar<I>::wrap(T *p) { return dmp::PolyOps<I>::link_one_(p); }

template <class I> dmp::Term<I> *Sugar<I>::strip(T *h) { return dmp::Pool<T>::kill_(h); }

template <class I> dmp::ListNode<I> *Sugar<I>::strip_List(L *l) {
  for (L *n = l; n; n = n->next)
    n->poly = strip(n->poly);
  return l;
}

// ---- Pairs ----------------------------------------------------------------------------------------

template <class I> Pair<I> *Sugar<I>::make(T *i, T *j, unsigned s) {
  P *p = dmp::Pool<P>::new_();
  p->i = i;
  p->j = j;
  p->word = 0;
  const Word *ti = dmp::mono(i->next);
  const Word *tj = dmp::mono(j->next);
  M::lcm(lcm(p), ti, tj);
  const unsigned d = M::degree(lcm(p));
  if (want_sugar_strag) {
    const unsigned a = sugar(i) + d - M::degree(ti);
    const unsigned b = s + d - M::degree(tj);
    p->sugar = a > b ? a : b;
  } else {
    p->sugar = d;
  }
  return p;
}

template <class I> int Sugar<I>::comp(P *a, P *b) {
  if (a->sugar != b->sugar)
    return a->sugar < b->sugar ? -1 : 1;
  return M::compare(lcm(a), lcm(b));
}

template <class I> bool Sugar<I>::critB(const Word *t, const Word *l, const Word *ti, const Word *tj) {
  if (!M::divides(t, l))
    return false;
  // t, ti and tj divide l, so lcm(t, ti) equals l exactly when their degrees agree.
  Word *u = detail::Scratch<I>::words(0);
  const unsigned d = M::degree(l);
  M::lcm(u, t, ti);
  if (M::degree(u) == d)
    return false;
  M::lcm(u, t, tj);
  return M::degree(u) != d;
}

namespace detail {

// Returns to the pool the records of the chain for which doomed holds; the others keep their order.
template <class R, class Doomed> R *drop_if(R *r, Doomed doomed) {
  R head;
  R *tail = &head;
  while (r) {
    if (doomed(r)) {
      r = dmp::Pool<R>::kill_(r);
    } else {
      tail = tail->next = r;
      r = r->next;
    }
  }
  tail->next = nullptr;
  return head.next;
}

} // namespace detail

template <class I> Pair<I> *Sugar<I>::critBonD(const Word *t, P *pairs) {
  return detail::drop_if(
      pairs, [t](P *p) { return critB(t, lcm(p), dmp::mono(p->i->next), dmp::mono(p->j->next)); });
}

template <class I> bool Sugar<I>::critT(P *p) {
  return M::eq_mul(lcm(p), dmp::mono(p->i->next), dmp::mono(p->j->next));
}

template <class I> Pair<I> *Sugar<I>::critMonD1(const Word *m, P *pairs) {
  return detail::drop_if(pairs, [m](P *p) { return M::divides(m, lcm(p)); });
}

// On a list sorted by comp: of a run of equal lcms one pair survives, later pairs whose lcm is a
// multiple of a kept lcm go, and a coprime pair goes unless a pair of the same lcm follows it.
template <class I> Pair<I> *Sugar<I>::critMTonD1(P *pairs) {
  using Pool = dmp::Pool<P>;
  P *k;
  for (;;) {
    P *p = pairs;
    if (!p)
      return nullptr;
    if (!p->next) {
      if (critT(p)) {
        Pool::kill_(p);
        return nullptr;
      }
      return p;
    }
    if (!M::eq(lcm(p->next), lcm(p))) {
      p->next = critMonD1(lcm(p), p->next);
      if (critT(p)) {
        pairs = Pool::kill_(p);
        continue;
      }
    } else if (critT(p)) {
      p->next = Pool::kill_(p->next);
    } else {
      pairs = Pool::kill_(p);
      continue;
    }
    k = p;
    break;
  }
  P *const first = k;
  for (;;) {
    P *q = k->next;
    if (!q)
      return first;
    if (!q->next) {
      if (critT(q))
        k->next = Pool::kill_(q);
      return first;
    }
    if (!M::eq(lcm(q->next), lcm(q))) {
      q->next = critMonD1(lcm(q), q->next);
      if (critT(q))
        k->next = Pool::kill_(q);
      else
        k = q;
    } else if (critT(q)) {
      q->next = Pool::kill_(q->next);
      k = q;
    } else {
      k->next = Pool::kill_(q);
    }
  }
}

template <class I> Pair<I> *Sugar<I>::updatD(P *fresh, P *old) {
  P head;
  P *tail = &head;
  while (fresh && old) {
    if (comp(fresh, old) < 0) {
      tail = tail->next = fresh;
      fresh = fresh->next;
    } else {
      tail = tail->next = old;
      old = old->next;
    }
  }
  tail->next = fresh ? fresh : old;
  return head.next;
}

template <class I> dmp::ListNode<I> *Sugar<I>::updatF(T *h, unsigned s, L *basis) {
  set_sugar(h, s);
  if (s > detail::sugar_limit<I> && !deja_depasse_capacite) {
    deja_depasse_capacite = 1;
    Warning("Depassement du sucre %d !", int(s));
  }
  const Word *t = dmp::mono(h->next);
  // Only the nodes go back to their pool: the polynomials stay reducers.
  basis = detail::drop_if(basis, [t](L *n) { return M::divides(t, dmp::mono(n->poly->next)); });
  L *n = dmp::Pool<L>::new_();
  n->poly = h;
  n->next = nullptr;
  return dmp::Pool<L>::append_(basis, n);
}

template <class I> int Sugar<I>::lepol(T *p) {
  int n = 0;
  for (; p; p = p->next)
    ++n;
  return n;
}

template <class I> Pair<I> *Sugar<I>::copy_one(P *p) {
  P *c = dmp::Pool<P>::new_();
  std::memcpy(static_cast<void *>(c), p, P::pool_stride());
  c->next = nullptr;
  return c;
}

template <class I> Pair<I> *Sugar<I>::copy(P *p) {
  P head;
  P *tail = &head;
  for (; p; p = p->next)
    tail = tail->next = copy_one(p);
  tail->next = nullptr;
  return head.next;
}

template <class I> Fortran_Print Sugar<I>::print(Fortran_Print o, P *p) {
  if (!p)
    return o << "[]";
  o << "[lcmfij= ";
  o.flush();
  detail::zprint<I>(lcm(p));
  Basic_Print::flush();
  return o << ",totdeg= " << p->sugar << ",poli= " << p->i->next << ",polj= " << p->j->next << "]";
}

template <class I> Basic_Print Sugar<I>::print(Basic_Print o, P *p) {
  if (!p)
    return o << "[]";
  o << "[lcmfij= ";
  detail::zprint<I>(lcm(p));
  return o << ",totdeg= " << int(p->sugar) << ",poli= " << p->i->next << ",polj= " << p->j->next << "]";
}

template <class I> Fortran_Print Sugar<I>::pseudo_list(Fortran_Print o, P *p) {
  o << "[";
  for (P *q = p; q; q = q->next) {
    if (q != p)
      o << " , ";
    print(o, q);
  }
  return o << "]";
}

template <class I>
void Sugar<I>::prinp(T *ci, int tci, T *cj, int tcj, T *c, int tc, T *rc, int trc, int tF, int tD) {
  auto mono_text = [](Fortran_Print o, T *m) {
    if (!m)
      return o << "0";
    T *one = dmp::PolyOps<I>::copy_one_(m);
    o << one;
    dmp::Pool<T>::kill_(one);
    return o;
  };
  Fortran_Print o = Fortran;
  o << "[ci: ";
  mono_text(o, ci) << ",tci: " << tci << ",cj: ";
  mono_text(o, cj) << ",tcj: " << tcj << ",c:";
  mono_text(o, c) << ",tc: " << tc << ",rc: ";
  mono_text(o, rc) << ",trc: " << trc << ",tF: " << tF << ",tD: " << tD << "]\n";
}

// ---- Reductions -----------------------------------------------------------------------------------

template <class I> dmp::Term<I> *Sugar<I>::find_appropriate(const Word *m, L *R) {
  for (; R; R = R->next) {
    T *body = R->poly->next;
    if (body && M::divides(dmp::mono(body), m))
      return body;
  }
  return nullptr;
}

template <class I> dmp::Term<I> *Sugar<I>::find_appropriate(T *p, L *R) {
  return p ? find_appropriate(dmp::mono(p), R) : nullptr;
}

namespace detail {

// The head-reduction loop shared by the named variants: step(p, reducer) cancels p's leading term.
template <class I, class Step>
dmp::Term<I> *head_reduce(dmp::Term<I> *p, dmp::ListNode<I> *R, const char *line, Step step) {
  while (p) {
    dmp::Term<I> *r = Sugar<I>::find_appropriate(dmp::mono(p), R);
    if (!r || want_interupt)
      break;
    if (Sugar<I>::want_show_info) {
      Sugar<I>::want_show_info = 0;
      Output(line, Sugar<I>::lepol(p));
    }
    p = step(p, r);
  }
  return p;
}

template <class I> dmp::Term<I> *monic_step(dmp::Term<I> *p, dmp::Term<I> *r) {
  return Api<I>::type::reduire_(p, r);
}
// p kept with multiplier 1, the reducer scaled by -lc(p)/lc(r).
template <class I> dmp::Term<I> *general_step(dmp::Term<I> *p, dmp::Term<I> *r) {
  using A = typename Api<I>::type;
  using C = typename I::C;
  auto *m = Scratch<I>::words(2);
  I::M::div(m, dmp::mono(p), dmp::mono(r));
  typename C::Coef k = C::alloc();
  C::inv(k, r->coef);
  C::mul(k, k, p->coef);
  C::neg(k, k);
  return A::reduire_(C::one(), p, k, m, r);
}

constexpr const char *line_head = "Reduction du terme de tete d'un polynome de longueur %d\n";
constexpr const char *line_total = "Dans reduction totale , reduction d'un polynome de longueur %d\n";
constexpr const char *line_general =
    "Dans reduction totale (generale), reduction d'un polynome de longueur %d\n";

// Tail reduction: every term after the leading one, by head-reducing what follows it.
template <class I, class Head>
dmp::Term<I> *tail_reduce(dmp::Term<I> *h, dmp::ListNode<I> *R, const char *line, Head head) {
  if (!R || !h)
    return h;
  for (dmp::Term<I> *t = h->next; t;) {
    if (Sugar<I>::want_show_info) {
      Sugar<I>::want_show_info = 0;
      Output(line, Sugar<I>::lepol(h), Sugar<I>::lepol(t));
    }
    t->next = head(t->next);
    t = t->next;
    if (want_interupt)
      break;
  }
  return h;
}

// Residues of the reducer multiples of one bucket reduction. Most product terms cancel or are
// summed into another term, and the bump zones never take storage back, so the products take their
// residues here and the whole arena is released when the reduction ends; a term that reaches the
// result is first given a vector of its own in the zones (settle). Chunks stay for the next
// reduction: after the first few reductions the arena costs no allocation.
template <class I> struct ResidueArena {
  static constexpr uint32_t chunk = 1u << 18; // residues per chunk
  static inline std::vector<uint32_t *> chunks;
  static inline size_t used = 0; // chunks[0 .. used-1] hold live residues
  static inline uint32_t top = chunk;
  static inline uint32_t *current = nullptr; // chunks[used-1]

  static typename I::C::Coef alloc() {
    const uint32_t n = size_of_vectors;
    if (top + n > chunk) [[unlikely]]
      return typename I::C::Coef{next_chunk(n)};
    uint32_t *r = current + top;
    top += n;
    return typename I::C::Coef{r};
  }
  static uint32_t *next_chunk(uint32_t n) {
    if (n > chunk)
      return I::C::alloc().v;
    if (used == chunks.size()) {
      auto *fresh = static_cast<uint32_t *>(std::malloc(size_t{chunk} * sizeof(uint32_t)));
      if (fresh == nullptr)
        out_of_memory("the residues of the reducer multiples");
      chunks.push_back(fresh);
    }
    current = chunks[used++];
    top = n;
    return current;
  }
  // A run of free residues for a caller that takes them in order: [at, end) holds at least n. The
  // caller hands back where it stopped (close) before any other use of the arena.
  static uint32_t *open(uint32_t n, uint32_t *&end) {
    assert(n <= chunk);
    if (top + n > chunk) {
      next_chunk(n);
      top = 0;
    }
    end = current + chunk;
    return current + top;
  }
  static void close(const uint32_t *at) { top = uint32_t(at - current); }
  static bool owns(const uint32_t *r) {
    for (size_t k = 0; k < used; ++k)
      if (r >= chunks[k] && r < chunks[k] + chunk)
        return true;
    return false;
  }
  static void release() {
    used = 0;
    top = chunk;
  }
};

// k*c mod p for one k and many reduced c (p below 2^32): the quotient comes from k*2^32/p, taken
// once, so that each product costs two multiplications and no division. q never exceeds the true
// quotient and falls short of it by at most one, hence the single correction.
struct FixedFactor {
  uint64_t k, kq, p;
  FixedFactor() = default;
  FixedFactor(uint32_t k_, uint32_t p_) : k(k_), kq((uint64_t{k_} << 32) / p_), p(p_) {}
  uint32_t times(uint32_t c) const {
    const uint64_t q = (kq * c) >> 32;
    const uint64_t r = k * c - q * p;
    return uint32_t(r >= p ? r - p : r);
  }
};

// Storage of the coefficients of reducer multiples: the arena with vector coefficients, the cell
// itself when the coefficient lives there.
template <class I> struct ProductCoefs {
  using C = typename I::C;
  static typename C::Coef alloc() {
    if constexpr (vector_coefficients<I>)
      return ResidueArena<I>::alloc();
    else
      return C::alloc();
  }
  // t is about to leave the reduction: its coefficient must outlive the arena.
  static void settle(dmp::Term<I> *t) {
    if constexpr (vector_coefficients<I>)
      if (ResidueArena<I>::owns(t->coef.v))
        t->coef = C::dup(t->coef);
  }
  static void release() {
    if constexpr (vector_coefficients<I>)
      ResidueArena<I>::release();
  }
  // k*m*p as a new chain of length terms, without the terms whose product vanishes at every prime.
  static dmp::Term<I> *multiple(typename C::Coef k, const typename I::M::Word *m, dmp::Term<I> *p,
                                unsigned &length) {
    using T = dmp::Term<I>;
    T head;
    T *tail = &head;
    length = 0;
    if constexpr (vector_coefficients<I>) {
      const uint32_t n = size_of_vectors;
      static std::vector<FixedFactor> f;
      f.resize(n);
      for (uint32_t i = 0; i < n; ++i)
        f[i] = FixedFactor(k.v[i], VGF::_prime[i]);
      assert(n >= 1);
      const FixedFactor f0 = f[0];
      if (n > ResidueArena<I>::chunk) {
        for (; p; p = p->next) {
          T *c = dmp::Pool<T>::new_();
          c->coef = C::alloc();
          C::mul(c->coef, k, p->coef);
          if (C::is_zero(c->coef)) {
            c->next = nullptr;
            dmp::Pool<T>::kill_(c);
            continue;
          }
          I::M::mul(dmp::mono(c), m, dmp::mono(p));
          tail = tail->next = c;
          ++length;
        }
        tail->next = nullptr;
        return head.next;
      }
      uint32_t *end;
      uint32_t *at = ResidueArena<I>::open(n, end);
      for (; p; p = p->next) {
        if (uint32_t(end - at) < n) {
          ResidueArena<I>::close(at);
          at = ResidueArena<I>::open(n, end);
        }
        uint32_t any = at[0] = f0.times(p->coef.v[0]);
        for (uint32_t i = 1; i < n; ++i)
          any |= at[i] = f[i].times(p->coef.v[i]);
        // A product vanishing at every prime is left out; its residues are taken again.
        if (!any)
          continue;
        T *c = dmp::Pool<T>::new_();
        // The free cells lie wherever earlier terms died: the next one is fetched while this
        // product is formed, not when its link is read.
        __builtin_prefetch(dmp::Pool<T>::alloc_(), 1);
        c->coef.v = at;
        at += n;
        I::M::mul(dmp::mono(c), m, dmp::mono(p));
        tail = tail->next = c;
        ++length;
      }
      ResidueArena<I>::close(at);
    } else {
      const FixedFactor f(k, prime_GFC());
      for (; p; p = p->next) {
        T *c = dmp::Pool<T>::new_();
        c->coef = f.times(p->coef);
        I::M::mul(dmp::mono(c), m, dmp::mono(p));
        tail = tail->next = c;
        ++length;
      }
    }
    tail->next = nullptr;
    return head.next;
  }
};

// The reducers' leading monomials side by side in list order, for the divisor searches of one
// reduction: the walk through node, polynomial and term is paid once per reduction instead of at
// every leading term. The first divisor found is find_appropriate's.
template <class I> struct Divisors {
  using T = dmp::Term<I>;
  using M = typename I::M;
  using Word = typename M::Word;
  static inline std::vector<Word> words;
  static inline std::vector<uint64_t> sieves;
  static inline std::vector<T *> bodies;
  unsigned w = M::words();

  explicit Divisors(dmp::ListNode<I> *R) {
    words.clear();
    sieves.clear();
    bodies.clear();
    for (; R; R = R->next)
      if (T *body = R->poly->next) {
        const Word *m = dmp::mono(body);
        words.insert(words.end(), m, m + w);
        sieves.push_back(sieve(m));
        bodies.push_back(body);
      }
  }
  // Bit j of variable i's share is set when its exponent exceeds j; shares wrap around the 64 bits
  // past 64 variables. A divisor's bits are therefore among its multiple's, and one test on a word
  // rejects most reducers before their monomial is read.
  static uint64_t sieve(const Word *m) {
    const unsigned n = M::nb_var();
    const unsigned share = n == 0 || n >= 64 ? 1 : 64 / n;
    uint64_t bits = 0;
    for (unsigned i = 0, at = 0; i < n; ++i, at += share) {
      const unsigned e = M::get(m, i);
      for (unsigned j = 0; j < e && j < share; ++j)
        bits |= uint64_t{1} << ((at + j) % 64);
    }
    return bits;
  }
  T *find(const Word *m) const {
    const uint64_t outside = ~sieve(m);
    const Word *d = words.data();
    for (size_t j = 0; j < bodies.size(); ++j, d += w)
      if (!(sieves[j] & outside) && M::divides(d, m))
        return bodies[j];
    return nullptr;
  }
};

// Copies the chain p (consumed) into consecutive cells of a new block, in order. A reducer's terms
// are read one after the other at every multiple taken of it, while cells from the free list lie
// wherever earlier terms died: in order, the walk reads memory ahead of itself. The block joins the
// term pool's blocks, and the cells go back to the pool like any other when the polynomial dies.
template <class I> dmp::Term<I> *compact(dmp::Term<I> *p) {
  using T = dmp::Term<I>;
  using Pool = dmp::Pool<T>;
  const unsigned n = unsigned(Sugar<I>::lepol(p));
  if (n < 2)
    return p;
  const unsigned stride = Pool::stride();
  const unsigned bytes = (n + 1) * stride;
  char *block = static_cast<char *>(I::C::allocate(bytes));
  if (!block || !dmp::detail::own_block(Pool::state(), block, bytes))
    Fatal("\nPas assez de memoire dans gb_%s pour %u octets\n", Pool::name(), bytes);
  if (auto misalign = reinterpret_cast<std::uintptr_t>(block) % 16)
    block += 16 - misalign;
  T *first = reinterpret_cast<T *>(block);
  T *c = first;
  for (T *t = p;; t = t->next) {
    std::memcpy(static_cast<void *>(c), t, stride);
    if (!t->next) {
      c->next = nullptr;
      break;
    }
    c = c->next = reinterpret_cast<T *>(reinterpret_cast<char *>(c) + stride);
  }
  Pool::free_all_(p);
  return first;
}

// A polynomial held as a few sorted chains of geometrically growing lengths: adding a reducer
// multiple merges it with chains of its own size only, instead of walking the whole remainder as
// the one-pass step does; the leading term is found among the chains' first terms.
template <class I> struct Geobucket {
  using T = dmp::Term<I>;
  using A = typename Api<I>::type;
  using M = typename I::M;
  using C = typename I::C;
  static constexpr int slots = 16;
  T *chain[slots] = {};
  unsigned length[slots] = {}; // bounds: cancellations are not subtracted
  int top = -1;                // highest slot in use

  static int slot(unsigned n) {
    int k = 0;
    for (unsigned long cap = 8; n > cap && k < slots - 1; cap *= 4)
      ++k;
    return k;
  }
  // Takes the sorted chain p of at most n terms.
  void add(T *p, unsigned n) {
    for (int k = slot(n); p;) {
      if (!chain[k]) {
        chain[k] = p;
        length[k] = n;
        top = k > top ? k : top;
        return;
      }
      p = A::add__dd(chain[k], p);
      n += length[k];
      chain[k] = nullptr;
      length[k] = 0;
      const int up = slot(n);
      k = up > k ? up : k;
    }
  }
  // Unlinks the leading term with every equal term summed into it; null when the sum is empty.
  T *lead() {
    for (;;) {
      int best = -1;
      for (int k = 0; k <= top; ++k) {
        if (!chain[k])
          continue;
        if (best < 0) {
          best = k;
          continue;
        }
        const int c = M::compare(dmp::mono(chain[k]), dmp::mono(chain[best]));
        if (c > 0) {
          best = k;
        } else if (c == 0) {
          C::add(chain[best]->coef, chain[best]->coef, chain[k]->coef);
          chain[k] = dmp::Pool<T>::kill_(chain[k]);
          --length[k];
        }
      }
      if (best < 0)
        return nullptr;
      T *t = chain[best];
      chain[best] = t->next;
      --length[best];
      while (top >= 0 && !chain[top])
        --top;
      if (!C::is_zero(t->coef)) {
        t->next = nullptr;
        return t;
      }
      dmp::Pool<T>::kill_(t);
    }
  }
  T *flatten() {
    T *p = nullptr;
    for (int k = 0; k <= top; ++k)
      if (chain[k]) {
        p = A::add__dd(p, chain[k]);
        chain[k] = nullptr;
      }
    top = -1;
    return p;
  }
  unsigned size() const {
    unsigned n = 0;
    for (int k = 0; k <= top; ++k)
      n += length[k];
    return n;
  }
};

// Reduces p (consumed) by R in a geobucket, the first divisor in list order cancelling each leading
// term exactly as the one-pass steps do (Monic: -lc times a monic reducer, else -lc/lc(r)), so the
// result is theirs: with Tail every term, else until the leading term is irreducible. An
// interruption stops before the next step. report(terms left) writes the progress line.
template <class I, bool Tail, bool Monic, class Report>
dmp::Term<I> *bucket_reduce(dmp::Term<I> *p, dmp::ListNode<I> *R, Report report) {
  using T = dmp::Term<I>;
  using C = typename I::C;
  if (!p || !R)
    return p;
  Geobucket<I> g;
  g.add(p, unsigned(Sugar<I>::lepol(p)));
  using Coefs = ProductCoefs<I>;
  const Divisors<I> divisors(R);
  T head;
  T *tail = &head;
  auto *m = Scratch<I>::words(1);
  while (T *t = g.lead()) {
    T *r = want_interupt ? nullptr : divisors.find(dmp::mono(t));
    if (!r) {
      Coefs::settle(t);
      tail = tail->next = t;
      if (Tail && !want_interupt)
        continue;
      break;
    }
    if (Sugar<I>::want_show_info) {
      Sugar<I>::want_show_info = 0;
      report(g.size() + 1);
    }
    I::M::div(m, dmp::mono(t), dmp::mono(r));
    typename C::Coef k = Coefs::alloc();
    if constexpr (Monic) {
      if (!C::is_one(r->coef))
        Fatal("Reduce by a non monic polynomial !\n");
      C::neg(k, t->coef);
    } else {
      C::inv(k, r->coef);
      C::mul(k, k, t->coef);
      C::neg(k, k);
    }
    dmp::Pool<T>::kill_(t);
    unsigned length;
    T *product = Coefs::multiple(k, m, r->next, length);
    g.add(product, length);
  }
  tail->next = g.flatten();
  for (T *u = tail->next; u; u = u->next)
    Coefs::settle(u);
  Coefs::release();
  return head.next;
}

// Head reduction of a plain polynomial.
template <class I, bool Monic>
dmp::Term<I> *head_reduce_by(dmp::Term<I> *p, dmp::ListNode<I> *R, const char *line) {
  return bucket_reduce<I, false, Monic>(p, R, [line](unsigned left) { Output(line, int(left)); });
}

// Tail reduction of a sugared polynomial: every term after the leading one.
template <class I, bool Monic>
dmp::Term<I> *tail_reduce_by(dmp::Term<I> *h, dmp::ListNode<I> *R, const char *line) {
  if (!R || !h || !h->next)
    return h;
  dmp::Term<I> *t = h->next;
  t->next = bucket_reduce<I, true, Monic>(
      t->next, R, [line](unsigned left) { Output(line, int(left) + 2, int(left) + 1); });
  return h;
}

} // namespace detail

template <class I> dmp::Term<I> *Sugar<I>::redPo_sugar(T *h, L *R) {
  h->next = detail::head_reduce_by<I, true>(h->next, R, detail::line_head);
  return h;
}

template <class I> dmp::Term<I> *Sugar<I>::redPo_sugar_nomonic(T *h, L *R) {
  h->next = detail::head_reduce_by<I, false>(h->next, R, detail::line_head);
  return h;
}

template <class I> dmp::Term<I> *Sugar<I>::redPo1(T *p, L *R) {
  return detail::head_reduce_by<I, true>(p, R, detail::line_total);
}

template <class I> dmp::Term<I> *Sugar<I>::redPo3(T *p, L *R) {
  return detail::head_reduce_by<I, false>(p, R, detail::line_total);
}

template <class I> dmp::Term<I> *Sugar<I>::redPo2(T *p, L *R) {
  if constexpr (detail::vector_coefficients<I>)
    return detail::head_reduce<I>(p, R, detail::line_general, detail::general_step<I>);
  else
    return detail::head_reduce<I>(p, R, detail::line_general, detail::monic_step<I>);
}

template <class I> dmp::Term<I> *Sugar<I>::credPol(T *h, L *R) {
  return detail::tail_reduce_by<I, true>(h, R, "Reduction totale d'un polynome de longueur %d en cours %d\n");
}

template <class I> dmp::Term<I> *Sugar<I>::credPol_nonmonic(T *h, L *R) {
  return detail::tail_reduce_by<I, false>(
      h, R, "Reduction non monic totale d'un polynome de longueur %d en cours %d\n");
}

template <class I> dmp::Term<I> *Sugar<I>::pseudo_credPol(T *h, L *R) {
  if constexpr (!detail::vector_coefficients<I>) {
    return credPol(h, R);
  } else {
    static unsigned count = 1;
    return detail::tail_reduce<I>(h, R, "Reduction totale d'un polynome de longueur %d en cours %d\n",
                                  [R, h](T *p) {
                                    T *r = redPo2(p, R);
                                    Fortran << "Reduc " << count++ << " " << h->next << "\n+" << r << "\n";
                                    Fortran.flush();
                                    return r;
                                  });
  }
}

template <class I> dmp::Term<I> *Sugar<I>::hMonic(T *h) {
  if (h && h->next)
    Api<I>::type::hMonic_(h->next);
  return h;
}

// Each element is reduced by the elements after it only, which are final by then.
template <class I> dmp::ListNode<I> *Sugar<I>::minGbasis(L *l) {
  std::vector<L *> nodes;
  for (L *n = l; n; n = n->next)
    nodes.push_back(n);
  if (want_pipe2)
    Stderr("\n");
  for (size_t k = nodes.size() >= 2 ? nodes.size() - 1 : 0; k-- > 0;) {
    if (want_pipe2 && !want_quiet)
      Stderr("<");
    T *h = hMonic(credPol(nodes[k]->poly, nodes[k]->next));
    h->next = detail::compact<I>(h->next);
  }
  return l;
}

template <class I> dmp::ListNode<I> *Sugar<I>::minGbasis_SUGAR(L *l) {
  if (!want_interupt)
    minGbasis(l);
  strip_List(l);
  Inform("\nEnd of minimal gbasis computation !\n");
  return l;
}

// ---- Set-up and information -----------------------------------------------------------------------

template <class I> void Sugar<I>::init() {
  if (initialised)
    return;
  initialised = true;
  dmp::PolyOps<I>::init_();
}

template <class I> void Sugar<I>::set(unsigned n, unsigned m, unsigned k) {
  dmp::PolyOps<I>::set_(n, m, k);
  // The pair pool and the scratch cells are made for one monomial size; a call that keeps the size
  // keeps them (the library sets the variables at every request, which must not cost cells).
  static unsigned built_for = 0;
  if (built_for == M::words() && sentinelle_pol)
    return;
  // No pair outlives a run, so the pool may cut its blocks again for the new size.
  dmp::Pool<P>::init_Objet_();
  sentinelle_pol = dmp::Pool<T>::new_();
  sentinelle_pol->next = nullptr;
  for (T *&c : detail::Scratch<I>::cells) {
    c = dmp::Pool<T>::new_();
    c->next = nullptr;
  }
  built_for = M::words();
}

template <class I> void Sugar<I>::inter_info() {
  Inform("Algorithme du Sucre\n");
  if (void (*h)(void) = dmp::State<I>::handler)
    h();
  if (info_string) {
    Output("gbasis: %s\n", info_string);
    want_show_info = 1;
  } else {
    char text[128];
    std::snprintf(text, sizeof text, "package SUGAR__%s non actif !\n", I::name);
    Inform(text);
  }
}

// ---- History files --------------------------------------------------------------------------------

namespace detail {

template <class I> void open_history(uint64_t key) {
  using S = Sugar<I>;
  if (want_use_hist) {
    S::hist_read = new RCBUS(replay_file);
    S::hist_read_EOF = 0;
    bool ours = false;
    if (S::hist_read->valid) {
      Messages m;
      *S::hist_read >> m;
      if (m == MSG_PELK_Begin) {
        int lo, hi;
        *S::hist_read >> lo >> hi;
        ours = (uint64_t(uint32_t(hi)) << 32 | uint32_t(lo)) == key;
      }
      if (!ours)
        Warning("%s was recorded for another input, options or primes: it is not replayed\n", replay_file);
    }
    if (!ours) {
      S::hist_read->kill();
      delete S::hist_read;
      S::hist_read = nullptr;
      S::hist_read_EOF = 1;
    }
  }
  if (want_save_hist) {
    S::hist_write = new WCBUS(record_file, WCBUS::Replacing{});
    *S::hist_write << MSG_PELK_Begin << int(uint32_t(key)) << int(uint32_t(key >> 32));
  }
}

// The next replayed result: true with h set (an empty body for zero) when the record gives one.
template <class I> bool replay(dmp::Term<I> *&h) {
  using S = Sugar<I>;
  Messages m;
  *S::hist_read >> m;
  switch (m) {
  case MSG_PELK_QUIT:
    S::hist_read_EOF = 1;
    return false;
  case MSG_PELK_NIL:
    h = S::wrap(nullptr);
    return true;
  case MSG_PELK_NEED_SORT:
  case MSG_PELK_GDMP:
  case MSG_PELK_LAST_GDMP: {
    dmp::Term<I> *p = Api<I>::type::read_(*S::hist_read, m);
    if (p && I::C::is_zero(p->coef)) {
      dmp::Pool<dmp::Term<I>>::kill_all_(p);
      p = nullptr;
    }
    h = S::wrap(p);
    return true;
  }
  default:
    Warning("Unknown message: %u\n", unsigned(m));
    return false;
  }
}

} // namespace detail

// The record is complete only once its end mark is written and gzip has finished: it is renamed
// into place then, so a stopped run never leaves half a record under the real name.
template <class I> void Sugar<I>::close_history() {
  if (want_use_hist && hist_read) {
    hist_read->kill();
    delete hist_read;
    hist_read = nullptr;
  }
  if (want_save_hist && hist_write) {
    *hist_write << MSG_PELK_QUIT;
    hist_write->flush();
    // The part is put in place only once gzip has written all of it.
    const bool valid = hist_write->valid;
    const bool written = hist_write->kill() == 0 && valid;
    const bool ok = hist_write->commit(written);
    delete hist_write;
    hist_write = nullptr;
    if (!ok)
      Fatal("%s.gz could not be completed: no history recorded\n", detail::record_file);
  }
}

// ---- The algorithm --------------------------------------------------------------------------------

namespace detail {

// S-polynomial of a pair of monic or non-monic polynomials: lc(j)*m_i*tail(i) - lc(i)*m_j*tail(j).
template <class I> dmp::Term<I> *spoly(Pair<I> *p) {
  using A = typename Api<I>::type;
  using C = typename I::C;
  using M = typename I::M;
  dmp::Term<I> *bi = p->i->next, *bj = p->j->next;
  uint64_t *mi = Scratch<I>::words(1);
  uint64_t *mj = Scratch<I>::words(2);
  M::div(mi, lcm(p), dmp::mono(bi));
  M::div(mj, lcm(p), dmp::mono(bj));
  dmp::Term<I> *s = A::copy_dec_(bj->coef, mi, bi);
  typename C::Coef k = C::alloc();
  C::neg(k, bi->coef);
  return A::reduire_monic_(s, k, mj, bj);
}

// What one run of the algorithm carries from phase to phase.
template <class I> struct Run {
  using L = dmp::ListNode<I>;
  using P = Pair<I>;

  Run(int i1, int i2, Ending *e) : info1(i1), info2(i2), ending(e), legend_wanted(i2 == 1) {}

  int info1;
  int info2;
  Ending *ending;
  // The legend goes with the caller's own info2, not with the one VERBOSE forces.
  const bool legend_wanted;
  float start = 0;
  bool verbose = false;
  bool stop_at_dim0 = false;
  unsigned nvar = 0;
  uint64_t key = 0;
  // The exponent of each variable's pure power among the leading monomials so far, -1 for none.
  std::vector<int> power;
  L *D = nullptr;
  // The reducers: every polynomial ever admitted to D, in order of admission; D may drop one, R keeps it.
  L *R = nullptr;
  L *R_last = nullptr;
  P *pairs = nullptr;
  // Treated and dropped pairs go back to the pool when the run ends.
  P *treated = nullptr;
  unsigned announced = 0;
  bool dim0_reached = false;
  bool legend_done = false;
  bool interrupted = false;
};

// Set-up: the input sorted, the pure powers among its leading monomials, the run's options and its
// history key. Returns the sorted input.
template <class I> dmp::ListNode<I> *set_up(Run<I> &r, dmp::ListNode<I> *list) {
  using S = Sugar<I>;
  using M = typename I::M;
  using A = typename Api<I>::type;
  if (r.ending)
    *r.ending = Ending::finished;
  r.start = delay();
  aux_cpu = 0;
  r.verbose = std::getenv("VERBOSE") != nullptr;
  S::info_string = "gbasis init";
  r.nvar = M::nb_var();
  r.power.assign(r.nvar, -1);
  for (auto *n = list; n; n = n->next) {
    unsigned e;
    const int k = M::is_power(dmp::mono(n->poly), e);
    if (k >= 0)
      r.power[k] = int(e);
  }
  S::dim_of_basis = -2;
  list = dmp::Pool<dmp::ListNode<I>>::trier_(list, A::comp_List_);
  const char *exit0 = std::getenv("EXITDIM0");
  r.stop_at_dim0 = exit0 && std::strcmp(exit0, "true") == 0;
  r.key = want_save_hist || want_use_hist ? history_key<I>(list) : 0;
  return list;
}

// The pairs of h (of sugar s) with every element of D, through the criteria into the pairs kept.
template <class I> void admit_pairs(Run<I> &r, dmp::Term<I> *h, unsigned s) {
  using S = Sugar<I>;
  Pair<I> head;
  Pair<I> *tail = &head;
  for (auto *g = r.D; g; g = g->next)
    tail = tail->next = S::make(g->poly, h, s);
  tail->next = nullptr;
  r.pairs = S::critBonD(dmp::mono(h->next), r.pairs);
  Pair<I> *fresh = S::critMTonD1(dmp::Pool<Pair<I>>::trier_(head.next, S::comp));
  r.pairs = S::updatD(fresh, r.pairs);
}

// Input phase: pairs and criteria only, no reduction; the input's cells go back to their pool.
// Many inputs make many pairs (each admission walks every pair kept so far), so an interruption is
// honoured between admissions too. From then on no pair is made and no input is dropped as a
// multiple of a later one: the inputs left go into D as they are, so that the interrupted result
// still generates the ideal.
template <class I> void admit_inputs(Run<I> &r, dmp::ListNode<I> *list) {
  using S = Sugar<I>;
  using M = typename I::M;
  using LPool = dmp::Pool<dmp::ListNode<I>>;
  for (auto *n = list; n;) {
    dmp::Term<I> *h = S::hMonic(S::wrap(n->poly));
    const unsigned s = M::degree(dmp::mono(h->next));
    if (want_interupt) {
      S::set_sugar(h, s);
      auto *c = LPool::new_();
      c->poly = h;
      c->next = nullptr;
      r.D = LPool::append_(r.D, c);
    } else {
      if (r.D)
        admit_pairs(r, h, s);
      r.D = S::updatF(h, s, r.D);
    }
    n = LPool::kill_(n);
  }
}

// Between the phases: the reducers start as the admitted inputs, the history opens, the pairs are
// put in the order they are treated in.
template <class I> void start_pairs(Run<I> &r) {
  using S = Sugar<I>;
  using LPool = dmp::Pool<dmp::ListNode<I>>;
  for (auto *g = r.D; g; g = g->next) {
    auto *c = LPool::new_();
    c->poly = g->poly;
    c->next = nullptr;
    (r.R_last ? r.R_last->next : r.R) = c;
    r.R_last = c;
  }
  open_history<I>(r.key);
  r.pairs = dmp::Pool<Pair<I>>::trier_(r.pairs, S::comp);
}

// The next pair, moved to the treated ones, its degree announced when it opens a new one. Null when
// the loop stops: no pair left within the degree bounds, or an interruption (recorded in r).
template <class I> Pair<I> *select_pair(Run<I> &r) {
  using S = Sugar<I>;
  using M = typename I::M;
  using P = Pair<I>;
  if (!r.pairs)
    return nullptr;
  P *p = r.pairs;
  if (want_dGroebner >= 0) {
    auto degree = [](P *q) { return want_qhomogene ? int(q->sugar) : int(M::degree(lcm(q))); };
    while (r.pairs && (degree(r.pairs) > want_dGroebner ||
                       (want_dGroebner_min >= 0 && degree(r.pairs) < want_dGroebner_min))) {
      P *dropped = r.pairs;
      r.pairs = r.pairs->next;
      dropped->next = r.treated;
      r.treated = dropped;
    }
    if (!r.pairs)
      return nullptr;
    p = r.pairs;
  }
  if (want_interupt) {
    r.interrupted = true;
    return nullptr;
  }
  S::info_string = "Choix d'une paire critique";
  if (S::want_show_info) {
    S::want_show_info = 0;
    Output("Nombre de paires critiques: %d\n", int(count_pairs<I>(p->next)));
  }
  if (want_dGroebner >= 1 && p->sugar > unsigned(want_dGroebner))
    return nullptr;
  if (p->sugar > r.announced) {
    if (want_pipe2)
      Stderr("[%u]", p->sugar);
    if (!want_quiet) {
      if (r.info1 || r.info2)
        Output("\n--------------------- degree %u ------------------\n", p->sugar);
      else
        Output("[%u]", p->sugar);
    }
    r.announced = p->sugar;
  }
  r.pairs = p->next;
  p->next = r.treated;
  r.treated = p;
  return p;
}

// The pair's S-polynomial fully reduced by R and made monic, or the history's record of it; the
// record being written gets it unless an interruption came during the reduction.
template <class I> dmp::Term<I> *reduce_pair(Run<I> &r, Pair<I> *p) {
  using S = Sugar<I>;
  using A = typename Api<I>::type;
  S::symbol_nil_syz = '*';
  S::info_string = "Calcul du sPol";
  dmp::Term<I> *h = nullptr;
  const bool replayed = S::hist_read && !S::hist_read_EOF && replay<I>(h);
  if (!replayed) {
    h = S::hMonic(S::wrap(spoly<I>(p)));
    S::info_string = "Reduction totale du sPol";
    S::credPol(S::redPo_sugar(h, r.R), r.R);
    if (want_cste && (!h->next || A::constante_(h->next)))
      Stderr("!");
    else
      S::hMonic(h);
  }
  if (S::hist_write && !want_interupt) {
    if (h->next)
      A::out_protocol_(*S::hist_write, h->next, false);
    else
      *S::hist_write << MSG_PELK_NIL;
  }
  return h;
}

// The information options' report on a treated pair and its reduced S-polynomial h.
template <class I> void report_pair(Run<I> &r, Pair<I> *p, dmp::Term<I> *h) {
  using S = Sugar<I>;
  if (r.verbose)
    r.info1 = r.info2 = 1;
  if (r.info1 == 1) {
    Fortran << " reduced Critpair - Polynom : ";
    if (h->next)
      Fortran << h->next;
    else
      Fortran << "0";
    Fortran << "\n";
  }
  if (r.info2 == 1) {
    if (r.legend_wanted && !r.legend_done) {
      r.legend_done = true;
      for (const char *line :
           {"You choose option  -info- abbrev. for the following information strings are:\n",
            "  ci  =>  Leading monomial  for critpair calculation\n",
            "  tci =>  Number of terms of polynomial i\n",
            "  cj  =>  Leading monomial  for critpair calculation\n",
            "  tcj =>  Number of terms of polynomial j\n",
            "  c   =>  Leading monomial of critpair polynomial\n",
            "  tc  =>  Number of terms of critpair polynomial\n",
            "  rc  =>  Leading monomial of redcritpair polynomial\n",
            "  trc =>  Number of terms of redcritpair polynomial\n",
            "  tF  =>  Number of polynomials in reduction list F\n",
            "  tD  =>  Number of critpairs still to do\n"})
        Inform(line);
    }
    const int th = S::lepol(h->next);
    S::prinp(p->i->next, S::lepol(p->i->next), p->j->next, S::lepol(p->j->next), h->next, th, h->next, th,
             int(dmp::Pool<dmp::ListNode<I>>::size_(r.D)), int(count_pairs<I>(r.pairs)));
  }
}

// The progress mark of a reduced S-polynomial; a zero one goes back to its pool and false is returned.
template <class I> bool mark_result(dmp::Term<I> *h) {
  using S = Sugar<I>;
  if (!h->next) {
    S::info_string = "Calcul d'un sPol nul";
    if (want_pipe2)
      Stderr("%c", S::symbol_nil_syz);
    if (!want_quiet)
      Outputc(S::symbol_nil_syz);
    S::strip(h);
    return false;
  }
  S::info_string = "sPol est non nul";
  if (want_pipe2)
    Stderr("+");
  if (!want_quiet)
    Outputc('+');
  return true;
}

// A constant h: the ideal is the whole ring, so the run ends with the basis {h} and frees the rest.
template <class I> dmp::ListNode<I> *no_solutions(Run<I> &r, dmp::Term<I> *h) {
  using S = Sugar<I>;
  using LPool = dmp::Pool<dmp::ListNode<I>>;
  using PPool = dmp::Pool<Pair<I>>;
  S::info_string = "pas de solutions";
  PPool::free_all_(r.pairs);
  PPool::free_all_(r.treated);
  LPool::free_all_(r.D);
  S::info_string = nullptr;
  S::dim_of_basis = 0;
  S::close_history();
  auto *one = LPool::new_();
  one->poly = h;
  one->next = nullptr;
  return one;
}

// A new element h of sugar s: its pairs with D, then a reducer and an element of D.
template <class I> void admit_element(Run<I> &r, dmp::Term<I> *h, unsigned s) {
  using S = Sugar<I>;
  h->next = compact<I>(h->next);
  S::info_string = "Calcul des nouvelles paires critiques";
  admit_pairs(r, h, s);
  S::info_string = "Mise a jour de la liste des polynomes";
  auto *c = dmp::Pool<dmp::ListNode<I>>::new_();
  c->poly = h;
  c->next = nullptr;
  r.R_last = r.R_last->next = c;
  r.D = S::updatF(h, s, r.D);
}

// The staircase after the new element h: its pure power if it is one and, once every variable has
// one (the ideal is of dimension 0), the number of solutions. True when the run stops there.
template <class I> bool check_staircase(Run<I> &r, dmp::Term<I> *h) {
  using S = Sugar<I>;
  using M = typename I::M;
  using A = typename Api<I>::type;
  S::info_string = "Calcul de l'escalier";
  unsigned e;
  const int k = M::is_power(dmp::mono(h->next), e);
  if (k >= 0) {
    if (!want_quiet)
      Output("|x%d^%d|", k, int(e));
    if (e == 1)
      Stderr("x%d\n", k);
    r.power[k] = int(e);
  }
  if (!r.dim0_reached) {
    const unsigned n = want_qhomogene && r.nvar ? r.nvar - 1 : r.nvar;
    bool all = true;
    for (unsigned v = 0; v < n; ++v)
      all = all && r.power[v] != -1;
    if (!all) {
      S::dim_of_basis = -1;
      return false;
    }
  }
  if (want_compute_nb_sol) {
    S::dim_of_basis = A::nb_sol_dim0_(r.D);
    if (want_pipe2)
      Stderr("|%d|", S::dim_of_basis);
    if (!want_quiet)
      Output("|%d|", S::dim_of_basis);
  } else {
    Inform("|?|");
  }
  if (r.stop_at_dim0)
    return true;
  r.dim0_reached = true;
  return false;
}

// The closing message, and how the run ended for the caller.
template <class I> void announce_end(Run<I> &r) {
  using S = Sugar<I>;
  if (r.interrupted || want_interupt) {
    r.interrupted = true;
    S::info_string = "Fin du calcul: stop";
    Output("\nInterupt: end of gbasis computation (%.2f sec)!\n", double(delay() - r.start));
  } else {
    S::info_string = "Fin du calcul";
    const double seconds = delay() - r.start;
    if (want_pipe2)
      Stderr("\nTime: %.2f sec\n", seconds);
    if (!want_quiet) {
      if (want_pipe2)
        Stderr("\nEnd of gbasis computation (%.2f sec)!\n", seconds);
      else
        Output("\nEnd of gbasis computation (%.2f sec)!\n", seconds);
    }
  }
  if (r.ending && r.interrupted)
    *r.ending = Ending::interrupted;
}

// Under elimination, the elements of D free of the eliminated variables; the others are left out.
template <class I> dmp::ListNode<I> *keep_eliminated(dmp::ListNode<I> *D) {
  dmp::ListNode<I> head;
  dmp::ListNode<I> *tail = &head;
  unsigned kept = 0;
  for (auto *n = D; n; n = n->next) {
    bool free_of_block = true;
    for (auto *t = n->poly->next; t && free_of_block; t = t->next)
      free_of_block = eliminated<I>(dmp::mono(t), want_block);
    if (free_of_block) {
      tail = tail->next = n;
      ++kept;
    }
  }
  tail->next = nullptr;
  if (!want_quiet)
    Output("\n-- Restricted to %u pols\n", kept);
  return head.next;
}

// The end: the pairs back to the pool, the basis counted, sorted and, under elimination, restricted;
// the history closed.
template <class I> dmp::ListNode<I> *finish(Run<I> &r) {
  using S = Sugar<I>;
  using A = typename Api<I>::type;
  using LPool = dmp::Pool<dmp::ListNode<I>>;
  dmp::Pool<Pair<I>>::free_all_(r.treated);
  dmp::Pool<Pair<I>>::free_all_(r.pairs);
  const unsigned size = LPool::size_(r.D);
  if (r.info2 == 1) {
    if (size == 1)
      Inform("  There is one Groebner Basis Polynomial \n");
    else
      Output("  There are %d Groebner Basis Polynomials.\n", int(size));
  }
  if (r.info1 == 1 || r.info2 == 1)
    Inform("   THE GROEBNER BASIS POLYNOMIALS\n");
  if (S::dim_of_basis == -2 && want_compute_nb_sol)
    S::dim_of_basis = A::is_dim0_(r.D);
  r.D = LPool::trier_(r.D, A::comp_garb_List_);
  S::info_string = nullptr;
  S::close_history();
  return want_elim ? keep_eliminated<I>(r.D) : r.D;
}

} // namespace detail

template <class I> dmp::ListNode<I> *Sugar<I>::gbasis(L *list, int info1, int info2, BUS *, Ending *ending) {
  using A = typename Api<I>::type;
  detail::Run<I> r(info1, info2, ending);
  list = detail::set_up(r, list);
  detail::admit_inputs(r, list);
  detail::start_pairs(r);
  while (P *p = detail::select_pair(r)) {
    T *h = detail::reduce_pair(r, p);
    detail::report_pair(r, p, h);
    if (!detail::mark_result<I>(h))
      continue;
    if (A::constante_(h->next))
      return detail::no_solutions(r, h);
    detail::admit_element(r, h, p->sugar);
    if (detail::check_staircase(r, h))
      break;
  }
  detail::announce_end(r);
  return detail::finish(r);
}

template <class I>
dmp::ListNode<I> *Sugar<I>::Gbasis(L *list, int info1, int info2, BUS *bus, Ending *ending) {
  return strip_List(gbasis(list, info1, info2, bus, ending));
}

} // namespace sugar
