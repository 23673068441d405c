// Smoke program: both engine builds linked into one process.
#include <cstdio>

extern "C" int Norq_internal_version(void);
extern "C" int Norq_int_internal_version(void);

int main() {
  std::printf("Version Norq/int %d Norq/modp:%d\n", Norq_int_internal_version(), Norq_internal_version());
  return 0;
}
