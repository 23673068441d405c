// fork/exec with a report of a failed exec through a close-on-exec pipe.
#include "pelk/runtime/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pelk/runtime/messages.h"

namespace {

// Makes fd the child's descriptor target; dup2 onto itself would keep close-on-exec.
void move_fd(int fd, int target) {
  // A negative descriptor leaves the child with the stream it inherited, as run_program does for
  // output and errors.
  if (fd < 0)
    return;
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

} // namespace

pid_t spawn_program(char *const argv[], int in_fd, int out_fd, int err_fd) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return -1;
  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    errno = err;
    return -1;
  }
  if (child == 0) {
    move_fd(in_fd, STDIN_FILENO);
    move_fd(out_fd, STDOUT_FILENO);
    move_fd(err_fd, STDERR_FILENO);
    execvp(argv[0], argv);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    // _exit skips the atexit handlers copied from the parent; with exit, remove_open_parts would
    // delete the parts the parent is still writing.
    _exit(127);
  }
  // While the parent held this write end, the read below could never see the end of the pipe.
  close(report[1]);
  int err = 0;
  ssize_t r;
  do
    r = read(report[0], &err, sizeof err);
  while (r < 0 && errno == EINTR);
  close(report[0]);
  // A successful exec closes the pipe and the read gives 0; a full int is the errno of a failed
  // exec, and that child is reaped here.
  if (r == static_cast<ssize_t>(sizeof err)) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = err;
    return -1;
  }
  return child;
}

int run_program(char *const argv[]) {
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t child = spawn_program(argv, null_fd, -1, -1);
  if (null_fd >= 0)
    close(null_fd);
  if (child < 0)
    return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  // A program ended by a signal gives -1, like one that could not start; exec failure never shows
  // as 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t spawn_gzip(bool reading, int file_fd, int &our_end) {
  our_end = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return -1;
  char gzip[] = "gzip", decompress[] = "-cd", compress[] = "-c";
  char *argv[] = {gzip, reading ? decompress : compress, nullptr};
  pid_t child = reading ? spawn_program(argv, file_fd, fds[1], -1) : spawn_program(argv, fds[0], file_fd, -1);
  int err = errno;
  // Once gzip holds its own copy, ours must go: when reading, the end of input comes only after
  // every write end is closed.
  close(reading ? fds[1] : fds[0]);
  int ours = reading ? fds[0] : fds[1];
  if (child < 0) {
    close(ours);
    errno = err;
    return -1;
  }
  our_end = ours;
  return child;
}

bool wait_program(pid_t pid, const char *what, bool broken_pipe_ok) {
  if (pid <= 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Erreur("Can't wait for %s\n", what);
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return true;
  // A reader that closes before the end of the data makes gzip die of SIGPIPE, which is no
  // failure.
  if (broken_pipe_ok && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
    return true;
  if (WIFEXITED(status))
    Erreur("%s ended with status %d\n", what, WEXITSTATUS(status));
  else
    Erreur("%s ended by signal %d\n", what, WTERMSIG(status));
  return false;
}

bool program_ended(pid_t pid) {
  if (pid <= 0)
    return true;
  int status;
  pid_t r;
  do
    r = waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  // 0 means still running. A true answer may have reaped the child, so its status is gone for a
  // later wait_program.
  return r != 0;
}
