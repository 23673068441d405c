// String hash and file-name helpers.
#include "pelk/runtime/utilities.h"

#include <cstring>

#include "pelk/runtime/options.h"

// Hashes strings and derives file names, writing the names into caller buffers that must have room
// for the result and its terminating zero.
unsigned Hash_String(const char *text) {
  unsigned h = 0;
  for (const char *p = text; *p; ++p)
    h = (h * 256u + static_cast<unsigned>(static_cast<signed char>(*p))) % 16777213u;
  return h;
}

void principale(char *dst, const char *name) {
  // Without a '.' this is the whole length; "a.b.c" gives "a" and ".pelkrc" an empty string.
  size_t n = std::strcspn(name, ".");
  std::memcpy(dst, name, n);
  dst[n] = '\0';
}

void ext_name(char *dst, const char *name, const char *ext) {
  std::strcpy(dst, name);
  if (std::strchr(name, '.') == nullptr && ext[0] != '\0') {
    std::strcat(dst, ".");
    std::strcat(dst, ext);
  }
}

const char *name_of_init_file(void) { return want_Maple_syntax ? ".maplerc" : ".pelkrc"; }

void show_help(const char *) {}
