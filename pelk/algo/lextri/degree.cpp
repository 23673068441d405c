// The degree of a component from the single-prime build's Hilbert series: this adapter is the one
// file of the decomposition that sees that build's names (the build file compiles it as part of the
// single-prime build).
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"

void lextri_hilbert_function(LexList l, int &dim, int &deg) {
  PELK_SERVER_NS::PK(hilbertFunction)(l, dim, deg);
}
