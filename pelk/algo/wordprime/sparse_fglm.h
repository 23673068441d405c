// The sparse FGLM modulo one word prime: from the transposed multiplication matrix of the projection
// variable x on the staircase (copy pairs plus dense rows), the minimal polynomial of x and, for every
// other variable x_j that is a standard monomial, the coordinate polynomial with x_j = g_j(x).
#pragma once

#include <cstdint>

namespace pelk::word_prime {

// One prime. D = size_matrix; index_table[j] is the staircase position of x_j (-1 when x_j is not
// standard; the last variable's entry is the position whose sequence gives the minimal polynomial).
// Results go into rows (which are overwritten) as blocks of D residues, or are printed when print is
// set. V must be 1. Returns 1 when the results are written, 0 when this prime gave none: the Hankel
// system is singular or an inverse of zero was met (modulo_ok cleared).
int w_fglm(int size_matrix, int *copy_list, int *dense_list, int nvars, int *index_table, uint32_t *rows,
           int V, int *degree_table, uint32_t *prime, int verbose, int print, char **var_names,
           int squarefree, int minpoly_only, int estimate);
// w_fglm with the blocks written to out (room for one block per variable and one residue more) rather
// than over rows, which are left as they were given; print must be 0.
int w_fglm_to(uint32_t *out, int size_matrix, int *copy_list, int *dense_list, int nvars, int *index_table,
              uint32_t *rows, int V, int *degree_table, uint32_t *prime, int verbose, char **var_names,
              int squarefree, int minpoly_only, int estimate);

// Frees the work arrays and the matrix layout that w_fglm and w_fglm_to keep from one prime to the next.
void release_workspace();

// How fglm_sparse obtained its 2b terms of the main sequence since the process started: shortened (a
// recurrence of M projections of about D + D / M Krylov vectors, certified on the vectors, gave the
// rest); unsolved or refuted (no recurrence of degree D was found, or the one found failed its
// certificate: the products went on to 2b); full (not tried). For tests and benchmarks.
struct KrylovTally {
  long shortened = 0, unsolved = 0, refuted = 0, full = 0;
};
extern KrylovTally krylov_tally;
// The shortened run is tried for matrices with at least this many dense rows (below, products are too
// cheap for the synthesis to pay), with this many projections, the main one included (0: chosen from the
// count of dense rows; 1: never tried).
extern int shortened_krylov_min_dense;
extern int krylov_projections;

// The computation of w_fglm on the process-wide matrix; out null prints instead.
int fglm_sparse(int D, int verbose, int nv, const int *index_table, uint32_t *out, int *degree_table,
                char **var_names, int squarefree, int minpoly_only, int estimate);

} // namespace pelk::word_prime
