/* Public interface of the engine for its hosts: the computation descriptor and codes, and every entry
 * point of both builds (Norq_* modular, Norq_int_* integer). Usable from C and C++. The engine's own
 * sources include it too, so that the declarations here and the definitions cannot drift apart.
 *
 * Calling sequence of one run: [Norq_int_enter_INT], init_urgent, init, reset_coeffs, reset_expos;
 * per input polynomial creat_poly, then per term set_expos2 and a coefficient setter, then
 * full_sort_poly2; groebner; per result nb_terms and an export; reset_memory; [Norq_int_exit_INT]. */
#ifndef NORQ_PUBLIC_H
#define NORQ_PUBLIC_H

#include <gmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* The computation descriptor, owned by the caller; the engine gives none of its fields a default. */
struct sNORQ_Comp_Desc {
  int32_t _compute;    /* computation code (integer build); the modular build always computes a basis */
  int32_t _nb;         /* targets of codes 6 and 7, localisation polynomials of code 9 */
  int32_t _force_elim; /* code 1: nonzero computes in elimination mode */
  int32_t _off;        /* offset into the prime table; negative: random */
  int32_t _index;      /* nonzero: new monomial-table bound */
  int32_t _zone;       /* recorded only */
  int32_t _memory;     /* nonzero: zone tables of _memory * 3000 entries */
};
typedef struct sNORQ_Comp_Desc *NORQ_Comp_Desc;

enum {
  NORQ_COMPUTE_GBASIS = 1,
  NORQ_COMPUTE_RRFORM = 2,
  NORQ_COMPUTE_RRFORM_SQFR = 3,
  NORQ_COMPUTE_MINPOLY = 4,
  NORQ_COMPUTE_MINPOLY_SQFR = 5,
  NORQ_COMPUTE_GBASIS_NF = 6,
  NORQ_COMPUTE_GBASIS_NF_RECOMPUTE = 7,
  NORQ_COMPUTE_RADICAL_STRATEG1 = 8,
  NORQ_COMPUTE_RADICAL_STRATEG2 = 9,
  NORQ_COMPUTE_NOP = 10
};

/* Name of a computation code, or null for a value without one. */
static inline const char *norq_compute_code_name(int code) {
  static const char *const names[] = {"NORQ_COMPUTE_GBASIS",
                                      "NORQ_COMPUTE_RRFORM",
                                      "NORQ_COMPUTE_RRFORM_SQFR",
                                      "NORQ_COMPUTE_MINPOLY",
                                      "NORQ_COMPUTE_MINPOLY_SQFR",
                                      "NORQ_COMPUTE_GBASIS_NF",
                                      "NORQ_COMPUTE_GBASIS_NF_RECOMPUTE",
                                      "NORQ_COMPUTE_RADICAL_STRATEG1",
                                      "NORQ_COMPUTE_RADICAL_STRATEG2",
                                      "NORQ_COMPUTE_NOP"};
  return code >= 1 && code <= 10 ? names[code - 1] : 0;
}

/* Capacity of the result array of the groebner entries. */
#define Norq_MAXI_BASE 100000

/* Polynomial handles. Norq_Dpol: modular polynomial (16-bit residues). Norq_int_Dpol: integer-build
 * polynomial with one residue array per prime. Norq_int_Dpol_INT: integer-build polynomial with GMP
 * coefficients, what the integer build takes as input and returns as results. */
#ifdef __cplusplus
namespace norq_modp {
struct Dpol;
struct MonomialTable;
} // namespace norq_modp
namespace norq_int {
struct Dpol;
struct Dpol_INT;
struct MonomialTable;
} // namespace norq_int
typedef norq_modp::Dpol *Norq_Dpol;
typedef norq_int::Dpol *Norq_int_Dpol;
typedef norq_int::Dpol_INT *Norq_int_Dpol_INT;
typedef norq_modp::MonomialTable *Norq_Table;
typedef norq_int::MonomialTable *Norq_int_Table;
extern "C" {
#else
typedef struct norq_modp_Dpol *Norq_Dpol;
typedef struct norq_int_Dpol *Norq_int_Dpol;
typedef struct norq_int_Dpol_INT *Norq_int_Dpol_INT;
typedef struct norq_modp_MonomialTable *Norq_Table;
typedef struct norq_int_MonomialTable *Norq_int_Table;
#endif

/* ---- Switches and streams a host may set or read ----
 * (The engine's own sources and tests see these through its internal headers.) */
#ifndef NORQ_INT
extern FILE *Norq_output, *Norq_int_output;
extern FILE *Norq_stderr, *Norq_int_stderr;
extern int Norq_want_quiet, Norq_int_want_quiet;
extern int Norq_stop_immediately_semaphore, Norq_int_stop_immediately_semaphore;
extern int Norq_want_small, Norq_int_want_small;
extern int Norq_want_lift, Norq_int_want_lift;
extern int Norq_want_chinese_only, Norq_int_want_chinese_only;
extern int Norq_want_mods, Norq_int_want_mods;
extern int Norq_want_raw_output, Norq_int_want_raw_output;
extern uint32_t *Norq_Primes, *Norq_int_Primes;
extern uint32_t Norq_vectorize, Norq_int_vectorize;
extern uint32_t Norq_int_maxi_vectorize;
extern const char *Norq_int_param_variable; /* printed name of the parametrisation's variable ("z") */
extern int Norq_int_want_denom_coeff_only;  /* the parametrisation prints its denominator only */
extern const int Norq_version, Norq_int_version;
#endif

/* ---- Initialisation ---- */
void Norq_init_urgent(uint32_t coeff_bytes, uint32_t expo_bytes, const char *ordering, uint32_t capacity,
                      int record);
void Norq_int_init_urgent(uint32_t coeff_bytes, uint32_t expo_bytes, const char *ordering, uint32_t capacity,
                          int record);
void Norq_init(uint32_t first_flag, uint32_t pipe2_flag, uint32_t chinese_only, FILE *log);
void Norq_int_init(uint32_t first_flag, uint32_t pipe2_flag, uint32_t chinese_only, FILE *log);
/* Modular: the first of count primes is used. Integer: number of primes per batch. */
void Norq_reset_coeffs(uint32_t count, const uint32_t *primes);
void Norq_int_reset_coeffs(uint32_t primes_per_batch);
/* names: first_block + second_block pointers, kept (not copied) until the memory reset. */
void Norq_reset_expos(uint32_t first_block, uint32_t second_block, const char *const *names);
void Norq_int_reset_expos(uint32_t first_block, uint32_t second_block, const char *const *names);
void Norq_int_enter_INT(void);
void Norq_int_exit_INT(void);

/* ---- Input polynomials ---- */
Norq_Dpol Norq_creat_poly(uint32_t n);
Norq_int_Dpol_INT Norq_int_creat_poly(uint32_t n);
void Norq_set_expos2(Norq_Dpol p, uint32_t i, const int32_t *exponents, uint32_t count);
void Norq_int_set_expos2(Norq_int_Dpol_INT p, uint32_t i, const int32_t *exponents, uint32_t count);
/* The value is reduced modulo the active prime. */
void Norq_set_coeff_I32(Norq_Dpol p, uint32_t i, int32_t value);
void Norq_int_set_coeff_I32(Norq_int_Dpol p, uint32_t i, int32_t value);
void Norq_int_set_coeff_gmp(Norq_int_Dpol_INT p, uint32_t i, mpz_srcptr z);
/* count words: a sign word, then the magnitude in 32-bit words, least significant first. */
void Norq_int_set_coeff_raw(Norq_int_Dpol_INT p, uint32_t i, const int32_t *words, uint32_t count);
void Norq_set_coeff(Norq_Dpol p, uint32_t i, const uint32_t *values);
void Norq_int_set_coeff(Norq_int_Dpol p, uint32_t i, const uint32_t *values);
uint32_t *Norq_get_coeff(Norq_Dpol p, uint32_t i, uint32_t *out);
uint32_t *Norq_int_get_coeff(Norq_int_Dpol p, uint32_t i, uint32_t *out);
void Norq_set_expos_d(Norq_Dpol p, uint32_t i, uint64_t *monomial);
void Norq_int_set_expos_d(Norq_int_Dpol p, uint32_t i, uint64_t *monomial);
/* Finishing calls: homogenise, then sort in decreasing monomial order. */
void Norq_full_sort_poly2(Norq_Dpol p);
void Norq_int_full_sort_poly2(Norq_int_Dpol_INT p);
void Norq_full_sort_poly(Norq_Dpol p);
void Norq_int_full_sort_poly(Norq_int_Dpol p);
void Norq_sort_poly(Norq_Dpol p);
void Norq_int_sort_poly(Norq_int_Dpol p);

/* ---- Computation ---- */
int Norq_groebner(Norq_Dpol *inputs, uint32_t count, Norq_Dpol *results, int strong, int block, double *time,
                  int bk0, int pas0, int elim, NORQ_Comp_Desc descriptor);
int Norq_int_groebner(Norq_int_Dpol_INT *inputs, uint32_t count, Norq_int_Dpol_INT *results, int strong,
                      int block, double *time, int bk0, int pas0, int elim, NORQ_Comp_Desc descriptor);
/* Hilbert series of the leading monomials of the inputs: results[0] the numerator as a polynomial in the
 * first variable, results[1] the constant dimension + 2. Returns 2. */
int Norq_hilbert(Norq_Dpol *inputs, uint32_t count, Norq_Dpol *results, int strong, int block, double *time);
int Norq_int_hilbert(Norq_int_Dpol_INT *inputs, uint32_t count, Norq_int_Dpol_INT *results, int strong,
                     int block, double *time, int bk0, int pas0, int elim);
uint32_t Norq_max_index(void);
uint32_t Norq_int_max_index(void);
/* A rational function of one parameter from its values at points (one per slot of the batch; slots of
 * equal consecutive primes form one interpolation, all of one length): prints it in
 * Norq_int_param_variable and returns 1, or prints "NYA" and returns 0 when the points do not settle it. */
int Norq_int_param_lift(const uint32_t *points, const uint32_t *values);
/* The integer of |length| digits in the radix (least significant first, each in the low 32 bits of its
 * word; length < 0 negates it) as one residue per prime of the batch. The radix is below 2^31. */
void Norq_int_convert_from_ntl_int(const uint64_t *digits, int64_t length, uint32_t *residues, uint32_t radix);

/* ---- Results ---- */
uint32_t Norq_nb_terms(Norq_Dpol p);
uint32_t Norq_int_nb_terms(Norq_int_Dpol_INT p);
uint32_t Norq_size_poly(Norq_Dpol p);
uint32_t Norq_int_size_poly(Norq_int_Dpol p);
/* Exports: -1 when n differs from the term count (or the index is out of range), -2 when the
 * caller's buffer is too small, 1 otherwise. Exponents are term-major, nvars per term; slots beyond
 * the homogenising one are written as 0. */
int Norq_export_poly(uint32_t nvars, int n, uint32_t *exponents, uint32_t *coefficients, Norq_Dpol p);
int Norq_int_export_poly(uint32_t nvars, int n, uint32_t *exponents, uint32_t *coefficients, Norq_int_Dpol p);
/* Pointers into engine memory, valid until the memory reset; null when n differs. */
mpz_srcptr *Norq_int_export_poly_INT_gmp(uint32_t nvars, uint32_t n, uint32_t *exponents,
                                         Norq_int_Dpol_INT p);
int Norq_int_export_poly_INT(uint32_t nvars, uint32_t n, uint32_t *exponents, uint32_t *buffer,
                             uint32_t *buffer_end, Norq_int_Dpol_INT p, uint32_t *width);
int Norq_int_export_poly_mon_INT(int i, uint32_t nvars, uint32_t n, uint32_t *exponents, uint32_t *buffer,
                                 uint32_t *buffer_end, Norq_int_Dpol_INT p, uint32_t *width);
mpz_srcptr Norq_int_export_monom_INT(uint32_t i, uint32_t nvars, uint32_t *exponents, Norq_int_Dpol_INT p);
/* Exponents of term i for every variable; -1 (nothing written) when i is not below the term count. */
int Norq_get_expos(Norq_Dpol p, uint32_t i, uint8_t *out);
int Norq_int_get_expos(Norq_int_Dpol_INT p, uint32_t i, uint16_t *out);

/* ---- Inspection and services ---- */
int Norq_internal_version(void);
int Norq_int_internal_version(void);
uint32_t Norq_numberOfPrimes(void);
uint32_t Norq_int_numberOfPrimes(void);
uint32_t *Norq_listOfPrimes(void);
uint32_t *Norq_int_listOfPrimes(void);
int Norq_want_full_lift(void);
int Norq_int_want_full_lift(void);
size_t Norq_recompute(char *buffer, size_t size);
size_t Norq_int_recompute(char *buffer, size_t size);
void Norq_log(FILE *stream);
void Norq_int_log(FILE *stream);
uint32_t Norq_size_memory_coeff(void);
uint32_t Norq_int_size_memory_coeff(void);
void Norq_debug(int flag);
void Norq_int_debug(int flag);
/* Ends a run of both builds: every polynomial, monomial and exported pointer becomes invalid. */
void Norq_reset_memory(void);
void Norq_int_reset_memory(void);

/* ---- Printers (through the host's message hook) ---- */
void Norq_see_Dpol(Norq_Dpol p);
void Norq_int_see_Dpol(Norq_int_Dpol p);
void Norq_int_see_Dpol_INT(Norq_int_Dpol_INT p);
void Norq_see_Expos_Table(uint32_t code, Norq_Table table);
void Norq_int_see_Expos_Table(uint32_t code, Norq_int_Table table);
void Norq_see_local_Expos(uint32_t i, Norq_Table table, uint32_t j);
void Norq_int_see_local_Expos(uint32_t i, Norq_int_Table table, uint32_t j);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NORQ_PUBLIC_H */
