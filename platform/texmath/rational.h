#pragma once
// Exact fractions for math layout metrics.
//
// A Rational is num/den with den > 0 and the pair reduced. Arithmetic runs
// through 128-bit intermediates; a result that no longer fits 64 bits turns
// the value into the invalid state (den == 0), which then propagates through
// every later operation so that layout can report it once at the end.
#include <cstdint>

namespace platform::texmath {

class Rational {
 public:
  constexpr Rational() = default;
  constexpr Rational(std::int64_t n) : num_(n), den_(1) {}  // NOLINT: implicit on purpose
  Rational(std::int64_t n, std::int64_t d);

  std::int64_t num() const { return num_; }
  std::int64_t den() const { return den_; }
  bool valid() const { return den_ != 0; }
  double to_double() const { return valid() ? double(num_) / double(den_) : 0.0; }
  float to_float() const;  // NaN when invalid

  friend Rational operator+(Rational a, Rational b);
  friend Rational operator-(Rational a, Rational b);
  friend Rational operator*(Rational a, Rational b);
  friend Rational operator/(Rational a, Rational b);
  Rational operator-() const;
  Rational& operator+=(Rational b) { return *this = *this + b; }
  Rational& operator-=(Rational b) { return *this = *this - b; }
  Rational& operator*=(Rational b) { return *this = *this * b; }

  friend bool operator==(Rational a, Rational b) { return a.num_ == b.num_ && a.den_ == b.den_; }
  friend bool operator<(Rational a, Rational b);
  friend bool operator>(Rational a, Rational b) { return b < a; }
  friend bool operator<=(Rational a, Rational b) { return !(b < a); }
  friend bool operator>=(Rational a, Rational b) { return !(a < b); }

  static Rational invalid();

 private:
  static Rational from_wide(__int128 n, __int128 d);
  std::int64_t num_ = 0;
  std::int64_t den_ = 1;
};

inline Rational max(Rational a, Rational b) { return a < b ? b : a; }
inline Rational min(Rational a, Rational b) { return b < a ? b : a; }

}  // namespace platform::texmath
