// Channels over files and gzip pipes.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <csignal>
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

// Parts of files not completed yet, with the file each is to replace; whatever ends the process
// first (a fatal error, a signal that exits) takes them away, so only a complete file ever appears
// under the real name. A signal handler reads the list: it only changes with those signals held.
struct OpenPart {
  std::string part, target;
};
std::vector<OpenPart> open_parts;

void remove_open_parts() {
  for (const OpenPart &p : open_parts)
    unlink(p.part.c_str());
  open_parts.clear();
}

void forget_part(const std::string &part) {
  for (size_t i = 0; i < open_parts.size(); ++i)
    if (open_parts[i].part == part) {
      open_parts.erase(open_parts.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Holds the signals that end a run for as long as it lives: a file is then either still to be
// written (and its part in the list) or complete under its name, never between the two.
class Ending_signals_held {
public:
  Ending_signals_held() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
      sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, &before_);
  }
  ~Ending_signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  Ending_signals_held(const Ending_signals_held &) = delete;
  Ending_signals_held &operator=(const Ending_signals_held &) = delete;

private:
  sigset_t before_;
};

// A part of this run's own beside target, listed for removal at exit; -1 when target may not be
// replaced or no part can be created. The file keeps its content until the part replaces it, so it is
// checked now, before any work.
int open_part(const std::string &target, std::string &part) {
  static const bool registered = std::atexit(remove_open_parts) == 0;
  (void)registered;
  const Ending_signals_held held;
  const int fd = may_replace(target.c_str()) ? create_private_part(target.c_str(), part) : -1;
  if (fd >= 0)
    open_parts.push_back({part, target});
  return fd;
}

// Renames the part over target when complete (else removes it) and unlists it; 0, or the error.
int close_part(const std::string &part, const std::string &target, bool complete) {
  const Ending_signals_held held;
  int err = 0;
  if (complete && std::rename(part.c_str(), target.c_str()) != 0)
    err = errno;
  if (!complete || err != 0)
    unlink(part.c_str());
  forget_part(part);
  return err;
}

} // namespace

RBUS::RBUS(const char *path) : BUS(open(path, O_RDONLY | O_CLOEXEC)) {
  may_write = 0;
  is_file = 1;
  // Every reader of a protocol file needs all of it: a missing one must not read as an empty one.
  if (fd < 0)
    Fatal("Can't read %s: %s\n", path, std::strerror(errno));
}

void RBUS::kill() {
  flush();
  close_descriptors();
}

WBUS::WBUS(const char *path) : BUS(-1), target_(path) {
  fd = sock = open_part(target_, part_);
  if (fd < 0)
    Fatal("Can't open %s !\n", path);
  if (fchmod(fd, 0700) != 0) {
    std::perror("chmod");
    Erreur("Can't change mode %s !\n", path);
  }
}

void WBUS::kill() {
  if (fd < 0)
    return;
  // Held from the flush to the rename: a signal finds the part either unwritten or in place.
  const Ending_signals_held held;
  flush();
  int err = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && err == 0)
    err = errno;
  fd = sock = -1;
  valid = 0;
  const int renamed = close_part(part_, target_, err == 0);
  if (err == 0)
    err = renamed;
  if (err != 0)
    Fatal("Can't complete %s: %s !\n", target_.c_str(), std::strerror(err));
}

const char *unfinished_file() { return open_parts.empty() ? nullptr : open_parts.front().target.c_str(); }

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
  // A record asked for and not written is a lost result.
  if (file_fd < 0)
    Fatal("Can't write %s !\n", target.c_str());
  start_gzip(file_fd, target);
}

WCBUS::WCBUS(const char *path, Replacing) : BUS(-1), pipe(nullptr), target_(std::string(path) + ".gz") {
  const int file_fd = open_part(target_, part_);
  if (file_fd < 0)
    Fatal("Can't write %s !\n", target_.c_str());
  start_gzip(file_fd, target_);
}

void WCBUS::start_gzip(int file_fd, const std::string &target) {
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

bool WCBUS::commit(bool complete) {
  if (part_.empty())
    return false;
  const bool done = close_part(part_, target_, complete) == 0 && complete;
  part_.clear();
  return done;
}

int WCBUS::kill() {
  flush();
  return end_gzip(*this, pipe, "gzip -c", false);
}
