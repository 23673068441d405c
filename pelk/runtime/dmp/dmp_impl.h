// Bodies of the generic distributed polynomial (declared in dmp/dmp.h). Included only by the
// per-instantiation .cpp files (through dmp/instance_defs.h), which instantiate them once.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/linked_sort.h"
#include "pelk/runtime/date.h"
#include "pelk/runtime/dmp/dmp.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

namespace dmp {

// ---- Pools -------------------------------------------------------------------------------------

namespace detail {

template <class R> R *at(char *base, unsigned i, unsigned stride) {
  return reinterpret_cast<R *>(base + std::size_t(i) * stride);
}

// Links `count` records of `stride` bytes from base in address order; the last link is null.
template <class R> R *link_records(char *base, unsigned count, unsigned stride) {
  for (unsigned i = 0; i + 1 < count; ++i)
    at<R>(base, i, stride)->next = at<R>(base, i + 1, stride);
  at<R>(base, count - 1, stride)->next = nullptr;
  return at<R>(base, 0, stride);
}

template <class R> R *last_of(R *r) {
  while (r->next)
    r = r->next;
  return r;
}

constexpr unsigned cells_per_term_block = 50000;
constexpr unsigned records_per_block = 500;

// Enters a block in the pool's table; false when the table cannot grow.
template <class R> bool own_block(PoolState<R> &s, char *base, unsigned bytes) {
  if (s.nb_blocks == s.room) {
    const unsigned room = s.room ? 2 * s.room : 16;
    auto *table = static_cast<PoolBlock *>(std::realloc(s.blocks, room * sizeof(PoolBlock)));
    if (!table)
      return false;
    s.blocks = table;
    s.room = room;
  }
  s.blocks[s.nb_blocks++] = {base, bytes};
  return true;
}

// Cuts every block of the table into records of `stride` bytes, chained block after block; the last
// link is null. Null when no block holds a record.
template <class R> R *relink_blocks(const PoolState<R> &s, unsigned stride) {
  R *first = nullptr;
  R *last = nullptr;
  for (unsigned k = 0; k < s.nb_blocks; ++k) {
    const unsigned count = s.blocks[k].bytes / stride;
    if (!count)
      continue;
    R *head = link_records<R>(s.blocks[k].base, count, stride);
    (last ? last->next : first) = head;
    last = at<R>(s.blocks[k].base, count - 1, stride);
  }
  return first;
}

} // namespace detail

template <class R> void Pool<R>::gb_() {
  PoolState<R> &s = state();
  const unsigned st = stride();
  unsigned count = kind == Kind::Term ? detail::cells_per_term_block : detail::records_per_block;
  const unsigned bytes = count * st;
  char *block = static_cast<char *>(I::C::allocate(bytes));
  if (!block || !detail::own_block(s, block, bytes))
    Fatal("\nPas assez de memoire dans gb_%s pour %u octets\n", name(), bytes);
  if constexpr (kind == Kind::Term) {
    if (auto misalign = reinterpret_cast<std::uintptr_t>(block) % 16) {
      block += 16 - misalign;
      --count;
    }
  }
  ++s.stat_gb;
  if constexpr (kind == Kind::Term) {
    if (!want_quiet) {
      char text[128];
      std::snprintf(text, sizeof text, "\n>>> Extend Memory (%s) ", I::name);
      Inform(text);
      show_date(log_output);
      Output(" %u alloc:%u octets\n", s.stat_gb, bytes);
    }
  }
  s.root = detail::link_records<R>(block, count, st);
}

template <class R> void Pool<R>::free_all_(R *r) {
  if (!r)
    return;
  PoolState<R> &s = state();
  detail::last_of(r)->next = s.root;
  s.root = r;
}

template <class R> void Pool<R>::kill_all_(R *r) {
  if constexpr (kind == Kind::List || kind == Kind::ListList)
    Lists<R>::kill_elements(r);
  free_all_(r);
}

template <class R> R *Pool<R>::append_(R *a, R *b) {
  if (!a)
    return b;
  if (b)
    detail::last_of(a)->next = b;
  return a;
}

template <class R> unsigned Pool<R>::size_(R *r) {
  unsigned n = 0;
  for (; r; r = r->next)
    ++n;
  return n;
}

template <class R> R *Pool<R>::creat_zone_(unsigned bytes, void *buffer) {
  const unsigned st = stride();
  char *base = static_cast<char *>(buffer);
  unsigned count = bytes / st;
  if constexpr (kind == Kind::Term) {
    char text[128];
    std::snprintf(text, sizeof text, "\n*** Creat Memory (%s) ", I::name);
    Inform(text);
    show_date(log_output);
    Output(" alloc:%u octets\n", bytes);
    if (auto misalign = reinterpret_cast<std::uintptr_t>(base) % 16) {
      base += 16 - misalign;
      count = count ? count - 1 : 0;
    }
  }
  // A buffer too small for one record yields the empty chain.
  return count ? detail::link_records<R>(base, count, st) : nullptr;
}

template <class R> R *Pool<R>::swap_zone_(R *&head) {
  std::swap(state().root, head);
  return state().root;
}

template <class R> int Pool<R>::how_much_() {
  const PoolState<R> &s = state();
  const unsigned per = kind == Kind::Term ? detail::cells_per_term_block : detail::records_per_block;
  unsigned element = unsigned(sizeof(R));
  if constexpr (kind == Kind::Term)
    element = 16 + 8 * I::M::words();
  else if constexpr (kind == Kind::Extern)
    element = stride();
  int free = 0;
  for (R *r = s.root; r; r = r->next)
    ++free;
  Output("Nb block %s = %d, Nb elts par block= %u, taille elt= %u,\n libre = %d block(s) + %d\n",
         name(), int(s.stat_gb), per, element, free / int(per), free % int(per));
  return free;
}

template <class R> void Pool<R>::init_Objet_() {
  if constexpr (kind == Kind::Term) {
    const unsigned w = I::M::words();
    if (w == State<I>::last_Objet)
      return;
    State<I>::last_Objet = w;
  } else if constexpr (kind == Kind::Extern) {
    const unsigned w = I::M::words();
    if (w == R::pool_words())
      return;
    R::pool_words() = w;
  }
  PoolState<R> &s = state();
  R *reused = nullptr;
  // A package's records live within one run of the package, so none is in use when its pool is
  // rebuilt for another monomial size: the blocks it owns are cut again at the new stride. Term
  // cells may outlive a change of size in a caller's hands; their old blocks stay owned, unused.
  if constexpr (kind == Kind::Extern)
    reused = detail::relink_blocks(s, stride());
  if (!reused) {
    start_();
    return;
  }
  s.root = reused;
  s.stat_gb = s.nb_blocks;
  s.z = new_();
  s.z->next = s.z;
}

template <class R> void Pool<R>::start_() {
  PoolState<R> &s = state();
  s.stat_gb = 0;
  gb_();
  s.z = new_();
  s.z->next = s.z;
}

template <class R> R *Pool<R>::merge_boolean_(R *x, R *l, Boolean (*before)(R *, R *)) {
  if (!l)
    return x;
  if (before(x, l)) {
    x->next = l;
    return x;
  }
  R *prev = l;
  for (R *f = l->next; f; prev = f, f = f->next)
    if (before(x, f)) {
      x->next = f;
      prev->next = x;
      return l;
    }
  // x keeps its own link, so a chain headed by x is appended whole.
  prev->next = x;
  return l;
}

namespace detail {

// Bottom-up merge sort of a chain of pool records (linked_sort), ended by the pool's sentinel z during the
// sort. b_first(x, y) tells whether the record y of the later run goes before the record x of the earlier
// run.
template <class R, class BFirst> R *merge_sort(R *s, BFirst b_first) {
  if (!s || !s->next)
    return s;
  R *const z = Pool<R>::state().z;
  assert(z && z->next == z);
  last_of(s)->next = z;
  R *h = Pool<R>::new_();
  h->next = s;
  linked_sort::sort_after(h, z, b_first);
  R *result = Pool<R>::kill_(h);
  R *t = result;
  while (t->next != z)
    t = t->next;
  t->next = nullptr;
  return result;
}

} // namespace detail

namespace detail {

// A new chain of records of R's pool, one per record of src, in order; fill(copy, original) sets a
// copy's data. Each copy's link is then set to the free-list head, the record the next take
// returns, so that the copies chain up as they are taken; only the last link is set to null.
template <class R, class Fill> R *copy_chain(R *src, Fill fill) {
  if (!src)
    return nullptr;
  R *first = nullptr;
  R *last = nullptr;
  for (; src; src = src->next) {
    R *c = Pool<R>::new_();
    fill(c, src);
    c->next = Pool<R>::state().root;
    if (!first)
      first = c;
    last = c;
  }
  last->next = nullptr;
  return first;
}

} // namespace detail

// On a tie the record of the later run goes first.
template <class R> R *Pool<R>::trier_(R *s, int (*cmp)(R *, R *)) {
  return detail::merge_sort(s, [cmp](R *x, R *y) { return cmp(x, y) >= 0; });
}

// Stable: the later run's record goes first only when it must.
template <class R> R *Pool<R>::trier_boolean_(R *s, Boolean (*before)(R *, R *)) {
  return detail::merge_sort(s, [before](R *x, R *y) { return before(y, x) != 0; });
}

// ---- Lists -------------------------------------------------------------------------------------

// Builders below take their nodes in a row from one pool with nothing else taken from or returned
// to it in between, so each node already links to the next; they only terminate the last one.

template <class N> N *Lists<N>::cons_(E e, N *l) {
  N *n = Pool<N>::new_();
  N::elt(n) = e;
  n->next = l;
  return n;
}

template <class N> N *Lists<N>::concat_(N *a, N *b) {
  N *head = Pool<N>::new_();
  N *last = head;
  for (N *src : {a, b})
    for (; src; src = src->next) {
      N *n = Pool<N>::new_();
      assert(last->next == n);
      N::elt(n) = N::elt(src);
      last = n;
    }
  if (last == head) {
    Pool<N>::kill_(head);
    return nullptr;
  }
  last->next = nullptr;
  return Pool<N>::kill_(head);
}

template <class N> N *Lists<N>::reverse_(N *l) {
  N *result = nullptr;
  for (; l; l = l->next)
    result = cons_(N::elt(l), result);
  return result;
}

template <class N> N *Lists<N>::delete_(E e, N *l) {
  while (l && N::elt(l) == e)
    l = Pool<N>::kill_(l);
  if (!l)
    return nullptr;
  for (N *prev = l; N *x = prev->next;) {
    if (N::elt(x) == e)
      prev->next = Pool<N>::kill_(x);
    else
      prev = x;
  }
  return l;
}

template <class N> typename Lists<N>::E Lists<N>::elt_(N *l, int i) {
  if (!l)
    return nullptr;
  for (; i > 1; --i)
    if (!(l = l->next))
      return nullptr;
  return N::elt(l);
}

template <class N> N *Lists<N>::copy_all_(N *l) {
  return detail::copy_chain(l, [](N *copy, N *original) {
    if constexpr (N::kind == Kind::List)
      N::elt(copy) = PolyOps<I>::copy_(N::elt(original));
    else
      N::elt(copy) = Lists<ListNode<I>>::copy_all_(N::elt(original));
  });
}

template <class N> unsigned Lists<N>::Hash_(N *l, unsigned seed) {
  unsigned h = seed;
  for (; l; l = l->next) {
    unsigned e;
    if constexpr (N::kind == Kind::List)
      e = PolyOps<I>::Hash_(N::elt(l), 0);
    else
      e = Lists<ListNode<I>>::Hash_(N::elt(l), 0);
    h = (h * 256 + e) % 16777213u;
  }
  return h;
}

template <class N> void Lists<N>::init_() { Pool<N>::init_Objet_(); }

template <class N> void Lists<N>::kill_elements(N *l) {
  for (; l; l = l->next) {
    if constexpr (N::kind == Kind::List)
      Pool<Term<I>>::kill_all_(N::elt(l));
    else
      Pool<ListNode<I>>::kill_all_(N::elt(l));
  }
}

// ---- Polynomials -------------------------------------------------------------------------------

namespace detail {

// Bytes of a term cell that carry data: slot, link and the monomial words.
template <class I> std::size_t cell_bytes() { return 16 + 8 * std::size_t(I::M::words()); }

// A new chain of cells with the monomials of p, in order; coef_of(cell of p) gives each new
// coefficient.
template <class I, class CoefOf> Term<I> *copy_terms(Term<I> *p, CoefOf coef_of) {
  return copy_chain(p, [&](Term<I> *copy, Term<I> *original) {
    std::memcpy(static_cast<void *>(copy), original, cell_bytes<I>());
    copy->coef = coef_of(original);
  });
}

// PELK_MAX_COEF, when it holds a positive decimal number that fits; otherwise the default. A room
// of 0 would make the gathering tables of the compaction routines grow forever.
inline unsigned max_coef_from_environment() {
  constexpr unsigned default_room = 600000;
  const char *text = std::getenv("PELK_MAX_COEF");
  if (!text)
    return default_room;
  char *end;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || errno || v < 1 || v > INT_MAX)
    return default_room;
  return unsigned(v);
}

} // namespace detail

template <class I> Term<I> *PolyOps<I>::copy_(T *p) {
  return detail::copy_terms(p, [](T *t) { return I::C::dup(t->coef); });
}

template <class I> Term<I> *PolyOps<I>::skel_(T *p) {
  return detail::copy_terms(p, [](T *) { return I::C::one(); });
}

template <class I> Term<I> *PolyOps<I>::one_() {
  T *t = Pool<T>::new_();
  I::M::one(Degree_(t));
  t->coef = I::C::one();
  t->next = nullptr;
  return t;
}

template <class I> Term<I> *PolyOps<I>::copy_one_(T *p) {
  if (!p)
    return nullptr;
  T *c = Pool<T>::new_();
  std::memcpy(static_cast<void *>(c), p, detail::cell_bytes<I>());
  c->coef = I::C::dup(p->coef);
  return c;
}

template <class I> int PolyOps<I>::size_first_List_(L *l) { return l ? int(Pool<T>::size_(l->poly)) : -1; }

template <class I> Boolean PolyOps<I>::constante_(T *p) { return !p || I::M::is_one(Degree_(p)); }

template <class I> int PolyOps<I>::totalDegree(T *p) { return p ? int(I::M::degree(Degree_(p))) : 0; }

template <class I> int PolyOps<I>::totalDegree_(T *p) {
  int d = 0;
  for (unsigned i = 0; p && i < I::M::nb_var(); ++i)
    d += int(I::M::get(Degree_(p), i));
  return d;
}

namespace detail {

// The largest f(record) along a chain; V{} for the empty chain.
template <class V, class R, class F> V max_along(R *r, F f) {
  V m{};
  for (; r; r = r->next)
    m = std::max(m, f(r));
  return m;
}

} // namespace detail

template <class I> int PolyOps<I>::size(L *l) {
  return detail::max_along<int>(l, [](L *n) { return size(n->poly); });
}

template <class I> double PolyOps<I>::estime_log(T *p) {
  return detail::max_along<double>(p, [](T *t) { return I::C::log_size(t->coef); });
}

template <class I> double PolyOps<I>::estime_log(L *l) {
  return detail::max_along<double>(l, [](L *n) { return estime_log(n->poly); });
}

template <class I> int PolyOps<I>::comp_(T *a, T *b) { return -I::M::compare(Degree_(a), Degree_(b)); }
template <class I> int PolyOps<I>::comp_rev_(T *a, T *b) { return comp_(b, a); }
template <class I> int PolyOps<I>::comp_lex_(T *a, T *b) { return I::M::lex(Degree_(a), Degree_(b)); }
// Headed polynomials: compares the bodies, the lexicographically greater first.
template <class I> int PolyOps<I>::comp2_(L *a, L *b) { return comp_lex_(b->poly->next, a->poly->next); }
template <class I> int PolyOps<I>::comp_List_(L *a, L *b) { return comp_(a->poly, b->poly); }
template <class I> int PolyOps<I>::comp_rev_List_(L *a, L *b) { return comp_(b->poly, a->poly); }
template <class I> int PolyOps<I>::comp_garb_List_(L *a, L *b) { return comp_(a->poly->next, b->poly->next); }

template <class I> int PolyOps<I>::eq_(T *a, T *b) {
  for (; a && b; a = a->next, b = b->next)
    if (!I::C::eq(a->coef, b->coef) || !I::M::eq(Degree_(a), Degree_(b)))
      return 0;
  return a == b;
}

template <class I> unsigned PolyOps<I>::Hash_(T *p, unsigned seed) {
  constexpr unsigned M = 16777213u;
  unsigned h = seed;
  for (; p; p = p->next) {
    unsigned t = I::M::Hash(Degree_(p), 0) + I::C::hash(p->coef, 0);
    h = (t % M + h * 256) % M;
  }
  return h;
}

// ---- Headed polynomials ------------------------------------------------------------------------

template <class I> Term<I> *PolyOps<I>::link_one_(T *p) {
  const unsigned serial = ++State<I>::gensym;
  return link_one_(p, serial);
}

template <class I> Term<I> *PolyOps<I>::link_one_(T *p, unsigned serial) {
  T *header = Pool<T>::new_();
  S *s = Pool<S>::new_();
  s->serial = serial;
  header->stats = s;
  header->next = p;
  return header;
}

template <class I> Term<I> *PolyOps<I>::find_(unsigned serial, L *l) {
  for (; l; l = l->next)
    if (l->poly->stats->serial == serial)
      return l->poly;
  return nullptr;
}

template <class I> Term<I> *PolyOps<I>::find_(unsigned serial, L *l1, L *l2) {
  T *p = find_(serial, l1);
  return p ? p : find_(serial, l2);
}

namespace detail {

// Inserts a new node holding p: in front when goes_in_front(first element), otherwise before the
// first later element e with stops_before(e), or at the end.
template <class I, class Front, class Stop>
ListNode<I> *insert_node(Term<I> *p, ListNode<I> *l, Front goes_in_front, Stop stops_before) {
  ListNode<I> *node = Pool<ListNode<I>>::new_();
  node->poly = p;
  if (!l || goes_in_front(l->poly)) {
    node->next = l;
    return node;
  }
  ListNode<I> *prev = l;
  while (prev->next && !stops_before(prev->next->poly))
    prev = prev->next;
  node->next = prev->next;
  prev->next = node;
  return l;
}

} // namespace detail

template <class I> ListNode<I> *PolyOps<I>::insert_(T *p, L *l, int (*cmp)(T *, T *)) {
  return detail::insert_node(
      p, l, [&](T *e) { return cmp(e->next, p->next) < 0; },
      [&](T *e) { return cmp(e->next, p->next) <= 0; });
}

template <class I> ListNode<I> *PolyOps<I>::insert_(T *p, L *l) {
  const unsigned s = p->stats->serial;
  return detail::insert_node(
      p, l, [&](T *e) { return s < e->stats->serial; }, [&](T *e) { return s <= e->stats->serial; });
}

// ---- Statistics records ------------------------------------------------------------------------

template <class I> Stats<I> *PolyOps<I>::copy_one_Statistiques_(S *s) {
  if (!s)
    return nullptr;
  S *c = Pool<S>::new_();
  *c = *s;
  return c;
}

// Fresh records in a row; the copy never links into the chain it copies.
template <class I> Stats<I> *PolyOps<I>::copy_Statistiques_(S *s) {
  return detail::copy_chain(s, [](S *copy, S *original) {
    copy->info[0] = original->info[0];
    copy->info[1] = original->info[1];
  });
}

// ---- Set-up and information --------------------------------------------------------------------

// The term pool waits for the first variable count (set_).
template <class I> void PolyOps<I>::init_() {
  if (State<I>::initialised)
    return;
  State<I>::MAX_COEF = detail::max_coef_from_environment();
  I::C::init();
  I::M::init();
  Lists<ListNode<I>>::init_();
  Lists<ListListNode<I>>::init_();
  Pool<S>::init_Objet_();
  State<I>::initialised = true;
}

template <class I> void PolyOps<I>::set_(unsigned n, unsigned m, unsigned k) {
  I::M::set_nb_var(n, m, k);
  Pool<T>::init_Objet_();
}

template <class I> void PolyOps<I>::inter_info_() {
  Output("Polynomes(%s) a coef ", I::name);
  if (void (*h)(void) = I::C::handler())
    h();
  else
    Output("%s\n", I::C::name);
  Pool<T>::how_much_();
  if (State<I>::info_string)
    Output("package %s: %s\n", I::name, State<I>::info_string);
  else
    Output("package %s non actif ou pas d'infos !\n", I::name);
}

template <class I> void PolyOps<I>::fill_(char *buffer, unsigned size, const char *format) {
  if (size == 0)
    return;
  // The caller's text is never a format: a stray directive would read arguments that are not there.
  const char *words[2] = {I::M::name, I::C::name};
  unsigned next = 0, used = 0;
  buffer[0] = '\0';
  for (const char *p = format; *p != '\0' && used + 1 < size;) {
    const char *piece = p;
    size_t length;
    if (p[0] == '%' && p[1] == 's' && next < 2) {
      piece = words[next++];
      length = std::strlen(piece);
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      length = 1;
      p += 2;
    } else {
      length = p[0] == '%' ? 1 : std::strcspn(p, "%");
      p += length;
    }
    const unsigned room = size - used;
    const size_t wanted = std::min<size_t>(length, INT_MAX);
    std::snprintf(buffer + used, room, "%.*s", static_cast<int>(wanted), piece);
    used += static_cast<unsigned>(std::min<size_t>(wanted, room - 1));
  }
}

template <class I> int PolyOps<I>::print_coef_(int b) { return std::exchange(State<I>::memo_print_coef, b); }

template <class I> void PolyOps<I>::ntl_factor(T *, Boolean) { Fatal("NTL not compiled\n"); }

} // namespace dmp
