// Two-block monomials: layout set-up and the per-variable operations.
#include "pelk/runtime/DRLDRL.h"

#include <cassert>
#include <cstdlib>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"

namespace mc = monomial_common;
using P = DRLDRLPolicy;

// Sets up the two-block layout that sizes and addresses each monomial, and supplies the operations
// kept out of line. set_nb_var_DRLDRL derives the word counts from the ring size n and the first
// block's length b; the byte maps then read them as globals, so changing the layout changes the
// meaning of monomials already stored. Splitting a monomial by block clears the other block's
// exponents together with its degree byte.
unsigned internal_nb_var_DRLDRL = 0;
unsigned nb_variables_DRLDRL = 0;
unsigned export_nb_var_DRLDRL = 0;
unsigned internal_nb_var_block1_DRLDRL = 0;
unsigned internal_nb_block_block1_DRLDRL = 0;
unsigned internal_nb_block_DRLDRL = 0;
unsigned internal_nb_dbl_block_DRLDRL = 0;
unsigned extra_nb_vars_DRLDRL = 0;
unsigned extra_nb_end_vars_DRLDRL = 0;
char *Liste_variables_DRLDRL[2000];

namespace {
bool initialised = false;
} // namespace

PELK_MONOMIAL_COMMON_DEFINITIONS(DRLDRL, 8, uint8_t, 128)

static_assert(max_nb_dbl_block_DRLDRL == (mc::max_nb_var / 4 + 3) / 2,
              "a stack monomial holds the widest layout set_nb_var_DRLDRL allows");

void set_nb_var_DRLDRL(unsigned n, unsigned b, unsigned) {
  if (n > mc::max_nb_var)
    mc::too_many_variables("DRLDRL", n);
  // The environment is consulted only when the caller gives no length, and a value that is not
  // positive is ignored. A ring of at most one variable may keep b = 0.
  if (b == 0)
    if (const char *env = std::getenv("PELKBLOCK"); env != nullptr && std::atoi(env) > 0)
      b = static_cast<unsigned>(std::atoi(env));
  // The words of a monomial grow with the first block as well: it is bounded like the ring.
  if (b > mc::max_nb_var)
    mc::too_many_variables("DRLDRL", b);
  if (b == 0 && n > 1)
    Fatal("You must specify the length of the first block for an elimination order %d blk=%d\n",
          static_cast<int>(n), want_block);
  internal_nb_var_DRLDRL = nb_variables_DRLDRL = export_nb_var_DRLDRL = n;
  internal_nb_var_block1_DRLDRL = b;
  // Without variables a monomial has no words, so block 1 has none to compare either.
  internal_nb_block_block1_DRLDRL = n == 0 ? 0 : b / 4 + 1;
  // When block 1 covers the whole ring, block 2 still gets one word, because its degree byte is
  // read and written all the same.
  unsigned words = b < n ? (b / 4 + 1) + ((n - b) / 4 + 1) : b / 4 + 2;
  // Rounds up to whole 64-bit words: n = 5 with b = 4 needs 2 + 1 = 3 words and gets 4.
  words = n == 0 ? 0 : (words + 1) / 2 * 2;
  internal_nb_block_DRLDRL = words;
  internal_nb_dbl_block_DRLDRL = words / 2;
  // Stack monomials have this fixed size. The bound can be met exactly: n = 2000 with b = 1000
  // gives 251 + 251 words, or 251 double words.
  assert(internal_nb_dbl_block_DRLDRL <= max_nb_dbl_block_DRLDRL);
}

void init_DRLDRL() {
  if (initialised)
    return;
  initialised = true;
  // A nonzero block length keeps PELKBLOCK from affecting the default ring.
  set_nb_var_DRLDRL(4, 1);
  for (unsigned i = extra_nb_vars_DRLDRL; i < mc::max_nb_var; ++i)
    Liste_variables_DRLDRL[i] = nullptr;
}

unsigned Nombre_variables_DRLDRL() { return internal_nb_var_DRLDRL; }
// One byte per exponent; the degree bytes are not counted, so 4 variables give 4 although the
// monomial itself takes at least 8.
unsigned size_memory_buf_DRLDRL() { return internal_nb_var_DRLDRL; }
unsigned nb_first_block_DRLDRL() { return internal_nb_var_block1_DRLDRL; }
unsigned nb_second_block_DRLDRL() { return internal_nb_var_DRLDRL - internal_nb_var_block1_DRLDRL; }

int lex_greater_DRLDRL(const uint64_t *a, const uint64_t *b) { return mc::lex_greater<P>(a, b); }
int is_eliminated_DRLDRL(const uint64_t *m) { return mc::is_eliminated<P>(m, internal_nb_var_block1_DRLDRL); }
int mainVariable_DRLDRL(const uint64_t *, unsigned &) { mc::main_variable_not_done("DRLDRL"); }

// A copy of m with the variables of one block set to 0 (the block's degree byte with them).
static void keep_block_DRLDRL(uint64_t *dst, const uint64_t *m, bool first) {
  copy_DRLDRL(dst, m);
  const unsigned b = internal_nb_var_block1_DRLDRL, n = internal_nb_var_DRLDRL;
  // Bytes are cleared directly instead of through ranger_DRLDRL, which would update the degree at
  // each step; the degree is zeroed once below. With n = 4 and b = 1, keeping block 1 clears bytes
  // 4 to 6, then degree byte 7.
  for (unsigned i = first ? b : 0; i < (first ? n : b); ++i)
    put_byte_DRLDRL(dst, phys_index_DRLDRL(i), 0);
  // A monomial of no words has no degree byte to write.
  if (internal_nb_dbl_block_DRLDRL != 0)
    put_byte_DRLDRL(dst, first ? degree2_byte_DRLDRL() : degree1_byte_DRLDRL(), 0);
}
void extract_block1_DRLDRL(uint64_t *dst, const uint64_t *m) { keep_block_DRLDRL(dst, m, true); }
void extract_block2_DRLDRL(uint64_t *dst, const uint64_t *m) { keep_block_DRLDRL(dst, m, false); }
void mainDegree_DRLDRL(uint64_t *h, uint64_t *t, const uint64_t *m) {
  // h must not be m: the second call reads m again and would find block 2 already cleared.
  keep_block_DRLDRL(h, m, true);
  keep_block_DRLDRL(t, m, false);
}
void mirror_DRLDRL(uint64_t *) { mc::mirror_not_handled(); }
void permut_fast_DRLDRL(uint64_t *, const uint64_t *, const unsigned *) {
  Fatal("permut_fast_DRLDRL not implemented\n");
}

// ---- names, printers and channel forms ----
namespace io = monomial_io;

// The first variable the headers, name lists and the domain hash show: block 2 under want_elim.
static unsigned first_shown_DRLDRL() { return want_elim != 0 ? internal_nb_var_block1_DRLDRL : 0; }

void zprint_DRLDRL(const uint64_t *m) { io::zprint_exponents<P>(m); }
void afficherName_DRLDRL() {
  const int n = static_cast<int>(internal_nb_var_DRLDRL - 2 * extra_nb_vars_DRLDRL);
  const int b = static_cast<int>(internal_nb_var_block1_DRLDRL);
  // With n = 4, b = 1 and no extra variables, this prints DRLDRL(3) under want_elim and
  // DRLDRL(1,3) otherwise.
  if (want_elim != 0)
    Output("DRLDRL(%d)", n - b);
  else
    Output("DRLDRL(%d,%d)", b, n - b);
}
void out_dravo_txt_DRLDRL(Fortran_Print p) { io::dravo_txt<P>(p, false); }
void out_domain_protocol_DRLDRL(BUS &bus) {
  bus << MSG_PELK_set_nb_block;
  // The ring size goes out before the block length, so a reader has to take them in that order.
  bus.ecrirei(&internal_nb_var_DRLDRL, 4);
  bus.ecrirei(&internal_nb_var_block1_DRLDRL, 4);
}

PELK_MONOMIAL_IO_DEFINITIONS(DRLDRL,
                             want_intersect != 0 && want_quotient_display != 0 ? 0 : first_shown_DRLDRL(),
                             first_shown_DRLDRL())
