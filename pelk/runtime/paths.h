// The system's home directory and the PATH search.
#pragma once

// The home directory becomes a copy of path.
void set_path_PELKHOME(const char *path);
// Sets the home directory once, from the program's name (its directory, or the directory where the
// PATH search finds it); does nothing when it is already set. Fatal when no directory follows.
void set_PELKHOME(const char *program);
// The home directory; set_PELKHOME(none), which is fatal, when none is set yet.
const char *get_PELKHOME(void);
// The first "dir/name" over the directories of PATH (in order) that is an executable file, else the
// name itself; a new text (malloc) in every case, none for a null name.
char *which_command(const char *name);
