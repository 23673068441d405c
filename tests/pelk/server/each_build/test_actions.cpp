// Steps of the input-type actions that no command line reaches: the end-to-end runs
// (e2e/run_e2e.sh) cover the rest.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/server/actions.h"
#include "pelk/server/flags.h"
#include "tests/pelk/server/each_build/server_test.h"
#include "tests/pelk/server/each_build/text_input_test.h"
#if !PELK_VGF
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#endif

namespace {

namespace srv = ::PELK_SERVER_NS;

#if !PELK_VGF
// The main computation ends with the decomposition only under -lextri and for a zero-dimensional
// basis; -lextri itself turns a "begin" file into the decomposition type, so only this call shows it.
TEST(SERVER_SUITE(Actions), DecompositionTailOfTheMainComputation) {
  const struct {
    int decomp_step1, dimension;
    const char *out;
  } cases[] = {
      {1, 3, "[[x,y+65520],[x^2+65515*x+5,y+65519]]\n#C Serveur: "},
      {0, 3, ""},
      {1, -1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.decomp_step1) + " " + std::to_string(c.dimension));
    pelk_test::ChildResult r = pelk_test::run_in_child([&c] {
      pelk_test::start_ring();
      pelk_test::clear_names();
      init_LEXTRI__DMP__DRLDRL__GFC();
      Fortran.stream = stdout;
      // The reduced basis of the points (0,1), (1,2), (5,2) for the two-block order.
      String_or_File source("#vars [x] [y]\n#begin\n[y^2-3*y+2, x*y-2*x, x^2-6*x*y+6*x+5*y-5]");
      srv::init_file_parse(source);
      srv::Poly_list *g = srv::PELK_DMP(parse_List_)(source);
      srv::want_decomp_step1 = c.decomp_step1;
      Pelk_dim_of_basis = c.dimension;
      srv::decomposition_tail(g);
    });
    EXPECT_EQ(r.status, 0);
    // The time that ends the report is not compared.
    EXPECT_EQ(r.out.substr(0, std::strlen(c.out)), c.out);
    if (*c.out == '\0') {
      EXPECT_EQ(r.out, "");
    }
  }
}
#endif

} // namespace

namespace {

// The letter a 'b' file becomes under a set of command-line flags: the earlier flag of the fixed
// order wins, whichever rows hold the two. Each case sets its flags and clears them after.
TEST(SERVER_SUITE(Actions), FlagsChooseTheLetterOfABeginFileInTheirFixedOrder) {
  struct Case {
    std::vector<int *> flags;
    int letter;
  };
  const Case cases[] = {
      {{}, 'b'},
      {{&srv::want_immediate_display, &want_log_display}, 'd'},
      {{&want_by_product, &srv::want_robot_display}, 'M'},
      {{&srv::want_robot_display, &want_map_normalForm}, 'Z'},
      {{&want_map_normalForm, &srv::want_decomp_step1}, 'M'},
      {{&srv::want_decomp_step1, &srv::want_compute_change}, 'l'},
      {{&want_prepare_useless, &want_map_normalForm}, 'P'},
      {{&want_decomposition, &want_squarefreeform}, 'D'},
      {{&srv::want_map_orbit}, 'C'},
      {{&want_intersect, &want_map_fglm}, 'I'},
  };
  for (const Case &c : cases) {
    for (int *f : c.flags)
      *f = 1;
    const int got = srv::override_type('b');
    const int kept = srv::override_type('d');
    for (int *f : c.flags)
      *f = 0;
    EXPECT_EQ(got, c.letter) << "case choosing " << char(c.letter);
    EXPECT_EQ(kept, 'd') << "only a 'b' file is turned";
  }
}

// Every letter of a build has one row and a handler in that build; the letters the multi-modular
// build lacks a decomposition for still have their rows.
TEST(SERVER_SUITE(Actions), EachLetterOfTheBuildHasOneRowWithAHandler) {
  const std::string letters = srv::action_letters();
  EXPECT_EQ(letters, "bHphscdfCILMRSUVWZDGPl");
  for (char l : letters) {
    const srv::Action *a = srv::find_action(l);
    ASSERT_NE(a, nullptr) << l;
    EXPECT_NE(a->run, nullptr) << l;
    EXPECT_EQ(letters.find(l), letters.rfind(l)) << l;
  }
  EXPECT_EQ(srv::find_action('x'), nullptr);
}

} // namespace
