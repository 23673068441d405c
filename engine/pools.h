// Object pools: fixed-size cells carved in blocks from zone 3 and recycled through free lists (a free
// cell's first word links to the next free cell); the monomial, monomial-list and critical-pair pools;
// and the monomial lists with their sorted insertion, append and stable merge sort.
#pragma once

#include "engine/build.h"
#include "engine/linked_sort.h"

namespace NORQ_NS {

// A monomial-list node.
struct sList_Expos {
  void *datum; // a monomial address, or whatever the order predicate reads
  sList_Expos *next;
};
using List_Expos = sList_Expos *;

// Order predicate of the lists: nonzero when the datum x goes before the datum y.
using List_Expos_order = int (*)(void *x, void *y);

constexpr uint32_t Expos_cells_per_block = 10000;
constexpr uint32_t List_Expos_cells_per_block = 100000;
constexpr uint32_t Crit_cells_per_block = 10000;
constexpr uint32_t Crit_cell_size = 56;

// Sentinel node made by init_Objet_List_Expos (next points to itself); the list sort keeps its own end
// marker, so a sentinel left in released memory is never touched.
extern List_Expos z_List_Expos;
// Bytes carved for the pools since the process started.
extern uint64_t total_pool_alloc;

extern "C" {
void *NQ(generate)(uint32_t count, uint32_t size, const char *name);

uint64_t *NQ(new_Expos)(void);
int NQ(kill_Expos)(uint64_t *cell);

List_Expos NQ(new_List_Expos)(void);
List_Expos NQ(kill_List_Expos)(List_Expos node);
List_Expos NQ(init_Objet_List_Expos)(void);

List_Expos NQ(append_List_Expos)(List_Expos a, List_Expos b);
List_Expos NQ(merge_boolean_List_Expos)(List_Expos p, List_Expos q, List_Expos_order before);
List_Expos NQ(trier_boolean_List_Expos)(List_Expos list, List_Expos_order before);
}

// Cells of the critical-pair pool (Crit_cell_size bytes, fields not cleared).
void *new_Crit_cell();
void kill_Crit_cell(void *cell);

// Merges two runs of cells linked through `next`, each ended by `end`: the head of b is taken when
// second_first(head of a, head of b) holds, the head of a otherwise; the rest of the other run follows
// when one is exhausted.
template <typename Node, typename SecondFirst>
Node *merge_linked_runs(Node *a, Node *b, Node *end, SecondFirst second_first) {
  return linked_sort::merge_runs(a, b, end, second_first);
}

// Bottom-up merge sort of a null-terminated list of at least two cells, with `head` (a cell of the
// list's pool, given back by the caller afterwards) linked before the first one.
template <typename Node, typename SecondFirst>
Node *merge_sort_linked(Node *list, Node *head, SecondFirst second_first) {
  // The sort's own end marker: a sentinel cell of the zones could be stale after a memory reset.
  Node sentinel;
  Node *z = &sentinel;
  z->next = z;
  Node *last = list;
  while (last->next != nullptr)
    last = last->next;
  last->next = z;
  head->next = list;
  linked_sort::sort_after(head, z, second_first);
  Node *first = head->next;
  for (last = first; last->next != z; last = last->next)
    ;
  last->next = nullptr;
  return first;
}

} // namespace NORQ_NS
