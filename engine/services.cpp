// Small services of the engine: CPU time, files and gzip pipes, memory figures, zone lookup, pause.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/zones.h"

namespace NORQ_NS {

namespace {

// A stream over a gzip child: closing it must reap the child and look at its status.
struct GzipPipe {
  FILE *stream;
  pid_t pid;
  bool reading;
  std::string name;
};
std::vector<GzipPipe> gzip_pipes;

bool ends_with(const char *name, const char *suffix) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// Makes fd the child's descriptor target (dup2 keeps close-on-exec when both are the same).
void move_fd(int fd, int target) {
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

// Runs gzip without a shell: reading decompresses name into our pipe; writing compresses our pipe into
// name, which we open ourselves (appending adds a new gzip member). Null when anything fails here; a
// gzip that fails later is reported when the stream is closed.
FILE *spawn_gzip(const char *name, bool reading, bool append) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return nullptr;
  int file_fd = -1;
  if (!reading) {
    file_fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (file_fd < 0) {
      close(fds[0]);
      close(fds[1]);
      return nullptr;
    }
  }
  char gzip[] = "gzip";
  char decompress[] = "-cd";
  char compress[] = "-c";
  char end_of_options[] = "--";
  char *argv[] = {gzip, reading ? decompress : compress, reading ? end_of_options : nullptr,
                  reading ? const_cast<char *>(name) : nullptr, nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    if (reading) {
      move_fd(fds[1], STDOUT_FILENO);
    } else {
      move_fd(fds[0], STDIN_FILENO);
      move_fd(file_fd, STDOUT_FILENO);
    }
    execvp(gzip, argv);
    _exit(127);
  }
  int ours = reading ? fds[0] : fds[1];
  close(reading ? fds[1] : fds[0]);
  if (file_fd >= 0)
    close(file_fd);
  FILE *stream = pid > 0 ? fdopen(ours, reading ? "r" : "w") : nullptr;
  if (stream == nullptr) {
    close(ours);
    if (pid > 0)
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    return nullptr;
  }
  gzip_pipes.push_back({stream, pid, reading, name});
  return stream;
}

} // namespace

extern "C" {

double NQ(cpu)(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int NQ(attendre1)(void) { return 1; }

int NQ(attendre)(void) {
  NQ(Stderr)("Attendre\n");
  int r;
  // Lasts until the process is stopped from outside; sleeping keeps the pause off the CPU.
  while ((r = NQ(attendre1)()) > 0)
    sleep(1);
  return r;
}

void NQ(rechercher_pointer)(const void *p) {
  const char *address = static_cast<const char *>(p);
  const ZoneSlot *slots[3] = {&zone_cur, &zone_2, &zone_3};
  for (const ZoneSlot *zone : slots) {
    if (zone->all_garbages == nullptr || zone->zone_memory_size == nullptr)
      continue;
    for (int32_t i = 0; i < zone->cur_garbages; ++i) {
      const char *start = zone->all_garbages[i];
      if (start != nullptr && address >= start && address < start + zone->zone_memory_size[i])
        NQ(Stderr)("find pointer in zone Z%d at slot %d ", zone->cur_id_garbage, i + 1);
    }
  }
  NQ(Stderr)(" [Z%d Z%d", zone_cur.cur_id_garbage, zone_2.cur_id_garbage);
  NQ(Stderr)(" Z%d", zone_3.cur_id_garbage);
  NQ(Stderr)("]\n");
}

FILE *NQ(ouvrir)(const char *name, const char *mode) {
  bool reading = mode[0] == 'r';
  if (reading && std::strcmp(name, "-") == 0)
    return stdin;
  if (ends_with(name, ".gz") || ends_with(name, ".Z")) {
    FILE *stream = spawn_gzip(name, reading, mode[0] == 'a');
    if (stream == nullptr) {
      std::string command = std::string(reading ? "gzip -cd " : "gzip -c > ") + name;
      if (reading)
        NQ(Fatal)("Can't popen (r) %s\n", command.c_str());
      else
        NQ(Fatal)("Can't popen (w) %s\n", command.c_str());
    }
    return stream;
  }
  FILE *stream = std::fopen(name, mode);
  if (stream == nullptr)
    NQ(Fatal)("Can't open %s%s", name, "\n");
  return stream;
}

int NQ(fermer)(FILE *stream) {
  if (stream == nullptr)
    return -1;
  if (stream == stdin || stream == stdout || stream == stderr)
    return std::fflush(stream) == 0 ? 0 : -1;
  for (size_t i = 0; i < gzip_pipes.size(); ++i) {
    if (gzip_pipes[i].stream != stream)
      continue;
    GzipPipe pipe = gzip_pipes[i];
    gzip_pipes.erase(gzip_pipes.begin() + static_cast<std::ptrdiff_t>(i));
    int closed = std::fclose(stream);
    int status = 0;
    while (waitpid(pipe.pid, &status, 0) < 0) {
      if (errno != EINTR)
        return -1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      return closed == 0 ? 0 : -1;
    // A reader that stops early ends gzip with a broken pipe; that is no failure.
    if (pipe.reading && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
      return closed == 0 ? 0 : -1;
    if (WIFEXITED(status))
      NQ(Stderr)("gzip ended with status %d on %s\n", WEXITSTATUS(status), pipe.name.c_str());
    else
      NQ(Stderr)("gzip ended by signal %d on %s\n", WTERMSIG(status), pipe.name.c_str());
    return -1;
  }
  return std::fclose(stream) == 0 ? 0 : -1;
}

void NQ(memory_state)(const char *name) {
  static bool header_written = false;
  bool to_stderr = std::strcmp(name, "-") == 0;
  if (!header_written) {
    header_written = true;
    const char *header = "#C\tSIZE\tRES\tSHAR\tTRS\tLRS\tDRS\tDT\n";
    if (to_stderr) {
      std::fputs(header, NQ(stderr));
    } else {
      FILE *f = NQ(ouvrir)(name, "a");
      std::fputs(header, f);
      NQ(fermer)(f);
    }
  }
  // Figures that cannot be read stay 0.
  int v[7] = {0, 0, 0, 0, 0, 0, 0};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(getpid()));
  if (FILE *statm = std::fopen(path, "r")) {
    int read = std::fscanf(statm, "%d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    (void)read;
    std::fclose(statm);
  }
  unsigned kib[7];
  for (int i = 0; i < 7; ++i)
    kib[i] = static_cast<unsigned>(v[i]) * 4u;
  FILE *out = to_stderr ? NQ(stderr) : NQ(ouvrir)(name, "a");
  std::fprintf(out, "#C\t%u\t%u\t%u\t%u\t%u\t%u\t%u\n", kib[0], kib[1], kib[2], kib[3], kib[4], kib[5],
               kib[6]);
  if (!to_stderr)
    NQ(fermer)(out);
}

} // extern "C"

} // namespace NORQ_NS
