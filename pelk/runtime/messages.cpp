// Message routines, the fatal-error path and the closing of the streams.
#include "pelk/runtime/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "pelk/runtime/hooks.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/timers.h"

FILE *log_output = nullptr;
FILE *remember_log_output = nullptr;
FILE *lisp_file = nullptr;
FILE *pelk_stderr = nullptr;
FILE *axiom_output = nullptr;
FILE *caspi_output = nullptr;
FILE *file = nullptr;

int memo_interactive = 0;
int Fatal_loop = 0;

namespace {

// Runs before every C++ dynamic initialiser, so the log streams are set before any other code.
__attribute__((constructor(101))) void start_streams() {
  log_output = stdout;
  remember_log_output = stdout;
  lisp_file = stdout;
  memo_interactive = interactive;
}

// strerror_r comes in two flavours; both give the text in or beside the buffer.
[[maybe_unused]] const char *error_text_of(int rc, const char *buffer) {
  return rc == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char *error_text_of(const char *text, const char *) { return text; }

const char *error_text(int err, char *buffer, size_t size) {
  buffer[0] = '\0';
  return error_text_of(strerror_r(err, buffer, size), buffer);
}

void write_prefixed(FILE *out, const char *prefix, const char *format, va_list args) {
  std::fputs(prefix, out);
  std::vfprintf(out, format, args);
}

// A prefixed message on the log stream, flushed.
void log_prefixed(const char *prefix, const char *format, va_list args) {
  FILE *out = log_output;
  if (out == nullptr)
    return;
  write_prefixed(out, prefix, format, args);
  std::fflush(out);
}

bool descriptor_valid(FILE *stream) {
  int fd = fileno(stream);
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

// Clears every global that holds the stream before closing it, so that no later step (nor code
// running at exit) closes or writes a stream that is gone.
void close_stream(FILE *stream) {
  if (stream == nullptr)
    return;
  for (FILE **global :
       {&log_output, &remember_log_output, &lisp_file, &pelk_stderr, &axiom_output, &caspi_output, &file})
    if (*global == stream)
      *global = nullptr;
  std::fclose(stream);
}

// Set while Fatal flushes before leaving with status 5; a flush that raises Fatal yet again then
// leaves at once instead of recursing.
int leaving = 0;

} // namespace

int Output(const char *format, ...) {
  FILE *out = log_output;
  if (out == nullptr)
    return EOF;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  return std::fflush(out);
}

void Outputc(int ch) {
  FILE *out = log_output;
  if (out == nullptr)
    return;
  std::fputc(ch, out);
  std::fflush(out);
}

void Inform(const char *text) {
  FILE *out = log_output;
  if (want_quiet || out == nullptr)
    return;
  std::fputs(text, out);
  std::fflush(out);
}

void Erreur(const char *format, ...) {
  va_list args;
  va_start(args, format);
  log_prefixed("Error: ", format, args);
  va_end(args);
}

void Warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  log_prefixed("#C Warning: ", format, args);
  va_end(args);
}

void Perror(const char *format, ...) {
  int err = errno;
  FILE *out = log_output;
  if (out != nullptr) {
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    char buffer[512];
    std::fputs(" : ", out);
    std::fputs(error_text(err, buffer, sizeof buffer), out);
    std::fputc('\n', out);
  }
  errno = 0;
  if (out != nullptr)
    std::fflush(out);
  errno = 0;
}

void Stderr(const char *format, ...) {
  FILE *out = pelk_stderr != nullptr ? pelk_stderr : stderr;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

int Flush(void) { return log_output != nullptr ? std::fflush(log_output) : EOF; }

void results_lost(const char *name) {
  Fatal("the results could not all be written to %s\n", name);
}

void check_results_written(FILE *stream, const char *name) {
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    // The report cannot go where the results were lost.
    for (FILE **global : {&log_output, &pelk_stderr, &axiom_output})
      if (*global == stream)
        *global = stderr;
    results_lost(name);
  }
}

void check_standard_output(void) { check_results_written(stdout, "the standard output"); }

void out_of_memory(const char *what) { Fatal("Not enough memory for %s\n", what); }

void Fatal(const char *format, ...) {
  if (Fatal_loop) {
    // What the first report wrote still reaches its streams; nothing is added.
    if (!leaving) {
      leaving = 1;
      std::fflush(nullptr);
    }
    _exit(5);
  }
  FILE *out = log_output != nullptr ? log_output : stderr;
  va_list args;
  va_start(args, format);
  write_prefixed(out, "#error (fatal): ", format, args);
  va_end(args);
  Fatal_loop = 1;
  last_info();
  close_file();
  std::exit(3);
}

FILE *switch_Output(void) {
  FILE *previous = log_output;
  log_output = remember_log_output;
  remember_log_output = previous;
  return previous;
}

void last_info(void) {
  if (want_time)
    Output("\n     Total Time: Central PELK: %.2f sec + Serveurs: %.2f sec\n", delay(), delay_serveur());
  if (want_storage) {
    Pelk_int_how_much_BigNum_I();
    Pelk_int_how_much_GC();
  }
}

void close_file(void) {
  if (interactive == 0)
    close_stream(file);
  if (log_output != axiom_output) {
    if (want_log)
      close_stream(log_output);
    close_stream(axiom_output);
  } else if (log_output != nullptr && descriptor_valid(log_output)) {
    close_stream(log_output);
  }
  close_stream(lisp_file);
  close_stream(caspi_output);
  Pelk_int_close_all_bus();
}
