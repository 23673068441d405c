// Channels over files and gzip pipes.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/child_process.h"
#include "pelk/runtime/messages.h"

namespace {

// The file could not be opened: reported, and the channel is left invalid so that it neither reads
// nor writes anything (least of all the standard streams).
void refuse(BUS &bus, const char *path) {
  std::perror("open");
  Erreur("Can't open %s !\n", path);
  bus.sock = bus.fd = -1;
  bus.valid = 0;
}

int end_gzip(BUS &bus, FILE *&pipe, const char *what, bool reading) {
  if (pipe != nullptr) {
    std::fclose(pipe);
    pipe = nullptr;
  }
  bus.fd = bus.sock = -1;
  bus.valid = 0;
  pid_t child = bus.child;
  bus.child = -1;
  if (child < 0)
    return -1;
  return wait_program(child, what, reading) ? 0 : -1;
}

} // namespace

RBUS::RBUS(const char *path) : BUS(open(path, O_RDONLY | O_CLOEXEC)) {
  may_write = 0;
  if (fd < 0)
    refuse(*this, path);
}

void RBUS::kill() {
  flush();
  close_descriptors();
}

// Truncated: a leftover tail of an older, longer file would be read back as data.
WBUS::WBUS(const char *path) : BUS(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700)) {
  if (fd < 0) {
    refuse(*this, path);
    return;
  }
  if (fchmod(fd, 0700) != 0) {
    std::perror("chmod");
    Erreur("Can't change mode %s !\n", path);
  }
}

void WBUS::kill() {
  flush();
  close_descriptors();
}

RCBUS::RCBUS(const char *path) : BUS(-1), pipe(nullptr) {
  may_write = 0;
  int file_fd = open(path, O_RDONLY | O_CLOEXEC);
  if (file_fd < 0) {
    refuse(*this, path);
    return;
  }
  int ours;
  child = spawn_gzip(true, file_fd, ours);
  close(file_fd);
  if (ours < 0) {
    std::string command = std::string("gzip -cd ") + path;
    Fatal("Can't popen (r) %s\n", command.c_str());
  }
  sock = fd = ours;
  pipe = fdopen(ours, "r");
}

int RCBUS::kill() {
  std::string what = "gzip -cd";
  return end_gzip(*this, pipe, what.c_str(), true);
}

WCBUS::WCBUS(const char *path) : BUS(-1), pipe(nullptr) {
  std::string target = std::string(path) + ".gz";
  int file_fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file_fd < 0) {
    refuse(*this, target.c_str());
    return;
  }
  int ours;
  child = spawn_gzip(false, file_fd, ours);
  close(file_fd);
  if (ours < 0) {
    std::string command = "gzip -c > " + target;
    Fatal("Can't popen (w) %s\n", command.c_str());
  }
  sock = fd = ours;
  pipe = fdopen(ours, "w");
}

int WCBUS::kill() {
  flush();
  return end_gzip(*this, pipe, "gzip -c", false);
}
