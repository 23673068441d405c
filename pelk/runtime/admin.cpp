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

constexpr unsigned NAME_SIZE = 255;

char *long_lived_copy(const char *text, unsigned size) {
  char *copy = static_cast<char *>(internal_Pelk_malloc(size));
  if (copy == nullptr)
    Fatal("No memory for a name of %u bytes\n", size);
  std::snprintf(copy, size, "%s", text);
  return copy;
}

// The official name of this host, or "localhost".
char *official_host_name() {
  char name[256];
  if (gethostname(name, sizeof name) != 0)
    return long_lived_copy("localhost", 10);
  name[sizeof name - 1] = '\0';
  struct addrinfo hints = {};
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr || found->ai_canonname == nullptr) {
    if (found != nullptr)
      freeaddrinfo(found);
    return long_lived_copy("localhost", 10);
  }
  char *copy = long_lived_copy(found->ai_canonname, static_cast<unsigned>(std::strlen(found->ai_canonname)) + 1);
  freeaddrinfo(found);
  return copy;
}

} // namespace

void init_admin(void) {
  job_name = long_lived_copy(default_job, NAME_SIZE);
  std::snprintf(last_file_input, sizeof last_file_input, "%s", "pelk.input");
  if (const char *text = std::getenv("PELKEPSILON")) {
    epsilon = std::strtold(text, nullptr);
    Stderr("Change epsilon by PELKEPSILON: %f !\n", static_cast<double>(epsilon));
  }
  host_name = official_host_name();
}
