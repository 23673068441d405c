// The generic distributed polynomial: one source for every pair of monomial type and coefficient
// domain (DMP__BigDexp__VGF, DMP__BigLexp__VGF, DMP__DRLDRL__GFC).
//
// Design
// ------
// * Policies. An instantiation is a descriptor struct Inst_DMP__M__C (made by dmp/instance.h) with
//   M, a monomial policy (word count, term order, lexicographic order, equality, hashes, degree,
//   set-up), C, a coefficient policy (the value held in the cell slot, a copy with storage of its
//   own, the one value, equality, hash, set-up, the allocator hook the pools grow from, the
//   domain's information handler), and the instantiation's texts ("DMP__BigDexp__VGF" and the four
//   pool names) made by stringising the two type names. The policies are the types' own
//   (pelk/runtime/policies.h) extended by dmp/adapters.h. The generic code is written once against
//   the descriptor:
//     - dmp/dmp.h (this file): records, per-instantiation state, the hot pool operations;
//     - dmp/dmp_impl.h: every other body (pools, lists, copies, order, sorts, headed polynomials);
//       only the per-instantiation .cpp files include it, so algorithms compile against
//       declarations only.
// * Names. Every function and global of the instantiation's interface (new_DMP__BigDexp__VGF,
//   kill_all_List_List_DMP__DRLDRL__GFC, root_List_DMP__BigLexp__VGF, ...) is generated from one
//   X-macro list per family in dmp/names.h: the pool family (expanded for the four pools), the list
//   family (lists and lists of lists), the polynomial family, the unsuffixed overloads, the globals.
//   A list entry gives the prefix; the expansion pastes prefix, pool part and "DMP__M__C". The same
//   lists generate the declarations (dmp/instance.h), the out-of-line definitions
//   (dmp/instance_defs.h) and a facade struct `api_DMP__M__C` whose static members carry the bare
//   prefixes (api::new_List_(), api::copy_(p)) so that code written once for several
//   instantiations, the tests included, reaches the named interface generically.
//   Unsuffixed shared names (integrite, ntl_factor) are overloads on the instantiation's pointer
//   types; shared names that cannot be overloaded (have_sentinelle, info_string) live in the
//   namespace pelk_DMP__M__C. Messages that carry the instantiation's name take it from the descriptor.
// * A fourth instantiation, in the runtime: a header like pelk/runtime/DMP__BigDexp__VGF.h (define
//   DMP_M and DMP_C, include dmp/instance.h), a .cpp like DMP__BigDexp__VGF.cpp (the same two defines,
//   include dmp/instance_defs.h), a pelk_object line in pelk/runtime/CMakeLists.txt and the type in
//   the typed test suites (tests/pelk/runtime/test_dmp*.cpp); a new monomial or coefficient type
//   needs its policy and adapter (dmp::Mono##T, dmp::Coef##T) first, and a coefficient that lives in
//   zones (DMP_ZONED) gets the compaction family too. That gives polynomials only: each algorithm
//   package that is a template over the instantiations (sugar/, normal/, periphery/, drivers/, with
//   their own names.h, instance.h and instance_defs.h; see pelk/algo/README.md) wants its own pair
//   of instance files (PKG__DMP__M__C.h and .cpp) and pelk_object line, in the order of their links
//   (normal and sugar, then drivers). A new server build besides the two of pelk/runtime/build.h
//   (PELK_VGF 1 and 0: prefix and namespace) also means a value there, a pelk_object pair in
//   pelk/server/CMakeLists.txt and pelk/algo/CMakeLists.txt (the Hilbert series), the build's types
//   behind the server's `#if PELK_VGF` and its per-build tests in tests/CMakeLists.txt.
// * A new family (as arithmetic, I/O and analysis are): its generic bodies in a class template over
//   the descriptor (declared in a dmp/ header that dmp/instance.h includes, bodies in a dmp/*_impl.h
//   that dmp/instance_defs.h includes), the class in DMP_BODIES, and its X-macro lists in
//   dmp/names.h (suffixed entries, shared overloads, names local to the namespace pelk_DMP__M__C),
//   each list expanded by hand in three places: declarations in dmp/instance.h, definitions in
//   dmp/instance_defs.h, facade members in `api_DMP__M__C`. Only the pool, list and polynomial
//   families ride on DMP_ALL_FAMILIES.
// * Real differences between the instantiations, all behind the policies or `if constexpr`:
//     - the term order (BigDexp: graded reverse lexicographic with the degree slot; BigLexp: pure
//       lexicographic on signed words; DRLDRL: two graded reverse lexicographic blocks on signed
//       32-bit words) and the monomial word count that sets the cell stride;
//     - the coefficient: VGF cells hold a handle to residues in a coefficient zone, so copies take
//       fresh storage; GFC cells hold the residue itself;
//     - the allocator hook the pools grow from (Pelk_int_Pelk_malloc for VGF, Pelk_Pelk_malloc for
//       GFC) and the coefficient domain's information handler.
//   Where the two descriptions of one operation differ, one behaviour serves all three:
//   copy_Statistiques_ chains fresh records and copies the two data words (the copy never links into
//   the original chain).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pelk/runtime/boolean.h"

namespace dmp {

// The four record kinds, one pool each. Extern: a record of another package that reuses the pool
// code; the record type supplies its pool's state, stride and name (pool_state(), pool_stride(),
// pool_name), and, when it builds its pool with init_Objet_, the monomial word count the pool was
// built for (pool_words()). Its Inst names the instantiation whose allocator hook the pool grows from.
enum class Kind { Term, List, ListList, Stats, Extern };

template <class I> struct Stats;

// Term cell: coefficient slot, link, then M::words() 64-bit monomial words inline (mono()). In a
// header cell the slot holds the statistics record instead of a coefficient.
template <class I> struct alignas(16) Term {
  using Inst = I;
  static constexpr Kind kind = Kind::Term;
  union {
    typename I::C::Coef coef;
    Stats<I> *stats;
  };
  Term *next;
};

// List node: a polynomial and the following node. Owns nothing.
template <class I> struct ListNode {
  using Inst = I;
  using Elt = Term<I> *;
  static constexpr Kind kind = Kind::List;
  static Elt &elt(ListNode *n) { return n->poly; }
  Term<I> *poly;
  ListNode *next;
};

// List-of-lists node.
template <class I> struct ListListNode {
  using Inst = I;
  using Elt = ListNode<I> *;
  static constexpr Kind kind = Kind::ListList;
  static Elt &elt(ListListNode *n) { return n->list; }
  ListNode<I> *list;
  ListListNode *next;
};

// A list whose polynomials are headed (a header cell in front of the terms). The nodes are plain
// list nodes; the wrapper only lets the printers tell such a list from a list of bare polynomials.
template <class I> struct GarbList {
  ListNode<I> *list;
};

// Statistics record: two words for the algorithm packages (the sugar package keeps the sugar in the
// first 32 bits), then the link word, which holds the serial number while the record hangs in a
// header cell.
template <class I> struct Stats {
  using Inst = I;
  static constexpr Kind kind = Kind::Stats;
  std::uint64_t info[2];
  union {
    Stats *next;
    unsigned serial;
  };
};

// The monomial words of a term cell, right after slot and link.
template <class I> inline std::uint64_t *mono(Term<I> *t) { return reinterpret_cast<std::uint64_t *>(t + 1); }
template <class I> inline const std::uint64_t *mono(const Term<I> *t) {
  return reinterpret_cast<const std::uint64_t *>(t + 1);
}

// A block a pool took from the runtime's allocator, as the allocator gave it.
struct PoolBlock {
  char *base;
  unsigned bytes;
};

// One pool: head of the free list (never null once built), the sort sentinel (its link points at
// itself), the count of blocks grown since the last build, and every block the pool ever took.
// The allocator takes nothing back, so the pool owns its blocks for the life of the process: the
// table is never freed and a rebuild for another record size keeps them.
template <class R> struct PoolState {
  R *root = nullptr;
  R *z = nullptr;
  unsigned stat_gb = 0;
  PoolBlock *blocks = nullptr;
  unsigned nb_blocks = 0;
  unsigned room = 0;
};

template <class I> struct PolyOps;

// The process-wide state of one instantiation.
template <class I> struct State {
  static inline PoolState<Term<I>> term;
  static inline PoolState<ListNode<I>> list;
  static inline PoolState<ListListNode<I>> list_list;
  static inline PoolState<Stats<I>> stats;
  // Monomial word count the term pool was last built for.
  static inline unsigned last_Objet = 0;
  // Room of the coefficient-gathering tables of the compaction routines.
  static inline unsigned MAX_COEF = 20000;
  // Last serial number handed out by link_one_.
  static inline unsigned gensym = 0;
  // Set: list elements handed to the staircase routines are headed polynomials.
  static inline int have_sentinelle = 1;
  // The basis whose staircase the enumeration reads; each staircase routine sets it.
  static inline ListNode<I> *old_base = nullptr;
  static inline int memo_print_coef = 1;
  // Name of the reduction step in progress, null when none runs.
  static inline char *info_string = nullptr;
  static inline void (*handler)(void) = &PolyOps<I>::inter_info_;
  static inline bool initialised = false;
};

// Pool of the record type R (Term, ListNode, ListListNode or Stats of one instantiation).
// Records are never zeroed: new_ leaves every field but the link as it was.
template <class R> struct Pool {
  using I = typename R::Inst;
  static constexpr Kind kind = R::kind;

  static PoolState<R> &state() {
    if constexpr (kind == Kind::Extern)
      return R::pool_state();
    else if constexpr (kind == Kind::Term)
      return State<I>::term;
    else if constexpr (kind == Kind::List)
      return State<I>::list;
    else if constexpr (kind == Kind::ListList)
      return State<I>::list_list;
    else
      return State<I>::stats;
  }

  // Distance between two records of a block: for term cells the slot, the link and the monomial
  // words rounded up to 16 bytes.
  static unsigned stride() {
    if constexpr (kind == Kind::Extern) {
      return R::pool_stride();
    } else if constexpr (kind == Kind::Term) {
      unsigned s = 8 * I::M::words() + 16;
      return s % 16 ? 8 * I::M::words() + 32 - s % 16 : s;
    } else {
      return sizeof(R);
    }
  }

  // The returned record's link already points at the record the next new_ returns: builders take
  // records in a row and only terminate the last one.
  static R *new_() {
    PoolState<R> &s = state();
    R *r = s.root;
    assert(r && "pool used before it was built");
    if (r->next) {
      s.root = r->next;
      return r;
    }
    gb_();
    r->next = s.root;
    return r;
  }

  // Puts r at the head of the free list; returns its former successor.
  static R *kill_(R *r) {
    if (!r)
      return nullptr;
    PoolState<R> &s = state();
    R *n = r->next;
    r->next = s.root;
    s.root = r;
    return n;
  }

  static R *alloc_() { return state().root; }
  static const char *name() {
    if constexpr (kind == Kind::Extern)
      return R::pool_name;
    else
      return I::pool_name[int(kind)];
  }

  // Follows n links; n must not exceed the chain's length.
  static R *rest_(R *r, unsigned n) {
    while (n--)
      r = r->next;
    return r;
  }
  // Follows at most n links: null past the end of a shorter chain, r itself for n <= 0.
  static R *rest_(R *r, int n) {
    for (; n > 0 && r; --n)
      r = r->next;
    return r;
  }

  static void gb_();
  static void kill_all_(R *r);
  static void free_all_(R *r);
  static R *append_(R *a, R *b);
  static unsigned size_(R *r);
  static R *creat_zone_(unsigned bytes, void *buffer);
  static R *swap_zone_(R *&head);
  static int how_much_();
  static void init_Objet_();
  // Builds the pool afresh: block count 0, one new block, a new sentinel. Records of the blocks
  // taken before are abandoned, still owned by the pool.
  static void start_();
  static R *merge_boolean_(R *x, R *l, Boolean (*before)(R *, R *));
  static R *trier_(R *s, int (*cmp)(R *, R *));
  static R *trier_boolean_(R *s, Boolean (*before)(R *, R *));
};

// Lists (N = ListNode) and lists of lists (N = ListListNode) of one instantiation. A node owns
// nothing: only kill_all_ returns what the nodes hold and only copy_ copies it.
template <class N> struct Lists {
  using I = typename N::Inst;
  using E = typename N::Elt;

  static E first_(N *l) { return N::elt(l); }
  static N *rest_(N *l) { return l->next; }
  static N *safe_rest_(N *l) { return l ? l->next : nullptr; }

  static N *cons_(E e, N *l);
  static N *concat_(N *a, N *b);
  static N *reverse_(N *l);
  static N *delete_(E e, N *l);
  static E elt_(N *l, int i);
  static N *copy_all_(N *l);
  static unsigned Hash_(N *l, unsigned seed);
  static void init_();
  // Returns every element's contents to their pools (the nodes stay).
  static void kill_elements(N *l);
};

// Polynomials, headed polynomials, comparators and the instantiation's set-up.
template <class I> struct PolyOps {
  using T = Term<I>;
  using L = ListNode<I>;
  using S = Stats<I>;
  using Coef = typename I::C::Coef;
  using Word = typename I::M::Word;

  static T *rest_(T *p) { return p->next; }
  static Coef lc_(T *p) { return p->coef; }
  static Word *Degree_(T *p) { return reinterpret_cast<Word *>(mono(p)); }

  static T *copy_(T *p);
  static T *copy_one_(T *p);
  static T *skel_(T *p);
  // The constant 1: one cell, coefficient one with storage of its own.
  static T *one_();
  static int size_first_List_(L *l);
  static Boolean constante_(T *p);
  // Degree of the leading monomial (0 for zero): from the type's degree slots, or summed exponents.
  static int totalDegree(T *p);
  // Coefficient-size measures: 0 for zero and 1 otherwise; the largest coefficient estimate. A
  // list gives the largest over its polynomials.
  static int size(T *p) { return p ? 1 : 0; }
  static int size(L *l);
  static double estime_log(T *p);
  static double estime_log(L *l);
  static int totalDegree_(T *p);

  static int comp_(T *a, T *b);
  static int comp_rev_(T *a, T *b);
  static int comp_lex_(T *a, T *b);
  static int comp2_(L *a, L *b);
  static int comp_List_(L *a, L *b);
  static int comp_rev_List_(L *a, L *b);
  static int comp_garb_List_(L *a, L *b);
  static int eq_(T *a, T *b);
  static unsigned Hash_(T *p, unsigned seed);

  static T *link_one_(T *p);
  static T *link_one_(T *p, unsigned serial);
  static T *find_(unsigned serial, L *l);
  static T *find_(unsigned serial, L *l1, L *l2);
  static L *insert_(T *p, L *l, int (*cmp)(T *, T *));
  static L *insert_(T *p, L *l);
  static void sentinelle_() { State<I>::have_sentinelle = 1; }
  static void no_sentinelle_() { State<I>::have_sentinelle = 0; }

  static S *copy_one_Statistiques_(S *s);
  static S *copy_Statistiques_(S *s);

  static void init_();
  static void set_(unsigned n, unsigned m, unsigned k);
  static void inter_info_();
  // The format's first two "%s" become the monomial and coefficient names and "%%" a '%'; any other
  // text, other directives included, is copied as it stands. At most size bytes are written, the
  // terminator included.
  static void fill_(char *buffer, unsigned size, const char *format);
  static int print_coef_(int b);
  [[noreturn]] static void ntl_factor(T *p, Boolean b);
  // Hooks with no effect in these builds.
  static void minus_link_(T *) {}
  static void info_factors_() {}
  static void integrite(T *) {}
  static void integrite(L *) {}
  static void integrite_garb(L *) {}
};

} // namespace dmp
