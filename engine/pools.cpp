// Object pools and monomial lists.
#include "engine/pools.h"

#include <cassert>

#include "engine/blocks.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/zones.h"

namespace NORQ_NS {

List_Expos z_List_Expos = nullptr;
uint64_t total_pool_alloc = 0;

namespace {

// A block of count cells in zone 3, its cells not linked (nothing in it is written).
char *pool_block(uint32_t count, uint32_t size, const char *name) {
  uint64_t bytes = uint64_t(count) * size;
  NQ(swap_zone3)();
  char *block = static_cast<char *>(NQ(alloc64)(bytes + 8));
  NQ(swap_zone3)();
  total_pool_alloc += bytes + 8;
  if (block == nullptr) {
    const unsigned high = unsigned(total_pool_alloc >> 32), low = unsigned(total_pool_alloc);
    NQ(Infos)("Number of total alloc: %u*2^32+%u\n", high, low);
    NQ(Fatal)("Not enough memory %u when allocation %s !\n", unsigned(bytes), name);
  }
  return align_up(block, 8);
}

} // namespace

extern "C" void *NQ(generate)(uint32_t count, uint32_t size, const char *name) {
  // A cell must hold the free-list link and keep the next cell aligned.
  assert(size >= sizeof(void *) && size % 8 == 0);
  if (count == 0)
    return nullptr;
  char *block = pool_block(count, size, name);
  for (uint32_t j = 0; j + 1 < count; j++)
    *reinterpret_cast<void **>(block + uint64_t(j) * size) = block + uint64_t(j + 1) * size;
  *reinterpret_cast<void **>(block + uint64_t(count - 1) * size) = nullptr;
  return block;
}

namespace {

// Freed cells first, last in first out; then the newest block's cells in address order, as a block
// linked whole would give them.
void *pool_take(void *&free_list, UnlinkedCells &unlinked, uint32_t count, uint32_t size, const char *name) {
  if (free_list != nullptr) {
    void *cell = free_list;
    free_list = *static_cast<void **>(cell);
    return cell;
  }
  if (unlinked.next == unlinked.end) {
    char *block = pool_block(count, size, name);
    unlinked = UnlinkedCells{block, block + uint64_t(count) * size};
  }
  void *cell = unlinked.next;
  unlinked.next += size;
  return cell;
}

void pool_give(void *&free_list, void *cell) {
  *static_cast<void **>(cell) = free_list;
  free_list = cell;
}

} // namespace

extern "C" uint64_t *NQ(new_Expos)(void) {
  return static_cast<uint64_t *>(
      pool_take(free_list_Expos, unlinked_Expos, Expos_cells_per_block, sz_Expos, "Expos"));
}

extern "C" int NQ(kill_Expos)(uint64_t *cell) {
  if (cell != nullptr)
    pool_give(free_list_Expos, cell);
  return 0;
}

extern "C" List_Expos NQ(new_List_Expos)(void) {
  return static_cast<List_Expos>(pool_take(free_list_List_Expos, unlinked_List_Expos,
                                           List_Expos_cells_per_block, sizeof(sList_Expos), "List_Expos"));
}

extern "C" List_Expos NQ(kill_List_Expos)(List_Expos node) {
  if (node == nullptr)
    return nullptr;
  List_Expos next = node->next;
  pool_give(free_list_List_Expos, node);
  return next;
}

extern "C" List_Expos NQ(init_Objet_List_Expos)(void) {
  List_Expos z = NQ(new_List_Expos)();
  z->next = z;
  z_List_Expos = z;
  return z;
}

void *new_Crit_cell() {
  return pool_take(free_list_Crit, unlinked_Crit, Crit_cells_per_block, Crit_cell_size, "Crit");
}

void kill_Crit_cell(void *cell) { pool_give(free_list_Crit, cell); }

extern "C" List_Expos NQ(append_List_Expos)(List_Expos a, List_Expos b) {
  if (a == nullptr)
    return b;
  if (b == nullptr)
    return a;
  List_Expos last = a;
  while (last->next != nullptr)
    last = last->next;
  last->next = b;
  return a;
}

extern "C" List_Expos NQ(merge_boolean_List_Expos)(List_Expos p, List_Expos q, List_Expos_order before) {
  if (q == nullptr)
    return p;
  if (before(p->datum, q->datum)) {
    p->next = q;
    return p;
  }
  // p goes after every node that it does not strictly precede.
  List_Expos prev = q;
  List_Expos r = q->next;
  while (r != nullptr && !before(p->datum, r->datum)) {
    prev = r;
    r = r->next;
  }
  p->next = r;
  prev->next = p;
  return q;
}

extern "C" List_Expos NQ(trier_boolean_List_Expos)(List_Expos list, List_Expos_order before) {
  if (list == nullptr || list->next == nullptr)
    return list;
  List_Expos h = NQ(new_List_Expos)();
  // b's head goes first only when it strictly precedes a's, so equal nodes keep their order.
  List_Expos first = merge_sort_linked(
      list, h, [before](List_Expos a, List_Expos b) { return before(b->datum, a->datum) != 0; });
  pool_give(free_list_List_Expos, h);
  return first;
}

} // namespace NORQ_NS
