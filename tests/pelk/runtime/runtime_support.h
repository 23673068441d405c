// Helpers of the runtime tests: byte captures, in-memory streams, temporary directories and a
// fixture whose death tests each run in a fresh process.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "pelk/runtime/bus.h"

namespace runtime_test {

using Bytes = std::vector<unsigned char>;

// A pipe whose write end carries a BUS; bytes() drains what reached the read end.
class Capture {
public:
  Capture() {
    if (pipe2(fds_, O_CLOEXEC) != 0)
      std::abort();
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    // Room for every test's output without blocking the writer.
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
  }
  ~Capture() {
    close(fds_[0]);
    if (fds_[1] >= 0)
      close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }
  Bytes bytes() {
    Bytes all;
    unsigned char chunk[8192];
    for (;;) {
      ssize_t r = read(fds_[0], chunk, sizeof chunk);
      if (r <= 0)
        break;
      all.insert(all.end(), chunk, chunk + r);
    }
    return all;
  }

private:
  int fds_[2];
};

// Big-endian 32-bit words.
inline Bytes words(std::initializer_list<unsigned> values) {
  Bytes b;
  for (unsigned v : values) {
    b.push_back(static_cast<unsigned char>(v >> 24));
    b.push_back(static_cast<unsigned char>(v >> 16));
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
  }
  return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Bytes text_bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

// An in-memory stream; text() shows what has been flushed.
class MemStream {
public:
  MemStream() : stream_(open_memstream(&data_, &size_)) {}
  ~MemStream() {
    if (stream_ != nullptr)
      std::fclose(stream_);
    std::free(data_);
  }
  MemStream(const MemStream &) = delete;
  MemStream &operator=(const MemStream &) = delete;
  FILE *get() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return flushed_text();
  }
  // What the stream has flushed so far, without flushing it.
  std::string flushed_text() const { return data_ == nullptr ? std::string() : std::string(data_, size_); }

private:
  char *data_ = nullptr;
  size_t size_ = 0;
  FILE *stream_;
};

// A directory removed with its files at the end of the test.
class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/pelk_runtime_XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~TempDir() {
    if (path_ == "/tmp")
      return;
    std::string command = "rm -rf " + path_;
    if (std::system(command.c_str()) != 0)
      std::perror("rm");
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const char *name) const { return path_ + "/" + name; }
  void write(const char *name, const std::string &text) const {
    FILE *f = std::fopen(file(name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void write(const char *name, const Bytes &bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
  }

private:
  std::string path_;
};

// For state that acts once per process (the home directory, the PATH table, the big-memory switch):
// each death test re-runs the test binary and reaches the statement from a fresh start.
class FreshProcessDeathTest : public testing::Test {
protected:
  void SetUp() override {
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

private:
  std::string saved_style_;
};

} // namespace runtime_test
