// Signal handlers, each signal taken by a child process that installed them.
#include "tests/pelk/server/each_build/server_test.h"

#include <cerrno>
#include <csignal>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/dispatcher.h"
#include "pelk/server/signals.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::run_in_child;

#if PELK_VGF
const std::string build_info = "\n  coef=VGF, ordre=BigDexp, methode=SUCRE\n";
#else
const std::string build_info = "\n  coef=GFC, ordre=DRLDRL, methode=SUCRE\n";
#endif

// One signal and what the child must leave behind: its exit status and its whole output, compared
// exactly. Status 0 or 3 means the handler itself ended the child.
struct SignalCase {
  int signal_number;
  // Silences the SIGTERM text but not a fatal one: the quiet SIGQUIT case still expects its
  // message.
  bool quiet;
  int status;
  std::string out;
};

// The child raises the signal, then reports that it went on and leaves with status 7.
TEST(SERVER_SUITE(Signals), TextsAndStatuses) {
  const SignalCase cases[] = {
      {SIGTERM, false, 0, "Exit serveur \n"},
      {SIGTERM, true, 0, ""},
      {SIGHUP, false, 7, "#C Warning: server received signal SIGHUP !\nwent on\n"},
      {SIGSEGV, false, 3, "#error (fatal): server received signal SIGSEGV !\n"},
      {SIGQUIT, true, 3, "#error (fatal): server received signal SIGQUIT !\n"},
      {SIGILL, false, 3, "#error (fatal): server received signal SIGILL !\n"},
      {SIGTRAP, false, 3, "#error (fatal): server received signal SIGTRAP !\n"},
      {SIGFPE, false, 3, "#error (fatal): server received signal SIGFPE !\n"},
      {SIGBUS, false, 3, "#error (fatal): server received signal SIGBUS !\n"},
      {SIGALRM, false, 3, "#error (fatal): server received signal SIGALRM !\n"},
      {SIGUSR1, false, 7, "went on\n"},
  };
  for (const SignalCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      want_quiet = c.quiet;
      srv::install_signal_handlers();
      // raise returns only after the handler has, so a warning always comes before "went on".
      raise(c.signal_number);
      Output("went on\n");
      std::exit(7);
    });
    EXPECT_EQ(r.status, c.status) << strsignal(c.signal_number);
    EXPECT_EQ(r.out, c.out) << strsignal(c.signal_number);
  }
}

TEST(SERVER_SUITE(Signals), InterruptFlagStaysSetAcrossTwoRequests) {
  pelk_test::ChildResult r = run_in_child([] {
    srv::install_signal_handlers();
    std::printf("%d", static_cast<int>(want_interupt));
    raise(SIGUSR1);
    // The second signal tells a flag that stays set from one that toggles, which would print 0
    // again, or counts, which would print 2.
    raise(SIGUSR1);
    std::printf("%d", static_cast<int>(want_interupt));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "01");
}

void algorithm_hook() { Output("hook\n"); }

// With quiet set, only the date and the hook's own output remain; otherwise the closing line
// follows even when a hook has printed.
struct InfoCase {
  bool quiet;
  bool hook;
  std::string out;
};

// Shape characters A, a, 9 and _ stand for classes; any other, such as the space or colon, must
// match itself.
bool fits(char ch, char shape) {
  switch (shape) {
  case 'A':
    return ch >= 'A' && ch <= 'Z';
  case 'a':
    return ch >= 'a' && ch <= 'z';
  case '9':
    return ch >= '0' && ch <= '9';
  // A day below 10 may be padded with a space, as in "Dec  7".
  case '_':
    return ch == ' ' || (ch >= '0' && ch <= '9');
  default:
    return ch == shape;
  }
}

// The text with every local date and time ("Thu Dec 17 06:44:12") replaced by "<date>".
std::string without_dates(const std::string &text) {
  const std::string shape = "Aaa Aaa _9 99:99:99";
  std::string out;
  for (size_t k = 0; k < text.size();) {
    size_t n = 0;
    // Tries the whole shape at position k. On "Info sur" it fits three characters, then fails on
    // 'o' against the space, so only 'I' is copied and the search resumes at 'n'.
    while (n < shape.size() && k + n < text.size() && fits(text[k + n], shape[n]))
      ++n;
    if (n == shape.size()) {
      out += "<date>";
      k += n;
    } else {
      out += text[k++];
    }
  }
  return out;
}

TEST(SERVER_SUITE(Signals), InformationRequest) {
  const std::string none = "   aucune autre info disponible (USR1 pour essayer d'interompre)\n";
  const InfoCase cases[] = {
      {false, false, "Info sur le serveur: <date>" + build_info + none},
      {true, true, "<date>hook\n"},
      {false, true, "Info sur le serveur: <date>" + build_info + "hook\n" + none},
  };
  for (const InfoCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      want_quiet = c.quiet;
      // The drivers install their own information routine; the cases without a hook clear it.
      srv::PELK_SUCRE_HANDLER = c.hook ? algorithm_hook : nullptr;
      srv::install_signal_handlers();
      raise(SIGUSR2);
      // The repeat shows that the handler stays installed: under the default action SIGUSR2 would
      // kill the child.
      raise(SIGUSR2);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(without_dates(r.out), c.out + c.out);
  }
}

// A signal that arrives during a blocked read does not make the read fail.
TEST(SERVER_SUITE(Signals), BlockedReadIsRestarted) {
  pelk_test::ChildResult r = run_in_child([] {
    srv::install_signal_handlers();
    int ends[2];
    if (pipe(ends) != 0)
      std::exit(2);
    // Taken before the fork, since getpid in the new process would give its own number.
    pid_t parent = getpid();
    if (fork() == 0) {
      // Gives the parent time to block in read before the signal comes.
      usleep(100000);
      kill(parent, SIGHUP);
      // The pipe stays empty while the signal is handled, so an interrupted read that was not
      // restarted would return -1 instead of 1.
      usleep(100000);
      if (write(ends[1], "x", 1) != 1)
        _exit(1);
      _exit(0);
    }
    char ch = 0;
    ssize_t n = read(ends[0], &ch, 1);
    std::printf("read %zd %c\n", n, ch);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#C Warning: server received signal SIGHUP !\nread 1 x\n");
}

} // namespace
