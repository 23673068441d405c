// ouvrir, try_path and read_job: standard streams, gzip reading, failures with and without a person
// to answer.
#include "pelk/runtime/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "runtime_support.h"

namespace {

using runtime_test::TempDir;

// A zero count from fread ends the loop both at end of file and on a read error, so an unreadable
// stream gives the same empty text as an empty file. Appending by count keeps zero bytes.
std::string read_all(FILE *f) {
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  return text;
}

// gzip's own output for a text, made here once.
void gzip_file(const std::string &plain) {
  std::string command = "gzip -f " + plain;
  // ASSERT_EQ leaves only this helper when gzip fails; the calling test goes on.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(Files, DashGivesTheStandardStreams) {
  EXPECT_EQ(ouvrir("-", "r"), stdin);
  EXPECT_EQ(ouvrir("-", "w"), stdout);
}

TEST(Files, CompressedNamesAreReadThroughGzipOnlyForReading) {
  TempDir dir;
  dir.write("data.txt", "compressed text\n");
  // gzip removes data.txt once data.txt.gz is written, so the text read below can only come from
  // the compressed file.
  gzip_file(dir.file("data.txt"));
  std::string gz = dir.file("data.txt.gz");
  FILE *in = ouvrir(gz.c_str(), "r");
  EXPECT_EQ(read_all(in), "compressed text\n");
  EXPECT_EQ(close_ouvrir(in), 0);
  // In mode "w" the file of that very name is written.
  std::string out_name = dir.file("new.gz");
  FILE *out = ouvrir(out_name.c_str(), "w");
  std::fputs("plain", out);
  EXPECT_EQ(close_ouvrir(out), 0);
  // Plain fopen is needed here: ouvrir in mode "r" would send a name ending in .gz through gzip,
  // and these five bytes are not gzip data.
  FILE *back = std::fopen(out_name.c_str(), "r");
  EXPECT_EQ(read_all(back), "plain");
  std::fclose(back);
}

TEST(Files, FailingGzipIsReportedWhenTheStreamIsClosed) {
  TempDir dir;
  dir.write("bad.Z", "not compressed at all");
  runtime_test::MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  FILE *in = ouvrir(dir.file("bad.Z").c_str(), "r");
  // gzip rejects the content without writing anything, so to the reader this looks like an empty
  // file. Only the -1 from close_ouvrir below tells the two apart.
  EXPECT_EQ(read_all(in), "");
  EXPECT_EQ(close_ouvrir(in), -1);
  log_output = saved;
  EXPECT_NE(log.text().find("Error: gzip -cd " + dir.file("bad.Z") + " ended with status"),
            std::string::npos);
}

TEST(FilesDeathTest, FailureIsFatalWithoutAPersonAndReportedBeforeGzipStarts) {
  struct Case {
    const char *name;
    const char *mode;
  };
  // The .gz case has to fail at the open: if gzip were started on the missing file, the error
  // would surface only at the close, as in the test above.
  for (const Case c : {Case{"/nonexistent/x.gz", "r"}, Case{"/nonexistent/x", "w"}}) {
    // The statement runs in a child process, so the changed globals never reach the other tests.
    // log_output is stderr because that is the stream the pattern is matched against, and the exit
    // with 0 turns a return from ouvrir into a wrong status.
    EXPECT_EXIT(
        {
          log_output = stderr;
          human_user = 0;
          ouvrir(c.name, c.mode);
          std::exit(0);
        },
        testing::ExitedWithCode(3),
        std::string("fopen\\(") + c.name + "," + c.mode +
            "\\) : No such file or directory\n#error \\(fatal\\): Fichier " + c.name + " non ouvrable !\n")
        << c.name;
  }
}

// With a person to answer, the name is asked again; at the end of the standard input nobody is left.
TEST(FilesDeathTest, PromptingStopsAtTheEndOfStandardInput) {
  // /dev/null gives end of file at the first read, so the fatal message must follow the first
  // prompt directly. Status 9 keeps a failed freopen apart from the expected 3.
  EXPECT_EXIT(
      {
        alarm(10); // a prompt that loops for ever ends by the alarm, not with status 3
        log_output = stderr;
        human_user = 1;
        if (std::freopen("/dev/null", "r", stdin) == nullptr)
          std::exit(9);
        ouvrir("/nonexistent/a", "r");
        std::exit(0);
      },
      testing::ExitedWithCode(3),
      "Je ne peux pas trouver /nonexistent/a !\nEntrer un nouveau nom: #error \\(fatal\\): "
      "Fichier /nonexistent/a non ouvrable !");
}

TEST(Files, PromptedNameIsOpened) {
  TempDir dir;
  dir.write("answer", dir.file("real") + "\n");
  dir.write("real", "found");
  runtime_test::MemStream log;
  FILE *saved_log = log_output;
  log_output = log.get();
  int saved_human = human_user;
  human_user = 1;
  // freopen below replaces what descriptor 0 refers to, so a duplicate is kept to restore it from.
  int saved_stdin = dup(0);
  ASSERT_NE(std::freopen(dir.file("answer").c_str(), "r", stdin), nullptr);
  // Mode "w" changes the wording of the prompt: "ouvrir" here, "trouver" in the reading case
  // above.
  FILE *f = ouvrir("/nonexistent/first", "w");
  // The order matters: input buffered from the answer file is dropped first, then descriptor 0
  // gets its old file back, and last the end-of-file mark is cleared so that later reads try
  // again.
  fflush(stdin);
  dup2(saved_stdin, 0);
  close(saved_stdin);
  clearerr(stdin);
  human_user = saved_human;
  log_output = saved_log;
  // Checked only after the globals and stdin are restored, because a failed ASSERT returns at once
  // and would leave them redirected for the tests that follow.
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string text = log.text();
  EXPECT_NE(text.find("Je ne peux pas ouvrir /nonexistent/first !\nEntrer un nouveau nom: "),
            std::string::npos);
}

TEST(Files, TryPathTakesTheFirstDirectoryThatHasTheFile) {
  TempDir one, two;
  two.write("f", "second");
  // Only the second directory holds "f" at this point, so the miss in the first must not be fatal.
  FILE *f = try_path("f", one.path().c_str(), two.path().c_str(), "r");
  EXPECT_EQ(read_all(f), "second");
  std::fclose(f);
  one.write("f", "first");
  f = try_path("f", one.path().c_str(), nullptr, "r");
  EXPECT_EQ(read_all(f), "first");
  std::fclose(f);
}

TEST(FilesDeathTest, TryPathWithoutTheFileIsFatal) {
  // No exit follows the call: if try_path returned, the death test would fail by itself. The null
  // second directory means there is nowhere else to look.
  EXPECT_EXIT(
      {
        log_output = stderr;
        try_path("nothing", "/nonexistent", nullptr, "r");
      },
      testing::ExitedWithCode(3), "#error \\(fatal\\): Cannot open nothing !\n");
}

TEST(FilesDeathTest, ReadJobBoundsTheNameItKeeps) {
  // 300 characters exceed the limit of 254, and the expected message is about the length, not
  // about a file that cannot be opened.
  std::string name(300, 'n');
  EXPECT_EXIT(
      {
        log_output = stderr;
        read_job(name.c_str());
      },
      testing::ExitedWithCode(3), "Name of the input file too long \\(at most 254 characters\\)");
}

TEST(Files, ReadJobKeepsTheNameOfTheFileItOpened) {
  TempDir dir;
  dir.write("job", "x");
  std::string job = dir.file("job");
  read_job(job.c_str());
  EXPECT_EQ(std::string(last_file_input), job);
  // Reading standard input leaves the last real file name in place.
  read_job("-");
  EXPECT_EQ(std::string(last_file_input), job);
}

// What a writer finds at its name, and the answers of the two checks: a regular file of this user is
// taken (and emptied by the open), nothing there is created private, anything else is refused and
// left as it was.
TEST(Files, PrivateOutputTakesOnlyARegularFileOfThisUser) {
  TempDir dir;
  dir.write("target", std::string("kept"));
  dir.write("own", std::string("old"));
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  // An open that followed this link would create "nowhere"; the last check of the test looks for
  // that.
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  // An ordinary blocking open of a FIFO for writing waits for a reader, and there is none here, so
  // the refusal must come without such a wait.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const struct {
    const char *name;
    bool taken;
  } cases[] = {{"own", true}, {"absent", true}, {"link", false}, {"dangling", false}, {"folder", false},
               {"fifo", false}};
  FILE *saved_log = log_output;
  runtime_test::MemStream log;
  log_output = log.get();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    EXPECT_EQ(may_replace(path.c_str()), c.taken);
    // The check creates nothing.
    if (std::string(c.name) == "absent") {
      EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    // Runs after may_replace, since this call creates the "absent" file whose absence was just
    // checked.
    const int fd = open_private_output(path.c_str());
    EXPECT_EQ(fd >= 0, c.taken);
    if (fd >= 0) {
      struct stat st;
      ASSERT_EQ(fstat(fd, &st), 0);
      EXPECT_EQ(st.st_size, 0);
      if (std::string(c.name) == "absent") {
        // The mask drops the file type bits, leaving the permissions: read and write for the owner
        // only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
      }
      close(fd);
    }
  }
  log_output = saved_log;
  EXPECT_NE(log.text().find("Refused to write " + dir.file("link") + ": it is a symbolic link"), std::string::npos);
  FILE *f = std::fopen(dir.file("target").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "kept");
  std::fclose(f);
  EXPECT_NE(access(dir.file("nowhere").c_str(), F_OK), 0);
}

} // namespace
