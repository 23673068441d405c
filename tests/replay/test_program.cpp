// The replay program: its linkage, its command line and the results its runs print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "replay/runs.h"
#include "tests/support/poly_builder.h"
#include "tests/support/ref_buchberger.h"

namespace {

// Runs both builds of the replay program through the shell and compares what they print with bases
// computed by the reference code in ref_gb. run_command returns the exit status and both streams;
// results arrive on standard error, where printed_results finds the titles and result_block cuts
// out the polynomials. to_reference_text and printed_text translate between the program's notation
// and the reference's. Results over Q are compared modulo a prime, those of the modular run as
// exact text. The last tests call compute_prog2 and print_monomial directly in this process.
struct ProgramRun {
  int status; // exit status, -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// A file that cannot be opened yields an empty string, not an error, so callers notice it through
// their checks on the text.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramRun run_command(const std::string &command) {
  // Tests run in parallel processes: the files are named for this process.
  const std::string stem = testing::TempDir() + "replay_" + std::to_string(getpid());
  const std::string out = stem + "_out.txt";
  const std::string err = stem + "_err.txt";
  // The command goes to the shell unquoted, which lets callers append arguments to a path.
  // Standard input is empty, so a program that tried to read it would see end of file instead of
  // waiting.
  const int rc = std::system((command + " </dev/null >" + out + " 2>" + err).c_str());
  ProgramRun r;
  // std::system returns a wait status, not an exit code, so it has to be decoded; a failed start
  // and death by signal both become -1.
  r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

const char *const programs[] = {BUGREPLAY_PATH, BUGREPLAY_STATIC_PATH};

// pass_banner is built from this string, so it must stay defined above it: globals of one source
// file are initialised in order of definition.
const std::string dash_line = std::string(50, '-') + "\n";
const std::string pass_banner = dash_line + "--------------------   STEP 0 -------------------\n" + dash_line;
const std::string title_q = "****************************** Compute gbasis over Q\n";
const std::string title_nf = "****************************** Compute NF\n";
const std::string title_modp = "****************************** Compute gbasis mod p\n";

// ---- results as text ----

// The text between "[\n" and the next "]\n" at or after `from`, split at the top-level commas.
std::vector<std::string> result_block(const std::string &text, size_t from = 0) {
  // For "[\nA,B]\n" the body is "A,B" and the result is {"A", "B"}. The split takes every comma,
  // which suits printed polynomials because their notation contains none.
  const size_t open = text.find("[\n", from);
  const size_t close = open == std::string::npos ? open : text.find("]\n", open);
  std::vector<std::string> items;
  if (close == std::string::npos) {
    ADD_FAILURE() << "no result block in:\n" << text.substr(from);
    return items;
  }
  std::string body = text.substr(open + 2, close - open - 2);
  // Without this return the loop would turn an empty block into one empty item instead of none.
  if (body.empty())
    return items;
  size_t start = 0;
  // k runs one past the last character so that the final item, which no comma follows, is also
  // stored.
  for (size_t k = 0; k <= body.size(); ++k)
    if (k == body.size() || body[k] == ',') {
      items.push_back(body.substr(start, k - start));
      start = k + 1;
    }
  return items;
}

// A printed polynomial ("coefficient*monomial" terms joined by "+", "*1" for the monomial 1) in the
// syntax of the reference's parser.
std::string to_reference_text(const std::string &printed) {
  // Splits at '+' and joins again, leaving the plus out before a negative term: "1*x3+-9*x5^2"
  // becomes "1*x3-9*x5^2".
  std::string text;
  size_t start = 0;
  for (size_t k = 0; k <= printed.size(); ++k) {
    if (k != printed.size() && printed[k] != '+')
      continue;
    std::string term = printed.substr(start, k - start);
    start = k + 1;
    // Drops the "*1" of a constant term, so "5*1" becomes "5". The test on the first '*' makes
    // sure that the whole monomial is 1.
    if (term.size() >= 2 && term.compare(term.size() - 2, 2, "*1") == 0 && term.find('*') == term.size() - 2)
      term.resize(term.size() - 2);
    if (!text.empty() && term[0] != '-')
      text += '+';
    text += term;
  }
  return text;
}

// A reference polynomial as the program prints it.
std::string printed_text(const ref_gb::Poly &f, const std::vector<std::string> &vars) {
  // Writes the coefficient even when it is 1, and leaves out exponents of 1: coefficient 2 with
  // exponents 0, 2, 1 gives "2*x2^2*x3".
  std::string text;
  for (const ref_gb::Term &t : f) {
    if (!text.empty())
      text += '+';
    text += std::to_string(t.coeff);
    // Stays true when every exponent is zero; the program prints "*1" there, so the text must have
    // it too.
    bool constant = true;
    for (size_t k = 0; k < vars.size(); ++k) {
      if (t.exps[k] == 0)
        continue;
      constant = false;
      text += "*" + vars[k];
      if (t.exps[k] != 1)
        text += "^" + std::to_string(t.exps[k]);
    }
    if (constant)
      text += "*1";
  }
  return text;
}

// Takes a copy, so two lists can be compared as unordered collections while the originals keep
// their printed order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<ref_gb::Poly> reference_basis(const ref_gb::Ring &ring, const std::vector<std::string> &polys,
                                          const std::vector<std::string> &vars) {
  // For a given term order the reduced basis of an ideal is unique, so two generator lists can be
  // compared by comparing their reduced bases.
  std::vector<ref_gb::Poly> gens;
  for (const std::string &t : polys)
    gens.push_back(ref_gb::from_text(ring, t, vars));
  return ref_gb::reduced_basis(ring, gens);
}

std::vector<std::string> printed_texts(const std::vector<ref_gb::Poly> &basis,
                                       const std::vector<std::string> &vars) {
  std::vector<std::string> out;
  for (const ref_gb::Poly &f : basis)
    out.push_back(printed_text(f, vars));
  return out;
}

// ---- the recorded inputs ----

const std::vector<std::string> katsura_vars = {"x1", "x2", "x3", "x4", "x5"};
// Coefficients are residues modulo 65521, so 65520 stands for -1.
const std::vector<std::string> katsura_polys = {
    "2*x2*x3+2*x2*x5+2*x1*x4+65520*x4",          "2*x2*x3+65520*x2+2*x4*x5+2*x3*x4+2*x1*x2",
    "x2^2+2*x1*x3+2*x2*x4+2*x3*x5+65520*x3",     "65520+2*x5+2*x4+2*x3+2*x2+x1",
    "2*x2^2+65520*x1+2*x5^2+2*x4^2+2*x3^2+x1^2",
};

const std::vector<std::string> rational_vars = {"x1", "x2", "x3", "x4", "x5", "x6"};
// The order matters: entries 0 to 5 generate the ideal of the basis run, entries 0 and 1 are the
// targets of the normal forms, and entries 2 to 7 are the divisors. Adjacent literals without a
// comma between them form one polynomial.
const std::vector<std::string> rational_polys = {
    "-x2*x4*x6+x3*x4*x5",
    "-10*x2+10*x3-9*x5^2+9*x6^2+18*x4*x5-18*x4*x6",
    "-1137187851580296371832429432358194057641+1345843345732227321315104648533848883200*x4^2",
    "-1+x4^2+x5^2+x6^2",
    "x1*x4+x2*x5+x3*x6",
    "1944-200*x1*x2*x4*x5-200*x1*x3*x4*x6-200*x2*x3*x5*x6-900*x1-2025*x4^2+100*x1^2+100*x2^2+100*x3^2"
    "+900*x2*x4*x5+900*x3*x4*x6-100*x1^2*x4^2+900*x1*x4^2-100*x2^2*x5^2-100*x3^2*x6^2",
    "405-200*x1*x2*x4*x5-200*x1*x3*x4*x6-200*x2*x3*x5*x6+360*x1-180*x2-180*x3-324*x4^2-81*x5^2-81*x6^2"
    "+100*x1^2+100*x2^2+100*x3^2-360*x2*x4*x5-360*x3*x4*x6+180*x3*x5*x6+180*x1*x4*x5+180*x2*x5*x6"
    "+180*x1*x4*x6-100*x1^2*x4^2-360*x1*x4^2-100*x2^2*x5^2-100*x3^2*x6^2+324*x4*x5+180*x2*x5^2"
    "+180*x3*x6^2-162*x5*x6+324*x4*x6",
    "-1+x1^2+x2^2+x3^2",
};

// Integer results are checked modulo this prime against the reference.
const ref_gb::Ring rational_ring{1000003, 6, 0};

std::string expected_usage(const std::string &program) {
  // The usage line repeats the program path as it was typed in the command, so the expected text
  // differs between the two variants.
  return "Usage: " + program +
         "  [<display> (1 to display the result)] [<step> (if no idea select -1)] [<block> (if no idea "
         "select 0)]\n";
}

// ---- the program as a whole ----

TEST(ReplayProgram, LinkageOfBothVariants) {
  // ldd also lists what the loaded libraries need in turn. The second variant still loads GMP and
  // the C library dynamically; what it must not load is the C++ runtime.
  const ProgramRun dynamic = run_command(std::string(LDD_PATH) + " " + BUGREPLAY_PATH);
  const ProgramRun shared_less = run_command(std::string(LDD_PATH) + " " + BUGREPLAY_STATIC_PATH);
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  ASSERT_EQ(shared_less.status, 0) << shared_less.err;
  EXPECT_NE(dynamic.out.find("libgmp"), std::string::npos) << dynamic.out;
  EXPECT_NE(dynamic.out.find("libstdc++"), std::string::npos) << dynamic.out;
  EXPECT_NE(shared_less.out.find("libgmp"), std::string::npos) << shared_less.out;
  for (const char *lib : {"libm.so", "libgcc_s", "libc.so"})
    EXPECT_NE(shared_less.out.find(lib), std::string::npos) << lib << " missing in:\n" << shared_less.out;
#ifndef NORQ_SANITIZED
  EXPECT_EQ(shared_less.out.find("libstdc++"), std::string::npos) << shared_less.out;
#endif
  // The program's own needs, without what the libraries it loads need in turn.
  const ProgramRun needed = run_command(std::string(READELF_PATH) + " -d " + BUGREPLAY_STATIC_PATH);
  ASSERT_EQ(needed.status, 0) << needed.err;
  // readelf prints a needed library as a name in square brackets, so the leading bracket ties the
  // match to the start of the name.
  EXPECT_NE(needed.out.find("[libgmp"), std::string::npos) << needed.out;
  EXPECT_EQ(needed.out.find("[libstdc++"), std::string::npos) << needed.out;
}

TEST(ReplayProgram, WithoutArgumentsPrintsOnlyTheUsageLine) {
  for (const char *program : programs) {
    const ProgramRun r = run_command(program);
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.err, expected_usage(program));
    EXPECT_EQ(r.out, "") << program;
  }
}

TEST(ReplayProgram, DisplayZeroPrintsBannersButNoVersionNorResults) {
  // Arguments read like atoi: text without digits is 0; numbers beyond the int range saturate.
  const char *const arguments[] = {" 0", " abc", " 0 99999999999999999999 -99999999999999999999"};
  // The outputs are kept because two loops check them: the first looks at how every run begins,
  // before an ASSERT in the second can end the test early.
  std::vector<std::pair<std::string, ProgramRun>> runs;
  for (const char *program : programs)
    for (const char *args : arguments)
      runs.emplace_back(std::string(program) + args, run_command(std::string(program) + args));
  for (const auto &[command, r] : runs) {
    // Nothing comes before the pass banner and the first title.
    EXPECT_EQ(r.err.substr(0, (pass_banner + title_q).size()), pass_banner + title_q) << command << "\n"
                                                                                      << r.err;
    EXPECT_EQ(r.err.find("Version"), std::string::npos) << command << "\n" << r.err;
    // "[\n" opens a result block, so its absence means that no result was printed.
    EXPECT_EQ(r.err.find("[\n"), std::string::npos) << command << "\n" << r.err;
  }
  for (const auto &[command, r] : runs) {
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    const size_t nf = r.err.find(title_nf);
    ASSERT_NE(nf, std::string::npos) << command << "\n" << r.err;
    // Searching from nf also proves the order: the modular title has to come after the normal form
    // title.
    EXPECT_NE(r.err.find(title_modp, nf), std::string::npos) << command << "\n" << r.err;
    EXPECT_EQ(r.err.find("polys in gbasis"), std::string::npos) << command;
    EXPECT_EQ(r.err.find("pseudo normalForm"), std::string::npos) << command;
  }
}

// The three result blocks of a run with display 1.
struct Printed {
  // The counts as printed in front of the result headers, kept as text.
  std::string head_q, head_nf;
  std::vector<std::string> basis_q, normal_forms, basis_modp;
};

Printed printed_results(const ProgramRun &r) {
  Printed p;
  const size_t q = r.err.find(title_q), nf = r.err.find(title_nf), modp = r.err.find(title_modp);
  if (q == std::string::npos || nf == std::string::npos || modp == std::string::npos) {
    ADD_FAILURE() << "missing titles in:\n" << r.err;
    return p;
  }
  // Header and opening bracket are searched as one string, so result_block, started at this
  // position, takes the block belonging to this header.
  const size_t head_q = r.err.find(" polys in gbasis\n[\n", q);
  const size_t head_nf = r.err.find(" pseudo normalForm have been computed\n[\n", nf);
  if (head_q == std::string::npos || head_nf == std::string::npos) {
    ADD_FAILURE() << "missing result headers in:\n" << r.err;
    return p;
  }
  // Takes the text from the start of the line up to the header. With the newline at 40 and the
  // header at 42 this is substr(41, 1), a one-digit count.
  p.head_q = r.err.substr(r.err.rfind('\n', head_q) + 1, head_q - r.err.rfind('\n', head_q) - 1);
  p.head_nf = r.err.substr(r.err.rfind('\n', head_nf) + 1, head_nf - r.err.rfind('\n', head_nf) - 1);
  p.basis_q = result_block(r.err, head_q);
  p.normal_forms = result_block(r.err, head_nf);
  // This block has no count header, so the search starts at the title itself.
  p.basis_modp = result_block(r.err, modp);
  return p;
}

// The results of a run with display 1, checked against the reference.
void expect_correct_results(const ProgramRun &r) {
  // When a title or header is missing, the failure is already recorded and the fields are still
  // empty.
  const Printed p = printed_results(r);

  // Basis modulo 65521: the reduced basis of katsura-4.
  const ref_gb::Ring katsura_ring{65521, 5, 0};
  // Both sides are sorted because the order of the printed basis is not part of this check; the
  // polynomials must match exactly.
  EXPECT_EQ(sorted(p.basis_modp),
            sorted(printed_texts(reference_basis(katsura_ring, katsura_polys, katsura_vars), katsura_vars)));

  // Basis over Q: modulo a prime it spans the ideal of the first six inputs.
  EXPECT_EQ(p.head_q, std::to_string(p.basis_q.size()));
  std::vector<std::string> q_texts;
  for (const std::string &f : p.basis_q)
    q_texts.push_back(to_reference_text(f));
  const std::vector<std::string> first_six(rational_polys.begin(), rational_polys.begin() + 6);
  // The printed basis need not have the reference's scaling, so its text is not compared directly.
  // Both lists are reduced by the same code, and equal results mean equal ideals modulo 1000003.
  // No sorting is needed, as both come out in the reference's order.
  EXPECT_EQ(printed_texts(reference_basis(rational_ring, q_texts, rational_vars), rational_vars),
            printed_texts(reference_basis(rational_ring, first_six, rational_vars), rational_vars));

  // Normal forms: two "(numerator)/denominator" pairs; modulo a prime the numerator over the
  // denominator is the normal form of the target by the other six.
  EXPECT_EQ(p.head_nf, "2");
  // ASSERT, because the loop below indexes two entries.
  ASSERT_EQ(p.normal_forms.size(), 2u);
  const std::vector<std::string> others(rational_polys.begin() + 2, rational_polys.end());
  const std::vector<ref_gb::Poly> g = reference_basis(rational_ring, others, rational_vars);
  for (size_t k = 0; k < 2; ++k) {
    const std::string &pair = p.normal_forms[k];
    ASSERT_TRUE(pair.size() > 3 && pair[0] == '(') << pair;
    const size_t cut = pair.rfind(")/");
    ASSERT_NE(cut, std::string::npos) << pair;
    // In "(1*x3)/1" the cut is at 5, so the numerator is the 4 characters from index 1 and the
    // denominator starts at index 7.
    const std::string numerator = pair.substr(1, cut - 1), denominator = pair.substr(cut + 2);
    ASSERT_TRUE(!denominator.empty() && denominator.find_first_not_of("-0123456789") == std::string::npos)
        << pair;
    // numerator - denominator * target lies in the ideal, and no term of the numerator is reducible.
    const ref_gb::Poly num =
        numerator.empty() ? ref_gb::Poly{}
                          : ref_gb::from_text(rational_ring, to_reference_text(numerator), rational_vars);
    const uint32_t d = poly_builder::residue(denominator, rational_ring.p);
    // With a denominator of zero modulo the prime the target would drop out of the difference, and
    // the congruence would say nothing about it.
    ASSERT_NE(d, 0u) << pair;
    // Turns the target into minus denominator times target: each coefficient c becomes (p - c) * d
    // mod p, so c = 1 and d = 1 give 1000002. The product can reach about 10^12, hence the 64-bit
    // arithmetic.
    ref_gb::Poly scaled = ref_gb::from_text(rational_ring, rational_polys[k], rational_vars);
    for (ref_gb::Term &t : scaled)
      t.coeff = static_cast<uint32_t>(uint64_t{rational_ring.p - t.coeff} * d % rational_ring.p);
    // The joining '+' is always valid, because printed_text writes residues, which carry no minus
    // sign.
    const std::string h = (numerator.empty() ? "" : to_reference_text(numerator) + "+") +
                          to_reference_text(printed_text(scaled, rational_vars));
    // Ideal membership is tested by adding h to the basis: the reduced basis stays the same
    // exactly when h already lies in the ideal. g is copied because the second pair needs it
    // unchanged.
    std::vector<ref_gb::Poly> with = g;
    with.push_back(ref_gb::from_text(rational_ring, h, rational_vars));
    EXPECT_EQ(printed_texts(ref_gb::reduced_basis(rational_ring, with), rational_vars),
              printed_texts(g, rational_vars))
        << "pair " << k << " is not congruent to its target";
    // The six polynomials handed over are no Groebner basis: irreducible means by their own leading
    // monomials.
    for (const ref_gb::Term &t : num)
      for (const std::string &text : others) {
        const ref_gb::Poly b = ref_gb::from_text(rational_ring, text, rational_vars);
        ASSERT_FALSE(b.empty());
        const ref_gb::Term *lead = &b[0];
        // Scans for the largest monomial under the ring's order instead of relying on the order of
        // terms in b.
        for (const ref_gb::Term &u : b)
          if (rational_ring.compare(u.exps, lead->exps) > 0)
            lead = &u;
        // A monomial divides another when none of its exponents is larger: x4^2 does not divide
        // x4*x5, since 2 exceeds 1.
        bool divides = true;
        for (size_t v = 0; v < rational_vars.size(); ++v)
          divides = divides && lead->exps[v] <= t.exps[v];
        EXPECT_FALSE(divides) << "term of the numerator of pair " << k << " divisible by the leading monomial of "
                              << text;
      }
  }
  // Neither target has a term divisible by a leading monomial of the six: each is its own normal form.
  EXPECT_EQ(p.normal_forms, (std::vector<std::string>{
                                "(1*x3*x4*x5+-1*x2*x4*x6)/1",
                                "(18*x4*x5+-9*x5^2+-18*x4*x6+9*x6^2+-10*x2+10*x3)/1",
                            }));
}

TEST(ReplayProgram, DisplayOnePrintsVersionsAndCorrectResults) {
  const ProgramRun r = run_command(std::string(BUGREPLAY_PATH) + " 1");
  // Without a newline, find gives npos, and adding 1 wraps to 0, so the compared text is empty and
  // the check fails.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "Version Norq/int 9099 Norq/modp:9098\n");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_correct_results(r);
}

// The reference run uses the dynamic variant and the others the static one, so this also shows
// that both print the same results. The lists are not sorted here: the order has to match too.
TEST(ReplayProgram, StepAndBlockLeaveEveryResultUnchanged) {
  const ProgramRun plain = run_command(std::string(BUGREPLAY_PATH) + " 1");
  const Printed expected = printed_results(plain);
  for (const char *args : {" 1 -1 0", " 1 5 0", " 1 -1 2", " 1 3 4"}) {
    const ProgramRun r = run_command(std::string(BUGREPLAY_STATIC_PATH) + args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    const Printed p = printed_results(r);
    EXPECT_EQ(p.basis_q, expected.basis_q) << args;
    EXPECT_EQ(p.normal_forms, expected.normal_forms) << args;
    EXPECT_EQ(p.basis_modp, expected.basis_modp) << args;
  }
}

// ---- the modular run alone, in this process ----

std::string capture_modular_run(int display, int step, int block) {
  // gtest allows one capture of standard error at a time, so the start and the matching read stay
  // together in this helper.
  testing::internal::CaptureStderr();
  compute_prog2(display, step, block);
  return testing::internal::GetCapturedStderr();
}

TEST(ModularRun, PrintsTheReducedBasisOfKatsura4) {
  // -1 and 0 are the values the usage line recommends for step and block.
  const std::string text = capture_modular_run(1, -1, 0);
  const ref_gb::Ring ring{65521, 5, 0};
  const std::vector<std::string> expected =
      printed_texts(reference_basis(ring, katsura_polys, katsura_vars), katsura_vars);
  EXPECT_EQ(sorted(result_block(text)), sorted(expected));
  // The block is the last thing written, closed by "]\n".
  EXPECT_EQ(text.substr(text.size() - 2), "]\n");
}

TEST(ModularRun, StepAndBlockDoNotChangeTheBasisAndRunsRepeat) {
  const std::vector<std::string> first = result_block(capture_modular_run(1, -1, 0));
  // Two empty lists would compare equal, so the loop proves something only when the first run
  // printed a basis.
  ASSERT_FALSE(first.empty());
  // The first case repeats the call above in the same process, so state left behind by a run would
  // show as a difference.
  const struct { int step, block; } cases[] = {{-1, 0}, {4, 0}, {-1, 3}, {7, 2}};
  for (const auto &c : cases)
    EXPECT_EQ(result_block(capture_modular_run(1, c.step, c.block)), first) << c.step << " " << c.block;
}

TEST(ModularRun, NoDisplayPrintsNoResult) {
  const std::string text = capture_modular_run(0, -1, 0);
  EXPECT_EQ(text.find("[\n"), std::string::npos) << text;
}

TEST(ReplayPrinting, MonomialsVariableByVariable) {
  const char *const names[] = {"x1", "x2", "x3"};
  const struct {
    uint32_t exps[3];
    const char *text;
  } cases[] = {
      {{0, 0, 0}, "*1"},
      {{1, 0, 0}, "*x1"},
      {{0, 2, 1}, "*x2^2*x3"},
      {{10, 1, 300}, "*x1^10*x2*x3^300"},
  };
  for (const auto &c : cases) {
    // The buffer starts zeroed and the stream gets one byte less, so a terminator remains whatever
    // is written. The longest case takes 16 characters.
    char buffer[64] = {};
    FILE *out = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_NE(out, nullptr);
    print_monomial(out, c.exps, 3, names);
    // Closing flushes the stream; before that the text may not have reached the buffer.
    std::fclose(out);
    EXPECT_STREQ(buffer, c.text);
  }
}

} // namespace
