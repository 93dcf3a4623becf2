#include "nuv_editor/source_syntax.h"

#include <algorithm>

#include "platform/unicode/unicode.h"

namespace source_syntax {

using markup_syntax::ColourKind;
using markup_syntax::ColourRun;
using markup_syntax::ColourSpan;

std::vector<CodeRegion> code_regions(std::string_view text) {
  return nuv_document::code_regions::fenced_code_regions(text, true);
}

RegionKey region_key(const CodeRegion& region) {
  RegionKey key;
  key.code = region.code;
  if (!region.info) return key;
  std::string_view info = *region.info;
  size_t i = 0;
  auto space_at = [&info](size_t at, size_t& len) {
    platform::unicode::CodePoint cp = platform::unicode::decode(info, at);
    len = cp.length == 0 ? 1 : cp.length;
    return platform::unicode::is_white_space(cp.value);
  };
  size_t len = 0;
  while (i < info.size() && space_at(i, len)) i += len;
  size_t j = i;
  while (j < info.size() && !space_at(j, len)) j += len;
  key.language = std::string(info.substr(i, j - i));
  for (char& c : key.language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

SourceColouring SourceColouring::build(std::string_view text, uint64_t revision, uint64_t colouring_key,
                                       const SourceColouring* previous) {
  SourceColouring s;
  s.regions = code_regions(text);
  if (previous != nullptr && previous->colouring_key == colouring_key) {
    for (const CodeRegion& r : s.regions) {
      RegionKey key = region_key(r);
      auto it = previous->highlights.find(key);
      if (it != previous->highlights.end()) s.highlights.emplace(std::move(key), it->second);
    }
  }
  s.text = std::make_shared<const std::string>(text);
  s.revision = revision;
  s.colouring_key = colouring_key;
  s.rebuild_lines();
  return s;
}

bool SourceColouring::needs_highlighting() const {
  for (const CodeRegion& r : regions) {
    RegionKey key = region_key(r);
    if (!key.language.empty() && !highlights.contains(key)) return true;
  }
  return false;
}

SourceColouring SourceColouring::highlight_pending(SourceColouring state, const highlight::HighlightService& service,
                                                   highlight::CancelFlag cancel) {
  for (const CodeRegion& r : state.regions) {
    if (cancel && cancel->load()) return state;
    RegionKey key = region_key(r);
    if (state.highlights.contains(key)) continue;
    highlight::HighlightRequest request;
    request.language = key.language;
    request.code = key.code;
    request.request_id = state.revision;
    request.api_version = highlight::kApiVersion;
    highlight::HighlightOutcome outcome = service.highlight(request, cancel);
    if (outcome.status) {
      state.highlights.emplace(std::move(key), std::make_shared<const SpanList>(std::move(outcome.spans)));
    }
  }
  state.rebuild_lines();
  return state;
}

std::vector<std::shared_ptr<const SpanList>> region_spans(const SourceColouring& state) {
  std::vector<std::shared_ptr<const SpanList>> out;
  out.reserve(state.regions.size());
  for (const CodeRegion& r : state.regions) {
    auto it = state.highlights.find(region_key(r));
    out.push_back(it != state.highlights.end() ? it->second : std::make_shared<const SpanList>());
  }
  return out;
}

RunList whole_text_runs(std::string_view text, const std::vector<CodeRegion>& regions,
                        const std::vector<std::shared_ptr<const SpanList>>& spans) {
  RunList runs;
  uint64_t pos = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    const CodeRegion& r = regions[i];
    if (r.range.start > pos) markup_syntax::markup_runs(text.substr(pos, r.range.start - pos), runs);
    std::vector<ColourSpan> region_spans;
    for (const nuv_document::TextRange& m : r.fence_ranges) region_spans.push_back({m.start, m.end, ColourKind::Marker});
    if (i < spans.size() && spans[i]) {
      for (const highlight::HighlightSpan& h : *spans[i]) {
        ColourKind kind = h.kind == highlight::TokenKind::Plain ? ColourKind::Code : ColourKind::Token(h.kind);
        auto seg = std::partition_point(r.segments.begin(), r.segments.end(),
                                        [&h](const CodeSegment& c) { return c.code_end <= h.start; });
        for (; seg != r.segments.end() && seg->code_start < h.end; ++seg) {
          uint64_t from = std::max(h.start, seg->code_start);
          uint64_t to = std::min(h.end, seg->code_end);
          if (from < to) {
            region_spans.push_back({seg->source_start + (from - seg->code_start),
                                    seg->source_start + (to - seg->code_start), kind});
          }
        }
      }
    }
    markup_syntax::spans_to_runs(r.range.start, r.range.end, std::move(region_spans), ColourKind::Code, runs);
    pos = std::max<uint64_t>(pos, r.range.end);
  }
  if (pos < text.size()) markup_syntax::markup_runs(text.substr(pos), runs);
  if (runs.empty()) runs.push_back(ColourRun{0, ColourKind::Text});
  return runs;
}

void SourceColouring::rebuild_lines() {
  const std::string& t = text ? *text : std::string();
  RunList runs = whole_text_runs(t, regions, region_spans(*this));
  lines.clear();
  size_t run = 0;
  uint64_t run_start = 0;  // text offset where runs[run] starts
  uint64_t line_start = 0;
  while (true) {
    size_t nl = t.find('\n', line_start);
    uint64_t line_end = nl == std::string::npos ? t.size() : nl;
    RunList line;
    while (run < runs.size() && run_start + runs[run].length <= line_start && runs[run].length > 0) {
      run_start += runs[run].length;
      ++run;
    }
    size_t r = run;
    uint64_t rs = run_start;
    while (r < runs.size() && rs < line_end) {
      uint64_t from = std::max(rs, line_start);
      uint64_t to = std::min(rs + runs[r].length, line_end);
      if (from < to) markup_syntax::append_run(line, to - from, runs[r].kind);
      rs += runs[r].length;
      ++r;
    }
    if (line.empty()) line.push_back(ColourRun{0, ColourKind::Text});
    lines.push_back(std::make_shared<const RunList>(std::move(line)));
    if (nl == std::string::npos) break;
    line_start = nl + 1;
  }
}

SourceColour source_colour(ColourKind kind, bool dark) {
  using T = highlight::TokenKind;
  auto pick = [dark](uint32_t d, uint32_t l) { return dark ? d : l; };
  switch (kind.type) {
    case ColourKind::Type::Text: return {pick(0xE2E8F0, 0x1E293B), false, false};
    case ColourKind::Type::Marker: return {pick(0xA78BFA, 0x7C3AED), true, false};
    case ColourKind::Type::Code: return {pick(0x8FBCBB, 0x0F766E), false, false};
    case ColourKind::Type::Link: return {pick(0x93C5FD, 0x2563EB), false, true};
    case ColourKind::Type::Quote: return {pick(0xFBBF24, 0xB45309), false, false};
    case ColourKind::Type::Token:
      switch (kind.token) {
        case T::Keyword: return {pick(0xC4B5FD, 0x6D28D9), false, false};
        case T::String: return {pick(0x86EFAC, 0x166534), false, false};
        case T::Comment: return {pick(0x94A3B8, 0x64748B), false, false};
        case T::Number:
        case T::Constant: return {pick(0xFDBA74, 0x9A3412), false, false};
        case T::Type: return {pick(0x67E8F9, 0x0E7490), false, false};
        case T::Function: return {pick(0x93C5FD, 0x1D4ED8), false, false};
        case T::Operator: return {pick(0xF9A8D4, 0x9D174D), false, false};
        case T::Plain: return {pick(0x8FBCBB, 0x0F766E), false, false};
      }
  }
  return {pick(0xE2E8F0, 0x1E293B), false, false};
}

}  // namespace source_syntax
