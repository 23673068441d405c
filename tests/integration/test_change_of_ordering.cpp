// Codes 2 to 5, 8 and 9 of the integer build over the rationals, through the engine and the library:
// the results, reduced modulo two primes and made monic, against reduced lexicographic bases computed
// by an independent system (fixtures/change_of_ordering_cases.txt, made by
// fixtures/make_change_of_ordering_fixture.sing). A rational form x_j = N_j(v) / (f'(v) / deg f) is
// checked against the lexicographic element x_j - g_j(v) by N_j = g_j f' / deg f mod f, computed here
// on plain arrays.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/norq.h"
#include "pelk/runtime/allocator.h"
#include "tests/support/poly_builder.h"
#include "tests/support/test_host.h"

// The integer build's switch for the reduction of a lifted basis at later batches (engine/driver.h).
namespace norq_int {
extern bool driver_reuses_basis;
}

namespace {

using Exps = std::vector<uint32_t>;
// A polynomial modulo one prime: monomial -> nonzero residue.
using ModPoly = std::map<Exps, uint64_t>;

struct Case {
  std::string name;
  std::vector<std::string> vars;
  std::vector<std::string> inputs;
  std::string divisor;
  // kind ("lex", "radical", "localised") -> prime -> basis
  std::map<std::string, std::map<uint64_t, std::vector<ModPoly>>> expected;
};

uint64_t mod(const mpz_class &z, uint64_t p) { return mpz_fdiv_ui(z.get_mpz_t(), p); }

uint64_t power(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1;
  for (b %= p; e; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return r;
}

// Names such as x(3) become x3, which the parser takes.
std::string plain_names(const std::string &text) {
  return std::regex_replace(text, std::regex(R"(\((\d+)\))"), "$1");
}

ModPoly parse_mod(const std::string &text, const std::vector<std::string> &vars, uint64_t p) {
  ModPoly r;
  for (const poly_builder::Term &t : poly_builder::parse_poly_or_die(text, vars)) {
    Exps e(t.exps.begin(), t.exps.end());
    r[e] = (r[e] + mod(mpz_class(t.coeff), p)) % p;
  }
  std::erase_if(r, [](const auto &kv) { return kv.second == 0; });
  return r;
}

std::vector<Case> read_cases() {
  std::ifstream in(INTEGRATION_FIXTURES "/change_of_ordering_cases.txt");
  EXPECT_TRUE(in.good());
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(plain_names(line));
    std::string tag;
    words >> tag;
    if (tag == "case") {
      cases.emplace_back();
      words >> cases.back().name;
    } else if (tag == "vars") {
      std::string list;
      words >> list;
      std::stringstream names(list);
      for (std::string v; std::getline(names, v, ',');)
        cases.back().vars.push_back(v);
    } else if (tag == "input") {
      cases.back().inputs.emplace_back();
      words >> cases.back().inputs.back();
    } else if (tag == "divisor") {
      words >> cases.back().divisor;
    } else if (tag == "lex" || tag == "radical" || tag == "localised") {
      uint64_t p = 0;
      std::string poly;
      words >> p >> poly;
      cases.back().expected[tag][p].push_back(parse_mod(poly, cases.back().vars, p));
    }
  }
  return cases;
}

const std::vector<Case> &all_cases() {
  static const std::vector<Case> cases = read_cases();
  return cases;
}
const Case &find_case(const std::string &name) {
  for (const Case &c : all_cases())
    if (c.name == name)
      return c;
  ADD_FAILURE() << "no case " << name;
  static const Case none;
  return none;
}

using ZPoly = std::vector<std::pair<Exps, mpz_class>>;

// The library's pools are never given back: a pool rebuilt for another variable count leaves its old
// blocks behind by design. They stay reachable here, so that the leak check sees only real leaks.
void *keeping_malloc(unsigned n) {
  static auto *kept = new std::vector<void *>;
  kept->push_back(std::malloc(n));
  return kept->back();
}

// A run of the integer build with the computation code; with a divisor, the divisor is the last input
// and _nb = 1.
std::vector<ZPoly> run(const Case &c, int code) {
  static std::vector<const char *> names;
  names.clear();
  for (const std::string &v : c.vars)
    names.push_back(v.c_str());
  Pelk_int_Pelk_malloc = keeping_malloc;
  Norq_int_reset_memory();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t n = uint32_t(c.vars.size());
  Norq_int_reset_expos(0, n, names.data());
  std::vector<Norq_int_Dpol_INT> inputs;
  for (const std::string &t : c.inputs)
    inputs.push_back(poly_builder::make_int_poly(t, c.vars));
  int nb = 0;
  if (code == NORQ_COMPUTE_RADICAL_STRATEG2) {
    inputs.push_back(poly_builder::make_int_poly(c.divisor, c.vars));
    nb = 1;
  }
  std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{code, nb, 0, 0, 50000, 0, 0};
  double time = 0;
  test_host::clear();
  const int count =
      Norq_int_groebner(inputs.data(), uint32_t(inputs.size()), results.data(), 1, 0, &time, 0, -1, 0, &desc);
  std::vector<ZPoly> out;
  for (int i = 0; i < count; ++i) {
    const uint32_t m = Norq_int_nb_terms(results[i]);
    std::vector<uint32_t> exps(size_t{n} * m + 1);
    mpz_srcptr *z = Norq_int_export_poly_INT_gmp(n, m, exps.data(), results[i]);
    ZPoly p;
    for (uint32_t t = 0; t < m; ++t)
      p.emplace_back(Exps(exps.begin() + size_t{n} * t, exps.begin() + size_t{n} * (t + 1)), mpz_class(z[t]));
    out.push_back(p);
  }
  return out;
}

// Modulo p, divided by the coefficient of the monomial lead.
ModPoly monic_mod(const ZPoly &z, const Exps &lead, uint64_t p) {
  ModPoly r;
  for (const auto &[e, c] : z)
    if (uint64_t x = mod(c, p))
      r[e] = x;
  const uint64_t inv = power(r.count(lead) ? r[lead] : 0, p - 2, p);
  for (auto &kv : r)
    kv.second = kv.second * inv % p;
  return r;
}

Exps unit(size_t n, size_t v, uint32_t e) {
  Exps x(n, 0);
  x[v] = e;
  return x;
}

// The element of a lexicographic basis in shape position that is univariate in the last variable, and
// the one whose leading monomial is x_j (empty when there is none).
const ModPoly &univariate(const std::vector<ModPoly> &basis) { return basis.front(); }
const ModPoly *element_of(const std::vector<ModPoly> &basis, size_t n, size_t j) {
  for (const ModPoly &g : basis)
    if (g.count(unit(n, j, 1)))
      return &g;
  return nullptr;
}

// Dense coefficients of a polynomial in the last variable alone.
std::vector<uint64_t> dense(const ModPoly &g, size_t n) {
  std::vector<uint64_t> d;
  for (const auto &[e, c] : g) {
    for (size_t v = 0; v + 1 < n; ++v)
      EXPECT_EQ(e[v], 0u);
    if (d.size() <= e[n - 1])
      d.resize(e[n - 1] + 1, 0);
    d[e[n - 1]] = c;
  }
  return d;
}

// x_j - (g_j f' / deg f mod f) from the lexicographic element x_j + t(v) (g_j = -t) and the monic f.
ModPoly rational_form(const ModPoly &element, const ModPoly &f, size_t n, size_t j, uint64_t p) {
  ModPoly tail = element;
  tail.erase(unit(n, j, 1));
  const std::vector<uint64_t> F = dense(f, n), T = dense(tail, n);
  const size_t d = F.size() - 1;
  std::vector<uint64_t> prod(d + T.size() + 1, 0);
  const uint64_t inv_d = power(d % p, p - 2, p);
  for (size_t a = 0; a < T.size(); ++a)
    for (size_t b = 1; b <= d; ++b) {
      // -t times the derivative's term b f_b v^(b-1), over d.
      const uint64_t fb = F[b] * (b % p) % p * inv_d % p;
      prod[a + b - 1] = (prod[a + b - 1] + (p - T[a]) % p * fb) % p;
    }
  for (size_t k = prod.size(); k-- > d;)
    if (const uint64_t q = prod[k])
      for (size_t b = 0; b <= d; ++b)
        prod[k - d + b] = (prod[k - d + b] + p - q * F[b] % p) % p;
  ModPoly r;
  r[unit(n, j, 1)] = 1;
  for (size_t k = 0; k < d; ++k)
    if (prod[k])
      r[unit(n, n - 1, uint32_t(k))] = (p - prod[k]) % p;
  return r;
}

// The results of a shape-position code: f first (the univariate element of the expected basis), then
// for each other result x_j - g_j(v) or, in rational form, x_j - N_j(v).
void check_shape(const Case &c, const std::vector<ZPoly> &got, const std::string &kind, bool rational,
                 size_t at_least) {
  const size_t n = c.vars.size();
  ASSERT_GE(got.size(), at_least) << c.name;
  for (const auto &[p, basis] : c.expected.at(kind)) {
    const ModPoly &f = univariate(basis);
    const uint32_t d = f.rbegin()->first[n - 1];
    EXPECT_EQ(monic_mod(got[0], unit(n, n - 1, d), p), f) << c.name << " f modulo " << p;
    for (size_t i = 1; i < got.size(); ++i) {
      size_t j = n;
      for (const auto &[e, z] : got[i])
        for (size_t v = 0; v + 1 < n; ++v)
          if (e[v])
            j = v;
      ASSERT_LT(j, n) << c.name << " result " << i;
      const ModPoly *g = element_of(basis, n, j);
      ASSERT_NE(g, nullptr) << c.name << " x_" << j;
      const ModPoly want = rational ? rational_form(*g, f, n, j, p) : *g;
      EXPECT_EQ(monic_mod(got[i], unit(n, j, 1), p), want) << c.name << " x_" << j << " modulo " << p;
    }
  }
}

// Every variable but the last gets a rational form unless a linear input eliminates it.
size_t free_variables(const Case &c) {
  size_t linear = 0;
  for (const std::string &t : c.inputs) {
    int degree = 0;
    for (const poly_builder::Term &term : poly_builder::parse_poly_or_die(t, c.vars))
      degree = std::max(degree, std::accumulate(term.exps.begin(), term.exps.end(), 0));
    linear += degree == 1;
  }
  return c.vars.size() - linear;
}

class ChangeOfOrdering : public testing::TestWithParam<std::string> {};

TEST_P(ChangeOfOrdering, RationalFormsAndMinimalPolynomials) {
  const Case &c = find_case(GetParam());
  const size_t n = c.vars.size();
  check_shape(c, run(c, NORQ_COMPUTE_RRFORM), "lex", true, free_variables(c));
  check_shape(c, run(c, NORQ_COMPUTE_RRFORM_SQFR), "radical", true, free_variables(c));
  for (const auto &[code, kind] :
       {std::pair{NORQ_COMPUTE_MINPOLY, "lex"}, {NORQ_COMPUTE_MINPOLY_SQFR, "radical"}}) {
    const std::vector<ZPoly> got = run(c, code);
    ASSERT_EQ(got.size(), 1u) << c.name << " code " << code;
    for (const auto &[p, basis] : c.expected.at(kind)) {
      const ModPoly &f = univariate(basis);
      EXPECT_EQ(monic_mod(got[0], unit(n, n - 1, f.rbegin()->first[n - 1]), p), f)
          << c.name << " code " << code << " modulo " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ShapePosition, ChangeOfOrdering,
                         testing::Values("katsura4", "katsura5", "katsura6", "katsura7", "random3",
                                         "random4"));

// Ideals with points of multiplicity along the last variable: code 3 gives the rational forms of the
// radical, code 8 its shape basis, code 9 the rational forms of the radical without the divisor's
// roots.
class RadicalStrategies : public testing::TestWithParam<std::string> {};

TEST_P(RadicalStrategies, ShapeBasisOfTheRadical) {
  const Case &c = find_case(GetParam());
  check_shape(c, run(c, NORQ_COMPUTE_RRFORM_SQFR), "radical", true, 2);
  check_shape(c, run(c, NORQ_COMPUTE_RADICAL_STRATEG1), "radical", false, 2);
}

INSTANTIATE_TEST_SUITE_P(Multiplicities, RadicalStrategies, testing::Values("double3", "multiple4"));

TEST(Localisation, RationalFormsWithoutTheDivisorsRoots) {
  const Case &c = find_case("double3");
  check_shape(c, run(c, NORQ_COMPUTE_RADICAL_STRATEG2), "localised", true, 2);
}

// Two basis computations in one step: the later batches replay the reduction trace of the second one
// from where the first one ended.
TEST(Localisation, DoubleAndTriplePointsOfFourVariables) {
  const Case &c = find_case("multiple4");
  check_shape(c, run(c, NORQ_COMPUTE_RADICAL_STRATEG2), "localised", true, 2);
}

// Messages of the driver: a later batch reduces the lifted basis; a prime is left out of a batch.
const std::string reuse_message = "polys lifted: later batches reduce it";
std::string bad_prime_message(uint64_t p) { return "Bad prime number bp=" + std::to_string(p); }

// Once the basis has lifted, the later batches reduce it instead of computing it: the results are those of
// F4 at every batch, for every code that keeps its basis.
TEST(BasisReuse, SameResultsAsF4AtEveryBatch) {
  const Case &c = find_case("katsura7");
  for (const int code :
       {NORQ_COMPUTE_RRFORM, NORQ_COMPUTE_RRFORM_SQFR, NORQ_COMPUTE_MINPOLY, NORQ_COMPUTE_MINPOLY_SQFR}) {
    norq_int::driver_reuses_basis = false;
    const std::vector<ZPoly> f4 = run(c, code);
    EXPECT_EQ(test_host::captured().find(reuse_message), std::string::npos) << "code " << code;
    norq_int::driver_reuses_basis = true;
    const std::vector<ZPoly> reused = run(c, code);
    EXPECT_NE(test_host::captured().find(reuse_message), std::string::npos) << "code " << code;
    EXPECT_EQ(reused, f4) << "code " << code;
  }
}

// Two variables above those of a case, fixed at b = 1/q and a = 2/q by inputs none of whose coefficients q
// divides: q divides denominators of the basis over the rationals. A batch that
// reduces the basis leaves q out and the results stay right. The lexicographic basis is the case's with
// a - 2/q and b - 1/q added.
Case with_denominator(const Case &base, uint64_t q) {
  Case c;
  c.name = base.name + " with 1/" + std::to_string(q);
  c.vars = {"a", "b"};
  c.vars.insert(c.vars.end(), base.vars.begin(), base.vars.end());
  c.inputs = base.inputs;
  c.inputs.push_back("a-2*b");
  c.inputs.push_back("a+" + std::to_string(q - 2) + "*b-1");
  for (const auto &[p, basis] : base.expected.at("lex")) {
    std::vector<ModPoly> &lex = c.expected["lex"][p];
    for (const ModPoly &g : basis) {
      ModPoly h;
      for (const auto &[e, x] : g) {
        Exps wide = {0, 0};
        wide.insert(wide.end(), e.begin(), e.end());
        h[wide] = x;
      }
      lex.push_back(h);
    }
    const size_t n = c.vars.size();
    const uint64_t inv = power(q % p, p - 2, p);
    lex.push_back({{unit(n, 1, 1), 1}, {Exps(n, 0), (p - inv) % p}});
    lex.push_back({{unit(n, 0, 1), 1}, {Exps(n, 0), (p - 2 * inv % p) % p}});
  }
  return c;
}

// The batches of a run as the driver polls, in order, each with whether the basis was reduced (the
// lifted basis was ready when the batch started).
struct Batch {
  std::vector<uint64_t> primes;
  bool reduced = false;
};
std::vector<Batch> batches_of(const Case &c) {
  std::vector<Batch> batches;
  test_host::set_interrupt_hook([&batches] {
    const uint32_t *primes = Norq_int_listOfPrimes();
    std::vector<uint64_t> now(primes, primes + Norq_int_numberOfPrimes());
    if (batches.empty() || batches.back().primes != now)
      batches.push_back({now, test_host::captured().find(reuse_message) != std::string::npos});
  });
  check_shape(c, run(c, NORQ_COMPUTE_RRFORM), "lex", true, free_variables(c));
  test_host::set_interrupt_hook(nullptr);
  return batches;
}

// A prime that divides a denominator of the basis over the rationals in a later batch: F4 finds it
// unlucky (the batch is taken again without it), or, once the lifted basis is reduced, the batch is taken
// without it at once. The results are right either way.
TEST(BasisReuse, ALaterPrimeDividingADenominatorIsLeftOut) {
  const Case &base = find_case("katsura7");
  // A denominator outside the prime table first, for the batches of the run.
  const std::vector<Batch> batches = batches_of(with_denominator(base, 1000003));
  ASSERT_GE(batches.size(), 2u);
  ASSERT_FALSE(batches[1].reduced);
  const auto reducing = std::find_if(batches.begin(), batches.end(),
                                     [](const Batch &b) { return b.reduced && b.primes.size() >= 4; });
  ASSERT_NE(reducing, batches.end()) << "no batch of four primes or more reduced the basis";
  struct {
    const char *what;
    uint64_t q;
    bool reduced;
  } cases[] = {{"in a batch of F4", batches[1].primes[batches[1].primes.size() / 2], false},
               {"in a batch reducing the basis", reducing->primes[reducing->primes.size() / 2], true}};
  for (const auto &k : cases) {
    const Case c = with_denominator(base, k.q);
    const std::vector<Batch> seen = batches_of(c);
    EXPECT_NE(test_host::captured().find(bad_prime_message(k.q)), std::string::npos) << k.what << " " << k.q;
    if (!k.reduced)
      continue;
    // Left out before any computation.
    for (const Batch &b : seen)
      EXPECT_EQ(std::count(b.primes.begin(), b.primes.end(), k.q), 0) << k.q;
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Batch &b) { return b.reduced; }));
  }
}

// On the four roots of f = v^4 - 10 v^2 + 1, x = g(v) with g = N / (f'/4) mod f and N = v^3 + q v + 6,
// q the first prime of the first batch: 24 g = 30 v^3 + (q + 5) v^2 - 294 v - 5 q - 1, no input
// coefficient is a multiple of q, and x's rational form N has a coefficient that is zero modulo q
// alone. Its term is kept at every prime.
TEST(RationalForms, ATermZeroModuloTheFirstPrimeIsKept) {
  Case c;
  c.name = "x = (v^3 + q v + 6) / (f'/4)";
  c.vars = {"x", "v"};
  c.expected["lex"]; // checked below, over the rationals
  auto inputs = [&c](uint64_t q) {
    c.inputs = {"v^4-10*v^2+1", "24*x-30*v^3-" + std::to_string(q + 5) + "*v^2+294*v+" +
                                    std::to_string(5 * q + 1)};
  };
  inputs(1);
  const std::vector<Batch> first = batches_of(c);
  ASSERT_FALSE(first.empty());
  const uint64_t q = first.front().primes.front();
  inputs(q);
  const std::vector<Batch> batches = batches_of(c);
  ASSERT_FALSE(batches.empty());
  ASSERT_EQ(batches.front().primes.front(), q);
  const std::vector<ZPoly> got = run(c, NORQ_COMPUTE_RRFORM);
  // Dropped there, the term made a wrong form lift at once, which the check caught and started again.
  EXPECT_EQ(test_host::captured().find("Bad prime number"), std::string::npos) << test_host::captured();
  ASSERT_EQ(got.size(), 2u);
  // k (x - v^3 - q v - 6) for some k.
  std::map<Exps, mpz_class> form(got[1].begin(), got[1].end());
  const mpz_class k = form[(Exps{1, 0})];
  ASSERT_NE(k, 0);
  EXPECT_EQ(form[(Exps{0, 3})], -k);
  EXPECT_EQ(form[(Exps{0, 1})], -k * q);
  EXPECT_EQ(form[(Exps{0, 0})], -k * 6);
  EXPECT_EQ(form.size(), 4u);
}

} // namespace
