// The comment memory of the PolyData record: what the lexer hands it in PolyData mode, and its bound.
#include "tests/pelk/server/each_build/server_test.h"
#include "tests/pelk/server/each_build/text_input_test.h"

#include <cstring>

#include "pelk/runtime/options.h"
#include "pelk/server/dispatcher.h"
#include "pelk/server/lexer.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::run_in_child;

// Comment lines read in PolyData mode are kept, their leading blank and newline included, and echoed
// nowhere; the memory holds 10000 characters and the next one ends the run.
TEST(SERVER_SUITE(Display), CommentMemoryKeepsPolyDataCommentsUpToItsBound) {
  pelk_test::ChildResult r = run_in_child([] {
    pelk_test::start_ring();
    pelk_test::clear_names();
    want_polydata_output = 1;
    want_pipe = 1;
    // The memory lives as long as the process; other tests of this process may have filled some.
    const size_t before = std::strlen(srv::record_comment(-1));
    String_or_File source("#C one\n#comment  two\nx");
    unsigned index = 0, exponent = 0;
    srv::Token_value value{};
    unsigned long primes[srv::max_primes];
    const int kind = srv::get_token(source, index, exponent, value, 1, 0, primes);
    const char *text = srv::record_comment(-1);
    std::fprintf(stderr, "%c|%s|", kind, text + before);
    for (size_t n = std::strlen(text); n < 10000; ++n)
      srv::record_comment('a');
    std::fprintf(stderr, "%zu", std::strlen(srv::record_comment(-1)));
    std::fflush(stderr);
    srv::record_comment('a');
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "v| one\n  two\n|10000");
  EXPECT_EQ(r.out, "#error (fatal): Cas pas fait dans record_comment\n");
}

} // namespace
