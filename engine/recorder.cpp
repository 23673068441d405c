// Call recorder: the source lines that replay each recorded entry point, appended to the build's record
// file.
#include "engine/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/inputs.h"
#include "engine/messages.h"

namespace NORQ_NS {

int libmode_record = 0;
const char *record_directory = "/tmp/";

namespace {

FILE *record_file = nullptr;
int init_record_file = 0;
// Current record file, or the last one closed.
std::string record_name;
// A write error is reported once per record file.
bool write_error_reported = false;

// Line buffer of a formatted record line, terminator included.
constexpr int record_buffer_size = 65526;

constexpr const char *record_prefix = Traits::is_int ? "norq_record_" : "norq_record_modp_";
constexpr const char *libmode_line = Traits::is_int ? "#define LIBMODE 2\n" : "#define LIBMODE 1\n";

// Record file in the working directory when none can be created in the record directory.
constexpr const char *fallback_record_name = "norqrecord";

// Fresh suffixes tried after a name that exists already.
constexpr int max_name_suffix = 1000;

void report_write_error(int error) {
  if (write_error_reported)
    return;
  write_error_reported = true;
  NQ(Stderr)("Cannot write the record file %s: %s\n", record_name.c_str(), std::strerror(error));
}

void put(const char *text, size_t n) {
  if (record_file == nullptr || n == 0)
    return;
  if (std::fwrite(text, 1, n, record_file) != n)
    report_write_error(errno);
}

void put(const char *text) { put(text, std::strlen(text)); }

// Creates a record file readable by its owner only, without following a link and without replacing
// anything: the name first, then the name with "_2", "_3", ... Null when no name can be created.
FILE *create_exclusive(const std::string &base) {
  for (int k = 1; k <= max_name_suffix; ++k) {
    std::string name = base;
    if (k > 1)
      name += "_" + std::to_string(k);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return nullptr;
    }
    FILE *stream = fdopen(fd, "w");
    if (stream == nullptr) {
      close(fd);
      unlink(name.c_str());
      return nullptr;
    }
    record_name = name;
    return stream;
  }
  return nullptr;
}

void open_record_file() {
  if (record_file != nullptr)
    return;
  write_error_reported = false;
  char stamped[256];
  NQ(file_name_stamp)(record_directory, stamped, 255);
  record_file = create_exclusive(stamped);
  // The working directory may be shared as well: the fallback is created with the same care.
  if (record_file == nullptr)
    record_file = create_exclusive(fallback_record_name);
  if (record_file == nullptr)
    NQ(Fatal)("Can't open %s%s", fallback_record_name, "\n");
  init_record_file = 1;
  put(libmode_line);
  put("#include \"call_norq.h\"\n\n");
  put("#define Norq_MAXI_BASE 100000\n\n");
  put("static Dpol base[Norq_MAXI_BASE];\nstatic I32 global_nb=-1;\n");
  put("static Dpol resultat[Norq_MAXI_BASE];\n\n");
  put("int main(int argc,char**argv)\n{\n  int want_display=((argc>1) ? atoi(argv[1]) : 0);\n  int "
      "pas0=((argc>2) ? atoi(argv[2]) : 8);\n  int bk0=((argc>3) ? atoi(argv[3]) : 0);\n  Dpol_INT prev;\n  "
      "double t0;  global_nb=0;\n");
}

void flush_record_file() {
  if (record_file != nullptr && std::fflush(record_file) != 0)
    report_write_error(errno);
}

void close_record_file() {
  if (record_file != nullptr) {
    put("  exit(0);\n}\n");
    if (std::fflush(record_file) != 0)
      report_write_error(errno);
    int error = std::ferror(record_file) ? EIO : 0;
    if (NQ(fermer)(record_file) != 0 && error == 0)
      error = errno != 0 ? errno : EIO;
    if (error != 0)
      report_write_error(error);
  }
  record_file = nullptr;
  init_record_file = 0;
}

// Writes text as a C string literal that reads back as the same bytes; a null pointer is written 0.
// Only printable characters other than quote, backslash and question mark (trigraphs) go out as they are.
void put_string_literal(const char *text) {
  open_record_file();
  if (text == nullptr) {
    put("0");
    return;
  }
  std::string literal = "\"";
  for (const char *c = text; *c != '\0'; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\' || u == '?') {
      literal += '\\';
      literal += static_cast<char>(u);
    } else if (u >= 0x20 && u < 0x7f) {
      literal += static_cast<char>(u);
    } else {
      // Three octal digits, so that a following digit never joins the escape.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", u);
      literal += escape;
    }
  }
  literal += '"';
  put(literal.c_str(), literal.size());
}

// The name of a polynomial argument in the record.
const char *poly_name(const void *p) { return p != nullptr ? "prev" : "0"; }

// Writes "{" then the values as a signed list, for an array declaration of count entries; an empty list
// declares one unused entry so that the program stays valid. The caller has checked that values holds
// count entries when count is not 0.
void put_int_array(const char *declaration, const int32_t *values, uint32_t count) {
  if (count == 0) {
    NQ(record)("  {\n    %s[1]={0", declaration);
    return;
  }
  NQ(record)("  {\n    %s[%u]={%d", declaration, count, values[0]);
  for (uint32_t k = 1; k < count; ++k)
    NQ(record)(",%d", values[k]);
}

// Prints the results of the replayed call when the recorded program is asked to display them.
void put_display_block() {
  record1("    if (want_display)\n      {\n\tint i;\n\tfprintf(stderr,\"[\\n\");\n\tfor(i=0;i<nb;i++)\n\t  "
          "{\n\t    ");
  record1(Traits::is_int ? "see_Dpol_INT(resultat[i]);" : "NORQ(see_Dpol)(resultat[i]);");
  record1(
      "\n\t    if (i<(nb-1))\n\t      fprintf(stderr,\",\");\n\t  }\n\tfprintf(stderr,\"]\\n\");\n      }\n");
}

} // namespace

extern "C" {

char *NQ(file_name_stamp)(const char *directory, char *out, size_t size) {
  if (out == nullptr || size == 0)
    return out;
  char stamp[128];
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (std::strftime(stamp, sizeof stamp, "%a_%e_%b_%Hh_%Mm_%Ss", &local) == 0)
    stamp[0] = '\0';
  std::snprintf(out, size, "%s%s%s", directory != nullptr ? directory : "", record_prefix, stamp);
  return out;
}

void NQ(record)(const char *format, ...) {
  if (std::strcmp(format, "close") == 0) {
    close_record_file();
    return;
  }
  if (std::strcmp(format, "flush") == 0) {
    flush_record_file();
    return;
  }
  open_record_file();
  char buffer[record_buffer_size];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > record_buffer_size - 1)
    NQ(Fatal)("Size of buf for record too small!\n");
  if (n > 0)
    put(buffer, static_cast<size_t>(n));
}

} // extern "C"

void record1(const char *text) {
  open_record_file();
  put(text);
}

const char *record_file_name() { return record_name.c_str(); }

void record_fatal() { close_record_file(); }

void record_init_urgent(uint32_t coeff_bytes, uint32_t expo_bytes, const char *ordering, uint32_t capacity) {
  if (!libmode_record)
    return;
  NQ(record)("  NORQ(init_urgent)(%u,%u,", coeff_bytes, expo_bytes);
  put_string_literal(ordering);
  NQ(record)(",%u,0);\n", capacity);
  NQ(record)("flush");
}

void record_init(uint32_t first_flag, uint32_t pipe2_flag, uint32_t chinese_only) {
  if (!libmode_record)
    return;
  NQ(record)
  ("  NORQ(init)(%d,%d,%d,log_output);\n", static_cast<int>(first_flag), static_cast<int>(pipe2_flag),
   static_cast<int>(chinese_only));
}

#if NORQ_INT
void record_reset_coeffs(uint32_t primes_per_batch) {
  if (!libmode_record)
    return;
  NQ(record)("  NORQ(reset_coeffs)(%u);\n", primes_per_batch);
}
#else
void record_reset_coeffs(uint32_t count, const uint32_t *primes) {
  if (!libmode_record)
    return;
  if (primes == nullptr) {
    NQ(record)("  NORQ(reset_coeffs)(%u,0);\n", count);
    return;
  }
  // Without a count the array may hold nothing.
  NQ(record)("  {\n    UI32 pr[]={(UI32)(%u)};\n", count != 0 ? primes[0] : 0u);
  NQ(record)("    NORQ(reset_coeffs)(%u,pr);\n  }\n", count);
}
#endif

void record_reset_expos(uint32_t first_block, uint32_t second_block, const char *const *names) {
  if (!libmode_record)
    return;
  const uint64_t n64 = uint64_t{first_block} + second_block;
  // Too many variables is refused before the names are read: the caller's array need not hold them.
  if ((n64 != 0 && names == nullptr) || n64 > max_affine_variables) {
    NQ(record)("  NORQ(reset_expos)(%u,%u,0);\n", first_block, second_block);
    return;
  }
  const uint32_t n = static_cast<uint32_t>(n64);
  if (n == 0) {
    NQ(record)("  {\n    char* vars[1]={0");
  } else {
    NQ(record)("  {\n    char* vars[%d]={", static_cast<int>(n));
    for (uint32_t k = 0; k < n; ++k) {
      if (k > 0)
        NQ(record)(",");
      put_string_literal(names[k]);
    }
  }
  NQ(record)("};\n    NORQ(reset_expos)(%u,%u,vars);\n  }\n", first_block, second_block);
}

void record_creat_poly(uint32_t n) {
  if (!libmode_record)
    return;
  NQ(record)("  prev=NORQ(creat_poly)(%u);\n", n);
  NQ(record)("  base[global_nb++]=prev;\n");
}

void record_set_expos2(const void *p, uint32_t i, const int32_t *exponents, uint32_t count) {
  if (!libmode_record)
    return;
  if (exponents == nullptr && count != 0) {
    NQ(record)("  NORQ(set_expos2)(%s,%u,0,%u);\n", poly_name(p), i, count);
    return;
  }
  put_int_array("I32 e", exponents, count);
  NQ(record)("};\n    NORQ(set_expos2)(%s,%u,e,%u);\n  }\n", poly_name(p), i, count);
}

void record_set_coeff_I32(const void *p, uint32_t i, int32_t value) {
  if (!libmode_record)
    return;
  NQ(record)("  NORQ(set_coeff_I32)(%s,%u,%d);\n", poly_name(p), i, value);
}

#if NORQ_INT
void record_set_coeff_gmp(const void *p, uint32_t i, mpz_srcptr value) {
  if (!libmode_record)
    return;
  if (value == nullptr) {
    NQ(record)("  NORQ(set_coeff_gmp)(%s,%u,0);\n", poly_name(p), i);
    return;
  }
  NQ(record)("  NORQ(set_coeff_gmp_str)(%s,%u,\"", poly_name(p), i);
  // The digits go straight to the file: a coefficient has no length limit.
  if (record_file != nullptr && mpz_out_str(record_file, 10, value) == 0)
    report_write_error(errno != 0 ? errno : EIO);
  NQ(record)("\");\n");
}

void record_set_coeff_raw(const void *p, uint32_t i, const int32_t *words, uint32_t count) {
  if (!libmode_record)
    return;
  if (words == nullptr && count != 0) {
    NQ(record)("  NORQ(set_coeff_raw)(%s,%u,0,%u);\n", poly_name(p), i, count);
    return;
  }
  put_int_array("I32 u", words, count);
  NQ(record)("};\n    NORQ(set_coeff_raw)(%s,%u,u,%u);\n  }\n", poly_name(p), i, count);
}
#endif

void record_full_sort_poly2(const void *p) {
  if (!libmode_record)
    return;
  NQ(record)("  NORQ(full_sort_poly2)(%s);\n", poly_name(p));
}

void record_groebner(const void *inputs, uint32_t count, const void *results, int strong, int block, int elim,
                     const sNORQ_Comp_Desc *descriptor) {
  if (!libmode_record)
    return;
  sNORQ_Comp_Desc d{};
  if (descriptor != nullptr)
    d = *descriptor;
  NQ(record)("  {\n    int nb;\n\tstruct sNORQ_Comp_Desc Env;\n    NORQ_Comp_Desc env=&Env;\n");
  if (const char *name = norq_compute_code_name(d._compute))
    NQ(record)("    env->_compute=%s;\n", name);
  else
    // An unknown code keeps its value, so that the program compiles and replays the same call.
    NQ(record)("    env->_compute=/*NORQ_???*/%d;\n", d._compute);
  NQ(record)("    env->_nb=%d;\n", d._nb);
  NQ(record)("    env->_force_elim=%d;\n", d._force_elim);
  NQ(record)("    env->_off=%d;\n", d._off);
  NQ(record)("    env->_index=%d;\n", d._index);
  NQ(record)("    env->_zone=%d;\n", d._zone);
  NQ(record)("    env->_memory=%d;\n", d._memory);
  if (descriptor == nullptr)
    NQ(record)("    env=0;\n");
  NQ(record)
  ("    nb=NORQ(groebner)(%s,%u,%s,%d,%d,&t0,bk0,pas0,%d,env);\n", inputs != nullptr ? "base" : "0", count,
   results != nullptr ? "resultat" : "0", strong, block, elim);
  put_display_block();
  NQ(record)("  }\n  global_nb=0;\n");
  NQ(record)("flush");
}

void record_hilbert(uint32_t count, int strong, int block, int elim) {
  if (!libmode_record)
    return;
  if constexpr (Traits::is_int) {
    NQ(record)
    ("  {\n    int nb;\n    nb=NORQ(hilbert)(base,%u,resultat,%d,%d,&t0,bk0,pas0,%d);\n", count, strong,
     block, elim);
  } else {
    // The modular entry takes six arguments.
    (void)elim;
    NQ(record)("  {\n    int nb;\n    nb=NORQ(hilbert)(base,%u,resultat,%d,%d,&t0);\n", count, strong, block);
  }
  put_display_block();
  NQ(record)("  }\n  global_nb=0;\n");
  NQ(record)("flush");
}

void record_reset_memory() {
  if (!libmode_record)
    return;
  // The polynomials of base die with the reset: the next run fills base from its start, even when no
  // groebner call of this run did so.
  NQ(record)("  NORQ(reset_memory)();\n  global_nb=0;\n");
}

void record_debug(int flag) {
  if (flag != 0)
    NQ(record)("/* start debug */\n");
  else
    NQ(record)("close");
}

} // namespace NORQ_NS
