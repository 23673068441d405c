// What the text-input fuzz runs of one server build share. A run works in a ring and pools of its
// own: the build's allocator hook serves it from blocks that are all taken back when the run ends,
// the pools the parser uses are rebuilt from them and the process's own pools put back afterwards,
// and the coefficient zones return to where they stood. So a long campaign neither grows nor reports
// as lost the memory that the system keeps for the whole of a real run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "pelk/algo/sugar/sugar.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/vgf_zones.h"
#include "pelk/server/parser.h"

namespace PELK_SERVER_NS {

// A pool of a package (pairs, decomposition states) kept for one run: it starts with no block, so its
// first record makes it take one from the run's allocator, and the process's pool is put back at the
// end. Such a pool owns its blocks for the life of the process and cuts them again when the record
// size changes; blocks of a finished run, reused by another pool or by the same one from the spare
// table, would be handed out twice.
template <class R> class Run_pool {
public:
  Run_pool() : saved_(R::pool_state()), saved_words_(R::pool_words()) {
    R::pool_state() = {};
    R::pool_words() = ~0u;
  }
  ~Run_pool() {
    std::free(R::pool_state().blocks);
    R::pool_state() = saved_;
    R::pool_words() = saved_words_;
  }
  Run_pool(const Run_pool &) = delete;
  Run_pool &operator=(const Run_pool &) = delete;

private:
  dmp::PoolState<R> saved_;
  unsigned saved_words_;
};

class Fuzz_run {
public:
  Fuzz_run() {
    silence();
    human_user = 0;
    Poly_api::init_();
#if PELK_VGF
    static const uint32_t primes[] = {65521, 2147483647};
    set_VGF(2, primes);
    save_gb_state_VGF(&zones_);
#else
    set_module_GFC(65521);
#endif
    saved_hook_ = PK(Pelk_malloc);
    saved_term_ = State::term;
    saved_list_ = State::list;
    saved_list_list_ = State::list_list;
    saved_words_ = State::last_Objet;
    PK(Pelk_malloc) = run_allocate;
    // The next set-up of the ring builds a term pool of the run's own, whatever its size.
    State::last_Objet = ~0u;
    Poly_api::init_Objet_List_();
    dmp::Pool<dmp::ListListNode<Poly_api::I>>::init_Objet_();
    for (unsigned b = 0; b < 2; ++b)
      current_id_vars[b] = 0;
    current_memo_lvar = 0;
    // The sugar package keeps a spare head and scratch cells from the term pool while the monomial
    // size stays: this run's set-up takes them from the run's pool instead.
    Sugar_ops::sentinelle_pol = nullptr;
    PELK_MONO(extra_nb_vars_) = 0;
    PELK_MONO(extra_nb_end_vars_) = 0;
    want_block = -1;
    memo_header_length = 0;
    memo_header[0] = '\0';
  }

  ~Fuzz_run() {
    State::term = saved_term_;
    State::list = saved_list_;
    State::list_list = saved_list_list_;
    State::last_Objet = saved_words_;
    Sugar_ops::sentinelle_pol = nullptr;
    PK(Pelk_malloc) = saved_hook_;
    recycle();
    // The table's names went with the blocks.
    for (unsigned b = 0; b < 2; ++b)
      current_id_vars[b] = 0;
    current_memo_lvar = 0;
#if PELK_VGF
    restore_gb_state_VGF(&zones_);
#endif
    silence();
  }

  Fuzz_run(const Fuzz_run &) = delete;
  Fuzz_run &operator=(const Fuzz_run &) = delete;

  // Log and diagnostics to a sink; a fatal error closes the streams it reports on.
  static void silence() {
    static FILE *sink = nullptr;
    if (sink == nullptr || log_output == nullptr || pelk_stderr == nullptr)
      sink = std::fopen("/dev/null", "w");
    log_output = sink;
    pelk_stderr = sink;
    Fatal_loop = 0;
  }

private:
  using State = dmp::State<Poly_api::I>;
  using Sugar_ops = sugar::Sugar<Poly_api::I>;

  // Blocks the current run took, and blocks of finished runs kept for the next ones by size (pool
  // blocks are large, and taking them fresh for every run would make the runs slow). The tables are
  // never destroyed, so that the blocks stay reachable up to the leak check at exit.
  static std::vector<std::pair<unsigned, void *>> &taken() {
    static auto *blocks = new std::vector<std::pair<unsigned, void *>>;
    return *blocks;
  }
  static std::multimap<unsigned, void *> &spare() {
    static auto *blocks = new std::multimap<unsigned, void *>;
    return *blocks;
  }
  static constexpr size_t spare_limit = size_t{128} << 20;
  static size_t &spare_bytes() {
    static size_t bytes = 0;
    return bytes;
  }

  static void *run_allocate(unsigned n) {
    // Coefficient zones outlive the run: a restored zone state keeps the zones it obtained for reuse.
    if (n == zone_size_VGF || n == zone_size_VGF + 8)
      return internal_Pelk_malloc(n);
    void *block;
    if (auto it = spare().find(n); it != spare().end()) {
      block = it->second;
      spare().erase(it);
      spare_bytes() -= n;
    } else {
      block = std::malloc(n);
      if (block == nullptr)
        return nullptr;
    }
    taken().emplace_back(n, block);
    return block;
  }

  static void recycle() {
    for (auto [n, block] : taken()) {
      if (spare_bytes() + n > spare_limit) {
        std::free(block);
        continue;
      }
      spare().emplace(n, block);
      spare_bytes() += n;
    }
    taken().clear();
  }

  Run_pool<sugar::Pair<Poly_api::I>> pairs_;
#if PELK_VGF
  Garbage_State zones_{};
#endif
  Pelk_malloc_function saved_hook_;
  dmp::PoolState<Poly> saved_term_;
  dmp::PoolState<Poly_list> saved_list_;
  dmp::PoolState<dmp::ListListNode<Poly_api::I>> saved_list_list_;
  unsigned saved_words_;
};

} // namespace PELK_SERVER_NS
