/* What a recorded program of the engine compiles against. The program defines LIBMODE (1: modular
 * build, names Norq_...; 2: integer build, names Norq_int_...) before it includes this header, then calls
 * the entry points through NORQ(name).
 *
 * The header declares the entry points that recorded lines use, the types and computation codes, the
 * stream log_output, see_Dpol_INT and set_coeff_gmp_str. It also defines the host hooks of the engine
 * (messages to standard error, a fatal error ends the process with status 3), so that a recorded program
 * links on its own; a program that brings its own host defines CALL_NORQ_NO_HOST first. Include it from
 * one translation unit only. Valid as C and as C++. */
#ifndef CALL_NORQ_H
#define CALL_NORQ_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef LIBMODE
#error "define LIBMODE to 1 (modular build) or 2 (integer build) before including call_norq.h"
#endif

#if LIBMODE == 2
#include <gmp.h>
#endif

typedef int32_t I32;
typedef uint32_t UI32;

/* A polynomial of either build, as the recorded program handles it: an opaque pointer. */
typedef struct call_norq_polynomial *Dpol;
typedef Dpol Dpol_INT;

struct sNORQ_Comp_Desc {
  I32 _compute;
  I32 _nb;
  I32 _force_elim;
  I32 _off;
  I32 _index;
  I32 _zone;
  I32 _memory;
};
typedef struct sNORQ_Comp_Desc *NORQ_Comp_Desc;

#define NORQ_COMPUTE_GBASIS 1
#define NORQ_COMPUTE_RRFORM 2
#define NORQ_COMPUTE_RRFORM_SQFR 3
#define NORQ_COMPUTE_MINPOLY 4
#define NORQ_COMPUTE_MINPOLY_SQFR 5
#define NORQ_COMPUTE_GBASIS_NF 6
#define NORQ_COMPUTE_GBASIS_NF_RECOMPUTE 7
#define NORQ_COMPUTE_RADICAL_STRATEG1 8
#define NORQ_COMPUTE_RADICAL_STRATEG2 9
#define NORQ_COMPUTE_NOP 10

/* The log stream handed to init. */
#define log_output stdout

#if LIBMODE == 1
#define NORQ(name) Norq_##name
#elif LIBMODE == 2
#define NORQ(name) Norq_int_##name
#else
#error "LIBMODE must be 1 (modular build) or 2 (integer build)"
#endif

#ifdef __cplusplus
extern "C" {
#endif

void NORQ(init_urgent)(UI32 coeff_bytes, UI32 expo_bytes, const char *ordering, UI32 capacity, int record);
void NORQ(init)(UI32 first_flag, UI32 pipe2_flag, UI32 chinese_only, FILE *log);
#if LIBMODE == 1
void NORQ(reset_coeffs)(UI32 count, UI32 *primes);
#else
void NORQ(reset_coeffs)(UI32 primes_per_batch);
#endif
void NORQ(reset_expos)(UI32 first_block, UI32 second_block, char *const *names);
Dpol NORQ(creat_poly)(UI32 n);
void NORQ(set_expos2)(Dpol p, UI32 i, I32 *exponents, UI32 count);
void NORQ(set_coeff_I32)(Dpol p, UI32 i, I32 value);
#if LIBMODE == 2
void NORQ(set_coeff_gmp)(Dpol p, UI32 i, mpz_srcptr value);
void NORQ(set_coeff_raw)(Dpol p, UI32 i, I32 *words, UI32 count);
#endif
void NORQ(full_sort_poly2)(Dpol p);
UI32 NORQ(groebner)(Dpol *inputs, UI32 count, Dpol *results, int strong, int block, double *time, int bk0,
                    int pas0, int elim, NORQ_Comp_Desc descriptor);
#if LIBMODE == 1
UI32 NORQ(hilbert)(Dpol *inputs, UI32 count, Dpol *results, int strong, int block, double *time);
void NORQ(see_Dpol)(Dpol p);
int NORQ(export_poly)(UI32 nvars, int n, UI32 *exponents, UI32 *coefficients, Dpol p);
#else
UI32 NORQ(hilbert)(Dpol *inputs, UI32 count, Dpol *results, int strong, int block, double *time, int bk0,
                   int pas0, int elim);
mpz_srcptr *NORQ(export_poly_INT_gmp)(UI32 nvars, UI32 n, UI32 *exponents, Dpol p);
mpz_srcptr NORQ(export_monom_INT)(UI32 i, UI32 nvars, UI32 *exponents, Dpol p);
void NORQ(see_Dpol_INT)(Dpol p);
void NORQ(enter_INT)(void);
void NORQ(exit_INT)(void);
#endif
UI32 NORQ(nb_terms)(Dpol p);
void NORQ(reset_memory)(void);
void NORQ(debug)(int flag);

#ifdef __cplusplus
}
#endif

#ifdef __GNUC__
#define CALL_NORQ_UNUSED __attribute__((unused))
#else
#define CALL_NORQ_UNUSED
#endif

#if LIBMODE == 2
/* Sets coefficient i of p from a decimal string. */
static CALL_NORQ_UNUSED void call_norq_set_coeff_gmp_str(Dpol p, UI32 i, const char *text) {
  mpz_t z;
  if (mpz_init_set_str(z, text, 10) != 0) {
    fprintf(stderr, "call_norq: not a decimal integer: %s\n", text);
    exit(3);
  }
  Norq_int_set_coeff_gmp(p, i, z);
  mpz_clear(z);
}
#define Norq_int_set_coeff_gmp_str call_norq_set_coeff_gmp_str

/* Prints a result of the integer build through the engine's message hook. */
#define see_Dpol_INT Norq_int_see_Dpol_INT
#endif

#ifndef CALL_NORQ_NO_HOST
#ifdef __cplusplus
extern "C" {
#endif
void info_Maple(const char *text) {
  fputs(text, stderr);
  fflush(stderr);
}
void Norq_error_Maple(const char *text) {
  fputs(text, stderr);
  fflush(stderr);
  exit(3);
}
void Norq_int_error_Maple(const char *text) { Norq_error_Maple(text); }
void Norq_checkInterrupt(void) {}
void Norq_int_checkInterrupt(void) {}
/* GMP keeps its own allocator. */
void Norq_push_gmp_alloc_fnct(void *(*alloc)(size_t), void *(*realloc_fn)(void *, size_t, size_t),
                              void (*free_fn)(void *, size_t)) {
  (void)alloc;
  (void)realloc_fn;
  (void)free_fn;
}
void Norq_pop_gmp_alloc_fnct(void) {}
#ifdef __cplusplus
}
#endif
#endif

#endif
