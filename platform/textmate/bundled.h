// The grammar texts built into the program (generated at build time from the
// tm-grammars package).
#pragma once

#include <span>
#include <string_view>

namespace platform::textmate {

struct BundledGrammar {
  std::string_view scope;
  std::string_view json;
};

std::span<const BundledGrammar> bundled_grammar_texts();

}  // namespace platform::textmate
