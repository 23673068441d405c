// The call recorder: the exact lines of each recorded entry point, the file's life cycle, safe file
// creation, escaping of names, write errors, and that what it writes compiles.
#include "engine/recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "tests/recorder/tools.h"
#include "tests/support/test_host.h"

namespace {

using record_tools::read_file;

// Gives the preamble expected at the top of a record. The tests compare whole files, so a change
// to the recorder's opening text, down to a space, has to be repeated here. LIBMODE is 2 in the
// integer build and 1 in the modular one.
std::string header() {
  return std::string(NORQ_INT ? "#define LIBMODE 2\n" : "#define LIBMODE 1\n") +
         "#include \"call_norq.h\"\n\n"
         "#define Norq_MAXI_BASE 100000\n\n"
         "static Dpol base[Norq_MAXI_BASE];\nstatic I32 global_nb=-1;\n"
         "static Dpol resultat[Norq_MAXI_BASE];\n\n"
         "int main(int argc,char**argv)\n{\n  int want_display=((argc>1) ? atoi(argv[1]) : 0);\n"
         "  int pas0=((argc>2) ? atoi(argv[2]) : 8);\n  int bk0=((argc>3) ? atoi(argv[3]) : 0);\n"
         "  Dpol_INT prev;\n  double t0;  global_nb=0;\n";
}

// The lines that record_debug(0) writes before it closes the file. They end the main that header()
// opened, so a closed record is a complete program.
const std::string closing = "  exit(0);\n}\n";

// Stand-ins for the host's polynomial and arrays: the recorder only writes whether they are null.
int host_memory;
// The three pointers share one address, so the expected text cannot depend on which was passed: a
// non-null polynomial becomes prev, the inputs become base and the results become resultat.
const void *const fake_poly = &host_memory;
const void *const fake_inputs = &host_memory;
const void *const fake_results = &host_memory;

// Expected text of the loop that prints the result array when the replay is run with a display
// argument. The groebner and hilbert records both contain it right after their call, and it relies
// on the nb declared in their block.
std::string display_block() {
  return std::string("    if (want_display)\n      {\n\tint "
                     "i;\n\tfprintf(stderr,\"[\\n\");\n\tfor(i=0;i<nb;i++)\n\t  "
                     "{\n\t    ") +
         (NORQ_INT ? "see_Dpol_INT(resultat[i]);" : "NORQ(see_Dpol)(resultat[i]);") +
         "\n\t    if (i<(nb-1))\n\t      fprintf(stderr,\",\");\n\t  }\n\tfprintf(stderr,\"]\\n\");\n      "
         "}\n";
}

// Runs body with recording on, closes the record and returns its text; the file is removed.
std::string record_of(const std::function<void()> &body) {
  // Recording must be on before body runs, since most entry points write nothing while this flag
  // is 0.
  NORQ_NS::libmode_record = 1;
  body();
  // Writes the closing lines and closes the file, so the text read below is complete and no longer
  // partly held in a buffer.
  NORQ_NS::record_debug(0);
  NORQ_NS::libmode_record = 0;
  // The name is still available after the close; it stays that of the last record until another
  // one is opened.
  std::string name = NORQ_NS::record_file_name();
  std::string text = read_file(name);
  unlink(name.c_str());
  return text;
}

// Builds a descriptor whose fields are mostly distinct, so that two fields written in each other's
// place would change the text. The -1 also checks that a sign is kept.
sNORQ_Comp_Desc descriptor(int32_t compute) {
  sNORQ_Comp_Desc d{};
  d._compute = compute;
  d._nb = 2;
  d._force_elim = 0;
  d._off = -1;
  d._index = 1000000;
  d._zone = 3;
  d._memory = 4;
  return d;
}

// Expected block for a groebner call made with descriptor() and the arguments 6, 1, 0 and 1. A
// test that uses it must pass exactly those values, as the compute line is the one part that
// varies.
std::string groebner_lines(const std::string &compute_line) {
  return "  {\n    int nb;\n\tstruct sNORQ_Comp_Desc Env;\n    NORQ_Comp_Desc env=&Env;\n" + compute_line +
         "    env->_nb=2;\n    env->_force_elim=0;\n    env->_off=-1;\n    env->_index=1000000;\n"
         "    env->_zone=3;\n    env->_memory=4;\n"
         "    nb=NORQ(groebner)(base,6,resultat,1,0,&t0,bk0,pas0,1,env);\n" +
         display_block() + "  }\n  global_nb=0;\n";
}

// One recorded call with the text it should add between header() and closing; what names the case
// in a failure message.
struct LineCase {
  const char *what;
  std::function<void()> calls;
  std::string lines;
};

// Runs each case in a record of its own and compares the whole file, so a missing line, an extra
// line or a changed space fails. The cases differ between the integer and modular builds where the
// entry points do.
TEST(NQ_SUITE(Recorder), EachEntryPointWritesTheLinesThatReplayIt) {
  // Three names because the calls below pass the counts 2 and 1: the recorded array holds the
  // names of both blocks, 2 + 1 = 3.
  const char *names[] = {"x1", "x2", "y"};
  const int32_t exponents[] = {1, 0, 127};
  std::vector<LineCase> cases = {
    {"init_urgent", [] { NORQ_NS::record_init_urgent(2, 1, "DRLDRL", 100000); },
     "  NORQ(init_urgent)(2,1,\"DRLDRL\",100000,0);\n"},
    {"init", [] { NORQ_NS::record_init(1, 1, 0); }, "  NORQ(init)(1,1,0,log_output);\n"},
#if NORQ_INT
    {"reset_coeffs", [] { NORQ_NS::record_reset_coeffs(7); }, "  NORQ(reset_coeffs)(7);\n"},
#else
    {"reset_coeffs",
     [] {
       // Three primes go in, yet the expected array holds just the first, 65521, while the count 3
       // is still passed on to the replayed call.
       const uint32_t primes[] = {65521, 3, 5};
       NORQ_NS::record_reset_coeffs(3, primes);
     },
     "  {\n    UI32 pr[]={(UI32)(65521)};\n    NORQ(reset_coeffs)(3,pr);\n  }\n"},
#endif
    {"reset_expos", [&] { NORQ_NS::record_reset_expos(2, 1, names); },
     "  {\n    char* vars[3]={\"x1\",\"x2\",\"y\"};\n    NORQ(reset_expos)(2,1,vars);\n  }\n"},
    {"creat_poly", [] { NORQ_NS::record_creat_poly(26); },
     "  prev=NORQ(creat_poly)(26);\n  base[global_nb++]=prev;\n"},
    {"set_expos2", [&] { NORQ_NS::record_set_expos2(fake_poly, 4, exponents, 3); },
     "  {\n    I32 e[3]={1,0,127};\n    NORQ(set_expos2)(prev,4,e,3);\n  }\n"},
    {"set_coeff_I32", [] { NORQ_NS::record_set_coeff_I32(fake_poly, 2, 65520); },
     "  NORQ(set_coeff_I32)(prev,2,65520);\n"},
    {"full_sort_poly2", [] { NORQ_NS::record_full_sort_poly2(fake_poly); },
     "  NORQ(full_sort_poly2)(prev);\n"},
    {"groebner, known code",
     [] {
       // Code 7 has a symbolic name, so the expected line shows that name instead of the number.
       sNORQ_Comp_Desc d = descriptor(7);
       NORQ_NS::record_groebner(fake_inputs, 6, fake_results, 1, 0, 1, &d);
     },
     groebner_lines("    env->_compute=NORQ_COMPUTE_GBASIS_NF_RECOMPUTE;\n")},
    {"reset_memory", [] { NORQ_NS::record_reset_memory(); }, "  NORQ(reset_memory)();\n  global_nb=0;\n"},
    {"debug(1)", [] { NORQ_NS::record_debug(1); }, "/* start debug */\n"},
#if NORQ_INT
    {"hilbert", [] { NORQ_NS::record_hilbert(5, 1, 2, 3); },
     "  {\n    int nb;\n    nb=NORQ(hilbert)(base,5,resultat,1,2,&t0,bk0,pas0,3);\n" + display_block() +
         "  }\n  global_nb=0;\n"},
    {"set_coeff_raw: words past 2^31 are written as signed values",
     [] {
       // 4102029312 does not fit in a signed 32-bit word. Its bits read as signed give 4102029312
       // - 4294967296 = -192937984, and that is what the record must hold for an I32 array.
       const int32_t words[] = {1, 0, 0, 0, static_cast<int32_t>(4102029312u), 3};
       NORQ_NS::record_set_coeff_raw(fake_poly, 1, words, 6);
     },
     "  {\n    I32 u[6]={1,0,0,0," + std::to_string(4102029312LL - (1LL << 32)) +
         ",3};\n    NORQ(set_coeff_raw)(prev,1,u,6);\n  }\n"},
    {"set_coeff_gmp: the digits of a large negative integer",
     [] {
       // The integer is far wider than 64 bits, so it is recorded as a decimal string and replayed
       // through set_coeff_gmp_str, not through the entry point that takes a GMP integer.
       mpz_t z;
       mpz_init_set_str(z, "-123456789012345678901234567890123456789", 10);
       NORQ_NS::record_set_coeff_gmp(fake_poly, 0, z);
       mpz_clear(z);
     },
     "  NORQ(set_coeff_gmp_str)(prev,0,\"-123456789012345678901234567890123456789\");\n"},
#else
    {"hilbert", [] { NORQ_NS::record_hilbert(5, 1, 2, 0); },
     "  {\n    int nb;\n    nb=NORQ(hilbert)(base,5,resultat,1,2,&t0);\n" + display_block() +
         "  }\n  global_nb=0;\n"},
#endif
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The record is opened by the first recorded line of the case and closed by record_of, hence
    // one header and one closing around the lines.
    EXPECT_EQ(record_of(c.calls), header() + c.lines + closing);
  }
}

// Walks the codes from -1 to 11, which covers the ten named ones and the values just outside at
// both ends.
TEST(NQ_SUITE(Recorder), ComputationCodesAreWrittenByNameAndOthersKeepTheirValue) {
  // The order matters: the name of code n sits at index n - 1, so code 6 is expected as
  // NORQ_COMPUTE_GBASIS_NF.
  const char *names[] = {"NORQ_COMPUTE_GBASIS",
                         "NORQ_COMPUTE_RRFORM",
                         "NORQ_COMPUTE_RRFORM_SQFR",
                         "NORQ_COMPUTE_MINPOLY",
                         "NORQ_COMPUTE_MINPOLY_SQFR",
                         "NORQ_COMPUTE_GBASIS_NF",
                         "NORQ_COMPUTE_GBASIS_NF_RECOMPUTE",
                         "NORQ_COMPUTE_RADICAL_STRATEG1",
                         "NORQ_COMPUTE_RADICAL_STRATEG2",
                         "NORQ_COMPUTE_NOP"};
  for (int32_t code = -1; code <= 11; ++code) {
    SCOPED_TRACE(code);
    std::string line = code >= 1 && code <= 10
                           ? "    env->_compute=" + std::string(names[code - 1]) + ";\n"
                           : "    env->_compute=/*NORQ_???*/" + std::to_string(code) + ";\n";
    sNORQ_Comp_Desc d = descriptor(code);
    EXPECT_EQ(record_of([&] { NORQ_NS::record_groebner(fake_inputs, 6, fake_results, 1, 0, 1, &d); }),
              header() + groebner_lines(line) + closing);
  }
}

// C has neither arrays of length zero nor, in C99, empty initializer lists. An empty list is
// therefore declared with one element 0, while the count given to the call stays 0.
TEST(NQ_SUITE(Recorder), EmptyListsStillDeclareAnArray) {
  std::string text = record_of([] {
    // A null list with a count of zero is an empty list and gets its array. With a nonzero count
    // the recorder writes a plain 0 as the argument instead, as NullArgumentsAreWrittenAsZero
    // shows.
    NORQ_NS::record_reset_expos(0, 0, nullptr);
    NORQ_NS::record_set_expos2(fake_poly, 0, nullptr, 0);
#if NORQ_INT
    NORQ_NS::record_set_coeff_raw(fake_poly, 0, nullptr, 0);
#endif
  });
  std::string expected = header() + "  {\n    char* vars[1]={0};\n    NORQ(reset_expos)(0,0,vars);\n  }\n" +
                         "  {\n    I32 e[1]={0};\n    NORQ(set_expos2)(prev,0,e,0);\n  }\n";
#if NORQ_INT
  expected += "  {\n    I32 u[1]={0};\n    NORQ(set_coeff_raw)(prev,0,u,0);\n  }\n";
#endif
  EXPECT_EQ(text, expected + closing);
}

// Names end up inside C string literals, so quotes, backslashes, question marks and bytes outside
// printable ASCII must be escaped, or the text after them would be read as code or as another
// character.
TEST(NQ_SUITE(Recorder), NamesAreWrittenAsStringLiteralsThatCannotBreakTheProgram) {
  struct Case {
    const char *name;
    const char *literal;
  } cases[] = {
      {"x1", "\"x1\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"q?"
       "?=",
       "\"q\\?\\?=\""},
      {"nl\nx", "\"nl\\012x\""},
      {"\x01"
       "7",
       "\"\\0017\""},
      {"\xc3\xa9", "\"\\303\\251\""},
      {"\");system(\"rm\");//", "\"\\\");system(\\\"rm\\\");//\""},
      {"", "\"\""},
  };
  // Each name goes through two entry points, a list of names and a single string argument, since
  // both must escape alike.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.literal);
    const char *names[] = {c.name};
    EXPECT_EQ(record_of([&] { NORQ_NS::record_reset_expos(1, 0, names); }),
              header() + "  {\n    char* vars[1]={" + c.literal +
                  "};\n    NORQ(reset_expos)(1,0,vars);\n  }\n" + closing);
    EXPECT_EQ(record_of([&] { NORQ_NS::record_init_urgent(4, 2, c.name, 100000); }),
              header() + "  NORQ(init_urgent)(4,2," + c.literal + ",100000,0);\n" + closing);
  }
  // A null entry inside the list is written as a bare 0, which keeps it apart from the empty name,
  // written as a pair of quotes.
  const char *with_null[] = {"x", nullptr};
  EXPECT_EQ(record_of([&] { NORQ_NS::record_reset_expos(1, 1, with_null); }),
            header() + "  {\n    char* vars[2]={\"x\",0};\n    NORQ(reset_expos)(1,1,vars);\n  }\n" +
                closing);
}

// Calls entry points with the flag at 0 and uses the file name as evidence: had one of them opened
// a record, record_file_name would normally report a new name.
TEST(NQ_SUITE(Recorder), NothingIsWrittenWhileRecordingIsOff) {
  std::string before = NORQ_NS::record_file_name();
  NORQ_NS::libmode_record = 0;
  const int32_t e[] = {1};
  const char *names[] = {"x"};
  NORQ_NS::record_init_urgent(2, 1, "DRLDRL", 100000);
  NORQ_NS::record_init(1, 1, 0);
  NORQ_NS::record_reset_expos(1, 0, names);
  NORQ_NS::record_creat_poly(1);
  NORQ_NS::record_set_expos2(fake_poly, 0, e, 1);
  NORQ_NS::record_set_coeff_I32(fake_poly, 0, 1);
  NORQ_NS::record_full_sort_poly2(fake_poly);
  NORQ_NS::record_hilbert(1, 0, 0, 0);
  NORQ_NS::record_reset_memory();
  EXPECT_EQ(NORQ_NS::record_file_name(), before);
}

// record_debug ignores the flag: 1 opens a record if needed and writes its marker, 0 closes it. A
// second 0 finds no open record and must neither add lines nor create a file.
TEST(NQ_SUITE(Recorder), DebugWritesEvenWithRecordingOffAndASecondCloseWritesNothing) {
  NORQ_NS::libmode_record = 0;
  NORQ_NS::record_debug(1);
  std::string name = NORQ_NS::record_file_name();
  NORQ_NS::record_debug(0);
  NORQ_NS::record_debug(0);
  EXPECT_EQ(read_file(name), header() + "/* start debug */\n" + closing);
  // After a close, the next line starts a new file with its own header.
  NORQ_NS::record_debug(1);
  // The first file is still on disk at this point, so the second record has to take another name
  // even when both fall within one second.
  std::string second = NORQ_NS::record_file_name();
  NORQ_NS::record_debug(0);
  EXPECT_NE(second, name);
  EXPECT_EQ(read_file(second), header() + "/* start debug */\n" + closing);
  // Reads the first file again to make sure that opening and closing the second record left it
  // alone.
  EXPECT_EQ(read_file(name), header() + "/* start debug */\n" + closing);
  unlink(name.c_str());
  unlink(second.c_str());
}

// Checks the stamped name by its layout, since the time itself is unknown, then checks that the
// name is cut to fit a small buffer.
TEST(NQ_SUITE(Recorder), FileNameIsTheDirectoryThePrefixAndTheLocalTime) {
  char name[256];
  NORQ_NS::NQ(file_name_stamp)("/tmp/", name, 255);
  std::string prefix = NORQ_INT ? "/tmp/norq_record_" : "/tmp/norq_record_modp_";
  ASSERT_EQ(std::string(name).rfind(prefix, 0), 0u) << name;
  // "%a_%e_%b_%Hh_%Mm_%Ss": day name, space-padded day, month, then hours, minutes, seconds.
  std::string stamp = std::string(name).substr(prefix.size());
  // Three letters of day, two for the date, three of month, three groups of two digits and a
  // letter, and five underscores make 3 + 2 + 3 + 9 + 5 = 22, as in "Mon_ 5_Jan_13h_04m_09s".
  ASSERT_EQ(stamp.size(), 22u) << stamp;
  EXPECT_EQ(stamp.substr(3, 1) + stamp.substr(6, 1) + stamp.substr(10, 1), "___") << stamp;
  EXPECT_EQ(stamp.substr(13, 1) + stamp.substr(17, 1) + stamp.substr(21, 1), "hms") << stamp;
  // The whole name, terminator included, stays within the given size.
  char small[12];
  // Filling the buffer with a nonzero byte makes a missing terminator visible; zeros would hide
  // it.
  std::memset(small, 'z', sizeof small);
  NORQ_NS::NQ(file_name_stamp)("/tmp/", small, sizeof small);
  // Twelve bytes leave room for 11 characters, "/tmp/norq_r". The cut falls before the stamp, so
  // it does not matter if the second turns between the two calls.
  EXPECT_EQ(std::string(small), (prefix + stamp).substr(0, sizeof small - 1));
}

// The stamp has a resolution of one second, so three records made in a row usually share it and
// the recorder must tell them apart. The files are kept until the end so that the names really
// compete.
TEST(NQ_SUITE(Recorder), RecordsOfOneSecondGetDistinctPrivateFiles) {
  std::vector<std::string> names;
  for (int k = 0; k < 3; ++k) {
    NORQ_NS::record_debug(1);
    names.push_back(NORQ_NS::record_file_name());
    NORQ_NS::record_debug(0);
  }
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    for (size_t j = 0; j < k; ++j)
      EXPECT_NE(names[j], names[k]);
    EXPECT_EQ(read_file(names[k]), header() + "/* start debug */\n" + closing);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link would fail the regular file check instead
    // of being followed to its target.
    ASSERT_EQ(lstat(names[k].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Mode 0600 lets the owner read and write and gives nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  for (const std::string &name : names)
    unlink(name.c_str());
}

// A symbolic link already sits at the name the recorder is about to choose. The record must go to
// another name, with the target and the link left as they were.
TEST(NQ_SUITE(Recorder), ALinkAtTheRecordNameIsNeitherFollowedNorReplaced) {
  record_tools::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string target = dir.file("target");
  record_tools::write_file(target, "untouched");
  // Plant a link under the name of this second; retry if the second turns while we do it.
  std::string planted, recorded;
  // The name depends on the clock, so an attempt counts only if the stamp is the same before and
  // after recording; otherwise the recorder may have used a name where no link was waiting.
  for (int attempt = 0; attempt < 20; ++attempt) {
    char name[256];
    NORQ_NS::NQ(file_name_stamp)("/tmp/", name, 255);
    planted = name;
    if (symlink(target.c_str(), planted.c_str()) != 0) {
      // Another process holds the name of this second: not ours to plant or to remove.
      planted.clear();
      usleep(250000);
      continue;
    }
    NORQ_NS::record_debug(1);
    recorded = NORQ_NS::record_file_name();
    NORQ_NS::record_debug(0);
    char again[256];
    NORQ_NS::NQ(file_name_stamp)("/tmp/", again, 255);
    // The same stamp on both sides means the recorder met the planted link. If it differs, the
    // link and the record are removed and the next attempt starts afresh.
    if (planted == again)
      break;
    unlink(planted.c_str());
    unlink(recorded.c_str());
    planted.clear();
  }
  // An empty name means that none of the twenty attempts stayed within one second with a free
  // name, so there is nothing to check.
  ASSERT_FALSE(planted.empty());
  EXPECT_NE(recorded, planted);
  EXPECT_EQ(recorded.rfind(planted, 0), 0u) << "the record keeps the stamped name with a suffix";
  EXPECT_EQ(read_file(target), "untouched");
  // The record is complete under its suffixed name, so avoiding the link cost no lines.
  EXPECT_EQ(read_file(recorded), header() + "/* start debug */\n" + closing);
  unlink(planted.c_str());
  unlink(recorded.c_str());
}

// When no record can be created in the record directory, the fallback in the working directory is
// created with the same care: never through a link, never over a file, readable by its owner only.
TEST(NQ_SUITE(Recorder), TheFallbackInTheWorkingDirectoryIsCreatedLikeTheOthers) {
  record_tools::TempDir dir, work;
  ASSERT_TRUE(dir.ok() && work.ok());
  // This directory is not created, so opening a record in it fails and the recorder turns to the
  // working directory.
  const std::string missing = dir.file("missing/");
  const std::string target = dir.file("target");
  record_tools::write_file(target, "untouched");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  // record_directory is a bare pointer into the string above, so it has to be put back before that
  // string is destroyed.
  const char *saved = NORQ_NS::record_directory;
  NORQ_NS::record_directory = missing.c_str();
  // Describes what already occupies the working directory and which name must result. Names are
  // tried in the order norqrecord, norqrecord_2, norqrecord_3, and one held by a link or a file is
  // skipped.
  struct Case {
    const char *what;
    std::vector<std::string> planted_links, planted_files;
    std::string expected;
  } cases[] = {
      {"a free name", {}, {}, "norqrecord"},
      {"a link at the name", {"norqrecord"}, {}, "norqrecord_2"},
      {"a file and a link", {"norqrecord_2"}, {"norqrecord"}, "norqrecord_3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &l : c.planted_links)
      ASSERT_EQ(symlink(target.c_str(), l.c_str()), 0);
    for (const std::string &f : c.planted_files)
      record_tools::write_file(f, "untouched");
    NORQ_NS::record_debug(1);
    const std::string name = NORQ_NS::record_file_name();
    NORQ_NS::record_debug(0);
    // The fallback name is relative, with no directory in front, which is why the test moved into
    // its own directory first.
    EXPECT_EQ(name, c.expected);
    struct stat st;
    ASSERT_EQ(lstat(c.expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(c.expected), header() + "/* start debug */\n" + closing);
    EXPECT_EQ(read_file(target), "untouched");
    for (const std::string &f : c.planted_files)
      EXPECT_EQ(read_file(f), "untouched");
    for (const std::string &l : c.planted_links)
      unlink(l.c_str());
    for (const std::string &f : c.planted_files)
      unlink(f.c_str());
    // Clears the directory for the next case; a leftover record would occupy a name and shift the
    // expected suffix.
    unlink(c.expected.c_str());
  }
  // Nowhere to create it: fatal, as an unwritable record always was.
  EXPECT_EXIT(
      {
        mkdir("gone", 0700);
        if (chdir("gone") == 0 && rmdir("../gone") == 0)
          NORQ_NS::record_debug(1);
        std::exit(0);
      },
      testing::ExitedWithCode(3), "^Can't open norqrecord\n$");
  NORQ_NS::record_directory = saved;
  // The death test changed directory in its child process, so this process is still in the test's
  // work directory and has to return for later tests that use relative paths.
  ASSERT_EQ(chdir(cwd), 0);
}

// A null argument is written as 0, so that the replayed call fails as the recorded one did; nothing
// behind it is read.
TEST(NQ_SUITE(Recorder), NullArgumentsAreWrittenAsZero) {
  // Other arguments keep their values beside the 0, counts included. When the list itself is
  // missing, the array declaration is dropped too and the call stands alone.
  std::vector<LineCase> cases = {
    {"set_expos2: no exponents", [] { NORQ_NS::record_set_expos2(fake_poly, 1, nullptr, 3); },
     "  NORQ(set_expos2)(prev,1,0,3);\n"},
    {"set_expos2: no polynomial",
     [] {
       // The exponents are valid here, so their array is still declared; just the polynomial
       // argument changes from prev to 0.
       const int32_t e[] = {2};
       NORQ_NS::record_set_expos2(nullptr, 0, e, 1);
     },
     "  {\n    I32 e[1]={2};\n    NORQ(set_expos2)(0,0,e,1);\n  }\n"},
    {"set_coeff_I32: no polynomial", [] { NORQ_NS::record_set_coeff_I32(nullptr, 3, -4); },
     "  NORQ(set_coeff_I32)(0,3,-4);\n"},
    {"full_sort_poly2: no polynomial", [] { NORQ_NS::record_full_sort_poly2(nullptr); },
     "  NORQ(full_sort_poly2)(0);\n"},
    {"reset_expos: no names", [] { NORQ_NS::record_reset_expos(2, 1, nullptr); },
     "  NORQ(reset_expos)(2,1,0);\n"},
    {"reset_expos: more names than allowed, not read",
     [] {
       // The array holds one name although the counts ask for 4000 + 1001 = 5001. The recorder has
       // to refuse on the counts, before reading past the first element.
       const char *one[] = {"x"};
       NORQ_NS::record_reset_expos(4000, 1001, one);
     },
     "  NORQ(reset_expos)(4000,1001,0);\n"},
    {"groebner: no arrays, no descriptor",
     [] { NORQ_NS::record_groebner(nullptr, 2, nullptr, 1, 0, 0, nullptr); },
     "  {\n    int nb;\n\tstruct sNORQ_Comp_Desc Env;\n    NORQ_Comp_Desc env=&Env;\n"
     "    env->_compute=/*NORQ_???*/0;\n    env->_nb=0;\n    env->_force_elim=0;\n    env->_off=0;\n"
     "    env->_index=0;\n    env->_zone=0;\n    env->_memory=0;\n    env=0;\n"
     "    nb=NORQ(groebner)(0,2,0,1,0,&t0,bk0,pas0,0,env);\n" +
         display_block() + "  }\n  global_nb=0;\n"},
#if NORQ_INT
    {"set_coeff_gmp: no integer", [] { NORQ_NS::record_set_coeff_gmp(fake_poly, 2, nullptr); },
     "  NORQ(set_coeff_gmp)(prev,2,0);\n"},
    {"set_coeff_raw: no words", [] { NORQ_NS::record_set_coeff_raw(fake_poly, 2, nullptr, 3); },
     "  NORQ(set_coeff_raw)(prev,2,0,3);\n"},
#else
    {"reset_coeffs: no primes", [] { NORQ_NS::record_reset_coeffs(2, nullptr); },
     "  NORQ(reset_coeffs)(2,0);\n"},
    {"reset_coeffs: no count, the array not read",
     [] {
       // With a count of 0 the value 65521 must not appear in the record. The array is still
       // declared, holding 0, because the pointer itself was not null.
       const uint32_t none[1] = {65521};
       NORQ_NS::record_reset_coeffs(0, none);
     },
     "  {\n    UI32 pr[]={(UI32)(0)};\n    NORQ(reset_coeffs)(0,pr);\n  }\n"},
#endif
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(record_of(c.calls), header() + c.lines + closing);
  }
}

// Points the descriptor of the open record file at /dev/full, where every write fails.
bool make_record_file_full(const std::string &name) {
  // Searches this process's descriptors through /proc for the one whose path is name, starting
  // after the three standard streams. It returns false when none matches.
  for (int fd = 3; fd < 1024; ++fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not add a terminator, so one byte is kept free for the one stored below.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
      continue;
    target[n] = '\0';
    if (name != target)
      continue;
    int full = open("/dev/full", O_WRONLY);
    if (full < 0)
      return false;
    // dup2 puts /dev/full under the same descriptor number, so the recorder's stream goes on
    // writing without noticing the change. The extra descriptor is then closed.
    bool ok = dup2(full, fd) == fd;
    close(full);
    return ok;
  }
  return false;
}

TEST(NQ_SUITE(Recorder), WriteErrorsAreReportedOnceOnTheErrorStream) {
  test_host::clear();
  NORQ_NS::libmode_record = 1;
  // The first recorded line opens the file, which has to exist before its descriptor can be
  // redirected.
  NORQ_NS::record_creat_poly(1);
  std::string name = NORQ_NS::record_file_name();
  ASSERT_TRUE(make_record_file_full(name));
  // More than a stdio buffer, so that writes fail before the close as well as at it.
  for (int k = 0; k < 2000; ++k)
    NORQ_NS::record_full_sort_poly2(fake_poly);
  // The 2000 lines of 31 bytes make 62000 bytes, so many writes have failed by now. The close
  // fails as well, and must not add a second message.
  NORQ_NS::record_debug(0);
  NORQ_NS::libmode_record = 0;
  unlink(name.c_str());
  std::string expected = "Cannot write the record file " + name + ": No space left on device\n";
  EXPECT_EQ(test_host::captured(), expected);
  // The next record is a new file, and its errors are reported again.
  NORQ_NS::record_debug(1);
  std::string next = NORQ_NS::record_file_name();
  ASSERT_TRUE(make_record_file_full(next));
  // No write met the full device before this call, so this error comes from the close alone.
  NORQ_NS::record_debug(0);
  unlink(next.c_str());
  EXPECT_EQ(test_host::captured(),
            expected + "Cannot write the record file " + next + ": No space left on device\n");
}

// Finds the exact limit of one formatted line: 65525 characters are accepted and 65526 end the
// program with status 3.
TEST(NQ_SUITE(Recorder), ALineLongerThanTheBufferIsFatal) {
  NORQ_NS::libmode_record = 1;
  NORQ_NS::record_full_sort_poly2(fake_poly);
  std::string name = NORQ_NS::record_file_name();
  // The format adds two newlines, so the string is two shorter than the length under test.
  std::string fits(65525 - 2, 'a');
  std::string too_long(65526 - 2, 'a');
  NORQ_NS::NQ(record)("%s\n\n", fits.c_str());
  // The child of the death test must not write our buffered lines a second time.
  NORQ_NS::NQ(record)("flush");
  // The child prints the message, closes the record and exits, while the parent's stream stays
  // open.
  EXPECT_EXIT(NORQ_NS::NQ(record)("%s\n\n", too_long.c_str()), testing::ExitedWithCode(3),
              "Size of buf for record too small!");
  // The fatal error closed the record in the child: the record ends there; our own close follows.
  NORQ_NS::record_debug(0);
  NORQ_NS::libmode_record = 0;
  // The closing lines appear twice: the child shares the file position with this process, so its
  // closing is written first and ours lands after it. The word flush is absent because the
  // recorder takes it as a command, not as text.
  EXPECT_EQ(read_file(name),
            header() + "  NORQ(full_sort_poly2)(prev);\n" + fits + "\n\n" + closing + closing);
  unlink(name.c_str());
}

// Everything the recorder can write, with the awkward cases (empty lists, odd names, unknown codes),
// compiles as C++ and as C against call_norq.h.
TEST(NQ_SUITE(Recorder), RecordedProgramsCompile) {
  // Records one long program that mixes ordinary, empty and null arguments, writes it to a
  // temporary directory and has both compilers check it.
  record_tools::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string text = record_of([] {
    // The third name ends in a trigraph that C99 reads as a backslash. Written unescaped, it would
    // swallow the closing quote of its literal.
    const char *names[] = {"x\"1", "y\\", "z?\?/", "\n"};
    const int32_t e[] = {1, -2, 3, 0};
    NORQ_NS::record_init_urgent(NORQ_INT ? 4 : 2, NORQ_INT ? 2 : 1, "DRL\"DRL", 100000);
    NORQ_NS::record_init(1, 1, 0);
#if NORQ_INT
    NORQ_NS::record_reset_coeffs(3);
#else
    const uint32_t primes[] = {65521};
    NORQ_NS::record_reset_coeffs(1, primes);
#endif
    NORQ_NS::record_reset_expos(0, 0, nullptr);
    NORQ_NS::record_reset_expos(3, 1, names);
    NORQ_NS::record_creat_poly(3);
    NORQ_NS::record_set_expos2(fake_poly, 0, e, 4);
    NORQ_NS::record_set_expos2(fake_poly, 1, nullptr, 0);
    NORQ_NS::record_set_coeff_I32(fake_poly, 0, -5);
#if NORQ_INT
    // The middle word is the smallest signed 32-bit value, whose digits without the sign do not
    // fit in an int.
    const int32_t words[] = {-1, static_cast<int32_t>(0x80000000u), 7};
    NORQ_NS::record_set_coeff_raw(fake_poly, 1, words, 3);
    NORQ_NS::record_set_coeff_raw(fake_poly, 2, nullptr, 0);
    mpz_t z;
    mpz_init_set_si(z, -42);
    NORQ_NS::record_set_coeff_gmp(fake_poly, 2, z);
    mpz_clear(z);
#endif
    NORQ_NS::record_full_sort_poly2(fake_poly);
    // Codes 1 and 6 are written by name, so the header must define them; 0 and 11 go through the
    // numeric form with its comment.
    for (int32_t code : {1, 6, 0, 11}) {
      sNORQ_Comp_Desc d = descriptor(code);
      NORQ_NS::record_groebner(fake_inputs, 1, fake_results, 1, 0, 0, &d);
    }
    NORQ_NS::record_hilbert(1, 0, 0, 0);
    // Null arguments.
    NORQ_NS::record_reset_expos(1, 1, nullptr);
    NORQ_NS::record_set_expos2(nullptr, 0, nullptr, 2);
    NORQ_NS::record_set_coeff_I32(nullptr, 0, 1);
#if NORQ_INT
    NORQ_NS::record_set_coeff_gmp(nullptr, 0, nullptr);
    NORQ_NS::record_set_coeff_raw(fake_poly, 0, nullptr, 2);
#else
    NORQ_NS::record_reset_coeffs(1, nullptr);
#endif
    NORQ_NS::record_full_sort_poly2(nullptr);
    NORQ_NS::record_groebner(nullptr, 1, nullptr, 1, 0, 0, nullptr);
    NORQ_NS::record_reset_memory();
  });
  std::string source = dir.file("record.c");
  record_tools::write_file(source, text);
  // The program is parsed and type checked but not linked, so no library is needed. Warnings count
  // as errors, so a doubtful conversion in the recorded text fails too.
  std::string include = " -I" + record_tools::quote(std::string(NORQ_RECORD_SOURCE_DIR) + "/engine") + " -I" +
                        record_tools::quote(NORQ_RECORD_GMP_INCLUDE) + " -fsyntax-only -Wall -Werror ";
  // C++ is let off the warning on string literals given to char*, which the vars arrays need; C is
  // let off unused variables.
  struct Compiler {
    std::string command;
  } compilers[] = {
      {std::string(NORQ_RECORD_CXX) + " -x c++ -std=c++20 -Wno-write-strings" + include},
      {std::string(NORQ_RECORD_CC) + " -x c -std=c99 -Wno-unused-variable" + include},
  };
  for (const Compiler &c : compilers) {
    std::string log = dir.file("log");
    std::string command = c.command + record_tools::quote(source) + " 2> " + record_tools::quote(log);
    SCOPED_TRACE(command);
    // On failure the message carries the compiler's log and the whole recorded program, as the
    // temporary directory may not outlast the test.
    EXPECT_EQ(record_tools::run(command), 0) << read_file(log) << "\n--- program ---\n" << text;
  }
}

} // namespace
