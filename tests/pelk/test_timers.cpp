// CPU timers and the accumulated server time.
#include "pelk/runtime/timers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Spends about the given CPU time in this process.
void burn_cpu(float seconds) {
  float start = delay();
  volatile unsigned long sink = 0;
  while (delay() - start < seconds)
    for (int i = 0; i < 100000; ++i)
      sink = sink + i;
}

TEST(Timers, ServerTimeAccumulates) {
  float saved_total = total_serveur, saved_last = last_serv;
  total_serveur = 0.0f;
  last_serv = 0.0f;
  add_serveur(1.5f);
  add_serveur(2.0f);
  EXPECT_FLOAT_EQ(last_serveur(), 2.0f);
  EXPECT_FLOAT_EQ(delay_serveur(), 3.5f);
  EXPECT_FLOAT_EQ(last_serv, 1.5f);
  total_serveur = saved_total;
  last_serv = saved_last;
}

TEST(Timers, ProcessTimeAgreesInTicksAndSeconds) {
  float before = delay();
  burn_cpu(0.2f);
  unsigned t = ticks();
  EXPECT_EQ(t, static_cast<unsigned>(info.tms_utime + info.tms_stime));
  float after = delay();
  EXPECT_GE(after - before, 0.2f);
  // ticks() read just before delay(): at most a few ticks apart.
  float tick = in_seconds(1);
  EXPECT_GT(tick, 0.0f);
  EXPECT_LE(in_seconds(t), after);
  EXPECT_GE(in_seconds(t), after - 5 * tick);
}

TEST(Timers, ChildTimeCountsFinishedChildren) {
  float before = child_delay();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    burn_cpu(0.2f);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_GE(child_delay() - before, 0.15f);
}

} // namespace
