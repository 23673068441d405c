// Channels in the face of bad input and failures: the end of input, interrupted reads, files that do
// not open, lengths beyond their caps, gzip failures, launches that fail, and whom kill signals.
#include <gtest/gtest.h>

#include <glob.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "runtime_support.h"

namespace {

using namespace runtime_test;

// Sends the log to the error stream, which death tests match, and to a memory stream elsewhere.
class LogCapture {
public:
  LogCapture() : saved_(log_output) { log_output = log_.get(); }
  ~LogCapture() { log_output = saved_; }
  std::string text() { return log_.text(); }

private:
  FILE *saved_;
  MemStream log_;
};

void log_to_stderr() { log_output = stderr; }

TEST(BusFaultsDeathTest, EndOfInputInsideAnItemIsFatal) {
  TempDir dir;
  struct Case {
    const char *name;
    Bytes bytes;
    void (*read)(BUS &);
  };
  const Case cases[] = {
      {"integer item cut after its tag", concat({words({16}), Bytes{0, 0}}),
       [](BUS &b) {
         int v;
         b >> v;
       }},
      {"message word cut", Bytes{0, 0, 1},
       [](BUS &b) {
         Messages m;
         b >> m;
       }},
      {"string item cut", concat({words({56, 10}), text_bytes("abc")}),
       [](BUS &b) { std::free(b.parse_Atome(MSG_PELK_UNKNOWN)); }},
  };
  for (const Case &c : cases) {
    dir.write("cut", c.bytes);
    std::string path = dir.file("cut");
    EXPECT_EXIT(
        {
          log_to_stderr();
          RBUS bus(path.c_str());
          c.read(bus);
          std::exit(0);
        },
        testing::ExitedWithCode(3), "#error \\(fatal\\): Input ends inside an item")
        << c.name;
  }
}

// The servers' signal handlers interrupt blocked reads; the read goes on.
void on_alarm(int) {}

TEST(BusFaults, InterruptedReadIsRetried) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  pid_t writer = fork();
  if (writer == 0) {
    usleep(300000);
    BUS out(fds[0]);
    out << 77;
    out.flush();
    _exit(0);
  }
  struct sigaction action = {}, saved;
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no restart: poll and read see EINTR
  sigaction(SIGALRM, &action, &saved);
  struct itimerval every = {{0, 20000}, {0, 20000}}, off = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  BUS in(fds[1]);
  int v = 0;
  in >> v;
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  EXPECT_EQ(v, 77);
  waitpid(writer, nullptr, 0);
  close(fds[0]);
  in.kill();
}

TEST(BusFaultsDeathTest, ReadChannelOnAMissingFileIsInvalidAndNeverReadsStandardInput) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        // A word waits on the standard input: reading it would be the fault.
        int fds[2];
        if (pipe(fds) != 0)
          std::exit(9);
        BUS feeder(fds[1]);
        feeder << MSG_PELK_OK;
        feeder.flush();
        dup2(fds[0], 0);
        RBUS bus("/nonexistent/dir/file");
        if (bus.valid)
          std::exit(8);
        Messages m;
        bus >> m;
        std::exit(0);
      },
      testing::ExitedWithCode(3), "#error \\(fatal\\): Can't read /nonexistent/dir/file: No such file or directory");
}

// A save that cannot be written must not let the run go on to report success; nothing reaches the
// standard streams on the way out.
TEST(BusFaultsDeathTest, WriteChannelOnAFileThatFailsToOpenIsFatal) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        int fds[2];
        if (pipe2(fds, O_NONBLOCK) != 0)
          std::exit(9);
        // Standard input is a pipe here: output sent to descriptor 0 would show up at its far end.
        dup2(fds[1], 0);
        WBUS bus("/nonexistent/dir/file");
        std::exit(0);
      },
      testing::ExitedWithCode(3), "Can't open /nonexistent/dir/file !");
}

std::string file_text(const std::string &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The parts beside path (path.part. and a suffix).
std::vector<std::string> parts_of(const std::string &path) {
  std::vector<std::string> found;
  glob_t g;
  if (glob((path + ".part*").c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i)
      found.push_back(g.gl_pathv[i]);
  globfree(&g);
  return found;
}

// Until kill the data is in a part of its own beside the file; the file keeps what it held.
TEST(BusFaults, WriteChannelReplacesTheFileOnlyAtKill) {
  TempDir dir;
  dir.write("saved", std::string("old"));
  const std::string path = dir.file("saved");
  WBUS bus(path.c_str());
  bus << MSG_PELK_End;
  bus.flush();
  EXPECT_EQ(file_text(path), "old");
  const std::vector<std::string> parts = parts_of(path);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(file_text(parts[0]).size(), 4u);
  EXPECT_STREQ(unfinished_file(), path.c_str());
  bus.kill();
  EXPECT_EQ(file_text(path).size(), 4u);
  EXPECT_EQ(parts_of(path), std::vector<std::string>{});
  EXPECT_EQ(unfinished_file(), nullptr);
}

// Two channels to one name write two parts: the last one completed is the file, whole.
TEST(BusFaults, WriteChannelsToOneNameKeepTheirPartsApart) {
  TempDir dir;
  const std::string path = dir.file("saved");
  WBUS first(path.c_str()), second(path.c_str());
  first << MSG_PELK_End << MSG_PELK_End;
  second << MSG_PELK_OK;
  first.flush();
  second.flush();
  EXPECT_EQ(parts_of(path).size(), 2u);
  second.kill();
  EXPECT_EQ(file_text(path).size(), 4u);
  first.kill();
  EXPECT_EQ(file_text(path).size(), 8u);
  EXPECT_EQ(parts_of(path), std::vector<std::string>{});
}

// The replacing gzip channel (the history record) follows the same rule: two runs recording at once
// keep their parts apart, each commit puts one whole record in place, and a record not complete
// leaves the old one.
TEST(BusFaults, ReplacingGzipChannelsKeepTheirPartsApart) {
  TempDir dir;
  const std::string path = dir.file("record"), whole = path + ".gz";
  dir.write("record.gz", std::string("old"));
  WCBUS first(path.c_str(), WCBUS::Replacing{}), second(path.c_str(), WCBUS::Replacing{});
  first << MSG_PELK_End << MSG_PELK_End;
  second << MSG_PELK_OK;
  EXPECT_EQ(parts_of(whole).size(), 2u);
  EXPECT_EQ(second.kill(), 0);
  EXPECT_EQ(first.kill(), 0);
  EXPECT_EQ(file_text(whole), "old");
  EXPECT_TRUE(second.commit(true));
  const std::string second_record = file_text(whole);
  EXPECT_FALSE(first.commit(false));
  EXPECT_EQ(file_text(whole), second_record);
  EXPECT_EQ(parts_of(whole), std::vector<std::string>{});
  RCBUS back(whole.c_str());
  Messages m = MSG_PELK_QUIT;
  back >> m;
  EXPECT_EQ(m, MSG_PELK_OK);
  back.kill();
}

// A run that ends without kill (a fatal error, a signal) leaves the file as it was and no part.
TEST(BusFaults, UnfinishedWriteChannelLeavesTheFileAndNoPart) {
  TempDir dir;
  dir.write("saved", std::string("old"));
  const std::string path = dir.file("saved");
  EXPECT_EXIT(
      {
        log_to_stderr();
        WBUS bus(path.c_str());
        bus << MSG_PELK_End;
        bus.flush();
        Fatal("stopped\n");
      },
      testing::ExitedWithCode(3), "stopped");
  EXPECT_EQ(file_text(path), "old");
  EXPECT_EQ(parts_of(path), std::vector<std::string>{});
}

// A link planted at the name is refused; one at a name like a part's is never opened (each part is
// created under a fresh name). What either points to is not touched.
TEST(BusFaults, WriteChannelRefusesALinkAtItsNameOrAtItsPart) {
  for (const char *link : {"saved", "saved.part", "saved.part.XXXXXX"}) {
    SCOPED_TRACE(link);
    TempDir dir;
    dir.write("target", std::string("kept"));
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file(link).c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(dir.file("target").c_str(), &before), 0);
    const std::string path = dir.file("saved");
    EXPECT_EXIT(
        {
          log_to_stderr();
          WBUS bus(path.c_str());
          bus << MSG_PELK_End;
          bus.kill();
          if (std::string(link) != "saved")
            Fatal("the link was left alone\n");
          std::exit(0);
        },
        testing::ExitedWithCode(3), std::string(link) == "saved" ? "symbolic link" : "the link was left alone");
    EXPECT_EQ(file_text(dir.file("target")), "kept");
    ASSERT_EQ(stat(dir.file("target").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// The reader tells the end of a file from a QUIT it holds, and where in the file it is.
TEST(BusFaults, FileReaderMarksItsEndAndKnowsItsOffset) {
  TempDir dir;
  const std::string path = dir.file("saved");
  {
    WBUS bus(path.c_str());
    bus << MSG_PELK_OK << MSG_PELK_QUIT;
    bus.kill();
  }
  RBUS reader(path.c_str());
  EXPECT_TRUE(reader.is_file);
  Messages m;
  reader >> m;
  EXPECT_EQ(reader.in_offset(), 4);
  reader >> m;
  EXPECT_EQ(m, MSG_PELK_QUIT);
  EXPECT_FALSE(reader.ended);
  EXPECT_EQ(reader.in_offset(), 8);
  reader >> m;
  EXPECT_EQ(m, MSG_PELK_QUIT);
  EXPECT_TRUE(reader.ended);
  reader.kill();
}

TEST(BusFaults, WriteChannelTruncatesAnOlderLongerFile) {
  TempDir dir;
  dir.write("saved", Bytes(100, 0xAB));
  std::string path = dir.file("saved");
  WBUS bus(path.c_str());
  bus << MSG_PELK_End;
  bus.kill();
  RBUS reader(path.c_str());
  Messages m;
  reader >> m;
  EXPECT_EQ(m, MSG_PELK_End);
  reader >> m;
  EXPECT_EQ(m, MSG_PELK_QUIT);
  reader.kill();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
}

TEST(BusFaultsDeathTest, LengthsAndCountsAreCheckedBeforeUse) {
  TempDir dir;
  struct Case {
    const char *name;
    Bytes bytes;
    void (*read)(BUS &);
    const char *message;
  };
  const Case cases[] = {
      {"string length that would wrap", words({56, 0xFFFFFFFFu}),
       [](BUS &b) { std::free(b.parse_Atome(MSG_PELK_UNKNOWN)); }, "String item of 4294967295 bytes"},
      {"string beyond the cap", words({56, (16u << 20) + 1}),
       [](BUS &b) { std::free(b.parse_Atome(MSG_PELK_UNKNOWN)); }, "String item of 16777217 bytes"},
      {"file name beyond the path limit", words({56, 4097}),
       [](BUS &b) { std::free(b.parse_Atome(MSG_PELK_UNKNOWN, BUS_MAX_NAME)); },
       "String item of 4097 bytes read from a channel \\(at most 4096\\)"},
      {"index count beyond the array", words({42, 5}),
       [](BUS &b) {
         unsigned short room[4];
         b.receive(room, 4);
       },
       "Index array of 5 entries read from a channel \\(room for 4\\)"},
      {"negative index count", words({42, 0xFFFFFFFFu}),
       [](BUS &b) {
         unsigned short room[4];
         b.receive(room, 4);
       },
       "Index array of -1 entries"},
  };
  for (const Case &c : cases) {
    dir.write("item", concat({c.bytes, Bytes(64, 'x')}));
    std::string path = dir.file("item");
    EXPECT_EXIT(
        {
          log_to_stderr();
          RBUS bus(path.c_str());
          c.read(bus);
          std::exit(0);
        },
        testing::ExitedWithCode(3), c.message)
        << c.name;
  }
}

TEST(BusFaults, GzipChannelsReportMissingFilesAndFailures) {
  TempDir dir;
  LogCapture log;
  {
    std::string missing = dir.file("missing.gz");
    RCBUS bus(missing.c_str());
    EXPECT_FALSE(bus.valid);
    EXPECT_EQ(bus.child, -1); // gzip never started
    EXPECT_NE(log.text().find("Error: Can't open " + missing + " !\n"), std::string::npos);
  }
  {
    // Not gzip data: gzip fails, the reader sees the end of input, and the failure is reported.
    dir.write("plain.gz", words({1, 2, 3, 4}));
    std::string plain = dir.file("plain.gz");
    RCBUS bus(plain.c_str());
    ASSERT_TRUE(bus.valid);
    Messages m;
    bus >> m;
    EXPECT_EQ(m, MSG_PELK_QUIT);
    EXPECT_EQ(bus.kill(), -1);
    EXPECT_NE(log.text().find("Error: gzip -cd ended with status"), std::string::npos);
  }
  // A record that cannot be written is a lost result.
  EXPECT_EXIT(
      {
        log_to_stderr();
        WCBUS bus("/nonexistent/dir/file");
        std::exit(0);
      },
      testing::ExitedWithCode(3), "Can't write /nonexistent/dir/file.gz");
}

// A shell script as the launched program: it never connects.
std::string silent_program(const TempDir &dir) {
  std::string path = dir.file("silent");
  FILE *f = std::fopen(path.c_str(), "w");
  std::fputs("#!/bin/sh\nexec sleep 30\n", f);
  std::fclose(f);
  chmod(path.c_str(), 0755);
  return path;
}

TEST(BusFaults, FailedLaunchesAreReportedWithoutWaiting) {
  LogCapture log;
  struct Case {
    const char *name;
    const char *program;
    const char *remote;
    const char *user;
    const char *report;
  };
  const Case cases[] = {
      {"missing program", "/nonexistent/server", nullptr, nullptr,
       "Can't run /nonexistent/server 127.0.0.1 "},
      {"program that ends at once", "/bin/false", nullptr, nullptr, "/bin/false ended before it connected"},
      {"remote host without rsh", "/opt/server", "far.example", "someone",
       "Can't run rsh -l someone far.example exec '/opt/server' "},
  };
  for (const Case &c : cases) {
    BUS bus(c.program, nullptr, c.remote, 0, 0, c.user);
    EXPECT_FALSE(bus.valid) << c.name;
    EXPECT_EQ(bus.child, -1) << c.name;
    EXPECT_NE(log.text().find(c.report), std::string::npos) << c.name << "\n" << log.text();
    bus.kill();
  }
}

TEST(BusFaults, LauncherListensOnLoopbackAndGivesUpAfterItsAttempts) {
  TempDir dir;
  std::string program = silent_program(dir);
  BUS bus(program.c_str(), nullptr, nullptr, 0, 1, nullptr);
  ASSERT_GT(bus.child, 0);
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(bus.sock, reinterpret_cast<struct sockaddr *>(&address), &length), 0);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(bus.wait_connection(1), 0);
  EXPECT_FALSE(bus.valid);
  pid_t child = bus.child;
  bus.kill();
  EXPECT_EQ(bus.child, -1);
  // The started program has been stopped and reaped.
  EXPECT_EQ(::kill(child, 0), -1);
}

TEST(BusFaults, ShownCommandIsNeverRunNorUsedAsAFormat) {
  MemStream diagnostics;
  FILE *saved_stderr = pelk_stderr;
  int saved_pipe2 = want_pipe2;
  pelk_stderr = diagnostics.get();
  want_pipe2 = 1;
  BUS bus("%n%s%s", nullptr, nullptr, 3, 1, nullptr);
  pelk_stderr = saved_stderr;
  want_pipe2 = saved_pipe2;
  EXPECT_EQ(diagnostics.text(), std::string("%n%s%s ") + host_name + " " + std::to_string(bus.port) + "\n");
  EXPECT_EQ(bus.child, -1);
  bus.kill();
}

// With PELKDEBUG set the launch command is shown, not run; each kind of server has its line.
TEST(BusLauncher, CommandLinePerKindOfServer) {
  struct Case {
    Serveurs_Type type;
    const char *remote, *user;
    int maple;
    std::string expected; // P stands for the port
  };
  std::string host = host_name;
  const Case cases[] = {
      {0, nullptr, nullptr, 0, "/p/serveur 127.0.0.1 P"},
      {5, nullptr, nullptr, 0, "/p/serveur -assist 127.0.0.1 P"},
      {7, nullptr, nullptr, 0, "/p/serveur -slave 127.0.0.1 P"},
      {10, nullptr, nullptr, 0, "/p/serveur -master 127.0.0.1 P"},
      {3, nullptr, nullptr, 0, "/p/serveur " + host + " P"},
      {4, nullptr, nullptr, 0, "/p/serveur " + host + " P &"},
      {12, nullptr, nullptr, 0, "/p/serveur " + host + " P &"},
      {9, nullptr, nullptr, 0, "not running mode"},
      {20, nullptr, nullptr, 0, "not running mode"},
      {7, "far", "me", 0, "rsh -l me far exec '/p/serveur' '-slave' '" + host + "' P"},
      {0, "far", nullptr, 0, "rsh far exec '/p/serveur' '" + host + "' P"},
      {0, nullptr, nullptr, 1, "/p/serveur 127.0.0.1 P >/dev/null 2>/dev/null"},
  };
  setenv("PELKDEBUG", "1", 1);
  FILE *saved_stderr = pelk_stderr;
  int saved_pipe2 = want_pipe2;
  want_pipe2 = 1;
  for (const Case &c : cases) {
    MemStream shown;
    pelk_stderr = shown.get();
    want_Maple_syntax = c.maple;
    BUS bus("/p/serveur", nullptr, c.remote, c.type, 1, c.user);
    want_Maple_syntax = 0;
    std::string expected = c.expected;
    size_t p = expected.find(" P");
    if (p != std::string::npos)
      expected.replace(p + 1, 1, std::to_string(bus.port));
    EXPECT_EQ(shown.text(), expected + "\n") << c.type;
    EXPECT_EQ(bus.child, -1);
    bus.kill();
  }
  unsetenv("PELKDEBUG");
  want_pipe2 = saved_pipe2;
  pelk_stderr = saved_stderr;
}

// kill signals only the process the bus started, never a number the peer announced.
TEST(BusFaults, KillNeverSignalsAnAnnouncedProcess) {
  pid_t bystander = fork();
  if (bystander == 0) {
    pause();
    _exit(0);
  }
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  BUS bus(fds[0]);
  bus.launched = 1;
  bus.pid = bystander;
  bus.kill();
  usleep(100000);
  int status;
  EXPECT_EQ(waitpid(bystander, &status, WNOHANG), 0);
  // The peer was told to quit.
  BUS peer(fds[1]);
  Messages m;
  peer >> m;
  EXPECT_EQ(m, MSG_PELK_QUIT);
  peer.kill();
  ::kill(bystander, SIGKILL);
  waitpid(bystander, &status, 0);
}

} // namespace
