// The named interface of an instantiation, one X-macro list per family (see dmp/dmp.h).
//
// An entry is X(how, ret, op, P, params, gen, args):
//   how     H: defined inline in the instantiation's header (hot, trivial); C: declared in the
//           header, defined in the instantiation's .cpp;
//   op, P   the name is op ## P ## "DMP__" ## DMP_M ## "__" ## DMP_C (P is the pool or list part:
//           empty, List_, List_List_ or Statistiques_);
//   params  the parenthesised parameter list, args the arguments passed on to gen, the generic body.
// The expanders are DMP_DECLARE (instance.h), DMP_DEFINE (instance_defs.h) and DMP_FACADE (the
// api_ struct, whose members are named op ## P). The lists read DMP_M and DMP_C only when they are
// expanded, so one translation unit may expand them for several instantiations in turn.
#pragma once

// Operands of ## are pasted exactly as spelled, without being macro-expanded first. Called
// directly with DMP_C this would yield a name ending in the letters DMP_C, so callers that pass
// macros have to go through DMP_CAT.
#define DMP_CAT_(a, b) a##b
// The extra level lets a and b be expanded before the paste. With DMP_C defined as VGF,
// DMP_CAT(DMP_ZONED_, DMP_C) becomes DMP_CAT_(DMP_ZONED_, VGF), then DMP_ZONED_VGF, which is
// rescanned and replaced by 1. Calls may nest, as in DMP_COERCE, because the inner call is fully
// expanded while it is still an argument of the outer one.
#define DMP_CAT(a, b) DMP_CAT_(a, b)
// The # operator also takes its argument unexpanded: DMP_STR_(DMP_C) gives the text "DMP_C",
// whatever DMP_C stands for.
#define DMP_STR_(x) #x
// Expands x before quoting it, so DMP_STR(DMP_C) gives "VGF" when DMP_C is VGF.
#define DMP_STR(x) DMP_STR_(x)

// prefix DMP__ M __ C suffix, for the instantiation being expanded.
#define DMP_NAME__(p, m, c, s) p##DMP__##m##__##c##s
// DMP_M and DMP_C arrive here as macro names and are replaced by their current values before
// DMP_NAME__ pastes them. If the two levels were merged, rest_ would become rest_DMP__DMP_M__DMP_C
// for every instantiation and the names would collide.
#define DMP_NAME_(p, m, c, s) DMP_NAME__(p, m, c, s)
// The fourth argument is deliberately empty: pasting with an empty argument leaves the other
// operand unchanged. With DMP_M as BigDexp and DMP_C as VGF, DMP_N(rest_List_) gives
// rest_List_DMP__BigDexp__VGF.
#define DMP_N(prefix) DMP_NAME_(prefix, DMP_M, DMP_C, )
// For names that continue after the instantiation part: DMP_NS(add_, _dd) gives
// add_DMP__BigDexp__VGF_dd for the same values of DMP_M and DMP_C.
#define DMP_NS(prefix, suffix) DMP_NAME_(prefix, DMP_M, DMP_C, suffix)

// The instantiation's descriptor and record types.
#define DMP_I DMP_N(Inst_)
// Term cell, and at the same time the polynomial type: the families pass a polynomial as a DMP_T
// *. Since the name contains both M and C, pointers of two instantiations are distinct types, and
// this is what lets the shared unsuffixed functions be plain overloads.
#define DMP_T DMP_N(s)
// List node whose element is a DMP_T *, as the List_ expansion of DMP_LIST_FAMILY states.
#define DMP_L DMP_N(sList_)
// Node of a list of lists, whose element is a DMP_L *. It gets the same list functions as DMP_L,
// under the List_List_ name part.
#define DMP_LL DMP_N(sList_List_)
// Statistics record. The type is spelled with Stats_, while its functions and globals carry the
// Statistiques_ part, so the one spelling cannot be derived from the other.
#define DMP_S DMP_N(Stats_)
// Passed by value to the Basic_Print and Lisp_Print operators. Being a type of its own rather than
// a DMP_L *, it selects a different overload from the one for ordinary lists.
#define DMP_G DMP_N(Garb_List_)
// Class holding the generic polynomial bodies for this instantiation. Like the other aliases it is
// expanded at each use, so it follows whatever DMP_M and DMP_C are at that point, and the
// descriptor type must already be declared there.
#define DMP_OPS dmp::PolyOps<DMP_I>
// Coefficient type chosen through the descriptor. Naming a nested type forces PolyOps<DMP_I> to be
// instantiated as a class, so its definition has to be visible before a list mentioning DMP_COEF
// is expanded. No typename is needed because DMP_I names a concrete type.
#define DMP_COEF DMP_OPS::Coef
// Element type of the array that Degree_ returns a pointer to; DMP_MONO is the read-only pointer
// to the same type.
#define DMP_WORD DMP_OPS::Word

// ---- Families ----------------------------------------------------------------------------------

// Every pool (term cells, list nodes, list-of-lists nodes, statistics records); R is its record.
#define DMP_POOL_FAMILY(X, P, R)                                                                             \
  X(C, void, gb_, P, (void), dmp::Pool<R>::gb_, ())                                                          \
  X(C, void, init_Objet_, P, (void), dmp::Pool<R>::init_Objet_, ())                                          \
  DMP_POOL_LIST_FAMILY(X, P, R)

// The members every pool of the system offers whatever its growth and set-up: the polynomial pools
// above and the pools of other packages that reuse dmp::Pool (their grower and set-up have names
// and rules of their own).
#define DMP_POOL_LIST_FAMILY(X, P, R)                                                                        \
  X(C, R *, creat_zone_, P, (unsigned bytes, void *buffer), dmp::Pool<R>::creat_zone_, (bytes, buffer))      \
  X(C, R *, swap_zone_, P, (R * &head), dmp::Pool<R>::swap_zone_, (head))                                    \
  X(H, R *, alloc_, P, (void), dmp::Pool<R>::alloc_, ())                                                     \
  X(H, R *, new_, P, (void), dmp::Pool<R>::new_, ())                                                         \
  X(H, R *, kill_, P, (R * r), dmp::Pool<R>::kill_, (r))                                                     \
  X(H, R *, kill_top_, P, (R * r), dmp::Pool<R>::kill_, (r))                                                 \
  X(H, R *, free_, P, (R * r), dmp::Pool<R>::kill_, (r))                                                     \
  X(C, void, kill_all_, P, (R * r), dmp::Pool<R>::kill_all_, (r))                                            \
  X(C, void, free_all_, P, (R * r), dmp::Pool<R>::free_all_, (r))                                            \
  X(C, R *, append_, P, (R * a, R * b), dmp::Pool<R>::append_, (a, b))                                       \
  X(C, unsigned, size_, P, (R * r), dmp::Pool<R>::size_, (r))                                                \
  X(H, R *, rest_, P, (R * r, unsigned n), dmp::Pool<R>::rest_, (r, n))                                      \
  X(H, R *, rest_, P, (R * r, int n), dmp::Pool<R>::rest_, (r, n))                                           \
  X(C, int, how_much_, P, (void), dmp::Pool<R>::how_much_, ())                                               \
  X(C, R *, merge_boolean_, P, (R * x, R * l, Boolean(*before)(R *, R *)), dmp::Pool<R>::merge_boolean_,     \
    (x, l, before))                                                                                          \
  X(C, R *, trier_, P, (R * s, int (*cmp)(R *, R *)), dmp::Pool<R>::trier_, (s, cmp))                        \
  X(C, R *, trier_boolean_, P, (R * s, Boolean(*before)(R *, R *)), dmp::Pool<R>::trier_boolean_, (s, before))

// Lists (N = list node, E = polynomial) and lists of lists (N = list-of-lists node, E = list).
#define DMP_LIST_FAMILY(X, P, N, E)                                                                          \
  X(H, E, first_, P, (N * l), dmp::Lists<N>::first_, (l))                                                    \
  X(H, N *, rest_, P, (N * l), dmp::Lists<N>::rest_, (l))                                                    \
  X(H, N *, safe_rest_, P, (N * l), dmp::Lists<N>::safe_rest_, (l))                                          \
  X(C, N *, cons_, P, (E e, N * l), dmp::Lists<N>::cons_, (e, l))                                            \
  X(C, N *, concat_, P, (N * a, N * b), dmp::Lists<N>::concat_, (a, b))                                      \
  X(C, N *, reverse_, P, (N * l), dmp::Lists<N>::reverse_, (l))                                              \
  X(C, N *, delete_, P, (E e, N * l), dmp::Lists<N>::delete_, (e, l))                                        \
  X(C, E, elt_, P, (N * l, int i), dmp::Lists<N>::elt_, (l, i))                                              \
  X(C, N *, copy_, P, (N * l), dmp::Lists<N>::copy_all_, (l))                                                \
  X(C, N *, copy_all_, P, (N * l), dmp::Lists<N>::copy_all_, (l))                                            \
  X(C, unsigned, Hash_, P, (N * l, unsigned seed), dmp::Lists<N>::Hash_, (l, seed))                          \
  X(C, void, init_, P, (void), dmp::Lists<N>::init_, ())

// Polynomials, headed polynomials, comparators, set-up (P is empty).
#define DMP_POLY_FAMILY(X, P)                                                                                \
  X(H, DMP_T *, rest_, P, (DMP_T * p), DMP_OPS::rest_, (p))                                                  \
  X(H, DMP_COEF, lc_, P, (DMP_T * p), DMP_OPS::lc_, (p))                                                     \
  X(H, DMP_WORD *, Degree_, P, (DMP_T * p), DMP_OPS::Degree_, (p))                                           \
  X(C, DMP_T *, copy_, P, (DMP_T * p), DMP_OPS::copy_, (p))                                                  \
  X(C, DMP_T *, copy_one_, P, (DMP_T * p), DMP_OPS::copy_one_, (p))                                          \
  X(C, DMP_T *, one_, P, (void), DMP_OPS::one_, ())                                                          \
  X(C, DMP_T *, skel_, P, (DMP_T * p), DMP_OPS::skel_, (p))                                                  \
  X(C, int, size_first_List_, P, (DMP_L * l), DMP_OPS::size_first_List_, (l))                                \
  X(C, Boolean, constante_, P, (DMP_T * p), DMP_OPS::constante_, (p))                                        \
  X(C, int, totalDegree_, P, (DMP_T * p), DMP_OPS::totalDegree_, (p))                                        \
  X(C, int, comp_, P, (DMP_T * a, DMP_T * b), DMP_OPS::comp_, (a, b))                                        \
  X(C, int, comp_rev_, P, (DMP_T * a, DMP_T * b), DMP_OPS::comp_rev_, (a, b))                                \
  X(C, int, comp_lex_, P, (DMP_T * a, DMP_T * b), DMP_OPS::comp_lex_, (a, b))                                \
  X(C, int, comp2_, P, (DMP_T * a, DMP_T * b), DMP_OPS::comp_lex_, (a, b))                                   \
  X(C, int, comp2_, P, (DMP_L * a, DMP_L * b), DMP_OPS::comp2_, (a, b))                                      \
  X(C, int, comp_List_, P, (DMP_L * a, DMP_L * b), DMP_OPS::comp_List_, (a, b))                              \
  X(C, int, comp_rev_List_, P, (DMP_L * a, DMP_L * b), DMP_OPS::comp_rev_List_, (a, b))                      \
  X(C, int, comp_garb_List_, P, (DMP_L * a, DMP_L * b), DMP_OPS::comp_garb_List_, (a, b))                    \
  X(C, int, eq_, P, (DMP_T * a, DMP_T * b), DMP_OPS::eq_, (a, b))                                            \
  X(C, unsigned, Hash_, P, (DMP_T * p, unsigned seed), DMP_OPS::Hash_, (p, seed))                            \
  X(C, DMP_T *, link_one_, P, (DMP_T * p), DMP_OPS::link_one_, (p))                                          \
  X(C, DMP_T *, link_one_, P, (DMP_T * p, unsigned serial), DMP_OPS::link_one_, (p, serial))                 \
  X(C, DMP_T *, find_, P, (unsigned serial, DMP_L *l), DMP_OPS::find_, (serial, l))                          \
  X(C, DMP_T *, find_, P, (unsigned serial, DMP_L *l1, DMP_L *l2), DMP_OPS::find_, (serial, l1, l2))         \
  X(C, DMP_L *, insert_, P, (DMP_T * p, DMP_L * l, int (*cmp)(DMP_T *, DMP_T *)), DMP_OPS::insert_,          \
    (p, l, cmp))                                                                                             \
  X(C, DMP_L *, insert_, P, (DMP_T * p, DMP_L * l), DMP_OPS::insert_, (p, l))                                \
  X(H, void, sentinelle_, P, (void), DMP_OPS::sentinelle_, ())                                               \
  X(H, void, no_sentinelle_, P, (void), DMP_OPS::no_sentinelle_, ())                                         \
  X(C, DMP_S *, copy_one_Statistiques_, P, (DMP_S * s), DMP_OPS::copy_one_Statistiques_, (s))                \
  X(C, DMP_S *, copy_Statistiques_, P, (DMP_S * s), DMP_OPS::copy_Statistiques_, (s))                        \
  X(C, void, init_, P, (void), DMP_OPS::init_, ())                                                           \
  X(C, void, set_, P, (unsigned n, unsigned m, unsigned k), DMP_OPS::set_, (n, m, k))                        \
  X(C, void, inter_info_, P, (void), DMP_OPS::inter_info_, ())                                               \
  X(C, void, fill_, P, (char *buffer, unsigned size, const char *format), DMP_OPS::fill_, (buffer, size, format)) \
  X(C, int, print_coef_, P, (int b), DMP_OPS::print_coef_, (b))                                              \
  X(H, void, minus_link_, P, (DMP_T * p), DMP_OPS::minus_link_, (p))                                         \
  X(H, void, info_factors_, P, (void), DMP_OPS::info_factors_, ())

// Unsuffixed names shared by every instantiation: overloads on the instantiation's pointer types.
// The entry's op is the whole name.
#define DMP_SHARED_FAMILY(X, P)                                                                              \
  X(H, void, integrite, P, (DMP_T * p), DMP_OPS::integrite, (p))                                             \
  X(H, void, integrite, P, (DMP_L * l), DMP_OPS::integrite, (l))                                             \
  X(H, void, integrite_garb, P, (DMP_L * l), DMP_OPS::integrite_garb, (l))                                   \
  X(C, int, size, P, (DMP_T * p), DMP_OPS::size, (p))                                                        \
  X(C, int, size, P, (DMP_L * l), DMP_OPS::size, (l))                                                        \
  X(C, double, estime_log, P, (DMP_T * p), DMP_OPS::estime_log, (p))                                         \
  X(C, double, estime_log, P, (DMP_L * l), DMP_OPS::estime_log, (l))                                         \
  X(C, int, totalDegree, P, (DMP_T * p), DMP_OPS::totalDegree, (p))                                          \
  X(C, void, ntl_factor, P, (DMP_T * p, Boolean b), DMP_OPS::ntl_factor, (p, b))

// Named globals: X(type, op, P, field of dmp::State); each is a reference to the state.
#define DMP_GLOBAL_FAMILY(X)                                                                                 \
  X(DMP_T *, root_, , term.root)                                                                             \
  X(DMP_T *, z_, , term.z)                                                                                   \
  X(unsigned, stat_gb_, , term.stat_gb)                                                                      \
  X(DMP_L *, root_, List_, list.root)                                                                        \
  X(DMP_L *, z_, List_, list.z)                                                                              \
  X(unsigned, stat_gb_, List_, list.stat_gb)                                                                 \
  X(DMP_LL *, root_, List_List_, list_list.root)                                                             \
  X(DMP_LL *, z_, List_List_, list_list.z)                                                                   \
  X(unsigned, stat_gb_, List_List_, list_list.stat_gb)                                                       \
  X(DMP_S *, root_, Statistiques_, stats.root)                                                               \
  X(DMP_S *, z_, Statistiques_, stats.z)                                                                     \
  X(unsigned, stat_gb_, Statistiques_, stats.stat_gb)                                                        \
  X(unsigned, last_Objet_, , last_Objet)                                                                     \
  X(unsigned, MAX_COEF_, , MAX_COEF)                                                                         \
  X(unsigned, gensym_, , gensym)                                                                             \
  X(int, memo_print_coef_, , memo_print_coef)

// Globals whose names every instantiation shares: in the namespace pelk_DMP__M__C.
#define DMP_SHARED_GLOBAL_FAMILY(X)                                                                          \
  X(int, have_sentinelle)                                                                                    \
  X(DMP_L *, old_base)                                                                                       \
  X(char *, info_string)

// Every function family of an instantiation, X for the pasted names, XPLAIN for the shared ones.
#define DMP_ALL_FAMILIES(X, XPLAIN)                                                                          \
  DMP_POOL_FAMILY(X, , DMP_T)                                                                                \
  DMP_POOL_FAMILY(X, List_, DMP_L)                                                                           \
  DMP_POOL_FAMILY(X, List_List_, DMP_LL)                                                                     \
  DMP_POOL_FAMILY(X, Statistiques_, DMP_S)                                                                   \
  DMP_LIST_FAMILY(X, List_, DMP_L, DMP_T *)                                                                  \
  DMP_LIST_FAMILY(X, List_List_, DMP_LL, DMP_L *)                                                            \
  DMP_POLY_FAMILY(X, )                                                                                       \
  DMP_SHARED_FAMILY(XPLAIN, )

// The class templates that hold an instantiation's generic bodies.
#define DMP_BODIES(X)                                                                                        \
  X(dmp::Pool<DMP_T>)                                                                                        \
  X(dmp::Pool<DMP_L>)                                                                                        \
  X(dmp::Pool<DMP_LL>)                                                                                       \
  X(dmp::Pool<DMP_S>)                                                                                        \
  X(dmp::Lists<DMP_L>)                                                                                       \
  X(dmp::Lists<DMP_LL>)                                                                                      \
  X(DMP_OPS)

// ---- Expanders ---------------------------------------------------------------------------------

#define DMP_DECLARE(how, ret, op, P, params, gen, args)                                                      \
  DMP_DECLARE_##how(ret, DMP_N(op##P), params, gen, args)
// Variant for names without an instantiation part: P is dropped and op is used whole, as in int
// size(DMP_T * p). Several instantiations can be declared side by side only while each parameter
// list mentions one of the instantiation's own types; names that fail this test, such as varU,
// have to be expanded inside the instantiation's namespace.
#define DMP_DECLARE_PLAIN(how, ret, op, P, params, gen, args) DMP_DECLARE_##how(ret, op, params, gen, args)
// params and args keep their parentheses, so placing gen before args forms the call. Returning the
// result also works for void entries such as sentinelle_, since C++ allows returning a void
// expression from a void function. An entry type may not contain a comma outside parentheses, or
// the preprocessor would split it into two arguments; the comparator parameters are fine because
// their commas are enclosed.
#define DMP_DECLARE_H(ret, name, params, gen, args)                                                          \
  inline ret name params { return gen args; }
// Only the prototype is emitted; gen and args are discarded. The semicolon belongs to the expander
// because list entries follow each other without separators, and the H form, which ends in a
// function body, needs none.
#define DMP_DECLARE_C(ret, name, params, gen, args) ret name params;

// Must be run over the same lists, with the same DMP_M and DMP_C, as DMP_DECLARE, so that each C
// prototype gets its body. The functions are not inline, hence a second translation unit expanding
// the same instantiation would cause duplicate definitions at link time. The letter in how is
// pasted literally and picks the H or C form.
#define DMP_DEFINE(how, ret, op, P, params, gen, args) DMP_DEFINE_##how(ret, DMP_N(op##P), params, gen, args)
// Counterpart of DMP_DECLARE_PLAIN. It has to be expanded in the same scope as the declaration:
// defining a namespace member such as varU at global scope would create a different function and
// leave the declared one without a body.
#define DMP_DEFINE_PLAIN(how, ret, op, P, params, gen, args) DMP_DEFINE_##how(ret, op, params, gen, args)
// Empty on purpose: the inline body already came from DMP_DECLARE_H in the header, and repeating
// it would be a redefinition. Having an empty form lets one list that mixes H and C entries pass
// through both expanders.
#define DMP_DEFINE_H(ret, name, params, gen, args)
// Emits the forwarding body. The public name and the generic one may differ: the term version of
// comp2_ becomes int comp2_DMP__BigDexp__VGF(...) { return dmp::PolyOps<...>::comp_lex_ (a, b); },
// whereas the list version forwards to PolyOps::comp2_. Changing the behaviour of such an alias
// therefore means changing gen in the entry, not only the generic function that shares its name.
#define DMP_DEFINE_C(ret, name, params, gen, args)                                                           \
  ret name params { return gen args; }

// Static, so callers need no object of the struct. Both H and C entries are handled alike, because
// by this point each has a declared global function. Members overload one another as the globals
// do: rest_List_ exists with one argument from the list family and with a count from the pool
// family. The global declarations must come before the struct, since a qualified name is looked up
// among what has been declared.
#define DMP_FACADE(how, ret, op, P, params, gen, args)                                                       \
  static ret op##P params { return ::DMP_N(op##P) args; }
// The leading :: is essential. Without it the name would find the static member being defined, and
// size(p) would call itself without end. With it, overload resolution runs over the global
// functions, and the pointer type of the argument selects this instantiation's version. An entry
// without such an argument cannot use this form; DMP_FACADE_LOCAL serves those.
#define DMP_FACADE_PLAIN(how, ret, op, P, params, gen, args)                                                 \
  static ret op params { return ::op args; }

// Meant for DMP_BODIES: tells a translation unit not to generate the non-inline members of the
// class itself and to rely on a copy emitted elsewhere. Each class listed there must then be
// instantiated by DMP_TEMPLATE in the program, or calls to those members fail at link time.
#define DMP_EXTERN_TEMPLATE(c) extern template struct c;
// Explicit instantiation emits the members of the class whether or not they are called. A member
// that does not compile for one descriptor therefore breaks that instantiation even if nobody uses
// it. Expand this once per instantiation in the whole program, after the member bodies are
// visible.
#define DMP_TEMPLATE(c) template struct c;

// A reference, not a copy: assigning to root_List_DMP__M__C changes list.root in the state, and
// the generic code sees it at once. Being an inline variable, it may sit in a header included by
// many translation units and still be one entity. The field may be a dotted path such as
// term.root, and type must match that field exactly, since a non-const reference does not bind
// through a conversion.
#define DMP_GLOBAL(type, op, P, field) inline type &DMP_N(op##P) = dmp::State<DMP_I>::field;
// The name carries no M or C, so two instantiations expanded in the same scope would both define
// have_sentinelle and clash. Expansion inside the instantiation's own namespace keeps them apart.
// The reference and the state field share one name, so renaming either means renaming both.
#define DMP_SHARED_GLOBAL(type, name) inline type &name = dmp::State<DMP_I>::name;
// Returns a reference, so the result can be assigned to as well as read: root_List_() = l sets
// list.root in the state. It reaches the state directly rather than through the DMP_GLOBAL
// reference, and both lead to the same storage. Unlike the named globals, these need parentheses
// at each use.
#define DMP_FACADE_GLOBAL(type, op, P, field)                                                                \
  static type &op##P() { return dmp::State<DMP_I>::field; }
// No namespace is needed here as it is for DMP_SHARED_GLOBAL, because the enclosing struct already
// belongs to one instantiation. Again the caller gets the field itself, not a copy of its value.
#define DMP_FACADE_SHARED_GLOBAL(type, name)                                                                 \
  static type &name() { return dmp::State<DMP_I>::name; }

// ---- Arithmetic family (dmp/arith.h) -----------------------------------------------------------
// Entries X(how, ret, op, S, params, gen, args): the name is op ## "DMP__M__C" ## S (S a suffix
// such as _dd), the facade member op ## S. Expanded with DMP_DECLARE_SFX, DMP_DEFINE_SFX and
// DMP_FACADE_SFX.

#define DMP_ARITH dmp::Arith<DMP_I>
// The const applies to the words pointed to, so the arithmetic functions take a monomial they may
// not modify through this pointer. A DMP_WORD * converts to it implicitly, so the result of
// Degree_(p) can be passed as is. The star is part of the macro, and each parameter must repeat
// DMP_MONO. No length travels with the pointer.
#define DMP_MONO const DMP_WORD *
// Coerce_from_VGF_ or Coerce_from_GFC_.
#define DMP_COERCE DMP_CAT(Coerce_from_, DMP_CAT(DMP_C, _))

// The suffix is a separate field because the instantiation part goes in the middle of the name:
// add_ and _dd give add_DMP__M__C_dd, but add__dd, with two underscores, in the facade. Entries
// sharing op and S are overloads and must differ in parameters: the three monom_ entries differ in
// count or in the type of the second argument, and the two reduire_ entries without suffix take
// five and two arguments. In the DMP_COERCE entry op is itself a macro, which limits how the
// expanders may paste it.
#define DMP_ARITH_FAMILY(X)                                                                                  \
  X(C, DMP_T *, add_, _dd, (DMP_T * p, DMP_T * q), DMP_ARITH::add_dd, (p, q))                                \
  X(C, DMP_T *, or_, _dd, (DMP_T * p, DMP_T * q), DMP_ARITH::or_dd, (p, q))                                  \
  X(C, DMP_T *, neg_, _d, (DMP_T * p), DMP_ARITH::neg_d, (p))                                                \
  X(C, DMP_T *, scal_, , (DMP_COEF k, DMP_T * p), DMP_ARITH::scal, (k, p))                                   \
  X(C, DMP_T *, inv_scal_, , (DMP_COEF k, DMP_T * p), DMP_ARITH::inv_scal, (k, p))                           \
  X(C, DMP_T *, copy_scal_, , (DMP_COEF k, DMP_T * p), DMP_ARITH::copy_scal, (k, p))                         \
  X(C, DMP_T *, scal_Monom_, , (DMP_COEF k, DMP_T * t), DMP_ARITH::scal_Monom, (k, t))                       \
  X(C, DMP_T *, dec_, , (DMP_COEF k, DMP_MONO m, DMP_T * p), DMP_ARITH::dec, (k, m, p))                      \
  X(C, DMP_T *, copy_dec_, , (DMP_COEF k, DMP_MONO m, DMP_T * p), DMP_ARITH::copy_dec, (k, m, p))            \
  X(C, DMP_T *, mul_, _dd, (DMP_T * p, DMP_T * q), DMP_ARITH::mul_dd, (p, q))                                \
  X(C, DMP_T *, mult_, _dd, (DMP_T * p, DMP_T * q), DMP_ARITH::mult_dd, (p, q))                              \
  X(C, DMP_T *, mult_, , (DMP_T * p, DMP_T * q), DMP_ARITH::mult, (p, q))                                    \
  X(C, DMP_T *, monom_, , (DMP_MONO m, DMP_COEF k, DMP_T * r), DMP_ARITH::monom, (m, k, r))                  \
  X(C, DMP_T *, monom_, , (DMP_MONO m1, DMP_MONO m2, DMP_COEF k), DMP_ARITH::monom, (m1, m2, k))             \
  X(C, DMP_T *, monom_, , (DMP_MONO m, DMP_COEF k), DMP_ARITH::monom, (m, k))                                \
  X(C, DMP_T *, DMP_COERCE, _d, (DMP_COEF k), DMP_ARITH::Coerce_d, (k))                                      \
  X(C, DMP_T *, shift_, , (DMP_MONO m, DMP_T * p), DMP_ARITH::shift, (m, p))                                 \
  X(C, void, rotate_, _d, (DMP_MONO m, DMP_T * p), DMP_ARITH::rotate_d, (m, p))                              \
  X(C, DMP_T *, rotate_, , (DMP_MONO m, DMP_T * p), DMP_ARITH::rotate, (m, p))                               \
  X(C, DMP_T *, reduire_monic_, , (DMP_T * p, DMP_COEF k, DMP_MONO m, DMP_T * g), DMP_ARITH::reduire_monic,  \
    (p, k, m, g))                                                                                            \
  X(C, DMP_T *, reduire_, , (DMP_COEF a, DMP_T * p, DMP_COEF b, DMP_MONO m, DMP_T * g), DMP_ARITH::reduire,  \
    (a, p, b, m, g))                                                                                         \
  X(C, DMP_T *, reduire_, , (DMP_T * p, DMP_T * g), DMP_ARITH::reduire, (p, g))                              \
  X(C, DMP_T *, reduire_, _nonmonic, (DMP_T * p, DMP_T * g), DMP_ARITH::reduire_nonmonic, (p, g))            \
  X(C, DMP_T *, exquo_, , (DMP_T * p, DMP_L * l), DMP_ARITH::exquo, (p, l))                                  \
  X(C, DMP_T *, gcd_, _dd, (DMP_T * a, DMP_T * b), DMP_ARITH::gcd_dd, (a, b))                                \
  X(C, DMP_T *, hMonic_, , (DMP_T * p), DMP_ARITH::hMonic, (p))                                              \
  X(C, DMP_L *, hMonic_List_, , (DMP_L * l), DMP_ARITH::hMonic_List, (l))                                    \
  X(C, DMP_T *, coeff_, , (DMP_T * p, int i), DMP_ARITH::coeff, (p, i))                                     \
  X(C, DMP_T *, coeff_, , (DMP_T * p), DMP_ARITH::coeff, (p))

// Unsuffixed names of the family, overloaded on the instantiation's types (entry shape of
// DMP_SHARED_FAMILY).
#define DMP_ARITH_SHARED_FAMILY(X, P)                                                                        \
  X(C, DMP_T *, redPo, P, (DMP_T * p, DMP_L * l), DMP_ARITH::redPo, (p, l))                                  \
  X(C, DMP_T *, pseudo_redPo, P, (DMP_T * p, DMP_L * l, DMP_COEF & mult), DMP_ARITH::pseudo_redPo,           \
    (p, l, mult))                                                                                            \
  X(C, DMP_COEF, content, P, (DMP_T * p), DMP_ARITH::content, (p))                                           \
  X(C, DMP_T *, differentiate_d, P, (DMP_T * p, int i), DMP_ARITH::differentiate_d, (p, i))                 \
  X(C, DMP_T *, GSL_form, P, (DMP_T * p, DMP_T * q, int v), DMP_ARITH::GSL_form, (p, q, v))

// Names every instantiation has but that no argument type tells apart: in namespace pelk_DMP__M__C.
#define DMP_ARITH_LOCAL_FAMILY(X, P) X(C, DMP_T *, varU, P, (int a, int b), DMP_ARITH::varU, (a, b))

// Gatherers of the sliding compaction: vector coefficients only (DMP_ZONED).
#define DMP_GLISSER_FAMILY(X)                                                                                \
  X(C, void, glisser_, , (DMP_T * p, Boolean verif), DMP_ARITH::glisser, (p, verif))                         \
  X(C, void, glisser2_, , (DMP_T * p), DMP_ARITH::glisser2, (p))                                             \
  X(C, void, glisser_, , (DMP_COEF & a, DMP_T * p, DMP_T * q), DMP_ARITH::glisser, (a, p, q))                \
  X(C, void, glisser_, , (DMP_COEF & a, DMP_COEF & b, DMP_T * p), DMP_ARITH::glisser, (a, b, p))             \
  X(C, void, glisser_, , (DMP_COEF & a, DMP_COEF & b, DMP_COEF & c3, DMP_T * p, DMP_T * q),                  \
    DMP_ARITH::glisser, (a, b, c3, p, q))                                                                    \
  X(C, void, glisser_List_, , (DMP_L * l), DMP_ARITH::glisser_List, (l))                                     \
  X(C, void, glisser_List_, , (DMP_L * l, Boolean verif), DMP_ARITH::glisser_List, (l, verif))               \
  X(C, void, glisser_List_List_, , (DMP_LL * ll), DMP_ARITH::glisser_List_List, (ll))                        \
  X(C, void, glisser_garb_List_, , (DMP_L * l), DMP_ARITH::glisser_garb_List, (l))

// The tail of the name must equal a value of DMP_C, since DMP_ZONED finds this line by pasting. A
// new value of DMP_C needs its own line here: otherwise the paste yields an undefined identifier,
// which #if silently evaluates as 0.
#define DMP_ZONED_VGF 1
// An explicit 0 rather than no definition, so that DMP_ZONED is a number in ordinary C++
// expressions too, not just in #if. The gatherers of DMP_GLISSER_FAMILY are meant for the
// instantiations where the value is 1.
#define DMP_ZONED_GFC 0
// 1 when the instantiation being expanded has vector coefficients in the bump zones.
#define DMP_ZONED DMP_CAT(DMP_ZONED_, DMP_C)

// Here op goes to DMP_NAME_ as an ordinary argument instead of being pasted on the spot as in
// DMP_DECLARE. That gives DMP_COERCE the chance to expand first, producing
// Coerce_from_VGF_DMP__BigDexp__VGF_d. An immediate op##S would freeze the macro's own name into
// the function name.
#define DMP_DECLARE_SFX(how, ret, op, S, params, gen, args)                                                  \
  DMP_DECLARE_##how(ret, DMP_NAME_(op, DMP_M, DMP_C, S), params, gen, args)
// Builds the name by the same DMP_NAME_ call as the declaration; the two must stay identical,
// because a difference would define an unrelated function and show up only when the declared one
// is linked. The H and C forms are shared with the pool and polynomial families.
#define DMP_DEFINE_SFX(how, ret, op, S, params, gen, args)                                                   \
  DMP_DEFINE_##how(ret, DMP_NAME_(op, DMP_M, DMP_C, S), params, gen, args)
// DMP_CAT is used instead of op##S for the sake of DMP_COERCE: it expands op first, so the member
// is Coerce_from_VGF__d rather than DMP_COERCE_d. With an empty suffix the member is just op, and
// scal_ stays scal_.
#define DMP_FACADE_SFX(how, ret, op, S, params, gen, args)                                                   \
  static ret DMP_CAT(op, S) params { return ::DMP_NAME_(op, DMP_M, DMP_C, S) args; }
// For functions such as varU(int, int), whose arguments are the same for every instantiation. The
// namespace qualifier, for example pelk_DMP__BigDexp__VGF::, does the selecting that the argument
// types cannot do, and also keeps the member from calling itself.
#define DMP_FACADE_LOCAL(how, ret, op, P, params, gen, args)                                                 \
  static ret op params { return DMP_N(pelk_)::op args; }

// ---- Printing, channel and raw-exchange family (dmp/io.h) --------------------------------------
// Entries as in the arithmetic family (name op ## "DMP__M__C" ## S).

#define DMP_IO dmp::Io<DMP_I>
// Names of the form op ## M ## "_" ## C (fsee2_BigDexp_VGF).
#define DMP_MC_(p, m, c) p##m##_##c
// A second naming scheme, without the DMP__ part and with a single underscore between M and C:
// fsee2_, BigDexp and VGF give fsee2_BigDexp_VGF. The additional level is again there to expand
// DMP_M and DMP_C before the paste.
#define DMP_MC(p, m, c) DMP_MC_(p, m, c)

// Several public names share one generic body. fortran_List_ runs the same fsee1 as the debugging
// entry fsee1_, and both spellings of extract_raw_first_List_, with and without _multi, run
// extract_raw_first. The out_ and out_protocol_ names spell out the nesting level, while Io has
// one overloaded name and chooses by pointer type. The two monom_raw_ entries are joined by a
// third from DMP_IO_RAW_FAMILY, so a new overload must be distinct from that one too.
#define DMP_IO_FAMILY(X)                                                                                     \
  X(C, void, fortran_List_, , (DMP_L * l), DMP_IO::fsee1, (l))                                               \
  X(C, void, fortran_List_List_, , (DMP_LL * ll), DMP_IO::fortran_List_List, (ll))                           \
  X(C, void, pretty_List_, , (DMP_L * l), DMP_IO::pretty_List, (l))                                          \
  X(C, void, lisp_monom_, , (DMP_T * p), DMP_IO::lisp_monom, (p))                                            \
  X(C, void, NTL_, , (DMP_T * p), DMP_IO::NTL, (p))                                                          \
  X(C, void, NTL_List_, , (DMP_L * l), DMP_IO::NTL_List, (l))                                                \
  X(C, void, out_domain_protocol_, , (BUS & bus), DMP_IO::out_domain_protocol, (bus))                        \
  X(C, void, out_, , (BUS & bus, DMP_T * p), DMP_IO::out, (bus, p))                                          \
  X(C, void, out_List_, , (BUS & bus, DMP_L * l), DMP_IO::out, (bus, l))                                     \
  X(C, void, out_List_List_, , (BUS & bus, DMP_LL * ll), DMP_IO::out, (bus, ll))                             \
  X(C, void, out_protocol_, , (BUS & bus, DMP_T * p, Boolean b), DMP_IO::out_protocol, (bus, p, b))          \
  X(C, void, out_protocol_List_, , (BUS & bus, DMP_L * l, Boolean b), DMP_IO::out_protocol, (bus, l, b))     \
  X(C, void, out_protocol_List_List_, , (BUS & bus, DMP_LL * ll, Boolean b), DMP_IO::out_protocol,           \
    (bus, ll, b))                                                                                            \
  X(C, DMP_T *, lire_, , (BUS & bus), DMP_IO::lire, (bus))                                                   \
  X(C, DMP_T *, read_, , (BUS & bus, Messages m), DMP_IO::read, (bus, m))                                    \
  X(C, DMP_L *, read_List_, , (BUS & bus), DMP_IO::read_List, (bus))                                         \
  X(C, DMP_LL *, read_List_List_, , (BUS & bus), DMP_IO::read_List_List, (bus))                              \
  X(C, DMP_T *, monom_raw_, , (const uint16_t *e, const uint32_t *r, unsigned k), DMP_IO::monom_raw,         \
    (e, r, k))                                                                                               \
  X(C, DMP_T *, monom_raw_, , (const uint16_t *e, uint32_t value), DMP_IO::monom_raw, (e, value))            \
  X(C, void, extract_raw_first_List_, , (DMP_L * l, uint16_t * e, DMP_COEF & c), DMP_IO::extract_raw_first,  \
    (l, e, c))                                                                                               \
  X(C, void, extract_raw_first_List_, _multi, (DMP_L * l, uint16_t * e, DMP_COEF & c),                       \
    DMP_IO::extract_raw_first, (l, e, c))

// The third raw constructor: the vector's own handle (stored, not copied) for VGF, 8-bit exponents
// for GFC.
#define DMP_IO_RAW_VGF(X)                                                                                    \
  X(C, DMP_T *, monom_raw_, , (const uint16_t *e, DMP_COEF c), DMP_IO::monom_raw_handle, (e, c))
// Differs from the two-argument monom_raw_ of DMP_IO_FAMILY in the exponent pointer type alone: a
// const uint8_t * selects this one, a const uint16_t * the other. Both forward to Io::monom_raw,
// which must tell the widths apart in the same way. A bare null pointer would be ambiguous.
#define DMP_IO_RAW_GFC(X)                                                                                    \
  X(C, DMP_T *, monom_raw_, , (const uint8_t *e, uint32_t value), DMP_IO::monom_raw, (e, value))
// DMP_CAT first produces the name of one of the two lists, and the rescan then finds (X) behind it
// and expands that list. With DMP_C as GFC this is DMP_IO_RAW_GFC(X). A further value of DMP_C
// needs a list of its own; otherwise the pasted name remains in the output as an unknown
// identifier.
#define DMP_IO_RAW_FAMILY(X) DMP_CAT(DMP_IO_RAW_, DMP_C)(X)

// Debugging entries named op ## M ## "_" ## C.
#define DMP_IO_MC_FAMILY(X)                                                                                  \
  X(C, void, fsee2_, , (DMP_T * p), DMP_IO::fsee2, (p))                                                      \
  X(C, void, fsee1_, , (DMP_L * l), DMP_IO::fsee1, (l))                                                      \
  X(C, void, see2_, , (DMP_T * p), DMP_IO::see2, (p))                                                        \
  X(C, void, see1_, , (DMP_L * l), DMP_IO::see1, (l))

// Printer operators and the shared pseudo-rational printer: X(ret, name, params, gen, args).
#define DMP_IO_OPERATOR_FAMILY(X)                                                                            \
  X(Fortran_Print, operator<<, (Fortran_Print o, DMP_T * p), DMP_IO::fortran, (o, p))                        \
  X(Fortran_Print, operator<<, (Fortran_Print o, DMP_L * l), DMP_IO::fortran, (o, l))                        \
  X(Fortran_Print, operator<<, (Fortran_Print o, DMP_LL * ll), DMP_IO::fortran, (o, ll))                     \
  X(Dravo_Print, operator<<, (Dravo_Print o, DMP_T * p), DMP_IO::dravo, (o, p))                              \
  X(Dravo_Print, operator<<, (Dravo_Print o, DMP_L * l), DMP_IO::dravo, (o, l))                              \
  X(Dravo_Print, operator<<, (Dravo_Print o, DMP_LL * ll), DMP_IO::dravo, (o, ll))                           \
  X(Basic_Print, operator<<, (Basic_Print o, DMP_T * p), DMP_IO::basic, (o, p))                              \
  X(Basic_Print, operator<<, (Basic_Print o, DMP_L * l), DMP_IO::basic, (o, l))                              \
  X(Basic_Print, operator<<, (Basic_Print o, DMP_LL * ll), DMP_IO::basic, (o, ll))                           \
  X(Basic_Print, operator<<, (Basic_Print o, DMP_G g), DMP_IO::basic, (o, g))                                \
  X(Tex_Print, operator<<, (Tex_Print o, DMP_T * p), DMP_IO::tex, (o, p))                                    \
  X(Lisp_Print, operator<<, (Lisp_Print o, DMP_T * p), DMP_IO::lisp, (o, p))                                 \
  X(Lisp_Print, operator<<, (Lisp_Print o, DMP_L * l), DMP_IO::lisp, (o, l))                                 \
  X(Lisp_Print, operator<<, (Lisp_Print o, DMP_LL * ll), DMP_IO::lisp, (o, ll))                              \
  X(Lisp_Print, operator<<, (Lisp_Print o, DMP_G g), DMP_IO::lisp, (o, g))                                  \
  X(Fortran_Print, pseudo_rational_fortran, (Fortran_Print o, DMP_T * p, DMP_COEF d),                       \
    DMP_IO::pseudo_rational_fortran, (o, p, d))                                                              \
  X(void, Preparation, (DMP_L * l), dmp::Preparation<DMP_I>::basis, (l))                                     \
  X(void, Preparation, (DMP_LL * ll), dmp::Preparation<DMP_I>::bases, (ll))

// Takes the same seven fields as the suffix expanders so that the entries keep one shape, but S is
// ignored: a suffix written in an entry of this family would have no effect on the name.
#define DMP_DECLARE_MC(how, ret, op, S, params, gen, args)                                                   \
  DMP_DECLARE_##how(ret, DMP_MC(op, DMP_M, DMP_C), params, gen, args)
// Uses DMP_MC exactly as the declaration does, so fsee1_ is declared and defined as
// fsee1_BigDexp_VGF.
#define DMP_DEFINE_MC(how, ret, op, S, params, gen, args)                                                    \
  DMP_DEFINE_##how(ret, DMP_MC(op, DMP_M, DMP_C), params, gen, args)
// The member is the bare op, so fsee2_(p) in the struct calls ::fsee2_BigDexp_VGF(p). Since S does
// not enter the member name either, two entries with the same op must differ in their parameters.
#define DMP_FACADE_MC(how, ret, op, S, params, gen, args)                                                    \
  static ret op params { return ::DMP_MC(op, DMP_M, DMP_C) args; }
// These entries have five fields and no how: they are always declared here and defined out of
// line. The name is used untouched because operator<< cannot be pasted with an instantiation part
// into one valid token. The instantiation's pointer type, together with the printer type, picks
// the overload, and the printer is returned so that calls can be chained.
#define DMP_DECLARE_OP(ret, name, params, gen, args) ret name params;
// The printer is passed on by value to the generic body, whose return value becomes the result of
// the operator; chained output continues with that returned printer. Entries with a void result,
// such as Preparation, use the same form.
#define DMP_DEFINE_OP(ret, name, params, gen, args)                                                          \
  ret name params { return gen args; }

// ---- Analysis family (dmp/analysis.h) ----------------------------------------------------------
// Entries as in the arithmetic family (name op ## "DMP__M__C" ## S).

#define DMP_ANALYSIS dmp::Analysis<DMP_I>

// Functions without an argument of the instantiation's types, such as cyclic_List_ or
// compute_sparse_dim_, can live at global scope because M and C are in their names. Some entries
// are aliases: sqfr_radical_ runs the same body as sqfr_, and eval_var_one_ with an explicit
// variable runs de_homog_d, while its one-argument form has a body of its own, eval_var_one_d. A
// change to de_homog_d thus also affects eval_var_one_ and the shared de_homog_d overloads.
#define DMP_ANALYSIS_FAMILY(X)                                                                               \
  X(C, DMP_T *, escalier_, , (DMP_L * l), DMP_ANALYSIS::escalier, (l))                                       \
  X(C, DMP_T *, escalier_block1_, , (DMP_L * l), DMP_ANALYSIS::escalier_block1, (l))                         \
  X(C, int, nb_sol_dim0_, , (DMP_L * l), DMP_ANALYSIS::nb_sol_dim0, (l))                                     \
  X(C, int, is_dim0_, , (DMP_L * l), DMP_ANALYSIS::is_dim0, (l))                                             \
  X(C, int, calculer_nb_solutions_, , (DMP_L * l), DMP_ANALYSIS::calculer_nb_solutions, (l))                 \
  X(C, int, dimension0_, , (DMP_L * l), DMP_ANALYSIS::dimension0, (l))                                       \
  X(C, DMP_L *, cyclic_List_, , (int n, Boolean h), DMP_ANALYSIS::cyclic_List, (n, h))                       \
  X(C, DMP_L *, katsura_List_, , (int n, Boolean h), DMP_ANALYSIS::katsura_List, (n, h))                     \
  X(C, DMP_L *, exemple_binaire_List_, , (int n, Boolean h), DMP_ANALYSIS::exemple_binaire_List, (n, h))      \
  X(C, DMP_T *, random_, , (unsigned d, DMP_T * p), DMP_ANALYSIS::random, (d, p))                           \
  X(C, DMP_L *, random_List_, , (unsigned d, unsigned k), DMP_ANALYSIS::random_List, (d, k))                 \
  X(C, int, is_univariate_, , (DMP_T * p), DMP_ANALYSIS::is_univariate, (p))                                 \
  X(C, Boolean, is_eliminated_, , (DMP_T * p, int v), DMP_ANALYSIS::is_eliminated, (p, v))                   \
  X(C, Boolean, is_eliminated_, , (DMP_T * p), DMP_ANALYSIS::is_eliminated, (p))                             \
  X(C, DMP_T *, keep_first_var_, _d, (DMP_T * p), DMP_ANALYSIS::keep_first_var_d, (p))                       \
  X(C, void, sparse_dim_, , (DMP_T * p), DMP_ANALYSIS::sparse_dim, (p))                                      \
  X(C, int, compute_sparse_dim_, , (void), DMP_ANALYSIS::compute_sparse_dim, ())                             \
  X(C, DMP_T *, eval_var_one_, _d, (DMP_T * p, unsigned v), DMP_ANALYSIS::de_homog_d, (p, v))                \
  X(C, DMP_L *, eval_var_one_, _d, (DMP_L * l, unsigned v), DMP_ANALYSIS::de_homog_d, (l, v))                \
  X(C, DMP_T *, eval_var_one_, _d, (DMP_T * p), DMP_ANALYSIS::eval_var_one_d, (p))                           \
  X(C, DMP_T *, orbit_, , (DMP_T * p), DMP_ANALYSIS::orbit, (p))                                             \
  X(C, DMP_T *, compact_, _d, (DMP_T * p), DMP_ANALYSIS::compact_d, (p))                                     \
  X(C, DMP_T *, canonic_, , (DMP_T * p), DMP_ANALYSIS::canonic, (p))                                         \
  X(C, DMP_T *, tosym_, _d, (DMP_T * p), DMP_ANALYSIS::tosym_d, (p))                                         \
  X(C, DMP_T *, tosym_, , (DMP_T * p), DMP_ANALYSIS::tosym, (p))                                             \
  X(C, DMP_T *, permut_, _d, (DMP_T * p, const unsigned *perm), DMP_ANALYSIS::permut_d, (p, perm))           \
  X(C, DMP_T *, permut_fast_, , (DMP_T * p, const unsigned *perm), DMP_ANALYSIS::permut_fast, (p, perm))     \
  X(C, DMP_T *, internal_log_, , (DMP_MONO m, DMP_COEF k), DMP_ANALYSIS::internal_log, (m, k))               \
  X(C, DMP_L *, log_, , (DMP_T * p), DMP_ANALYSIS::log, (p))                                                 \
  X(C, DMP_L *, log_List_, , (DMP_L * l), DMP_ANALYSIS::log_List, (l))                                       \
  X(C, DMP_T *, sqfr_, , (DMP_T * p), DMP_ANALYSIS::sqfr, (p))                                               \
  X(C, DMP_T *, sqfr_radical_, , (DMP_T * p), DMP_ANALYSIS::sqfr, (p))

// Unsuffixed names of the family, overloaded on the instantiation's types (entry shape of
// DMP_SHARED_FAMILY).
#define DMP_ANALYSIS_SHARED_FAMILY(X, P)                                                                     \
  X(C, int, sparse_dim, P, (DMP_L * l), DMP_ANALYSIS::sparse_dim, (l))                                       \
  X(C, DMP_L *, next_not_retain, P, (DMP_L * l, int v), DMP_ANALYSIS::next_not_retain, (l, v))               \
  X(C, DMP_L *, retain_polys, P, (DMP_L * l, DMP_L * &head, int v), DMP_ANALYSIS::retain_polys, (l, head, v)) \
  X(C, DMP_L *, substitute, P, (DMP_MONO m, DMP_COEF k, DMP_L * l), DMP_ANALYSIS::substitute, (m, k, l))     \
  X(C, void, internal_analyse_system, P, (DMP_L * l, unsigned *w), DMP_ANALYSIS::internal_analyse_system,    \
    (l, w))                                                                                                  \
  X(C, void, analyse_system, P, (DMP_L * l), DMP_ANALYSIS::analyse_system, (l))                              \
  X(C, DMP_T *, homog_d, P, (DMP_T * p, unsigned v), DMP_ANALYSIS::homog_d, (p, v))                          \
  X(C, DMP_L *, homog_d, P, (DMP_L * l, unsigned v), DMP_ANALYSIS::homog_d, (l, v))                          \
  X(C, DMP_T *, de_homog_d, P, (DMP_T * p, unsigned v), DMP_ANALYSIS::de_homog_d, (p, v))                    \
  X(C, DMP_L *, de_homog_d, P, (DMP_L * l, unsigned v), DMP_ANALYSIS::de_homog_d, (l, v))                    \
  X(C, DMP_L *, menage_homog_d, P, (DMP_L * l), DMP_ANALYSIS::menage_homog_d, (l))                           \
  X(C, int, simpl_factor, P, (DMP_T * p), DMP_ANALYSIS::simpl_factor, (p))                                   \
  X(C, unsigned, uspensky, P, (DMP_T * p), DMP_ANALYSIS::uspensky, (p))

// Shared globals of the family, in namespace pelk_DMP__M__C: X(type, name).
#define DMP_ANALYSIS_GLOBAL_FAMILY(X) X(DMP_T *, memo_all_monoms)
// Same pattern as DMP_SHARED_GLOBAL but bound to AnalysisState, a holder separate from State. As
// the name has no instantiation part, it must be expanded inside the instantiation's namespace.
#define DMP_ANALYSIS_GLOBAL(type, name) inline type &name = dmp::AnalysisState<DMP_I>::name;
// Gives access to the same field through the struct; the caller may assign through the returned
// reference, which changes what the named reference and the analysis code see.
#define DMP_FACADE_ANALYSIS_GLOBAL(type, name)                                                               \
  static type &name() { return dmp::AnalysisState<DMP_I>::name; }

// Names every instantiation has but that no argument type tells apart: in namespace pelk_DMP__M__C.
#define DMP_ANALYSIS_LOCAL_FAMILY(X, P) X(C, DMP_T *, irreductibles, P, (void), DMP_ANALYSIS::irreductibles, ())
