// Call recorder: while recording is on, every recorded entry point of the build appends to a record file
// the source lines that replay the call. The file is a program that includes "call_norq.h", replays the
// calls in order against the arrays `base` and `resultat`, and ends with the closing lines written by
// "close" (debug(0)).
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>

#include "engine/build.h"
#include "engine/norq.h"

namespace NORQ_NS {

// Recording on (fifth argument of init_urgent). Every record_ function below does nothing while it is 0,
// except record_debug, which writes whatever the flag.
extern int libmode_record;
// Directory of the record files, "/tmp/" (tests point it elsewhere); when no file can be created there,
// the record goes to "norqrecord" in the working directory.
extern const char *record_directory;

extern "C" {
// Writes directory, the build's record prefix and the local time into out (at most size characters,
// terminator included); returns out.
char *NQ(file_name_stamp)(const char *directory, char *out, size_t size);
// "close" ends and closes the record file, "flush" flushes it; any other format is printf-formatted and
// appended, opening the file (and writing its header) first if needed.
void NQ(record)(const char *format, ...) __attribute__((format(printf, 1, 2)));
}

// Appends text unchanged to the record file (opened first if needed).
void record1(const char *text);

// One function per recorded entry point, called by the entry point with that entry's arguments before it
// checks them or does its work, so that a call that fails is recorded and its replay fails the same way.
// A polynomial argument is written as the one last created, `prev` in the record; a null pointer
// argument is written as 0.
void record_init_urgent(uint32_t coeff_bytes, uint32_t expo_bytes, const char *ordering, uint32_t capacity);
void record_init(uint32_t first_flag, uint32_t pipe2_flag, uint32_t chinese_only);
#if NORQ_INT
void record_reset_coeffs(uint32_t primes_per_batch);
#else
void record_reset_coeffs(uint32_t count, const uint32_t *primes);
#endif
// names holds first_block + second_block entries.
void record_reset_expos(uint32_t first_block, uint32_t second_block, const char *const *names);
void record_creat_poly(uint32_t n);
void record_set_expos2(const void *p, uint32_t i, const int32_t *exponents, uint32_t count);
void record_set_coeff_I32(const void *p, uint32_t i, int32_t value);
#if NORQ_INT
void record_set_coeff_gmp(const void *p, uint32_t i, mpz_srcptr value);
// count words: the sign word, then the magnitude, least significant first.
void record_set_coeff_raw(const void *p, uint32_t i, const int32_t *words, uint32_t count);
#endif
void record_full_sort_poly2(const void *p);
// Arguments 1 to 5 and 9 of the groebner entry and its descriptor; the input and result arrays are
// written as `base` and `resultat`, bk0 and pas0 as names.
void record_groebner(const void *inputs, uint32_t count, const void *results, int strong, int block, int elim,
                     const sNORQ_Comp_Desc *descriptor);
// The Hilbert entry: input count and arguments 4, 5 and 9 (the modular entry has no argument 9: pass 0).
void record_hilbert(uint32_t count, int strong, int block, int elim);
void record_reset_memory();
// debug(flag): nonzero writes "/* start debug */" (opening the file if needed), 0 closes the record.
void record_debug(int flag);

// A fatal error ends the process: the open record gets its closing lines, so that it stays a complete
// program that replays the run up to the failing call.
void record_fatal();

// Name of the record file currently open, empty when none (for tests and messages).
const char *record_file_name();

} // namespace NORQ_NS
