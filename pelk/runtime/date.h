// Process size and the date line of the memory messages.
#pragma once

#include <cstdio>

// Size of this process in KiB (pages of 4 KiB from /proc/<pid>/statm); 0 when it cannot be read.
long processSize(void);
// Local date and time as "%a %b %e %H:%M:%S", no newline.
void show_date(FILE *stream);
