/*
 * Gives block records and lists of them pooled storage, list operations, deep copies, deep release
 * and printing. Plain allocation, sorting and list handling are forwarded to the generic dmp
 * templates. The hand-written functions deal with what a block owns, a head cell and a normal form
 * that belong to the polynomial pools. Releasing or copying a block first overwrites its head's
 * coefficient, so the head must not be null.
 */
#include "pelk/algo/ordering/blocks.h"

#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/messages.h"

// The generic pool keeps its state in State<I>::stats for records of this kind.
template <> struct dmp::State<ordering::BlocInst> { static inline PoolState<sBloc> stats; };
// Both specializations must precede the first use of the pools below, which would otherwise
// instantiate the generic State.
template <> struct dmp::State<ordering::ListBlocInst> { static inline PoolState<sList_Bloc> stats; };

namespace {

using BlocPool = dmp::Pool<sBloc>;
using CellPool = dmp::Pool<sList_Bloc>;
using Cells = dmp::Lists<sList_Bloc>;
using A = api_DMP__BigDexp__VGF;

// The head cell's slot carries no coefficient; it gets a fresh zero vector before the cell is
// copied or given back, so that nothing reads a stale handle through it.
void clear_head(sBloc *b) {
  VGF zero = new_Implement_VGF();
  set_ui_VGF(zero, 0);
  b->head->coef = zero;
}

// Open, separator, close and empty texts of each printer.
struct Delimiters {
  const char *open, *sep, *close, *empty;
};

// Blocks print as nothing, so a list of three shows only its delimiters: [,,] with the brackets
// set.
template <class P> P print_list(P o, sList_Bloc *l, Delimiters d) {
  if (!l)
    return o << d.empty;
  o = o << d.open;
  for (sList_Bloc *c = l; c; c = c->next) {
    if (c != l)
      o = o << d.sep;
    o = o << c->bloc;
  }
  return o << d.close;
}

constexpr Delimiters brackets{"[", ",", "]", "[]"};
constexpr Delimiters braces{"{", " , ", "}", "{}"};
constexpr Delimiters parentheses{"(", " ", ")", "NIL"};

} // namespace

#define ORDERING_DEFINE_BLOC(ret, name, params, gen, args)                                                   \
  ret name params { return BlocPool::gen args; }
#define ORDERING_DEFINE_LIST_BLOC(ret, name, params, gen, args)                                              \
  ret name params { return CellPool::gen args; }
ORDERING_POOL_FAMILY(ORDERING_DEFINE_BLOC, Bloc, sBloc)
ORDERING_POOL_FAMILY(ORDERING_DEFINE_LIST_BLOC, List_Bloc, sList_Bloc)

sList_Bloc *kill_List_Bloc(sList_Bloc *l) { return CellPool::kill_(l); }
void init_List_Bloc() { CellPool::init_Objet_(); }
sList_Bloc *cons_List_Bloc(sBloc *b, sList_Bloc *l) { return Cells::cons_(b, l); }
sList_Bloc *concat_List_Bloc(sList_Bloc *a, sList_Bloc *b) { return Cells::concat_(a, b); }
sList_Bloc *reverse_List_Bloc(sList_Bloc *l) { return Cells::reverse_(l); }
sList_Bloc *delete_List_Bloc(sBloc *b, sList_Bloc *l) { return Cells::delete_(b, l); }
sBloc *elt_List_Bloc(sList_Bloc *l, int i) { return Cells::elt_(l, i); }

unsigned Hash_List_Bloc(sList_Bloc *l, unsigned seed) {
  if (l)
    Fatal("Pas fait Hash_Bloc\n");
  return seed;
}

sBloc *kill_Bloc(sBloc *b) {
  clear_head(b);
  A::kill_(b->head);
  A::kill_all_(b->nf);
  return BlocPool::kill_(b);
}

// The blocks go back to the pool only after the loop, which still needs their next links.
void kill_all_Bloc(sBloc *b) {
  for (sBloc *x = b; x; x = x->next) {
    clear_head(x);
    A::kill_(x->head);
    A::kill_all_(x->nf);
  }
  BlocPool::free_all_(b);
}

// Each cell's whole chain is released, so no block may be reachable from two cells.
void kill_all_List_Bloc(sList_Bloc *l) {
  for (sList_Bloc *c = l; c; c = c->next)
    kill_all_Bloc(c->bloc);
  CellPool::free_all_(l);
}

// Writes to the source too: b's head receives the zero vector before it is copied.
sBloc *copy_one_Bloc(sBloc *b) {
  clear_head(b);
  sBloc *c = BlocPool::new_();
  c->head = A::copy_one_(b->head);
  c->nf = A::copy_(b->nf);
  c->count = b->count;
  // The copy still points at the source's successor; a caller wanting a separate chain must relink
  // it, as copy_Bloc does.
  c->next = b->next;
  return c;
}

sBloc *copy_Bloc(sBloc *b) {
  sBloc *first = nullptr;
  sBloc **tail = &first;
  for (; b; b = b->next) {
    sBloc *c = copy_one_Bloc(b);
    *tail = c;
    // The next pass, or the final null, overwrites this link into the source chain.
    tail = &c->next;
  }
  *tail = nullptr;
  return first;
}

sList_Bloc *copy_all_List_Bloc(sList_Bloc *l) {
  sList_Bloc *r = nullptr;
  // Prepending builds the copy backwards: blocks A, B give B', A', which the reversal puts right.
  for (; l; l = l->next)
    r = cons_List_Bloc(copy_Bloc(l->bloc), r);
  sList_Bloc *copy = reverse_List_Bloc(r);
  // Only the temporary cells go back; the copied blocks live on through copy.
  CellPool::free_all_(r);
  return copy;
}

sList_Bloc *copy_List_Bloc(sList_Bloc *l) { return copy_all_List_Bloc(l); }

Basic_Print operator<<(Basic_Print o, sBloc *) { return o; }
Fortran_Print operator<<(Fortran_Print o, sBloc *) { return o; }
Dravo_Print operator<<(Dravo_Print o, sBloc *) { return o; }
Lisp_Print operator<<(Lisp_Print o, sBloc *) { return o; }
Basic_Print operator<<(Basic_Print o, sList_Bloc *l) { return print_list(o, l, brackets); }
Fortran_Print operator<<(Fortran_Print o, sList_Bloc *l) { return print_list(o, l, brackets); }
Dravo_Print operator<<(Dravo_Print o, sList_Bloc *l) { return print_list(o, l, braces); }
Lisp_Print operator<<(Lisp_Print o, sList_Bloc *l) { return print_list(o, l, parentheses); }
