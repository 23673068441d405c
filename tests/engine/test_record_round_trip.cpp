// Round trip of the call recorder: a host session records its calls, the record is compiled as a program
// against the engine archive, and its replay must build the same polynomials (and, with groebner, the
// same results) as the session did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/build.h"
#include "tests/recorder/tools.h"

namespace {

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

int run_in(const record_tools::TempDir &dir, const std::string &program, const std::string &name,
           const std::string &arguments = "") {
  return run("cd " + quote(dir.path()) + " && " + quote(program) + " " + arguments + " > " +
             quote(dir.file(name + ".out")) + " 2> " + quote(dir.file(name + ".err")));
}

void round_trip(const Session &s) {
  record_tools::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string session_source = std::string(NORQ_RECORD_SOURCE_DIR) + "/tests/recorder/session.cpp";
  std::string compile = record_tools::compile_command(session_source, dir.file("session"),
                                                      dir.file("session.log"), NORQ_INT ? 2 : 1);
  compile.insert(compile.find(" -I"), std::string(" ") + s.defines);
  ASSERT_EQ(run(compile), 0) << compile << "\n" << read_file(dir.file("session.log"));
  ASSERT_EQ(run_in(dir, dir.file("session"), "session"), 0) << read_file(dir.file("session.err"));

  std::string printed = read_file(dir.file("session.out"));
  const std::string marker = "record: ";
  size_t at = printed.rfind(marker);
  ASSERT_NE(at, std::string::npos) << printed;
  std::string record_name = printed.substr(at + marker.size());
  if (!record_name.empty() && record_name.back() == '\n')
    record_name.pop_back();
  // The fallback name is relative to the session's directory.
  if (record_name.empty() || record_name[0] != '/')
    record_name = dir.file(record_name);
  printed.erase(at);
  EXPECT_NE(printed.find(s.must_print), std::string::npos) << printed;

  std::string record = read_file(record_name);
  unlink(record_name.c_str());
  ASSERT_FALSE(record.empty()) << record_name;
  EXPECT_EQ(record.substr(0, 18), NORQ_INT ? "#define LIBMODE 2\n" : "#define LIBMODE 1\n");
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
  if (record.find("NORQ(groebner)") != std::string::npos) {
    EXPECT_NE(read_file(dir.file("display.err")).find("]\n"), std::string::npos);
  }
}

TEST(NQ_SUITE(RecordRoundTrip), ReplayingTheRecordGivesWhatTheSessionGot) {
  for (const Session &s : sessions) {
    SCOPED_TRACE(s.what);
    if (s.not_yet != nullptr)
      continue;
    round_trip(s);
  }
}

TEST(NQ_SUITE(RecordRoundTrip), SessionsNotCoveredYet) {
  std::string missing;
  for (const Session &s : sessions)
    if (s.not_yet != nullptr)
      missing += std::string(s.what) + ": " + s.not_yet + "; ";
  if (!missing.empty())
    GTEST_SKIP() << missing;
}

} // namespace
