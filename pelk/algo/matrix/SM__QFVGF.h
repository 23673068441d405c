// Dense vectors and matrices of multi-modular coefficients (VGF handles). Entries are handles into
// the VGF zones: rows are exchanged by exchanging handles, and every update writes into the
// coefficient already in place. The handle arrays are the only storage these types own; the
// coefficients go with the VGF zone marks of their user.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelk/runtime/VGF.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/printers.h"

struct SM__QFVGF;

// Source of the handle arrays (std::malloc unless replaced); a null result is reported as fatal.
extern void *(*QFVGF_allocate)(size_t bytes);

struct V__QFVGF {
  VGF *entries = nullptr;
  uint32_t n = 0;

  V__QFVGF() = default;
  // n slots, entries unset.
  explicit V__QFVGF(uint32_t n);
  VGF &operator[](uint32_t i) const { return entries[i]; }

  // Every entry a new zero coefficient.
  void zero();
  V__QFVGF &operator+=(const V__QFVGF &w);
  // entry i += c * w[i]
  void comb_lin(VGF c, const V__QFVGF &w);
  // The vector becomes M v. Its handles then point into the shared scratch vector, whose coefficients
  // the next product replaces.
  V__QFVGF &operator*=(const SM__QFVGF &M);
  // Releases the handle array; the dimension becomes 0.
  void kill();
  // Every entry in order from one signed word of the channel (read_QFVGF).
  void read_V__QFVGF(BUS &bus);
};

// A new coefficient from one signed 32-bit word of the channel, reduced modulo every prime.
void read_QFVGF(BUS &bus, VGF &x);

// n x n, row-major: entry (i, j) at i*n + j.
struct SM__QFVGF {
  VGF *entries = nullptr;
  uint32_t n = 0;
  size_t nn = 0;

  SM__QFVGF() = default;
  // Handle array of n*n slots, entries unset. A size whose byte count does not fit is fatal.
  explicit SM__QFVGF(uint32_t n);
  VGF &operator()(uint32_t i, uint32_t j) const { return entries[size_t{i} * n + j]; }

  // Every entry a new coefficient: one on the diagonal, zero elsewhere.
  void one();
  void kill();
};

// w[i] = sum_k M(i, k) v[k], each w[i] a new coefficient; w has M.n slots.
void mul(const SM__QFVGF &M, const V__QFVGF &v, V__QFVGF &w);

// Gauss-Jordan step of an incremental transform: with v[a] nonzero and r < a, the row a scaled by
// -1/v[a] moves to row r+1 (the old row r+1 goes to row a) and is added, times v[j], to every row j
// in 0..r and a+1..n-1 with v[j] nonzero. c is not read.
void mise_a_jour(uint32_t a, uint32_t r, SM__QFVGF &M, const V__QFVGF &v, VGF c = VGF{nullptr});

// MSG_PELK_VECTEUR, then every entry with out_VGF.
void out_V__QFVGF(BUS &bus, const V__QFVGF &v);

// One column number per row of a rectangular matrix; set by whoever builds one.
extern uint32_t *Pelk_map;

// Rectangular matrix, row-major; row i stands for column Pelk_map[i].
struct RM__QFVGF {
  VGF *entries = nullptr;
  uint32_t columns = 0;
  uint32_t rows = 0;

  VGF &operator()(uint32_t i, uint32_t j) const { return entries[size_t{i} * columns + j]; }
  // Entry (i, j) a new one when Pelk_map[i] is j, a new zero otherwise.
  void one();
  // For each row i: w[i] = sum_k R(i, k) v[k], then MSG_PELK_INDEX, Pelk_map[i] and w[i] on bus;
  // the channel is flushed at the end.
  void mult(const V__QFVGF &v, V__QFVGF &w, BUS &bus) const;
};

Fortran_Print operator<<(Fortran_Print p, const V__QFVGF &v);
Basic_Print operator<<(Basic_Print p, const V__QFVGF &v);
Lib_Print operator<<(Lib_Print p, const V__QFVGF &v);
Fortran_Print operator<<(Fortran_Print p, const SM__QFVGF &M);
Basic_Print operator<<(Basic_Print p, const SM__QFVGF &M);
Basic_Print operator<<(Basic_Print p, const RM__QFVGF &R);
// M on the three-line printer, then a newline.
void msee(const SM__QFVGF &M);
