// Stable merging and bottom-up merge sort of singly linked cells (a `next` member). Header-only and free
// of the engine's and the library's types, so that the engine's pools and the library's record pools share
// one sort.
#pragma once

#include <cstdint>

namespace linked_sort {

// Merges two runs of cells, each ended by `end`: the head of b is taken when second_first(head of a, head
// of b) holds, the head of a otherwise (so equal cells keep their order); the rest of the other run
// follows when one is exhausted.
template <typename Node, typename SecondFirst>
Node *merge_runs(Node *a, Node *b, Node *end, SecondFirst second_first) {
  Node *first = nullptr;
  Node **tail = &first;
  while (a != end && b != end) {
    Node *&from = second_first(a, b) ? b : a;
    *tail = from;
    tail = &from->next;
    from = from->next;
  }
  *tail = a != end ? a : b;
  return first;
}

// Sorts the cells after head, a list ended by z (z->next == z, so that walking past the end of a run stays
// on it), in place: runs of 1, 2, 4, ... cells are merged pairwise until a pass makes a single merge.
template <typename Node, typename SecondFirst> void sort_after(Node *head, Node *z, SecondFirst second_first) {
  for (uint64_t n = 1;; n += n) {
    Node *c = head;
    Node *todo = head->next;
    uint64_t merges = 0;
    while (todo != z) {
      Node *a = todo;
      Node *t = a;
      for (uint64_t i = 1; i < n; ++i)
        t = t->next;
      Node *b = t->next;
      t->next = z;
      t = b;
      for (uint64_t i = 1; i < n; ++i)
        t = t->next;
      todo = t->next;
      t->next = z;
      c->next = merge_runs(a, b, z, second_first);
      while (c->next != z)
        c = c->next;
      ++merges;
    }
    if (merges <= 1)
      break;
  }
}

} // namespace linked_sort
