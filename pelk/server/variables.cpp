// The table of variable names of the server builds: the names of the two blocks, the extra
// variables of the command line, and the look-up of a name read from a text source.
#include "pelk/server/variables.h"

#include <cassert>
#include <cstring>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

namespace PELK_SERVER_NS {

char *internal_id_vars[2][block_capacity];
unsigned current_id_vars[2];
char *memo_lvar[max_trailing_extra];
unsigned current_memo_lvar;

namespace {

// Names by global index, as the monomial printers read them.
char **const global_names = PELK_MONO(Liste_variables_);
unsigned &leading_extra = PELK_MONO(extra_nb_vars_);
unsigned &trailing_extra = PELK_MONO(extra_nb_end_vars_);

char *copy_name(const char *name) {
  const size_t length = std::strlen(name);
  char *copy = static_cast<char *>(PK(Pelk_malloc)(static_cast<unsigned>(length + 1)));
  if (copy == nullptr)
    Fatal("Not enough memory for the name of a variable\n");
  std::memcpy(copy, name, length + 1);
  return copy;
}

unsigned global_index(unsigned block, unsigned place) {
  return block == 0 ? place : current_id_vars[0] + place;
}

} // namespace

bool is_declared(const char *name) {
  for (unsigned b = 0; b < 2; ++b)
    for (unsigned k = 0; k < current_id_vars[b]; ++k)
      if (internal_id_vars[b][k] != nullptr && std::strcmp(internal_id_vars[b][k], name) == 0)
        return true;
  for (unsigned k = 0; k < current_memo_lvar; ++k)
    if (std::strcmp(memo_lvar[k], name) == 0)
      return true;
  return false;
}

namespace {

// Names are written in every header and looked up by their text: an empty name or one given twice
// would make a header that does not read back as the same ring.
void check_extra_name(const char *name, const char *option) {
  if (name[0] == '\0')
    Fatal("%s: an empty variable name\n", option);
  if (is_declared(name))
    Fatal("%s %s: the variable is declared twice\n", option, name);
}

} // namespace

void add_bvariable(const char *name) {
  check_extra_name(name, "-var");
  const unsigned k = leading_extra;
  if (k + 1 > max_leading_extra)
    Fatal("Too much extra variables\n");
  internal_id_vars[0][k] = global_names[k] = copy_name(name);
  leading_extra = k + 1;
  current_id_vars[0] = k + 1;
  global_List_variables = global_names;
}

void add_lvariable(const char *name) {
  if (current_memo_lvar >= max_trailing_extra)
    Fatal("Too much extra variables\n");
  check_extra_name(name, "-lvar");
  memo_lvar[current_memo_lvar++] = copy_name(name);
  trailing_extra = current_memo_lvar;
}

unsigned add_variable(const char *name, unsigned block) {
  assert(block < 2);
  const unsigned k = current_id_vars[block];
  if (k > block_capacity - 1)
    Fatal("Too much variables in the %u block!\n", block);
  internal_id_vars[block][k] = global_names[global_index(block, k)] = copy_name(name);
  global_List_variables = global_names;
  current_id_vars[block] = k + 1;
  return k;
}

unsigned assoc_map(const char *name, unsigned block, Boolean declare) {
  if (declare)
    return add_variable(name, block);
  for (unsigned b = 0; b < 2; ++b)
    for (unsigned k = 0; k < current_id_vars[b]; ++k)
      // Block 1 of an intersection has places without names.
      if (internal_id_vars[b][k] != nullptr && std::strcmp(internal_id_vars[b][k], name) == 0)
        return global_index(b, k);
  Fatal("%s n'est pas une variable !\n", name);
}

} // namespace PELK_SERVER_NS
