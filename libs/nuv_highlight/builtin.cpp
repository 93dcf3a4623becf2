#include "nuv_highlight/builtin.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/ascii.h"
#include "platform/textmate/textmate.h"

namespace highlight {

namespace tmg = platform::textmate;

namespace builtin {

std::vector<TokenScope> checked_token_scopes(std::vector<TokenScope> rows) {
  for (TokenScope& row : rows) {
    if (tmg::Scope::parse(row.scope)) continue;
    // Cannot happen with the built-in table. Release builds log it and
    // leave what the row would match uncoloured.
    std::fprintf(stderr, "%.*s: \"%.*s\"\n", static_cast<int>(kTokenScopeRefused.size()), kTokenScopeRefused.data(),
                 static_cast<int>(row.scope.size()), row.scope.data());
    assert(!"valid token scope");
    row.kind = TokenKind::Plain;
  }
  return rows;
}

const std::vector<TokenScope>& token_scopes() {
  static const std::vector<TokenScope> table = checked_token_scopes({
      {"comment", TokenKind::Comment},
      {"string", TokenKind::String},
      {"constant.numeric", TokenKind::Number},
      {"constant", TokenKind::Constant},
      {"keyword.operator", TokenKind::Operator},
      {"keyword", TokenKind::Keyword},
      {"storage.type", TokenKind::Keyword},
      {"storage.modifier", TokenKind::Keyword},
      {"entity.name.type", TokenKind::Type},
      {"support.type", TokenKind::Type},
      {"entity.name.function", TokenKind::Function},
      {"support.function", TokenKind::Function},
  });
  return table;
}

}  // namespace builtin

namespace {

using platform::base::ascii_lower;

std::optional<TokenKind> kind_of_scope(std::string_view scope) {
  for (const builtin::TokenScope& row : builtin::token_scopes()) {
    if (tmg::scope_is_prefix(row.scope, scope)) return row.kind;
  }
  return std::nullopt;
}

// Appends a stretch, merging it into the previous span when they touch and
// share a kind.
void colour(std::vector<HighlightSpan>& spans, uint64_t from, uint64_t to, std::optional<TokenKind> kind) {
  if (from >= to || !kind || *kind == TokenKind::Plain) return;
  if (!spans.empty() && spans.back().end == from && spans.back().kind == *kind) {
    spans.back().end = to;
    return;
  }
  spans.push_back(HighlightSpan{from, to, *kind});
}

}  // namespace

std::shared_ptr<BuiltinProvider> BuiltinProvider::create() { return std::make_shared<BuiltinProvider>(); }

void BuiltinProvider::prepare(std::string_view language, const std::atomic<bool>* stop) const {
  (void)stop;
  (void)tmg::find_default_grammar(language);
}

BuiltinProvider::BuiltinProvider() {
  descriptor_.id = std::string(kBuiltinProviderId);
  descriptor_.version = std::string(tmg::highlighter_version()) + "-" + std::string(kTokenScopeRevision);
  descriptor_.api_version = kApiVersion;
  descriptor_.priority = 0;
  const auto& set = tmg::default_grammars();
  std::unordered_set<std::string> taken;
  for (const auto& g : set) taken.insert(ascii_lower(g.name));
  for (const auto& g : set) {
    GrammarEntry entry;
    entry.name = std::string(g.name);
    for (std::string_view ext : g.extensions) {
      if (taken.insert(ascii_lower(ext)).second) entry.aliases.emplace_back(ext);
    }
    descriptor_.grammars.push_back(std::move(entry));
  }
}

namespace {

// A parse state per grammar and thread, started over for each request: what
// it learnt of the grammar (compiled patterns, candidate lists) and the token
// kind of each scope it met are kept, so a document with thousands of small
// code blocks pays for its lines rather than for thousands of fresh states.
struct Walker {
  std::unique_ptr<tmg::ParseState> state;
  // By the address of the scope text, which lives as long as the state's
  // learnt names: cleared whenever the state is built afresh.
  std::unordered_map<const char*, std::optional<TokenKind>> scope_kinds;
};

Walker& walker_for(const tmg::Grammar& grammar) {
  // A handful of languages per thread is the common case; the least recently
  // used walker makes room for another.
  constexpr std::size_t kWalkersPerThread = 4;
  thread_local std::vector<Walker> walkers;
  for (std::size_t i = 0; i < walkers.size(); ++i) {
    if (&walkers[i].state->grammar() != &grammar) continue;
    std::rotate(walkers.begin(), walkers.begin() + static_cast<std::ptrdiff_t>(i),
                walkers.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    Walker& w = walkers.front();
    if (!w.state->restart()) w.scope_kinds.clear();
    return w;
  }
  if (walkers.size() == kWalkersPerThread) walkers.pop_back();
  walkers.insert(walkers.begin(), Walker{std::make_unique<tmg::ParseState>(tmg::bundled_grammars(), grammar), {}});
  return walkers.front();
}

}  // namespace

std::expected<HighlightResponse, HighlightError> BuiltinProvider::highlight(const HighlightRequest& request,
                                                                            const HighlightContext& context) const {
  const tmg::Grammar* grammar = tmg::find_default_grammar(request.language);
  if (grammar == nullptr) return std::unexpected(HighlightError::ProviderFailed);
  Walker& walker = walker_for(*grammar);
  tmg::ParseState& state = *walker.state;
  // A single long line must not outlast the budget either.
  state.set_stop(context.start + context.time_budget, context.cancel.get());
  tmg::ScopeStack stack;
  // The kind of the stack up to each depth: the innermost scope that has a
  // row decides.
  std::vector<std::optional<TokenKind>> kinds;
  std::unordered_map<const char*, std::optional<TokenKind>>& scope_kinds = walker.scope_kinds;
  auto kind_now = [&kinds]() { return kinds.empty() ? std::nullopt : kinds.back(); };
  HighlightResponse response;
  response.request_id = request.request_id;
  response.api_version = kApiVersion;
  std::vector<tmg::ScopeStackOp> ops;
  const std::string& code = request.code;
  for (size_t base = 0; base < code.size();) {
    size_t nl = code.find('\n', base);
    size_t end = nl == std::string::npos ? code.size() : nl + 1;
    if (context.cancelled()) return std::unexpected(HighlightError::Cancelled);
    if (context.out_of_time()) return std::unexpected(HighlightError::TimedOut);
    ops.clear();
    if (!state.parse_line(std::string_view(code).substr(base, end - base), ops)) {
      if (context.cancelled()) return std::unexpected(HighlightError::Cancelled);
      if (context.out_of_time()) return std::unexpected(HighlightError::TimedOut);
      return std::unexpected(HighlightError::ProviderFailed);
    }
    uint64_t prev = 0;
    for (const tmg::ScopeStackOp& op : ops) {
      colour(response.spans, base + prev, base + op.offset, kind_now());
      if (!stack.apply(op)) return std::unexpected(HighlightError::ProviderFailed);
      if (op.kind == tmg::ScopeStackOp::Kind::Push) {
        auto [it, fresh] = scope_kinds.try_emplace(op.scope.data());
        if (fresh) it->second = kind_of_scope(op.scope);
        kinds.push_back(it->second ? it->second : kind_now());
      } else if (op.kind == tmg::ScopeStackOp::Kind::Pop) {
        kinds.resize(kinds.size() - op.count);
      }
      if (response.spans.size() > context.max_spans) return std::unexpected(HighlightError::OutputLimit);
      prev = op.offset;
    }
    colour(response.spans, base + prev, end, kind_now());
    base = end;
  }
  return response;
}

}  // namespace highlight
