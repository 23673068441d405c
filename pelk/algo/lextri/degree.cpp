// The degree of a component from the single-prime build's Hilbert series, which the server code
// compiles per build: this adapter is the one place that sees that build's names.
#define PELK_VGF 0
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/server/hilbert.h"

void lextri_hilbert_function(LexList l, int &dim, int &deg) {
  PELK_SERVER_NS::PK(hilbertFunction)(l, dim, deg);
}
