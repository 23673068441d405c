// Host hooks for the engine unit tests: messages are captured, fatal errors end the process with
// status 3 after writing the message to standard error (check them with EXPECT_EXIT).
#pragma once

#include <functional>
#include <string>

namespace test_host {

// Text handed to info_Maple since the last clear().
const std::string &captured();
void clear();
// captured() without the "INCREASE HEAP" lines, whose presence depends on what the process allocated before.
std::string messages();
// Also copy messages to standard error (off by default).
void set_echo(bool on);

// Called from Norq_checkInterrupt / Norq_int_checkInterrupt when set (e.g. to raise the stop flag).
void set_interrupt_hook(std::function<void()> hook);
long interrupt_calls();

// Number of push / pop calls of the GMP allocator hooks.
long gmp_pushes();
long gmp_pops();

}  // namespace test_host
