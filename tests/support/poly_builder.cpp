/*
 * Turns polynomial text into term lists and hands them to the two engine builds. Parsed terms keep
 * their coefficients as signed decimal strings, so one parser serves the modular path, which takes
 * residues, and the integer path, which goes through GMP. Systems hold their polynomials as text,
 * whether generated or read from a file, and the text is parsed again when an engine polynomial is
 * built. The modular path depends on shared state: start_modp_run must set the prime and the
 * variable names before make_modp_poly is called.
 */
#include "tests/support/poly_builder.h"

#include <gmp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace poly_builder {

namespace {

// The constant false result lets a parser report and leave in one return statement; a null error
// pointer just discards the message.
bool fail(std::string *error, const std::string &message) {
  if (error != nullptr)
    *error = message;
  return false;
}

// Reading position over a string it only refers to, so the text must outlive the cursor. Each
// reader skips white space first, which is why "3 * x1" and "3*x1" parse alike.
struct Cursor {
  const std::string &s;
  size_t i = 0;
  void skip() {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
      ++i;
  }
  bool at_end() {
    skip();
    return i >= s.size();
  }
  // The '\0' returned at the end is neither digit, letter nor operator, so a text ending in '*'
  // falls into parse_poly's "unexpected character" branch.
  char peek() {
    skip();
    return i < s.size() ? s[i] : '\0';
  }
  // Gives an empty string, without moving past anything but white space, when no digit follows;
  // parse_poly uses that to detect a missing exponent.
  std::string digits() {
    skip();
    size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
      ++j;
    std::string d = s.substr(i, j - i);
    i = j;
    return d;
  }
  std::string name() {
    skip();
    size_t j = i;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
      ++j;
    std::string n = s.substr(i, j - i);
    i = j;
    return n;
  }
};

// Product of two signed decimal integers.
std::string multiply(const std::string &a, const std::string &b) {
  // GMP keeps the product exact at any size. The result is also in canonical form, without leading
  // zeros: "1" times "007" gives "7".
  mpz_t x, y;
  mpz_init_set_str(x, a.c_str(), 10);
  mpz_init_set_str(y, b.c_str(), 10);
  mpz_mul(x, x, y);
  char *t = mpz_get_str(nullptr, 10, x);
  std::string r(t);
  void (*free_fn)(void *, size_t);
  // mpz_get_str allocated the text with GMP's own allocator, so it has to go back through GMP's
  // matching free function, with the length plus the terminator as its size.
  mp_get_memory_functions(nullptr, nullptr, &free_fn);
  free_fn(t, r.size() + 1);
  mpz_clear(x);
  mpz_clear(y);
  return r;
}

std::string strip(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}

// Kept alive for reset_expos, which keeps the caller's name pointers.
std::vector<std::string> run_names;
// Points into the strings of run_names, so it has to be rebuilt whenever that vector is assigned.
std::vector<const char *> run_name_ptrs;
// Modulus used by make_modp_poly; zero until the first start_modp_run, and not usable as a modulus
// before then.
uint32_t run_prime = 0;

} // namespace

// Reads a sign, then factors joined by '*', for each term. The sign is optional only on the first
// term, so "2x1" fails: after "2" the next term would need a + or -. On failure *out still holds
// the terms completed before the error.
bool parse_poly(const std::string &text, const std::vector<std::string> &vars, std::vector<Term> *out,
                std::string *error) {
  out->clear();
  Cursor c{text};
  if (c.at_end())
    return true; // the zero polynomial
  bool first = true;
  while (!c.at_end()) {
    std::string sign = "1";
    char ch = c.peek();
    if (ch == '+' || ch == '-') {
      sign = ch == '-' ? "-1" : "1";
      ++c.i;
    } else if (!first) {
      return fail(error, "expected + or - at offset " + std::to_string(c.i) + " in \"" + text + "\"");
    }
    first = false;
    // The sign is the starting coefficient and every number is multiplied into it: "-2*x1*3" goes
    // from "-1" to "-2" to "-6".
    Term t{sign, std::vector<int32_t>(vars.size(), 0)};
    for (bool more = true; more;) {
      ch = c.peek();
      if (std::isdigit(static_cast<unsigned char>(ch))) {
        t.coeff = multiply(t.coeff, c.digits());
      } else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
        const std::string n = c.name();
        size_t v = 0;
        while (v < vars.size() && vars[v] != n)
          ++v;
        if (v == vars.size())
          return fail(error, "unknown variable \"" + n + "\" in \"" + text + "\"");
        int32_t e = 1;
        if (c.peek() == '^') {
          ++c.i;
          const std::string d = c.digits();
          if (d.empty())
            return fail(error, "missing exponent in \"" + text + "\"");
          e = static_cast<int32_t>(std::stol(d));
        }
        // Adding rather than assigning makes repeated factors accumulate, so "x1*x1^2" gives
        // exponent 3. The generated systems rely on this, as they write squares as products.
        t.exps[v] += e;
      } else {
        return fail(error, "unexpected character '" + std::string(1, ch) + "' in \"" + text + "\"");
      }
      more = c.peek() == '*';
      if (more)
        ++c.i;
    }
    out->push_back(std::move(t));
  }
  return true;
}

std::vector<Term> parse_poly_or_die(const std::string &text, const std::vector<std::string> &vars) {
  std::vector<Term> terms;
  std::string error;
  if (!parse_poly(text, vars, &terms, &error)) {
    std::fprintf(stderr, "poly_builder: %s\n", error.c_str());
    std::abort();
  }
  return terms;
}

// Each polynomial line is parsed only to check it; its text is what gets stored. On failure *out
// keeps the variables and polynomials read so far.
bool parse_system(const std::string &text, System *out, std::string *error) {
  *out = System{};
  std::istringstream in(text);
  std::string line;
  bool have_vars = false;
  while (std::getline(in, line)) {
    // Stripping also removes a carriage return left by getline, since it counts as white space.
    line = strip(line);
    if (line.empty() || line[0] == '#')
      continue;
    if (!have_vars) {
      for (char &ch : line)
        if (ch == ',')
          ch = ' ';
      std::istringstream names(line);
      std::string n;
      while (names >> n)
        out->vars.push_back(n);
      have_vars = true;
      continue;
    }
    // Takes off one trailing separator, which parse_poly would otherwise reject as an unexpected
    // token.
    if (line.back() == ',' || line.back() == ';')
      line.pop_back();
    std::vector<Term> terms;
    if (!parse_poly(line, out->vars, &terms, error))
      return false;
    out->polys.push_back(line);
  }
  if (!have_vars)
    return fail(error, "no variable line");
  return true;
}

bool read_system_file(const std::string &path, System *out, std::string *error) {
  std::ifstream f(path);
  if (!f)
    return fail(error, "cannot open " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return parse_system(ss.str(), out, error);
}

// Equation k sums the n products of k cyclically consecutive variables, and the last equation sets
// the full product to 1. For n = 3: x1+x2+x3, x1*x2+x2*x3+x3*x1, x1*x2*x3-1.
System cyclic(int n) {
  System s;
  for (int i = 1; i <= n; ++i)
    s.vars.push_back("x" + std::to_string(i));
  for (int k = 1; k < n; ++k) {
    std::string p;
    for (int i = 0; i < n; ++i) {
      if (i > 0)
        p += "+";
      // The index wraps modulo n, so with n = 3 and k = 2 the start i = 2 gives x3*x1.
      for (int j = 0; j < k; ++j)
        p += (j > 0 ? "*" : "") + s.vars[(i + j) % n];
    }
    s.polys.push_back(p);
  }
  std::string last;
  for (int i = 0; i < n; ++i)
    last += (i > 0 ? "*" : "") + s.vars[i];
  s.polys.push_back(last + "-1");
  return s;
}

System katsura(int n) {
  // Unknowns u_0 .. u_n with u_{-k} = u_k and u_k = 0 for k > n.
  System s;
  for (int i = 0; i <= n; ++i)
    s.vars.push_back("x" + std::to_string(i + 1));
  // Maps an index to its variable name by symmetry; an empty string stands for an unknown that is
  // zero, and the loop below skips such products.
  auto u = [&](int k) -> std::string {
    k = k < 0 ? -k : k;
    return k <= n ? s.vars[k] : std::string();
  };
  for (int m = 0; m < n; ++m) {
    // sum_{l=-n}^{n} u_l u_{m-l} - u_m
    std::map<std::string, long> terms;
    for (int l = -n; l <= n; ++l) {
      const std::string a = u(l), b = u(m - l);
      if (a.empty() || b.empty())
        continue;
      // Ordering the two names makes u_a*u_b and u_b*u_a share one key, so their counts add up.
      // For n = 2 and m = 1 the result is 2*x1*x2+2*x2*x3-x2.
      const std::string key = a < b ? a + "*" + b : b + "*" + a;
      terms[key] += 1;
    }
    terms[u(m)] -= 1;
    std::string p;
    for (const auto &[mono, c] : terms) {
      if (c == 0)
        continue;
      p += (c < 0 ? "-" : (p.empty() ? "" : "+")) + std::to_string(c < 0 ? -c : c) + "*" + mono;
    }
    s.polys.push_back(p);
  }
  // The closing linear equation folds u_{-l} onto u_l, hence the factor 2 on all but the first
  // variable: x1+2*x2+2*x3-1 for n = 2.
  std::string sum = s.vars[0];
  for (int l = 1; l <= n; ++l)
    sum += "+2*" + s.vars[l];
  s.polys.push_back(sum + "-1");
  return s;
}

uint32_t residue(const std::string &decimal, uint32_t p) {
  mpz_t z;
  mpz_init_set_str(z, decimal.c_str(), 10);
  // Floor division keeps the remainder nonnegative for negative input: -1 modulo 7 gives 6.
  const uint32_t r = static_cast<uint32_t>(mpz_fdiv_ui(z, p));
  mpz_clear(z);
  return r;
}

void start_modp_run(uint32_t prime, const std::vector<std::string> &vars, uint32_t first_block,
                    bool verbose) {
  // The names are copied before any pointer is taken, so the pointers refer to storage that
  // outlives the caller's vector.
  run_names = vars;
  run_name_ptrs.clear();
  for (const std::string &n : run_names)
    run_name_ptrs.push_back(n.c_str());
  run_prime = prime;
  Norq_init_urgent(2, 1, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_init(verbose ? 0 : 1, 0, 0, stdout);
  const uint32_t primes[] = {prime};
  Norq_reset_coeffs(1, primes);
  const uint32_t n = static_cast<uint32_t>(vars.size());
  // first_block may not exceed the number of variables, because the size of the second block is an
  // unsigned difference.
  Norq_reset_expos(first_block, n - first_block, run_name_ptrs.data());
}

Norq_Dpol make_modp_poly(const std::string &text, const std::vector<std::string> &vars) {
  std::map<std::vector<int32_t>, uint32_t> sum;
  for (const Term &t : parse_poly_or_die(text, vars)) {
    uint32_t &c = sum[t.exps];
    // The sum is formed in 64 bits, since two residues of a large 32-bit prime can exceed 32 bits
    // before reduction.
    c = static_cast<uint32_t>((uint64_t{c} + residue(t.coeff, run_prime)) % run_prime);
  }
  std::vector<std::pair<std::vector<int32_t>, uint32_t>> terms;
  for (const auto &[e, c] : sum)
    if (c != 0)
      terms.emplace_back(e, c);
  // Zero sums have to be gone by now because the term count is fixed at creation. Modulo 7,
  // "3*x1+4*x1+x2" creates a polynomial with one term.
  Norq_Dpol p = Norq_creat_poly(static_cast<uint32_t>(terms.size()));
  for (uint32_t i = 0; i < terms.size(); ++i) {
    Norq_set_expos2(p, i, terms[i].first.data(), static_cast<uint32_t>(vars.size()));
    Norq_set_coeff_I32(p, i, static_cast<int32_t>(terms[i].second));
  }
  // The map delivers terms in plain order of their exponent vectors, not in the run's monomial
  // order, so the sort comes after all terms are set.
  Norq_full_sort_poly2(p);
  return p;
}

std::vector<Norq_Dpol> make_modp_system(const System &system) {
  std::vector<Norq_Dpol> out;
  for (const std::string &text : system.polys)
    out.push_back(make_modp_poly(text, system.vars));
  return out;
}

std::vector<ModTerm> export_modp_poly(Norq_Dpol p, uint32_t nvars) {
  const uint32_t n = Norq_nb_terms(p);
  // The extra element keeps both buffers non-empty for the zero polynomial, so data() has real
  // storage behind it. The size is computed in 64 bits.
  std::vector<uint32_t> exps(uint64_t{n} * nvars + 1);
  std::vector<uint32_t> coeffs(n + 1);
  if (Norq_export_poly(nvars, static_cast<int>(n), exps.data(), coeffs.data(), p) != 1) {
    std::fprintf(stderr, "poly_builder: export_poly failed\n");
    std::abort();
  }
  std::vector<ModTerm> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    out[i].coeff = coeffs[i];
    // Exponents come back as one flat array with nvars entries per term; term i owns the slice
    // starting at i * nvars.
    out[i].exps.assign(exps.begin() + uint64_t{i} * nvars, exps.begin() + uint64_t{i + 1} * nvars);
  }
  return out;
}

std::string modp_poly_text(const std::vector<ModTerm> &terms, const std::vector<std::string> &vars) {
  if (terms.empty())
    return "0";
  std::string s;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i > 0)
      s += "+";
    std::string mono;
    for (size_t v = 0; v < vars.size() && v < terms[i].exps.size(); ++v) {
      const uint32_t e = terms[i].exps[v];
      if (e == 0)
        continue;
      mono += (mono.empty() ? "" : "*") + vars[v] + (e > 1 ? "^" + std::to_string(e) : "");
    }
    // A constant term prints its coefficient even when it is 1, while a coefficient 1 before a
    // monomial is left out: "x1^2+1".
    if (mono.empty())
      s += std::to_string(terms[i].coeff);
    else if (terms[i].coeff == 1)
      s += mono;
    else
      s += std::to_string(terms[i].coeff) + "*" + mono;
  }
  return s;
}

// Integer counterpart of make_modp_poly: equal monomials are added exactly, as decimal strings,
// and no prime is involved.
Norq_int_Dpol_INT make_int_poly(const std::string &text, const std::vector<std::string> &vars) {
  std::map<std::vector<int32_t>, std::string> sum;
  for (const Term &t : parse_poly_or_die(text, vars)) {
    auto it = sum.find(t.exps);
    if (it == sum.end()) {
      sum.emplace(t.exps, t.coeff);
      continue;
    }
    mpz_t a, b;
    mpz_init_set_str(a, it->second.c_str(), 10);
    mpz_init_set_str(b, t.coeff.c_str(), 10);
    mpz_add(a, a, b);
    char *s = mpz_get_str(nullptr, 10, a);
    // The copy must come before the free, and its length then supplies the size of the block to
    // release.
    it->second = s;
    void (*free_fn)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(s, it->second.size() + 1);
    mpz_clear(a);
    mpz_clear(b);
  }
  std::vector<std::pair<std::vector<int32_t>, std::string>> terms;
  // Comparing with "0" is enough because every coefficient has been printed by GMP, which writes
  // zero in just that form.
  for (const auto &[e, c] : sum)
    if (c != "0")
      terms.emplace_back(e, c);
  Norq_int_Dpol_INT p = Norq_int_creat_poly(static_cast<uint32_t>(terms.size()));
  for (uint32_t i = 0; i < terms.size(); ++i) {
    Norq_int_set_expos2(p, i, terms[i].first.data(), static_cast<uint32_t>(vars.size()));
    mpz_t z;
    mpz_init_set_str(z, terms[i].second.c_str(), 10);
    Norq_int_set_coeff_gmp(p, i, z);
    mpz_clear(z);
  }
  Norq_int_full_sort_poly2(p);
  return p;
}

// A prefix counts only at the start of the name and with something after it, so "cyclic" alone or
// "./cyclic5" is opened as a file.
bool named_system(const std::string &name, System *out, std::string *error) {
  if (name.rfind("cyclic", 0) == 0 && name.size() > 6) {
    *out = cyclic(std::atoi(name.c_str() + 6));
    return true;
  }
  if (name.rfind("katsura", 0) == 0 && name.size() > 7) {
    *out = katsura(std::atoi(name.c_str() + 7));
    return true;
  }
  return read_system_file(name, out, error);
}

} // namespace poly_builder
