// The library entries the engine calls, until the library builds them: each ends the process through
// the fatal path, naming the entry.
#include "engine/pelk_entries.h"
#include "pelk/runtime/messages.h"

namespace {

[[noreturn]] void pending(const char *entry) { Fatal("%s: library entry not built\n", entry); }

} // namespace

extern "C" {

void Pelk_urgent_init_VGF(void) { pending("Pelk_urgent_init_VGF"); }
void Pelk_urgent_init_GFC(void) { pending("Pelk_urgent_init_GFC"); }
int Pelk_set_vars_VGF(uint32_t, uint32_t) { pending("Pelk_set_vars_VGF"); }
int Pelk_set_vars_GFC(uint32_t, uint32_t) { pending("Pelk_set_vars_GFC"); }
void Pelk_set_Coeffs_VGF(uint32_t, const uint32_t *) { pending("Pelk_set_Coeffs_VGF"); }
Pelk_List Pelk_receive_Poly_multi_VGF(Pelk_List, uint64_t *const *, uint32_t *const *, int32_t, uint32_t) {
  pending("Pelk_receive_Poly_multi_VGF");
}
Pelk_List Pelk_normalForm_VGF(Pelk_List, Pelk_List) { pending("Pelk_normalForm_VGF"); }
Pelk_List Pelk_univ_normalForm_VGF(Pelk_List, Pelk_List, Pelk_List) { pending("Pelk_univ_normalForm_VGF"); }
Pelk_List Pelk_fast_changer_order_VGF(Pelk_List, int32_t *, int32_t, int32_t, int32_t) {
  pending("Pelk_fast_changer_order_VGF");
}
uint32_t Pelk_size_Poly_VGF(Pelk_List) { pending("Pelk_size_Poly_VGF"); }
Pelk_List Pelk_send_Poly_multi_VGF(Pelk_List, uint64_t *const *, uint32_t *const *, uint32_t, uint32_t) {
  pending("Pelk_send_Poly_multi_VGF");
}
Pelk_List Pelk_send_Poly_multi_lex_VGF(Pelk_List, uint64_t *const *, uint32_t *const *, uint32_t, uint32_t) {
  pending("Pelk_send_Poly_multi_lex_VGF");
}
uint32_t Pelk_unlucky_primes_VGF(uint32_t *, uint32_t) { pending("Pelk_unlucky_primes_VGF"); }
}
