// Process size and date.
#include "pelk/runtime/date.h"

#include <ctime>
#include <unistd.h>

// The first field of statm is the total virtual size in pages, resident or not: 250 pages give
// 1000.
long processSize(void) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(getpid()));
  FILE *statm = std::fopen(path, "r");
  if (statm == nullptr)
    return 0;
  long pages = 0;
  if (std::fscanf(statm, "%ld", &pages) != 1)
    pages = 0;
  std::fclose(statm);
  return pages * 4;
}

void show_date(FILE *stream) {
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[1000];
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so nothing is
  // written then.
  if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S", &local) > 0 && stream != nullptr)
    std::fputs(text, stream);
}
