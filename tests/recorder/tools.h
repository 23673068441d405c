// Helpers of the recorder tests: files, a private temporary directory, and compiling and running the
// recorded programs with the system compilers.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace record_tools {

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Quotes a word for the shell.
inline std::string quote(const std::string &word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Exit status of a shell command, -1 when it did not exit normally.
inline int run(const std::string &command) {
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// A directory of our own under /tmp, removed with its contents.
class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/norq_record_test_XXXXXX";
    if (char *made = mkdtemp(pattern))
      path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// The compile line for a program built from source against the engine archive; the error output goes
// to log. LIBMODE is given only for sources that do not define it themselves.
inline std::string compile_command(const std::string &source, const std::string &output,
                                   const std::string &log, int libmode = 0) {
  std::string src = NORQ_RECORD_SOURCE_DIR;
  std::string command = std::string(NORQ_RECORD_CXX) + " -std=c++20 -w";
  if (libmode != 0)
    command += " -DLIBMODE=" + std::to_string(libmode);
  // The probe header of the tests comes before the engine's own call_norq.h.
  command += " -I" + quote(src + "/tests/recorder") + " -I" + quote(src) + " -I" +
             quote(NORQ_RECORD_GMP_INCLUDE) + " " + quote(source) + " " + quote(NORQ_RECORD_ARCHIVE) + " " +
             quote(NORQ_RECORD_PELK_ARCHIVE) + " " + quote(NORQ_RECORD_GMP) + " " + NORQ_RECORD_LINK_FLAGS + " -o " + quote(output) + " 2> " +
             quote(log);
  return command;
}

} // namespace record_tools
