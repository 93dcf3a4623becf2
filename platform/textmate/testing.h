// Hooks for the engine's own tests (no Oniguruma types, so tests may include
// this beside other regex headers).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::textmate {

class Grammar;

// Makes ParseStates created from now on (on any thread) search the
// straightforward way: every candidate pattern searched afresh at every
// position, no cached results and no prefilters. For tests that compare the
// two paths.
void set_reference_parsing(bool on);
bool reference_parsing();

// What a pattern's prefilter makes of a text.
struct PrefilterProbe {
  bool compiled = false;  // Oniguruma accepted the pattern
  bool active = false;    // the prefilter narrows anything
  // Positions where the pattern matches but the prefilter rules a start out
  // (must stay empty).
  std::vector<int> missed;
  // The first position from 0 the prefilter allows, or -1.
  int first_allowed = -1;
  // Whether only the first place of a run of blanks is tried, and the
  // places after a blank where the pattern matches but not one byte
  // earlier (must stay empty when `blank_lead`).
  bool blank_lead = false;
  std::vector<int> blank_missed;
  // Whether only word boundaries are tried, and the places that are no
  // boundary where the pattern matches (must stay empty).
  bool boundary_lead = false;
  std::vector<int> boundary_missed;
};
// Tries the pattern at every position of `text` (\G holding at each).
PrefilterProbe probe_prefilter(std::string_view pattern, std::string_view text);

// How many of the grammar's patterns are compiled so far (patterns are
// compiled when first tried).
size_t compiled_patterns(const Grammar& grammar);

// Every distinct regular expression of the bundled grammars (match, begin,
// end and while patterns), as written.
std::vector<std::string> bundled_patterns();
// The places of the lines where the pattern matches, as successive
// searches find them (\G holding where each search starts), but where the
// engine would not try it: its prefilter (as the engine reads it), the skip
// of a blank run's later places or the skip of places that are no word
// boundary rules the start out. Each is a line index and a byte offset.
// Empty when the pattern does not compile.
std::vector<std::pair<size_t, int>> prefilter_misses(std::string_view pattern, const std::vector<std::string>& lines);

// Whether the pattern is tried at one place through the part of its keyword
// alternation for the byte found there, and the places of the lines where
// that part's match (its extent or a group's) differs from the whole
// pattern's (must stay empty). Each is a line index and a byte offset.
struct DispatchProbe {
  bool dispatches = false;
  std::vector<std::pair<size_t, int>> differences;
};
DispatchProbe probe_dispatch(std::string_view pattern, const std::vector<std::string>& lines);

// Whether the engine compiles the pattern from a text of its own (rewritten
// to compile at less cost), and the places of the lines where that form's
// match (its extent or a group's) differs from the pattern's as written
// (must stay empty). Each is a line index and a byte offset.
struct CompiledFormProbe {
  bool rewritten = false;
  std::vector<std::pair<size_t, int>> differences;
};
CompiledFormProbe probe_compiled_form(std::string_view pattern, const std::vector<std::string>& lines);

// Whether the engine's matcher of its own reads the pattern (its program
// written out as the compact form keeps it and read back), and the places
// of the lines where its answer, a try there or a search from there, differs
// from Oniguruma's: the match's extent or a group's (must stay empty; where
// it gives up, Oniguruma answers). Lines that are not plain UTF-8 are left
// out (the engine leaves them to Oniguruma). Each is a line index and a byte
// offset.
struct SmallMatcherProbe {
  bool reads = false;
  std::vector<std::pair<size_t, int>> differences;
};
SmallMatcherProbe probe_small_matcher(std::string_view pattern, const std::vector<std::string>& lines);

// The compact form of a grammar given as JSON (every prefilter read), and
// the compact form of a grammar read back from its compact form; empty when
// the input is unusable.
std::string compact_grammar_of_json(std::string_view json);
std::string compact_grammar_again(std::string_view compact);

// A bundle of compact grammars (scope and compact form of each) written out
// and read back; none when the bytes are not a whole bundle.
std::optional<std::vector<std::pair<std::string, std::string>>> compact_bundle_again(
    const std::vector<std::pair<std::string, std::string>>& grammars, std::size_t cut_to);

}  // namespace platform::textmate
