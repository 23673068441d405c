// Engine states shared by the tests of one build: a run started through the entry points, and
// fixtures that give a part of the engine fresh zone tables (and, for the basis and pair code, a
// variable layout). The engine tests are compiled once per build, so everything here lives in the
// build's namespace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

#if NORQ_INT
#include <gmp.h>
#endif

namespace NORQ_NS::test_session {

inline constexpr uint32_t coeff_bytes = Traits::is_int ? 4 : 2;
inline constexpr uint32_t expo_bytes = sizeof(ExpoSlot);

// A new run of the build, quiet: memory reset, start-up checks, one prime (modular: 65521; integer:
// batches of one), then the variables, first_block of them in the first block. Recorded when record is
// nonzero.
inline void start_run(uint32_t first_block, uint32_t second_block, const char *const *names, int record = 0) {
  NQ(reset_memory)();
  NQ(init_urgent)(coeff_bytes, expo_bytes, "DRLDRL", 100000, record);
  NQ(init)(1, 0, 0, stdout);
#if NORQ_INT
  NQ(reset_coeffs)(1);
#else
  const uint32_t primes[] = {65521};
  NQ(reset_coeffs)(1, primes);
#endif
  NQ(reset_expos)(first_block, second_block, names);
}

// One input term: a decimal coefficient and the exponents of the first variables.
struct Term {
  std::string c;
  std::vector<int32_t> e;
};

// Term i of p gets the decimal coefficient c (modular build: reduced by set_coeff_I32).
inline void set_coefficient(HostPoly *p, uint32_t i, const std::string &c) {
#if NORQ_INT
  mpz_t z;
  mpz_init_set_str(z, c.c_str(), 10);
  NQ(set_coeff_gmp)(p, i, z);
  mpz_clear(z);
#else
  NQ(set_coeff_I32)(p, i, static_cast<int32_t>(std::stol(c)));
#endif
}

// A host polynomial with the given terms, not finished.
inline HostPoly *make_unfinished_poly(const std::vector<Term> &terms) {
  HostPoly *p = NQ(creat_poly)(static_cast<uint32_t>(terms.size()));
  for (uint32_t i = 0; i < terms.size(); ++i) {
    NQ(set_expos2)(p, i, terms[i].e.data(), static_cast<uint32_t>(terms[i].e.size()));
    set_coefficient(p, i, terms[i].c);
  }
  return p;
}

// Fresh zone tables and quiet progress messages; tear-down gives everything back.
class ZoneTest : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_quiet = NQ(want_quiet);
    NQ(want_quiet) = 1;
    test_host::clear();
  }
  void TearDown() override {
    NQ(want_quiet) = saved_quiet;
    NQ(reset_memory_internal)(0);
  }
  int saved_quiet = 0;
};

using Slots = std::vector<uint32_t>; // exponent slots from slot 0; missing slots are 0

// ZoneTest over the variables x, y, z (slot 3 homogenising); the layout before is put back on
// tear-down.
class LayoutTest : public ZoneTest {
protected:
  void SetUp() override {
    ZoneTest::SetUp();
    saved_b = var_second_block;
    saved_n = nb_of_affine_variables;
    set_variable_layout(0, 3);
  }
  void TearDown() override {
    set_variable_layout(saved_b, saved_n - saved_b);
    ZoneTest::TearDown();
  }

  // A polynomial with one term per slot vector and no coefficients: only its monomials matter to the
  // code under test.
  static Dpol *poly(uint32_t serial, const std::vector<Slots> &terms) {
    auto *p = static_cast<Dpol *>(NQ(alloc64)(sizeof(Dpol) + sizeof(Residue *)));
    p->serial = serial;
    p->new_element = p->reserved = p->input_mark = 0;
    p->n = static_cast<uint32_t>(terms.size());
    p->coeffs[0] = nullptr;
    p->monomials = static_cast<uint64_t **>(NQ(alloc64)(8 * std::max<size_t>(1, terms.size())));
    for (size_t i = 0; i < terms.size(); ++i) {
      Expos *e = zero_Expos();
      for (uint32_t s = 0; s < terms[i].size(); ++s)
        NQ(ranger_Expos)(e, terms[i][s], s);
      p->monomials[i] = e - 1;
    }
    return p;
  }
  static Dpol *lm(uint32_t serial, const Slots &m) { return poly(serial, {m}); }
  // Every slot of a monomial's exponents, the homogenising one included; empty for none.
  static Slots slots(const Expos *e) {
    if (e == nullptr)
      return {};
    Slots r(nb_of_variables);
    for (uint32_t s = 0; s < nb_of_variables; ++s)
      r[s] = extraire_Expos(e, s);
    return r;
  }

  uint32_t saved_b = 0, saved_n = 0;
};

} // namespace NORQ_NS::test_session
