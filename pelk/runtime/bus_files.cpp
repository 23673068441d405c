// Channels over files and gzip pipes.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/child_process.h"
#include "pelk/runtime/files.h"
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

// Parts of files not completed yet; whatever ends the process first (a fatal error, a signal that
// exits) takes them away, so only a complete file ever appears under the real name.
std::vector<std::string> open_parts;

void remove_open_parts() {
  for (const std::string &part : open_parts)
    unlink(part.c_str());
  open_parts.clear();
}

void forget_part(const std::string &part) {
  for (size_t i = 0; i < open_parts.size(); ++i)
    if (open_parts[i] == part) {
      open_parts.erase(open_parts.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

} // namespace

RBUS::RBUS(const char *path) : BUS(open(path, O_RDONLY | O_CLOEXEC)) {
  may_write = 0;
  is_file = 1;
  if (fd < 0)
    refuse(*this, path);
}

void RBUS::kill() {
  flush();
  close_descriptors();
}

WBUS::WBUS(const char *path) : BUS(-1), target_(path), part_(std::string(path) + ".part") {
  // The file keeps its content until the part replaces it, so it is checked now, before any work.
  fd = sock = may_replace(path) ? open_private_output(part_.c_str()) : -1;
  if (fd < 0)
    Fatal("Can't open %s !\n", path);
  static const bool registered = std::atexit(remove_open_parts) == 0;
  (void)registered;
  open_parts.push_back(part_);
  if (fchmod(fd, 0700) != 0) {
    std::perror("chmod");
    Erreur("Can't change mode %s !\n", path);
  }
}

void WBUS::kill() {
  if (fd < 0)
    return;
  flush();
  const bool written = fsync(fd) == 0;
  close_descriptors();
  if (!written || std::rename(part_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    unlink(part_.c_str());
    forget_part(part_);
    Fatal("Can't complete %s: %s !\n", target_.c_str(), std::strerror(err));
  }
  forget_part(part_);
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
  // Written where others may plant a link: opened as every file this process writes.
  int file_fd = open_private_output(target.c_str());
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
