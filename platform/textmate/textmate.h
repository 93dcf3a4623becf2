// TextMate-grammar syntax highlighting over Oniguruma, in UTF-8.
//
// A grammar (JSON form of the TextMate format) is loaded once and is then
// immutable; any number of ParseStates may use it on different threads at
// once. A ParseState walks a text line by line, each line fed with its line
// feed, and reports for every line the scope-stack operations in order, each
// at a byte offset of the line. Supported rule kinds: match, begin/end,
// begin/while, captures/beginCaptures/endCaptures/whileCaptures (with nested
// patterns inside a capture), name and contentName (with $n capture
// references), include of "#repository" rules (nested repositories too),
// "$self", "$base", other grammars by scope name ("source.x" and
// "source.x#rule"), back-references from begin to end/while, \G and \A
// anchoring, applyEndPatternLast and the base grammar's own injections.
//
// Every regular-expression search runs under Oniguruma retry limits (a
// search may be made of single tries at the few places a pattern could
// start, each under the limits, and falls back to one plain search after
// a bounded number of them), so one pathological line cannot stall a
// caller; a search that hits the limit counts as no match for that pattern.
// Most patterns of the bundled grammars are matched by a matcher of the
// engine's own, which answers as Oniguruma does and leaves to Oniguruma
// every try that takes more work than it allows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::textmate {

// Limits of a scope name.
inline constexpr size_t kMaxScopeBytes = 255;
inline constexpr size_t kMaxScopeParts = 16;
// Oniguruma retry limits of one search.
inline constexpr unsigned long kRetryLimitInMatch = 100'000;
inline constexpr unsigned long kRetryLimitInSearch = 1'000'000;

// A dotted scope name such as "string.quoted.double.c".
class Scope {
 public:
  // Fails when the name is empty, longer than kMaxScopeBytes or has more than
  // kMaxScopeParts parts.
  static std::expected<Scope, std::string> parse(std::string_view dotted);
  std::string_view name() const { return name_; }
  // True when this scope's parts are the leading parts of `other`.
  bool is_prefix_of(std::string_view other) const;

 private:
  std::string name_;
};

// True when the parts of `prefix` are the leading parts of `scope`.
bool scope_is_prefix(std::string_view prefix, std::string_view scope);

// One change of the scope stack at a byte offset of the line.
struct ScopeStackOp {
  enum class Kind : uint8_t { Push, Pop, Noop };
  Kind kind = Kind::Noop;
  uint32_t offset = 0;
  // Push: the scope (valid while the grammar set and the parse state live).
  std::string_view scope;
  // Pop: how many scopes leave the stack.
  uint32_t count = 0;
};

// The failure of a line parse stopped by its deadline or cancel flag.
inline constexpr std::string_view kStopped = "parse stopped";

// The scopes in force, outermost first.
class ScopeStack {
 public:
  // Fails for a pop of more scopes than the stack holds.
  std::expected<void, std::string> apply(const ScopeStackOp& op);
  const std::vector<std::string_view>& scopes() const { return scopes_; }

 private:
  std::vector<std::string_view> scopes_;
};

class GrammarSet;
struct GrammarData;

// A loaded grammar (owned by its GrammarSet).
class Grammar {
 public:
  std::string_view scope_name() const;
  const GrammarData& data() const { return *data_; }
  explicit Grammar(std::unique_ptr<GrammarData> data);
  ~Grammar();

 private:
  std::unique_ptr<GrammarData> data_;
};

// Grammars by scope name. Bundled grammars are read on first use.
class GrammarSet {
 public:
  GrammarSet();
  ~GrammarSet();
  GrammarSet(const GrammarSet&) = delete;
  GrammarSet& operator=(const GrammarSet&) = delete;

  // Adds a grammar from its JSON text; the text is read at once. Fails with a
  // reason when the JSON or its "scopeName" is unusable or already present.
  std::expected<const Grammar*, std::string> add(std::string_view json);
  // Adds a grammar whose JSON text (kept alive by the caller) is read on first
  // use.
  void add_lazy(std::string scope_name, std::string_view json);
  // The same for a grammar in the engine's compact form (what the build
  // makes of the bundled grammars; see internal.h).
  void add_lazy_compact(std::string scope_name, std::string_view compact);
  // The grammar with this scope name, or nullptr (also when its text fails to
  // load).
  const Grammar* find(std::string_view scope_name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The state of one walk over a text with one base grammar. Not shared: each
// caller owns its own.
class ParseState {
 public:
  ParseState(const GrammarSet& set, const Grammar& grammar);
  ~ParseState();
  ParseState(const ParseState&) = delete;
  ParseState& operator=(const ParseState&) = delete;

  // Stops a line's parse once the instant has passed or the flag is set:
  // parse_line then fails with kStopped (the state is unusable afterwards).
  void set_stop(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel);

  // Starts over on a new text with the same grammar. What the walk learnt of
  // the grammar (compiled patterns, candidate lists) is kept, so many short
  // texts cost little more than their lines. Clears the stop condition.
  // False when the state was built afresh instead (after a stop, or once it
  // had learnt many dynamic names): scope texts of earlier walks are gone.
  bool restart();
  const Grammar& grammar() const;

  // Parses the next line (with its line feed; the last line of a text may
  // lack one) and appends its operations to `ops` in offset order. The first
  // line also opens the grammar's own scope at offset 0.
  std::expected<void, std::string> parse_line(std::string_view line, std::vector<ScopeStackOp>& ops);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- The default grammar set ------------------------------------------------

// One grammar of the default set: its display name, the file-name extensions
// listed for it and the scope of the grammar that highlights it.
struct DefaultGrammar {
  std::string_view name;
  std::vector<std::string_view> extensions;
  std::string_view scope;
};

// Gets a grammar ready ahead of its first request (typically on a background
// thread): reads the prefilters of its rules and compiles their patterns,
// those a text starts with (its top level, includes expanded) first, so that
// a first request pays for little more than its tokenizing. Safe beside
// parses on other threads; ends early once `stop` is set.
void prepare_grammar(const Grammar& grammar, const std::atomic<bool>* stop = nullptr);

// The default set in its fixed order (see default_set.cpp for the choices).
const std::vector<DefaultGrammar>& default_grammars();
// The grammar set holding every bundled grammar; created once, on first use.
const GrammarSet& bundled_grammars();
// The bundled grammar for a default-set name (exact match), or nullptr.
const Grammar* find_default_grammar(std::string_view name);
// The version of this highlighter.
std::string_view highlighter_version();

}  // namespace platform::textmate
