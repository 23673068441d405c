// Child processes started without a shell, from an argument vector: gzip pipes, launched servers.
#pragma once

#include <sys/types.h>

// Starts argv[0] (searched in PATH when it has no '/'), its standard input, output and error
// replaced by the given descriptors (-1 keeps ours). Returns the pid; -1 with errno set when the
// fork or the exec failed (the child reports a failed exec before it ends).
pid_t spawn_program(char *const argv[], int in_fd, int out_fd, int err_fd);

// Runs argv to its end with standard input from /dev/null and says nothing: its exit status, or -1
// when it could not be started or a signal ended it.
int run_program(char *const argv[]);

// gzip between a file descriptor and a new pipe: reading decompresses file_fd into the pipe, writing
// compresses the pipe into file_fd. Our end of the pipe goes to our_end (close-on-exec); returns
// gzip's pid, or -1 when it could not be started. The file name never reaches a command line.
pid_t spawn_gzip(bool reading, int file_fd, int &our_end);

// Waits for the child; true when it exited with status 0, or, when broken_pipe_ok, was ended by a
// broken pipe (a reader that stopped early). Any other end is reported with Erreur, naming `what`.
bool wait_program(pid_t pid, const char *what, bool broken_pipe_ok);

// The child has ended (it is then reaped); false while it runs.
bool program_ended(pid_t pid);
