// One fuzz run of the protocol dispatcher of one server build, compiled once per build. The input is
// a protocol file over a ring of three variables x, y, z, replayed message by message as the server
// replays one. Messages that name files or hosts stop the replay: a run must not touch the file
// system or the network. A run that ends the process comes back here through the exit wrapper.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include "fuzz/fuzz_exit.h"
#include "fuzz/text_input_drive.h"
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/server/dispatcher.h"
#if !PELK_VGF
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#endif

namespace PELK_SERVER_NS {

namespace {

bool reaches_outside(Messages m) {
  switch (m) {
  case MSG_PELK_PGROEBNER:
  case MSG_PELK_PGROEBNER2:
  case MSG_PELK_LPGROEBNER:
  case MSG_PELK_RMT_SAVE:
  case MSG_PELK_RMT_SAVE_HOMOG:
  case MSG_PELK_RMT_LOAD:
  case MSG_PELK_RMT_LOAD_GBASIS:
  case MSG_PELK_RMT_OPEN_FILE:
  case MSG_PELK_RMT_SAVE_TXT_REDUC:
  case MSG_PELK_RMT_SAVE_TXT_GBASIS:
  case MSG_PELK_RMT_SAVE_TXT_LEX:
  case MSG_PELK_RMT_SAVE_TXT_LEXTRI:
    return true;
  default:
    return false;
  }
}

// The computations of a run share a budget of CPU time. The protocol lets an input ask for a basis of
// any degree (three dense polynomials of degree 40 in three variables take minutes), so once the
// budget is spent the server's own interruption flag is raised, as SIGUSR1 does, on every tick until
// the run ends: each computation stops at its next check and returns what it has.
class Cpu_budget {
public:
  explicit Cpu_budget(int ticks) {
    ticks_left = ticks;
    std::signal(SIGPROF, tick);
    const itimerval every{{0, tick_microseconds}, {0, tick_microseconds}};
    setitimer(ITIMER_PROF, &every, nullptr);
  }
  ~Cpu_budget() {
    const itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    want_interupt = 0;
  }
  Cpu_budget(const Cpu_budget &) = delete;
  Cpu_budget &operator=(const Cpu_budget &) = delete;

private:
  static constexpr long tick_microseconds = 50000;
  static inline volatile sig_atomic_t ticks_left = 0;
  static void tick(int) {
    if (ticks_left > 0)
      ticks_left = ticks_left - 1;
    else
      want_interupt = 1;
  }
};

} // namespace

void fuzz_dispatcher(const uint8_t *data, size_t size) {
  // The messages come from an anonymous file; the replies are discarded.
  const int fd = memfd_create("protocol", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  {
    Fuzz_run run;
    // The staircase pool keeps its cells while the width stays; a width no run uses makes the next
    // Hilbert series build it again in this run's memory.
    PK(init_Objet_staircase)(64);
    // Statistics records of the drivers: a pool of this run's own as well; the process's own pool is
    // put back afterwards, so that its block stays reachable.
    const auto process_stats = dmp::State<Poly_api::I>::stats;
    Poly_api::init_Objet_Statistiques_();
#if !PELK_VGF
    // The decomposition's states likewise.
    Run_pool<sState> states;
    init_Objet_State();
#endif
    BUS channel(fd);
    channel.may_write = 0;
    // One second of computing per run.
    Cpu_budget budget(20);
    std::jmp_buf escape;
    if (setjmp(escape) == 0) {
      fuzz_escape = &escape;
      String_or_File header("#vars [x,y,z] #list");
      init_file_parse(header);
      for (Messages m = MSG_PELK_UNKNOWN; m != MSG_PELK_QUIT;) {
        channel >> m;
        if (reaches_outside(m))
          break;
        PK(parse)(channel, m, m);
      }
    }
    fuzz_escape = nullptr;
    forget_dispatcher_state();
    dmp::State<Poly_api::I>::stats = process_stats;
  }
  close(fd);
}

} // namespace PELK_SERVER_NS
