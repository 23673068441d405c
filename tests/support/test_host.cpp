/*
 * Implements the engine's host callbacks for tests: message text collects in one process-wide
 * string, while interrupt polls and allocator pushes and pops are counted for the accessors to
 * report.
 */
#include "tests/support/test_host.h"

#include <cstdio>
#include <cstdlib>

#include "engine/host.h"

namespace {
std::string g_captured;
bool g_echo = false;
std::function<void()> g_interrupt;
// The counters run for the whole process and clear() leaves them alone, so compare values taken
// before and after.
long g_interrupt_calls = 0;
long g_pushes = 0;
long g_pops = 0;

void poll_interrupt() {
  ++g_interrupt_calls;
  if (g_interrupt) g_interrupt();
}
}  // namespace

namespace test_host {
const std::string &captured() { return g_captured; }
void clear() { g_captured.clear(); }
std::string messages() {
  std::string out;
  size_t pos = 0;
  while (pos < g_captured.size()) {
    size_t end = g_captured.find('\n', pos);
    // Keeps the newline with its line; an unterminated last line runs to the end, so "a\nINCREASE
    // HEAP 5\nb" yields "a\nb".
    end = end == std::string::npos ? g_captured.size() : end + 1;
    if (g_captured.compare(pos, 14, "INCREASE HEAP ") != 0) out.append(g_captured, pos, end - pos);
    pos = end;
  }
  return out;
}
void set_echo(bool on) { g_echo = on; }
// The hook outlives the test that set it; pass an empty function to remove it.
void set_interrupt_hook(std::function<void()> hook) { g_interrupt = std::move(hook); }
long interrupt_calls() { return g_interrupt_calls; }
long gmp_pushes() { return g_pushes; }
long gmp_pops() { return g_pops; }
}  // namespace test_host

extern "C" {

void info_Maple(const char *text) {
  g_captured += text;
  if (g_echo) std::fputs(text, stderr);
}

void Norq_int_error_Maple(const char *text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::exit(3);
}

void Norq_error_Maple(const char *text) { Norq_int_error_Maple(text); }

void Norq_checkInterrupt(void) { poll_interrupt(); }
void Norq_int_checkInterrupt(void) { poll_interrupt(); }

// The allocator functions passed in are ignored; only the call is counted.
void Norq_push_gmp_alloc_fnct(norq_gmp_alloc_fn, norq_gmp_realloc_fn, norq_gmp_free_fn) { ++g_pushes; }
void Norq_pop_gmp_alloc_fnct(void) { ++g_pops; }
}
