// Highlight spans of code blocks from the code highlighter: cache hits are
// used at once, other requests run on a background task and their answer is
// kept only while the block still holds the code it was made for.
#include <algorithm>

#include "block_editor/block_editor.h"
#include "nuv_highlight/cache.h"

namespace block_editor {

namespace {

std::vector<HighlightSpan> spans_of(const highlight::HighlightResult& result, size_t length) {
  std::vector<HighlightSpan> out;
  if (!result.status || !result.spans) return out;
  out.reserve(result.spans->size());
  for (const highlight::HighlightSpan& s : *result.spans) {
    const size_t start = static_cast<size_t>(std::min<uint64_t>(s.start, length));
    const size_t end = static_cast<size_t>(std::min<uint64_t>(s.end, length));
    if (start < end)
      out.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), static_cast<uint8_t>(s.kind)});
  }
  return out;
}

// Whether `part` is the text of `whole` between two character boundaries at [start, end).
bool slice_matches(std::string_view whole, size_t start, size_t end, std::string_view part) {
  const auto boundary = [&](size_t at) {
    return at == whole.size() || (at < whole.size() && (static_cast<unsigned char>(whole[at]) & 0xC0) != 0x80);
  };
  return start <= end && end <= whole.size() && boundary(start) && boundary(end) && end - start == part.size() &&
         whole.substr(start, end - start) == part;
}

}  // namespace

std::vector<HighlightSpan> clip_highlight_spans(const std::vector<HighlightSpan>& spans, size_t start, size_t end) {
  std::vector<HighlightSpan> out;
  auto it = std::upper_bound(spans.begin(), spans.end(), start,
                             [](size_t at, const HighlightSpan& s) { return at < s.end; });
  for (; it != spans.end() && it->start < end; ++it) {
    const size_t a = std::max<size_t>(it->start, start), b = std::min<size_t>(it->end, end);
    if (a < b) out.push_back({static_cast<uint32_t>(a - start), static_cast<uint32_t>(b - start), it->kind});
  }
  return out;
}

const std::vector<HighlightSpan>& BlockEditor::highlight_spans() const {
  static const std::vector<HighlightSpan> kNone;
  const HighlightPart* h = highlighting_if_any();
  return h ? h->highlight_spans : kNone;
}

void BlockEditor::highlight_code_block(ui::Context<BlockEditor>& cx) {
  using K = nd::BlockType::Kind;
  if (const HighlightSource* borrowed = highlight_source()) {
    // A part of a split block shows the whole block's colours within its bytes.
    const ui::Entity<BlockEditor> whole = borrowed->editor;
    const size_t start = borrowed->start, end = borrowed->end;
    whole.update(cx.app(), [](BlockEditor& e, ui::Context<BlockEditor>& c) { e.highlight_code_block(c); });
    const BlockEditor& source = whole.read(cx.app());
    std::vector<HighlightSpan> spans;
    if (slice_matches(source.text, start, end, text)) spans = clip_highlight_spans(source.highlight_spans(), start, end);
    if (spans == highlight_spans()) return;
    HighlightPart& shown = highlighting();
    shown.highlight_spans = std::move(spans);
    ++shown.highlight_revision;
    return;
  }
  const bool code = block_type.kind == K::FencedCodeBlock || block_type.kind == K::CodeBlock;
  const HighlightPart* asked = highlighting_if_any();
  // A request that has answered holds nothing still needed, but its copy of the code.
  if (asked && asked->highlight_task && asked->highlight_task->is_ready()) highlighting().highlight_task.reset();
  if (!code && !(asked && asked->highlight_request)) return;
  std::string language = code ? nd::code_language(block_type) : std::string();
  if (code && asked && asked->highlight_request && asked->highlight_request->first == language &&
      asked->highlight_request->second == text)
    return;
  HighlightPart& h = highlighting();
  // A new request: the running one is cancelled and whatever it still
  // answers is dropped, since only the newest generation is applied.
  if (h.highlight_cancel) h.highlight_cancel->store(true);
  h.highlight_task.reset();
  h.highlight_cancel = std::make_shared<std::atomic<bool>>(false);
  const uint64_t generation = ++h.highlight_generation;
  // Called while rendering: the layout that follows reads the new revision,
  // so no further redraw is needed for spans known now.
  auto store_now = [&](std::vector<HighlightSpan> spans) {
    if (spans == h.highlight_spans) return;
    h.highlight_spans = std::move(spans);
    ++h.highlight_revision;
  };
  if (!code) {
    h.highlight_request.reset();
    return store_now({});
  }
  h.highlight_request = {language, std::string(text)};
  if (language.empty() || text.empty()) return store_now({});
  std::shared_ptr<highlight::HighlightCache> cache = highlight::shared_cache();
  if (highlight::SharedResult hit = cache->lookup(language, text)) return store_now(spans_of(*hit, text.size()));
  // Plain text until the answer for this text arrives.
  store_now({});
  h.highlight_task = cx.spawn([cache, language = std::move(language), code = text, cancel = h.highlight_cancel,
                              generation](ui::WeakEntity<BlockEditor> self, ui::AsyncApp async) -> ui::Task<void> {
    auto job = async.background().spawn(
        [cache, language, code, cancel] { return highlight::highlight_cached(*cache, language, code, cancel); });
    highlight::SharedResult result = co_await std::move(job);
    if (!result) co_return;
    self.update(async, [&](BlockEditor& e, ui::Context<BlockEditor>& c) {
      e.apply_highlight_result(generation, spans_of(*result, code.size()), c);
    });
  });
}

void BlockEditor::apply_highlight_result(uint64_t generation, std::vector<HighlightSpan> spans,
                                         ui::Context<BlockEditor>& cx) {
  if (generation != highlighting().highlight_generation) return;
  store_highlight_spans(std::move(spans), cx);
}

}  // namespace block_editor
