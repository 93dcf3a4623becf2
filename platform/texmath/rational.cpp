/*
 * Implements fraction arithmetic by widening operands to 128 bits and passing the raw result to
 * from_wide, which fixes the sign, reduces the pair and checks the range. Unary minus skips that
 * step because it cannot disturb a reduced pair. The arithmetic operators test for invalid
 * operands before computing; comparison makes no such test.
 */
#include "platform/texmath/rational.h"

#include <limits>

namespace platform::texmath {
namespace {

unsigned __int128 gcd_wide(unsigned __int128 a, unsigned __int128 b) {
  if (a == 0) return b;
  if (b == 0) return a;
  // Both values fit in 64 bits, so shifts and subtraction replace 128-bit division. For 12 and 18
  // the shared factor 2 is set aside (shift 1), the odd parts 3 and 9 shrink to 3, and 3 << 1
  // gives 6.
  if ((a >> 64) == 0 && (b >> 64) == 0) {
    std::uint64_t x = std::uint64_t(a), y = std::uint64_t(b);
    int shift = __builtin_ctzll(x | y);
    x >>= __builtin_ctzll(x);
    do {
      y >>= __builtin_ctzll(y);
      if (x > y) { std::uint64_t t = x; x = y; y = t; }
      y -= x;
    } while (y != 0);
    return static_cast<unsigned __int128>(x) << shift;
  }
  while (b != 0) {
    unsigned __int128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

Rational Rational::invalid() {
  Rational r;
  r.num_ = 0;
  r.den_ = 0;
  return r;
}

Rational Rational::from_wide(__int128 n, __int128 d) {
  if (d == 0) return invalid();
  if (d < 0) { n = -n; d = -d; }
  unsigned __int128 un = n < 0 ? static_cast<unsigned __int128>(-n) : static_cast<unsigned __int128>(n);
  // A zero numerator gives g == d, so 0/5 is stored as 0/1 and operator== can compare fields.
  unsigned __int128 g = gcd_wide(un, static_cast<unsigned __int128>(d));
  if (g > 1) {
    n /= static_cast<__int128>(g);
    d /= static_cast<__int128>(g);
  }
  constexpr __int128 lim = std::numeric_limits<std::int64_t>::max();
  // The bound is symmetric: INT64_MIN is rejected too, so a value made here can be negated in 64
  // bits.
  if (n > lim || n < -lim || d > lim) return invalid();
  Rational r;
  r.num_ = static_cast<std::int64_t>(n);
  r.den_ = static_cast<std::int64_t>(d);
  return r;
}

Rational::Rational(std::int64_t n, std::int64_t d) { *this = from_wide(n, d); }

float Rational::to_float() const {
  if (!valid()) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(static_cast<double>(num_) / static_cast<double>(den_));
}

Rational operator+(Rational a, Rational b) {
  if (!a.valid() || !b.valid()) return Rational::invalid();
  if (a.den_ == b.den_) return Rational::from_wide(__int128(a.num_) + b.num_, a.den_);
  return Rational::from_wide(__int128(a.num_) * b.den_ + __int128(b.num_) * a.den_, __int128(a.den_) * b.den_);
}

Rational operator-(Rational a, Rational b) { return a + (-b); }

Rational Rational::operator-() const {
  if (!valid()) return invalid();
  Rational r = *this;
  r.num_ = -num_;
  return r;
}

Rational operator*(Rational a, Rational b) {
  if (!a.valid() || !b.valid()) return Rational::invalid();
  if (a.num_ == 0 || b.num_ == 0) return Rational(0);
  return Rational::from_wide(__int128(a.num_) * b.num_, __int128(a.den_) * b.den_);
}

Rational operator/(Rational a, Rational b) {
  if (!a.valid() || !b.valid() || b.num_ == 0) return Rational::invalid();
  return Rational::from_wide(__int128(a.num_) * b.den_, __int128(a.den_) * b.num_);
}

bool operator<(Rational a, Rational b) {
  if (a.den_ == b.den_) return a.num_ < b.num_;
  // Denominators are positive, so cross-multiplying keeps the order. An invalid operand makes both
  // products 0 and the result false.
  return __int128(a.num_) * b.den_ < __int128(b.num_) * a.den_;
}

}  // namespace platform::texmath
