// Bodies of the printing, channel and raw-exchange family (dmp/io.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "pelk/runtime/GFC_io.h"
#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/dmp/adapters.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/io.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"

namespace dmp {

// The monomial type's printers and channel forms.
template <class M> struct MonoIo;
// Each static forwards to the free function whose name ends in the pasted type suffix. Another
// monomial type needs that whole set of functions, the two extra variable counts and one more
// DMP_MONO_IO line. Generic code then reaches them through I::M without naming the type.
#define DMP_MONO_IO(Ty)                                                                                      \
  template <> struct MonoIo<Mono##Ty> {                                                                      \
    static void fortran(Fortran_Print p, const uint64_t *m) { fortran_##Ty(p, m); }                          \
    static void tex(Tex_Print p, const uint64_t *m) { tex_##Ty(p, m); }                                      \
    static void dravo(Fortran_Print p, const uint64_t *m) { dravo_##Ty(p, m); }                              \
    static void zpretty(Basic_Print p, const uint64_t *m) { zpretty_##Ty(p, m); }                            \
    static void out(BUS &bus, const uint64_t *m) { out_##Ty(bus, m); }                                       \
    static void out_protocol(BUS &bus, const uint64_t *m, Boolean d) { out_protocol_##Ty(bus, m, d); }       \
    static void out_domain(BUS &bus) { out_domain_protocol_##Ty(bus); }                                      \
    static unsigned extra_begin() { return extra_nb_vars_##Ty; }                                             \
    static unsigned extra_end() { return extra_nb_end_vars_##Ty; }                                           \
  };
DMP_MONO_IO(BigDexp)
DMP_MONO_IO(BigLexp)
DMP_MONO_IO(DRLDRL)
#undef DMP_MONO_IO

// The coefficient domain seen as residues, one per prime, with its channel forms.
template <class C> struct CoefIo;

// Both specialisations offer the same residue view, so generic loops run over count() and compare
// with prime(i). The constexpr vector flag selects branches under if constexpr, which keeps code
// valid for one coefficient type from being compiled for the other.
template <> struct CoefIo<CoefVGF> {
  static constexpr bool vector = true;
  static unsigned count() { return size_of_vectors; }
  static uint32_t prime(unsigned i) { return VGF::_prime[i]; }
  static uint32_t get(VGF c, unsigned i) { return c[i]; }
  static VGF make() { return new_Implement_VGF(); }
  // put stores in place. The code here applies it only to a coefficient fresh from make(), so no
  // coefficient already held by a term is changed.
  static void put(VGF &c, unsigned i, uint32_t r) { c[i] = r; }
  static void fortran(Fortran_Print p, VGF c) { p << c; }
  static void out(BUS &bus, VGF c) { out_VGF(bus, c); }
  static void out_protocol(BUS &bus, VGF c) { out_protocol_VGF(bus, c); }
  static void out_domain(BUS &bus) { out_domain_protocol_VGF(bus); }
  // The body after the MSG_PELK_RAW tag: the count, then the residues.
  static VGF read(BUS &bus) {
    int32_t count = 0;
    bus.lirei(&count, 4);
    VGF c{nullptr};
    LIRE_VGF(bus, c, count);
    return c;
  }
};

// With one prime the coefficient is its own residue: count() is 1, the index is ignored and put
// replaces the caller's variable through the reference.
template <> struct CoefIo<CoefGFC> {
  static constexpr bool vector = false;
  static unsigned count() { return 1; }
  static uint32_t prime(unsigned) { return static_cast<uint32_t>(MAGIC); }
  static uint32_t get(uint32_t c, unsigned) { return c; }
  static uint32_t make() { return 0; }
  static void put(uint32_t &c, unsigned, uint32_t r) { c = r; }
  static void fortran(Fortran_Print p, uint32_t c) { p << c; }
  static void out(BUS &bus, uint32_t c) { out_GFC(bus, c); }
  static void out_protocol(BUS &bus, uint32_t c) { out_protocol_GFC(bus, c); }
  static void out_domain(BUS &bus) { out_domain_protocol_GFC(bus); }
  // The body after the MSG_PELK_GF tag: one signed word, reduced.
  static uint32_t read(BUS &bus) {
    uint32_t c = 0;
    return read_QFGFC(bus, c);
  }
};

namespace io_detail {

template <class I> using CI = CoefIo<typename I::C>;
template <class I> using MI = MonoIo<typename I::M>;

// Tests for 1, or for minus one when minus_one is set, in every residue at once. With primes 7 and
// 11, <6 10> is minus one, but <6 6> is not, because 6 is only 7 - 1.
template <class I> bool all_residues(typename I::C::Coef c, bool minus_one) {
  for (unsigned i = 0; i < CI<I>::count(); ++i)
    if (CI<I>::get(c, i) != (minus_one ? CI<I>::prime(i) - 1 : 1u))
      return false;
  return true;
}

// A vector is zero only when every residue is: <0 3> is a nonzero coefficient, and read() keeps
// its term.
template <class I> bool is_zero(typename I::C::Coef c) {
  for (unsigned i = 0; i < CI<I>::count(); ++i)
    if (CI<I>::get(c, i) != 0)
      return false;
  return true;
}

template <class I> bool is_constant(const Term<I> *t) { return I::M::is_one(mono(t)); }

// A residue vector "<r1 r2 ...>" (vectors) or the residue as a signed number (one prime).
template <class I> void basic_coef(Basic_Print p, typename I::C::Coef c) {
  if constexpr (CI<I>::vector) {
    p << "<";
    for (unsigned i = 0; i < CI<I>::count(); ++i) {
      if (i)
        p << " ";
      p << CI<I>::get(c, i);
    }
    p << ">";
  } else {
    p << static_cast<int>(c);
  }
}

template <class I> void dravo_coef(Fortran_Print p, typename I::C::Coef c) {
  if constexpr (CI<I>::vector)
    CI<I>::fortran(p, c);
  else
    p << static_cast<int>(c);
}

// The terms of a headed polynomial; a missing one (no header either) is zero.
template <class I> Term<I> *body(Term<I> *headed) { return headed ? headed->next : nullptr; }

// The elements "open e1 sep e2 ... close", or `empty` for none.
template <class P, class N, class F>
P sequence(P p, N *l, const char *empty, const char *open, const char *sep, const char *close, F each) {
  // An empty list returns its own text before the opening mark is written, since "NIL" in Lisp is
  // not the pair of delimiters around nothing.
  if (!l)
    return p << empty;
  p << open;
  // N::elt gives the polynomial of a list cell or the inner list of a list-of-lists cell, so one
  // loop serves both. The separator goes before each element but the first, which leaves none
  // trailing.
  for (N *n = l; n; n = n->next) {
    if (n != l)
      p << sep;
    each(p, N::elt(n));
  }
  return p << close;
}

// The global printer, refused when the library has not opened its stream.
template <class P> P opened(P p, const char *which) {
  // The check comes before anything is written through p, since callers such as fsee2 pass a
  // global printer that may still have no stream.
  if (p.stream == nullptr)
    Fatal("Printer %s used before the library start-up\n", which);
  return p;
}

} // namespace io_detail

// ---- Fortran ------------------------------------------------------------------------------------

namespace io_detail {

// pseudo: every coefficient goes through fortran_pseudo_rational with d.
template <class I>
Fortran_Print fortran_terms(Fortran_Print p, Term<I> *q, bool pseudo, typename I::C::Coef d) {
  using Coef = typename I::C::Coef;
  if (!q)
    return p << "0";
  // This per-instantiation flag turns coefficient printing off. A term then shows its monomial
  // alone, and a constant term, which has no monomial text, shows "?".
  const bool coefs = State<I>::memo_print_coef != 0;
  // The leading coefficient is the common reference for the whole polynomial under
  // want_rational_output. It is taken once, before the loop, so that every term is converted
  // against the same value.
  const Coef first = q->coef;
  // An explicit d from pseudo_rational_fortran wins over the global rational option. The residues
  // are printed as they are only when neither applies.
  auto coef = [&](Coef c) {
    if (pseudo)
      fortran_pseudo_rational(p, c, d);
    else if (want_rational_output)
      fortran_pseudo_rational(p, c, first);
    else
      CI<I>::fortran(p, c);
  };
  for (Term<I> *t = q; t; t = t->next) {
    if (t != q)
      p << "+";
    // Constants are handled apart because a coefficient of 1 is left out before a monomial but
    // must be written when it stands alone: x + 1 would otherwise lose its last term.
    if (is_constant(t)) {
      if (coefs)
        coef(t->coef);
      else
        p << "?";
      continue;
    }
    // With coefficients on, a factor of 1 is skipped unless the pseudo-rational or Maple form
    // wants it written. With coefficients off, want_raw_output alone can still bring the factor
    // back.
    const bool with_coef =
        coefs ? pseudo || want_Maple_output || !all_residues<I>(t->coef, false) : want_raw_output != 0;
    if (with_coef) {
      coef(t->coef);
      p << "*";
    }
    MI<I>::fortran(p, mono(t));
  }
  return p;
}

} // namespace io_detail

template <class I> Fortran_Print Io<I>::fortran(Fortran_Print p, T *q) {
  return io_detail::fortran_terms<I>(p, q, false, Coef{});
}
template <class I> Fortran_Print Io<I>::pseudo_rational_fortran(Fortran_Print p, T *q, Coef d) {
  return io_detail::fortran_terms<I>(p, q, true, d);
}
template <class I> Fortran_Print Io<I>::fortran(Fortran_Print p, L *l) {
  return io_detail::sequence(p, l, "[]", "[", ",", "]", [](Fortran_Print o, T *q) { fortran(o, q); });
}
template <class I> Fortran_Print Io<I>::fortran(Fortran_Print p, LL *ll) {
  return io_detail::sequence(p, ll, "[]", "[", ",", "]", [](Fortran_Print o, L *l) { fortran(o, l); });
}

template <class I> void Io<I>::fsee2(T *q) { fortran(io_detail::opened(Fortran, "Fortran"), q) << "\n"; }
template <class I> void Io<I>::fsee1(L *l) { fortran(io_detail::opened(Fortran, "Fortran"), l) << "\n"; }
template <class I> void Io<I>::fortran_List_List(LL *ll) {
  fortran(io_detail::opened(Fortran, "Fortran"), ll) << "\n";
}

// ---- Dravo --------------------------------------------------------------------------------------

template <class I> Dravo_Print Io<I>::dravo(Dravo_Print p, T *q) {
  if (!q)
    return p << "{}";
  const bool coefs = State<I>::memo_print_coef != 0;
  p << "{";
  for (T *t = q; t; t = t->next) {
    if (t != q)
      p << ",";
    if (io_detail::is_constant(t)) {
      if (coefs)
        io_detail::dravo_coef<I>(p, t->coef);
      else
        p << "?";
      continue;
    }
    // Unlike the Fortran form, a coefficient of 1 is written too, and no "*" stands between the
    // coefficient and the monomial.
    if (coefs)
      io_detail::dravo_coef<I>(p, t->coef);
    io_detail::MI<I>::dravo(p, mono(t));
  }
  return p << "}";
}
template <class I> Dravo_Print Io<I>::dravo(Dravo_Print p, L *l) {
  return io_detail::sequence(p, l, "{}", "{", " , ", "}", [](Dravo_Print o, T *q) { dravo(o, q); });
}
template <class I> Dravo_Print Io<I>::dravo(Dravo_Print p, LL *ll) {
  return io_detail::sequence(p, ll, "{}", "{", " , ", "}", [](Dravo_Print o, L *l) { dravo(o, l); });
}

// ---- Three-line printer -------------------------------------------------------------------------

template <class I> Basic_Print Io<I>::basic(Basic_Print p, T *q) {
  if (!q)
    return p << "0";
  for (T *t = q; t; t = t->next) {
    // The separator depends on the coefficient of the term about to be printed: a zero one gets no
    // "+ " in front.
    if (t != q && !io_detail::is_zero<I>(t->coef))
      p << "+ ";
    if (io_detail::is_constant(t)) {
      io_detail::basic_coef<I>(p, t->coef);
      continue;
    }
    // Minus one is tested before one and shortens to a sign, while one prints nothing. Modulo 7,
    // coefficient 6 gives "- " and the monomial, 1 gives the monomial alone, and 3 is written out.
    if (io_detail::all_residues<I>(t->coef, true))
      p << "- ";
    else if (!io_detail::all_residues<I>(t->coef, false))
      io_detail::basic_coef<I>(p, t->coef);
    io_detail::MI<I>::zpretty(p, mono(t));
  }
  return p;
}
template <class I> Basic_Print Io<I>::basic(Basic_Print p, L *l) {
  return io_detail::sequence(p, l, "[]", "[", ",", "]", [](Basic_Print o, T *q) { basic(o, q); });
}
template <class I> Basic_Print Io<I>::basic(Basic_Print p, LL *ll) {
  return io_detail::sequence(p, ll, "[]", "[", ",", "]", [](Basic_Print o, L *l) { basic(o, l); });
}
// Each element starts with a header cell that is not a term. body() steps over it, so a header
// with nothing after it prints as zero.
template <class I> Basic_Print Io<I>::basic(Basic_Print p, G g) {
  return io_detail::sequence(p, g.list, "[]", "[", " , ", "]",
                             [](Basic_Print o, T *h) { basic(o, io_detail::body(h)); });
}
template <class I> void Io<I>::see2(T *q) { basic(Pretty, q) << '\n'; }
template <class I> void Io<I>::see1(L *l) { basic(Pretty, l) << '\n'; }
template <class I> void Io<I>::pretty_List(L *l) { basic(Pretty, l); }

// ---- TeX and Lisp -------------------------------------------------------------------------------

template <class I> Tex_Print Io<I>::tex(Tex_Print p, T *q) {
  p << SPECIAL_MATH;
  if (!q)
    p << "0";
  else if (io_detail::is_constant(q))
    p << "1";
  else
    io_detail::MI<I>::tex(p, mono(q));
  if (q)
    p << " + ...";
  return p << SPECIAL_MATH;
}

namespace io_detail {
template <class I> void lisp_term(Lisp_Print p, Term<I> *t) {
  p << "#(";
  for (unsigned i = 0; i < CI<I>::count(); ++i)
    p << static_cast<unsigned>(CI<I>::get(t->coef, i));
  p << " ";
  // Every exponent is written, zeros included, so the position identifies the variable. With three
  // variables, the square of the first times the third gives "2 0 1 ".
  for (unsigned i = 0; i < I::M::nb_var(); ++i)
    p << I::M::get(mono(t), i) << " ";
  p << ")";
}
} // namespace io_detail

template <class I> void Io<I>::lisp_monom(T *q) {
  if (q)
    io_detail::lisp_term(Lisp_Print{}, q);
}
template <class I> Lisp_Print Io<I>::lisp(Lisp_Print p, T *q) {
  if (!q)
    return p << "NIL";
  p << "(";
  for (T *t = q; t; t = t->next) {
    if (t != q)
      p << " ";
    io_detail::lisp_term(p, t);
  }
  return p << ")";
}
template <class I> Lisp_Print Io<I>::lisp(Lisp_Print p, L *l) {
  return io_detail::sequence(p, l, "NIL", "(", " ", ")", [](Lisp_Print o, T *q) { lisp(o, q); });
}
template <class I> Lisp_Print Io<I>::lisp(Lisp_Print p, LL *ll) {
  return io_detail::sequence(p, ll, "NIL", "(", " ", ")", [](Lisp_Print o, L *l) { lisp(o, l); });
}
template <class I> Lisp_Print Io<I>::lisp(Lisp_Print p, G g) {
  return io_detail::sequence(p, g.list, "NIL", "(", " ", ")",
                             [](Lisp_Print o, T *h) { lisp(o, io_detail::body(h)); });
}

// ---- Dense univariate vector --------------------------------------------------------------------

template <class I> void Io<I>::NTL(T *q) {
  // Writes the coefficients from degree 0 upwards with the gaps filled. A polynomial with terms
  // 3x^4, 2x and 5 gives "[ 5 2 0 0 3]", and a null one gives "[ 0]" because d stays 0.
  Fortran_Print p = io_detail::opened(Fortran, "Fortran");
  // The length comes from the largest total degree of any term: under a block order the leading
  // term need not carry it.
  unsigned d = 0;
  int var = -1;
  for (T *t = q; t; t = t->next) {
    d = std::max(d, I::M::degree(mono(t)));
    for (unsigned i = 0; i < I::M::nb_var(); ++i) {
      if (I::M::get(mono(t), i) == 0)
        continue;
      // var holds the one variable seen so far, or -1 before the first. A second variable ends the
      // call before anything is written, so no partial vector reaches the stream.
      if (var >= 0 && unsigned(var) != i) {
        Erreur("NTL form of a polynomial in more than one variable\n");
        return;
      }
      var = int(i);
    }
  }
  // The slot index is the total degree, which identifies a term only because the loop above has
  // established a single variable. Slots left null print as zero.
  std::vector<const T *> at(d + 1, nullptr);
  for (T *t = q; t; t = t->next)
    at[I::M::degree(mono(t))] = t;
  Coef zero = io_detail::CI<I>::make();
  for (unsigned i = 0; i < io_detail::CI<I>::count(); ++i)
    io_detail::CI<I>::put(zero, i, 0);
  p << "[";
  for (const T *t : at) {
    p << " ";
    io_detail::CI<I>::fortran(p, t ? t->coef : zero);
  }
  p << "]\n";
}
template <class I> void Io<I>::NTL_List(L *l) {
  for (; l; l = l->next)
    NTL(l->poly);
}

// ---- Channel forms ------------------------------------------------------------------------------

template <class I> void Io<I>::out_domain_protocol(BUS &bus) {
  io_detail::MI<I>::out_domain(bus);
  io_detail::CI<I>::out_domain(bus);
}

template <class I> void Io<I>::out(BUS &bus, T *q) {
  // Zero has no term to carry the last-term tag, so it needs a message of its own.
  if (!q) {
    bus << MSG_PELK_NIL;
    return;
  }
  for (T *t = q; t; t = t->next) {
    // The tag precedes its term, so the writer looks ahead at t->next. The reader learns from
    // MSG_PELK_LAST_GDMP that one more term follows and then the polynomial ends, so no count is
    // sent.
    bus << (t->next ? MSG_PELK_GDMP : MSG_PELK_LAST_GDMP);
    io_detail::CI<I>::out(bus, t->coef);
    io_detail::MI<I>::out(bus, mono(t));
  }
}
template <class I> void Io<I>::out(BUS &bus, L *l) {
  bus << MSG_PELK_Begin;
  for (; l; l = l->next)
    out(bus, l->poly);
  bus << MSG_PELK_End;
}
template <class I> void Io<I>::out(BUS &bus, LL *ll) {
  bus << MSG_PELK_Begin;
  for (; ll; ll = ll->next)
    out(bus, ll->list);
  bus << MSG_PELK_End;
}

template <class I> void Io<I>::out_protocol(BUS &bus, T *q, Boolean drop_last) {
  // This word is written even before a zero polynomial. It tells read() to build the result by
  // addition, so the receiver does not rely on the order in which the terms were sent.
  bus << MSG_PELK_NEED_SORT;
  if (!q) {
    bus << MSG_PELK_NIL;
    return;
  }
  for (T *t = q; t; t = t->next) {
    bus << (t->next ? MSG_PELK_GDMP : MSG_PELK_LAST_GDMP);
    io_detail::CI<I>::out_protocol(bus, t->coef);
    io_detail::MI<I>::out_protocol(bus, mono(t), drop_last);
  }
}
template <class I> void Io<I>::out_protocol(BUS &bus, L *l, Boolean drop_last) {
  bus << MSG_PELK_Begin;
  for (; l; l = l->next)
    out_protocol(bus, l->poly, drop_last);
  bus << MSG_PELK_End;
}
// Inner lists always carry every exponent.
template <class I> void Io<I>::out_protocol(BUS &bus, LL *ll, Boolean) {
  bus << MSG_PELK_Begin;
  for (; ll; ll = ll->next)
    out_protocol(bus, ll->list, 0);
  bus << MSG_PELK_End;
}

template <class I> Term<I> *Io<I>::lire(BUS &bus) {
  // A channel may hold polynomials before any variables were set (a protocol file that does not
  // start with its set-up): there is no term pool to read them into yet.
  if (State<I>::last_Objet == 0)
    Fatal("read_%s: a polynomial arrives before the variables are set\n", I::name);
  bus.next_word("a polynomial"); // the coefficient tag, not tested
  T *t = Pool<T>::new_();
  t->next = nullptr;
  t->coef = io_detail::CI<I>::read(bus);
  bus.next_word("a polynomial"); // MSG_PELK_DIRPCAT, not tested
  I::M::one(mono(t));
  // Only the variables between the extra leading and extra trailing ones travel on the channel.
  // With 6 variables, 1 extra in front and 2 at the end, k is 3 and the exponents land in
  // variables 1 to 3. The others keep the exponent 0 given by one().
  const unsigned n = I::M::nb_var(), from = io_detail::MI<I>::extra_begin();
  const unsigned skip = from + io_detail::MI<I>::extra_end();
  // The comparison keeps the unsigned subtraction from wrapping to a huge count when the extra
  // variables take up all of n.
  const unsigned k = n > skip ? n - skip : 0;
  uint16_t e[monomial_common::max_nb_var];
  // Exponents are 16-bit words, hence two bytes for each of the k values.
  bus.lires(e, int(2 * k));
  for (unsigned i = 0; i < k; ++i)
    I::M::set(mono(t), e[i], from + i);
  return t;
}

template <class I> Term<I> *Io<I>::read(BUS &bus, Messages m) {
  // After MSG_PELK_NEED_SORT the next word is the real first tag, either nil or a term tag.
  // Without it, m is already that tag and the terms are linked in arriving order.
  const bool sum = m == MSG_PELK_NEED_SORT;
  if (sum)
    m = bus.next_word("a polynomial");
  // A polynomial written as zero.
  if (m == MSG_PELK_NIL)
    return nullptr;
  T *head = nullptr, **tail = &head;
  for (;;) {
    T *t = lire(bus);
    if (io_detail::is_zero<I>(t->coef)) {
      Pool<T>::kill_(t);
    } else if (sum) {
      // The single term is added to the result so far, so arrival order does not matter. add_dd
      // may return a new head, which is why tail is used only on the other path.
      head = Arith<I>::add_dd(head, t);
    } else {
      *tail = t;
      tail = &t->next;
    }
    // m is still the tag that came before the term just read, so the test belongs after lire():
    // the term marked as last is kept.
    if (m == MSG_PELK_LAST_GDMP || m == MSG_PELK_QUIT)
      break;
    m = bus.next_word("a polynomial");
  }
  return head;
}

template <class I> ListNode<I> *Io<I>::read_List(BUS &bus) {
  L *head = nullptr, **tail = &head;
  // A list whose end does not arrive is refused whole: its first polynomials are not the request.
  for (Messages m; m = bus.next_word("a list"), m != MSG_PELK_End && m != MSG_PELK_QUIT;) {
    L *n = Pool<L>::new_();
    // The word already taken from the channel is handed on, because it is the polynomial's first
    // tag. A zero polynomial still gets its cell, with a null poly, so positions in the list are
    // preserved.
    n->poly = read(bus, m);
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
  }
  return head;
}

template <class I> ListListNode<I> *Io<I>::read_List_List(BUS &bus) {
  LL *head = nullptr, **tail = &head;
  // The word read here opens the inner list and is not examined further. read_List consumes
  // everything up to the inner end tag, so an end tag seen by this loop closes the outer list.
  for (Messages m; m = bus.next_word("a list of lists"), m != MSG_PELK_End && m != MSG_PELK_QUIT;) {
    LL *n = Pool<LL>::new_();
    n->list = read_List(bus);
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
  }
  return head;
}

// ---- Raw exchange -------------------------------------------------------------------------------

namespace io_detail {
// exps must hold one entry for every variable, extra ones included, unlike the channel form. The
// coefficient is stored as given: raw callers reduce it first, and no zero test is made.
template <class I, class E> Term<I> *raw_term(const E *exps, typename I::C::Coef c) {
  Term<I> *t = Pool<Term<I>>::new_();
  t->next = nullptr;
  t->coef = c;
  I::M::one(mono(t));
  for (unsigned i = 0; i < I::M::nb_var(); ++i)
    I::M::set(mono(t), exps[i], i);
  return t;
}
} // namespace io_detail

template <class I> Term<I> *Io<I>::monom_raw(const uint16_t *exps, const uint32_t *residues, unsigned k) {
  using CI = io_detail::CI<I>;
  if constexpr (CI::vector) {
    // Fewer residues than primes are accepted and the rest become 0: two residues for vectors of
    // three leave the third at 0. Extra ones are refused, since there is no prime to match them.
    if (k > CI::count())
      Fatal("monom_raw_%s: %u residues for vectors of %u\n", I::name, k, CI::count());
  } else {
    // The caller's k is ignored for a single prime: exactly residues[0] is read, so the array must
    // have at least one entry.
    k = 1;
  }
  Coef c = CI::make();
  // Residues come reduced from the engine: the division is paid only for one that is not.
  for (unsigned i = 0; i < CI::count(); ++i) {
    const uint32_t r = i < k ? residues[i] : 0, p = CI::prime(i);
    CI::put(c, i, r < p ? r : r % p);
  }
  return io_detail::raw_term<I>(exps, c);
}

namespace io_detail {
// Spreads one integer over all the primes. The value 12 with primes 5 and 7 becomes <2 5>.
template <class I, class E> Term<I> *raw_value(const E *exps, uint32_t value) {
  typename I::C::Coef c = CI<I>::make();
  for (unsigned i = 0; i < CI<I>::count(); ++i)
    CI<I>::put(c, i, value % CI<I>::prime(i));
  return raw_term<I>(exps, c);
}
} // namespace io_detail

template <class I> Term<I> *Io<I>::monom_raw(const uint16_t *exps, uint32_t value) {
  return io_detail::raw_value<I>(exps, value);
}
template <class I> Term<I> *Io<I>::monom_raw(const uint8_t *exps, uint32_t value) {
  return io_detail::raw_value<I>(exps, value);
}

// Takes a coefficient that is already built and stores it without reducing it, so its residues
// must already lie below their primes.
template <class I> Term<I> *Io<I>::monom_raw_handle(const uint16_t *exps, Coef c) {
  return io_detail::raw_term<I>(exps, c);
}

// The detached first cell goes back to the pool: its handle is the caller's now.
template <class I> void Io<I>::extract_raw_first(L *l, uint16_t *exps, Coef &c) {
  // With nothing to extract, exps and c are left untouched, so a caller must check for a term
  // beforehand to tell the cases apart.
  if (!l || !l->poly)
    return;
  T *t = l->poly;
  // Only the term is detached. The list cell stays in place, and its poly becomes null once the
  // last term has been taken.
  l->poly = t->next;
  c = t->coef;
  for (unsigned i = 0; i < I::M::nb_var(); ++i)
    exps[i] = static_cast<uint16_t>(I::M::get(mono(t), i));
  Pool<T>::kill_(t);
}

} // namespace dmp

namespace dmp {

namespace io_detail {

// The monomials outside the ideal of the leading monomials of l, in decreasing term order, as term
// cells (coefficients unset). Empty when some variable has no pure power among the leading
// monomials: the quotient is then not finite.
template <class I> std::vector<Term<I> *> staircase(ListNode<I> *l, bool &finite) {
  using M = typename I::M;
  const unsigned n = M::nb_var();
  // bound[i] is the smallest pure power of variable i among the leading monomials, with 0 meaning
  // none seen. Leading x^5 and x^3 leave 3, since any exponent from 3 up is already in the ideal.
  std::vector<unsigned> bound(n, 0);
  for (ListNode<I> *b = l; b; b = b->next) {
    if (!b->poly)
      continue;
    const auto *m = mono(b->poly);
    // var starts at n for "no variable yet" and becomes n + 1 once a second one appears. Both fail
    // the var < n test below, so only pure powers set a bound.
    unsigned var = n, e = 0;
    for (unsigned i = 0; i < n; ++i)
      if (const unsigned x = M::get(m, i); x != 0) {
        if (var != n) {
          var = n + 1;
          break;
        }
        var = i, e = x;
      }
    if (var < n && (bound[var] == 0 || e < bound[var]))
      bound[var] = e;
  }
  std::vector<Term<I> *> s;
  finite = true;
  for (unsigned i = 0; i < n; ++i)
    finite = finite && bound[i] != 0;
  if (!finite)
    return s;
  std::vector<unsigned> e(n, 0);
  // Enumerates the box of exponents below the bounds and keeps what no leading monomial divides.
  // With x^2, y^3 and xy as leading monomials, 6 candidates are tried and 1, x, y and y^2 remain.
  for (;;) {
    Term<I> *t = Pool<Term<I>>::new_();
    t->next = nullptr;
    M::one(mono(t));
    for (unsigned i = 0; i < n; ++i)
      M::set(mono(t), e[i], i);
    bool inside = false;
    for (ListNode<I> *b = l; b && !inside; b = b->next)
      inside = b->poly && M::divides(mono(b->poly), mono(t));
    if (inside)
      Pool<Term<I>>::kill_(t);
    else
      s.push_back(t);
    // Counts like an odometer with variable 0 fastest: a digit that reaches its bound returns to 0
    // and carries. Bounds 2 and 3 give (0,0), (1,0), (0,1) and so on to (1,2), and the next carry
    // runs past the last variable and ends the loop.
    unsigned i = 0;
    while (i < n && ++e[i] == bound[i])
      e[i++] = 0;
    if (i == n)
      break;
  }
  // The enumeration order is not the term order. basis() walks this vector in step with
  // polynomials in decreasing order, so the sort is required.
  std::sort(s.begin(), s.end(), [](Term<I> *a, Term<I> *b) { return M::compare(mono(a), mono(b)) > 0; });
  return s;
}

template <class I> void prep_exponents(FILE *f, const Term<I> *t) {
  for (unsigned i = 0; i < I::M::nb_var(); ++i)
    std::fprintf(f, "%d ", int(I::M::get(mono(t), i)));
  std::fprintf(f, "\n");
}

// "%u" for one prime, "<r1 r2 ...>" for vectors; negated when asked.
template <class I> void prep_coef(FILE *f, typename I::C::Coef c, bool negate) {
  // Zero is left alone when negating, because prime - 0 would not be a reduced residue. Modulo 7,
  // 3 becomes 4 and 0 stays 0.
  auto r = [&](unsigned i) {
    const uint32_t x = CI<I>::get(c, i);
    return negate && x != 0 ? CI<I>::prime(i) - x : x;
  };
  if constexpr (CI<I>::vector) {
    std::fprintf(f, "<");
    for (unsigned i = 0; i < CI<I>::count(); ++i)
      std::fprintf(f, i ? " %u" : "%u", r(i));
    std::fprintf(f, ">");
  } else {
    std::fprintf(f, "%u", r(0));
  }
}

} // namespace io_detail

template <class I> void Preparation<I>::basis(ListNode<I> *l) {
  FILE *f = io_detail::opened(Lib, "Lib").stream;
  std::fprintf(f, "%% nombre de variables:\n%d\n", int(I::M::nb_var()));
  bool finite = false;
  std::vector<Term<I> *> s = io_detail::staircase<I>(l, finite);
  // staircase() creates no cells when the quotient is not finite, so this early return has nothing
  // to give back to the pool.
  if (!finite) {
    Erreur("Preparation of a basis whose quotient is not finite\n");
    return;
  }
  std::fprintf(f, "%% dimension:\n%u\n", unsigned(s.size()));
  std::fprintf(f, "%% base du quotient (a lire a l'envers)\n");
  for (Term<I> *t : s)
    io_detail::prep_exponents<I>(f, t);
  std::fprintf(f, "%% nombre de polynomes dans la base de groebner:\n%d\n", int(Pool<ListNode<I>>::size_(l)));
  std::fprintf(f, "%% format base\n%%  coef\n%%  exposant\n%%  vecteur\n");
  for (ListNode<I> *b = l; b; b = b->next) {
    Term<I> *g = b->poly;
    if (!g)
      continue;
    // The leading coefficient is negated and the tail is not: if c*m + tail is zero in the
    // quotient, then -c*m equals the tail, which is the vector written below.
    io_detail::prep_coef<I>(f, g->coef, true);
    std::fprintf(f, "\n");
    io_detail::prep_exponents<I>(f, g);
    std::fprintf(f, "[");
    Term<I> *t = g->next;
    // t advances only on a match, so this relies on the tail being in decreasing order with all
    // its monomials in s. For s = y, x, 1 and tail 3x + 5 the line is [0,3,5]. The loop stops when
    // the tail runs out, so trailing zeros are not written: a tail of 3x alone gives [0,3].
    for (std::size_t k = 0; k < s.size() && t; ++k) {
      if (k)
        std::fprintf(f, ",");
      if (I::M::eq(mono(t), mono(s[k]))) {
        io_detail::prep_coef<I>(f, t->coef, false);
        t = t->next;
      } else {
        std::fprintf(f, "0");
      }
    }
    std::fprintf(f, "]\n");
  }
  // The quotient monomials were taken from the pool for this description only, so they are
  // released here. The polynomials of l are left as they were.
  for (Term<I> *t : s)
    Pool<Term<I>>::kill_(t);
}

template <class I> void Preparation<I>::bases(ListListNode<I> *ll) {
  FILE *f = io_detail::opened(Lib, "Lib").stream;
  std::fprintf(f, "%% nombre de bases de Groebner:\n%d\n", int(Pool<ListListNode<I>>::size_(ll)));
  unsigned k = 0;
  // Bases are numbered from 1. When basis() gives up on one of them it simply returns, and the
  // loop goes on to the next.
  for (; ll; ll = ll->next) {
    std::fprintf(f, "%% %u ieme base:\n", ++k);
    basis(ll->list);
  }
  std::fprintf(f, "%% fin de la liste\n");
}

} // namespace dmp
