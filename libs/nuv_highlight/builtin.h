// The built-in highlighting provider: every grammar of the highlighter's
// default grammar set (platform/textmate), named as the set names them, with
// the set's file-name extensions as aliases, and the highlighter's scopes
// turned into TokenKinds through a fixed table of twelve scope prefixes.
//
// Alias rule: a grammar's aliases are its extensions in their order, except
// those whose ASCII-lowercased form is already taken: first every grammar name
// (lowercased) is taken, then the extensions grammar by grammar in set order.
//
// The grammar behind each name, for the names the grammar package has no
// grammar of its own for, and the extension lists, are listed at the top of
// platform/textmate/default_set.cpp (for example ASP uses the Visual Basic
// grammar, NAnt Build File the XML grammar, and Plain Text, Graphviz (DOT),
// JavaDoc and Textile a grammar that produces no spans). A language is never
// guessed from the code itself.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "nuv_highlight/service.h"

namespace highlight {

namespace builtin {

struct TokenScope {
  std::string_view scope;
  TokenKind kind;
};

// The twelve scope prefixes in the order they are tried.
const std::vector<TokenScope>& token_scopes();

// The rows with every scope the highlighter refuses turned to the plain
// kind (logged; a failed assertion in debug builds).
std::vector<TokenScope> checked_token_scopes(std::vector<TokenScope> rows);

}  // namespace builtin

inline constexpr std::string_view kBuiltinProviderId = "nuv.textmate";
inline constexpr std::string_view kTokenScopeRevision = "scopes-1";
inline constexpr std::string_view kTokenScopeRefused = "valid token scope";

class BuiltinProvider : public HighlightProvider {
 public:
  static std::shared_ptr<BuiltinProvider> create();
  BuiltinProvider();

  // Reads the grammar of a language of the default set (nothing for other
  // names): the one-time cost of a first request that its time budget does
  // not count. Its patterns are compiled as they are first tried, so that a
  // first request pays for the few its code reaches.
  void prepare(std::string_view language, const std::atomic<bool>* stop) const override;

  const ProviderDescriptor& descriptor() const override { return descriptor_; }
  std::expected<HighlightResponse, HighlightError> highlight(const HighlightRequest& request,
                                                             const HighlightContext& context) const override;

 private:
  ProviderDescriptor descriptor_;
};

}  // namespace highlight
