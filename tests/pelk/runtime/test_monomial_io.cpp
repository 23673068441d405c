// Names, printers and channel forms of the monomial types: the exact text and bytes are the behaviour.
#include "pelk/runtime/monomial_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pelk/runtime/channel_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using channel_test::Bytes;
using channel_test::Capture;
using channel_test::MemStream;
using channel_test::words;

// Saves the options and name tables the printers read; the log goes to memory.
class MonomialIO : public testing::Test {
protected:
  void SetUp() override {
    saved_log_ = log_output;
    log_output = log_.get();
    saved_elim_ = want_elim, saved_block_ = want_block, saved_intersect_ = want_intersect;
    saved_quotient_ = want_quotient_display;
  }
  // The name tables must be emptied because tests fill them with pointers to their own local
  // arrays, which are gone by the next test. The variable counts are not restored, so a test has
  // to set the layout it uses.
  void TearDown() override {
    log_output = saved_log_;
    want_elim = saved_elim_, want_block = saved_block_, want_intersect = saved_intersect_;
    want_quotient_display = saved_quotient_;
    global_List_variables = nullptr;
    for (char **table : {Liste_variables_BigDexp, Liste_variables_BigLexp, Liste_variables_DRLDRL})
      for (unsigned i = 0; i < 20; ++i)
        table[i] = nullptr;
  }
  std::string log() { return log_.text(); }
  MemStream log_;

private:
  FILE *saved_log_ = nullptr;
  int saved_elim_ = 0, saved_block_ = 0, saved_intersect_ = 0, saved_quotient_ = 0;
};

TEST_F(MonomialIO, VariableNames) {
  char buffer[16];
  // Nine variables still get single letters; from ten on the names are numbered from 1, so index 0
  // is x1 and index 9 is x10.
  set_nb_var_BigDexp(9);
  EXPECT_STREQ(affiche_variable_BigDexp(0, buffer), "a");
  set_nb_var_BigDexp(10);
  EXPECT_STREQ(affiche_variable_BigDexp(0, buffer), "x1");
  EXPECT_STREQ(affiche_variable_BigDexp(9, buffer), "x10");
  char own[] = "t";
  // An entry in the type's own table replaces the generated name, here x2. The global list set
  // below takes precedence over both, which turns "t" into "v".
  Liste_variables_BigDexp[1] = own;
  EXPECT_STREQ(affiche_variable_BigDexp(1, buffer), "t");
  char g0[] = "u", g1[] = "v";
  char *global[] = {g0, g1};
  global_List_variables = global;
  EXPECT_STREQ(affiche_variable_BigDexp(1, buffer), "v");
}

TEST_F(MonomialIO, MonomialTexts) {
  struct Case {
    const char *what;
    std::vector<unsigned> e;
    const char *fortran, *tex, *dravo, *raw;
  };
  // The raw form writes an exponent of 1 out, as in c^1, while the other three drop it. The unit
  // monomial gives an empty text, or an empty pair of brackets in the raw form.
  const Case cases[] = {
      {"x0^2*x2", {2, 0, 1}, "a^2*c", "a^{2}\\,c", "a2c", "<a^2c^1>"},
      {"1", {0, 0, 0}, "", "", "", "<>"},
      {"x1^12", {0, 12, 0}, "b^12", "b^{12}", "b12", "<b^12>"},
  };
  set_nb_var_BigDexp(3);
  set_nb_var_BigLexp(3);
  set_nb_var_DRLDRL(3, 1);
  for (const Case &c : cases) {
    const auto dexp = mono<BigDexpPolicy>(c.e), lexp = mono<BigLexpPolicy>(c.e),
               drl = mono<DRLDRLPolicy>(c.e);
    // Each call prints to a stream of its own, so the comparison sees the output of one printer
    // alone.
    const auto run = [&](auto print) {
      MemStream out;
      print(out.get());
      return out.text();
    };
    EXPECT_EQ(run([&](FILE *f) { fortran_BigDexp(Fortran_Print(f), dexp.data()); }), c.fortran) << c.what;
    EXPECT_EQ(run([&](FILE *f) { fortran_BigLexp(Fortran_Print(f), lexp.data()); }), c.fortran) << c.what;
    EXPECT_EQ(run([&](FILE *f) { fortran_DRLDRL(Fortran_Print(f), drl.data()); }), c.fortran) << c.what;
    EXPECT_EQ(run([&](FILE *f) { tex_DRLDRL(Tex_Print{f}, drl.data()); }), c.tex) << c.what;
    EXPECT_EQ(run([&](FILE *f) { dravo_BigLexp(Fortran_Print(f), lexp.data()); }), c.dravo) << c.what;
    MemStream raw;
    // rawOutput_BigDexp takes no stream and writes to log_output, so that is pointed at a fresh
    // stream, then set back before raw goes out of scope at the end of the round.
    log_output = raw.get();
    rawOutput_BigDexp(dexp.data());
    EXPECT_EQ(raw.text(), c.raw) << c.what;
    log_output = log_.get();
  }
}

TEST_F(MonomialIO, ThreeLinePrinters) {
  set_nb_var_BigDexp(3);
  set_nb_var_DRLDRL(3, 1);
  zprint_BigDexp(mono<BigDexpPolicy>({2, 0, 1}).data());
  zprint_DRLDRL(mono<DRLDRLPolicy>({2, 0, 1}).data());
  zpretty_DRLDRL(Pretty, mono<DRLDRLPolicy>({2, 0, 1}).data());
  zpretty_BigDexp(Pretty, mono<BigDexpPolicy>({0, 0, 0}).data());
  // The flush brings out the three rows together. The exponent 2 stands in column 21 of the upper
  // row, just right of the a in column 20, and the final 1 is the unit monomial. The bracketed
  // lists run from the last variable to the first, so {2, 0, 1} reads [1,0,2].
  Basic_Print::flush();
  EXPECT_EQ(log(), "                    2   \n"
                   "(d=3)[1,0,2][1,0,2]a c 1\n"
                   "                        \n");
}

TEST_F(MonomialIO, DomainTexts) {
  // Six variables with a first block of 2 print as (2,4); once want_elim is set only the 4 of the
  // second block remains. BigDexp, printed with want_elim still set, keeps its full count.
  set_nb_var_DRLDRL(6, 2);
  afficherName_DRLDRL();
  want_elim = 1;
  afficherName_DRLDRL();
  set_nb_var_BigDexp(3);
  afficherName_BigDexp();
  EXPECT_EQ(log(), "DRLDRL(2,4)DRLDRL(4)BigDexp(3)");
  want_elim = 0;
  set_nb_var_DRLDRL(3, 1);
  char x[] = "x", hidden[] = "?", y[] = "y";
  // A variable named "?" is hidden: the header, the assignments and the list below show x and y
  // only.
  Liste_variables_DRLDRL[0] = x, Liste_variables_DRLDRL[1] = hidden, Liste_variables_DRLDRL[2] = y;
  afficherHeader_DRLDRL(0);
  assign_list_of_vars_DRLDRL();
  display_list_of_vars_DRLDRL();
  // The log has not been emptied since the start of the test, so the expected text begins with the
  // names checked above.
  EXPECT_EQ(log(), "DRLDRL(2,4)DRLDRL(4)BigDexp(3)#vars [x,y]\n\nx:=Var(x);\ny:=Var(y);\nx,y");
  MemStream out;
  out_dravo_txt_BigDexp(Fortran_Print(out.get()));
  // The names come out as a, b, c although the DRLDRL table still holds x, ? and y. Unlike
  // BigDexp, this type writes no V row.
  out_dravo_txt_DRLDRL(Fortran_Print(out.get()));
  EXPECT_EQ(out.text(), "{\n 3,\n {C, {1, 1, 1}},\n {V, {1, 1, 1}},\n {N, {a, b, c}}\n}\n"
                        "{\n 3,\n {C, {1, 1, 1}},\n {N, {a, b, c}}\n}\n");
}

TEST_F(MonomialIO, FirstShownVariableAndDomainHash) {
  set_nb_var_BigLexp(3);
  const uint32_t all = (Hash_String("a") + Hash_String("b") + Hash_String("c") + 5) % 16777213u;
  EXPECT_EQ(Hash_domain_BigLexp(5), all);
  // With elimination on and a block of 2, the first two variables are skipped and only c enters
  // the hash and the list.
  want_elim = 1;
  want_block = 2;
  EXPECT_EQ(Hash_domain_BigLexp(5), (Hash_String("c") + 5) % 16777213u);
  display_list_of_vars_BigLexp();
  // A block not set yet (negative) shows every variable.
  want_block = -1;
  EXPECT_EQ(Hash_domain_BigLexp(5), all);
  afficherHeader_BigLexp(0);
  want_block = 2;
  // With these two set, the header lists all three variables again, even though want_elim is 1 and
  // want_block is 2.
  want_intersect = want_quotient_display = 1;
  afficherHeader_BigLexp(0);
  EXPECT_EQ(log(), "c#vars [a,b,c]\n\n#vars [a,b,c]\n\n");
  set_nb_var_DRLDRL(3, 1);
  // want_block is still 2, yet b is counted: DRLDRL skips its own first block, here of length 1.
  // BigDexp below skips nothing.
  EXPECT_EQ(Hash_domain_DRLDRL(0), (Hash_String("b") + Hash_String("c")) % 16777213u);
  set_nb_var_BigDexp(3);
  EXPECT_EQ(Hash_domain_BigDexp(5), all);
}

TEST_F(MonomialIO, ChannelForms) {
  Capture capture;
  BUS bus(capture.write_end());
  set_nb_var_BigDexp(3);
  set_nb_var_DRLDRL(3, 1);
  out_domain_protocol_BigDexp(bus);
  out_domain_protocol_DRLDRL(bus);
  // The expected bytes hold 2 and 0 as two-byte values, high byte first, but not the third
  // exponent. The DRLDRL call below writes all three, the last being 300 % 128 = 44, which stays
  // under that type's limit of 128.
  out_protocol_BigDexp(bus, mono<BigDexpPolicy>({2, 0, 1}).data(), 1);
  out_DRLDRL(bus, mono<DRLDRLPolicy>({2, 0, 300 % 128}).data());
  bus.flush();
  const Bytes expected = channel_test::concat(
      {words({13, 3, 85, 3, 1, 12}), Bytes{0, 2, 0, 0}, Bytes{0, 2, 0, 0, 0, 300 % 128}});
  EXPECT_EQ(capture.bytes(), expected);
  char x[] = "x";
  Liste_variables_BigLexp[0] = x;
  set_nb_var_BigLexp(2);
  out_liste_BigLexp(bus);
  bus.flush();
  // The atoms are written through a second bus, so the test compares against the bus's own
  // encoding instead of repeating it. Variable 1 has no table entry and goes out as "b".
  Capture reference;
  BUS atoms(reference.write_end());
  atoms.out_Atome("x", 0);
  atoms.out_Atome("b", 0);
  atoms.flush();
  EXPECT_EQ(capture.bytes(), channel_test::concat({words({13, 2, 170}), reference.bytes()}));
}

} // namespace
