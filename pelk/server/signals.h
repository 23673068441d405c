// Signal handlers of the server: interruption request, information, clean end, hang-up report and
// fatal signals. Each takes the signal number and ignores it.
#pragma once

#include "pelk/runtime/build.h"

namespace PELK_SERVER_NS {

void register_inter(int); // SIGUSR1: asks the running computation to stop
void info_inter(int);     // SIGUSR2: what the server is doing
void sigSIGTERM(int);     // ends the server with status 0
void sig1(int);           // SIGHUP: reported, the server goes on
void sig3(int);           // SIGQUIT
void sig4(int);           // SIGILL
void sig5(int);           // SIGTRAP
void sig7(int);           // SIGBUS
void sig8(int);           // SIGFPE
void sig11(int);          // SIGSEGV
void sig14(int);          // SIGALRM

// Installs the handlers above (persistent, interrupted system calls restarted).
void install_signal_handlers();

} // namespace PELK_SERVER_NS
