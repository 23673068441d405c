// Signal handlers of the server. They are installed with sigaction, so they stay in place after
// they run; the two that the design re-installs still do so, which is then harmless.
#include "pelk/server/signals.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "pelk/runtime/date.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/dispatcher.h"
#include "pelk/server/flags.h"

namespace PELK_SERVER_NS {

namespace {

void on_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

[[noreturn]] void fatal_signal(const char *name) { Fatal("server received signal %s !\n", name); }

constexpr const char *build_info = "\n  coef=" PELK_COEF_NAME ", ordre=" PELK_MONO_NAME ", methode=SUCRE\n";

} // namespace

void register_inter(int) {
  want_interupt = 1;
  on_signal(SIGUSR1, register_inter);
}

void info_inter(int) {
  Inform("Info sur le serveur: ");
  if (log_output != nullptr)
    show_date(log_output);
  Inform(build_info);
  on_signal(SIGUSR2, info_inter);
  if (PELK_SUCRE_HANDLER != nullptr)
    PELK_SUCRE_HANDLER();
  if (handler_inter != nullptr)
    handler_inter();
  else
    Inform("   aucune autre info disponible (USR1 pour essayer d'interompre)\n");
  Flush();
}

void sigSIGTERM(int) {
  if (Assistant != nullptr) {
    if (!want_quiet)
      Inform("Tuer assistant !\n");
    kill_bus(Assistant);
    Assistant = nullptr;
  }
  // A run that is still writing a file was cut short: the file keeps what it held before (the part
  // is removed at exit), and the status must not say the run completed. A file being completed holds
  // this signal until it is whole under its name.
  if (const char *target = unfinished_file())
    Fatal("server received signal SIGTERM during the run: %s was not written\n", target);
  if (!want_quiet)
    Inform("Exit serveur \n");
  std::exit(0);
}

void sig1(int) { Warning("server received signal %s !\n", "SIGHUP"); }
void sig3(int) { fatal_signal("SIGQUIT"); }
void sig4(int) { fatal_signal("SIGILL"); }
void sig5(int) { fatal_signal("SIGTRAP"); }
void sig7(int) { fatal_signal("SIGBUS"); }
void sig8(int) { fatal_signal("SIGFPE"); }
void sig11(int) { fatal_signal("SIGSEGV"); }
void sig14(int) { fatal_signal("SIGALRM"); }

void install_signal_handlers() {
  on_signal(SIGUSR1, register_inter);
  on_signal(SIGUSR2, info_inter);
  on_signal(SIGHUP, sig1);
  on_signal(SIGQUIT, sig3);
  on_signal(SIGILL, sig4);
  on_signal(SIGTRAP, sig5);
  on_signal(SIGFPE, sig8);
  on_signal(SIGBUS, sig7);
  on_signal(SIGSEGV, sig11);
  on_signal(SIGALRM, sig14);
  on_signal(SIGTERM, sigSIGTERM);
}

} // namespace PELK_SERVER_NS
