// Steps of the input-type actions that no command line reaches: the end-to-end runs
// (e2e/run_e2e.sh) cover the rest.
#include <cstdio>
#include <cstring>
#include <string>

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
