// Runs a piece of test code in a child process with its standard output and error captured, so that
// code which ends the process, changes process-wide settings or takes signals can be checked.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace pelk_test {

struct ChildResult {
  // The exit status, or 128 + the signal number when a signal ended the child.
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh directory under the temporary directory, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pelk_server_XXXXXX";
    char *made = mkdtemp(pattern.data());
    path = made != nullptr ? made : "";
  }
  ~TempDir() {
    if (!path.empty())
      std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

// body runs in a child whose standard output and error go to files; a body that returns ends the
// child with status 0.
inline ChildResult run_in_child(const std::function<void()> &body) {
  TempDir dir;
  std::string out_path = dir.file("out"), err_path = dir.file("err");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(out_path.c_str(), "w", stdout) == nullptr ||
        std::freopen(err_path.c_str(), "w", stderr) == nullptr)
      _exit(125);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  ChildResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

} // namespace pelk_test
