// Every item kind written on a channel and read back: over a socketpair, a pipe, a file, a gzip file
// and a loopback socket to a server started by the launcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/paths.h"
#include "runtime_support.h"
#include "tests/support/channel_items.h"

namespace {

using channel_items::Sequence;

void expect_sequence(BUS &bus, const Sequence &s) {
  std::string failure;
  EXPECT_TRUE(channel_items::read_sequence(bus, s, failure)) << failure;
}

TEST(BusRoundTrip, DescriptorPairs) {
  struct Case {
    const char *name;
    bool socket;
  };
  for (const Case c : {Case{"socketpair", true}, Case{"pipe", false}}) {
    int fds[2];
    ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : pipe2(fds, O_CLOEXEC), 0);
    // Socket ends are read from [1] and written on [0]; a pipe reads [0] and is written on [1].
    int write_fd = c.socket ? fds[0] : fds[1];
    int read_fd = c.socket ? fds[1] : fds[0];
    fcntl(write_fd, F_SETPIPE_SZ, 1 << 20);
    Sequence s;
    BUS writer(write_fd);
    channel_items::write_sequence(writer, s);
    writer.kill();
    BUS reader(read_fd);
    expect_sequence(reader, s);
    // The writer has gone: a reader waiting for the next message is told to quit, and again.
    Messages m = MSG_PELK_OK;
    reader >> m;
    EXPECT_EQ(m, MSG_PELK_QUIT) << c.name;
    reader >> m;
    EXPECT_EQ(m, MSG_PELK_QUIT) << c.name;
    reader.kill();
  }
}

TEST(BusRoundTrip, FileAndGzipFile) {
  runtime_test::TempDir dir;
  std::string path = dir.file("items.bin");
  Sequence s;
  {
    WBUS writer(path.c_str());
    ASSERT_TRUE(writer.valid);
    channel_items::write_sequence(writer, s);
    writer.kill();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RBUS reader(path.c_str());
    expect_sequence(reader, s);
    Messages m;
    reader >> m;
    EXPECT_EQ(m, MSG_PELK_QUIT);
    reader.kill();
  }
  {
    WCBUS writer(path.c_str());
    ASSERT_TRUE(writer.valid);
    channel_items::write_sequence(writer, s);
    EXPECT_EQ(writer.kill(), 0);
    std::string gz = path + ".gz";
    // What went out is gzip data, not the plain bytes.
    FILE *f = std::fopen(gz.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[2] = {0, 0};
    EXPECT_EQ(std::fread(magic, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(magic[0], 0x1f);
    EXPECT_EQ(magic[1], 0x8b);
    RCBUS reader(gz.c_str());
    ASSERT_TRUE(reader.valid);
    expect_sequence(reader, s);
    Messages m;
    reader >> m;
    EXPECT_EQ(m, MSG_PELK_QUIT);
    EXPECT_EQ(reader.kill(), 0);
  }
}

// The launcher finds the program in the home directory, starts it, and the program connects back
// over the loopback interface and echoes the items.
TEST(BusRoundTrip, LoopbackSocketToALaunchedServer) {
  std::string program = PELK_ECHO_SERVER;
  std::string home = program.substr(0, program.rfind('/'));
  set_path_PELKHOME(home.c_str());
  std::string name = program.substr(program.rfind('/') + 1);
  BUS bus(name.c_str(), nullptr, nullptr, 0, 0, nullptr);
  ASSERT_TRUE(bus.valid);
  EXPECT_GT(bus.child, 0);
  EXPECT_EQ(bus.pid, bus.child);
  EXPECT_EQ(bus.launched, 1u);
  EXPECT_GT(bus.port, 0);
  Sequence s;
  channel_items::write_sequence(bus, s);
  expect_sequence(bus, s);
  bus.kill();
  EXPECT_EQ(bus.child, -1);
  EXPECT_EQ(bus.valid, 0u);
}

} // namespace
