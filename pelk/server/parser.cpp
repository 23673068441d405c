// Text input parser and variable table. Terms are built in place (coefficient multiplied, exponents
// added) and summed into the polynomial with the add operation, so the sum is in term order whatever
// the written order.
#include "pelk/server/parser.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/flags.h"
#include "pelk/server/protocol_replay.h"

namespace PELK_SERVER_NS {

namespace {

using Coef_ops = Poly_api::I::C;
using Mono_ops = Poly_api::I::M;

// Names by global index, as the monomial printers read them.
char **const global_names = PELK_MONO(Liste_variables_);
unsigned &leading_extra = PELK_MONO(extra_nb_vars_);

} // namespace

namespace {

bool is_type_letter(int token) {
  return token > 0 && token < 128 && std::strchr("bcshpdflM", token) != nullptr;
}

// The last name of block 0 becomes the first.
void rotate_block0() {
  const unsigned n = current_id_vars[0];
  if (n == 0)
    return;
  char *last = internal_id_vars[0][n - 1];
  for (unsigned k = n - 1; k > 0; --k)
    internal_id_vars[0][k] = global_names[k] = internal_id_vars[0][k - 1];
  internal_id_vars[0][0] = global_names[0] = last;
}

#if !PELK_VGF
// The intersection variable "h<last name>" in front of block 0; block 1 counts the old block 0
// without holding names.
void add_intersect_variable() {
  want_block = 1;
  const unsigned n = current_id_vars[0];
  if (n > block_capacity - 1)
    Fatal("Pas assez de place pour stocker la variable d'intersect !\n");
  for (unsigned k = n; k > 0; --k)
    internal_id_vars[0][k] = global_names[k] = internal_id_vars[0][k - 1];
  const char *last = n > 0 ? internal_id_vars[0][n] : "";
  const size_t length = std::strlen(last);
  char *name = static_cast<char *>(PK(Pelk_malloc)(static_cast<unsigned>(length + 2)));
  if (name == nullptr)
    Fatal("Not enough memory for the name of a variable\n");
  name[0] = 'h';
  std::memcpy(name + 1, last, length + 1);
  internal_id_vars[0][0] = global_names[0] = name;
  current_id_vars[0] = n + 1;
  current_id_vars[1] = n;
  for (unsigned k = 0; k < n; ++k)
    internal_id_vars[1][k] = nullptr;
}
#endif

unsigned long header_primes[max_primes];

} // namespace

int init_file_parse(String_or_File &source) {
  current_id_vars[1] = 0;
  current_id_vars[0] = leading_extra;
  // Single prime: names after the first ']' of the header go to block 1 (and stay there after
  // further ones: there is no third block).
  bool closed = false;
  auto current_block = [&closed] { return !PELK_VGF && closed ? 1u : 0u; };
  int token;
  for (;;) {
    unsigned index = 0, exponent = 0;
    Token_value value{};
    token = get_token(source, index, exponent, value, 1, current_block(), header_primes);
    if (is_type_letter(token))
      break;
    if (token == token_end)
      Fatal("EOF premature dans l'init d'un fichier en lecture !\n");
    if (token == ']')
      closed = true;
    if (token == 'v') {
      // The name just declared is the last of its block; it is left out of the search for a
      // name of the same text.
      const unsigned block = current_block();
      const unsigned place = current_id_vars[block] - 1;
      char *name = internal_id_vars[block][place];
      current_id_vars[block] = place;
      if (is_declared(name))
        Fatal("The variable %s is declared twice, line %u\n", name, source.line);
      current_id_vars[block] = place + 1;
    }
    if (token != 'm')
      continue;
#if PELK_VGF
    // A list of primes ends the run; a single prime installs the default primes, not the one written.
    if (index == ~0u) {
      set_modules_VGF(header_primes, exponent);
    } else {
      Warning("The prime %u of line %u is not used: the multi-modular server computes modulo its own "
              "primes\n",
              index, source.line);
      set_vect_module_VGF(nullptr);
    }
#else
    if (index == ~0u)
      Fatal("set_module_GFC not implemented\n");
    else
      set_module_GFC(index);
#endif
  }
  if (want_swap_variables)
    rotate_block0();
#if !PELK_VGF
  if (want_intersect)
    add_intersect_variable();
#endif
  for (unsigned k = 0; k < current_memo_lvar; ++k)
    add_variable(memo_lvar[k], current_block());
  // A ring without variables has no monomial to compute with.
  if (current_id_vars[0] + current_id_vars[1] == 0)
    Fatal("no variables\n");
  if (tmp_eval_var_one != nullptr)
    want_eval_var_one = static_cast<int>(assoc_map(tmp_eval_var_one, 0, 0));
#if PELK_VGF
  set_SUCRE__DMP__BigDexp__VGF(current_id_vars[0], 0, 0);
#else
  if (want_block < 0)
    set_SUCRE__DMP__DRLDRL__GFC(current_id_vars[0] + current_id_vars[1], current_id_vars[0], 0);
  else
    set_SUCRE__DMP__DRLDRL__GFC(current_id_vars[0], static_cast<unsigned>(want_block), 0);
#endif
  return token;
}

namespace {

// One item of a list as written: its polynomial (null when it has no term or its terms cancel),
// whether any term was written, and the token that ended it.
struct Item {
  Poly *poly = nullptr;
  bool written = false;
  int end = token_end;
};

#if PELK_VGF
// A coefficient that vanishes modulo some primes but not all is a multiple of those primes: the
// residues modulo them would lose its term and the results could not be put together. The run
// stops rather than compute with those primes.
void refuse_unlucky_primes(const Poly *p, unsigned line) {
  for (; p != nullptr; p = p->next)
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      if (p->coef.v[i] == 0)
        Fatal("A coefficient is divisible by the prime %u (polynomial ending on line %u): "
              "choose other primes\n",
              VGF::_prime[i], line);
}
#endif

// A term adds to the sum unless its coefficient is zero: a zero term is no term, as everywhere
// else in the polynomials.
Poly *add_term(Poly *sum, Poly *term) {
  if (Coef_ops::is_zero(term->coef)) {
    Poly_api::kill_(term);
    return sum;
  }
  return Poly_api::add__dd(sum, term);
}

// base^exponent by squaring, modulo each prime of the ring: a huge exponent costs its bit count.
Coef power(Coef base, unsigned exponent) {
  Coef result = Coef_ops::one();
  Coef square = Coef_ops::dup(base);
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1)
      Coef_ops::mul(result, result, square);
    if (exponent > 1)
      Coef_ops::mul(square, square, square);
  }
  return result;
}

// Parentheses are read only where dropping them leaves the polynomial as written: a group opens a
// term after nothing, '+' or another '(', and closes it before a sign, a ',', a ']' or another ')'.
// A group in a product, raised to a power or negated would be read as another polynomial.
struct Groups {
  unsigned depth = 0;
  bool just_closed = false;

  void open(int previous, unsigned line) {
    if (previous == '-')
      Fatal("A '-' before a parenthesised group, line %u\n", line);
    if (previous != 0 && previous != '+' && previous != '(')
      Fatal("A parenthesised group in a product, line %u\n", line);
    ++depth;
  }
  void close(unsigned line) {
    if (depth == 0)
      Fatal("A ')' without its '(', line %u\n", line);
    --depth;
  }
  // Checks what follows a ')'; token is the next token of the item.
  void after_close(int token, unsigned line) {
    if (token == 'e')
      Fatal("A power of a parenthesised group, line %u\n", line);
    if (token == 'n' || token == 'v' || token == 'i' || token == '(')
      Fatal("A parenthesised group in a product, line %u\n", line);
  }
};

Item read_item(String_or_File &source) {
  Item item;
  Poly *sum = nullptr;
  Poly *term = nullptr;
  // The last number or reciprocal of the term waits here for an exponent that may follow it.
  Coef pending{};
  bool has_pending = false;
  auto multiply_pending = [&] {
    if (has_pending)
      Coef_ops::mul(term->coef, term->coef, pending);
    has_pending = false;
  };
  Groups groups;
  int previous = 0;
  int token;
  for (;;) {
    unsigned index = 0, exponent = 0;
    Token_value value{};
    const unsigned directives_before = unknown_directives;
    token = get_token(source, index, exponent, value, 0, 0, nullptr);
    if (unknown_directives != directives_before)
      Fatal("A directive not understood inside a list, line %u\n", source.line);
    if (groups.just_closed)
      groups.after_close(token, source.line);
    groups.just_closed = false;
    if (token != 'e')
      multiply_pending();
    if (token == token_end || token == ',' || token == ']') {
      // A sign with nothing after it would count as a term of 1: a polynomial cut short. (The end of
      // the input is refused as such by the list reader.)
      if (token != token_end && (previous == '+' || previous == '-'))
        Fatal("A sign with no term after it, line %u\n", source.line);
      break;
    }
    switch (token) {
    case 'i':
      // A zero divisor is fatal in both builds: a silent zero would be a wrong polynomial.
      Coef_ops::inv(value, value);
      [[fallthrough]];
    case 'n':
      if (term == nullptr)
        term = Poly_api::one_();
      pending = value;
      has_pending = true;
      break;
    case 'v': {
      if (term == nullptr)
        term = Poly_api::one_();
      // The table may hold names the ring was not set up with (declared after its set-up).
      if (index >= Mono_ops::nb_var())
        Fatal("Variable %u is not in the ring of %u variables\n", index, Mono_ops::nb_var());
      uint64_t *m = dmp::mono(term);
      const uint64_t e = uint64_t{Mono_ops::get(m, index)} + exponent;
      // Past the type's bound the monomial type reports the overflow.
      Mono_ops::set(m, e > INT32_MAX ? INT32_MAX : static_cast<unsigned>(e), index);
      break;
    }
    case '+':
    case '-':
      if (previous == '+') {
        if (token == '-')
          Poly_api::neg__d(term);
      } else {
        if (term != nullptr)
          sum = add_term(sum, term);
        term = Poly_api::one_();
        if (token == '-')
          Poly_api::neg__d(term);
      }
      break;
    case 'e':
      // A number's power is computed; an exponent anywhere else would be dropped or misread.
      if (!has_pending) {
        if (previous == 'v' || previous == 'e')
          Fatal("An exponent after a power, line %u\n", source.line);
        Fatal("An exponent with no number or name before it, line %u\n", source.line);
      }
      pending = power(pending, exponent);
      // A powered number takes no second exponent.
      multiply_pending();
      break;
    case '(':
      groups.open(previous, source.line);
      break;
    case ')':
      groups.close(source.line);
      groups.just_closed = true;
      break;
    case '[':
      // Lists do not nest: a second '[' is a list of lists or a list whose ']' was lost.
      Fatal("A '[' inside a list, line %u\n", source.line);
    default:
      break;
    }
    // A parenthesis is not a token of the sum: "x+(-y)" reads as "x+-y".
    if (token != '(' && token != ')')
      previous = token;
  }
  if (groups.depth != 0)
    Fatal("A '(' without its ')', line %u\n", source.line);
  item.end = token;
  if (term != nullptr) {
    item.written = true;
    // The list reader must see the ']' that closes the list.
    if (token == ']')
      source.unget(']');
    sum = add_term(sum, term);
  }
#if PELK_VGF
  refuse_unlucky_primes(sum, source.line);
#endif
  item.poly = sum;
  return item;
}

// After the ']' that closed a list, a second one on the same line has no '[' of its own. Only
// blanks of that line are passed: a terminal's reader must not wait for a line that is not asked for.
void refuse_stray_close(String_or_File &source) {
  int ch;
  do
    ch = source.get();
  while (ch == ' ' || ch == '\t');
  if (ch == ']')
    Fatal("A ']' without its '[', line %u\n", source.line);
  source.unget(ch);
}

} // namespace

Poly *PELK_DMP(parse_)(String_or_File &source) { return read_item(source).poly; }

Poly_list *PELK_DMP(parse_List_)(String_or_File &source) {
  // Line of the first variable or number passed over before a '[', 0 while there is none.
  unsigned skipped_term_line = 0;
  for (;;) {
    unsigned index = 0, exponent = 0;
    Token_value value{};
    const int token = get_token(source, index, exponent, value, 0, 0, nullptr);
    if (token == '[')
      break;
    if (token == ']')
      Fatal("A ']' without its '[', line %u\n", source.line);
    // Text before a '[' is passed over, but terms with no list after them are polynomials whose
    // brackets were lost: reading them as the empty list would compute the wrong ideal.
    if ((token == 'v' || token == 'n') && skipped_term_line == 0)
      skipped_term_line = source.line;
    if (token == token_end) {
      if (skipped_term_line != 0)
        Fatal("Polynomials without their '[', line %u\n", skipped_term_line);
      return nullptr;
    }
    if (token == 'r')
      return replayed_basis(*read_from_txt);
  }
  Poly_list *list = nullptr;
  int calls = 0;
  // The ']' that ends an item is given back and read again as an item of its own.
  int previous_end = '[';
  for (;;) {
    const Item item = read_item(source);
    ++calls;
    if (want_pipe2 && calls % 128 == 0)
      Stderr("<%d>", calls);
    // A list is complete only at its ']': a source cut anywhere inside would give a shorter
    // system and a wrong basis.
    if (item.end == token_end)
      Fatal("The input ends inside a list, line %u\n", source.line);
    // An item without terms is only the list's own ']' (after "[" or after the item it ended). An
    // empty item ("[a,,b]", "[,a]", "[a,]") used to end the list there, computing with the
    // polynomials before it alone.
    if (!item.written) {
      if (item.end != ']' || previous_end == ',')
        Fatal("An empty item in a list, line %u\n", source.line);
      refuse_stray_close(source);
      break;
    }
    // Terms that cancel are the zero polynomial, which adds nothing to the ideal.
    if (item.poly != nullptr)
      list = Poly_api::cons_List_(item.poly, list);
    previous_end = item.end;
  }
  if (want_pipe2 && calls >= 129)
    Stderr("<%d>\n", calls);
  return list;
}

namespace {

// Text of one import, kept until the next: the polynomials read from it do not point into it.
char *allocate_text(size_t size) {
  static char *text = nullptr;
  std::free(text);
  text = static_cast<char *>(std::malloc(size));
  if (text == nullptr)
    Fatal("Not enough memory to read %u characters\n", static_cast<unsigned>(size));
  return text;
}

} // namespace

Poly_list *PELK_DMP(import_List_)(const char *text) {
  const size_t length = std::strlen(text);
  if (text[0] == '{') {
    const char *end = std::strchr(text + 1, '}');
    const size_t name_length = end != nullptr ? static_cast<size_t>(end - text - 1) : length - 1;
    char *name = allocate_text(name_length + 1);
    std::memcpy(name, text + 1, name_length);
    name[name_length] = '\0';
    FILE *file = ouvrir(name, "r");
    String_or_File source(file);
    Poly_list *list = PELK_DMP(parse_List_)(source);
    close_ouvrir(file);
    return list;
  }
  if (text[0] == '[') {
    String_or_File source(text);
    return PELK_DMP(parse_List_)(source);
  }
  char *bracketed = allocate_text(length + 3);
  std::snprintf(bracketed, length + 3, "[%s]", text);
  String_or_File source(bracketed);
  return PELK_DMP(parse_List_)(source);
}

} // namespace PELK_SERVER_NS
