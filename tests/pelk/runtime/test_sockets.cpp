// Servers started on another host. A stand-in rsh first on PATH runs each command here, whatever the
// host, and logs its arguments, so the whole remote path runs against the real server program: the
// launch through rsh, the server connecting back and announcing its number, and the stop on "its"
// host through "rsh host kill -TERM pid".
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "runtime_support.h"

#ifndef PELK_SERVER_DIR
#error "PELK_SERVER_DIR names the directory of the server programs"
#endif
#ifndef PELK_FAKE_RSH_DIR
#error "PELK_FAKE_RSH_DIR names the directory of the stand-in rsh"
#endif

namespace {

using namespace runtime_test;

const char *const far_host = "far.example";

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The state letter of /proc/pid/stat; '\0' when the process is gone.
char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

void sleep_ms(int ms) {
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

// Polls for at most seconds until the process is in one of the states ('\0': gone).
bool wait_state(pid_t pid, const std::string &states, int seconds) {
  for (int waited = 0; waited < seconds * 1000; waited += 10) {
    char state = process_state(pid);
    if (states.find(state) != std::string::npos)
      return true;
    sleep_ms(10);
  }
  return false;
}

// A dead orphan may stay a zombie where nothing reaps it: that is gone too.
bool wait_gone(pid_t pid) { return wait_state(pid, std::string("Z", 2), 5); }

std::string program_of(pid_t pid) {
  char target[PATH_MAX];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string real_path(const std::string &path) {
  char *resolved = realpath(path.c_str(), nullptr);
  std::string text = resolved != nullptr ? resolved : path;
  std::free(resolved);
  return text;
}

class RemoteServer : public testing::Test {
protected:
  void SetUp() override {
    const char *path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "/usr/bin:/bin";
    setenv("PATH", (std::string(PELK_FAKE_RSH_DIR) + ":" + saved_path_).c_str(), 1);
    setenv("FAKE_RSH_LOG", dir_.file("rsh.log").c_str(), 1);
    unsetenv("FAKE_RSH_FAIL");
    // The server connects back to this host by name.
    saved_host_ = host_name;
    host_name = local_name_;
    saved_log_ = log_output;
    log_output = log_.get();
  }
  void TearDown() override {
    log_output = saved_log_;
    host_name = saved_host_;
    unsetenv("FAKE_RSH_FAIL");
    unsetenv("FAKE_RSH_LOG");
    setenv("PATH", saved_path_.c_str(), 1);
  }

  std::string rsh_log() const { return read_file(dir_.file("rsh.log")); }
  static std::string kill_line(pid_t pid) {
    return std::string("rsh[") + far_host + "][kill][-TERM][" + std::to_string(pid) + "]\n";
  }

  const std::string server_ = std::string(PELK_SERVER_DIR) + "/serveur_VGF";
  MemStream log_;

private:
  TempDir dir_;
  std::string saved_path_;
  char *saved_host_ = nullptr;
  FILE *saved_log_ = nullptr;
  char local_name_[10] = "localhost";
};

// Launched, talked to, then stopped while busy (stopped, so it cannot read the QUIT): only the
// signal sent on its own host ends it, through its handler.
TEST_F(RemoteServer, KillStopsTheServerOnItsHost) {
  BUS bus(server_.c_str(), nullptr, far_host, 0, 0, nullptr);
  ASSERT_TRUE(bus.valid) << log_.text() << rsh_log();
  pid_t server = bus.pid;
  ASSERT_GT(server, 1);
  EXPECT_NE(server, bus.child) << "the announced number is the server's, not the local rsh's";
  EXPECT_EQ(program_of(server), real_path(server_));
  EXPECT_NE(rsh_log().find(std::string("rsh[") + far_host + "][exec]['" + server_ + "']['localhost']["),
            std::string::npos)
      << rsh_log();

  bus << MSG_PELK_LOOPBACK << MSG_PELK_SYNC;
  bus.flush();
  Messages reply;
  bus >> reply;
  EXPECT_EQ(reply, MSG_PELK_SYNC);

  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  ASSERT_TRUE(wait_state(server, "T", 5));
  bus.kill();
  EXPECT_EQ(bus.child, -1);
  EXPECT_FALSE(bus.valid);
  ::kill(server, SIGCONT);
  EXPECT_TRUE(wait_gone(server)) << "server " << server << " still runs";
  std::string log = rsh_log();
  EXPECT_NE(log.find(kill_line(server)), std::string::npos) << log;
  EXPECT_NE(log.find("Exit serveur"), std::string::npos) << log;
  EXPECT_EQ(log_.text().find("Can't kill"), std::string::npos) << log_.text();
}

TEST_F(RemoteServer, FailedRemoteKillIsReported) {
  BUS bus(server_.c_str(), nullptr, far_host, 0, 0, nullptr);
  ASSERT_TRUE(bus.valid) << log_.text() << rsh_log();
  pid_t server = bus.pid;
  ASSERT_GT(server, 1);
  setenv("FAKE_RSH_FAIL", "1", 1);
  bus.kill();
  EXPECT_NE(log_.text().find("Error: Can't kill " + server_ + " on " + far_host + " !\n"), std::string::npos)
      << log_.text();
  EXPECT_NE(rsh_log().find(kill_line(server)), std::string::npos) << rsh_log();
  EXPECT_EQ(bus.child, -1);
  // The QUIT still ends it.
  EXPECT_TRUE(wait_gone(server));
}

// rsh kill runs only for a server this bus started on that host and only with the number it
// announced: never for a bus that only names a host, nor before the announcement.
TEST_F(RemoteServer, NoRemoteKillWithoutAStartedAndAnnouncedServer) {
  {
    BUS bus(server_.c_str(), nullptr, far_host, 0, 1, nullptr);
    ASSERT_GT(bus.child, 0);
    EXPECT_EQ(bus.pid, -1);
    bus.kill();
    EXPECT_EQ(bus.child, -1);
  }
  {
    setenv("PELKDEBUG", "1", 1);
    want_pipe2 = 1;
    MemStream shown;
    FILE *saved_stderr = pelk_stderr;
    pelk_stderr = shown.get();
    BUS bus(server_.c_str(), nullptr, far_host, 0, 1, nullptr);
    pelk_stderr = saved_stderr;
    want_pipe2 = 0;
    unsetenv("PELKDEBUG");
    bus.pid = getpid();
    bus.kill();
  }
  {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    BUS bus(fds[0]);
    bus.launched = 1;
    bus.remote_host = far_host;
    bus.pid = getpid();
    bus.kill();
    close(fds[1]);
  }
  EXPECT_EQ(rsh_log().find("[kill]"), std::string::npos) << rsh_log();
  EXPECT_EQ(log_.text().find("Can't kill"), std::string::npos) << log_.text();
}

// rsh would read a host beginning with '-' as one of its options: such a launch is refused before rsh.
TEST_F(RemoteServer, HostThatLooksLikeAnOptionIsRefused) {
  BUS bus(server_.c_str(), nullptr, "-oProxyCommand=true", 0, 0, nullptr);
  EXPECT_FALSE(bus.valid);
  EXPECT_EQ(bus.child, -1);
  EXPECT_NE(log_.text().find("Can't run rsh -oProxyCommand=true exec"), std::string::npos) << log_.text();
  EXPECT_EQ(rsh_log(), "");
  bus.kill();
}

} // namespace
