// Documents that hold one very long block of a hard kind, made to about a
// given size: the cost of parsing and writing them should grow in step with
// their size. Shared by the growth tests and the benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuv_document::long_blocks {

struct Pattern {
  std::string_view name;
  std::string (*make)(std::size_t bytes);
};

// `unit` repeated until the text holds at least `bytes`.
inline std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

inline std::string bare_addresses(std::size_t bytes) { return repeated("www.a.b ", bytes) + "\n"; }
inline std::string entities(std::size_t bytes) { return repeated("&#", bytes) + "\n"; }
inline std::string nested_emphasis(std::size_t bytes) { return repeated("*a **b *c* d** e* ", bytes) + "\n"; }
inline std::string emphasis_in_links(std::size_t bytes) {
  return repeated("**a [b *c* d](u) e** [*f* **g**](v) ", bytes) + "\n";
}
inline std::string sentences_with_links(std::size_t bytes) {
  return repeated("An ordinary sentence with a [link](https://example.com/page) and *some* words. ", bytes) + "\n";
}
inline std::string short_references(std::size_t bytes) {
  return repeated("see [ref] and [other][] here ", bytes) + "\n\n[ref]: /a\n[other]: /b\n";
}
// Characters that start a block at the start of a line, on one long line.
inline std::string long_line(std::size_t bytes) { return repeated("x - y # z + w = v > u 1. ", bytes) + "\n"; }
inline std::string wide_table(std::size_t bytes) {
  std::string head, rule, row;
  while (head.size() + rule.size() + row.size() < bytes) {
    head += "| head ";
    rule += "| --- ";
    row += "| *c* ";
  }
  return head + "|\n" + rule + "|\n" + row + "|\n";
}
// Items nested in each other, each two spaces further in than its parent.
inline std::string deep_list(std::size_t bytes) {
  std::string out;
  for (std::size_t depth = 0; out.size() < bytes; ++depth) {
    out.append(2 * depth, ' ');
    out += "- item\n";
  }
  return out;
}

inline const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> all = {
      {"bare_addresses", bare_addresses},
      {"entities", entities},
      {"nested_emphasis", nested_emphasis},
      {"emphasis_in_links", emphasis_in_links},
      {"sentences_with_links", sentences_with_links},
      {"short_references", short_references},
      {"long_line", long_line},
      {"wide_table", wide_table},
      {"deep_list", deep_list},
  };
  return all;
}

}  // namespace nuv_document::long_blocks
