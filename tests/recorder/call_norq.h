/* Test wrapper of the engine's call_norq.h, found first on the include path of the round-trip programs.
 * It prints every finished input polynomial (and every groebner result) on standard output, through the
 * engine's exports, so that a recording host session and the replay of its record can be compared. */
#ifndef CALL_NORQ_PROBE_H
#define CALL_NORQ_PROBE_H

#include "engine/call_norq.h"

static UI32 probe_nb_vars = 0;
static unsigned probe_finished = 0;

/* Term count, then per term the exponents of every variable and of the homogenising slot, and the
 * coefficient. */
static CALL_NORQ_UNUSED void probe_print(const char *what, unsigned index, Dpol p) {
  UI32 n = NORQ(nb_terms)(p);
  UI32 slots = probe_nb_vars + 1;
  UI32 *e = (UI32 *)calloc((size_t)n * slots + 1, sizeof(UI32));
  printf("%s %u: %u terms\n", what, index, (unsigned)n);
#if LIBMODE == 1
  UI32 *c = (UI32 *)calloc((size_t)n + 1, sizeof(UI32));
  printf("  export %d\n", NORQ(export_poly)(slots, (int)n, e, c, p));
#else
  mpz_srcptr *c = NORQ(export_poly_INT_gmp)(slots, n, e, p);
  printf("  export %s\n", c != NULL ? "ok" : "null");
#endif
  for (UI32 i = 0; i < n && c != NULL; ++i) {
    printf("  ");
    for (UI32 k = 0; k < slots; ++k)
      printf("%u ", (unsigned)e[(size_t)i * slots + k]);
#if LIBMODE == 1
    printf("| %u\n", (unsigned)c[i]);
#else
    gmp_printf("| %Zd\n", c[i]);
#endif
  }
#if LIBMODE == 1
  free(c);
#endif
  free(e);
}

static CALL_NORQ_UNUSED void probe_reset_expos(UI32 first_block, UI32 second_block, char *const *names) {
  probe_nb_vars = first_block + second_block;
  printf("reset_expos %u %u:", (unsigned)first_block, (unsigned)second_block);
  for (UI32 k = 0; k < probe_nb_vars && names != NULL; ++k)
    printf(" [%s]", names[k] != NULL ? names[k] : "(null)");
  printf("\n");
  NORQ(reset_expos)(first_block, second_block, names);
}

static CALL_NORQ_UNUSED void probe_full_sort_poly2(Dpol p) {
  NORQ(full_sort_poly2)(p);
  probe_print("poly", probe_finished++, p);
}

static CALL_NORQ_UNUSED UI32 probe_groebner(Dpol *inputs, UI32 count, Dpol *results, int strong, int block,
                                            double *time, int bk0, int pas0, int elim, NORQ_Comp_Desc d) {
  UI32 nb = NORQ(groebner)(inputs, count, results, strong, block, time, bk0, pas0, elim, d);
  printf("groebner of %u: %u results\n", (unsigned)count, (unsigned)nb);
  for (UI32 i = 0; i < nb; ++i)
    probe_print("result", i, results[i]);
  return nb;
}

#if LIBMODE == 1
#define Norq_reset_expos probe_reset_expos
#define Norq_full_sort_poly2 probe_full_sort_poly2
#define Norq_groebner probe_groebner
#else
#define Norq_int_reset_expos probe_reset_expos
#define Norq_int_full_sort_poly2 probe_full_sort_poly2
#define Norq_int_groebner probe_groebner
#endif

#endif
