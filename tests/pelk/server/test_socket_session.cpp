// A socket session with each server program, the test playing the launcher: it listens, starts the
// program with its host and port, checks the announcement, sends requests word by word, signals the
// server between them, ends with QUIT and expects status 0. The wire is written and read here by hand
// (big-endian words), so the session checks the programs against the protocol, not against the
// channel code they share. Expected bases: the independent system's reduced bases of
// [x^2-1, x+y+z, x*y*z-1] (x > y > z).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/pelk/server/child_process.h"

#ifndef PELK_SERVER_DIR
#error "PELK_SERVER_DIR names the directory of the server programs"
#endif

namespace {

// Message codes of the protocol.
enum : uint32_t {
  quit = 3,
  pid_announce = 35,
  begin = 6,
  end = 7,
  nil = 8,
  set_module = 9,
  term = 11,
  exponents = 12,
  set_nb_var = 13,
  last_term = 14,
  groebner = 15,
  int_item = 16,
  float_item = 24,
  pretend_gbasis = 59,
  lextri = 82,
  set_nb_block = 85,
  need_sort = 123,
  cyclic = 163,
  loopback = 164,
  sync = 167,
  raw = 171,
  set_vect = 172,
  coefficient = 10,
};

constexpr unsigned nvars = 3;

struct Term {
  int64_t coef;
  unsigned e[nvars];
};
using Poly = std::vector<Term>;
// A polynomial as exponent vector -> residue, scaled so that its largest vector has coefficient 1.
using Canonical = std::map<std::vector<unsigned>, uint64_t>;

uint64_t power_mod(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1;
  for (b %= p; e != 0; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return r;
}

Canonical monic(Canonical c, uint64_t p) {
  if (c.empty())
    return c;
  const uint64_t inverse = power_mod(c.rbegin()->second, p - 2, p);
  for (auto &[e, r] : c)
    r = r * inverse % p;
  return c;
}

Canonical canonical(const Poly &q, uint64_t p) {
  Canonical c;
  for (const Term &t : q)
    c[std::vector<unsigned>(t.e, t.e + nvars)] = uint64_t((t.coef % int64_t(p) + int64_t(p)) % int64_t(p));
  return monic(c, p);
}

std::set<Canonical> canonical(const std::vector<Poly> &l, uint64_t p) {
  std::set<Canonical> s;
  for (const Poly &q : l)
    s.insert(canonical(q, p));
  return s;
}

// One build's program and coefficient form.
struct Program {
  const char *name;
  bool vector_coefficients;
  uint64_t prime;
  const char *info;
};

class Session {
public:
  Session(const Program &program, const pelk_test::TempDir &dir) : program_(program) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), length), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string path = std::string(PELK_SERVER_DIR) + "/" + program.name;
    log_ = dir.file("log");
    child_ = fork();
    if (child_ == 0) {
      if (chdir(dir.path.c_str()) != 0 || std::freopen(log_.c_str(), "w", stdout) == nullptr ||
          dup2(fileno(stdout), 2) < 0)
        _exit(125);
      execl(path.c_str(), path.c_str(), "127.0.0.1", port.c_str(), static_cast<char *>(nullptr));
      _exit(126);
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 20000) == 1)
      fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~Session() {
    if (fd_ >= 0)
      close(fd_);
    close(listener_);
    if (child_ > 0 && !waited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  bool connected() const { return fd_ >= 0; }
  pid_t child() const { return child_; }

  void put(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
      put_word(w);
  }
  void put_word(uint32_t w) {
    const uint32_t wire = htonl(w);
    out_.append(reinterpret_cast<const char *>(&wire), 4);
  }
  void put_half(uint16_t h) {
    const uint16_t wire = htons(h);
    out_.append(reinterpret_cast<const char *>(&wire), 2);
  }
  void send() {
    EXPECT_EQ(write(fd_, out_.data(), out_.size()), static_cast<ssize_t>(out_.size()));
    out_.clear();
  }

  void put_coefficient(int64_t c) {
    const uint64_t p = program_.prime;
    const uint32_t r = uint32_t((c % int64_t(p) + int64_t(p)) % int64_t(p));
    if (program_.vector_coefficients)
      put({raw, 1, r});
    else
      put({coefficient, r});
  }
  void put_poly(const Poly &q) {
    put_word(need_sort);
    for (size_t i = 0; i < q.size(); ++i) {
      put_word(i + 1 == q.size() ? last_term : term);
      put_coefficient(q[i].coef);
      put_word(exponents);
      for (unsigned e : q[i].e)
        put_half(static_cast<uint16_t>(e));
    }
  }
  void put_list(const std::vector<Poly> &l) {
    put_word(begin);
    for (const Poly &q : l)
      put_poly(q);
    put_word(end);
  }

  // Reads n bytes, waiting at most 20 seconds; false when the server does not give them.
  bool read_bytes(void *buffer, size_t n) {
    char *at = static_cast<char *>(buffer);
    while (n > 0) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 20000) != 1)
        return false;
      const ssize_t got = read(fd_, at, n);
      if (got <= 0)
        return false;
      at += got;
      n -= size_t(got);
    }
    return true;
  }
  uint32_t word() {
    uint32_t w = 0;
    EXPECT_TRUE(read_bytes(&w, 4)) << "no reply";
    return ntohl(w);
  }
  uint16_t half() {
    uint16_t h = 0;
    EXPECT_TRUE(read_bytes(&h, 2)) << "no reply";
    return ntohs(h);
  }
  int integer() {
    EXPECT_EQ(word(), int_item);
    return static_cast<int>(word());
  }
  float real() {
    EXPECT_EQ(word(), float_item);
    const uint32_t bits = word();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Canonical reply_poly(uint32_t tag) {
    Canonical c;
    if (tag == nil)
      return c;
    for (;;) {
      EXPECT_TRUE(tag == term || tag == last_term) << tag;
      if (program_.vector_coefficients) {
        EXPECT_EQ(word(), 1u);
      }
      const uint64_t r = word();
      std::vector<unsigned> e(nvars);
      for (unsigned &x : e)
        x = half();
      c[e] = r;
      if (tag != term)
        return monic(c, program_.prime);
      tag = word();
    }
  }
  std::set<Canonical> reply_list() {
    EXPECT_EQ(word(), begin);
    std::set<Canonical> s;
    for (uint32_t tag; (tag = word()) != end;)
      s.insert(reply_poly(tag));
    return s;
  }
  std::set<std::set<Canonical>> reply_list_of_lists() {
    EXPECT_EQ(word(), begin);
    std::set<std::set<Canonical>> s;
    for (uint32_t tag; (tag = word()) != end;) {
      EXPECT_EQ(tag, begin);
      std::set<Canonical> l;
      for (uint32_t t; (t = word()) != end;)
        l.insert(reply_poly(t));
      s.insert(l);
    }
    return s;
  }

  // The launcher stops writing: the server reads the end of its input.
  void close_writing() { EXPECT_EQ(shutdown(fd_, SHUT_WR), 0); }
  // The server closed its end without writing anything more.
  bool closed_without_reply() {
    char byte;
    return !read_bytes(&byte, 1);
  }

  // The exit status of the server, or -1 when it does not end within 20 seconds.
  int exit_status() {
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(100000);
    }
    return -1;
  }
  std::string log() const { return pelk_test::read_file(log_); }

private:
  Program program_;
  int listener_ = -1, fd_ = -1;
  pid_t child_ = -1;
  bool waited_ = false;
  std::string out_, log_;
};

const std::vector<Poly> example = {
    {{1, {2, 0, 0}}, {-1, {0, 0, 0}}},
    {{1, {1, 0, 0}}, {1, {0, 1, 0}}, {1, {0, 0, 1}}},
    {{1, {1, 1, 1}}, {-1, {0, 0, 0}}},
};
// Degree order.
const std::vector<Poly> example_drl = {
    {{1, {1, 0, 0}}, {1, {0, 1, 0}}, {1, {0, 0, 1}}},
    {{1, {0, 1, 1}}, {1, {0, 1, 0}}, {1, {0, 0, 1}}},
    {{1, {0, 2, 0}}, {1, {0, 0, 2}}, {-2, {0, 1, 0}}, {-2, {0, 0, 1}}, {-1, {0, 0, 0}}},
    {{1, {0, 0, 3}}, {-1, {0, 0, 2}}, {1, {0, 1, 0}}, {-1, {0, 0, 0}}},
};
// {x, y} > {z}: the elimination of x and y.
const std::vector<Poly> example_block = {
    {{1, {0, 0, 4}}, {-1, {0, 0, 2}}, {-2, {0, 0, 1}}, {-1, {0, 0, 0}}},
    {{1, {0, 1, 0}}, {1, {0, 0, 3}}, {-1, {0, 0, 2}}, {-1, {0, 0, 0}}},
    {{1, {1, 0, 0}}, {-1, {0, 0, 3}}, {1, {0, 0, 2}}, {1, {0, 0, 1}}, {1, {0, 0, 0}}},
};

// The server's announcement (its process number), then the ring of x, y, z: one word prime for the
// multi-modular build, the prime and the blocks {x, y} > {z} for the single-prime one.
void expect_announcement_then_set_ring(Session &s, const Program &program) {
  EXPECT_EQ(s.word(), pid_announce);
  EXPECT_EQ(static_cast<pid_t>(s.word()), s.child());
  if (program.vector_coefficients)
    s.put({set_vect, 1, uint32_t(program.prime), set_nb_var, 3});
  else
    s.put({set_module, uint32_t(program.prime), set_nb_block, 3, 2});
}

// The two servers, with the prime each is set up with and the build line of its information.
const Program each_server[] = {
    {"serveur_VGF", true, 4294967291u, "coef=VGF, ordre=BigDexp"},
    {"serveur_GFC", false, 65521u, "coef=GFC, ordre=DRLDRL"},
};

// Runs body on a session with each server, announced and set up.
void in_each_server_session(const std::function<void(const Program &, Session &)> &body) {
  for (const Program &program : each_server) {
    SCOPED_TRACE(program.name);
    pelk_test::TempDir dir;
    Session s(program, dir);
    ASSERT_TRUE(s.connected());
    expect_announcement_then_set_ring(s, program);
    body(program, s);
  }
}

TEST(SocketSession, LauncherDrivesEachServer) {
  in_each_server_session([](const Program &program, Session &s) {
    const bool single_prime = !program.vector_coefficients;
    s.put({groebner, int_item, 0});
    s.put_list(example);
    s.send();
    EXPECT_EQ(s.reply_list(), canonical(single_prime ? example_block : example_drl, program.prime));
    EXPECT_GE(s.real(), 0.0f);
    EXPECT_EQ(s.integer(), 4);

    s.put({cyclic, 3});
    s.send();
    EXPECT_EQ(s.reply_list(), canonical(std::vector<Poly>{{{1, {1, 0, 0}}, {1, {0, 1, 0}}, {1, {0, 0, 1}}},
                                                          {{1, {1, 1, 0}}, {1, {0, 1, 1}}, {1, {1, 0, 1}}},
                                                          {{1, {1, 1, 1}}, {-1, {0, 0, 0}}}},
                                        program.prime));

    if (single_prime) {
      // The points (0,1,1), (1,1,1), (5,1,-1): modulo z^2-1 the initial z-1 of x*z-x-5*z+5 is a
      // zero divisor, so the decomposition splits on z = 1 and z = -1.
      const std::vector<Poly> points = {
          {{1, {0, 1, 0}}, {-1, {0, 0, 0}}},
          {{1, {0, 0, 2}}, {-1, {0, 0, 0}}},
          {{1, {1, 0, 1}}, {-1, {1, 0, 0}}, {-5, {0, 0, 1}}, {5, {0, 0, 0}}},
          {{1, {2, 0, 0}}, {-1, {1, 0, 0}}, {10, {0, 0, 1}}, {-10, {0, 0, 0}}},
      };
      s.put({pretend_gbasis});
      s.put_list(points);
      s.put({lextri});
      s.send();
      EXPECT_EQ(s.integer(), 3);
      const std::vector<Poly> at_one = {{{1, {0, 0, 1}}, {-1, {0, 0, 0}}},
                                        {{1, {0, 1, 0}}, {-1, {0, 0, 0}}},
                                        {{1, {2, 0, 0}}, {-1, {1, 0, 0}}}};
      const std::vector<Poly> at_minus_one = {{{1, {0, 0, 1}}, {1, {0, 0, 0}}},
                                              {{1, {0, 1, 0}}, {-1, {0, 0, 0}}},
                                              {{1, {1, 0, 0}}, {-5, {0, 0, 0}}}};
      EXPECT_EQ(s.reply_list_of_lists(),
                (std::set<std::set<Canonical>>{canonical(at_one, program.prime),
                                               canonical(at_minus_one, program.prime)}));
      EXPECT_GE(s.real(), 0.0f);
      EXPECT_EQ(s.integer(), 2);
    }

    // Signals between requests: information, a hang-up warning, a stop from the terminal (ignored
    // in a session) and an interruption request; the server keeps answering.
    for (int signal : {SIGUSR2, SIGHUP, SIGTSTP, SIGUSR1}) {
      ASSERT_EQ(kill(s.child(), signal), 0);
      s.put({loopback, sync});
      s.send();
      EXPECT_EQ(s.word(), sync) << "after signal " << signal;
    }
    s.put({quit});
    s.send();
    EXPECT_EQ(s.exit_status(), 0);
    const std::string log = s.log();
    EXPECT_NE(log.find("Info sur le serveur: "), std::string::npos) << log;
    EXPECT_NE(log.find(program.info), std::string::npos) << log;
    EXPECT_NE(log.find("server received signal SIGHUP !"), std::string::npos) << log;
  });
}

// A launcher that closes in the middle of a basis request, after two of the three polynomials: the
// server refuses the request, answers nothing (no basis of the two) and ends with status 3.
TEST(SocketSession, RequestCutByTheLauncherIsRefused) {
  in_each_server_session([](const Program &, Session &s) {
    s.put({groebner, int_item, 0, begin});
    s.put_poly(example[0]);
    s.put_poly(example[1]);
    s.send();
    s.close_writing();
    EXPECT_TRUE(s.closed_without_reply());
    EXPECT_EQ(s.exit_status(), 3);
    const std::string log = s.log();
    EXPECT_NE(log.find("Input ends inside a list at offset "), std::string::npos) << log;
  });
}

} // namespace
