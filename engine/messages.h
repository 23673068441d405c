// Engine messages through the host hooks, fatal errors, interrupt polling and small services.
#pragma once

#include <cstdio>

#include "engine/build.h"

namespace NORQ_NS {

// Messages are formatted into a 64 KiB buffer; longer texts are cut to the usable size.
inline constexpr int message_buffer_size = 65536;
inline constexpr int message_usable_size = 65528;

extern "C" {
// Log and error streams of the build (standard output / standard error until init sets them).
extern FILE *NQ(output);
extern FILE *NQ(stderr);
extern int NQ(want_quiet);
extern int NQ(stop_immediately_semaphore);
extern double NQ(taille_maxi);
extern double NQ(local_taille_maxi);

void NQ(Output)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void NQ(Stderr)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void NQ(Infos)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void NQ(Fatal)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void NQ(Output_string)(const char *text);
int NQ(Flush)(void);

int NQ(stop_immediately)(void);
double NQ(cpu)(void);
int NQ(attendre)(void);
int NQ(attendre1)(void);
void NQ(rechercher_pointer)(const void *p);
FILE *NQ(ouvrir)(const char *name, const char *mode);
// Closes a stream of ouvrir: a gzip pipe is waited for; returns 0, or -1 when the close or gzip failed
// (a failing gzip is reported through Stderr).
int NQ(fermer)(FILE *stream);
void NQ(memory_state)(const char *name);
}

// Flushes the error stream when set, the log stream otherwise (Infos).
extern int want_pipe2;

} // namespace NORQ_NS
