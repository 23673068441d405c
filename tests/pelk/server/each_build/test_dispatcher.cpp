// The protocol dispatcher over a socket pair: the test plays the controlling program on one end and
// runs the dispatcher on the other, one message at a time. Bases are checked against answers of an
// independent system (reduced bases of [x^2-1, x+y+z, x*y*z-1] mod 65521, x > y > z).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <map>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if PELK_VGF
#include "pelk/algo/ordering/staircase.h"
#else
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#endif
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/runtime/printers.h"
#include "pelk/server/dispatcher.h"
#include "tests/pelk/server/each_build/server_test.h"
#include "tests/pelk/server/each_build/text_input_test.h"

namespace PELK_SERVER_NS {
extern int verboselevel;
}

namespace {

namespace srv = PELK_SERVER_NS;
using A = srv::Poly_api;
using pelk_test::capture_log;
using pelk_test::run_in_child;

const char *const example = "[x^2-1, x+y+z, x*y*z-1]";
const char *const example_drl = "[x+y+z, y*z+y+z, y^2+z^2-2*y-2*z-1, z^3-z^2+y-1]";
const char *const example_lex = "[z^4-z^2-2*z-1, y+z^3-z^2-1, x-z^3+z^2+z+1]";

// The ring of three variables x, y, z and a fresh dispatcher basis.
void start_xyz() {
  pelk_test::start_ring();
  pelk_test::clear_names();
  // The drivers' chain, built at start-up by the server.
#if PELK_VGF
  init_SUCRE__DMP__BigDexp__VGF();
#else
  init_SUCRE__DMP__DRLDRL__GFC();
#endif
  String_or_File header("#vars [x,y,z]\n#list\n");
  srv::init_file_parse(header);
  srv::memo_last_Groebner = nullptr;
}

srv::Poly_list *parse(const char *text) {
  String_or_File source(text);
  return srv::PELK_DMP(parse_List_)(source);
}

using Mono = A::I::M;
// Terms keyed by exponent vector, each with its residues.
using Canonical = std::map<std::vector<unsigned>, std::vector<uint32_t>>;

using pelk_test::power_mod;
const auto primes = pelk_test::current_primes;

// The polynomial scaled so that its largest exponent vector has coefficient 1, as text.
std::string monic_text(const Canonical &terms) {
  if (terms.empty())
    return "0";
  const std::vector<uint32_t> lead = terms.rbegin()->second;
  const std::vector<uint32_t> ps = primes();
  std::string text;
  for (const auto &[exponents, residues] : terms) {
    for (unsigned e : exponents)
      text += std::to_string(e) + ",";
    text += ":";
    for (size_t i = 0; i < residues.size(); ++i)
      text += std::to_string(residues[i] * power_mod(lead[i], ps[i] - 2, ps[i]) % ps[i]) + "|";
    text += " ";
  }
  return text;
}

Canonical canonical(srv::Poly *p) {
  Canonical terms;
  for (; p != nullptr; p = p->next) {
    std::vector<unsigned> exponents;
    for (unsigned i = 0; i < Mono::nb_var(); ++i)
      exponents.push_back(Mono::get(dmp::mono(p), i));
#if PELK_VGF
    terms[exponents] = std::vector<uint32_t>(p->coef.v, p->coef.v + size_of_vectors);
#else
    terms[exponents] = {p->coef};
#endif
  }
  return terms;
}

std::set<std::string> monic_texts(srv::Poly_list *l) {
  std::set<std::string> texts;
  for (; l != nullptr; l = l->next)
    texts.insert(monic_text(canonical(l->poly)));
  return texts;
}

// A polynomial in the reply form, its first tag already read: per term the tag, the coefficient
// (VGF: the count, then the residues; GFC: one word), then one 16-bit exponent per variable.
Canonical read_reply(BUS &bus, Messages tag) {
  Canonical terms;
  if (tag == MSG_PELK_NIL)
    return terms;
  for (;;) {
    EXPECT_TRUE(tag == MSG_PELK_GDMP || tag == MSG_PELK_LAST_GDMP) << tag;
    std::vector<uint32_t> residues(primes().size());
#if PELK_VGF
    uint32_t count = 0;
    bus.lirei(&count, 4);
    EXPECT_EQ(count, residues.size());
#endif
    bus.lirei(residues.data(), static_cast<int>(4 * residues.size()));
    std::vector<uint16_t> e(Mono::nb_var());
    bus.lires(e.data(), static_cast<int>(2 * e.size()));
    terms[std::vector<unsigned>(e.begin(), e.end())] = residues;
    if (tag != MSG_PELK_GDMP)
      return terms;
    bus >> tag;
  }
}

// The controlling program's end (client) and the dispatcher's end (server) of a socket pair.
struct Channel {
  int fds[2] = {-1, -1};
  BUS *server = nullptr, *client = nullptr;
  Channel() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    server = new BUS(fds[0]);
    client = new BUS(fds[1]);
  }
  ~Channel() {
    delete server;
    delete client;
    for (int fd : fds) {
      if (fd >= 0)
        close(fd);
    }
  }
  // Runs one message the client has written; returns the code the dispatcher reports.
  Messages run() {
    client->flush();
    Messages out = MSG_PELK_UNKNOWN;
    EXPECT_EQ(srv::PK(parse)(*server, out, MSG_PELK_UNKNOWN), 0);
    return out;
  }
  // Bytes wait for the client.
  bool reply_waiting() {
    if (client->want_to_speak(0))
      return true;
    pollfd p{fds[1], POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  Messages word() {
    Messages w;
    *client >> w;
    return w;
  }
  int integer() {
    int v;
    *client >> v;
    return v;
  }
  float real() {
    float f;
    *client >> f;
    return f;
  }
  // A list in the reply form, as monic texts.
  std::set<std::string> list() {
    EXPECT_EQ(word(), MSG_PELK_Begin);
    std::set<std::string> texts;
    for (Messages tag; (tag = word()) != MSG_PELK_End;)
      texts.insert(monic_text(read_reply(*client, tag)));
    return texts;
  }
  std::string polynomial() { return monic_text(read_reply(*client, word())); }
  // A list of lists in the reply form, each list as its monic texts.
  std::set<std::set<std::string>> list_of_lists() {
    EXPECT_EQ(word(), MSG_PELK_Begin);
    std::set<std::set<std::string>> lists;
    for (Messages tag; (tag = word()) != MSG_PELK_End;) {
      EXPECT_EQ(tag, MSG_PELK_Begin);
      std::set<std::string> texts;
      for (Messages t; (t = word()) != MSG_PELK_End;)
        texts.insert(monic_text(read_reply(*client, t)));
      lists.insert(texts);
    }
    return lists;
  }
  void send_list(const char *text) { A::out_protocol_List_(*client, parse(text), 0); }
  void send_polynomial(const char *text) { A::out_protocol_(*client, parse(text)->poly, 0); }
};

// Each test starts from the ring above and leaves the process-wide switches as it found them.
class SERVER_SUITE(Dispatcher) : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = {want_quiet,  want_pipe,          want_pipe2,
              want_fortran, want_verbose_remote, want_compute_nb_sol,
              want_slave,  want_homog_before_compute};
    saved_aux_ = aux_cpu;
    saved_level_ = srv::verboselevel;
    start_xyz();
  }
  void TearDown() override {
    int *switches[] = {&want_quiet,          &want_pipe,  &want_pipe2,
                       &want_fortran,        &want_verbose_remote,
                       &want_compute_nb_sol, &want_slave, &want_homog_before_compute};
    for (size_t i = 0; i < saved_.size(); ++i)
      *switches[i] = saved_[i];
    aux_cpu = saved_aux_;
    srv::verboselevel = saved_level_;
    srv::forget_dispatcher_state();
  }

private:
  std::vector<int> saved_;
  float saved_aux_ = 0;
  int saved_level_ = 0;
};

TEST_F(SERVER_SUITE(Dispatcher), LoopbackAnswersOnlyTheSyncWord) {
  const struct {
    Messages value;
    bool answered;
  } cases[] = {{MSG_PELK_SYNC, true}, {MSG_PELK_OK, false}, {MSG_PELK_QUIT, false}};
  for (const auto &c : cases) {
    Channel ch;
    *ch.client << MSG_PELK_LOOPBACK << c.value;
    EXPECT_EQ(ch.run(), MSG_PELK_LOOPBACK);
    ASSERT_EQ(ch.reply_waiting(), c.answered) << c.value;
    if (c.answered) {
      EXPECT_EQ(ch.word(), MSG_PELK_SYNC);
    }
  }
}

TEST_F(SERVER_SUITE(Dispatcher), GroebnerRepliesBasisTimeAndDimension) {
  const struct {
    int mode;
    bool reduced;
  } cases[] = {{0, true}, {2, true}, {129, false}};
  for (const auto &c : cases) {
    start_xyz();
    Channel ch;
    aux_cpu = 0;
    *ch.client << MSG_PELK_GROEBNER << c.mode;
    ch.send_list(example);
    EXPECT_EQ(ch.run(), MSG_PELK_GROEBNER);
    const std::set<std::string> basis = ch.list();
    EXPECT_GE(ch.real(), 0.0f);
    EXPECT_EQ(ch.integer(), 4) << "mode " << c.mode;
    EXPECT_FALSE(ch.reply_waiting());
    const std::set<std::string> reduced = monic_texts(parse(example_drl));
    if (c.reduced) {
      EXPECT_EQ(basis, reduced) << "mode " << c.mode;
    } else {
      EXPECT_GE(basis.size(), 4u);
    }
    EXPECT_EQ(monic_texts(srv::memo_last_Groebner), basis);
  }
}

TEST_F(SERVER_SUITE(Dispatcher), NormalFormByTheCurrentBasis) {
  Channel ch;
  *ch.client << MSG_PELK_PRETEND_GBASIS;
  ch.send_list(example_drl);
  ch.run();
  EXPECT_EQ(ch.integer(), 4);
  // x^3 = x = -y-z modulo the basis; x*y*z - 1 is in the ideal.
  const struct {
    const char *poly, *normal;
  } cases[] = {{"[x^3]", "[-y-z]"}, {"[x*y*z-1]", "[]"}, {"[z^2+1]", "[z^2+1]"}};
  for (const auto &c : cases) {
    *ch.client << MSG_PELK_NORMAL_FORM;
    ch.send_polynomial(c.poly);
    EXPECT_EQ(ch.run(), MSG_PELK_NORMAL_FORM);
    const std::string r = ch.polynomial();
    EXPECT_GE(ch.real(), 0.0f);
    srv::Poly_list *want = parse(c.normal);
    EXPECT_EQ(r, monic_text(canonical(want != nullptr ? want->poly : nullptr))) << c.poly;
  }
}

#if PELK_VGF
TEST_F(SERVER_SUITE(Dispatcher), ChangeGivesTheLexicographicBasis) {
  // The change of ordering's pools, built at start-up by the server.
  init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  Channel ch;
  *ch.client << MSG_PELK_PRETEND_GBASIS;
  ch.send_list(example_drl);
  ch.run();
  ch.integer();
  *ch.client << MSG_PELK_CHANGE;
  EXPECT_EQ(ch.run(), MSG_PELK_CHANGE);
  EXPECT_EQ(ch.list(), monic_texts(parse(example_lex)));
  EXPECT_GE(ch.real(), 0.0f);
}
#endif

#if !PELK_VGF
// The basis of the points (0,1,1), (1,1,1), (5,1,-1) for the block order {x, y} > {z}: modulo z^2-1
// the initial z-1 of x*z-x-5*z+5 is a zero divisor, so the decomposition splits on z = 1 and z = -1.
// Components worked out by hand from the points.
TEST_F(SERVER_SUITE(Dispatcher), LextriDecomposesTheCurrentBasis) {
  init_LEXTRI__DMP__DRLDRL__GFC();
  pelk_test::clear_names();
  String_or_File header("#vars [x,y] [z]\n#list\n");
  srv::init_file_parse(header);
  const char *const basis = "[y-1, z^2-1, x*z-x-5*z+5, x^2-x+10*z-10]";
  const std::set<std::set<std::string>> components = {monic_texts(parse("[z-1, y-1, x^2-x]")),
                                                      monic_texts(parse("[z+1, y-1, x-5]"))};
  Channel ch;
  // A zero polynomial among them changes nothing.
  for (const char *given : {"[y-1, z^2-1, 0, x*z-x-5*z+5, x^2-x+10*z-10]", basis}) {
    *ch.client << MSG_PELK_PRETEND_GBASIS;
    ch.send_list(given);
    ch.run();
    EXPECT_EQ(ch.integer(), 3);
    aux_cpu = 1.5f;
    *ch.client << MSG_PELK_LEXTRI;
    EXPECT_EQ(ch.run(), MSG_PELK_LEXTRI);
    EXPECT_EQ(ch.list_of_lists(), components) << given;
    // The assistant's time is added and kept.
    EXPECT_GE(ch.real(), 1.5f);
    EXPECT_EQ(aux_cpu, 1.5f);
    EXPECT_EQ(ch.integer(), 2);
    EXPECT_FALSE(ch.reply_waiting());
  }
  // The remote form keeps the sets for a later request; the current basis is still whole.
  srv::memo_last_triang_sets = nullptr;
  *ch.client << MSG_PELK_RMT_LEXTRI << MSG_PELK_RMT_SEND_TRIANG << MSG_PELK_RMT_SEND_GBASIS;
  ch.run();
  EXPECT_FALSE(ch.reply_waiting());
  ch.run();
  EXPECT_EQ(ch.list_of_lists(), components);
  EXPECT_GE(ch.real(), 0.0f);
  ch.run();
  EXPECT_EQ(ch.list(), monic_texts(parse(basis)));
  EXPECT_GE(ch.real(), 0.0f);
  EXPECT_EQ(ch.integer(), 3);
}
#endif

#if !PELK_VGF
// The rational form of the basis in shape position: f = z^4-z^2-2*z-1, d = f'/4, and x - (h*d mod f) for
// each x - h(z) of the basis; worked out modulo 65521 by plain univariate arithmetic.
TEST_F(SERVER_SUITE(Dispatcher), GslFormOfTheCurrentBasis) {
  // {x, y} > {z}: the lexicographic basis is the basis of this order.
  pelk_test::clear_names();
  String_or_File header("#vars [x,y] [z]\n#list\n");
  srv::init_file_parse(header);
  Channel ch;
  *ch.client << MSG_PELK_PRETEND_GBASIS;
  ch.send_list(example_lex);
  ch.run();
  EXPECT_EQ(ch.integer(), 4);
  *ch.client << MSG_PELK_GSL;
  EXPECT_EQ(ch.run(), MSG_PELK_GSL);
  EXPECT_EQ(ch.list(), monic_texts(parse("[z^4-z^2-2*z-1, x-32760*z^2+z, y-32760*z+1]")));
  EXPECT_GE(ch.real(), 0.0f);
  EXPECT_FALSE(ch.reply_waiting());
  // The current basis is left as it was.
  EXPECT_EQ(monic_texts(srv::memo_last_Groebner), monic_texts(parse(example_lex)));
}
#endif

TEST_F(SERVER_SUITE(Dispatcher), HilbertReply) {
  const struct {
    const char *basis;
    int dim, deg;
    std::vector<std::pair<unsigned, int>> numerator; // degree, coefficient
  } cases[] = {
      // Dimension and degree as the independent system gives them; the numerators over (1-T)^dim.
      {"[x^2, y^2, z]", 0, 4, {{0, 1}, {1, 2}, {2, 1}}},
      {"[x^2, x*y]", 2, 1, {{0, 1}, {1, 1}, {2, -1}}},
      {"[x*y, x*z, y*z]", 1, 3, {{0, 1}, {1, 2}}},
  };
  for (const auto &c : cases) {
    Channel ch;
    *ch.client << MSG_PELK_PRETEND_GBASIS;
    ch.send_list(c.basis);
    ch.run();
    ch.integer();
    *ch.client << MSG_PELK_FN_HILBERT << 0;
    EXPECT_EQ(ch.run(), MSG_PELK_FN_HILBERT);
    EXPECT_EQ(ch.integer(), c.dim) << c.basis;
    EXPECT_EQ(ch.integer(), c.deg) << c.basis;
    std::vector<std::pair<unsigned, int>> got;
    for (Messages tag = MSG_PELK_SUP; tag == MSG_PELK_SUP;) {
      tag = ch.word();
      ASSERT_TRUE(tag == MSG_PELK_SUP || tag == MSG_PELK_LAST_SUP) << tag;
      const unsigned d = static_cast<unsigned>(ch.word());
      got.emplace_back(d, ch.integer());
    }
    EXPECT_EQ(got, c.numerator) << c.basis;
    EXPECT_GE(ch.real(), 0.0f);
  }
  // No basis: dimension 0, degree 0, the zero numerator.
  srv::memo_last_Groebner = nullptr;
  Channel ch;
  *ch.client << MSG_PELK_FN_HILBERT << 0;
  ch.run();
  EXPECT_EQ(ch.integer(), 0);
  EXPECT_EQ(ch.integer(), 0);
  EXPECT_EQ(ch.word(), MSG_PELK_NIL);
  EXPECT_GE(ch.real(), 0.0f);
}

TEST_F(SERVER_SUITE(Dispatcher), CyclicSystem) {
  Channel ch;
  aux_cpu = 2.5f;
  *ch.client << MSG_PELK_CYCLIC << static_cast<Messages>(3);
  EXPECT_EQ(ch.run(), MSG_PELK_CYCLIC);
  EXPECT_EQ(ch.list(), monic_texts(parse("[x+y+z, x*y+y*z+z*x, x*y*z-1]")));
  EXPECT_EQ(aux_cpu, 0.0f);
}

TEST_F(SERVER_SUITE(Dispatcher), SetModule) {
  Channel ch;
#if PELK_VGF
  // The multi-modular build ignores the prime and answers nothing.
  *ch.client << MSG_PELK_set_module << static_cast<Messages>(4);
  ch.run();
  EXPECT_FALSE(ch.reply_waiting());
#else
  *ch.client << MSG_PELK_set_module << static_cast<Messages>(65521);
  ch.run();
  EXPECT_FALSE(ch.reply_waiting());
  // A modulus refused leaves the previous prime and answers the error word (flushed by the next
  // reply): a composite, one past the ring's bound, 0.
  for (unsigned p : {4u, 65537u, 0u}) {
    *ch.client << MSG_PELK_set_module << static_cast<Messages>(p);
    ch.run();
    *ch.client << MSG_PELK_LOOPBACK << MSG_PELK_SYNC;
    ch.run();
    EXPECT_EQ(ch.word(), MSG_PELK_SYSTEM_ERROR) << p;
    EXPECT_EQ(ch.word(), MSG_PELK_SYNC);
    EXPECT_EQ(prime_GFC(), 65521u);
  }
  *ch.client << MSG_PELK_set_module << static_cast<Messages>(65519);
  ch.run();
  EXPECT_FALSE(ch.reply_waiting());
  EXPECT_EQ(prime_GFC(), 65519u);
  set_module_GFC(65521);
#endif
}

TEST_F(SERVER_SUITE(Dispatcher), UnknownCodesArePrintedAndTouchNothing) {
  const struct {
    Messages code;
    const char *line;
  } cases[] = {
      {static_cast<Messages>(2), "unknown msg 2 "},
      {MSG_PELK_set_offset, "unknown msg 173 "},
      {MSG_YTH_QFINT, "unknown msg 100001 "},
      {static_cast<Messages>(192), "unknown msg 192 "},
  };
  for (const auto &c : cases) {
    Channel ch;
    // A word after the code: an unknown message must not read it.
    *ch.client << c.code << MSG_PELK_LOOPBACK << MSG_PELK_SYNC;
    std::string log = capture_log([&] {
      EXPECT_EQ(ch.run(), c.code);
      Basic_Print::flush();
    });
    // The pretty printer's text line.
    EXPECT_NE(log.find(std::string(c.line) + C__debugMessages(c.code)), std::string::npos) << log;
    EXPECT_FALSE(ch.reply_waiting());
    EXPECT_EQ(ch.run(), MSG_PELK_LOOPBACK);
    EXPECT_EQ(ch.word(), MSG_PELK_SYNC);
  }
}

TEST_F(SERVER_SUITE(Dispatcher), QuitAndEndOfInputEndTheLoop) {
  {
    Channel ch;
    *ch.client << MSG_PELK_QUIET << MSG_PELK_QUIT << MSG_PELK_LOOPBACK << MSG_PELK_SYNC;
    ch.client->flush();
    srv::replay_protocol(*ch.server);
    // The loop stopped at QUIT: the message after it is still there.
    EXPECT_EQ(ch.run(), MSG_PELK_LOOPBACK);
    EXPECT_EQ(ch.word(), MSG_PELK_SYNC);
  }
  {
    Channel ch;
    *ch.client << MSG_PELK_COMPUTE_NB_SOL;
    ch.client->flush();
    close(ch.fds[1]);
    ch.fds[1] = -1;
    ch.client->fd = -1;
    srv::replay_protocol(*ch.server);
    EXPECT_EQ(want_compute_nb_sol, 1);
  }
}

TEST_F(SERVER_SUITE(Dispatcher), Switches) {
  Channel ch;
  want_quiet = want_pipe = want_fortran = 0;
  want_pipe2 = 1;
  *ch.client << static_cast<Messages>(191) << static_cast<Messages>(5) << static_cast<Messages>(0);
  ch.run();
  EXPECT_EQ(want_quiet + want_pipe + want_fortran, 3);
  EXPECT_EQ(want_pipe2, 0);
  *ch.client << MSG_PELK_set_vect << static_cast<Messages>(2) << static_cast<Messages>(7)
             << static_cast<Messages>(8) << MSG_PELK_LOOPBACK << MSG_PELK_SYNC;
  ch.run();
#if PELK_VGF
  EXPECT_EQ(size_of_vectors, 2u);
  set_VGF(pelk_test::test_prime_count, pelk_test::test_primes);
#endif
  // The k words were consumed: the next message is the loopback.
  EXPECT_EQ(ch.run(), MSG_PELK_LOOPBACK);
  EXPECT_EQ(ch.word(), MSG_PELK_SYNC);
}

// Counts and lengths out of range end the run with a message, before anything is read or set.
TEST_F(SERVER_SUITE(Dispatcher), BadCountsAreFatal) {
  const struct {
    std::vector<int> words;
    const char *message;
  } cases[] = {
      {{MSG_PELK_set_vect, 0}, "Number of primes out of range: 0"},
      {{MSG_PELK_set_vect, 19999, 0}, "Number of primes out of range"},
      {{MSG_PELK_set_nb_var, 501}, "Number of variables out of range: 501"},
      {{MSG_PELK_set_nb_var, -1}, "Number of variables out of range"},
      {{MSG_PELK_set_nb_block, 3, 4}, "Block of 4 variables out of range: 3"},
      {{MSG_PELK_CYCLIC, 0}, "Cyclic system of 0 variables out of range"},
      {{MSG_PELK_CYCLIC, 4}, "Cyclic system of 4 variables out of range"},
      {{MSG_PELK_RMT_SAVE, MSG_PELK_Atome, 1 << 20}, ""},
  };
  for (const auto &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      want_offset_primes = 2;
      Channel ch;
      ch.client->ecrirei(c.words.data(), static_cast<int>(4 * c.words.size()));
      ch.run();
    });
    EXPECT_EQ(r.status, 3) << c.message << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  }
}

// The remote family driven by a protocol file that the dispatcher replays (MSG_PELK_RMT_LOAD).
TEST_F(SERVER_SUITE(Dispatcher), RemoteScript) {
  pelk_test::TempDir dir;
  const std::string saved = dir.file("basis.bin"), script = dir.file("script.bin");
  {
    const int fd = open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    BUS file(fd);
    file << MSG_PELK_RMT_GROEBNER << 0;
    A::out_protocol_List_(file, parse(example), 0);
    file << MSG_PELK_RMT_SAVE;
    file.out_Atome(saved.c_str(), 0);
    file << MSG_PELK_RMT_USE_AS_REDUC << MSG_PELK_RMT_REOPEN_FILE_STRING;
    file.out_Atome("[y, x^2-1, x^3]", 0);
    file << MSG_PELK_RMT_READ_LIST_POLY_FROM_FILE << MSG_PELK_RMT_MAP_NORMAL_FORM_LAST;
    // The two kept forms join the basis (and leave the kept list empty).
    file << MSG_PELK_RMT_RECOMPUTE << 0;
    // Forget the basis, then load it back from the saved file.
    file << MSG_PELK_RMT_PRETEND_GBASIS << MSG_PELK_Begin << MSG_PELK_End;
    file << MSG_PELK_RMT_LOAD_GBASIS;
    file.out_Atome(saved.c_str(), 0);
    // No final QUIT: the end of the file ends the replay.
    file.kill();
  }
  Channel ch;
  *ch.client << MSG_PELK_RMT_LOAD;
  ch.client->out_Atome(script.c_str(), 0);
  std::string log = capture_log([&] { EXPECT_EQ(ch.run(), MSG_PELK_RMT_LOAD); });
  EXPECT_NE(log.find("Load " + script + " file\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n+*+Time "), std::string::npos) << log;
  EXPECT_NE(log.find("Add 2 polynoms\nTime "), std::string::npos) << log;
  EXPECT_NE(log.find(", dim = 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Load gbasis from " + saved + " file\n4 polynomes in memory\nDim of basis = 4\n"),
            std::string::npos)
      << log;
  struct stat st;
  ASSERT_EQ(stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(ch.reply_waiting());

  *ch.client << MSG_PELK_RMT_SEND_GBASIS;
  ch.run();
  EXPECT_EQ(ch.list(), monic_texts(parse(example_drl)));
  EXPECT_GE(ch.real(), 0.0f);
  EXPECT_EQ(ch.integer(), 4);
}

TEST_F(SERVER_SUITE(Dispatcher), RemoteVerboseAndNormalForms) {
  Channel ch;
  want_verbose_remote = 0;
  *ch.client << MSG_PELK_RMT_VERBOSE << MSG_PELK_RMT_VERBOSE;
  std::string log = capture_log([&] {
    ch.run();
    ch.run();
  });
  EXPECT_EQ(log, "verbose est maintenant on\nverbose est maintenant off\n");
  *ch.client << MSG_PELK_RMT_PRETEND_GBASIS;
  ch.send_list(example_drl);
  *ch.client << MSG_PELK_RMT_USE_AS_REDUC << MSG_PELK_RMT_NORMAL_FORM;
  ch.send_polynomial("[x*y*z-1]");
  *ch.client << MSG_PELK_RMT_NORMAL_FORM;
  ch.send_polynomial("[x^3]");
  log = capture_log([&] {
    for (int i = 0; i < 4; ++i)
      ch.run();
  });
  EXPECT_EQ(log.rfind("= 0 (deg 3 -> deg ", 0), 0u) << log;
  EXPECT_NE(log.find("<> 0 (deg 3 -> deg 1)\n"), std::string::npos) << log;
  // The kept form goes back to the basis with the recomputation.
  *ch.client << MSG_PELK_RMT_RECOMPUTE << 0 << MSG_PELK_RMT_SEND_DIMENSION;
  log = capture_log([&] { ch.run(); });
  EXPECT_EQ(log.rfind("Add 1 polynoms\n", 0), 0u) << log;
  ch.run();
  // x^3 = -y-z modulo the basis, so y+z joins x+y+z in the ideal: x, then 1 = x^2 - (x^2-1).
  EXPECT_EQ(ch.integer(), 0);
}

// Files the dispatcher writes: no link is followed, no file of another kind is written.
TEST_F(SERVER_SUITE(Dispatcher), OutputFilesAreRefusedUnlessRegular) {
  pelk_test::TempDir dir;
  const std::string target = dir.file("target"), link = dir.file("link");
  {
    FILE *f = std::fopen(target.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string paths[] = {link, dir.path, "/dev/null"};
  const Messages savers[] = {MSG_PELK_RMT_SAVE, MSG_PELK_RMT_SAVE_TXT_GBASIS};
  for (const std::string &path : paths)
    for (Messages m : savers) {
      Channel ch;
      *ch.client << m;
      ch.client->out_Atome(path.c_str(), 0);
      std::string log = capture_log([&] { ch.run(); });
      EXPECT_NE(log.find(path), std::string::npos) << log;
      EXPECT_EQ(pelk_test::read_file(target), "keep");
    }
}

} // namespace

// A request whose announced items do not all arrive before the peer closes is refused, naming what was
// cut and where, and nothing is computed on the part that came: no reply, status 3.
TEST_F(SERVER_SUITE(Dispatcher), RequestsCutByTheirPeerAreRefused) {
  const struct {
    const char *name;
    void (*write)(BUS &client);
    const char *message;
  } cases[] = {
      {"a basis request cut between its polynomials",
       [](BUS &c) {
         c << MSG_PELK_GROEBNER << 0 << MSG_PELK_Begin;
         for (srv::Poly_list *l = parse("[x^2-1, x+y+z]"); l != nullptr; l = l->next)
           A::out_protocol_(c, l->poly, 0);
       },
       "Input ends inside a list at offset "},
      {"a list message cut before its end",
       [](BUS &c) {
         c << MSG_PELK_Begin;
         A::out_protocol_(c, parse("[x*y*z-1]")->poly, 0);
       },
       "Input ends inside a list at offset "},
      {"triangular sets cut between their lists",
       [](BUS &c) {
         c << MSG_PELK_PRETEND_TRIANGSETS << MSG_PELK_Begin;
         A::out_protocol_List_(c, parse("[x-1, y-1, z-1]"), 0);
       },
       "Input ends inside a list of lists at offset "},
      {"primes announced and not sent",
       [](BUS &c) { c << MSG_PELK_set_vect << static_cast<Messages>(2) << static_cast<Messages>(7); },
       "Input ends inside the arguments of a message at offset 12"},
      {"a normal form without its polynomial", [](BUS &c) { c << MSG_PELK_NORMAL_FORM; },
       "Input ends inside the arguments of a message at offset 4"},
  };
  for (const auto &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      srv::memo_last_Groebner = parse(example_drl);
      Channel ch;
      c.write(*ch.client);
      ch.client->flush();
      shutdown(ch.fds[1], SHUT_WR);
      Messages out = MSG_PELK_UNKNOWN;
      srv::PK(parse)(*ch.server, out, MSG_PELK_UNKNOWN);
      // Reached only when the cut request was executed.
      std::exit(ch.reply_waiting() ? 1 : 0);
    });
    EXPECT_EQ(r.status, 3) << c.name << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.name << r.out << r.err;
  }
}

// The FGLM message changes no ordering: answering it would pass the current basis off as changed.
TEST_F(SERVER_SUITE(Dispatcher), FglmMessageIsRefused) {
  pelk_test::ChildResult r = run_in_child([&] {
    srv::memo_last_Groebner = parse(example_drl);
    Channel ch;
    *ch.client << MSG_PELK_FGLM;
    ch.run();
  });
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("message 84 (FGLM): no change of ordering is done by this message"),
            std::string::npos)
      << r.out << r.err;
}

// A file read up to its closing message must end there; bytes after it are refused with their offset.
TEST_F(SERVER_SUITE(Dispatcher), FileEndsAtItsClosingMessage) {
  const struct {
    std::vector<unsigned char> after;
    int status;
  } cases[] = {
      {{}, 0},
      {{'x'}, 3},
      {{0, 0, 0, 3}, 3},
  };
  pelk_test::TempDir dir;
  for (const auto &c : cases) {
    const std::string path = dir.file("closed.bin");
    {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      BUS file(fd);
      file << MSG_PELK_QUIET << MSG_PELK_QUIT;
      file.ecrirec(c.after.data(), static_cast<int>(c.after.size()));
      file.kill();
    }
    pelk_test::ChildResult r = run_in_child([&] {
      RBUS file(path.c_str());
      srv::replay_protocol(file);
      srv::require_file_end(file);
      std::exit(0);
    });
    EXPECT_EQ(r.status, c.status) << c.after.size() << r.out << r.err;
    if (c.status != 0) {
      EXPECT_NE((r.out + r.err).find("data after the closing message at offset 8 of the file"), std::string::npos)
          << r.out << r.err;
    }
  }
}
