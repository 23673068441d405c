// Opening files: "-" for the standard streams, gzip decompression of ".gz" and ".Z" files, the
// choice of the command input.
#pragma once

#include <cstdio>
#include <string>

// The last command file read (at most 254 characters).
extern char last_file_input[255];

// An open stream, never none: mode "r" or "w" with "-" gives the standard input or output; mode "r"
// on a name ending ".gz" or ".Z" reads through gzip. Failure is fatal, unless human_user is set: then
// a new name is asked on the standard input until one opens (fatal at the end of that input).
FILE *ouvrir(const char *name, const char *mode);
// Closes a stream from ouvrir; for a gzip stream waits for gzip and reports its failure. 0 on
// success, -1 otherwise.
int close_ouvrir(FILE *stream);
// dir1/file, else dir2/file; fatal when neither opens.
FILE *try_path(const char *file, const char *dir1, const char *dir2, const char *mode);
// A file this process writes under a name others can reach: opened without following a link,
// created with mode 0600, kept only when it is a regular file of this user, then emptied. -1 after a
// report (a link is named as such) when the file is refused or cannot be opened.
int open_private_output(const char *path);
// A new file beside target, private to this process: target + ".part." and a unique suffix, created
// exclusively with mode 0600; its name is left in part. -1 after a report when it cannot be created.
int create_private_part(const char *target, std::string &part);
// The same checks on what path names now, without creating or emptying anything: true when nothing
// is there or a regular file of this user is; false after the report otherwise.
bool may_replace(const char *path);
// Hands the command input to the server: none or "" for last_file_input, "-" for the standard input.
void read_job(const char *name);
