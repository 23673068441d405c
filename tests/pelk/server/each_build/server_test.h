// Common ground of the server tests, compiled once per server build (PELK_VGF 1 or 0).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelk/runtime/build.h"
#include "tests/pelk/server/child_process.h"

#if PELK_VGF
#define SERVER_SUITE(name) name##_VGF
#else
#define SERVER_SUITE(name) name##_GFC
#endif

namespace pelk_test {

// Runs the build's option loop over words as the main does: while a word begins with '-'.
// Returns the words left.
template <class Flags>
std::vector<std::string> run_options(Flags flags, const std::vector<std::string> &words) {
  static std::vector<std::string> storage;
  static std::vector<char *> argv;
  storage = words;
  storage.insert(storage.begin(), "serveur");
  argv.clear();
  for (std::string &w : storage)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());
  char **args = argv.data();
  while (argc > 1 && args[1][0] == '-')
    flags(argc, args);
  return std::vector<std::string>(args + 1, args + argc);
}

} // namespace pelk_test
