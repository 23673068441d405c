// The input side of a channel: lines, buffer views, readiness tests, and the exchanges that read a
// reply.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/timers.h"
#include "runtime_support.h"

namespace {

using namespace runtime_test;

// A connected pair: what `feed` writes, `bus` reads.
class Pair {
public:
  Pair() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
      std::abort();
  }
  ~Pair() {
    if (fds_[0] >= 0)
      close(fds_[0]);
    close(fds_[1]);
  }
  // Feeding and reading share one thread in these tests, so the text has to fit in the socket's
  // buffer or the write would block with nobody reading.
  void feed(const std::string &text) {
    if (write(fds_[0], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      std::abort();
  }
  void feed(const Bytes &bytes) {
    if (write(fds_[0], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  // The -1 keeps the destructor from closing the descriptor a second time, when its number may
  // already belong to something else.
  void close_feed() {
    close(fds_[0]);
    fds_[0] = -1;
  }
  int feed_fd() const { return fds_[0]; }
  int read_fd() const { return fds_[1]; }

private:
  int fds_[2];
};

TEST(BusInput, LinesSkipCommentsAndEndWithTheInput) {
  Pair pair;
  pair.feed(std::string("first line\n% comment\n%another\nsecond\nabcdefghij\nlast"));
  pair.close_feed();
  BUS bus(pair.read_fd());
  char line[8];
  // With room for 8, seven bytes and the terminator fit; the rest of the line, "ine", stays for
  // the next read.
  EXPECT_EQ(bus.read_line(8, line), 7); // at most max - 1 bytes
  EXPECT_STREQ(line, "first l");
  char wide[64];
  EXPECT_EQ(bus.read_line(64, wide), 3);
  EXPECT_STREQ(wide, "ine");
  // next_line passes over both lines that start with % before it returns "second".
  EXPECT_EQ(bus.next_line(64, wide), 6);
  EXPECT_STREQ(wide, "second");
  EXPECT_EQ(bus.read_line(64, wide), 10);
  // "last" has no newline: the closed connection ends it, and only the read after that gives -1.
  EXPECT_EQ(bus.read_line(64, wide), 4);
  EXPECT_STREQ(wide, "last");
  EXPECT_EQ(bus.read_line(64, wide), -1);
  bus.kill();
}

TEST(BusInput, FillBufferAndInBuffer) {
  Pair pair;
  pair.feed(std::string("abcdef"));
  BUS bus(pair.read_fd());
  char buffer[8];
  // Four bytes are taken, then a newline and a terminator added: the result 5 counts the newline,
  // and six of the eight bytes are used.
  EXPECT_EQ(bus.fill_buffer(buffer, 4), 5);
  EXPECT_STREQ(buffer, "abcd\n");
  EXPECT_EQ(bus.want_to_speak(0), 1);
  char *rest = bus.in_buffer(2);
  // The length is passed explicitly, so the view needs no terminator after its two bytes.
  EXPECT_EQ(std::string(rest, 2), "ef");
  EXPECT_EQ(bus.want_to_speak(0), 0);
  pair.close_feed();
  // Nothing left: the buffer becomes a lone newline.
  EXPECT_EQ(bus.fill_buffer(buffer, 4), 1);
  EXPECT_STREQ(buffer, "\n");
  bus.kill();
}

TEST(BusInput, ReadinessTestsAnswerWhenDataWaits) {
  Pair pair;
  BUS bus(pair.read_fd());
  EXPECT_EQ(bus.want_to_speak(static_cast<FILE *>(nullptr)), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a_lire_timeout(pair.read_fd(), 1), 0);
  // The bound is a little under the full second to leave slack for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  pair.feed(words({5}));
  EXPECT_EQ(a_lire_timeout(pair.read_fd(), 1), 1);
  // Asking does not consume the data, so the same word answers each of these calls; descriptors of
  // -1 are passed over.
  EXPECT_EQ(a_lire(pair.read_fd()), 1);
  EXPECT_EQ(a_lire(-1, pair.read_fd()), 1);
  EXPECT_EQ(a_lire(-1, -1, -1, pair.read_fd()), 1);
  EXPECT_EQ(bus.want_to_speak(static_cast<FILE *>(nullptr)), 1);
  // Nothing can be waited on.
  EXPECT_EQ(a_lire(-1), 0);
  bus.kill();
}

TEST(BusInput, InfoLine) {
  MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  Pair pair;
  BUS bus(pair.read_fd());
  bus.info();
  BUS::info(nullptr);
  bus.valid = 0;
  bus.remote_host = "far";
  bus.info();
  log_output = saved;
  // The three reports run together without newlines: the valid bus, the null pointer, then the
  // invalid bus with its host.
  EXPECT_EQ(log.text(),
            "(p=-1)  Valid x_in=0 max_in=0 x_out=0 NO bus info(p=-1)  on far Invalid x_in=0 max_in=0 "
            "x_out=0 ");
  // Both fields go back to what they were after construction before kill works on the bus.
  bus.remote_host = nullptr;
  bus.valid = 1;
  bus.kill();
}

TEST(BusInput, VerbosityExchangeAndServerTime) {
  Pair pair;
  // The other side answers OK and the new level, then reports 1.5 s of work.
  pair.feed(concat({words({100031, 100028, 3}), words({24, 0x3FC00000})}));
  BUS bus(pair.read_fd());
  int level = 1;
  EXPECT_EQ(change_verbosity(bus, level), 1);
  EXPECT_EQ(level, 3);
  // total_serveur is a running total shared by the process, so the test compares the difference
  // and then puts the old value back.
  float before = total_serveur;
  add_serveur(bus);
  EXPECT_FLOAT_EQ(total_serveur - before, 1.5f);
  total_serveur = before;
  // What went out: the request and the level.
  unsigned char sent[12];
  // The pair works both ways: reading the feeding end gives what bus sent, here three words of
  // four bytes.
  ASSERT_EQ(read(pair.feed_fd(), sent, 12), 12);
  EXPECT_EQ(Bytes(sent, sent + 12), words({100026, 100028, 1}));
  // Any other answer is a warning and 0.
  pair.feed(words({100030}));
  MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  EXPECT_EQ(change_verbosity(bus, level), 0);
  log_output = saved;
  EXPECT_EQ(log.text(), "#C Warning: Unspecified error from Ostrel (verbosity) !\n");
  bus.kill();
}

TEST(BusInputDeathTest, RealSolvingIntegerNeedsItsTag) {
  Pair pair;
  pair.feed(words({16, 4}));
  int fd = pair.read_fd();
  // Status 0 would mean the item was accepted, so the exit after in_SI makes the test fail if the
  // tag is not checked.
  EXPECT_EXIT(
      {
        log_output = stderr;
        BUS bus(fd);
        int v;
        in_SI(bus, v);
        std::exit(0);
      },
      testing::ExitedWithCode(3), "Erreur dans la transmission des int \\(DRAVO\\)\n");
}

// An empty handler is needed: an ignored SIGALRM would not interrupt the write, and the default
// action would end the process.
void on_alarm(int) {}

// A write that blocks on a full connection is interrupted by signals and goes on.
TEST(BusInput, InterruptedWriteIsRetried) {
  Pair pair;
  // A small send buffer makes the 1048576 byte write block long before it is complete.
  int small = 4096;
  setsockopt(pair.feed_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const int total = 1 << 20;
  pid_t reader = fork();
  if (reader == 0) {
    // Our copy of the writing end would keep the connection open after the writer has gone.
    close(pair.feed_fd());
    // While the reader sleeps 300 ms, the 10 ms timer goes off about thirty times against the
    // blocked writer.
    usleep(300000);
    std::vector<char> all(total);
    size_t got = 0;
    // A stream read may return only part of the data, so the loop adds up the pieces; an end
    // before the full count gives status 2.
    while (got < static_cast<size_t>(total)) {
      ssize_t r = read(pair.read_fd(), all.data() + got, all.size() - got);
      if (r <= 0)
        _exit(2);
      got += static_cast<size_t>(r);
    }
    _exit(all[total - 1] == 'z' ? 0 : 1);
  }
  // The zeroed flags leave out SA_RESTART, so the system does not resume an interrupted write by
  // itself.
  struct sigaction action = {}, saved;
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &saved);
  struct itimerval every = {{0, 10000}, {0, 10000}}, off = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  {
    BUS bus(pair.feed_fd());
    std::string data(total, 'z');
    bus.ecrirec(data.data(), total);
    bus.flush();
  }
  // The timer stops before the old handler returns, since a late SIGALRM under the default action
  // would end the test process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  int status = -1;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(BusInputDeathTest, ClientOfAnUnknownHostEndsWithStatus2) {
  // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
  EXPECT_EXIT(
      {
        BUS bus(1, "no-such-host.invalid");
        std::exit(0);
      },
      testing::ExitedWithCode(2), "gethostbyname ");
}

} // namespace
