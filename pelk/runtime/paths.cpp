// Home directory and PATH search.
#include "pelk/runtime/paths.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/messages.h"

namespace {

// Held as a string: no program path is too long for it.
std::string *home = nullptr;

// The PATH table, built by the first search and kept.
std::vector<std::string> *path_table = nullptr;
bool path_set = false;

void build_path_table() {
  if (path_table != nullptr)
    return;
  path_table = new std::vector<std::string>;
  const char *path = std::getenv("PATH");
  path_set = path != nullptr;
  if (!path_set)
    return;
  std::string all = path;
  size_t start = 0;
  for (;;) {
    size_t colon = all.find(':', start);
    path_table->push_back(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
}

// The name without its last component: a trailing '/' alone is removed, otherwise the text after the
// last '/' with it.
std::string directory_of(const std::string &name) {
  size_t last = name.rfind('/');
  return name.substr(0, last);
}

} // namespace

void set_path_PELKHOME(const char *path) {
  delete home;
  home = new std::string(path);
}

void set_PELKHOME(const char *program) {
  if (home != nullptr)
    return;
  if (program != nullptr && program[0] == '/') {
    set_path_PELKHOME(directory_of(program).c_str());
    return;
  }
  if (program != nullptr && std::strchr(program, '/') != nullptr) {
    set_path_PELKHOME(directory_of(program).c_str());
    return;
  }
  if (program != nullptr && program[0] == '~')
    Fatal("Fail to find path in %s [2]\n", program);
  char *found = which_command(program);
  if (found == nullptr)
    Fatal("Cannot find the home directory of Pelk\n");
  if (std::strchr(found, '/') == nullptr)
    Fatal("Fail to find path in %s [3]\n", found);
  set_path_PELKHOME(directory_of(found).c_str());
  std::free(found);
}

const char *get_PELKHOME(void) {
  if (home == nullptr)
    set_PELKHOME(nullptr);
  return home->c_str();
}

char *which_command(const char *name) {
  if (name == nullptr)
    return nullptr;
  build_path_table();
  for (const std::string &dir : *path_table) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return strdup(candidate.c_str());
  }
  return strdup(name);
}
