#include "nuv_document/code_regions.h"

#include <memory>
#include <optional>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "nuv_document/text_util.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::code_regions {

namespace md = platform::markdown;

std::vector<FencedCodeRegion> fenced_code_regions(std::string_view source, bool full_syntax) {
  return scan_code_regions(source, full_syntax).regions;
}

namespace {

// Gathers the code blocks and raw blocks from the events as they come: the
// events of a long text are never held all at once.
class RegionSink final : public md::EventSink {
 public:
  RegionSink(std::string_view source, std::size_t offset, CodeRegionScan& scan)
      : source_(source), offset_(offset), scan_(scan) {}

  void on_event(const md::Event& ev) override {
    std::size_t s = ev.start + offset_, e = ev.end + offset_;
    if (ev.type == md::EventType::kStart && (ev.tag == md::Tag::kHtmlBlock || ev.tag == md::Tag::kMetadataBlock)) {
      scan_.raw_blocks.push_back({s, e});
    } else if (ev.type == md::EventType::kStart && ev.tag == md::Tag::kCodeBlock) {
      open_.emplace();
      if (ev.fenced) open_->info = std::string(ev.text);
      open_->range = {s, e};
      std::size_t nl = source_.substr(s, e - s).find('\n');
      content_end_ = nl == std::string_view::npos ? e : s + nl + 1;
    } else if (ev.type == md::EventType::kText && open_) {
      std::size_t old_len = open_->code.size();
      open_->code.append(ev.text);
      if (detail::is_char_boundary(source_, s) && detail::is_char_boundary(source_, e) &&
          source_.substr(s, e - s) == ev.text)
        open_->segments.push_back(CodeSegment{old_len, open_->code.size(), s, e});
      content_end_ = e;
    } else if (ev.type == md::EventType::kEnd && ev.tag == md::Tag::kCodeBlock && open_) {
      if (open_->info) {
        std::size_t bs = open_->range.start, be = open_->range.end;
        std::size_t nl = source_.substr(bs, be - bs).find('\n');
        std::size_t line_end = nl == std::string_view::npos ? be : bs + nl + 1;
        open_->fence_ranges.push_back({bs, line_end});
        if (content_end_ < be) open_->fence_ranges.push_back({content_end_, be});
      }
      scan_.regions.push_back(std::move(*open_));
      open_.reset();
    }
  }

 private:
  std::string_view source_;
  std::size_t offset_;
  CodeRegionScan& scan_;
  std::optional<FencedCodeRegion> open_;
  std::size_t content_end_ = 0;
};

}  // namespace

CodeRegionScan scan_code_regions(std::string_view source, bool full_syntax) {
  std::string_view body = split_front_matter(source).body;
  std::size_t offset = source.size() - body.size();
  CodeRegionScan scan;
  if (offset > 0) scan.raw_blocks.push_back({0, offset});
  const md::Options options = full_syntax ? md::kExtended : md::kPlain;
  const std::size_t wanted = parts::part_count(body.size());
  if (wanted < 2) {
    RegionSink sink(source, offset, scan);
    md::parse(body, options, sink);
    return scan;
  }
  // A long body is read in parts side by side; the blocks of each part
  // follow those of the parts before it.
  std::vector<CodeRegionScan> part_scans;
  std::vector<std::unique_ptr<RegionSink>> sinks;
  md::parse_in_parts(body, options, wanted, [&](std::size_t index, std::size_t count) -> md::EventSink& {
    if (part_scans.empty()) part_scans.resize(count), sinks.resize(count);
    sinks[index] = std::make_unique<RegionSink>(source, offset, part_scans[index]);
    return *sinks[index];
  }, parts::settings().threads);
  for (CodeRegionScan& part : part_scans) {
    scan.regions.insert(scan.regions.end(), std::make_move_iterator(part.regions.begin()),
                        std::make_move_iterator(part.regions.end()));
    scan.raw_blocks.insert(scan.raw_blocks.end(), part.raw_blocks.begin(), part.raw_blocks.end());
  }
  return scan;
}

namespace {

bool refused_language(std::string_view language) {
  for (std::size_t i = 0; i < language.size();) {
    auto d = detail::decode_at(language, i);
    if (d.c <= 32 || detail::is_white(d.c) || d.c == '`' || (d.c >= 0x7E && d.c <= 0x9F)) return true;
    i += d.len;
  }
  return detail::ascii_lower(language) == "mermaid";
}

std::string_view first_word(std::string_view info) {
  std::size_t i = 0;
  while (i < info.size()) {
    auto d = detail::decode_at(info, i);
    if (!detail::is_white(d.c)) break;
    i += d.len;
  }
  std::size_t j = i;
  while (j < info.size()) {
    auto d = detail::decode_at(info, j);
    if (detail::is_white(d.c)) break;
    j += d.len;
  }
  return info.substr(i, j - i);
}

}  // namespace

std::optional<CodeLanguageChange> change_code_language(std::string_view source, std::size_t block_start,
                                                       std::string_view language, bool full_syntax) {
  if (refused_language(language)) return std::nullopt;
  auto regions = fenced_code_regions(source, full_syntax);
  const FencedCodeRegion* region = nullptr;
  std::size_t index = 0;
  for (; index < regions.size(); ++index) {
    if (regions[index].range.start == block_start) {
      region = &regions[index];
      break;
    }
  }
  if (region == nullptr || !region->info || region->fence_ranges.empty()) return std::nullopt;
  TextRange fence_line = region->fence_ranges.front();
  std::string_view line = source.substr(fence_line.start, fence_line.end - fence_line.start);
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  std::size_t fence = line.find_first_not_of(line[0]);
  if (fence == std::string_view::npos) fence = line.size();
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::size_t at = std::min(fence, line.size());
  while (at < line.size()) {
    auto d = detail::decode_at(line, at);
    if (!detail::is_white(d.c)) break;
    at += d.len;
  }
  std::size_t word_end = at;
  while (word_end < line.size()) {
    auto d = detail::decode_at(line, word_end);
    if (detail::is_white(d.c)) break;
    word_end += d.len;
  }
  if (region->info->empty()) word_end = at;
  CodeLanguageChange change{{fence_line.start + at, fence_line.start + word_end}, std::string(language)};
  std::string changed(source.substr(0, change.range.start));
  changed += language;
  changed += source.substr(change.range.end);
  auto after = fenced_code_regions(changed, full_syntax);
  if (after.size() != regions.size()) return std::nullopt;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i].code != regions[i].code) return std::nullopt;
  if (!after[index].info || first_word(*after[index].info) != language) return std::nullopt;
  return change;
}

}  // namespace nuv_document::code_regions
