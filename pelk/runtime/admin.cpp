// Runtime start-up.
#include "pelk/runtime/admin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <unistd.h>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

namespace {

// Start-up fills the process-wide job name, input file name, epsilon and host name. The two names
// held by pointer live in buffers that are allocated on first use and rewritten later, so pointers
// handed out earlier stay valid when init_admin runs again.
constexpr unsigned NAME_SIZE = 255;
// Room for any canonical host name.
constexpr unsigned HOST_SIZE = NI_MAXHOST;

// A buffer of the long-lived source, taken once and written again by later calls.
char *long_lived_text(char *&buffer, unsigned size, const char *text) {
  if (buffer == nullptr) {
    buffer = static_cast<char *>(internal_Pelk_malloc(size));
    if (buffer == nullptr)
      Fatal("No memory for a name of %u bytes\n", size);
  }
  // Longer text is cut to size - 1 characters, 254 for a job name.
  std::snprintf(buffer, size, "%s", text);
  return buffer;
}

char *job_buffer = nullptr;
char *host_buffer = nullptr;

// The official name of this host, or "localhost".
char *official_host_name() {
  char name[256];
  if (gethostname(name, sizeof name) != 0)
    return long_lived_text(host_buffer, HOST_SIZE, "localhost");
  // gethostname may leave a truncated name without its terminator.
  name[sizeof name - 1] = '\0';
  struct addrinfo hints = {};
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr || found->ai_canonname == nullptr) {
    if (found != nullptr)
      freeaddrinfo(found);
    return long_lived_text(host_buffer, HOST_SIZE, "localhost");
  }
  // The canonical name belongs to the list, so it is copied before freeaddrinfo releases it.
  char *copy = long_lived_text(host_buffer, HOST_SIZE, found->ai_canonname);
  freeaddrinfo(found);
  return copy;
}

} // namespace

void init_admin(void) {
  job_name = long_lived_text(job_buffer, NAME_SIZE, default_job);
  std::snprintf(last_file_input, sizeof last_file_input, "%s", "pelk.input");
  if (const char *text = std::getenv("PELKEPSILON")) {
    // Text after the number is ignored, and text without a number sets epsilon to 0.
    epsilon = std::strtold(text, nullptr);
    Stderr("Change epsilon by PELKEPSILON: %f !\n", static_cast<double>(epsilon));
  }
  host_name = official_host_name();
}
