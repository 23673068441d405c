// Help texts of the server, shown through a pager, and the pager itself.
#pragma once

#include <cstdio>

#include "pelk/runtime/build.h"

namespace PELK_SERVER_NS {

// Starts the first pager found (less, more, /usr/bin/less, /usr/bin/more) and returns the stream
// that feeds it; none found is fatal. While the pager runs, SIGPIPE is ignored, so that a pager
// left early does not end the process.
FILE *more_pipe();
// Closes the pager's stream, waits for it, and puts the previous SIGPIPE action back.
void close_pipe();
// The same with a chosen candidate list (a bare name is searched on PATH).
FILE *start_pager(const char *const *candidates, int count);

// "-help": warning on the log stream, version lines and usage through the pager.
void show_help();
// "-help-protocol": the description of the text input format.
void show_help_protocol();
// "-help-output": the legend of the progress symbols.
void show_help_output();

} // namespace PELK_SERVER_NS
