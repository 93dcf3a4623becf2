// The formulas the rendering benchmarks lay out: 1,000 distinct formulas of
// everyday shapes (scripts, fractions, radicals, sums and integrals, limits,
// matrices, text, accents, delimiters), numbered so that no two are equal.
#pragma once

#include <string>
#include <vector>

namespace nuv_math::bench {

inline std::vector<std::string> corpus() {
  static const char* shapes[] = {
      "x^{%}", "a_{%} + b_{%}", "\\frac{%}{n+1}", "\\sqrt{x^2 + %}", "\\sum_{i=1}^{%} i^2",
      "\\int_0^{%} e^{-x}\\,dx", "\\alpha_{%} \\leq \\beta", "\\left( \\frac{a}{%} \\right)^2",
      "E = mc^{%}", "\\lim_{n \\to \\infty} \\frac{%}{n}", "\\mathbb{R}^{%}", "f(x) = x^{%} - 1",
      "\\hat{x}_{%}", "\\binom{n}{%}", "\\begin{pmatrix} % & 0 \\\\ 0 & 1 \\end{pmatrix}",
      "\\text{for } k = %", "\\overline{z_{%}}", "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{%}",
      "\\{ x \\in \\mathbb{N} : x > % \\}", "\\sin^2 \\theta + \\cos^2 \\theta = %",
  };
  std::vector<std::string> out;
  for (int i = 0; out.size() < 1000; ++i)
    for (const char* s : shapes) {
      std::string t = s;
      for (std::size_t p; (p = t.find('%')) != std::string::npos;) t.replace(p, 1, std::to_string(i));
      out.push_back(t);
      if (out.size() == 1000) break;
    }
  return out;
}

}  // namespace nuv_math::bench
