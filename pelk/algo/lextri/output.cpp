// Files of the decomposition: one input file per component, the graph lines with their degrees and
// the memo that writes a component only once.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pelk/algo/lextri/GSL.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/GFC.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

using A = api_DMP__DRLDRL__GFC;

int32_t sum_display_component = 0;

namespace {

constexpr unsigned memo_capacity = 10000;

// Written components: the hash and a copy, so that two components with one hash are told apart.
struct Written {
  unsigned hash;
  LexList copy;
};
std::vector<Written> &memo() {
  static auto *m = new std::vector<Written>;
  return *m;
}

bool same_component(LexList a, LexList b) {
  for (; a && b; a = a->next, b = b->next)
    if (!A::eq_(a->poly, b->poly))
      return false;
  return !a && !b;
}

// The length of a valid integer conversion at s (just after its '%'), 0 when there is none: flags,
// width, then d, i or u.
size_t integer_conversion(const char *s) {
  size_t n = std::strspn(s, "-0+ ");
  while (std::isdigit(static_cast<unsigned char>(s[n])))
    ++n;
  return s[n] == 'd' || s[n] == 'i' || s[n] == 'u' ? n + 1 : 0;
}

// The pattern with its conversion replaced by index and "%%" by '%'; the pattern must be valid.
std::string cut_file_name(const char *pattern, unsigned index) {
  std::string name;
  for (const char *s = pattern; *s; ++s) {
    if (*s != '%') {
      name += *s;
    } else if (s[1] == '%') {
      name += '%';
      ++s;
    } else {
      const size_t n = integer_conversion(s + 1);
      // The conversion was checked: flags, width and d/i/u only, so it is a safe format of its own.
      std::string spec(s, n + 1);
      spec.back() = 'u';
      char number[64];
      std::snprintf(number, sizeof number, spec.c_str(), index);
      name += number;
      s += n;
    }
  }
  return name;
}

// Appends one line to the graph file; a file that cannot be opened or written is reported.
template <class... Args> void graph_line(const char *format, Args... args) {
  FILE *f = std::fopen(want_graph, "a");
  if (!f) {
    Perror("Cannot open the graph file %s", want_graph);
    return;
  }
  std::fprintf(f, format, args...);
  if (std::fclose(f) != 0)
    Perror("Cannot write the graph file %s", want_graph);
}

} // namespace

namespace {

enum class CutPattern { valid, bad_conversion, conversion_count };

CutPattern check_cut_pattern(const char *pattern, size_t &at, size_t &length) {
  unsigned conversions = 0;
  for (const char *s = pattern; *s; ++s) {
    if (*s != '%')
      continue;
    if (s[1] == '%') {
      ++s;
      continue;
    }
    const size_t n = integer_conversion(s + 1);
    if (n == 0)
      return CutPattern::bad_conversion;
    ++conversions;
    at = size_t(s - pattern);
    length = n + 1;
    s += n;
  }
  return conversions == 1 ? CutPattern::valid : CutPattern::conversion_count;
}

} // namespace

bool cut_conversion(const char *pattern, size_t &at, size_t &length) {
  return check_cut_pattern(pattern, at, length) == CutPattern::valid;
}

bool valid_cut_pattern(const char *pattern) {
  size_t at, length;
  switch (check_cut_pattern(pattern, at, length)) {
  case CutPattern::valid:
    return true;
  case CutPattern::bad_conversion:
    Erreur("Invalid cut file: %s (only one integer conversion and %%%% are allowed)\n", pattern);
    return false;
  case CutPattern::conversion_count:
    break;
  }
  Erreur("Invalid cut file: %s (it needs exactly one integer conversion)\n", pattern);
  return false;
}

void graph_total_line() {
  if (want_graph)
    graph_line("#C total degree %d\n", int(sum_display_component));
}

int compute_degree(LexList L1, LexList L2) {
  if (!want_hilbert)
    return 0;
  int dim = -1, deg = -1;
  if (!L2 || !L1) {
    lextri_hilbert_function(L1 ? L1 : L2, dim, deg);
    return deg;
  }
  LexList last = L1;
  while (last->next)
    last = last->next;
  last->next = L2;
  lextri_hilbert_function(L1, dim, deg);
  last->next = nullptr;
  return deg;
}

int graph_display(LexList L1, LexList L2, int k, const char *label) {
  const int d = compute_degree(L1, L2);
  if (!want_graph)
    return d;
  const bool prime = label && std::strcmp(label, "PRIME") == 0;
  const char *node = graph_cmd ? graph_cmd : "";
  if (k != 0)
    graph_line(prime ? "prime %s/%d 0,%d green\n" : "component %s/%d 0,%d green\n", node, k, d);
  else
    graph_line(prime ? "prime %s 0,%d green\n" : "component %s 0,%d green\n", node, d);
  return d;
}

unsigned deja_affiche(LexList L, uint32_t domain) {
  unsigned h = A::Hash_List_(L, domain);
  if (h == 0)
    h = 1;
  for (const Written &w : memo())
    if (w.hash == h && same_component(w.copy, L))
      return 0;
  if (memo().size() >= memo_capacity)
    Fatal("Not enough room in memo_display_component\n");
  memo().push_back({h, A::copy_List_(L)});
  return h;
}

void display_component(LexList T, LexList E, const char *label) {
  LexList last = nullptr;
  if (T && E) {
    last = T;
    while (last->next)
      last = last->next;
    last->next = E;
  }
  LexList whole = T ? T : E;
  const int d = graph_display(T, nullptr, int(global_index_cut), label);
  sum_display_component += d;
  const bool triangular = is_triang(T);
  // The rational form is a new list: the component given stays as it is.
  LexList shown = whole;
  const bool rr = want_rr && triangular && GSL_form(&shown);
  if (want_pipe) {
    if (!want_cut || !valid_cut_pattern(want_cut)) {
      if (rr)
        A::kill_all_List_(shown);
      if (last)
        last->next = nullptr;
      return;
    }
    const std::string name = cut_file_name(want_cut, unsigned(global_index_cut));
    FILE *f = std::fopen(name.c_str(), "w");
    if (!f) {
      Perror("Cannot create the component file %s", name.c_str());
    } else {
      FILE *saved_log = log_output, *saved_fortran = Fortran.stream;
      log_output = f;
      Fortran.stream = f;
      Output("#C Generated by Kest (WQ Ambrel)\n");
      afficherHeader_DRLDRL(0);
      Output("%ccoeffring %codulo %u\n", '#', 'm', unsigned(prime_GFC()));
      if (d < 0)
        Output("#C Dimension: 0, Degree: ?\n");
      else
        Output("#C Dimension: 0, Degree: %d\n", d);
      Output("#properties [GB, ");
      afficherName_DRLDRL();
      if (triangular)
        Output(", TRIANG");
      if (rr)
        Output(", RR");
      if (label)
        Output(", %s", label);
      Output("]\n\n#list\n\n");
      Fortran << shown;
      Output("\n");
      const bool failed = std::ferror(f) != 0;
      log_output = saved_log;
      Fortran.stream = saved_fortran;
      if (std::fclose(f) != 0 || failed)
        Perror("Cannot write the component file %s", name.c_str());
    }
  }
  if (rr)
    A::kill_all_List_(shown);
  if (last)
    last->next = nullptr;
}

LexListList display_components(LexListList LL, LexList E, const char *label) {
  const uint32_t d0 = Hash_domain_DRLDRL(0);
  for (LexListList c = LL; c; c = c->next) {
    if (!want_radical || deja_affiche(c->list, d0))
      display_component(c->list, E, label);
    ++global_index_cut;
  }
  graph_total_line();
  return nullptr;
}
