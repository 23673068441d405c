// Engine messages: every text is formatted here and handed to the host's hooks.
#include "engine/messages.h"

#include <cstdarg>
#include <cstdlib>

#include "engine/host.h"
#include "engine/recorder.h"

namespace NORQ_NS {

extern "C" {
FILE *NQ(output) = stdout;
FILE *NQ(stderr) = stderr;
int NQ(want_quiet) = 0;
int NQ(stop_immediately_semaphore) = 0;
double NQ(taille_maxi) = 0.0;
double NQ(local_taille_maxi) = 0.0;
}

int want_pipe2 = 0;

namespace {

// One formatted message. Longer texts are cut at the usable size, never written past it.
struct MessageBuffer {
  char text[message_buffer_size];
};

void format_message(MessageBuffer &buffer, const char *fmt, va_list args) {
  int n = std::vsnprintf(buffer.text, message_usable_size, fmt, args);
  if (n < 0)
    buffer.text[0] = '\0';
}

// Formats the message for the host's message hook.
void send_message(const char *fmt, va_list args) {
  MessageBuffer buffer;
  format_message(buffer, fmt, args);
  info_Maple(buffer.text);
}

void error_hook(const char *text) {
  if constexpr (Traits::is_int)
    Norq_int_error_Maple(text);
  else
    Norq_error_Maple(text);
}

void check_interrupt_hook() {
  if constexpr (Traits::is_int)
    Norq_int_checkInterrupt();
  else
    Norq_checkInterrupt();
}

} // namespace

extern "C" {

void NQ(Output)(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  send_message(fmt, args);
  va_end(args);
}

void NQ(Stderr)(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  send_message(fmt, args);
  va_end(args);
  std::fflush(NQ(stderr));
}

void NQ(Infos)(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  send_message(fmt, args);
  va_end(args);
  std::fflush(want_pipe2 ? NQ(stderr) : NQ(output));
}

void NQ(Fatal)(const char *fmt, ...) {
  MessageBuffer buffer;
  va_list args;
  va_start(args, fmt);
  format_message(buffer, fmt, args);
  va_end(args);
  record_fatal();
  error_hook(buffer.text);
  // The hook is not supposed to return.
  std::exit(5);
}

void NQ(Output_string)(const char *text) { info_Maple(text); }

int NQ(Flush)(void) { return std::fflush(NQ(output)); }

int NQ(stop_immediately)(void) {
  check_interrupt_hook();
  return NQ(stop_immediately_semaphore);
}

} // extern "C"

} // namespace NORQ_NS
