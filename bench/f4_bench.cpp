// Timed runs of the modular F4 engine on cyclic-n, katsura-n and systems read from files.
//
//   f4_bench [-p prime] [-r repeat] [-v] [-i max_index] system...
//
// A system is cyclicN, katsuraN, or the name of a file whose first line lists the variables and whose
// further lines hold one polynomial each. For each system the program prints the CPU seconds of the
// groebner call (best of the repeats), the wall seconds, the basis size and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/norq.h"
#include "tests/support/poly_builder.h"

namespace {

bool verbose = false;

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

bool load(const std::string &name, poly_builder::System *s) {
  std::string error;
  if (poly_builder::named_system(name, s, &error))
    return true;
  std::fprintf(stderr, "f4_bench: %s\n", error.c_str());
  return false;
}

} // namespace

extern "C" {
void info_Maple(const char *text) {
  if (verbose)
    std::fputs(text, stderr);
}
}

int main(int argc, char **argv) {
  uint32_t prime = 65521;
  int repeat = 1;
  int32_t index = 0;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
      prime = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-r") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-i") && i + 1 < argc)
      index = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-v"))
      verbose = true;
    else
      names.push_back(argv[i]);
  }
  if (names.empty()) {
    std::fprintf(stderr,
                 "usage: %s [-p prime] [-r repeat] [-v] [-i max_index] system...\n"
                 "  system: cyclicN, katsuraN or a file (variables, then one polynomial per line)\n",
                 argv[0]);
    return 2;
  }
  std::printf("%-16s %10s %10s %8s %10s\n", "system", "cpu_s", "wall_s", "basis", "peak_MiB");
  for (const std::string &name : names) {
    poly_builder::System s;
    if (!load(name, &s))
      return 1;
    double best_cpu = 1e300, best_wall = 1e300;
    int count = 0;
    for (int r = 0; r < repeat; ++r) {
      poly_builder::start_modp_run(prime, s.vars, 0, verbose);
      std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
      std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
      sNORQ_Comp_Desc desc{1, 0, 0, 0, index, 0, 0};
      double cpu = 0;
      const auto t0 = std::chrono::steady_clock::now();
      count = Norq_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0, &cpu,
                            0, -1, 0, &desc);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best_cpu = std::min(best_cpu, cpu);
      best_wall = std::min(best_wall, wall);
      Norq_reset_memory();
    }
    std::printf("%-16s %10.3f %10.3f %8d %10.1f\n", name.c_str(), best_cpu, best_wall, count,
                static_cast<double>(peak_kib()) / 1024.0);
    std::fflush(stdout);
  }
  return 0;
}
