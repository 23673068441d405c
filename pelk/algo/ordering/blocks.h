// Quotient-basis blocks of the change of ordering and their lists: one record per chain head (a term
// cell holding the head's monomial, the head's normal form, the chain length), in pools of 500 that
// grow through the library's allocation hook. The pools, lists and sorts are the generic ones of the
// polynomial package (pelk/runtime/dmp), instantiated on these two records.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/boolean.h"
#include "pelk/runtime/printers.h"

namespace ordering {
struct BlocInst;
struct ListBlocInst;
} // namespace ordering

struct sBloc {
  using Inst = ordering::BlocInst;
  static constexpr dmp::Kind kind = dmp::Kind::Stats;
  // Only the monomial of the head cell means something; its coefficient slot does not.
  sDMP__BigDexp__VGF *head;
  sDMP__BigDexp__VGF *nf;
  int count;
  sBloc *next;
};

struct sList_Bloc {
  using Inst = ordering::ListBlocInst;
  static constexpr dmp::Kind kind = dmp::Kind::Stats;
  using Elt = sBloc *;
  static Elt &elt(sList_Bloc *n) { return n->bloc; }
  sBloc *bloc;
  sList_Bloc *next;
};

static_assert(sizeof(sBloc) == 32 && sizeof(sList_Bloc) == 16, "record sizes the pool counters report");

namespace ordering {

// Descriptors that let the generic pool serve the two records: the name its messages print, the
// allocation hook; the monomial width is never read for records that are not term cells.
struct NoMonomial {
  static unsigned words() { return 0; }
};
struct BlocInst {
  using M = NoMonomial;
  using C = dmp::CoefVGF;
  static constexpr const char *pool_name[4] = {"", "", "", "Bloc"};
};
struct ListBlocInst {
  using M = NoMonomial;
  using C = dmp::CoefVGF;
  static constexpr const char *pool_name[4] = {"", "", "", "List_Bloc"};
};

} // namespace ordering

// Pools: the generic family (creat_zone_, swap_zone_, alloc_, gb_, new_, kill_top_, free_, free_all_,
// rest_, append_, size_, merge_boolean_, trier_, trier_boolean_, how_much_, init_Objet_).
#define ORDERING_POOL_FAMILY(X, N, R)                                                                        \
  X(R *, creat_zone_##N, (unsigned bytes, void *buffer), creat_zone_, (bytes, buffer))                       \
  X(R *, swap_zone_##N, (R * &head), swap_zone_, (head))                                                     \
  X(R *, alloc_##N, (void), alloc_, ())                                                                      \
  X(void, gb_##N, (void), gb_, ())                                                                           \
  X(R *, new_##N, (void), new_, ())                                                                          \
  X(R *, kill_top_##N, (R * r), kill_, (r))                                                                  \
  X(R *, free_##N, (R * r), kill_, (r))                                                                      \
  X(void, free_all_##N, (R * r), free_all_, (r))                                                             \
  X(R *, rest_##N, (R * r, unsigned n), rest_, (r, n))                                                       \
  X(R *, rest_##N, (R * r, int n), rest_, (r, n))                                                            \
  X(R *, append_##N, (R * a, R * b), append_, (a, b))                                                        \
  X(unsigned, size_##N, (R * r), size_, (r))                                                                 \
  X(R *, merge_boolean_##N, (R * x, R * l, Boolean(*before)(R *, R *)), merge_boolean_, (x, l, before))      \
  X(R *, trier_##N, (R * s, int (*cmp)(R *, R *)), trier_, (s, cmp))                                         \
  X(R *, trier_boolean_##N, (R * s, Boolean(*before)(R *, R *)), trier_boolean_, (s, before))                \
  X(int, how_much_##N, (void), how_much_, ())                                                                \
  X(void, init_Objet_##N, (void), init_Objet_, ())

#define ORDERING_DECLARE(ret, name, params, gen, args) ret name params;
ORDERING_POOL_FAMILY(ORDERING_DECLARE, Bloc, sBloc)
ORDERING_POOL_FAMILY(ORDERING_DECLARE, List_Bloc, sList_Bloc)

// Lists of blocks.
sList_Bloc *kill_List_Bloc(sList_Bloc *l);
void init_List_Bloc();
sList_Bloc *cons_List_Bloc(sBloc *b, sList_Bloc *l);
sList_Bloc *concat_List_Bloc(sList_Bloc *a, sList_Bloc *b);
sList_Bloc *reverse_List_Bloc(sList_Bloc *l);
// Removes every cell holding b (the same pointer); returns the new head.
sList_Bloc *delete_List_Bloc(sBloc *b, sList_Bloc *l);
// The block of the i-th cell counting from 1 (i <= 1: the first), null past the end.
sBloc *elt_List_Bloc(sList_Bloc *l, int i);
// The seed for an empty list; a non-empty list is fatal.
unsigned Hash_List_Bloc(sList_Bloc *l, unsigned seed);

// Blocks with what they hold. kill_Bloc returns b's head cell and normal form to their pools and b to
// its own, and gives back b's former next.
sBloc *kill_Bloc(sBloc *b);
void kill_all_Bloc(sBloc *b);
void kill_all_List_Bloc(sList_Bloc *l);
sBloc *copy_one_Bloc(sBloc *b);
sBloc *copy_Bloc(sBloc *b);
sList_Bloc *copy_all_List_Bloc(sList_Bloc *l);
sList_Bloc *copy_List_Bloc(sList_Bloc *l);

// A block prints as nothing; a list of blocks as its delimiters around its blocks.
Basic_Print operator<<(Basic_Print o, sBloc *b);
Fortran_Print operator<<(Fortran_Print o, sBloc *b);
Dravo_Print operator<<(Dravo_Print o, sBloc *b);
Lisp_Print operator<<(Lisp_Print o, sBloc *b);
Basic_Print operator<<(Basic_Print o, sList_Bloc *l);
Fortran_Print operator<<(Fortran_Print o, sList_Bloc *l);
Dravo_Print operator<<(Dravo_Print o, sList_Bloc *l);
Lisp_Print operator<<(Lisp_Print o, sList_Bloc *l);
