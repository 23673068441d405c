// STUBS: stand-ins for the services declared in pending.h, until their owners land.
#include "pelk/server/pending.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pelk/runtime/messages.h"
#include "pelk/server/lexer.h"

namespace PELK_SERVER_NS {

BUS *Assistant = nullptr;
void kill_bus(BUS *) {}

namespace {
// The decimal integer of text modulo p; blanks and '-' signs before the digits, one digit run.
unsigned decimal_modulo(const char *text, unsigned p) {
  bool negative = false;
  for (; *text == ' ' || *text == '-'; ++text)
    negative ^= *text == '-';
  unsigned long long r = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    r = (r * 10 + static_cast<unsigned>(*text - '0')) % p;
  return negative && r != 0 ? static_cast<unsigned>(p - r) : static_cast<unsigned>(r);
}
} // namespace

#if PELK_VGF
VGF String_to_VGF(const char *digits) { return VGF{decimal_modulo(digits, DEFAULT_MODULE_VGF)}; }
void parse_raw_VGF(String_or_File &source, VGF &value, char open) {
  if (open == '<') {
    value.residue = read_unsigned(source);
  } else if (open == '{') {
    if (source.kind != 0) {
      Stderr("NYA read in String_or_File for String\n");
      std::exit(3);
    }
    if (std::fread(&value.residue, sizeof value.residue, 1, source.stream) != 1)
      value.residue = 0;
  }
}
#else
unsigned String_to_GFC(const char *digits) { return decimal_modulo(digits, DEFAULT_MODULE_GFC); }
void parse_raw_GFC(String_or_File &source, unsigned &value, char) { value = read_unsigned(source); }
#endif

namespace {
constexpr unsigned block_capacity = 500;
constexpr unsigned leading_capacity = 499;
constexpr unsigned trailing_capacity = 10;
char *names[2][block_capacity];
unsigned counts[2];
char *leading[leading_capacity];
unsigned leading_count;
char *trailing[trailing_capacity];
unsigned trailing_count;
} // namespace

void add_bvariable(const char *name) {
  if (leading_count + 1 > leading_capacity)
    Fatal("Too much extra variables\n");
  leading[leading_count++] = strdup(name);
}

void add_lvariable(const char *name) {
  if (trailing_count >= trailing_capacity)
    Fatal("Too much extra variables\n");
  trailing[trailing_count++] = strdup(name);
}

unsigned assoc_map(const char *name, unsigned block, Boolean declare) {
  if (declare) {
    if (counts[block] > block_capacity - 1)
      Fatal("Too much variables in the %u block!\n", block);
    names[block][counts[block]] = strdup(name);
    return counts[block]++;
  }
  for (unsigned b = 0; b < 2; ++b)
    for (unsigned k = 0; k < counts[b]; ++k)
      if (std::strcmp(names[b][k], name) == 0)
        return b == 0 ? k : counts[0] + k;
  Fatal("%s n'est pas une variable !\n", name);
}

unsigned pending_variable_count(unsigned block) { return counts[block]; }
const char *pending_variable(unsigned block, unsigned k) { return names[block][k]; }
unsigned pending_extra_count(bool lead) { return lead ? leading_count : trailing_count; }
const char *pending_extra(bool lead, unsigned k) { return lead ? leading[k] : trailing[k]; }

void pending_reset_variables() {
  for (unsigned b = 0; b < 2; ++b) {
    for (unsigned k = 0; k < counts[b]; ++k)
      std::free(names[b][k]);
    counts[b] = 0;
  }
}

const char *record_comment(int) { return ""; }

#if PELK_VGF
void (*SUCRE__DMP__BigDexp__VGF_handler)(void) = nullptr;
#else
void (*SUCRE__DMP__DRLDRL__GFC_handler)(void) = nullptr;
#endif

} // namespace PELK_SERVER_NS
