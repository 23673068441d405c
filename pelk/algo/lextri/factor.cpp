// Univariate factorisation over GF(p). Degrees stay below 128, so plain quadratic arithmetic on
// vectors is enough; nothing here is on a hot path.
#include "pelk/algo/lextri/factor.h"

#include <algorithm>
#include <cassert>
#include <random>

namespace lextri {

namespace {

struct Field {
  uint64_t p;
  uint32_t add(uint32_t a, uint32_t b) const { return uint32_t((uint64_t(a) + b) % p); }
  uint32_t sub(uint32_t a, uint32_t b) const { return uint32_t((uint64_t(a) + p - b) % p); }
  uint32_t mul(uint32_t a, uint32_t b) const { return uint32_t(uint64_t(a) * b % p); }
  uint32_t pow(uint32_t a, uint64_t e) const {
    uint32_t r = 1;
    for (; e; e >>= 1, a = mul(a, a))
      if (e & 1)
        r = mul(r, a);
    return r;
  }
  // p is prime, so a^(p-2) is the inverse of a non-zero a.
  uint32_t inv(uint32_t a) const {
    assert(a != 0);
    return pow(a, p - 2);
  }
};

void trim(Upoly &a) {
  while (!a.empty() && a.back() == 0)
    a.pop_back();
}

Upoly monic(Upoly a, const Field &F) {
  if (a.empty())
    return a;
  const uint32_t c = F.inv(a.back());
  for (uint32_t &x : a)
    x = F.mul(x, c);
  return a;
}

Upoly sub(Upoly a, const Upoly &b, const Field &F) {
  if (a.size() < b.size())
    a.resize(b.size(), 0);
  for (size_t i = 0; i < b.size(); ++i)
    a[i] = F.sub(a[i], b[i]);
  trim(a);
  return a;
}

Upoly mul(const Upoly &a, const Upoly &b, const Field &F) {
  if (a.empty() || b.empty())
    return {};
  Upoly r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j)
      r[i + j] = F.add(r[i + j], F.mul(a[i], b[j]));
  trim(r);
  return r;
}

// a = q*b + r with deg r < deg b; b not zero.
void divide(const Upoly &a, const Upoly &b, Upoly &q, Upoly &r, const Field &F) {
  r = a;
  q.assign(a.size() >= b.size() ? a.size() - b.size() + 1 : 0, 0);
  const uint32_t lead_inv = F.inv(b.back());
  while (r.size() >= b.size()) {
    const size_t shift = r.size() - b.size();
    const uint32_t c = F.mul(r.back(), lead_inv);
    q[shift] = c;
    for (size_t i = 0; i < b.size(); ++i)
      r[shift + i] = F.sub(r[shift + i], F.mul(c, b[i]));
    assert(r.back() == 0);
    trim(r);
  }
  trim(q);
}

Upoly rem(const Upoly &a, const Upoly &b, const Field &F) {
  Upoly q, r;
  divide(a, b, q, r, F);
  return r;
}
Upoly quo(const Upoly &a, const Upoly &b, const Field &F) {
  Upoly q, r;
  divide(a, b, q, r, F);
  assert(r.empty());
  return q;
}

Upoly gcd(Upoly a, Upoly b, const Field &F) {
  while (!b.empty()) {
    Upoly r = rem(a, b, F);
    a = std::move(b);
    b = std::move(r);
  }
  return monic(a, F);
}

Upoly derivative(const Upoly &a, const Field &F) {
  Upoly d;
  for (size_t i = 1; i < a.size(); ++i)
    d.push_back(F.mul(a[i], uint32_t(i % F.p)));
  trim(d);
  return d;
}

// base^e modulo m.
Upoly power_mod(Upoly base, uint64_t e, const Upoly &m, const Field &F) {
  Upoly r{1};
  base = rem(base, m, F);
  for (; e; e >>= 1) {
    if (e & 1)
      r = rem(mul(r, base, F), m, F);
    base = rem(mul(base, base, F), m, F);
  }
  return r;
}

// The square-free part of a monic f: f / gcd(f, f'). The degree stays below p, so f' is zero only
// for a constant.
Upoly square_free(const Upoly &f, const Field &F) {
  const Upoly g = gcd(f, derivative(f, F), F);
  return g.size() <= 1 ? f : quo(f, g, F);
}

// Splits f, square-free, monic, a product of irreducibles of degree d, into them.
void equal_degree(const Upoly &f, unsigned d, const Field &F, std::mt19937_64 &random,
                  std::vector<Upoly> &out) {
  const size_t n = f.size() - 1;
  if (n == d) {
    out.push_back(f);
    return;
  }
  // (p^d - 1)/2 as an exponent: p^d may pass 64 bits, so the power is taken by repeated p-th powers
  // of a^((p-1)/2) times the products a^(p^i), i < d: a^((p^d-1)/2) = prod_{i<d} (a^((p-1)/2))^(p^i).
  std::uniform_int_distribution<uint64_t> coefficient(0, F.p - 1);
  for (;;) {
    Upoly a(n, 0);
    for (uint32_t &c : a)
      c = uint32_t(coefficient(random));
    trim(a);
    if (a.size() <= 1)
      continue;
    Upoly t = power_mod(a, (F.p - 1) / 2, f, F), acc{1};
    for (unsigned i = 0; i < d; ++i) {
      acc = rem(mul(acc, t, F), f, F);
      t = power_mod(t, F.p, f, F);
    }
    const Upoly g = gcd(f, sub(acc, Upoly{1}, F), F);
    if (g.size() > 1 && g.size() < f.size()) {
      equal_degree(g, d, F, random, out);
      equal_degree(quo(f, g, F), d, F, random, out);
      return;
    }
  }
}

} // namespace

std::vector<Upoly> irreducible_factors(const Upoly &f, uint32_t p) {
  const Field F{p};
  Upoly rest = square_free(monic(f, F), F);
  // A fixed seed: the factors come out in a sorted order anyway, and runs are repeatable.
  std::mt19937_64 random(0x5eed);
  std::vector<Upoly> out;
  const Upoly x{0, 1};
  Upoly h = x;
  for (unsigned d = 1; 2 * d <= rest.size() - 1; ++d) {
    h = power_mod(h, p, rest, F);
    const Upoly g = gcd(rest, sub(h, x, F), F);
    if (g.size() > 1) {
      equal_degree(g, d, F, random, out);
      rest = quo(rest, g, F);
      h = rem(h, rest, F);
    }
  }
  if (rest.size() > 1)
    out.push_back(rest);
  std::sort(out.begin(), out.end(), [](const Upoly &a, const Upoly &b) {
    if (a.size() != b.size())
      return a.size() < b.size();
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  });
  return out;
}

} // namespace lextri
