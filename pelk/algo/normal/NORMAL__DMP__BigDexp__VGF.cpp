// The normal-form package over BigDexp monomials and VGF coefficients, with the reducer-inverse cache
// of the library requests.
#include "pelk/algo/normal/NORMAL_impl.h"
#include "pelk/algo/sugar/SUGAR__DMP__BigDexp__VGF.h"

namespace normal {

namespace {
// Top of a stack of live requests threaded through outer_; lookups consult this one alone.
Request *innermost = nullptr;
} // namespace

VGF ReducerInverses::of(DMP__BigDexp__VGF g) {
  // One probe finds or reserves the entry. The key is g itself, so its leading coefficient must
  // not change while the cache lives.
  auto [at, fresh] = known_.try_emplace(g);
  if (!fresh)
    return at->second;
  VGF r = new_Implement_VGF();
  for (uint32_t i = 0; i < size_of_vectors; ++i) {
    r[i] = inv_mod(g->coef[i], VGF::_prime[i]);
    if (r[i] != 0)
      continue;
    // A zero inverse means prime i divides the leading coefficient. With an unlucky_ vector, slot
    // i is flagged, r[i] stays 0 and the other primes carry on.
    if (!unlucky_)
      not_invertible_VGF(VGF::_prime[i]);
    if (unlucky_->size() < size_of_vectors)
      unlucky_->resize(size_of_vectors, false);
    (*unlucky_)[i] = true;
  }
  at->second = r;
  return r;
}

Request::Request(List_DMP__BigDexp__VGF basis, std::vector<bool> *unlucky)
    : inverses_(unlucky), basis_(basis), outer_(innermost) {
  innermost = this;
}
// Restoring outer_ is right only if requests end in the reverse order of their creation, as scoped
// locals do.
Request::~Request() { innermost = outer_; }

ReducerInverses *Request::for_basis(List_DMP__BigDexp__VGF basis) {
  // Compares the list's head pointer, not its contents, and never searches outer requests.
  return innermost && innermost->basis_ == basis ? &innermost->inverses_ : nullptr;
}

} // namespace normal

#define NORMAL_DEFINE(ret, name, params, gen, args)                                                          \
  ret name params { return normal::Normal<api_DMP__BigDexp__VGF, api_SUGAR__DMP__BigDexp__VGF>::gen args; }
NORMAL_FAMILY(NORMAL_DEFINE, BigDexp, VGF, VGF)

void (*NORMAL__DMP__BigDexp__VGF_handler)(void) = inter_info_NORMAL__DMP__BigDexp__VGF;
void (*FGLM__DMP__BigDexp__VGF_handler)(void) = inter_info_FGLM__DMP__BigDexp__VGF;

extern "C" {
void Pelk_int_set_Normal(unsigned n, unsigned m, unsigned k) { set_NORMAL__DMP__BigDexp__VGF(n, m, k); }
void Pelk_int_init_Normal(void) { init_NORMAL__DMP__BigDexp__VGF(); }
}
