// Runtime start-up, process size and date.
#include "pelk/runtime/admin.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pelk/runtime/date.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "runtime_support.h"

namespace {

// The start-up replaces option-store texts; other tests rely on their start values.
class Admin : public testing::Test {
protected:
  // job_name and host_name are pointers, so keeping the pointer is enough to put them back, while
  // last_file_input is an array whose bytes are copied whole.
  void SetUp() override {
    job_ = job_name;
    host_ = host_name;
    std::memcpy(last_, last_file_input, sizeof last_);
  }
  void TearDown() override {
    job_name = job_;
    host_name = host_;
    std::memcpy(last_file_input, last_, sizeof last_);
  }

private:
  char *job_, *host_;
  char last_[sizeof last_file_input];
};

TEST_F(Admin, StartUpSetsNamesAndHost) {
  // An inherited PELKEPSILON would make init_admin change epsilon, which the fixture does not
  // restore.
  unsetenv("PELKEPSILON");
  // The start value is checked first because init_admin splits it: "pelk.input" goes whole to
  // last_file_input and job_name keeps "input".
  EXPECT_STREQ(job_name, "pelk.input");
  init_admin();
  EXPECT_STREQ(job_name, "input");
  EXPECT_STREQ(last_file_input, "pelk.input");
  ASSERT_NE(host_name, nullptr);
  EXPECT_STRNE(host_name, "?");
  EXPECT_GT(std::strlen(host_name), 0u);
}

TEST_F(Admin, EpsilonFromTheEnvironment) {
  runtime_test::MemStream diagnostics;
  FILE *saved = pelk_stderr;
  long double saved_epsilon = epsilon;
  pelk_stderr = diagnostics.get();
  setenv("PELKEPSILON", "0.125", 1);
  init_admin();
  unsetenv("PELKEPSILON");
  pelk_stderr = saved;
  // 0.125 is a power of two, so it is held exactly and plain equality is enough.
  EXPECT_EQ(epsilon, 0.125L);
  // epsilon is outside what TearDown puts back, so it is restored here.
  epsilon = saved_epsilon;
  EXPECT_EQ(diagnostics.text(), "Change epsilon by PELKEPSILON: 0.125000 !\n");
}

// "Thu Dec 17 07:34:55": day, month, day of month padded with a blank, time.
bool is_date_line(const std::string &text) {
  // The size test comes first, so the loop can index both strings together; all 19 characters must
  // match, and a trailing newline would fail.
  const std::string shape = "Aaa Aaa #9 99:99:99";
  if (text.size() != shape.size())
    return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // The cctype functions are undefined for negative values, which a plain char may hold.
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool fits = shape[i] == 'A'   ? std::isupper(c)
                : shape[i] == 'a' ? std::islower(c)
                : shape[i] == '9' ? std::isdigit(c)
                : shape[i] == '#' ? c == ' ' || std::isdigit(c)
                                  : c == static_cast<unsigned char>(shape[i]);
    if (!fits)
      return false;
  }
  return true;
}

TEST(ProcessFigures, SizeAndDate) {
  EXPECT_GT(processSize(), 0);
  EXPECT_EQ(processSize() % 4, 0);
  runtime_test::MemStream out;
  show_date(out.get());
  EXPECT_TRUE(is_date_line(out.text())) << out.text();
}

} // namespace
