// Sample source for comparing the optimised tokenizer with the reference path.
#include <algorithm>
#include <map>
#include "local/header.h"
// The parentheses keep an argument such as `a + 1` whole: the macro gives ((a + 1) * (a + 1)). The
// argument appears twice, so it must have no side effects.
#define SQUARE(x) ((x) * (x))
#if defined(NDEBUG) && !defined(TRACE)
#  pragma once
#else
#  error "unsupported build"
#endif

namespace demo::inner {

/* A block comment
   spanning several lines with code: int x = 1; */
template <typename T, int N = 4>
class Buffer final : public Base<T>, private Helper {
 public:
  using value_type = T;
  explicit Buffer(std::size_t n = N) noexcept : size_(n), data_{} {}
  ~Buffer() override = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(Buffer&& other) noexcept;
  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  friend bool operator==(const Buffer& a, const Buffer& b) = default;
  static_assert(sizeof(T) > 0, "T must be complete");

 protected:
  virtual void resize(std::size_t n) = 0;

 private:
  std::size_t size_;
  T data_[N];
  mutable std::map<std::string, std::vector<int>> index_;
};

enum class Color : unsigned char { Red = 1, Green = 0x2A, Blue = 0b1010 };
struct Point { double x = 1.5e-3, y = .25f; };
union Bits { int i; float f; };

auto lambda = [&, count = 3](auto&& v) mutable -> decltype(auto) { return v + count; };

int compute(int a, const char* s, ...) {
  if (a > 0 && s != nullptr) {
    for (int i = 0; i < a; ++i) {
      switch (s[i]) {
        case 'a': a += 2; break;
        // `continue` acts on the loop around the switch and goes on with `++i`; `break` leaves
        // just the switch.
        case '\n': continue;
        default: return -1;
      }
    }
  } else while (a-- > 0) { a >>= 1; }
  goto done;
done:
  try {
    // The raw string ends at `)raw"`, so the quotes inside it need no escapes and belong to the
    // message.
    throw std::runtime_error(R"raw(raw "string" here)raw");
  } catch (const std::exception& e) {
    std::printf("%s %d\n", e.what(), a);
  }
  co_return;
}

}  // namespace demo::inner

int main(int argc, char** argv) {
  auto* p = new demo::inner::Point{};
  delete p;
  std::vector<int> v{1, 2, 3};
  // The strict `>` sorts downwards, so 1, 2, 3 becomes 3, 2, 1. With `>=`, equal elements would
  // break the ordering std::sort requires.
  std::sort(v.begin(), v.end(), [](int l, int r) { return l > r; });
  const auto total = std::accumulate(v.cbegin(), v.cend(), 0LL);
  char c = u8'x'; wchar_t w = L'w'; auto s = u"utf16"s;
  // The exclusive or clears the lowest eight bits of a value that has every bit set.
  int big = 1'000'000; unsigned long mask = ~0UL ^ 0xFFu;
  return static_cast<int>(total) + reinterpret_cast<std::uintptr_t>(argv) % 7 + SQUARE(argc);
}
