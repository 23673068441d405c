// General utilities: Shell sorts of pointer arrays, the string hash, file-name helpers.
#pragma once

#include "pelk/runtime/boolean.h"

// Ascending (compare <= 0 for adjacent items), Shell's method with the gaps n/2, n/4, ..., 1. Not
// stable.
template <typename T> void shell_sort(T **items, int n, int (*compare)(T *, T *)) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && compare(items[j], items[j + gap]) > 0; j -= gap) {
        T *t = items[j];
        items[j] = items[j + gap];
        items[j + gap] = t;
      }
}

// The same order with the gaps 1, 4, 13, 40, ... (h = 3h + 1), largest not above n first.
template <typename T> void improved_shell_sort(T **items, int n, int (*compare)(T *, T *)) {
  int gap = 1;
  while (3 * gap + 1 <= n)
    gap = 3 * gap + 1;
  for (; gap > 0; gap /= 3)
    for (int i = gap; i < n; ++i) {
      T *placed = items[i];
      int j = i;
      for (; j >= gap && compare(items[j - gap], placed) > 0; j -= gap)
        items[j] = items[j - gap];
      items[j] = placed;
    }
}

// As shell_sort, swapping while in_order(left, right) is false.
template <typename T> void shell_boolean_sort(T **items, int n, Boolean (*in_order)(T *, T *)) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && !in_order(items[j], items[j + gap]); j -= gap) {
        T *t = items[j];
        items[j] = items[j + gap];
        items[j + gap] = t;
      }
}

// h = ((h * 256 + ch) mod 2^32) mod 16777213 over the characters taken as signed bytes.
unsigned Hash_String(const char *text);
// name up to its first '.'.
void principale(char *dst, const char *name);
// name, with "." and ext appended when name has no '.' and ext is not empty.
void ext_name(char *dst, const char *name, const char *ext);
// ".maplerc" with want_Maple_syntax, else ".pelkrc".
const char *name_of_init_file(void);
void show_help(const char *topic);
