// ouvrir and the command input.
#include "pelk/runtime/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/child_process.h"
#include "pelk/runtime/hooks.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

char last_file_input[255] = "";

namespace {

struct GzipStream {
  FILE *stream;
  pid_t pid;
  std::string name;
};
std::vector<GzipStream> gzip_streams;

bool ends_with(const char *name, const char *suffix) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// gzip -cd reading the file from its standard input, so the name never reaches a command line. Null
// when the file does not open (gzip is not started then) or gzip cannot be started.
FILE *open_gzip_reader(const char *name) {
  int file_fd = open(name, O_RDONLY | O_CLOEXEC);
  if (file_fd < 0)
    return nullptr;
  int ours;
  pid_t pid = spawn_gzip(true, file_fd, ours);
  int err = errno;
  close(file_fd);
  FILE *stream = pid > 0 ? fdopen(ours, "r") : nullptr;
  if (stream == nullptr) {
    if (ours >= 0)
      close(ours);
    if (pid > 0)
      wait_program(pid, "gzip", true);
    errno = err;
    return nullptr;
  }
  gzip_streams.push_back({stream, pid, name});
  return stream;
}

// Reads one word of at most 199 characters from the standard input; false at its end.
bool ask_name(std::string &answer) {
  char word[200];
  if (std::scanf("%199s", word) != 1)
    return false;
  answer = word;
  return true;
}

// The checks of a writer's descriptor: a regular file of this user. Closes fd and reports otherwise.
bool owned_regular_file(int fd, const char *path) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    return true;
  Erreur("Refused to write %s: not a regular file owned by this user\n", path);
  close(fd);
  return false;
}

// O_NONBLOCK: a FIFO planted at the name must not hold the open until a reader comes.
// absent: nothing is at the name (reported only when flags create).
int open_for_check(const char *path, int flags, bool &absent) {
  const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | flags, 0600);
  absent = fd < 0 && errno == ENOENT;
  if (fd >= 0)
    return fd;
  if (errno == ELOOP)
    Erreur("Refused to write %s: it is a symbolic link\n", path);
  else if (errno != ENOENT || (flags & O_CREAT) != 0)
    Erreur("Cannot open %s for writing: %s\n", path, std::strerror(errno));
  return -1;
}

} // namespace

int open_private_output(const char *path) {
  bool absent;
  const int fd = open_for_check(path, O_CREAT, absent);
  if (fd < 0 || !owned_regular_file(fd, path))
    return -1;
  if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
    Erreur("Cannot open %s for writing: %s\n", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

int create_private_part(const char *target, std::string &part) {
  part = std::string(target) + ".part.XXXXXX";
  // Created exclusively under a name no other run can hold: a link or another run's part is never
  // opened, and removing this part never removes anyone else's.
  const int fd = mkostemp(part.data(), O_CLOEXEC);
  if (fd < 0)
    Erreur("Cannot create a file beside %s: %s\n", target, std::strerror(errno));
  return fd;
}

bool may_replace(const char *path) {
  bool absent;
  const int fd = open_for_check(path, 0, absent);
  if (fd < 0)
    return absent;
  if (!owned_regular_file(fd, path))
    return false;
  close(fd);
  return true;
}

FILE *ouvrir(const char *name, const char *mode) {
  if (std::strcmp(name, "-") == 0) {
    if (mode[0] == 'r')
      return stdin;
    if (mode[0] == 'w')
      return stdout;
  }
  FILE *stream;
  if (std::strcmp(mode, "r") == 0 && (ends_with(name, ".gz") || ends_with(name, ".Z")))
    stream = open_gzip_reader(name);
  else
    stream = std::fopen(name, mode);
  if (stream != nullptr)
    return stream;
  if (!human_user) {
    Perror("fopen(%s,%s)", name, mode);
    Fatal("Fichier %s non ouvrable !\n", name);
  }
  std::string current = name;
  for (;;) {
    Perror("fopen(%s,%s)", current.c_str(), mode);
    if (mode[0] == 'r')
      Output("Je ne peux pas trouver %s !\n", current.c_str());
    else if (mode[0] == 'w')
      Output("Je ne peux pas ouvrir %s !\n", current.c_str());
    else
      Output("Fichier %s non ouvrable !\n", current.c_str());
    Output("Entrer un nouveau nom: ");
    // Nobody is left to answer: asking again would loop for ever.
    if (!ask_name(current))
      Fatal("Fichier %s non ouvrable !\n", name);
    stream = std::fopen(current.c_str(), mode);
    if (stream != nullptr)
      return stream;
  }
}

int close_ouvrir(FILE *stream) {
  if (stream == nullptr)
    return -1;
  if (stream == stdin || stream == stdout || stream == stderr)
    return std::fflush(stream) == 0 ? 0 : -1;
  for (size_t i = 0; i < gzip_streams.size(); ++i) {
    if (gzip_streams[i].stream != stream)
      continue;
    GzipStream g = gzip_streams[i];
    gzip_streams.erase(gzip_streams.begin() + static_cast<std::ptrdiff_t>(i));
    int closed = std::fclose(stream);
    std::string what = "gzip -cd " + g.name;
    bool ok = wait_program(g.pid, what.c_str(), true);
    return ok && closed == 0 ? 0 : -1;
  }
  return std::fclose(stream) == 0 ? 0 : -1;
}

FILE *try_path(const char *file, const char *dir1, const char *dir2, const char *mode) {
  for (const char *dir : {dir1, dir2}) {
    if (dir == nullptr)
      continue;
    std::string path = std::string(dir) + "/" + file;
    if (FILE *stream = std::fopen(path.c_str(), mode))
      return stream;
  }
  Fatal("Cannot open %s !\n", file);
}

void read_job(const char *name) {
  FILE *stream = nullptr;
  if (name == nullptr || name[0] == '\0') {
    stream = ouvrir(last_file_input, "r");
  } else if (std::strcmp(name, "-") == 0) {
    stream = stdin;
  } else {
    if (std::strlen(name) >= sizeof last_file_input)
      Fatal("Name of the input file too long (at most %zu characters): %s\n", sizeof last_file_input - 1,
            name);
    stream = ouvrir(name, "r");
    if (stream != nullptr)
      std::strcpy(last_file_input, name);
  }
  if (stream == nullptr) {
    Erreur(")read ne peut ouvrir %s !\n", name != nullptr ? name : "");
    return;
  }
  int previous = Pelk_int_read_from_string;
  Pelk_int_read_from_string = 0;
  Pelk_int_switch_buffer(stream, interactive, previous);
}
