// Round trip of the call recorder: a host session records its calls, the record is compiled as a program
// against the engine archive, and its replay must build the same polynomials (and, with groebner, the
// same results) as the session did.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/recorder.h"
#include "tests/recorder/tools.h"
#include "tests/support/engine_session.h"

namespace {

using NORQ_NS::HostPoly;
using record_tools::quote;
using record_tools::read_file;
using record_tools::run;

struct Session {
  const char *what;
  const char *defines;    // added to the session's compile line
  const char *not_yet;    // reason to skip, or null
  const char *must_print; // a line the session prints when it does what it should
};

const Session sessions[] = {
    {"inputs and their exports", "", nullptr, "poly 3: 0 terms\n"},
    {"a second run with groebner and its results", "-DROUND_TRIP_GROEBNER", nullptr, "groebner of 5:"},
};

// Runs a program inside the temporary directory, so that files it names relatively land there, and
// keeps its output in name.out and name.err. The arguments are left unquoted on purpose: "1 -1 2"
// must reach the program as three arguments.
int run_in(const record_tools::TempDir &dir, const std::string &program, const std::string &name,
           const std::string &arguments = "") {
  return run("cd " + quote(dir.path()) + " && " + quote(program) + " " + arguments + " > " +
             quote(dir.file(name + ".out")) + " 2> " + quote(dir.file(name + ".err")));
}

// Goes from session to record to compiled replay, and compares what the replay prints with what
// the session printed. A failed step returns from this function, since the later ones need its
// files.
void round_trip(const Session &s) {
  record_tools::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string session_source = std::string(NORQ_RECORD_SOURCE_DIR) + "/tests/recorder/session.cpp";
  std::string compile = record_tools::compile_command(session_source, dir.file("session"),
                                                      dir.file("session.log"), NORQ_INT ? 2 : 1);
  // The extra defines go in before the first include option. The compile command must contain one,
  // because inserting at a position that was not found throws.
  compile.insert(compile.find(" -I"), std::string(" ") + s.defines);
  ASSERT_EQ(run(compile), 0) << compile << "\n" << read_file(dir.file("session.log"));
  ASSERT_EQ(run_in(dir, dir.file("session"), "session"), 0) << read_file(dir.file("session.err"));

  std::string printed = read_file(dir.file("session.out"));
  const std::string marker = "record: ";
  // The search runs from the end, so that earlier output containing the same words is not taken
  // for the record's name.
  size_t at = printed.rfind(marker);
  ASSERT_NE(at, std::string::npos) << printed;
  std::string record_name = printed.substr(at + marker.size());
  if (!record_name.empty() && record_name.back() == '\n')
    record_name.pop_back();
  // The fallback name is relative to the session's directory.
  if (record_name.empty() || record_name[0] != '/')
    record_name = dir.file(record_name);
  // The line with the record's name comes from the session alone; the replay does not print it, so
  // it is cut off before the outputs are compared.
  printed.erase(at);
  EXPECT_NE(printed.find(s.must_print), std::string::npos) << printed;

  std::string record = read_file(record_name);
  // The name may be an absolute path outside the temporary directory, so the file is removed here,
  // once its text has been read.
  unlink(record_name.c_str());
  ASSERT_FALSE(record.empty()) << record_name;
  EXPECT_EQ(record.substr(0, 18), NORQ_INT ? "#define LIBMODE 2\n" : "#define LIBMODE 1\n");
  // Without this check a record shorter than 13 characters would make the position below wrap
  // round. The expected ending shows that the record was closed as a complete program.
  ASSERT_GE(record.size(), 13u);
  EXPECT_EQ(record.substr(record.size() - 13), "  exit(0);\n}\n");

  // Compiled from our own directory, so that nothing lying next to the record is included.
  record_tools::write_file(dir.file("record.cpp"), record);
  ASSERT_EQ(
      run(record_tools::compile_command(dir.file("record.cpp"), dir.file("replay"), dir.file("replay.log"))),
      0)
      << read_file(dir.file("replay.log")) << "\n--- record ---\n"
      << record;
  ASSERT_EQ(run_in(dir, dir.file("replay"), "replay"), 0) << read_file(dir.file("replay.err"));
  EXPECT_EQ(read_file(dir.file("replay.out")), printed) << "--- record ---\n" << record;
  // Display on, another step and block: the same results, and the bases shown on the error stream.
  ASSERT_EQ(run_in(dir, dir.file("replay"), "display", "1 -1 2"), 0) << read_file(dir.file("display.err"));
  EXPECT_EQ(read_file(dir.file("display.out")), printed);
  // The bases are looked for just when the record contains a groebner call, since the first
  // session makes none.
  if (record.find("NORQ(groebner)") != std::string::npos) {
    EXPECT_NE(read_file(dir.file("display.err")).find("]\n"), std::string::npos);
  }
}

// Sessions marked as not ready are passed over here without a message; the last test of the file
// reports them as skipped.
TEST(NQ_SUITE(RecordRoundTrip), ReplayingTheRecordGivesWhatTheSessionGot) {
  for (const Session &s : sessions) {
    SCOPED_TRACE(s.what);
    if (s.not_yet != nullptr)
      continue;
    round_trip(s);
  }
}

// A host session with recording on whose last call is fatal: start-up, variables, one polynomial, then
// the failing call. Runs in the child of a death test.
void failing_session(const std::function<void(HostPoly *)> &failing_call) {
  using namespace NORQ_NS;
  static const char *const names[] = {"x", "y"};
  test_session::start_run(0, 2, names, 1);
  // The polynomial is 2xy - 3, given as coefficient and exponent pairs. It is sorted before the
  // failing call, so the record holds valid work ahead of the failure.
  HostPoly *p = test_session::make_unfinished_poly({{"2", {1, 1}}, {"-3", {0, 0}}});
  NQ(full_sort_poly2)(p);
  failing_call(p);
}

// The single file of a directory.
std::string only_file(const std::string &dir) {
  // Returns an empty string if the directory cannot be opened or does not hold exactly one entry,
  // so the caller needs just one check. Names starting with a dot are ignored, which also drops
  // the directory's own two entries.
  std::vector<std::string> found;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        found.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return found.size() == 1 ? found[0] : "";
}

// A call that ends the process must already be in the record by then. Each case fails in a child
// process, after which the parent compiles the record left on disk and expects its replay to stop
// with the same exit code and message.
TEST(NQ_SUITE(RecordRoundTrip), AFailingCallIsRecordedAndItsReplayFailsTheSameWay) {
  using namespace NORQ_NS;
  // These are static so that the lambdas below can use them without capturing anything.
  static sNORQ_Comp_Desc desc{NORQ_COMPUTE_GBASIS, 0, 0, 0, 0, 0, 0};
  static HostPoly *results[Norq_MAXI_BASE];
  struct Case {
    const char *what;
    std::function<void(HostPoly *)> call;
    const char *message;
  } cases[] = {
    {"too many variables",
     [](HostPoly *) {
       // The counts 5000 and 1 add up to 5001 variables, one more than allowed, and the array
       // holds a name for each of them.
       static std::vector<const char *> many(5001, "v");
       NQ(reset_expos)(5000, 1, many.data());
     },
     "5001 variables, at most 5000"},
    {"an exponent too large",
     [](HostPoly *p) {
       // One above the largest exponent allowed, so the check is tried right at its limit.
       const int32_t e[] = {Traits::max_input_exponent + 1, 0};
       NQ(set_expos2)(p, 0, e, 2);
     },
     "power products should be < "},
    {"no exponents", [](HostPoly *p) { (void)NQ(set_expos2)(p, 1, nullptr, 2); }, "no exponent array"},
    {"no result array",
     [](HostPoly *p) {
       HostPoly *in[] = {p};
       double t = 0;
       NQ(groebner)(in, 1, nullptr, 1, 0, &t, 0, -1, 0, &desc);
     },
     "no result array"},
#if NORQ_INT
    {"an unknown computation code",
     [](HostPoly *p) {
       HostPoly *in[] = {p};
       // The broken field is set in a copy, so the shared description stays valid for the other
       // cases.
       sNORQ_Comp_Desc bad = desc;
       bad._compute = 11;
       double t = 0;
       NQ(groebner)(in, 1, results, 1, 0, &t, 0, -1, 0, &bad);
     },
     "Unknown computation code 11"},
    {"a raw coefficient without words", [](HostPoly *p) { (void)NQ(set_coeff_raw)(p, 0, nullptr, 0); },
     "raw coefficient of 0 words"},
#else
    {"no prime", [](HostPoly *) { (void)NQ(reset_coeffs)(0, nullptr); }, "no prime given"},
    {"a bad block-table size",
     [](HostPoly *p) {
       HostPoly *in[] = {p};
       sNORQ_Comp_Desc bad = desc;
       bad._memory = -1;
       double t = 0;
       NQ(groebner)(in, 1, results, 1, 0, &t, 0, -1, 0, &bad);
     },
     "Bad _memory value -1"},
#endif
  };
  const char *saved_directory = record_directory;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    record_tools::TempDir dir, records;
    ASSERT_TRUE(dir.ok() && records.ok());
    const std::string where = records.path() + "/";
    // The global just points into the local string, so it is put back before that string goes
    // away. It is set before the child starts, because the child inherits the value.
    record_directory = where.c_str();
    EXPECT_EXIT(failing_session(c.call), testing::ExitedWithCode(3), c.message);
    record_directory = saved_directory;

    // The records have a directory to themselves, apart from the sources and programs of the
    // replay, so that the record is the single file in it.
    const std::string record_name = only_file(records.path());
    ASSERT_FALSE(record_name.empty());
    const std::string record = read_file(record_name);
    record_tools::write_file(dir.file("record.cpp"), record);
    ASSERT_EQ(run(record_tools::compile_command(dir.file("record.cpp"), dir.file("replay"),
                                                dir.file("replay.log"))),
              0)
        << read_file(dir.file("replay.log")) << "\n--- record ---\n"
        << record;
    EXPECT_EQ(run_in(dir, dir.file("replay"), "replay"), 3) << record;
    // The message is searched for as plain text here but was matched as a regular expression
    // above, so the messages in the table must mean the same both ways.
    EXPECT_NE(read_file(dir.file("replay.err")).find(c.message), std::string::npos)
        << read_file(dir.file("replay.err")) << "\n--- record ---\n"
        << record;
  }
}

// Gathers the reasons of all sessions not yet run into one skip message. With no such session the
// test simply passes.
TEST(NQ_SUITE(RecordRoundTrip), SessionsNotCoveredYet) {
  std::string missing;
  for (const Session &s : sessions)
    if (s.not_yet != nullptr)
      missing += std::string(s.what) + ": " + s.not_yet + "; ";
  if (!missing.empty())
    GTEST_SKIP() << missing;
}

} // namespace
