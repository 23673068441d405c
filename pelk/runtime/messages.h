// Process-wide streams, message routines and the fatal-error path of the runtime. No routine adds
// a newline of its own except Perror: callers put "\n" in their formats.
#pragma once

#include <cstdio>

// The log stream: destination of every message routine. Other code may replace it at any time;
// the routines always read its current value. A null stream is skipped by the writers.
extern FILE *log_output;
// The other log stream, exchanged with log_output by switch_Output.
extern FILE *remember_log_output;
// Stream of the Lisp printer.
extern FILE *lisp_file;
// Diagnostic stream of Stderr; the library initialisation points it at the standard error stream.
extern FILE *pelk_stderr;
// Result stream, default stream of the Fortran and Dravo printers.
extern FILE *axiom_output;
extern FILE *caspi_output;
// Current input stream of the command reader.
extern FILE *file;

// Copy of the option interactive taken at start-up.
extern int memo_interactive;
// Set once a fatal error is being reported; only goes from 0 to 1.
extern int Fatal_loop;

// Formatted text on log_output; returns what the flush returns.
int Output(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Outputc(int ch);
// The text unchanged, unless want_quiet is set.
void Inform(const char *text);
void Erreur(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The text, " : ", the system's text for errno and a newline; errno is left at 0.
void Perror(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formatted text on pelk_stderr (the standard error stream while that is not set).
void Stderr(const char *format, ...) __attribute__((format(printf, 1, 2)));
int Flush(void);
// Fatal: the results sent to name did not all arrive there.
[[noreturn]] void results_lost(const char *name);
// Fatal, with the report on the standard error, when anything written to stream (which holds the
// results sent to name) was lost: a reader that closed it, a full disk.
void check_results_written(FILE *stream, const char *name);
// check_results_written for the standard output, at the end of a run.
void check_standard_output(void);
// Fatal: the memory for what could not be had.
[[noreturn]] void out_of_memory(const char *what);
// Reports, closes the streams and ends the process with status 3; status 5 when a second fatal
// error arrives while the first one is being reported.
[[noreturn]] void Fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Exchanges log_output and remember_log_output; returns the previous log_output.
FILE *switch_Output(void);
// Final report: time line when want_time, storage hooks when want_storage.
void last_info(void);
// Closes the streams at the end of a run; each distinct stream is closed at most once and the
// globals that held it are cleared.
void close_file(void);
