#include "editor_app/document_source.h"
#include "editor_app/block_reread.h"
#include "editor_app/replace_stretch.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <utility>
#include <vector>

#include "nuv_document/parse_internal.h"
#include "nuv_document/source_document.h"
#include "nuv_document/splice_region.h"
#include "nuv_document/structure_tree.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_document/text_util.h"
#include "platform/base/fnv.h"
#include "platform/base/side_by_side.h"

namespace nuv::editor_app {

namespace nd = nuv_document;
namespace sd = nuv_document::source_document;
using nd::detail::line_start;

namespace {

std::uint64_t next_stamp() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// Runs `part(from, to)` over [0, n), a long range in a few stretches at
// once: the stretches do not overlap, so each part writes only its own.
template <class Part>
void in_parts(std::size_t n, const Part& part) {
  constexpr std::size_t kLeast = std::size_t{1} << 16;
  platform::base::in_parts(n, platform::base::part_count(n, kLeast),
                           [&](std::size_t, std::size_t from, std::size_t to) { part(from, to); });
}

// The record of block `index`: usually the index-th, else found by search.
nd::BlockSourceRange* record_of(nd::ParsedDocument& d, std::size_t index) {
  if (index < d.block_sources.size() && d.block_sources[index].index == index) return &d.block_sources[index];
  auto it = std::find_if(d.block_sources.begin(), d.block_sources.end(),
                         [&](const nd::BlockSourceRange& r) { return r.index == index; });
  return it == d.block_sources.end() ? nullptr : &*it;
}

const nd::BlockSourceRange* record_of(const nd::ParsedDocument& d, std::size_t index) {
  return record_of(const_cast<nd::ParsedDocument&>(d), index);
}

// Whether the records, in their order, start in document order and nest:
// each one lies wholly inside or wholly after every record before it. A
// parse usually reads so; moving it over an edit keeps it so, as the edited
// block and the records holding it grow or shrink together and everything
// after them moves alike.
bool records_nest(std::span<const nd::BlockSourceRange> records) {
  std::vector<std::uint32_t> open;  // the ends of the records holding the next one
  std::uint32_t last_start = 0;
  for (const nd::BlockSourceRange& r : records) {
    if (r.start < last_start || r.end < r.start) return false;
    last_start = r.start;
    while (!open.empty() && open.back() <= r.start) open.pop_back();
    if (!open.empty() && r.end > open.back()) return false;
    open.push_back(r.end);
  }
  return true;
}

std::shared_ptr<std::string> buffer_of(std::string text) { return std::make_shared<std::string>(std::move(text)); }

// The parse's note of CR LF after `old_range` of `old` is replaced by
// `with`: a pair can only come or go at the replaced bytes and the bytes on
// either side of them. When a pair may go (a byte of it replaced, or the
// pair parted), the new text is looked through again, as the pair that goes
// may have been the only one.
void note_line_ending(nd::ParsedDocument& d, std::string_view old, nd::TextRange old_range, std::string_view with) {
  if (!d.crlf) return;
  const std::size_t from = old_range.start > 0 ? old_range.start - 1 : 0;
  const std::size_t to = std::min(old.size(), old_range.end + 1);
  if (*d.crlf) {
    // A pair goes when one of its bytes is replaced, or when the new bytes
    // come between its two.
    const bool parts = old_range.start > 0 && old[old_range.start - 1] == '\r' && old_range.end < old.size() &&
                       old[old_range.end] == '\n';
    if (parts || old.substr(old_range.start, old_range.end - old_range.start).find_first_of("\r\n") !=
                     std::string_view::npos)
      d.crlf.reset();
    return;
  }
  std::string around(old.substr(from, old_range.start - from));
  around.append(with).append(old.substr(old_range.end, to - old_range.end));
  d.crlf = around.find("\r\n") != std::string::npos;
}

// The parse's notes of the whole text after `old_range` of `old` is
// replaced by `with`: its line ending and its count of contents markers,
// which only the bytes around the replacement can change.
void note_edit(nd::ParsedDocument& d, std::string_view old, nd::TextRange old_range, std::string_view with) {
  note_line_ending(d, old, old_range, with);
  if (d.contents_markers)
    d.contents_markers = nd::table_of_contents::count_contents_markers_after(*d.contents_markers, old, old_range, with);
}


// A copy of `text` to change in place, with room to grow by typing, so that
// the first edits do not move it again into a buffer twice its size. None
// when `stop()`, asked between stretches of it, says it is not wanted any
// more.
template <class Stop>
std::shared_ptr<std::string> copy_with_room(const std::string& text, Stop&& stop) {
  constexpr std::size_t kStretch = std::size_t{8} << 20;
  auto copy = std::make_shared<std::string>();
  copy->reserve(text.size() + text.size() / 16 + 4096);
  for (std::size_t at = 0; at < text.size(); at += kStretch) {
    if (stop()) return nullptr;
    copy->append(text, at, kStretch);
  }
  return copy;
}

// The parse's arrays that edits splice, with room for what they add.
nd::ParsedDocument with_room(nd::ParsedDocument parse) {
  keep_room(parse.blocks);
  keep_room(parse.block_sources);
  return parse;
}

}  // namespace

DocumentSource::DocumentSource(std::string text, nd::ParseMode mode)
    : buffer_(buffer_of(std::move(text))), shared_(buffer_), mode_(mode), stamp_(next_stamp()) {}

DocumentSource::DocumentSource(std::string text, nd::ParseMode mode, nd::ParsedDocument parse)
    : buffer_(buffer_of(std::move(text))), shared_(buffer_), mode_(mode), parse_(with_room(std::move(parse))),
      stamp_(next_stamp()) {}

DocumentSource::DocumentSource(std::shared_ptr<std::string> text, nd::ParseMode mode, nd::ParsedDocument parse)
    : buffer_(std::move(text)), shared_(buffer_), mode_(mode), parse_(with_room(std::move(parse))),
      stamp_(next_stamp()) {}

DocumentSource::DocumentSource(std::string text, nd::ParseMode mode, nd::ParsedDocument parse, SharedText shared)
    : buffer_(buffer_of(std::move(text))), shared_(std::move(shared)), mode_(mode),
      parse_(with_room(std::move(parse))), stamp_(next_stamp()) {}

DocumentSource::DocumentSource(const SharedText& shared, nd::ParseMode mode)
    : buffer_(buffer_of(shared.str())), shared_(shared), mode_(mode), stamp_(next_stamp()) {}

std::string& DocumentSource::writable_text() {
  // Others hold this text (the pieces, a saved baseline): the change goes to
  // a copy of its own, the one prepared when there is one.
  if (buffer_.use_count() > 1) {
    std::shared_ptr<std::string> copy = take_writable_copy();
    buffer_ = copy ? std::move(copy) : copy_with_room(*buffer_, [] { return false; });
  }
  pending_copy_.let_go();
  return *buffer_;
}

std::shared_ptr<DocumentSource::WritableCopy> DocumentSource::prepare_writable_copy() {
  pending_copy_.let_go();
  pending_copy_.copy = std::make_shared<WritableCopy>(buffer_, stamp_);
  return pending_copy_.copy;
}

bool DocumentSource::adopt_writable_copy(const std::shared_ptr<WritableCopy>& copy) {
  if (!copy || copy != pending_copy_.copy) {
    if (copy) copy->dropped_ = true;
    return false;
  }
  std::shared_ptr<std::string> made = take_writable_copy();
  if (!made) return false;
  buffer_ = std::move(made);
  return true;
}

std::shared_ptr<std::string> DocumentSource::take_writable_copy() {
  std::shared_ptr<WritableCopy> pending = std::exchange(pending_copy_.copy, nullptr);
  if (!pending) return nullptr;
  std::shared_ptr<std::string> made;
  if (pending->from_ == buffer_ && pending->stamp_ == stamp_) made = pending->take();
  pending->dropped_ = true;
  if (made) {
    copied_from_ = pending->from_;
    copied_at_ = stamp_;
  }
  return made;
}

bool DocumentSource::holds_text_of(const std::shared_ptr<const std::string>& buffer) const {
  if (buffer == buffer_) return true;
  if (!buffer) return false;
  // Owner-based, so that a buffer made where a freed one stood is not taken for it.
  if (copied_at_ == stamp_ && !copied_from_.expired() && !copied_from_.owner_before(buffer) &&
      !buffer.owner_before(copied_from_))
    return true;
  // A text taken back from the history as it stood at a save: its pieces
  // view the saved buffer (which they keep alive, so no other buffer stands
  // where they point).
  return shared_.views(*buffer);
}

DocumentSource::PendingCopy& DocumentSource::PendingCopy::operator=(const PendingCopy& other) {
  if (this != &other) let_go();
  return *this;
}

DocumentSource::PendingCopy& DocumentSource::PendingCopy::operator=(PendingCopy&& other) noexcept {
  if (this != &other) {
    let_go();
    copy = std::move(other.copy);
  }
  return *this;
}

void DocumentSource::PendingCopy::let_go() {
  if (copy) copy->dropped_ = true;
  copy.reset();
}

void DocumentSource::WritableCopy::make(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  if (taken_ || made_ || dropped_) return;
  made_ = copy_with_room(*from_, [&] { return dropped_.load() || stop.stop_requested(); });
}

std::shared_ptr<std::string> DocumentSource::WritableCopy::take() {
  std::lock_guard lock(mutex_);
  taken_ = true;
  return std::move(made_);
}

SharedText::Rebase DocumentSource::share_text_buffer() {
  SharedText::Rebase rebase(shared_, buffer_);
  shared_ = rebase.current();
  return rebase;
}

SharedText::Rebase DocumentSource::rest_pieces_on(const SharedText& text, std::uint64_t stamp,
                                                  std::shared_ptr<const std::string> copy) {
  SharedText::Rebase rebase(text, copy);
  if (stamp == stamp_) {
    shared_ = rebase.current();
    copied_from_ = copy;
    copied_at_ = stamp_;
  } else {
    shared_ = rebase(shared_);
  }
  return rebase;
}

void DocumentSource::set_mode(nd::ParseMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  forget_parse();
}

void DocumentSource::ensure_parsed() const {
  if (parse_) return;
  parse_ = with_room(nd::parse_markdown_with_mode(*buffer_, mode_));
  records_nest_.reset();
  structure_left_ = 0;
  ++reads_;
}

bool DocumentSource::records_nest_of() const {
  if (!records_nest_) {
    // Looked at where the records stand in the text.
    settle_shift();
    records_nest_ = parse_ && records_nest(parse_->block_sources);
  }
  return *records_nest_;
}

std::optional<nd::BlockSourceRange> DocumentSource::last_record_starting_by(std::size_t offset) const {
  ensure_parsed();
  if (!records_nest_of()) return std::nullopt;
  const std::vector<nd::BlockSourceRange>& records = parse_->block_sources;
  const std::size_t shifted = pending_shift_ ? pending_shift_->record : records.size();
  const std::ptrdiff_t delta = pending_shift_ ? pending_shift_->delta : 0;
  const auto start_of = [&](std::size_t k) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(records[k].start) + (k >= shifted ? delta : 0));
  };
  std::size_t low = 0, high = records.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (start_of(mid) <= offset) low = mid + 1;
    else high = mid;
  }
  if (low == 0) return std::nullopt;
  nd::BlockSourceRange r = records[low - 1];
  const std::size_t end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.end) + (low - 1 >= shifted ? delta : 0));
  r.start = static_cast<decltype(r.start)>(start_of(low - 1));
  r.end = static_cast<decltype(r.end)>(end);
  return r;
}

const nd::ParsedDocument& DocumentSource::parse() const {
  ensure_parsed();
  settle_shift();
  return *parse_;
}

void DocumentSource::share_texts_with(std::span<const nd::BlockData> list, std::size_t from, std::size_t to) {
  if (!parse_ || parse_->blocks.size() != list.size()) return;
  std::vector<nd::BlockData>& blocks = parse_->blocks;
  for (std::size_t k = from; k < std::min(to, blocks.size()); ++k)
    if (blocks[k].text.data() != list[k].text.data() && blocks[k] == list[k]) blocks[k] = list[k];
}

std::size_t DocumentSource::texts_held_apart(std::span<const nd::BlockData> list) const {
  if (!parse_ || parse_->blocks.size() != list.size()) return 0;
  std::size_t apart = 0;
  for (std::size_t k = 0; k < list.size(); ++k)
    apart += !list[k].text.empty() && parse_->blocks[k].text.data() != list[k].text.data() &&
             parse_->blocks[k].text == list[k].text;
  return apart;
}

const std::vector<nd::BlockSourceRange>& DocumentSource::block_sources() const {
  ensure_parsed();
  settle_shift();
  return parse_->block_sources;
}

std::optional<nd::BlockSourceRange> DocumentSource::block_source(std::size_t index) const {
  ensure_parsed();
  if (index >= parse_->block_sources.size()) return std::nullopt;
  nd::BlockSourceRange r = parse_->block_sources[index];
  if (pending_shift_ && index >= pending_shift_->record) {
    r.start = static_cast<decltype(r.start)>(static_cast<std::ptrdiff_t>(r.start) + pending_shift_->delta);
    r.end = static_cast<decltype(r.end)>(static_cast<std::ptrdiff_t>(r.end) + pending_shift_->delta);
  }
  return r;
}

const nd::BlockData* DocumentSource::parsed_block(std::size_t index) const {
  ensure_parsed();
  return index < parse_->blocks.size() ? &parse_->blocks[index] : nullptr;
}

std::size_t DocumentSource::block_count() const {
  ensure_parsed();
  return parse_->blocks.size();
}

void DocumentSource::set_parsed_block(std::size_t index, nd::BlockData block) {
  parse_->blocks[index] = std::move(block);
  note_written_block(index);
}

void DocumentSource::note_written_block(std::size_t index) {
  if (parse_->sourced_empty_paragraph == false && !sd::sourced_empty_paragraph(*parse_, index)) return;
  look_again_for_empty_paragraph();
}

void DocumentSource::look_again_for_empty_paragraph() {
  parse_->sourced_empty_paragraph.reset();
  parse_->sourced_empty_paragraph = sd::holds_sourced_empty_paragraph(*parse_);
}

void DocumentSource::forget_parse() {
  parse_.reset();
  structure_left_ = 0;
  records_nest_.reset();
  pending_shift_.reset();
  moved_ = false;
}

void DocumentSource::hand_blocks_to(BlockList& list) {
  parse();
  list.assign(parse_->blocks);
}

void DocumentSource::replace(nd::TextRange old_range, std::string_view with) {
  if (parse_) note_edit(*parse_, text(), old_range, with);
  shared_ = shared_.replaced(old_range.start, old_range.end, with);
  replace_stretch(writable_text(), old_range.start, old_range.end - old_range.start, with.begin(), with.end());
  note_change();
  if (parse_ && !parse_->crlf) parse_->crlf = text().find("\r\n") != std::string::npos;
}

std::string_view DocumentSource::line_ending() const {
  return parse_ ? sd::document_line_ending(text(), *parse_) : sd::document_line_ending(text());
}

void DocumentSource::replace_digits(nd::TextRange old_range, std::shared_ptr<const std::string> owner,
                                    std::string_view with) {
  shared_ = shared_.replaced(old_range.start, old_range.end, std::move(owner), with);
  write_digits(old_range, with);
}

void DocumentSource::write_digits(nd::TextRange old_range, std::string_view with) {
  // Digits written over digits change no line ending and no contents marker
  // (an item's number stands before its text): the parse's notes of the
  // whole text stay, and the bytes go in where they were (those of a long
  // list's rest a part a thread side by side).
  char* const to = writable_text().data() + old_range.start;
  in_parts(with.size(), [&](std::size_t a, std::size_t b) { std::memcpy(to + a, with.data() + a, b - a); });
  note_change();
}

void DocumentSource::replace_read_again(nd::TextRange old_range, std::string_view with) {
  replace(old_range, with);
  last_applied_.reset();
  moved_ = false;
}

void DocumentSource::note_applied(const Applied& applied) {
  constexpr std::size_t kRecentApplied = 4;
  last_applied_ = applied;
  if (recent_applied_.size() == kRecentApplied) recent_applied_.erase(recent_applied_.begin());
  recent_applied_.push_back(applied);
}

std::optional<std::vector<DocumentSource::Applied>> DocumentSource::applied_since(std::uint64_t from) const {
  // Back from the text as it is, each stretch taking the text from the
  // stamp the one before it left.
  std::vector<Applied> chain;
  std::uint64_t at = stamp_;
  for (auto it = recent_applied_.rbegin(); it != recent_applied_.rend() && at != from; ++it) {
    if (it->to_stamp != at) continue;
    chain.push_back(*it);
    at = it->from_stamp;
  }
  if (at != from || chain.empty()) return std::nullopt;
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void DocumentSource::note_change() {
  ++text_changes_;
  stamp_ = next_stamp();
}

void DocumentSource::assign(std::string text) {
  if (text == *buffer_) return;
  // The common head and tail keep their pieces.
  shared_ = shared_.with_text(*buffer_, text);
  buffer_ = buffer_of(std::move(text));
  note_change();
  forget_parse();
}

DocumentSource::Outcome DocumentSource::splice(std::span<const nd::BlockData> blocks,
                                               std::optional<std::size_t> changed) {
  const bool was_moved = moved_ && parse_.has_value();
  last_applied_.reset();
  const std::uint64_t from = stamp_;
  return settle_splice(splice_once(blocks, changed), was_moved, from, blocks, changed);
}

DocumentSource::Outcome DocumentSource::settle_splice(Outcome out, bool was_moved, std::uint64_t from,
                                                      std::span<const nd::BlockData> blocks,
                                                      std::optional<std::size_t> changed) {
  if (was_moved && std::holds_alternative<nd::SourceEditError>(out)) {
    forget_parse();
    out = splice_once(blocks, changed);
  }
  if (auto* applied = std::get_if<Applied>(&out)) {
    applied->from_stamp = from;
    applied->to_stamp = stamp_;
    note_applied(*applied);
  }
  return out;
}

DocumentSource::Outcome DocumentSource::splice(BlockList& list, std::optional<std::size_t> changed) {
  const std::uint64_t reads = reads_;
  // A parse read whole for this splice shares the texts of the blocks it
  // reads as the list does, so that they are not held twice.
  auto share_read_texts = [&](Outcome out) {
    if (reads_ != reads || (!changed && std::holds_alternative<Applied>(out)))
      share_texts_with(list.all(), 0, list.size());
    return out;
  };
  // A paragraph emptied leaves the source: only its own stretch is read
  // again, and the list then notes it among its empty paragraphs.
  if (parse_ && changed && *changed < list.size() && sd::is_empty_paragraph(list[*changed]) &&
      !std::binary_search(empty_places_.begin(), empty_places_.end(), *changed))
    return splice_stretch(list, *changed, 1, 1);
  if (!parse_ || !changed || *changed >= list.size() || parse_->blocks.size() != list.size())
    return share_read_texts(splice(list.all(), changed));
  // One block of a list holding the parse's blocks: the splice reads the
  // parse around it only, and the nodes far behind it may stay unmoved.
  const std::size_t i = *changed;
  const nd::BlockData& block = list[i];
  const bool was_moved = moved_;
  last_applied_.reset();
  const std::uint64_t from = stamp_;
  settle_shift_unless_near(i);
  Outcome out = splice_block(i, block, sd::splice_block_edits(text(), *parse_, {i, i + 1}, std::span(&block, 1), mode_));
  if (std::holds_alternative<Applied>(out)) share_texts_with(list.all(), i, i + 1);
  return share_read_texts(settle_splice(std::move(out), was_moved, from, list.all(), changed));
}

DocumentSource::Outcome DocumentSource::splice_stretch(BlockList& list, std::size_t first, std::size_t old_count,
                                                      std::size_t new_count) {
  const std::size_t n = list.size();
  if (!parse_ || first + new_count > n || n - new_count + old_count != block_count() + empty_places_.size())
    return splice(list, std::nullopt);
  // The list before the edit was the parse's blocks with the noted empty
  // paragraphs among them: those outside the stretch are still there, and
  // the stretch stands for the parse's blocks it does not count.
  std::size_t before = 0, inside = 0;
  for (std::size_t k : empty_places_) {
    const std::size_t now = k < first ? k : k - old_count + new_count;
    if (k >= first && k < first + old_count) ++inside;
    else if (now >= n || !sd::is_empty_paragraph(list[now])) return splice(list, std::nullopt);
    else before += k < first;
  }
  const std::uint64_t reads = reads_;
  const bool was_moved = moved_;
  last_applied_.reset();
  const std::uint64_t from = stamp_;
  Outcome out = splice_stretch_once(list.all(), {first, old_count, new_count}, {first - before, old_count - inside});
  // A refusal met with a moved parse is tried again whole, on a fresh parse.
  Outcome settled = settle_splice(std::move(out), was_moved, from, list.all(), std::nullopt);
  // The blocks read again share their texts with the list's.
  if (reads_ != reads) share_texts_with(list.all(), 0, list.size());
  else if (std::holds_alternative<Applied>(settled)) share_texts_with(list.all(), first, first + new_count);
  return settled;
}

DocumentSource::Outcome DocumentSource::splice_stretch_once(std::span<const nd::BlockData> blocks, ListStretch in_list,
                                                            nd::ChangedBlocks in_parse) {
  // The splice reads the parse's blocks around the stretch, and only nodes
  // moved already.
  ensure_parsed();
  const std::size_t last = in_parse.first + std::max<std::size_t>(in_parse.end, 1) - 1;
  if (last < block_count()) settle_shift_unless_near(last);
  else settle_shift();
  const nd::ParsedDocument& doc = *parse_;
  if (in_parse.first + in_parse.end > doc.blocks.size())
    return nd::SourceEditError::of(nd::SourceEditError::Kind::InconsistentRanges);
  const std::size_t first = in_list.first, end = in_list.first + in_list.new_count;
  nd::SourceSpliceOutcome r = sd::splice_block_edits(text(), doc, {in_parse.first, in_parse.first + in_parse.end},
                                                     blocks.subspan(first, end - first), mode_);
  if (auto* e = std::get_if<nd::SourceEditError>(&r)) return *e;
  // The empty paragraphs the list now holds beside the parse's blocks: the
  // noted ones outside the stretch, moved, and those of the stretch, unless
  // the parse reads otherwise (then the list is looked through).
  const auto note_places = [&, was = std::move(empty_places_)] {
    empty_places_.clear();
    for (std::size_t k : was)
      if (k < first) empty_places_.push_back(k);
    for (std::size_t k = first; k < end; ++k)
      if (sd::is_empty_paragraph(blocks[k])) empty_places_.push_back(k);
    for (std::size_t k : was)
      if (k >= first + in_list.old_count) empty_places_.push_back(k - in_list.old_count + in_list.new_count);
    if (!parse_ || block_count() + empty_places_.size() != blocks.size() ||
        (!empty_places_.empty() && blocks.size() < 2))
      note_empty_places(blocks);
  };
  if (std::holds_alternative<nd::NoChange>(r)) {
    note_places();
    return nd::NoChange{};
  }
  nd::SourceSplice& e = std::get<nd::SourceSplice>(r);
  if (e.old_range.start > e.old_range.end || e.old_range.end > text().size())
    return nd::SourceEditError::of(nd::SourceEditError::Kind::InconsistentRanges);
  const Applied applied = replace_spliced_rereading(std::move(e));
  note_places();
  return applied;
}

DocumentSource::Outcome DocumentSource::splice_each(std::span<const nd::BlockData> blocks,
                                                    std::span<const std::size_t> changed) {
  // A refusal puts back the text and its pieces; the parse, moved over the
  // splices before it, is read again when next needed (a copy of it kept
  // for every run would cost several times the text).
  // The pieces hold the text as it was; the buffer is not held a second
  // time, so that the splices change it in place rather than a copy of it.
  const std::size_t size_before = buffer_->size();
  const SharedText shared = shared_;
  const std::uint64_t stamp = stamp_, text_changes = text_changes_;
  const std::optional<Applied> applied = last_applied_;
  const std::size_t recent = recent_applied_.size();
  std::optional<Applied> first, last;
  for (std::size_t i : changed) {
    Outcome out = splice(blocks, i);
    if (auto* e = std::get_if<nd::SourceEditError>(&out)) {
      nd::SourceEditError error = *e;
      buffer_ = buffer_of(shared.str());
      shared_ = shared;
      stamp_ = stamp;
      text_changes_ = text_changes;
      last_applied_ = applied;
      recent_applied_.resize(std::min(recent, recent_applied_.size()));
      forget_parse();
      table_hash_states_.reset();
      return error;
    }
    if (const auto* applied = std::get_if<Applied>(&out)) {
      if (!first) first = *applied;
      last = *applied;
    }
  }
  if (!first) return nd::NoChange{};
  // In ascending block order every splice lies behind the ones before it:
  // together they replaced the old text from the first one's start to where
  // the bytes behind the last one begin.
  Applied whole{{first->old_range.start, last->new_range.end + size_before - text().size()},
                {first->new_range.start, last->new_range.end},
                first->from_stamp,
                last->to_stamp,
                last->digits_at_end};
  note_applied(whole);
  return whole;
}

DocumentSource::Outcome DocumentSource::splice_block(std::size_t i, const nd::BlockData& block,
                                                    nd::SourceSpliceOutcome r) {
  if (auto* e = std::get_if<nd::SourceEditError>(&r)) return *e;
  if (std::holds_alternative<nd::NoChange>(r)) return nd::NoChange{};
  const nd::SourceSplice& s = std::get<nd::SourceSplice>(r);
  // The old source of the block, for the parse's hashes.
  std::string old_block;
  if (const nd::BlockSourceRange* src = record_of(*parse_, i))
    old_block = text().substr(src->start, src->end - src->start);
  const Applied applied = replace_spliced(s);
  // A block whose parse cannot move over the change alone (an item holding
  // others) has the nodes around the change read again.
  const std::size_t new_length = applied.new_range.end - applied.new_range.start;
  if (!move_parse(i, applied.old_range, new_length, block, old_block) && !reread_roots(applied.old_range, new_length))
    forget_parse();
  return applied;
}

DocumentSource::Applied DocumentSource::replace_spliced(const nd::SourceSplice& s) {
  // The stretch that really changed: the splice may rewrite a whole block
  // for a one-letter edit.
  const std::string_view was =
      std::string_view(text()).substr(s.old_range.start, s.old_range.end - s.old_range.start);
  const Difference d = difference(was, s.text);
  const nd::TextRange old_range{s.old_range.start + d.start, s.old_range.start + d.end};
  const std::string replacement(d.with);
  replace(old_range, replacement);
  return Applied{old_range, {old_range.start, old_range.start + replacement.size()}};
}

namespace {

// The stretch of `was` where `is`, as long, differs from it (empty when
// nothing does); none when their lengths differ. (The splice that gives a
// renumbered stretch writes digits alone there, width for width.)
std::optional<nd::TextRange> digits_apart(std::string_view was, std::string_view is) {
  if (was.size() != is.size()) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(std::mismatch(was.begin(), was.end(), is.begin()).first - was.begin());
  if (first == was.size()) return nd::TextRange{0, 0};
  std::size_t end = was.size();
  while (end > first && was[end - 1] == is[end - 1]) --end;
  return nd::TextRange{first, end};
}

// The ids of the blocks over `changed` of `text` (bytes written in place,
// the length of every block as it was): each record and each leaf of their
// blocks takes the hash of its new source, as the parse gives it (a record
// holding others folds theirs in); a list item's own leaf keeps its id of
// its place. False, leaving some as they were, when the records do not
// stand one for each block in block order there.
bool rehash_blocks_over(nd::ParsedDocument& d, std::string_view text, nd::TextRange changed) {
  auto& records = d.block_sources;
  // The blocks over the change, and their leaves that are not their item's
  // own (a long list holds few: its items' leaves are theirs).
  std::size_t from = SIZE_MAX, to = 0;
  std::vector<const nd::StructureNode*> others;
  std::vector<const nd::StructureNode*> path;
  nd::detail::walk_structure(
      d.structure.roots(),
      [&](const nd::StructureNode& n, std::size_t) {
        path.push_back(&n);
        // (A leaf's record may start before it: an item's marker is in the
        // record of the paragraph of a loose item.)
        const bool leaf = n.kind == nd::StructureNode::Kind::Block && n.index() && *n.index() < records.size();
        const std::size_t start = leaf ? std::min<std::size_t>(n.start, records[*n.index()].start) : n.start;
        const std::size_t end = leaf ? std::max<std::size_t>(n.end, records[*n.index()].end) : n.end;
        if (end <= changed.start || start >= changed.end) return false;
        if (leaf) {
          const std::size_t k = *n.index();
          from = std::min(from, k);
          to = std::max(to, k + 1);
          const nd::StructureNode* holder = path.size() > 1 ? path[path.size() - 2] : nullptr;
          if (!(holder && holder->kind == nd::StructureNode::Kind::ListItem && holder->start == n.start))
            others.push_back(&n);
        }
        return true;
      },
      [&](const nd::StructureNode&, std::size_t) { path.pop_back(); });
  if (from == SIZE_MAX) return true;
  if (to > records.size() || from >= to) return false;
  // A record holding others folds in every one of them.
  for (std::size_t k = from; k < to; ++k)
    while (to < records.size() && records[to].start < records[k].end) ++to;
  // The slices hashed, each at most kSlice records but for those the last
  // one holds: a slice never parts a record from those it holds. Hashed a
  // slice at a time, so that a long list costs no arrays as long as itself,
  // and a part of the slices a thread side by side.
  constexpr std::size_t kSlice = 4096;
  std::vector<std::size_t> cuts{from};
  for (std::size_t reach = 0, k = from; k < to; ++k) {
    if (records[k].index != k || records[k].end > text.size()) return false;
    if (k - cuts.back() >= kSlice && records[k].start >= reach) cuts.push_back(k);
    reach = std::max<std::size_t>(reach, records[k].end);
  }
  cuts.push_back(to);
  // The leaves that are not their item's own fold their record's hash into
  // their id: the old one out, the new one in, once every record has its own.
  std::erase_if(others, [&](const nd::StructureNode* n) { return *n->index() < from || *n->index() >= to; });
  std::vector<std::uint64_t> was(others.size());
  for (std::size_t o = 0; o < others.size(); ++o) {
    const std::size_t j = *others[o]->index();
    was[o] = records[j].id ^ nd::detail::rotl32(records[j].index);
  }
  const std::size_t slices = cuts.size() - 1;
  platform::base::in_parts(slices, platform::base::part_count(to - from, std::size_t{1} << 16),
                           [&](std::size_t, std::size_t a, std::size_t b) {
                             std::vector<nd::TextRange> ranges;
                             std::vector<std::uint64_t> hashes;
                             ranges.reserve(kSlice);
                             for (std::size_t c = a; c < b; ++c) {
                               ranges.clear();
                               for (std::size_t k = cuts[c]; k < cuts[c + 1]; ++k)
                                 ranges.push_back({records[k].start, records[k].end});
                               hashes.assign(ranges.size(), 0);
                               nd::detail::block_source_hashes(text, ranges, hashes);
                               for (std::size_t k = cuts[c]; k < cuts[c + 1]; ++k)
                                 records[k].id = hashes[k - cuts[c]] ^ nd::detail::rotl32(records[k].index);
                             }
                           });
  for (std::size_t o = 0; o < others.size(); ++o) {
    const std::size_t j = *others[o]->index();
    const_cast<nd::StructureNode*>(others[o])->id ^= was[o] ^ records[j].id ^ nd::detail::rotl32(records[j].index);
  }
  return true;
}

}  // namespace

DocumentSource::Applied DocumentSource::replace_spliced_rereading(nd::SourceSplice&& s) {
  // Later items of a numbered list given their new digits (width for width)
  // read as they did: the change before them is read again alone, and
  // their digits are written after it, the parse left as it is.
  if (const std::optional<nd::SourceSplice::Renumbered> r = s.renumbered;
      r && parse_ && r->old_at >= s.old_range.start && r->old_at <= s.old_range.end && r->text_at <= s.text.size()) {
    const std::string_view was = std::string_view(text()).substr(r->old_at, s.old_range.end - r->old_at);
    if (const std::optional<nd::TextRange> digits = digits_apart(was, std::string_view(s.text).substr(r->text_at))) {
      nd::SourceSplice change{s.text.substr(0, r->text_at), {}, {s.old_range.start, r->old_at}, {}};
      const Applied head = replace_spliced(change);
      if (!reread_roots(head.old_range, head.new_range.end - head.new_range.start)) forget_parse();
      if (digits->start == digits->end) return head;
      // Where the old bytes at r->old_at stand now.
      const std::size_t now_at = r->old_at + head.new_range.end - head.old_range.end;
      const nd::TextRange numbers{now_at + digits->start, now_at + digits->end};
      // The new pieces view the splice's own bytes.
      const auto bytes = std::make_shared<const std::string>(std::move(s.text));
      replace_digits(numbers, bytes,
                     std::string_view(*bytes).substr(r->text_at + digits->start, digits->end - digits->start));
      // The parse reads the items as it did but for the ids of their blocks,
      // which hash their source.
      if (parse_) {
        settle_shift();
        if (!rehash_blocks_over(*parse_, text(), numbers)) forget_parse();
      }
      return Applied{{head.old_range.start, r->old_at + digits->end},
                     {head.new_range.start, numbers.end},
                     0,
                     0,
                     numbers.end - numbers.start};
    }
  }
  // The parse follows by reading again only the top-level nodes around the change.
  const Applied applied = replace_spliced(s);
  if (!reread_roots(applied.old_range, applied.new_range.end - applied.new_range.start)) forget_parse();
  return applied;
}

void DocumentSource::note_empty_places(std::span<const nd::BlockData> blocks) {
  empty_places_.clear();
  if (blocks.size() < 2) return;
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (sd::is_empty_paragraph(blocks[k])) empty_places_.push_back(k);
}

void DocumentSource::follow_empty_places(std::span<const nd::BlockData> list) {
  if (!parse_ || list.size() <= parse_->blocks.size()) {
    empty_places_.clear();
    return;
  }
  if (holds_empty_places(list, std::nullopt)) return;
  note_empty_places(list);
  if (!holds_empty_places(list, std::nullopt)) empty_places_.clear();
}

std::optional<std::span<const std::size_t>> DocumentSource::empty_places_beside(
    std::span<const nd::BlockData> list) const {
  return holds_empty_places(list, std::nullopt) ? std::optional(std::span<const std::size_t>(empty_places_))
                                                : std::nullopt;
}

bool DocumentSource::holds_empty_places(std::span<const nd::BlockData> list, std::optional<std::size_t> but) const {
  if (!parse_ || list.size() != block_count() + empty_places_.size()) return false;
  for (std::size_t k : empty_places_)
    if (k >= list.size() || (k != but && !sd::is_empty_paragraph(list[k]))) return false;
  return true;
}

std::optional<DocumentSource::Outcome> DocumentSource::splice_across_empty(std::span<const nd::BlockData> blocks,
                                                                           std::size_t i) {
  if (empty_places_.empty() || i >= blocks.size()) return std::nullopt;
  ensure_parsed();
  // The list is the parse's blocks with the noted empty paragraphs among
  // them (the one edited block aside), as when it was last spliced whole.
  const std::size_t count = block_count();
  if (!holds_empty_places(blocks, i)) return std::nullopt;
  const auto at = std::lower_bound(empty_places_.begin(), empty_places_.end(), i);
  const std::size_t j = i - static_cast<std::size_t>(at - empty_places_.begin());
  const bool was_empty = at != empty_places_.end() && *at == i;
  const nd::BlockData& block = blocks[i];
  // A block emptied leaves the source: the whole list tells what stays.
  if (sd::is_empty_paragraph(block)) return was_empty ? std::optional<Outcome>(nd::NoChange{}) : std::nullopt;
  // The splice reads the parse's blocks around the edit, and only nodes
  // moved already.
  if (j < count) settle_shift_unless_near(j);
  else settle_shift();
  if (!was_empty)
    return splice_block(j, block, sd::splice_block_edits(text(), *parse_, {j, j + 1}, std::span(&block, 1), mode_));
  // An empty paragraph given text: a block comes into the source there.
  nd::SourceSpliceOutcome r = sd::splice_block_edits(text(), *parse_, {j, j}, std::span(&block, 1), mode_);
  if (auto* e = std::get_if<nd::SourceEditError>(&r)) return Outcome(*e);
  if (std::holds_alternative<nd::NoChange>(r)) return std::nullopt;
  const Applied applied = replace_spliced_rereading(std::move(std::get<nd::SourceSplice>(r)));
  empty_places_.erase(at);
  return Outcome(applied);
}

DocumentSource::Outcome DocumentSource::splice_once(std::span<const nd::BlockData> blocks,
                                                    std::optional<std::size_t> changed) {
  if (changed)
    if (std::optional<Outcome> out = splice_across_empty(blocks, *changed)) return std::move(*out);
  const nd::ParsedDocument& doc = parse();
  if (changed && blocks.size() == doc.blocks.size() && *changed < blocks.size()) {
    empty_places_.clear();
    return splice_block(*changed, blocks[*changed],
                        sd::splice_block_edits(text(), doc, blocks, {*changed, *changed + 1}, mode_));
  }
  nd::SourceSpliceOutcome r = sd::splice_block_edits(text(), doc, blocks, {0, blocks.size()}, mode_);
  if (auto* e = std::get_if<nd::SourceEditError>(&r)) return *e;
  note_empty_places(blocks);
  if (std::holds_alternative<nd::NoChange>(r)) return nd::NoChange{};
  nd::SourceSplice& e = std::get<nd::SourceSplice>(r);
  if (e.old_range.start > e.old_range.end || e.old_range.end > text().size())
    return nd::SourceEditError::of(nd::SourceEditError::Kind::InconsistentRanges);
  return replace_spliced_rereading(std::move(e));
}

namespace {

using Node = nd::StructureNode;

struct Shift {
  std::size_t block_start;  // the edited block's old source range
  std::size_t block_end;
  std::ptrdiff_t delta;
  std::vector<const Node*> path;  // nodes holding the edited block, from a root down

  bool on_path(const Node& n) const { return std::find(path.begin(), path.end(), &n) != path.end(); }
  std::uint64_t old_hash;
  std::uint64_t new_hash;
  std::size_t index;

  std::size_t moved(std::size_t x) const { return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) + delta); }

  // The source start..end holding an edit that replaces `old_range` by
  // `new_length` bytes.
  static Shift over(std::size_t start, std::size_t end, nd::TextRange old_range, std::size_t new_length) {
    Shift s;
    s.block_start = start;
    s.block_end = end;
    s.delta = static_cast<std::ptrdiff_t>(new_length) - static_cast<std::ptrdiff_t>(old_range.end - old_range.start);
    return s;
  }
};

// The root that is block `index` standing alone at the top level, found by
// its source start among the roots (which are in document order); else the
// nodes from a root down to the leaf of block `index`, or none. The block's
// source is start..end; its leaf lies inside it, so only the roots that
// reach into it are walked.
std::vector<const Node*> path_to_block(std::span<const Node> roots, std::size_t index, std::size_t start,
                                       std::size_t end) {
  auto it = std::upper_bound(roots.begin(), roots.end(), start, [](std::size_t at, const Node& n) { return at < n.start; });
  if (it != roots.begin()) {
    const Node& n = *(it - 1);
    if (n.kind == Node::Kind::Block && n.index() == index) return {&n};
  }
  const auto from = std::partition_point(roots.begin(), roots.end(), [&](const Node& n) { return n.end < start; });
  auto to = from;
  while (to != roots.end() && to->start <= end) ++to;
  // Depth first through the nodes that reach into the block's source, which
  // the leaf lies in: the items of a list lie apart in document order, so
  // those before the block are passed over by a search, and none after it
  // is looked at.
  struct Level {
    const Node* at;
    const Node* end;
    bool apart;
  };
  std::vector<Level> levels{{std::to_address(from), std::to_address(from) + (to - from), true}};
  std::vector<const Node*> path;  // the owners of the levels below the first
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.at == top.end || (top.apart && top.at->start > end)) {
      levels.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const Node& n = *top.at++;
    if (n.end < start || n.start > end) continue;
    if (n.kind == Node::Kind::Block) {
      if (n.index() != index) continue;
      path.push_back(&n);
      return path;
    }
    const nd::StructureNodeList children = n.children();
    if (children.empty()) continue;
    const bool apart = n.kind == Node::Kind::List;
    const Node* first = apart ? std::partition_point(children.begin(), children.end(),
                                                     [&](const Node& m) { return m.end < start; })
                              : children.begin();
    path.push_back(&n);
    levels.push_back({first, children.end(), apart});
  }
  return {};
}

// The records of the blocks list item `item` holds as its own children
// that start before offset `line` and that `reach_over` says reach over
// what is read from there: the item's own block, whose record reaches over
// everything the item holds, its leaf first among the item's children or,
// where a footnote's definition stands in the item, after what it holds.
// Each takes its end moved by `delta`; whether any did.
template <class Reach>
bool move_ends_of_own_records(nd::ParsedDocument& d, const Node& item, std::size_t line, std::ptrdiff_t delta,
                              const Reach& reach_over) {
  bool moved = false;
  for (const Node& own : item.children()) {
    if (own.kind != Node::Kind::Block || !own.index()) continue;
    nd::BlockSourceRange* r = record_of(d, *own.index());
    if (!r || r->start >= line || !reach_over(*r)) continue;
    r->end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(r->end) + delta);
    moved = true;
  }
  return moved;
}

// Whether a text without front matter may have some once the stretch
// start..changed_end of it (`text`, the new one) is changed: its first line
// is the opening "---" line and the change reaches that line, or makes a
// "---" line under it, which closes the front matter from the first line on.
bool may_make_front_matter(const sd::EditedText& text, std::size_t start, std::size_t changed_end) {
  const std::size_t size = text.size();
  const auto line_at = [&](std::size_t from) {
    std::string line;
    for (std::size_t i = from; i < size && text.at(i) != '\n' && line.size() < 8; ++i) line += text.at(i);
    if (line.ends_with('\r')) line.pop_back();
    return line;
  };
  const std::string first = line_at(0);
  if (first != "---" && first != "\xEF\xBB\xBF---") return false;
  std::size_t first_end = 0;
  while (first_end < size && text.at(first_end) != '\n') ++first_end;
  if (start <= first_end) return true;
  std::size_t at = start;
  while (at > 0 && text.at(at - 1) != '\n') --at;
  for (; at <= changed_end && at < size;) {
    if (line_at(at) == "---") return true;
    while (at < size && text.at(at) != '\n') ++at;
    ++at;
  }
  return false;
}

// Whether a node or a record holds the edited block: those on the block's
// path, and the records and own leaves of the list items it lies in.
bool holds_block(std::size_t start, std::size_t end, const Shift& s) {
  return start <= s.block_start && end >= s.block_end;
}

// Whether the node can move by the shift: it holds the edited block, or lies
// wholly before or after it.
bool movable(const Node& n, const Shift& s) {
  return s.on_path(n) || holds_block(n.start, n.end, s) || n.start >= s.block_end || n.end <= s.block_start;
}

// The node moved by the shift, in place. The nodes belong to a parse this
// source owns and were made writable (a builder's or the roots' own memory);
// only offsets and ids change, never a child list, and a raw HTML node keeps
// its length, so the text it views stays right.
void move_node(const Node& n, const Shift& s) {
  Node& out = const_cast<Node&>(n);
  if (s.on_path(n) || holds_block(n.start, n.end, s)) {
    // A leaf's id hashes its source, but a list item's own leaf (its
    // item's range) has an id of its place alone.
    auto own_item_leaf = [&] {
      const Node* item = s.path.size() > 1 ? s.path[s.path.size() - 2] : nullptr;
      return item && item->kind == Node::Kind::ListItem && item->start == n.start;
    };
    if (n.kind == Node::Kind::Block && n.start == s.block_start && n.end == s.block_end && !own_item_leaf())
      out.id = n.id ^ s.old_hash ^ s.new_hash;
    out.end = s.moved(n.end);
  } else if (n.start >= s.block_end) {
    out.start = s.moved(n.start);
    out.end = s.moved(n.end);
  }
}

// A node after the block and everything under it move by the delta.
void move_after(const Node& n, std::ptrdiff_t delta) {
  Node& out = const_cast<Node&>(n);
  out.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n.start) + delta);
  out.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n.end) + delta);
  for (const Node& c : n.children()) move_after(c, delta);
}

// Nodes `nodes` and everything under them moved by `by` bytes, their
// blocks' indices by `index_by`: one walk for the whole stretch, so that a
// long run of list items takes no memory of its own per item.
// One node moved by `by` bytes, its block's index by `index_by` (not what it holds).
void move_node(const Node& n, std::ptrdiff_t by, std::ptrdiff_t index_by) {
  Node& out = const_cast<Node&>(n);
  out.start = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(n.start) + by);
  out.end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(n.end) + by);
  if (n.index()) out.set_index(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*n.index()) + index_by));
}

void move_tree(std::span<const Node> nodes, std::ptrdiff_t by, std::ptrdiff_t index_by) {
  nd::detail::walk_structure(nodes, [&](const Node& m, std::size_t) {
    move_node(m, by, index_by);
    return true;
  });
}

// Roots `nodes` moved as move_tree moves them, a few stretches at once: a
// long list among them (a root that may hold most of the text) has its
// items cut into the stretches too, not walked on one thread.
void move_roots(std::span<const Node> nodes, std::ptrdiff_t by, std::ptrdiff_t index_by) {
  constexpr std::size_t kLeastItemsInParts = std::size_t{1} << 14;
  auto in_stretches = [&](std::span<const Node> part) {
    in_parts(part.size(), [&](std::size_t a, std::size_t b) { move_tree(part.subspan(a, b - a), by, index_by); });
  };
  std::size_t from = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const Node& n = nodes[k];
    if (n.children().size() < kLeastItemsInParts) continue;
    in_stretches(nodes.subspan(from, k - from));
    move_node(n, by, index_by);
    in_stretches(std::span<const Node>(n.children()));
    from = k + 1;
  }
  in_stretches(nodes.subspan(from));
}

// Roots `from`..`to` moved as move_roots moves them, but for what a pending
// shift holding the items of a list among them holds: of that list, the
// node itself and its items before the held ones move.
void move_roots_short_of(std::span<const Node> roots, std::size_t from, std::size_t to,
                         const std::optional<PendingRootShift>& pending, std::ptrdiff_t by,
                         std::ptrdiff_t index_by) {
  if (!pending || !pending->holds_items() || pending->list < from || pending->list >= to)
    return move_roots(roots.subspan(from, to - from), by, index_by);
  const std::size_t list = pending->list;
  move_roots(roots.subspan(from, list - from), by, index_by);
  const Node& n = roots[list];
  move_node(n, by, index_by);
  const std::span<const Node> items = n.children();
  move_roots(items.first(std::min(pending->item, items.size())), by, index_by);
  move_roots(roots.subspan(list + 1, to - list - 1), by, index_by);
}

// How many roots behind the edited one a pending shift leaves moved at once,
// and how many of them must still lie between a block being spliced and the
// first root the shift holds: more than the splice's read-back looks at
// past the root of the change (its neighbour search and the root after).
constexpr std::size_t kMovedRoots = 4 * sd::kNeighbourSearch;
constexpr std::size_t kNearRoots = sd::kNeighbourSearch + 4;

// The roots and records of a pending shift moved where they belong.
void settle_roots(nd::ParsedDocument& d, std::optional<PendingRootShift>& pending, std::uint64_t& settled) {
  if (!pending) return;
  ++settled;
  std::span<const Node> roots = d.structure;
  const std::ptrdiff_t delta = pending->delta, index_delta = pending->index_delta;
  if (pending->root < roots.size()) move_roots(roots.subspan(pending->root), delta, index_delta);
  if (pending->holds_items() && pending->list < roots.size()) {
    const nd::StructureNodeList items = roots[pending->list].children();
    if (pending->item < items.size())
      in_parts(items.size() - pending->item, [&, from = pending->item](std::size_t a, std::size_t b) {
        const std::span<const Node> part = std::span<const Node>(items).subspan(from + a, b - a);
        if (index_delta != 0) return move_tree(part, delta, index_delta);
        for (const Node& n : part) move_after(n, delta);
      });
  }
  if (pending->record < d.block_sources.size())
    in_parts(d.block_sources.size() - pending->record, [&, from = pending->record](std::size_t a, std::size_t b) {
      for (std::size_t k = from + a; k < from + b; ++k) {
        nd::BlockSourceRange& r = d.block_sources[k];
        r.start = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(r.start) + delta);
        r.end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(r.end) + delta);
      }
    });
  pending.reset();
}

// Visits each node of `around` and each child of a node on the shift's path,
// as a walk entering only the nodes on the path does, but for the items of
// a list before the one on the path: they end before the edited block
// begins, and a long list holds many. Without `later`, the items after the
// one on the path (which begin after the block ends) are passed over too;
// with them, those from `stop` on are (the items a pending shift holds).
// False as soon as `visit` is.
template <class Visit>
bool near_path(std::span<const Node> around, const Shift& s, bool later, const Visit& visit,
               const Node* stop = nullptr) {
  std::span<const Node> level = around;
  for (std::size_t depth = 0;; ++depth) {
    const Node* on = depth < s.path.size() ? s.path[depth] : nullptr;
    const bool held = on && on >= level.data() && on < level.data() + level.size();
    const bool items = held && depth > 0 && s.path[depth - 1]->kind == Node::Kind::List;
    const std::size_t from = items ? static_cast<std::size_t>(on - level.data()) : 0;
    const std::size_t to = items && !later ? from + 1 : level.size();
    for (std::size_t k = from; k < to && &level[k] != stop; ++k)
      if (!visit(level[k])) return false;
    if (!held || on->children().empty()) return true;
    level = on->children();
  }
}

// Moves the parse's structure and every range after the block by the shift,
// and gives the block's record, and the records of the list items it lies
// in, their new ends and ids; `part` is the new source of the block's root
// from offset `line`. False, with nothing changed, when a node of the
// structure cannot move. The nodes are moved where they stand: no copy of
// the tree is made.
//
// The roots are in document order and do not overlap: the roots wholly
// before the block stay, the roots from the first one that starts at or
// after its end move with everything under them, and only the roots between
// (the one holding the block) are walked.
bool shift_parse(nd::ParsedDocument& d, nd::BlockSourceRange& record, Shift& s, std::string_view part,
                 std::size_t line, std::optional<PendingRootShift>* pending = nullptr, bool nested = false,
                 std::uint64_t* settled = nullptr) {
  std::span<const Node> roots = d.structure;
  // With records that nest in document order, the records to move are
  // those holding the block, just before its own (from its root's first
  // line on: a record from before it holding the block is a footnote
  // definition, which is refused), and those after it up to the ones the
  // pending shift holds. Otherwise every record is looked at.
  const std::size_t at = static_cast<std::size_t>(&record - d.block_sources.data());
  bool local_records = pending && nested && at < d.block_sources.size() && s.block_start < s.block_end;
  if (local_records) {
    // A footnote definition reaching over the root's first line holds the block from before it.
    const std::optional<bool> held = sd::footnote_reaches_over(d, line);
    if (!held) local_records = false;
    else if (*held) return false;
  }
  const auto first = std::partition_point(roots.begin(), roots.end(),
                                          [&](const Node& n) { return n.end <= s.block_start && !s.on_path(n); });
  const auto after = std::partition_point(first, roots.end(), [&](const Node& n) { return n.start < s.block_end || s.on_path(n); });
  std::span<const Node> around(first, after);
  // Nodes wholly before or after the block hold nothing that overlaps it:
  // only those on its path are entered.
  if (!near_path(around, s, false, [&](const Node& n) { return movable(n, s); })) return false;
  // The item on the path in a long list that is the last root, whose items
  // far after it a pending shift may hold.
  const std::size_t after_root = static_cast<std::size_t>(after - roots.begin());
  std::optional<std::size_t> last_list_item;
  if (after_root == roots.size() && s.path.size() >= 2 && s.path.front() == &roots.back() &&
      roots.back().kind == Node::Kind::List) {
    const nd::StructureNodeList items = roots.back().children();
    if (s.path[1] >= items.begin() && s.path[1] < items.end())
      last_list_item = static_cast<std::size_t>(s.path[1] - items.begin());
  }
  // With a pending shift, only the roots (or the items of the last list) up
  // to those it holds move now; the others, a window of them on, are left to it.
  auto stale = roots.end();
  std::size_t stale_record = d.block_sources.size();
  // The first item of the last list that the shift holds, when it holds items.
  const Node* stale_item = nullptr;
  auto first_record_from = [&](std::uint32_t from_start) {
    return static_cast<std::size_t>(
        std::partition_point(d.block_sources.begin() + static_cast<std::ptrdiff_t>(at) + 1, d.block_sources.end(),
                             [&](const nd::BlockSourceRange& r) { return r.start < from_start; }) -
        d.block_sources.begin());
  };
  if (pending) {
    // A shift pending from before the edited block's root is settled first,
    // and so is one holding records when they are all looked at here, and
    // one holding items unless the block lies in an item of that list
    // before them.
    if (*pending) {
      const PendingRootShift& p = **pending;
      const bool before_held =
          p.holds_items()
              ? p.list + 1 == roots.size() && ((last_list_item && *last_list_item < p.item) || after_root <= p.list)
              : p.root >= after_root + 1;
      if (!before_held || (!local_records && p.record < d.block_sources.size())) {
        std::uint64_t ignored = 0;
        settle_roots(d, *pending, settled ? *settled : ignored);
      }
    }
    if (!*pending) {
      const std::size_t from = after_root + kMovedRoots;
      if (from < roots.size()) {
        // The records of the roots left to the shift: those from the first
        // root's start on (records start in document order when they nest).
        std::size_t first_record = d.block_sources.size();
        if (local_records) first_record = first_record_from(roots[from].start);
        *pending = PendingRootShift{from, first_record, 0};
      } else if (local_records && last_list_item &&
                 *last_list_item + 1 + kMovedRoots < roots.back().children().size()) {
        // The items of the last list a window after the edited one, with
        // their records, are left to the shift.
        const std::size_t item = *last_list_item + 1 + kMovedRoots;
        *pending = PendingRootShift{.root = roots.size(),
                                    .record = first_record_from(roots.back().children()[item].start),
                                    .list = roots.size() - 1,
                                    .item = item};
      } else if (local_records && !last_list_item && after_root < roots.size() &&
                 roots.back().kind == Node::Kind::List && kMovedRoots < roots.back().children().size()) {
        // A long list that is the last root, a few roots after the edited
        // block: its items a window into it on, with their records, are
        // left to the shift.
        *pending = PendingRootShift{.root = roots.size(),
                                    .record = first_record_from(roots.back().children()[kMovedRoots].start),
                                    .list = roots.size() - 1,
                                    .item = kMovedRoots};
      }
    }
    if (*pending) {
      stale = roots.begin() + static_cast<std::ptrdiff_t>(std::min((*pending)->root, roots.size()));
      stale_record = std::min((*pending)->record, d.block_sources.size());
      if ((*pending)->holds_items()) stale_item = &roots.back().children()[(*pending)->item];
      (*pending)->delta += s.delta;
    }
  }
  near_path(
      around, s, true,
      [&](const Node& n) {
        if (!s.on_path(n) && n.start >= s.block_end) move_after(n, s.delta);
        else move_node(n, s);
        return true;
      },
      stale_item);
  move_roots_short_of(roots, after_root, static_cast<std::size_t>(stale - roots.begin()),
                      pending ? *pending : std::optional<PendingRootShift>(), s.delta, 0);
  // The records holding the block (the list items it lies in) take the
  // hash of their new source once every record has moved: the hash of a
  // range that holds others folds in theirs.
  std::vector<std::size_t> holders;
  auto move_record = [&](nd::BlockSourceRange& r) {
    if (&r == &record) {
      r.end = s.moved(r.end);
      r.id ^= s.old_hash ^ s.new_hash;
    } else if (holds_block(r.start, r.end, s)) {
      r.end = s.moved(r.end);
      holders.push_back(static_cast<std::size_t>(&r - d.block_sources.data()));
    } else if (r.start >= s.block_end) {
      r.start = s.moved(r.start);
      r.end = s.moved(r.end);
    }
  };
  if (local_records) {
    std::size_t first = at;
    while (first > 0 && d.block_sources[first - 1].start >= line) --first;
    for (std::size_t k = first; k < stale_record; ++k) move_record(d.block_sources[k]);
    // The items holding the part read (a list read under them) hold the
    // block from before it: the records of their own blocks, which reach
    // over what the items hold.
    for (const Node* n : s.path)
      if (n->kind == Node::Kind::ListItem && n->start < line)
        move_ends_of_own_records(d, *n, line, s.delta,
                                 [&](const nd::BlockSourceRange& r) { return holds_block(r.start, r.end, s); });
  } else {
    for (nd::BlockSourceRange& r : d.block_sources) move_record(r);
  }
  // The record itself holds others when the next record lies within it.
  const bool record_holds = at + 1 < d.block_sources.size() && d.block_sources[at + 1].start >= record.start &&
                            d.block_sources[at + 1].end <= record.end && d.block_sources[at + 1].start < line + part.size();
  if (!holders.empty() || record_holds) {
    // Every record from the outermost holder through those within the
    // block's root, hashed as the parse does.
    if (record_holds) holders.push_back(at);
    const std::size_t from = *std::min_element(holders.begin(), holders.end());
    std::size_t to = from;
    while (to < stale_record && d.block_sources[to].start >= line && d.block_sources[to].end <= line + part.size()) ++to;
    std::vector<nd::TextRange> ranges;
    ranges.reserve(to - from);
    for (std::size_t k = from; k < to; ++k)
      ranges.push_back({d.block_sources[k].start - line, d.block_sources[k].end - line});
    std::vector<std::uint64_t> hashes(ranges.size());
    nd::detail::block_source_hashes(part, ranges, hashes);
    for (std::size_t k : holders)
      if (k < to) d.block_sources[k].id = hashes[k - from] ^ nd::detail::rotl32(d.block_sources[k].index);
  }
  // The source-only regions and the definitions lie in document order: those
  // from the block's end on move, and a keystroke near the end looks at few.
  auto move_from_block_end = [&](auto& list) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const auto& r) { return r.start < s.block_end; });
    for (; it != list.end(); ++it) it->start = s.moved(it->start), it->end = s.moved(it->end);
  };
  move_from_block_end(d.source_only_regions);
  move_from_block_end(d.link_definitions);
  return true;
}

// Where an offset of the parse goes by the shift: from the edited block's
// end on, with the text after it.
std::size_t shifted(std::size_t at, const Shift& s) { return at >= s.block_end ? s.moved(at) : at; }

// Whether node `alone` of a root read alone from offset `line` is node `old`
// of the parse moved by the shift. `base` is the parse's index of the first
// block read alone, found on the way.
bool same_after_shift(const Node& alone, const Node& old, std::size_t line, const Shift& s,
                      std::optional<std::size_t>& base) {
  if (alone.kind != old.kind || alone.marker != old.marker || alone.tight != old.tight ||
      !(alone.start_number() == old.start_number()) || alone.start + line != shifted(old.start, s) ||
      alone.end + line != shifted(old.end, s) || alone.children().size() != old.children().size() ||
      alone.index().has_value() != old.index().has_value())
    return false;
  if (alone.index()) {
    if (*old.index() < *alone.index() || (base && *base != *old.index() - *alone.index())) return false;
    base = *old.index() - *alone.index();
  }
  for (std::size_t k = 0; k < alone.children().size(); ++k)
    if (!same_after_shift(alone.children()[k], old.children()[k], line, s, base)) return false;
  return true;
}

// No other block's record (but those of the items it lies in) or
// source-only region overlaps the edited block's `record`, and no link
// reference definition lies in its `root`: the root read alone would take it
// as its own. With records that nest (records_nest), a record before
// `record` either ends before it or holds it, so only the records starting
// where it starts or inside it are looked at.
bool stands_apart(const nd::ParsedDocument& d, const nd::BlockSourceRange& record, const Node& root, bool nested) {
  auto overlaps = [](std::size_t start, std::size_t end, std::size_t from, std::size_t to) {
    return end > from && start < to;
  };
  // The source-only regions and the definitions lie in document order, none
  // over another: of those that end after `from`, the first starts first.
  auto any_over = [](const auto& list, std::size_t from, std::size_t to) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const auto& r) { return r.end <= from; });
    return it != list.end() && it->start < to;
  };
  auto over = [&](const nd::BlockSourceRange& r) {
    return &r != &record && overlaps(r.start, r.end, record.start, record.end) &&
           !(r.start <= record.start && r.end >= record.end);
  };
  const auto& records = d.block_sources;
  bool apart = true;
  if (nested && &record >= records.data() && &record < records.data() + records.size()) {
    const std::size_t at = static_cast<std::size_t>(&record - records.data());
    for (std::size_t k = at; k > 0 && records[k - 1].start == record.start && apart; --k) apart = !over(records[k - 1]);
    for (std::size_t k = at + 1; k < records.size() && records[k].start < record.end && apart; ++k)
      apart = !over(records[k]);
  } else {
    apart = std::none_of(records.begin(), records.end(), over);
  }
  return apart && !any_over(d.source_only_regions, record.start, record.end) &&
         !any_over(d.link_definitions, root.start, root.end);
}

// The kinds of block whose edits a reading of their root alone can take:
// text blocks, and with `code` code blocks.
bool reread_kind(const nd::BlockType& t, bool code) {
  using K = nd::BlockType::Kind;
  return t.kind == K::Paragraph || t.is_heading() || t.is_list_item() || t.kind == K::Blockquote ||
         (code && t.is_code());
}

// The top-level node holding the edited block of `record`, with the shift's
// path set down to the block, when the edit `old_range` lies in the block's
// leaf and the block stands apart from what the root read alone would take;
// none otherwise.
const Node* root_of_edit(const nd::ParsedDocument& d, const nd::BlockSourceRange& record, nd::TextRange old_range,
                         Shift& s, bool nested) {
  s.path = path_to_block(d.structure, s.index, record.start, record.end);
  // A change may begin at the leaf's very start only when it begins at the
  // record's (a block written anew as a whole): the root read alone then
  // tells whether the block still begins there.
  const Node* leaf = s.path.empty() ? nullptr : s.path.back();
  const bool starts_after = leaf && (leaf->start < old_range.start ||
                                     (leaf->start == old_range.start && record.start == old_range.start));
  if (!starts_after || old_range.end > leaf->end) return nullptr;
  return stands_apart(d, record, *s.path.front(), nested) ? s.path.front() : nullptr;
}

// The items of a long list read again for an edit inside one of them, as
// child indices of the list, first and past the last: the item holding the
// edit and one on either side, which show that the list goes on around them
// as it did. A list item is read apart as a paragraph is, so that a key in a
// long list costs what it costs among paragraphs.
//
// The list is a root, the one list a quote at the top level holds (its
// lines are read with their markers and read alone as a quote holding a
// list), or a list under a list item (read from the starts of its lines, or
// from the column of the item's text on when the list stands further in
// than three columns: they read alone as a list at the top level, its
// blocks' list depth `levels` short).
struct ItemStretch {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t at = 0;      // the list's place on the shift's path (0: the root)
  std::size_t levels = 0;  // the lists holding it
  // Under a list item: the column every line that is not blank reaches
  // with spaces, once the first `strip` columns of every line are taken
  // off (the column of the list's first marker then, at most 3); the lines
  // of the items then read alone as they do under the item.
  std::size_t indent = 0;
  std::size_t strip = 0;
};

// Lists of fewer items are read whole.
constexpr std::size_t kLeastItemsReadApart = 8;
// How many roots after a long list that ends the text but for them a change
// from the list's end into them reads with the list's last items.
constexpr std::size_t kTakenRoots = 4;

// Where the long lists whose items may be read apart stand in root `root`:
// the nodes from the root down to each, with the lists holding it and the
// column its lines reach (see ItemStretch). `inner(n)` is the child of node
// `n` that holds the change, or null. The long lists holding the change
// whose lines may read alone as a list at the top level, outermost first.
struct HeldList {
  std::vector<const Node*> chain;
  std::size_t levels = 0;
  std::size_t indent = 0;
  std::size_t strip = 0;
};

template <class Inner>
std::vector<HeldList> held_lists(const Node& root, std::string_view text, const Inner& inner) {
  auto long_list = [](const Node* n) {
    return n && n->kind == Node::Kind::List && n->children().size() >= kLeastItemsReadApart;
  };
  std::vector<HeldList> found;
  if (root.kind == Node::Kind::Quote) {
    // The one list of a quote: its lines hold the quote's markers.
    if (root.children().size() == 1 && long_list(&root.children()[0]))
      found.push_back(HeldList{{&root, &root.children()[0]}, 0, 0});
    return found;
  }
  if (root.kind != Node::Kind::List) return found;
  if (long_list(&root)) found.push_back(HeldList{{&root}, 0, 0});
  std::vector<const Node*> chain{&root};
  for (std::size_t levels = 1;; ++levels) {
    const Node* item = inner(*chain.back());
    const Node* list = item && item->kind == Node::Kind::ListItem ? inner(*item) : nullptr;
    if (!list || list->kind != Node::Kind::List) break;
    const std::optional<sd::ListLinesAlone> lines = sd::list_lines_alone(text, *item, *list);
    if (!lines) break;
    chain.push_back(item);
    chain.push_back(list);
    if (long_list(list)) found.push_back(HeldList{chain, levels, lines->column, lines->strip});
  }
  return found;
}

// The innermost of them.
template <class Inner>
std::optional<HeldList> held_list(const Node& root, std::string_view text, const Inner& inner) {
  std::vector<HeldList> all = held_lists(root, text, inner);
  if (all.empty()) return std::nullopt;
  return std::move(all.back());
}

// The stretch of items around the edit on the shift's path, when the path
// runs through a long list; none otherwise (the root is read whole).
std::optional<ItemStretch> item_stretch(const Shift& s, std::string_view text) {
  if (s.path.size() < 2) return std::nullopt;
  const std::optional<HeldList> held = held_list(*s.path.front(), text, [&](const Node& n) -> const Node* {
    const auto it = std::find(s.path.begin(), s.path.end(), &n);
    return it != s.path.end() && it + 1 != s.path.end() ? *(it + 1) : nullptr;
  });
  if (!held) return std::nullopt;
  const std::size_t at = held->chain.size() - 1;
  if (at + 1 >= s.path.size()) return std::nullopt;
  const nd::StructureNodeList items = s.path[at]->children();
  if (s.path[at + 1] < items.begin() || s.path[at + 1] >= items.end()) return std::nullopt;
  const auto k = static_cast<std::size_t>(s.path[at + 1] - items.begin());
  return ItemStretch{k == 0 ? 0 : k - 1, std::min(items.size(), k + 2), at, held->levels, held->indent, held->strip};
}

// Where the text read again for the edit on the shift's path begins and
// ends in the old text: the root's, or that of the stretch of its items.
// A read to the end of a list at the top level goes on over the blank
// lines after it (an open fence in its last item takes them in), and only
// where what follows them stays apart from the list whatever its last
// item's indent becomes (see apart_end); none otherwise. `text` is the old
// text or the new one, `moved` taking old offsets after the change to it.
template <class Moved>
std::optional<nd::TextRange> read_span(const Shift& s, const std::optional<ItemStretch>& items, std::string_view text,
                                       const Moved& moved) {
  const Node& root = *s.path.front();
  const Node& list = items ? *s.path[items->at] : root;
  nd::TextRange span = items ? nd::TextRange{list.children()[items->first].start, list.children()[items->end - 1].end}
                             : nd::TextRange{root.start, root.end};
  if (root.kind != Node::Kind::List || span.end != root.end) return span;
  const std::optional<std::size_t> stop = sd::apart_end(text, moved(root.end));
  if (!stop) return std::nullopt;
  span.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*stop) -
                                      (static_cast<std::ptrdiff_t>(moved(root.end)) - static_cast<std::ptrdiff_t>(root.end)));
  return span;
}

// Whether the line of the item whose marker stands at `marker` of `text`
// begins after the changed stretch, which ends at `changed_end` there: the
// change leaves the item's indent, and so the column of its text, which
// tells which lines after it it holds, as it was.
bool line_after_change(std::string_view text, std::size_t marker, std::size_t changed_end, bool quoted = false) {
  if (marker < changed_end || marker > text.size()) return false;
  std::size_t k = marker;
  // In a quote the marker stands after the quote's.
  while (k > changed_end && (text[k - 1] == ' ' || text[k - 1] == '\t' || (quoted && text[k - 1] == '>'))) --k;
  return k > changed_end && text[k - 1] == '\n';
}

// The old text read through the new one, `now`, which a change replacing
// `old_range` by a text `delta` bytes longer made: a byte before the change
// or after it, none for one the change replaced.
auto old_through(std::string_view now, nd::TextRange old_range, std::ptrdiff_t delta) {
  return [=](std::size_t i) -> std::optional<char> {
    if (i < old_range.start) return now[i];
    const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + delta);
    if (i >= old_range.end && at < now.size()) return now[at];
    return std::nullopt;
  };
}

// Where a read of the items of a list under list items up to the list's end
// stops: after the blank lines that follow the list, when what follows keeps
// it ended whatever its last item reads as (see held_apart_end) and, right
// under the list's last line, finds that line holding text as it did (a
// blank line coming or going there makes the lists around it loose or
// tight). The list ends at `old_end` of the old text, read through `old_at`
// (see old_through), and at `new_end` of the new text `now`; its markers
// stand `column` columns in. None otherwise.
template <class OldAt>
std::optional<std::size_t> held_list_stop(const sd::EditedText& now, std::size_t old_end, std::size_t new_end,
                                          std::size_t column, const OldAt& old_at) {
  const std::optional<std::size_t> stop = sd::held_apart_end(now, new_end, column);
  if (!stop || *stop != new_end || *stop == now.size()) return stop;
  // The old last line held text; a byte the change replaced would tell.
  if (old_end == 0 || old_at(old_end - 1) != '\n') return std::nullopt;
  for (std::size_t i = old_end - 1; i > 0; --i) {
    const std::optional<char> c = old_at(i - 1);
    if (!c || *c == '\n') return std::nullopt;
    if (*c != ' ' && *c != '\t' && *c != '\r') return stop;
  }
  return std::nullopt;
}

// Whether what follows the list of the stretch `items` on the shift's path
// keeps reading as it did: it does unless the stretch reaches the last item
// of a list under list items, which the text after the list must keep ended
// (held_list_stop). `now` is the new text, `old_at` reads the old one.
template <class OldAt>
bool held_list_kept_ended(const Shift& s, const ItemStretch& items, const sd::EditedText& now, const OldAt& old_at) {
  const Node& list = *s.path[items.at];
  if (items.levels == 0 || items.end < list.children().size()) return true;
  return held_list_stop(now, list.end, s.moved(list.end), items.strip + items.indent, old_at).has_value();
}

// The stretch of items around the edit on the shift's path, when the item
// read last, the one after the edited one, keeps its line: what follows the
// stretch then reads as it did. `text` is the old text or the new one, the
// change ending at `changed_end` there, the item's marker at `marker_at` of
// its old start.
template <class At>
std::optional<ItemStretch> kept_item_stretch(const Shift& s, std::string_view text, std::size_t changed_end,
                                             const At& marker_at) {
  std::optional<ItemStretch> items = item_stretch(s, text);
  if (!items) return items;
  const nd::StructureNodeList all = s.path[items->at]->children();
  const auto edited = static_cast<std::size_t>(s.path[items->at + 1] - all.begin());
  const bool quoted = s.path.front()->kind == Node::Kind::Quote;
  if (items->end - 1 > edited && !line_after_change(text, marker_at(all[items->end - 1].start), changed_end, quoted))
    return std::nullopt;
  return items;
}

// The items of a list `levels` lists deep among `blocks` numbered on by
// `by`: their own blocks, which alone stand that deep and carry a number.
void number_items_on(std::span<nd::BlockData> blocks, std::size_t levels, std::int64_t by) {
  if (by == 0) return;
  const DocumentSource::BlockStretch::NumberedOn on{0, levels, by};
  for (nd::BlockData& b : blocks)
    if (on.numbers(b.block_type)) on.number_on(b.block_type);
}

// Whether the items of list `alone`, read alone from item `first` of the
// parse's list `old` on, take the numbers they have there: an ordered
// list numbers its items from its start on, whatever their markers say.
bool numbered_from(const Node& alone, const Node& old, std::size_t first) {
  if (alone.start_number().has_value() != old.start_number().has_value()) return false;
  return !old.start_number() || *alone.start_number() == *old.start_number() + first;
}

// Whether the list read alone from offset `line` is the stretch `items` of
// the parse's list `old` moved by the shift: the same kind of list, as tight,
// its items those of the stretch, beginning and ending where the list does
// when the stretch does.
bool same_items_after_shift(const Node& alone, const Node& old, const ItemStretch& items, std::size_t line,
                            const Shift& s, std::optional<std::size_t>& base) {
  const nd::StructureNodeList was = old.children();
  if (alone.kind != Node::Kind::List || old.kind != Node::Kind::List || alone.marker != old.marker ||
      alone.tight != old.tight || alone.start_number().has_value() != old.start_number().has_value() ||
      alone.children().size() != items.end - items.first || items.end > was.size())
    return false;
  if (items.first == 0 && alone.start + line != old.start) return false;
  if (!numbered_from(alone, old, items.first)) return false;
  if (items.end == was.size() && alone.end + line != shifted(old.end, s)) return false;
  for (std::size_t k = 0; k < alone.children().size(); ++k)
    if (!same_after_shift(alone.children()[k], was[items.first + k], line, s, base)) return false;
  return true;
}

// The node of a part read alone, from offset `line`, that stands for the
// list `list` of root `root` when its items from `first` to `end` are read:
// the part's one root, or, for the list of a quote, the one list of the
// quote the part reads as, beginning and ending where the old quote does
// when the stretch does. Null when the part reads otherwise.
const Node* list_read_alone(std::span<const Node> alone, const Node& root, const Node& list, std::size_t first,
                            std::size_t end, std::size_t line, const Shift& s) {
  if (alone.size() != 1) return nullptr;
  if (&root == &list) return &alone[0];
  if (root.kind != Node::Kind::Quote) return &alone[0];
  const Node& quote = alone[0];
  if (quote.kind != Node::Kind::Quote || quote.children().size() != 1 || root.children().size() != 1 ||
      (first == 0 && quote.start + line != root.start) ||
      (end == list.children().size() && quote.end + line != shifted(root.end, s)))
    return nullptr;
  return &quote.children()[0];
}

// The parse of `part`, the lines of items of a list under list items,
// read alone as they read there (see ItemStretch): with the first `strip`
// columns of every line taken off, every offset of the parse put back where
// it stands in `part` (a record's id hashing its bytes there), and the
// blocks of the items `levels` lists deeper. None when the lines do not read
// so: they stand less far in than the list's column `indent` or the columns
// taken off (a lazy line), or a raw HTML node reaches over a line's start.
std::optional<nd::ParsedDocument> list_part_alone(std::string_view part, std::size_t strip, std::size_t indent,
                                                  std::size_t levels, nd::ParseMode mode, const nd::ParsedDocument& d) {
  std::optional<sd::StrippedLines> lines;
  if (strip > 0 && !(lines = sd::StrippedLines::of(part, strip))) return std::nullopt;
  const std::string_view read = lines ? std::string_view(lines->text()) : part;
  if (!sd::lines_indented(read, indent)) return std::nullopt;
  nd::ParsedDocument alone = nd::detail::parse_part_of(read, mode, d);
  sd::deepen_list_items(alone.blocks, levels);
  if (lines && !lines->put_back(alone, part)) return std::nullopt;
  return alone;
}

// The edited block read again with the top-level node that holds it (the
// shift's path from that root down to the block), or with the stretch
// `items` of that root's items: `part` is the new source of what is read
// from the start of its first line, at offset `line`, read alone with the
// document's link reference definitions. The block as read, when the part
// gives the same structure and the same other blocks as before with
// everything after the edit moved by the shift; none otherwise.
std::optional<nd::BlockData> read_root_alone(const nd::ParsedDocument& d, const DocumentSource& source,
                                             std::string_view part, std::size_t line, const Shift& s,
                                             nd::ParseMode mode, std::size_t root_line,
                                             const std::optional<ItemStretch>& items) {
  // A root right under link definitions, no blank line between, goes on the
  // paragraph they began and reads otherwise alone (a line indented four
  // spaces as code); so do its items.
  const auto& definitions = d.link_definitions;
  const auto above = std::partition_point(definitions.begin(), definitions.end(),
                                          [&](const nd::LinkDefinition& r) { return r.end < root_line; });
  if (root_line > 0 && above != definitions.end() && above->start < s.path.front()->end) return std::nullopt;
  std::optional<nd::ParsedDocument> read =
      items ? list_part_alone(part, items->strip, items->indent, items->levels, mode, d)
            : std::optional(nd::detail::parse_part_of(part, mode, d));
  if (!read) return std::nullopt;
  nd::ParsedDocument& alone = *read;
  std::optional<std::size_t> base;
  const Node* list =
      items ? list_read_alone(alone.structure, *s.path.front(), *s.path[items->at], items->first, items->end, line, s)
            : nullptr;
  if (alone.structure.size() != 1 || !alone.link_definitions.empty() || (items && !list) ||
      !(items ? same_items_after_shift(*list, *s.path[items->at], *items, line, s, base)
              : same_after_shift(alone.structure[0], *s.path.front(), line, s, base)) ||
      !base)
    return std::nullopt;
  const std::size_t n = alone.blocks.size();
  // The blocks are read through the source: the window's list may hold them.
  if (alone.block_sources.size() != n || *base + n > source.block_count() || s.index < *base || s.index >= *base + n)
    return std::nullopt;
  for (const nd::BlockSourceRange& a : alone.block_sources) {
    const std::size_t i = *base + a.index;
    const nd::BlockSourceRange* old = record_of(d, i);
    if (a.index >= n || !old || a.start + line != shifted(old->start, s) || a.end + line != shifted(old->end, s) ||
        (i != s.index && !(alone.blocks[a.index] == *source.parsed_block(i))))
      return std::nullopt;
  }
  return std::move(alone.blocks[s.index - *base]);
}

// Whether a code block read back is the one written: the same but for a
// line break at the end of its text.
bool same_code(const nd::BlockData& read, const nd::BlockData& written) {
  auto body = [](std::string_view text) { return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text; };
  return read.block_type == written.block_type && read.ranges == written.ranges &&
         body(read.text) == body(written.text);
}

}  // namespace

namespace {

// Whether node `alone` of a part read alone from offset `line` is node `old`
// of the parse moved by the shift, its blocks' indices `base` short of the
// old ones. With `retightened` (a list item read in a list of another
// tightness than it stood in), its own block may begin elsewhere, and, with
// `own_end_free` too (the item holds lists after its text), end elsewhere:
// the lists nested in it keep their own tightness.
bool same_moved_placed(const Node& alone, const Node& old, std::size_t line, const Shift& s, std::ptrdiff_t base,
                       bool retightened, bool own_end_free) {
  const bool own_block = retightened && alone.kind == Node::Kind::Block;
  if (alone.kind != old.kind || alone.marker != old.marker || alone.tight != old.tight ||
      !(alone.start_number() == old.start_number()) ||
      (alone.start + line != shifted(old.start, s) && !own_block) ||
      (alone.end + line != shifted(old.end, s) && !(own_block && own_end_free)) ||
      alone.children().size() != old.children().size() || alone.index().has_value() != old.index().has_value() ||
      alone.text() != old.text())
    return false;
  if (alone.index() && static_cast<std::ptrdiff_t>(*old.index()) != static_cast<std::ptrdiff_t>(*alone.index()) + base)
    return false;
  // Of an item retightened, its own block (its first child) alone.
  const bool item = retightened && alone.kind == Node::Kind::ListItem;
  for (std::size_t k = 0; k < alone.children().size(); ++k)
    if (!same_moved_placed(alone.children()[k], old.children()[k], line, s, base, item && k == 0,
                           item && alone.children().size() > 1))
      return false;
  return true;
}

// The same, the item's own block of a retightened item free to begin elsewhere.
bool same_moved(const Node& alone, const Node& old, std::size_t line, const Shift& s, std::ptrdiff_t base,
                bool retightened = false) {
  return same_moved_placed(alone, old, line, s, base, retightened, false);
}

// The index of the first block under a node (the node itself included),
// found by a search that stops there, so that a long list is not walked
// whole for it; none when it holds none. Blocks are numbered in the order
// of the text but for those that stand later than their place (a footnote's
// definition), so the first found is the lowest.
std::optional<std::size_t> first_block_in(const Node& n) {
  if (n.index()) return *n.index();
  std::vector<std::pair<const Node*, const Node*>> stack{{n.children().begin(), n.children().end()}};
  while (!stack.empty()) {
    auto& [at, end] = stack.back();
    if (at == end) {
      stack.pop_back();
      continue;
    }
    const Node& m = *at++;
    if (m.index()) return *m.index();
    if (!m.children().empty()) stack.emplace_back(m.children().begin(), m.children().end());
  }
  return std::nullopt;
}

// The indices of the blocks under a node, first and past the last; none when it holds none.
std::optional<std::pair<std::size_t, std::size_t>> block_span(const Node& n) {
  std::optional<std::pair<std::size_t, std::size_t>> out;
  nd::detail::walk_structure(std::span(&n, 1), [&](const Node& m, std::size_t) {
    if (m.index()) {
      if (!out) out = std::pair(*m.index(), *m.index() + 1);
      out->first = std::min(out->first, *m.index());
      out->second = std::max(out->second, *m.index() + 1);
    }
    return true;
  });
  return out;
}

}  // namespace

namespace {

// The tree made again in one copy, root `at` standing as `grown` with the
// children `children` (with `room`, placed with room for an eighth more):
// the nodes given view the old tree until the new one holds copies of
// them, the other roots with everything under them, the children and
// everything under those.
nd::StructureTree remade_tree(std::span<const Node> roots, std::size_t at, const Node& grown,
                              std::span<const Node> children, bool room) {
  nd::detail::StructureBuilder fresh;
  std::vector<Node>& out = fresh.roots();
  out.assign(roots.begin(), roots.end());
  out[at] = grown;
  if (room) fresh.place_with_room(out[at], children, children.size() / 8 + 64);
  else fresh.place(out[at], nullptr, children);
  const nd::StructureNodeList placed = out[at].children();
  fresh.own(std::span(out).first(at));
  fresh.own(std::span(out).subspan(at + 1));
  // The builder's own memory, written only here.
  fresh.own(std::span(const_cast<Node*>(placed.begin()), placed.size()));
  return fresh.finish();
}

}  // namespace

void room_for_a_long_list(nd::ParsedDocument& parse) {
  // Lists this long are those whose first change would copy the tree.
  constexpr std::size_t kLeastItems = 4096;
  const std::span<const Node> roots = parse.structure;
  std::size_t longest = roots.size(), most = 0;
  for (std::size_t k = 0; k < roots.size(); ++k)
    if (roots[k].kind == Node::Kind::List && roots[k].children().size() > most)
      longest = k, most = roots[k].children().size();
  if (longest == roots.size() || most < kLeastItems) return;
  const nd::StructureNodeList items = roots[longest].children();
  const std::vector<Node> children(items.begin(), items.end());
  parse.structure = remade_tree(roots, longest, roots[longest], children, true);
}

namespace {

// The last item of a long list (its first with `first`, or its second with
// `second` too), which a read next to the list takes for the whole list;
// none for any other node.
const Node* end_item_of_long_list(const Node& n, bool first, bool second = false) {
  if (n.kind != Node::Kind::List || n.children().size() < kLeastItemsReadApart) return nullptr;
  return first ? &n.children()[second ? 1 : 0] : &n.children().back();
}

// Whether `alone`, read alone from offset `line`, is the last item of the
// parse's long list `list` (its first `count` items with `first`) standing
// as it did: a list of those items, of the same kind and as tight, numbered
// as there, ending (starting) where the list does, the items moved by the
// shift.
bool entered_list_kept(const Node& alone, const Node& list, bool first, std::size_t line, const Shift& s,
                       std::ptrdiff_t base, std::size_t count = 1) {
  const nd::StructureNodeList items = list.children();
  if (alone.kind != Node::Kind::List || alone.children().size() != count || alone.marker != list.marker ||
      alone.tight != list.tight || !numbered_from(alone, list, first ? 0 : items.size() - 1))
    return false;
  if (first ? alone.start + line != shifted(list.start, s) : alone.end + line != shifted(list.end, s)) return false;
  for (std::size_t k = 0; k < count; ++k)
    if (!same_moved(alone.children()[k], first ? items[k] : items.back(), line, s, base)) return false;
  return true;
}

// Where the text of a list item whose marker stands at `at` begins: after
// the marker and the one to four spaces after it (a task's box included,
// when text follows the box on its line). None for other items (an item
// whose first line holds only its marker or a box, a tab after the marker,
// code, and a text that begins with another bracket, which may begin a link
// definition).
// Where the list marker at `at` of `text` (a bullet, or a number of at most
// nine digits and its dot or parenthesis) ends; none when no marker stands there.
std::optional<std::size_t> list_marker_end(std::string_view text, std::size_t at) {
  std::size_t k = at;
  if (k < text.size() && (text[k] == '-' || text[k] == '+' || text[k] == '*')) return k + 1;
  while (k < text.size() && k - at < 9 && text[k] >= '0' && text[k] <= '9') ++k;
  if (k == at || k >= text.size() || (text[k] != '.' && text[k] != ')')) return std::nullopt;
  return k + 1;
}

std::optional<std::size_t> item_text_start(std::string_view text, std::size_t at) {
  const std::optional<std::size_t> marker_end = list_marker_end(text, at);
  if (!marker_end) return std::nullopt;
  const std::size_t k = *marker_end;
  std::size_t spaces = 0;
  while (k + spaces < text.size() && text[k + spaces] == ' ') ++spaces;
  const std::size_t start = k + spaces;
  if (spaces < 1 || spaces > 4 || start >= text.size() || text[start] == '\n' || text[start] == '\r' ||
      text[start] == '\t')
    return std::nullopt;
  if (text[start] == '[') {
    const std::string_view box = text.substr(start, 4);
    if (box != "[ ] " && box != "[x] " && box != "[X] ") return std::nullopt;
    const std::size_t after = text.find_first_not_of(' ', start + 4);
    if (after == std::string_view::npos || text[after] == '\n' || text[after] == '\r' || text[after] == '\t')
      return std::nullopt;
  }
  return start;
}

// Where the line of a list item's marker at `at` ends, past its line break,
// when the line holds nothing but the marker and spaces, or a task's box
// after it; zero otherwise.
std::size_t marker_line_alone_end(std::string_view text, std::size_t at) {
  const std::optional<std::size_t> marker = list_marker_end(text, at);
  if (!marker) return 0;
  const std::size_t marker_end = *marker;
  std::size_t k = marker_end;
  const auto spaces = [&] {
    while (k < text.size() && text[k] == ' ') ++k;
  };
  spaces();
  const std::string_view box = text.substr(k, 3);
  if (k > marker_end && (box == "[ ]" || box == "[x]" || box == "[X]")) {
    k += 3;
    spaces();
  }
  if (k < text.size() && text[k] == '\r') ++k;
  if (k < text.size() && text[k] == '\n') return k + 1;
  return k == text.size() ? k : 0;
}

// Where each item's own block lies, for items made loose (none for items
// made tight), as items_as_tight told them: how far past its marker the
// item's text begins and, of an item holding lists after its text, how far
// before the first of them the text ends (its line start; zero for an item
// of its text alone, whose block ends with it).
struct OwnBlockPlace {
  std::uint8_t start = 0;
  std::uint8_t end_short = 0;
};
using TextOffsets = std::vector<OwnBlockPlace>;

// List items `items`, each holding its text and lists nested after it at
// most, its marker at `at(item)` of `text` (`at` places any node of the
// items), taken into a list `tight` or loose: where their own blocks lie
// depends on it (a tight list's over the whole item, from its marker on, a
// loose list's over the item's text). The lists nested in them keep their
// own tightness. Whether every item can be: each holds its own block first,
// the item's text (`blocks` holds the blocks the nodes' indices name), lists
// after it alone, and, made loose, where its text lies is told, into
// `offsets`.
template <class At>
bool items_as_tight(std::span<const Node> items, bool tight, std::string_view text, const At& at,
                    std::span<const nd::BlockData> blocks, TextOffsets& offsets) {
  offsets.clear();
  if (!tight) offsets.reserve(items.size());
  for (const Node& item : items) {
    const nd::StructureNodeList own = item.children();
    if (own.empty() || own[0].kind != Node::Kind::Block || !own[0].index() || *own[0].index() >= blocks.size() ||
        !blocks[*own[0].index()].block_type.is_list_item())
      return false;
    for (std::size_t k = 1; k < own.size(); ++k)
      if (own[k].kind != Node::Kind::List) return false;
    // The own block of an item of a tight list is the item's, from its
    // marker on, whatever follows the marker.
    if (tight) continue;
    const std::size_t marker = at(item);
    const std::optional<std::size_t> text_start = item_text_start(text, marker);
    if (text_start && own.size() == 1) {
      offsets.push_back({static_cast<std::uint8_t>(*text_start - marker), 0});
      continue;
    }
    if (text_start) {
      // The item's text ends at the line of the first list nested in it,
      // which holds nothing before that list's marker but the indent (and
      // the markers of a quote around).
      const std::size_t nested = at(own[1]);
      if (nested > text.size()) return false;
      const std::size_t text_end = line_start(text, nested);
      if (text_end <= *text_start || nested - text_end > 0xff ||
          text.substr(text_end, nested - text_end).find_first_not_of(" \t>") != std::string_view::npos)
        return false;
      offsets.push_back({static_cast<std::uint8_t>(*text_start - marker), static_cast<std::uint8_t>(nested - text_end)});
      continue;
    }
    // An item of its marker's line alone, or its box's, has its block at
    // its marker in a loose list too.
    const std::size_t line_end = marker_line_alone_end(text, marker);
    if (own.size() != 1 || line_end == 0 || marker + (item.end - item.start) > line_end) return false;
    offsets.push_back({0, 0});
  }
  return true;
}

// Moves the own blocks of `items`, told by items_as_tight (`offsets` their
// places), where the list they are in now has them lie. (The items and the
// lists nested in them stand where they are now.)
void place_item_blocks(std::span<const Node> items, std::span<const OwnBlockPlace> offsets) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    const nd::StructureNodeList own = items[k].children();
    Node& block = const_cast<Node&>(own[0]);
    block.start = items[k].start + (offsets.empty() ? 0U : offsets[k].start);
    if (own.size() > 1) block.end = offsets.empty() ? items[k].end : own[1].start - offsets[k].end_short;
  }
}

// Whether `text` holds nothing but spaces, tabs and line breaks.
bool blank_only(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Where the first blank line (of spaces, tabs and a carriage return at
// most) after a line break in `text` begins.
std::optional<std::size_t> first_blank_line(std::string_view text) {
  // One pass from line break to line break: most lines of a long list
  // begin with a marker or text, told by their first byte.
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); at < end;) {
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (!feed) return std::nullopt;
    const char* k = feed + 1;
    while (k < end && (*k == ' ' || *k == '\t' || *k == '\r')) ++k;
    // (A line break that ends the text begins no line.)
    if (k == end) return k > feed + 1 ? std::optional(static_cast<std::size_t>(feed + 1 - text.data())) : std::nullopt;
    if (*k == '\n') return static_cast<std::size_t>(feed + 1 - text.data());
    at = k;
  }
  return std::nullopt;
}

// Whether `text` holds a carriage return that no line feed follows.
bool holds_lone_carriage_return(std::string_view text) {
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != '\n') return true;
  return false;
}

// Whether the blank line at `blank` of `text` parts two items of `items`
// (at `at(item)` in `text`), the first of them holding its text alone:
// such items make their list loose, whatever the rest of it holds.
template <class At>
bool parts_items(std::span<const Node> items, std::size_t blank, std::string_view text, const At& at,
                 std::span<const nd::BlockData> blocks) {
  const auto after = std::upper_bound(items.begin(), items.end(), blank,
                                      [&](std::size_t x, const Node& item) { return x < at(item); });
  if (after == items.begin() || after == items.end()) return false;
  const Node& item = *(after - 1);
  const nd::StructureNodeList own = item.children();
  if (own.size() != 1 || own[0].kind != Node::Kind::Block || !own[0].index() || *own[0].index() >= blocks.size() ||
      !blocks[*own[0].index()].block_type.is_list_item())
    return false;
  // The item's text ends before the blank line, with nothing but blank
  // lines from there to the next item.
  const std::size_t text_end = own[0].end - item.start + at(item), next = at(*after);
  return text_end <= blank && blank < next && text_end <= text.size() && next <= text.size() &&
         blank_only(text.substr(text_end, next - text_end));
}

// What the lines `from`..`to` of `text`, of list items `items` (at
// `at(item)`) that are not read again, tell of their list: nothing that
// makes it loose (no blank line), that it is loose (a blank line parting two
// items), or nothing sure.
enum class Unread { Tight, Loose, Unknown };
template <class At>
Unread unread_lines(std::string_view text, std::size_t from, std::size_t to, std::span<const Node> items,
                    const At& at, std::span<const nd::BlockData> blocks) {
  if (from >= to) return Unread::Tight;
  // A carriage return alone ends a line too: the line after it may be
  // blank, which the look for blank lines, from line feed to line feed,
  // does not see.
  if (holds_lone_carriage_return(text.substr(from, to - from))) return Unread::Unknown;
  const std::optional<std::size_t> blank = first_blank_line(text.substr(from, to - from));
  if (!blank) return Unread::Tight;
  return parts_items(items, from + *blank, text, at, blocks) ? Unread::Loose : Unread::Unknown;
}

// Items of `read_list`, read tight from `part` (`blocks` its blocks) in a
// list that stays loose: they begin their blocks at their text, as the
// list's other items do. False, leaving them, where that is not told (see
// items_as_tight).
bool read_tight_as_loose(const Node& read_list, std::string_view part, std::span<const nd::BlockData> blocks) {
  TextOffsets offsets;
  const std::span<const Node> read_items = read_list.children();
  if (!items_as_tight(read_items, false, part, [](const Node& n) { return std::size_t{n.start}; }, blocks, offsets))
    return false;
  place_item_blocks(read_items, offsets);
  const_cast<Node&>(read_list).tight = false;
  return true;
}

// Whether `both`, read alone, is long lists `first` and `second` joined
// (read up to the second's first `second_items` items): a list of their
// kind numbering the second's items on as they stood. (It is loose when
// any of the three is.)
bool joins_lists(const Node& both, const Node& first, const Node& second, std::size_t second_items) {
  if (both.kind != Node::Kind::List || both.children().size() < 1 + second_items || first.kind != Node::Kind::List ||
      second.kind != Node::Kind::List || both.marker != first.marker || both.marker != second.marker)
    return false;
  if (!first.start_number() || !second.start_number() || !both.start_number())
    return !first.start_number() && !second.start_number() && !both.start_number();
  const std::uint64_t last = *first.start_number() + first.children().size() - 1;
  return *both.start_number() == last && *second.start_number() == last + both.children().size() - second_items;
}

}  // namespace

namespace {

// The link reference definitions of the parse that a read again of the
// text from `line` to `old_end` takes in, when each lies wholly inside the
// read and apart from the shift's change (its block range is the replaced
// stretch; a definition touching it is not taken). None otherwise. Whether
// they still read as definitions, and the same, the read itself shows.
std::optional<std::span<const nd::LinkDefinition>> definitions_kept_in_read(const nd::ParsedDocument& d,
                                                                             std::size_t line, std::size_t old_end,
                                                                             const Shift& s) {
  const auto& all = d.link_definitions;
  // Definitions lie in document order, none over another.
  const auto from = std::partition_point(all.begin(), all.end(), [&](const nd::LinkDefinition& r) { return r.end <= line; });
  auto to = from;
  for (; to != all.end() && to->start < old_end; ++to)
    if (to->start < line || to->end > old_end || (to->end >= s.block_start && to->start <= s.block_end))
      return std::nullopt;
  return std::span<const nd::LinkDefinition>(std::to_address(from), static_cast<std::size_t>(to - from));
}

// Whether the definitions of a part read alone from offset `line` are the
// parse's definitions `kept` (found by definitions_kept_in_read) moved by
// the shift: the same labels, destinations and titles at the same places.
// The part's links then read as in the whole text, which looks every label
// up among the whole text's definitions first.
bool same_definitions(std::span<const nd::LinkDefinition> alone, std::span<const nd::LinkDefinition> kept,
                      std::size_t line, const Shift& s) {
  if (alone.size() != kept.size()) return false;
  for (std::size_t k = 0; k < alone.size(); ++k) {
    const nd::LinkDefinition &a = alone[k], &was = kept[k];
    if (a.normalized_label != was.normalized_label || a.destination != was.destination || a.title != was.title ||
        a.start + line != shifted(was.start, s) || a.end + line != shifted(was.end, s))
      return false;
  }
  return true;
}

// Whether a read again of the text from `line` to `old_end` (offsets of
// the parse) would take what only the whole text reads: definitions, of
// links and of footnotes, lie in it, or a source-only stretch (the markers
// before a quote's text) reaches over either end. With `kept_definitions`,
// the link definitions found there by definitions_kept_in_read are left to
// the caller to check.
bool reach_over_read(const DocumentSource& source, const nd::ParsedDocument& d, std::size_t line, std::size_t old_end,
                     bool kept_definitions = false) {
  auto crosses = [&](const nd::SourceOnlyRegion& r) {
    return (r.start < line && r.end > line) || (r.start < old_end && r.end > old_end);
  };
  return (!kept_definitions &&
          std::any_of(d.link_definitions.begin(), d.link_definitions.end(),
                      [&](const nd::LinkDefinition& r) { return r.end > line && r.start < old_end; })) ||
         std::any_of(d.footnote_records.begin(), d.footnote_records.end(),
                     [&](std::uint32_t k) {
                       const std::optional<nd::BlockSourceRange> r = source.block_source(k);
                       return !r || (r->end > line && r->start < old_end);
                     }) ||
         std::any_of(d.source_only_regions.begin(), d.source_only_regions.end(), crosses);
}

// Whether `alone`, the parse of `part` of the text read alone, reads as the
// same text does in the whole: it holds no front matter (unless the part
// begins the text, `at_start`, whose front matter it reads as the whole
// does) and no definitions (but, with `definitions_checked`, those the
// caller found kept), and no footnote reference, which reads as one only
// beside its definition (in a table cell too, which no block text shows).
bool reads_alone(const nd::ParsedDocument& d, const nd::ParsedDocument& alone, std::string_view part,
                 bool definitions_checked = false, bool at_start = false) {
  return (at_start || !alone.front_matter) && (definitions_checked || alone.link_definitions.empty()) &&
         alone.footnote_labels.empty() &&
         !(!d.footnote_labels.empty() && part.find("[^") != std::string_view::npos) &&
         alone.block_sources.size() == alone.blocks.size() &&
         std::none_of(alone.blocks.begin(), alone.blocks.end(),
                      [](const nd::BlockData& b) { return b.text.view().find("[^") != std::string_view::npos; });
}

// The blocks of a read of some nodes again: blocks first..removed_end of
// the parse give way to blocks e0..s_h of the nodes read alone, whose blocks
// before e0 and from s_h on are the kept ones around them.
struct ReadBlocks {
  std::size_t first = 0;
  std::size_t e0 = 0;
  std::size_t s_h = 0;
  std::size_t removed_end = 0;
};

// Whether the records around a read stand as the read has them: in the
// order of their blocks, those of the kept blocks where the shift puts
// them, and those after the read all after the change, with later blocks.
// Then where the first record after those read starts in the new text (the
// records a pending shift holds stand short by its delta). With records
// known to nest, which start in document order, the first of those after
// the read stands for them all.
std::optional<std::size_t> records_stand_around(const nd::ParsedDocument& d, const nd::ParsedDocument& alone,
                                                const Shift& s, std::size_t line, const ReadBlocks& r,
                                                nd::TextRange old_range, const PendingRootShift* pending,
                                                std::size_t text_size, bool nest = false) {
  const auto& records = d.block_sources;
  const std::size_t after = r.removed_end + (alone.blocks.size() - r.s_h);
  for (std::size_t k = r.first; k < after; ++k)
    if (k >= records.size() || records[k].index != k) return std::nullopt;
  for (std::size_t t = 0; t < alone.blocks.size(); ++t) {
    if (t >= r.e0 && t < r.s_h) continue;
    const std::size_t old = t < r.e0 ? r.first + t : t - r.s_h + r.removed_end;
    const nd::BlockSourceRange& a = alone.block_sources[t];
    if (a.index != t || a.start + line != shifted(records[old].start, s) || a.end + line != shifted(records[old].end, s) ||
        !(alone.blocks[t] == d.blocks[old]))
      return std::nullopt;
  }
  const auto start_of = [&](std::size_t k) {
    const bool held = pending && k >= pending->record;
    return static_cast<std::ptrdiff_t>(records[k].start) + (held ? pending->delta : 0);
  };
  std::atomic<bool> later_after{true};
  const std::size_t looked = nest ? std::min<std::size_t>(records.size() - r.removed_end, 1) : records.size() - r.removed_end;
  in_parts(looked, [&](std::size_t a, std::size_t b) {
    for (std::size_t k = r.removed_end + a; k < r.removed_end + b; ++k)
      if (records[k].index < r.removed_end || start_of(k) < static_cast<std::ptrdiff_t>(old_range.end)) {
        later_after = false;
        return;
      }
  });
  if (!later_after) return std::nullopt;
  return after < records.size() ? s.moved(static_cast<std::size_t>(start_of(after))) : text_size;
}

// A shift held for the roots from `first` on (none when there are no roots
// that far), with their records, found from `records_from` on, when the
// records nest.
std::optional<PendingRootShift> shift_held_from(const nd::ParsedDocument& d, std::size_t first,
                                                std::size_t records_from, bool records_nest) {
  if (first >= d.structure.size()) return std::nullopt;
  PendingRootShift p{.root = first};
  const std::uint32_t held_start = d.structure[first].start;
  const auto& records = d.block_sources;
  if (records_nest)
    p.record = static_cast<std::size_t>(
        std::partition_point(records.begin() + static_cast<std::ptrdiff_t>(records_from), records.end(),
                             [&](const nd::BlockSourceRange& r) { return r.start < held_start; }) -
        records.begin());
  return p;
}

// The blocks and their records after a read: the records after it take
// their new indices and, up to `held_record` (the first one a pending shift
// holds), their new places; those of the blocks read take the stretch of the
// ones they replace, as do the blocks.
void splice_records(nd::ParsedDocument& d, nd::ParsedDocument& alone, const Shift& s, std::size_t line,
                    const ReadBlocks& r, std::size_t held_record) {
  auto& records = d.block_sources;
  const std::size_t q_old = r.removed_end - (r.first + r.e0), q_new = r.s_h - r.e0;
  const std::ptrdiff_t dq = static_cast<std::ptrdiff_t>(q_new) - static_cast<std::ptrdiff_t>(q_old);
  auto new_index = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(index) + dq);
  };
  // With the blocks' count kept, the records a pending shift holds keep
  // their indices and their places: none of them is touched.
  const std::size_t touched_end = dq == 0 ? std::clamp(held_record, r.removed_end, records.size()) : records.size();
  in_parts(touched_end - r.removed_end, [&](std::size_t a, std::size_t b) {
    for (std::size_t k = r.removed_end + a; k < r.removed_end + b; ++k) {
      nd::BlockSourceRange& rec = records[k];
      const std::uint32_t index = new_index(rec.index);
      rec.id ^= nd::detail::rotl32(rec.index) ^ nd::detail::rotl32(index);
      rec.index = index;
      if (k >= held_record) continue;
      rec.start = static_cast<std::uint32_t>(s.moved(rec.start));
      rec.end = static_cast<std::uint32_t>(s.moved(rec.end));
    }
  });
  std::vector<nd::BlockSourceRange> fresh(alone.block_sources.begin() + static_cast<std::ptrdiff_t>(r.e0),
                                          alone.block_sources.begin() + static_cast<std::ptrdiff_t>(r.s_h));
  for (nd::BlockSourceRange& rec : fresh) {
    const std::uint32_t index = static_cast<std::uint32_t>(r.first + rec.index);
    rec.id ^= nd::detail::rotl32(rec.index) ^ nd::detail::rotl32(index);
    rec.index = index;
    rec.start += static_cast<std::uint32_t>(line);
    rec.end += static_cast<std::uint32_t>(line);
  }
  const std::size_t at = r.first + r.e0;
  for (std::uint32_t& k : d.footnote_records)
    if (k >= r.removed_end) k = new_index(k);
  replace_stretch(records, at, q_old, fresh.begin(), fresh.end());
  replace_stretch(d.blocks, at, q_old, std::make_move_iterator(alone.blocks.begin() + static_cast<std::ptrdiff_t>(r.e0)),
                  std::make_move_iterator(alone.blocks.begin() + static_cast<std::ptrdiff_t>(r.s_h)));
}

}  // namespace

std::optional<DocumentSource::BlockStretch> DocumentSource::reread_items(std::size_t root, nd::TextRange old_range,
                                                                          std::size_t new_length, std::size_t taken) {
  // A shift pending from earlier edits holds roots after the list only (the
  // caller saw to it): they take this change's shift too, and nothing read
  // here is held. Else the roots after the list move a window of them at
  // once, the others with a shift begun here. (Roots taken into the read
  // are read with their offsets where they stand.)
  if (pending_shift_ && (pending_shift_->root <= root || taken > 0)) settle_shift();
  // The blocks of the roots taken are the last ones: no footnote's
  // definition stands later than its place, and none is taken away.
  if (taken > 0 && (root + 1 + taken != parse_->structure.size() || !parse_->footnote_records.empty() ||
                    !parse_->footnote_labels.empty()))
    return std::nullopt;
  nd::ParsedDocument& d = *parse_;
  const std::span<const Node> roots = d.structure;
  const std::string& now = text();
  // The list read apart: the root, the one list of a quote, or a long list
  // under items, holding the change.
  // (A top-level list also holds what is typed at its very end, which its
  // last item may take, and a deletion up to its end; the last root, what
  // is typed on the blank lines after it too.)
  const auto holds_change = [&](const Node& n) {
    return n.start < old_range.start &&
           (old_range.end < n.end ||
            (&n == &roots[root] && n.kind == Node::Kind::List &&
             (taken > 0 || old_range.start == n.end || old_range.end == n.end ||
              (root + 1 == roots.size() && n.end < old_range.start &&
               blank_only(std::string_view(now).substr(n.end, old_range.start - n.end))))));
  };
  const std::vector<HeldList> lists = held_lists(roots[root], now, [&](const Node& n) -> const Node* {
    const nd::StructureNodeList children = n.children();
    const auto after = std::partition_point(children.begin(), children.end(),
                                            [&](const Node& c) { return c.start < old_range.start; });
    return after != children.begin() && holds_change(*(after - 1)) ? &*(after - 1) : nullptr;
  });
  // Nothing changes until a read shows the list to stand as it did: a
  // list whose items do not read so leaves the list around it to be tried.
  const auto read_in = [&](const HeldList* held) -> std::optional<BlockStretch> {
    if (!holds_change(*held->chain.back()) || (taken > 0 && held->chain.size() != 1)) return std::nullopt;
    const std::vector<const Node*>& chain = held->chain;
    const Node& list = *chain.back();
    const bool quoted = roots[root].kind == Node::Kind::Quote;
    const nd::StructureNodeList items = list.children();
    Shift s = Shift::over(old_range.start, old_range.end, old_range, new_length);
    const std::ptrdiff_t delta = s.delta;
    // The items read again: from the last one wholly before the change to the
    // first one wholly after it, both read again to show that they, and so
    // the items beyond them, stay as they were. A change in the first item
    // of a list at the top level reads from the list's first line instead,
    // when the list starts there as it would at the start of the text, and
    // one in the last item to the list's end, when the text after it keeps
    // it ended there; a list held in the root keeps an item on either side.
    const bool held_in_root = chain.size() > 1;
    std::size_t lo = static_cast<std::size_t>(
        std::partition_point(items.begin(), items.end(), [&](const Node& n) { return n.end < old_range.start; }) -
        items.begin());
    // (A change after the last item, which the item may take, is read with it.)
    if (lo == items.size() && lo > 0) --lo;
    std::size_t hi = static_cast<std::size_t>(
        std::partition_point(items.begin() + static_cast<std::ptrdiff_t>(lo), items.end(),
                             [&](const Node& n) { return n.start <= old_range.end; }) -
        items.begin());
    bool keep_lo = lo > 0, keep_hi = hi < items.size();
    // A list held in the root may be read to its end where the text ends
    // with it (blank lines at most after it): nothing after it to keep. So
    // may one under items where what follows it keeps it ended (see
    // held_apart_end) and, right under its last line, sees that line hold
    // text as it did: a blank line there makes the lists around it loose.
    const bool under_items = held->levels > 0;
    // The last root, with no more than blank lines and the change after
    // it, is read to the end of the text, which then ends the list; so is
    // one read with the roots taken after it.
    const bool last_root = !under_items && chain.size() == 1 &&
                           (taken > 0 || (root + 1 == roots.size() &&
                                          blank_only(std::string_view(now).substr(
                                              std::max(s.moved(list.end), old_range.start + new_length)))));
    const std::optional<std::size_t> list_stop =
        under_items ? held_list_stop(sd::EditedText{now, {0, 0}, {}}, list.end, s.moved(list.end),
                                     held->strip + held->indent, old_through(now, old_range, delta))
        : last_root ? std::optional<std::size_t>(now.size())
                    : sd::apart_end(now, s.moved(list.end));
    const bool ends_text = list_stop && (under_items || *list_stop == now.size());
    const auto unkept = [&] {
      return (!keep_lo && !keep_hi) || (held_in_root && (!keep_lo || (!keep_hi && !ends_text)));
    };
    if (unkept()) return std::nullopt;
    if (keep_lo) --lo;
    if (!keep_hi) hi = items.size() - 1;
    constexpr int kMostWidenings = 4;
    std::size_t line = 0, old_end = 0, new_end = 0, first = 0, e0 = 0, s_h = 0, removed_end = 0;
    nd::ParsedDocument alone;
    std::span<const Node> read;  // the items of the list read alone (of the first, parted)
    bool parted = false, ended = false;
    std::span<const Node> after_read;  // what stands after a list that ended earlier, beside it
    const Node *head = nullptr, *tail = nullptr;  // the list read alone, or the two parted
    std::optional<bool> head_tight, tail_tight;   // whether they are tight now
    std::size_t list_end = 0;                     // where the list (the last, parted) ends now
    std::int64_t read_by = 0, later_by = 0;       // how the numbers of the items read, and after, move
    const std::size_t changed_end = old_range.start + new_length;
    for (int widened = 0;; ++widened) {
      // The item kept after the change keeps its line, its indent too: when
      // the change reaches its line (a line added before it, in a quote or
      // under an item, ends where its markers begin) the next one is kept.
      if (keep_hi && !line_after_change(now, s.moved(items[hi].start), changed_end, quoted)) {
        if (widened == kMostWidenings || hi + 1 >= items.size()) return std::nullopt;
        ++hi;
        continue;
      }
      line = line_start(now, items[lo].start);
      if (!keep_lo && !sd::starts_apart(now, line)) return std::nullopt;
      if (keep_hi) {
        old_end = items[hi].end;
        new_end = s.moved(old_end);
      } else {
        // The blank lines after the list go with it (an open fence in its
        // last item takes them in).
        if (!list_stop) return std::nullopt;
        new_end = *list_stop;
        old_end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(new_end) - delta);
      }
      if (reach_over_read(*this, d, line, old_end)) return std::nullopt;
      const std::string_view part = std::string_view(now).substr(line, new_end - line);
      read_apart_ += part.size();
      std::optional<nd::ParsedDocument> read_list = list_part_alone(part, held->strip, held->indent, held->levels, mode_, d);
      if (!read_list) return std::nullopt;
      alone = std::move(*read_list);
      const Node* alone_list = list_read_alone(alone.structure, roots[root], list, lo, hi + 1, line, s);
      // A list at the top level that the change parts in two (a blank line
      // and a line of text in an item) reads as two lists with what parts
      // them between: the first holds the item kept before the change, the
      // last the one kept after it.
      parted = !alone_list && chain.size() == 1 && keep_lo && keep_hi && alone.structure.size() >= 2;
      // One read to the list's end may end the list earlier: the list first,
      // what its last items became after it, at the top level or in the
      // quote that holds the list (which ends where it did).
      after_read = {};
      const Node* ended_list = nullptr;
      if (!alone_list && keep_lo && !keep_hi && !under_items) {
        if (!quoted && alone.structure.size() >= 2) {
          ended_list = &alone.structure.front();
          after_read = std::span<const Node>(alone.structure).subspan(1);
        } else if (quoted && alone.structure.size() == 1 && alone.structure[0].kind == Node::Kind::Quote &&
                   alone.structure[0].children().size() >= 2 && roots[root].children().size() == 1 &&
                   alone.structure[0].end + line == shifted(roots[root].end, s)) {
          ended_list = &alone.structure[0].children()[0];
          after_read = std::span<const Node>(alone.structure[0].children()).subspan(1);
        }
      }
      ended = ended_list != nullptr;
      if (!reads_alone(d, alone, part) || (!alone_list && !parted && !ended)) return std::nullopt;
      // A stretch of source without a block at an end of the read that no
      // kept item closes reaches, in the whole text, on to the blocks beyond.
      const auto& gaps = alone.source_only_regions;
      if (!gaps.empty() && ((!keep_lo && gaps.front().start == 0) || (!keep_hi && gaps.back().end >= part.size())))
        return std::nullopt;
      // The same kind of list. Read from its start or to its end, it starts
      // or ends there.
      head = parted ? &alone.structure.front() : ended ? ended_list : alone_list;
      tail = parted ? &alone.structure.back() : head;
      const auto same_kind = [&](const Node& was) {
        return was.kind == Node::Kind::List && was.marker == list.marker;
      };
      // A list at the top level read to the end of the text ends where the
      // read says: a line typed under its last item, or a blank line after
      // it, moves its end by other than the change.
      const bool read_to_text_end = !keep_hi && chain.size() == 1 && !under_items && new_end == now.size();
      // Read from its start, it starts at its number.
      if (!same_kind(*head) || !same_kind(*tail) ||
          head->start_number().has_value() != list.start_number().has_value() ||
          (!keep_lo && !(head->start_number() == list.start_number())) ||
          (!parted && !ended && head->children().size() < 2) || (!keep_lo && head->start + line != list.start) ||
          (!keep_hi && !read_to_text_end &&
           (ended ? after_read.back().end : tail->end) + line != s.moved(list.end)))
        return std::nullopt;
      list_end = keep_hi ? s.moved(list.end) : tail->end + line;
      // How tight the list is now (each list, parted): a list read loose is
      // loose; one read tight is as tight as the whole was, the items not
      // read being as they were, or, of a loose list, tight when the lines
      // not read hold no blank line, as every mark of a loose list is one.
      // Each side not read, as its lines tell.
      const auto old_at = [](const Node& n) { return n.start; };
      const auto new_at = [&](const Node& n) { return s.moved(n.start); };
      const std::span<const Node> all_items(items);
      const auto unread_before = [&] {
        return keep_lo ? unread_lines(now, line_start(now, list.start), line, all_items.first(lo + 1), old_at, d.blocks)
                       : Unread::Tight;
      };
      const auto unread_after = [&] {
        return keep_hi ? unread_lines(now, new_end - 1, s.moved(list.end), all_items.subspan(hi), new_at, d.blocks)
                       : Unread::Tight;
      };
      const auto tight_now = [&](const Node& was, bool before, bool after) -> std::optional<bool> {
        if (!was.tight) return false;
        if (list.tight) return true;
        // (A side told loose spares reading the other.)
        const Unread first = before ? unread_before() : Unread::Tight;
        if (first == Unread::Loose) return false;
        const Unread second = after ? unread_after() : Unread::Tight;
        if (second == Unread::Loose) return false;
        return first == Unread::Tight && second == Unread::Tight ? std::optional(true) : std::nullopt;
      };
      head_tight = tight_now(*head, true, !parted);
      tail_tight = parted ? tight_now(*tail, false, true) : head_tight;
      // A list held in the root stays as tight as it was.
      if (!head_tight || !tail_tight || (chain.size() > 1 && *head_tight != list.tight)) return std::nullopt;
      // Items read tight in a list that stays loose begin their blocks at
      // their text, as the list's other items do.
      const auto made_loose = [&](const Node& read_list, bool tight) {
        return !read_list.tight || tight || read_tight_as_loose(read_list, part, alone.blocks);
      };
      if (!made_loose(*head, *head_tight) || (parted && !made_loose(*tail, *tail_tight))) return std::nullopt;
      read = head->children();
      const std::span<const Node> tail_read = tail->children();
      // An ordered list numbers its items from its start on, whatever their
      // markers say: the items read alone from item `lo` take the numbers
      // their places give them, and the items after those read number on
      // from the last one read (in the list after a parting, from that
      // list's start).
      read_by = later_by = 0;
      if (list.start_number()) {
        const auto start = static_cast<std::int64_t>(*list.start_number());
        read_by = start + static_cast<std::int64_t>(lo) - static_cast<std::int64_t>(*head->start_number());
        if (keep_hi)
          later_by = parted ? static_cast<std::int64_t>(*tail->start_number() + tail_read.size() - 1) -
                                  static_cast<std::int64_t>(hi) - start
                            : static_cast<std::int64_t>(lo + read.size() - 1) - static_cast<std::int64_t>(hi);
      }
      using Span = std::optional<std::pair<std::size_t, std::size_t>>;
      const Span lo_blocks = block_span(read.front()), old_lo_blocks = block_span(items[lo]);
      const Span hi_blocks = block_span(tail_read.back()), old_hi_blocks = block_span(items[hi]);
      if (!lo_blocks || !old_lo_blocks || !hi_blocks || !old_hi_blocks || lo_blocks->first != 0) return std::nullopt;
      // Without an item kept on a side, no block of the read is kept there.
      first = old_lo_blocks->first;
      e0 = keep_lo ? lo_blocks->second : 0;
      s_h = keep_hi ? hi_blocks->first : alone.blocks.size();
      removed_end = keep_hi ? old_hi_blocks->first : taken > 0 ? d.blocks.size() : old_hi_blocks->second;
      const std::ptrdiff_t hi_base = static_cast<std::ptrdiff_t>(removed_end) - static_cast<std::ptrdiff_t>(s_h);
      const bool lo_kept = !keep_lo || same_moved(read.front(), items[lo], line, s, static_cast<std::ptrdiff_t>(first),
                                                  *head_tight != list.tight);
      const bool hi_kept = !keep_hi || same_moved(tail_read.back(), items[hi], line, s, hi_base,
                                                  *tail_tight != list.tight);
      if (lo_kept && hi_kept) break;
      if (widened == kMostWidenings) return std::nullopt;
      // A side that reached the list's first or last item reads to the list's start or end.
      if (!lo_kept) {
        if (lo == 0) keep_lo = false;
        else --lo;
      }
      if (!hi_kept) {
        if (hi + 1 >= items.size()) keep_hi = false;
        else ++hi;
      }
      if (unkept()) return std::nullopt;
    }
    if (s_h < e0 || removed_end < first + e0 || removed_end > d.blocks.size()) return std::nullopt;
    // Read to the list's end, the blocks taken away end with the last one a
    // node of the last item numbers. A block no node numbers (an empty
    // quote's) may follow it inside the read: the next record starts after
    // the read, or the read is refused. (A record the shift holds is a later
    // root's.)
    if (!keep_hi && taken == 0 && removed_end < d.block_sources.size() &&
        (!pending_shift_ || removed_end < pending_shift_->record) && d.block_sources[removed_end].start < old_end)
      return std::nullopt;
    // The blocks of the items after those read, which number on: from the
    // kept item after the change to the list's last block.
    std::size_t numbered_end = removed_end;
    if (later_by != 0) {
      const std::optional<std::pair<std::size_t, std::size_t>> last_item = block_span(items.back());
      if (!last_item || last_item->second < removed_end) return std::nullopt;
      numbered_end = last_item->second;
    }
    // A read to the end of a list under items takes in the blank lines after
    // it, which the items holding it need not hold: what holds the list
    // reaches the list's end, and the records read end there.
    const std::size_t held_end = std::min<std::size_t>(old_end, list.end);
    const std::size_t read_end = chain.size() > 1 ? std::min(new_end, s.moved(list.end)) : new_end;
    // On the way down to the list, the nodes before it end before the read
    // or hold it (an item's own leaf).
    // Of a list's items, the one before is the last to end.
    for (std::size_t k = 1; k < chain.size(); ++k)
      for (const Node* n = chain[k]; n != chain[k - 1]->children().begin();) {
        --n;
        if (n->end > line && n->end < held_end) return std::nullopt;
        if (chain[k - 1]->kind == Node::Kind::List) break;
      }
    const std::size_t q_old = removed_end - (first + e0), q_new = s_h - e0;
    const std::ptrdiff_t dq = static_cast<std::ptrdiff_t>(q_new) - static_cast<std::ptrdiff_t>(q_old);
    const ReadBlocks read_blocks{first, e0, s_h, removed_end};
    const std::size_t kept_before = keep_lo ? lo + 1 : 0, kept_after = keep_hi ? hi : items.size();
    // A parted list keeps its first part in its own child list.
    if (parted && kept_before + read.size() - 1 > items.size()) return std::nullopt;
    // The items not read again of a list that is now otherwise tight move
    // their blocks (those read are read as they stand now).
    const std::span<const Node> items_before = std::span<const Node>(items).first(kept_before);
    const std::span<const Node> items_after = std::span<const Node>(items).subspan(kept_after);
    const bool retighten_before = *head_tight != list.tight, retighten_after = *tail_tight != list.tight;
    const auto new_start = [&](const Node& n) { return shifted(n.start, s); };
    TextOffsets offsets_before, offsets_after;
    if ((retighten_before && !items_as_tight(items_before, *head_tight, now, new_start, d.blocks, offsets_before)) ||
        (retighten_after && !items_as_tight(items_after, *tail_tight, now, new_start, d.blocks, offsets_after)))
      return std::nullopt;
    auto& records = d.block_sources;
    // The records the shift holds are those of roots after the list, after
    // every record read here.
    const std::size_t records_read_end = removed_end + (alone.blocks.size() - s_h);
    if (pending_shift_ && pending_shift_->record < records.size() && pending_shift_->record < records_read_end)
      return std::nullopt;
    // The blocks read take their numbers; those of the kept item after the
    // change are held to its old ones, which number on below with the items
    // after it.
    if (read_by != 0) {
      const std::optional<std::pair<std::size_t, std::size_t>> head_blocks = block_span(read.back());
      if (!head_blocks) return std::nullopt;
      number_items_on(std::span(alone.blocks).first(std::min(head_blocks->second, alone.blocks.size())),
                      held->levels, read_by);
    }
    number_items_on(std::span(alone.blocks).subspan(s_h), held->levels, -later_by);
    const auto next = records_stand_around(d, alone, s, line, read_blocks, old_range,
                                           pending_shift_ ? &*pending_shift_ : nullptr, now.size());
    if (!next) return std::nullopt;
    const std::size_t next_start = *next;
    if (!pending_shift_) pending_shift_ = shift_held_from(d, root + 1 + kMovedRoots, removed_end, records_nest_ == true);
    const std::size_t held_record = pending_shift_ ? pending_shift_->record : records.size();
    // (None yet at the records' end, which stays their end as their count changes.)
    const bool holds_records = held_record <= records.size();
    splice_records(d, alone, s, line, read_blocks, held_record);
    // The items after those read number on: one pass over their blocks, no
    // text read.
    BlockStretch::NumberedOn numbered_on{};
    if (later_by != 0) {
      const auto moved_index = [&](std::size_t k) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(k) + dq);
      };
      numbered_on = {moved_index(numbered_end), held->levels, later_by};
      const std::span<nd::BlockData> after =
          std::span(d.blocks).subspan(moved_index(removed_end), numbered_end - removed_end);
      in_parts(after.size(), [&](std::size_t a, std::size_t b) {
        number_items_on(after.subspan(a, b - a), held->levels, later_by);
      });
    }
    // The items holding the list hold the read from before it: the records
    // of their own blocks, which reach over what the items hold, end with
    // them. Such a record leaves no stretch of source without a block inside it.
    bool covered = false;
    for (std::size_t k = 1; k + 1 < chain.size(); k += 2)
      covered |= move_ends_of_own_records(d, *chain[k], line, delta,
                                          [&](const nd::BlockSourceRange& r) { return r.end >= held_end; });
    if (covered) alone.source_only_regions.clear();
    std::size_t moved_to = roots.size();
    if (pending_shift_) {
      moved_to = pending_shift_->root;
      pending_shift_->delta += delta;
      pending_shift_->index_delta += dq;
      if (holds_records)
        pending_shift_->record =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pending_shift_->record) + dq);
    }
    // The nodes: the items from the first one kept after the change and the
    // roots after the list, up to those of the pending shift, move; the items
    // read again take the places of those between the kept ones, in a list of
    // the list's own.
    in_parts(items.size() - kept_after, [&](std::size_t a, std::size_t b) {
      move_tree(std::span<const Node>(items).subspan(kept_after + a, b - a), delta, dq);
    });
    in_parts(moved_to - root - 1, [&](std::size_t a, std::size_t b) {
      move_tree(roots.subspan(root + 1 + a, b - a), delta, dq);
    });
    if (retighten_before) place_item_blocks(items_before, offsets_before);
    if (retighten_after) place_item_blocks(items_after, offsets_after);
    const auto follow = [&] {
      follow_reread(alone, s.delta, nd::TextRange{line, old_end}, read_end,
                    std::pair{first, first + e0 + q_new + (alone.blocks.size() - s_h)}, next_start);
      return BlockStretch{first + e0, removed_end, first + e0 + q_new, numbered_on};
    };
    if (parted) {
      // The first list keeps the items before the change and takes the new
      // ones of its part; what parts the lists and the second list, with the
      // rest of the items, stand after it.
      const std::span<const Node> head_new = read.subspan(1);
      const std::span<const Node> between(alone.structure.begin() + 1, alone.structure.end() - 1);
      const std::span<const Node> tail_read = tail->children();
      const std::span<const Node> tail_new = tail_read.first(tail_read.size() - 1);
      for (const std::span<const Node> nodes : {head_new, between, tail_new})
        move_tree(nodes, static_cast<std::ptrdiff_t>(line), static_cast<std::ptrdiff_t>(first));
      Node second = *tail;
      second.start = static_cast<std::uint32_t>(tail->start + line);
      second.end = static_cast<std::uint32_t>(s.moved(list.end));
      second.tight = *tail_tight;
      const bool placed = nd::detail::StructureBuilder::part_list_root(
          d.structure, {.at = root,
                        .keep = kept_before,
                        .head = head_new,
                        .head_end = static_cast<std::uint32_t>(head->end + line),
                        .head_tight = *head_tight,
                        .between = between,
                        .tail = second,
                        .tail_front = tail_new,
                        .rest = kept_after});
      (void)placed;  // room was made sure of above
      // The child list the first list leaves behind stays in the tree's memory.
      structure_left_ += items.size() - kept_before;
      if (pending_shift_) pending_shift_->root += between.size() + 1;
      return follow();
    }
    const std::span<const Node> middle =
        read.subspan(keep_lo ? 1 : 0, read.size() - (keep_lo ? 1 : 0) - (keep_hi ? 1 : 0));
    move_tree(middle, static_cast<std::ptrdiff_t>(line), static_cast<std::ptrdiff_t>(first));
    // What stands after a list that ended earlier follows it: at the top
    // level in the places of the roots taken, or beside it in what holds it.
    const std::span<const Node> after_list = after_read;
    move_tree(after_list, static_cast<std::ptrdiff_t>(line), static_cast<std::ptrdiff_t>(first));
    const auto place_after_list = [&] {
      if (chain.size() > 1 || (after_list.empty() && taken == 0)) return;
      nd::detail::StructureBuilder::replace_roots(d.structure, root + 1, root + 1 + taken, after_list);
      if (pending_shift_) pending_shift_->root = pending_shift_->root + after_list.size() - taken;
    };
    // A list at the top level whose child list was placed with room when the
    // tree was last made takes the items read again in place, the items
    // after them moved along.
    if (chain.size() == 1 &&
        nd::detail::StructureBuilder::replace_children_in_place(d.structure, const_cast<Node&>(list), kept_before,
                                                                kept_after, middle)) {
      const_cast<Node&>(list).end = static_cast<std::uint32_t>(list_end);
      const_cast<Node&>(list).tight = *head_tight;
      place_after_list();
      follow_reread(alone, s.delta, nd::TextRange{line, old_end}, read_end,
                    std::pair{first, first + e0 + q_new + (alone.blocks.size() - s_h)}, next_start);
      return BlockStretch{first + e0, removed_end, first + e0 + q_new, numbered_on};
    }
    std::vector<Node> children;
    children.reserve(kept_before + middle.size() + (items.size() - kept_after));
    children.insert(children.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(kept_before));
    children.insert(children.end(), middle.begin(), middle.end());
    children.insert(children.end(), items.begin() + static_cast<std::ptrdiff_t>(kept_after), items.end());
    // A list held in the root: the nodes on the way down to it, from the list
    // up, placed apart with their new children (those after the way moved),
    // the root's new children last.
    nd::detail::StructureBuilder path_placed;
    for (std::size_t k = chain.size() - 1; k > 0; --k) {
      Node grown = *chain[k];
      const bool the_list = k + 1 == chain.size();
      grown.end = static_cast<std::uint32_t>(the_list && ended ? list_end : s.moved(grown.end));
      path_placed.place(grown, nullptr, children);
      const nd::StructureNodeList around = chain[k - 1]->children();
      const auto at = static_cast<std::size_t>(chain[k] - around.begin());
      // An item's own leaf after what it holds (a footnote's definition in
      // the item) moves with the text, its block (before those read) keeping its index.
      for (const Node& n : std::span<const Node>(around).subspan(at + 1))
        move_tree(std::span(&n, 1), delta, n.kind == Node::Kind::Block && n.index() && *n.index() < first ? 0 : dq);
      children.assign(around.begin(), around.end());
      children[at] = grown;
      if (the_list) children.insert(children.begin() + static_cast<std::ptrdiff_t>(at + 1), after_list.begin(), after_list.end());
      // An item's own leaf over its whole range holds the read too.
      for (std::size_t j = 0; j < at; ++j)
        if (children[j].end >= held_end) children[j].end = static_cast<std::uint32_t>(s.moved(children[j].end));
    }
    // The list's blocks before the edit: the memory its nodes held is let go
    // of only when the tree is made again, once what was let go of that way
    // comes to a good part of the tree.
    const std::optional<std::pair<std::size_t, std::size_t>> first_blocks = block_span(items.front()),
                                                             last_blocks = block_span(items.back()),
                                                             root_blocks = chain.size() > 1 ? block_span(roots[root])
                                                                                            : std::nullopt;
    const std::size_t list_blocks = chain.size() > 1 ? (root_blocks ? root_blocks->second - root_blocks->first : 0)
                                    : first_blocks && last_blocks ? last_blocks->second - first_blocks->first
                                                                  : 0;
    if (structure_left_ + list_blocks <= d.blocks.size() / 4) {
      // The list alone is copied into the tree's memory, with the items read
      // again, from a list placed apart.
      Node grown = roots[root];
      grown.end = static_cast<std::uint32_t>(chain.size() == 1 ? list_end : s.moved(grown.end));
      if (chain.size() == 1) grown.tight = *head_tight;
      nd::detail::StructureBuilder placed;
      placed.place(grown, nullptr, children);
      nd::detail::StructureBuilder::replace_roots(d.structure, root, root + 1, std::span(&grown, 1));
      structure_left_ += list_blocks;
      place_after_list();
      follow_reread(alone, s.delta, nd::TextRange{line, old_end}, read_end,
                    std::pair{first, first + e0 + q_new + (alone.blocks.size() - s_h)}, next_start);
      return BlockStretch{first + e0, removed_end, first + e0 + q_new, numbered_on};
    }
    // The tree made again in one copy; a list at the top level has room for
    // the items later Returns add.
    structure_left_ = 0;
    Node grown = roots[root];
    grown.end = static_cast<std::uint32_t>(chain.size() == 1 ? list_end : s.moved(grown.end));
    if (chain.size() == 1) grown.tight = *head_tight;
    d.structure = remade_tree(roots, root, grown, children, chain.size() == 1);
    place_after_list();
    follow_reread(alone, s.delta, nd::TextRange{line, old_end}, read_end,
                  std::pair{first, first + e0 + q_new + (alone.blocks.size() - s_h)}, next_start);
    return BlockStretch{first + e0, removed_end, first + e0 + q_new, numbered_on};
  };
  for (auto it = lists.rbegin(); it != lists.rend(); ++it)
    if (std::optional<BlockStretch> read = read_in(&*it)) return read;
  return std::nullopt;
}

// What a read of some nodes again leaves to follow it: the definitions and
// source-only stretches after the read text `read` (now ending at
// `new_end`) move with the text, those of the nodes read (`alone`, read at
// the read's first line) take their places, the note of an empty paragraph
// with a source of its own stays while neither the parse nor the nodes read
// had one, and records that nested still do when records `now_read` (those
// of the nodes read) nest among themselves, lie within what was read and end
// before the next record, at `next_start`, begins.
void DocumentSource::follow_reread(nd::ParsedDocument& alone, std::ptrdiff_t delta, nd::TextRange read,
                                   std::size_t new_end, std::pair<std::size_t, std::size_t> now_read,
                                   std::size_t next_start) {
  nd::ParsedDocument& d = *parse_;
  const std::size_t line = read.start, old_end = read.end;
  auto moved = [delta](std::size_t x) { return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) + delta); };
  // Those read again read as they were (the caller checked): they take
  // their places in the new text.
  std::size_t read_again = 0;
  for (nd::LinkDefinition& r : d.link_definitions)
    if (r.start >= old_end) r.start = moved(r.start), r.end = moved(r.end);
    else if (r.start >= line && read_again < alone.link_definitions.size()) {
      const nd::LinkDefinition& a = alone.link_definitions[read_again++];
      r.start = a.start + line, r.end = a.end + line;
    }
  auto& regions = d.source_only_regions;
  const auto from = std::partition_point(regions.begin(), regions.end(), [&](const auto& r) { return r.start < line; });
  const auto to = std::partition_point(from, regions.end(), [&](const auto& r) { return r.start < old_end; });
  for (auto it = to; it != regions.end(); ++it) it->start = moved(it->start), it->end = moved(it->end);
  for (nd::SourceOnlyRegion& r : alone.source_only_regions) r.start += line, r.end += line;
  regions.insert(regions.erase(from, to), alone.source_only_regions.begin(), alone.source_only_regions.end());
  if (d.sourced_empty_paragraph != false || alone.sourced_empty_paragraph != false) look_again_for_empty_paragraph();
  if (records_nest_ == true) {
    const auto& records = d.block_sources;
    const auto [a, b] = now_read;
    const std::span<const nd::BlockSourceRange> records_read = std::span(records).subspan(a, b - a);
    const bool within = std::all_of(records_read.begin(), records_read.end(), [&](const nd::BlockSourceRange& r) {
      return r.start >= line && r.end <= new_end;
    });
    // The record before those read ends before them, or holds them (an
    // item holding a list read under it).
    const bool apart = (a == 0 || records[a - 1].end <= line || (records[a - 1].start < line && records[a - 1].end >= new_end)) &&
                       next_start >= new_end;
    if (!(within && apart && records_nest(records_read))) records_nest_.reset();
  } else {
    records_nest_.reset();
  }
  moved_ = true;
}

std::optional<DocumentSource::BlockStretch> DocumentSource::reread_roots(nd::TextRange old_range, std::size_t new_length) {
  if (!parse_) return std::nullopt;
  nd::ParsedDocument& d = *parse_;
  // A shift pending from earlier edits stays pending while the roots it
  // holds lie well after this change, with room for the read to widen
  // before them: they take this change's shift as well.
  // So does one holding the items of the last list, a window into it,
  // while the change lies wholly before that list.
  if (pending_shift_) {
    const std::size_t from = pending_shift_->root;
    const PendingRootShift& p = *pending_shift_;
    const bool items_clear = p.holds_items() && p.list + 1 == d.structure.size() && p.item >= kNearRoots &&
                             p.item < d.structure[p.list].children().size() &&
                             old_range.end < d.structure[p.list].start &&
                             d.structure[p.list].children()[p.item - kNearRoots].start > old_range.end;
    if (!items_clear && (p.holds_items() || from >= d.structure.size() || from < kNearRoots ||
                         d.structure[from - kNearRoots].start <= old_range.end))
      settle_shift();
  }
  if (d.block_sources.size() != d.blocks.size()) return std::nullopt;
  if (!d.front_matter && may_make_front_matter(sd::EditedText{text(), {0, 0}, {}}, old_range.start,
                                               old_range.start + new_length))
    return std::nullopt;
  const std::span<const Node> roots = d.structure;
  const auto held = roots.begin() + static_cast<std::ptrdiff_t>(pending_shift_ ? pending_shift_->root : roots.size());
  Shift s = Shift::over(old_range.start, old_range.end, old_range, new_length);
  const std::ptrdiff_t delta = s.delta;
  // The roots read again: from the last one wholly before the change (read
  // again to show that it stays as it was, and so everything before it), or
  // the start of a text without front matter, to the first one wholly after
  // it (likewise for everything after it).
  // The roots kept on either side hold blocks, whose indices place the new
  // ones: roots of raw HTML alone between them are read again too.
  std::size_t lo_end = static_cast<std::size_t>(
      std::partition_point(roots.begin(), held, [&](const Node& n) { return n.end < old_range.start; }) -
      roots.begin());
  while (lo_end > 0 && !first_block_in(roots[lo_end - 1])) --lo_end;
  std::size_t hi = static_cast<std::size_t>(
      std::partition_point(roots.begin() + static_cast<std::ptrdiff_t>(lo_end), held,
                           [&](const Node& n) { return n.start <= old_range.end; }) -
      roots.begin());
  while (hi < roots.size() && !first_block_in(roots[hi])) ++hi;
  // A change inside a long list (or at its very end, where it may add
  // items, or a deletion up to its end) reads again the items around it,
  // when they show that the list stands as it did around them.
  const bool at_list_end = hi == lo_end + 1 && old_range.start == roots[lo_end].end &&
                           end_item_of_long_list(roots[lo_end], false) != nullptr;
  const bool to_list_end = hi == lo_end + 1 && old_range.end == roots[lo_end].end &&
                           roots[lo_end].kind == Node::Kind::List;
  if (hi == lo_end + 1 && (roots[lo_end].kind == Node::Kind::List || roots[lo_end].kind == Node::Kind::Quote) &&
      roots[lo_end].start < old_range.start && (old_range.end < roots[lo_end].end || at_list_end || to_list_end)) {
    // (Items a pending shift holds are moved first: the read moves the roots after.)
    if (pending_shift_ && pending_shift_->holds_items()) settle_shift();
    if (std::optional<BlockStretch> read = reread_items(lo_end, old_range, new_length)) return read;
  }
  // Likewise a change on the blank lines after a long list that is the
  // last root, which its last item may take in.
  if (hi == lo_end && lo_end == roots.size() && lo_end > 0 && end_item_of_long_list(roots[lo_end - 1], false) &&
      roots[lo_end - 1].end < old_range.start &&
      blank_only(std::string_view(text()).substr(roots[lo_end - 1].end, old_range.start - roots[lo_end - 1].end))) {
    if (pending_shift_ && pending_shift_->holds_items()) settle_shift();
    if (std::optional<BlockStretch> read = reread_items(lo_end - 1, old_range, new_length)) return read;
  }
  // Likewise a change from the end of a long list that the text ends with
  // but for a few roots after it, none a list (which the read below enters
  // at its item next to the change) but a short one of another kind right
  // after the long one, reaching into those (a block made an item again, a
  // blank line that parted a paragraph off taken away, the short list moved
  // into the last item or taken away): the list's last items are read with
  // them, which the list may take in.
  if (roots.size() >= 2) {
    for (std::size_t k = roots.size() - 1; k-- > 0 && roots.size() - 1 - k <= kTakenRoots;) {
      const Node& list = roots[k];
      if (roots[k + 1].kind == Node::Kind::List &&
          (!end_item_of_long_list(list, false) || end_item_of_long_list(roots[k + 1], false)))
        break;
      if (list.start >= old_range.start) continue;
      if (end_item_of_long_list(list, false) && old_range.end >= list.end &&
          (old_range.start <= list.end ||
           blank_only(std::string_view(text()).substr(list.end, old_range.start - list.end))))
        if (std::optional<BlockStretch> read = reread_items(k, old_range, new_length, roots.size() - 1 - k))
          return read;
      break;
    }
  }
  // What the list's items did not take stands after it: the list is kept
  // before the change, its last item read again next to it, and an offset
  // at the very place of the change (the list's end) is one before it.
  if (at_list_end) {
    ++lo_end;
    if (old_range.start == old_range.end) s.block_end = old_range.end + 1;
  }
  // A long list that begins right where the change ends (a deletion up to
  // its first line) is kept after the change: the change reaches its first
  // line, which is read again as below.
  if (hi > lo_end && roots[hi - 1].start == old_range.end && old_range.start < old_range.end &&
      end_item_of_long_list(roots[hi - 1], true))
    --hi;
  // Likewise one that ends where a deletion begins, its last item read
  // again; or a short list so, before a long one kept after the change (the
  // two may read as joined, see below).
  if (hi > lo_end + 1 && roots[lo_end].end == old_range.start && old_range.start < old_range.end &&
      (end_item_of_long_list(roots[lo_end], false) ||
       (roots[lo_end].kind == Node::Kind::List && !roots[lo_end].children().empty() && hi < roots.size() &&
        end_item_of_long_list(roots[hi], true))))
    ++lo_end;
  // The root kept after the change keeps its first line, its indent too,
  // which tells the lines after it that a list takes: one whose line the
  // change reaches (spaces typed or taken away before it, its line joined
  // to the one before) is read again, with the root after it kept; a long
  // list so, its first two items read again.
  bool list_reached = false;
  const std::size_t changed_end = old_range.start + new_length;
  while (hi < roots.size() && !line_after_change(text(), s.moved(roots[hi].start), changed_end)) {
    if (end_item_of_long_list(roots[hi], true)) {
      list_reached = true;
      break;
    }
    for (++hi; hi < roots.size() && !first_block_in(roots[hi]);) ++hi;
  }
  const std::string& now = text();
  // An edit may reach into a root beside it (a line typed against the
  // paragraph after it joins that paragraph, a line of "=" under one makes
  // it a heading): what is read again then takes in one more root on that
  // side, a few times over.
  constexpr int kMostWidenings = 4;
  bool before = false, after = false;
  std::size_t line = 0, old_end = 0, new_end = 0, first = 0, e0 = 0, s_h = 0, removed_end = 0;
  nd::ParsedDocument alone;
  // A long list kept on either side is not read whole: its item next to the
  // change is, to show that the list stands as it did (its other items the
  // change cannot reach).
  bool enter_before = true, enter_after = true;
  bool joined = false;
  // Of lists joined: where the items' texts begin past their markers (see
  // items_as_tight), for the first list, the second and the items read.
  TextOffsets join_offsets[3];
  // Whether a root right after a heading may be kept unread, and whether it was.
  bool heading_kept_before = true, kept_unread = false;
  for (int widened = 0;; ++widened) {
    // What is read stays clear of the roots a pending shift holds.
    // (A list whose items it holds may be entered: its first items are
    // read, far before those.)
    if (pending_shift_ && hi + 1 >= pending_shift_->root &&
        !(pending_shift_->holds_items() && hi == pending_shift_->list && enter_after &&
          end_item_of_long_list(roots[hi], true)))
      settle_shift();
    before = lo_end > 0;
    const std::size_t lo = before ? lo_end - 1 : 0;
    after = hi < roots.size();
    const Node* hi_item = after && enter_after ? end_item_of_long_list(roots[hi], true, list_reached) : nullptr;
    const Node* lo_item = before && enter_before ? end_item_of_long_list(roots[lo], false) : nullptr;
    const std::size_t hi_items = list_reached ? 2 : 1;  // the items of the list after read
    // A short list beside a long one entered is entered too, at its item
    // next to the change, so that the two read as joined when the change
    // joins them (what parted them taken away) and the long one is not read
    // whole.
    if (!lo_item && hi_item && before && enter_before && roots[lo].kind == Node::Kind::List &&
        !roots[lo].children().empty())
      lo_item = &roots[lo].children().back();
    else if (!hi_item && lo_item && after && enter_after && roots[hi].kind == Node::Kind::List &&
             roots[hi].children().size() >= hi_items)
      hi_item = &roots[hi].children()[hi_items - 1];
    const Node& lo_kept_node = lo_item ? *lo_item : roots[lo];
    line = before ? line_start(now, lo_kept_node.start) : 0;
    // A root that begins on the line after a heading is kept unread when
    // the change leaves a heading there (see ends_with_heading).
    const bool hi_unread = after && !hi_item && heading_kept_before && hi > 0 && sd::heading_root(roots[hi - 1], d) &&
                           now[s.moved(roots[hi].start) - 1] == '\n';
    old_end = after ? (hi_unread ? roots[hi].start : hi_item ? hi_item->end : roots[hi].end)
                    : now.size() - static_cast<std::size_t>(new_length) + (old_range.end - old_range.start);
    new_end = after ? s.moved(old_end) : now.size();
    // Link definitions the change leaves alone may lie between the roots
    // read (under a list, before the next heading): they must read again
    // as they were.
    const std::optional<std::span<const nd::LinkDefinition>> definitions = definitions_kept_in_read(d, line, old_end, s);
    if (!definitions || reach_over_read(*this, d, line, old_end, true)) return std::nullopt;
    const std::string_view part = std::string_view(now).substr(line, new_end - line);
    read_apart_ += part.size();
    alone = nd::detail::parse_part_of(part, mode_, d);
    const std::size_t kept = (after && !hi_unread ? 1 : 0) + (before ? 1 : 0);
    // (Two long lists entered may read as one, joined.)
    // (Read from the start of the text, the front matter is read with it.)
    if (!reads_alone(d, alone, part, true, !before) || !same_definitions(alone.link_definitions, *definitions, line, s) ||
        alone.structure.size() < (lo_item && hi_item ? 1 : kept))
      return std::nullopt;
    // The roots on either side read as they did, with their blocks.
    using Span = std::optional<std::pair<std::size_t, std::size_t>>;
    const Span lo_blocks = before ? block_span(alone.structure[0]) : std::pair<std::size_t, std::size_t>(0, 0);
    // (Of the roots kept, only where their blocks begin: a long one is not walked.)
    const std::optional<std::size_t> old_lo_first = before ? first_block_in(lo_kept_node) : std::optional<std::size_t>(0);
    const Span hi_blocks = after && !hi_unread ? block_span(alone.structure.back())
                                               : std::pair(alone.blocks.size(), alone.blocks.size());
    const std::optional<std::size_t> old_hi_first = after ? first_block_in(roots[hi]) : std::optional(d.blocks.size());
    if (!lo_blocks || !old_lo_first || !hi_blocks || !old_hi_first || lo_blocks->first != 0) return std::nullopt;
    first = *old_lo_first, e0 = lo_blocks->second, s_h = hi_blocks->first;
    removed_end = *old_hi_first;
    // A loose list entered whose items read here read tight stays loose
    // when its lines not read tell so (from the item read on, after the
    // change: the blank line that ends it may part it from the next); its
    // items read begin their blocks at their text then.
    if (lo_item && alone.structure[0].kind == Node::Kind::List && alone.structure[0].tight && !roots[lo].tight &&
        unread_lines(now, line_start(now, roots[lo].start), line, roots[lo].children(),
                     [](const Node& n) { return n.start; }, d.blocks) == Unread::Loose)
      read_tight_as_loose(alone.structure[0], part, alone.blocks);
    if (hi_item && alone.structure.back().kind == Node::Kind::List && alone.structure.back().tight &&
        !roots[hi].tight &&
        unread_lines(now, s.moved(hi_item->start), s.moved(roots[hi].end), roots[hi].children(),
                     [&](const Node& n) { return s.moved(n.start); }, d.blocks) == Unread::Loose)
      read_tight_as_loose(alone.structure.back(), part, alone.blocks);
    const std::ptrdiff_t hi_base = static_cast<std::ptrdiff_t>(removed_end) - static_cast<std::ptrdiff_t>(s_h);
    // A stretch of source without a block at an end of the read, where an
    // entered list stands, reaches on into the list in the whole text.
    const auto& gaps = alone.source_only_regions;
    const bool gap_before = lo_item && !gaps.empty() && gaps.front().start == 0;
    const bool gap_after = hi_item && !gaps.empty() && gaps.back().end >= part.size();
    const bool lo_kept =
        !before ||
        (lo_item ? !gap_before && entered_list_kept(alone.structure[0], roots[lo], false, line, s,
                                                    static_cast<std::ptrdiff_t>(first))
                 : same_moved(alone.structure[0], roots[lo], line, s, static_cast<std::ptrdiff_t>(first)));
    const bool hi_kept =
        !after || (hi_unread ? sd::ends_with_heading(alone.structure, alone.blocks, part, part.size())
                   : hi_item ? !gap_after && entered_list_kept(alone.structure.back(), roots[hi], true, line, s,
                                                               hi_base, hi_items)
                             : same_moved(alone.structure.back(), roots[hi], line, s, hi_base));
    if (hi_unread && !hi_kept) {
      // Read again with the root after it.
      heading_kept_before = false;
      continue;
    }
    if (lo_kept && hi_kept) {
      kept_unread = hi_unread;
      break;
    }
    // Two long lists the change joins into one (what parted them taken
    // away): the one list read holds the last item of the first and the
    // first item of the second.
    if (lo_item && hi_item && !gap_before && !gap_after && alone.structure.size() == 1 &&
        joins_lists(alone.structure[0], roots[lo], roots[hi], hi_items)) {
      const nd::StructureNodeList both = alone.structure[0].children();
      const Span front_blocks = block_span(both.front()), back_blocks = block_span(both[both.size() - hi_items]);
      if (front_blocks && back_blocks && front_blocks->first == 0) {
        e0 = front_blocks->second;
        s_h = back_blocks->first;
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(removed_end) - static_cast<std::ptrdiff_t>(s_h);
        // The items of a list whose tightness the joining changes move their
        // blocks (see items_as_tight).
        const bool tight = roots[lo].tight && roots[hi].tight && alone.structure[0].tight;
        const auto new_start = [&](const Node& n) { return shifted(n.start, s); };
        const auto read_start = [&](const Node& n) { return n.start + line; };
        joined = (tight == roots[lo].tight ||
                  items_as_tight(roots[lo].children(), tight, now, new_start, d.blocks, join_offsets[0])) &&
                 (tight == roots[hi].tight ||
                  items_as_tight(roots[hi].children(), tight, now, new_start, d.blocks, join_offsets[1])) &&
                 (tight == alone.structure[0].tight ||
                  items_as_tight(both, tight, now, read_start, alone.blocks, join_offsets[2])) &&
                 same_moved(both.front(), *lo_item, line, s, static_cast<std::ptrdiff_t>(first),
                            alone.structure[0].tight != roots[lo].tight);
        for (std::size_t k = 0; k < hi_items; ++k)
          joined = joined && same_moved(both[both.size() - hi_items + k], roots[hi].children()[k], line, s, base,
                                        alone.structure[0].tight != roots[hi].tight);
        if (joined) break;
      }
    }
    if (widened == kMostWidenings) return std::nullopt;
    // An entered list that did not read as it stood is read whole next.
    if (!lo_kept && lo_item) enter_before = false;
    else if (!lo_kept)
      for (lo_end = lo; lo_end > 0 && !first_block_in(roots[lo_end - 1]);) --lo_end;
    if (!hi_kept && hi_item) enter_after = false;
    else if (!hi_kept)
      for (++hi; hi < roots.size() && !first_block_in(roots[hi]);) ++hi;
  }
  if (s_h < e0 || removed_end < first + e0 || removed_end > d.blocks.size()) return std::nullopt;
  const std::size_t q_old = removed_end - (first + e0), q_new = s_h - e0;
  const std::ptrdiff_t dq = static_cast<std::ptrdiff_t>(q_new) - static_cast<std::ptrdiff_t>(q_old);
  // Held items keep their blocks' places, and their list its items: a
  // change of places, or lists joined, settles such a shift first.
  if (pending_shift_ && pending_shift_->holds_items() && (dq != 0 || joined)) settle_shift();
  const ReadBlocks read_blocks{first, e0, s_h, removed_end};
  const auto next =
      records_stand_around(d, alone, s, line, read_blocks, old_range, pending_shift_ ? &*pending_shift_ : nullptr,
                           now.size(), records_nest_ == true);
  if (!next) return std::nullopt;
  const std::size_t next_start = *next;
  auto& records = d.block_sources;
  // The roots after the change move a window of them at once, the others
  // with a pending shift, begun here when none is, with the records of its
  // roots when the records nest.
  if (!pending_shift_) pending_shift_ = shift_held_from(d, hi + kMovedRoots, removed_end, records_nest_ == true);
  // Or, a long list standing last a few roots on, its items a window into it.
  if (!pending_shift_ && dq == 0 && !joined && records_nest_ == true && hi < roots.size() &&
      roots.back().kind == Node::Kind::List && kMovedRoots < roots.back().children().size()) {
    const std::uint32_t held_start = roots.back().children()[kMovedRoots].start;
    const std::size_t record = static_cast<std::size_t>(
        std::partition_point(records.begin() + static_cast<std::ptrdiff_t>(removed_end), records.end(),
                             [&](const nd::BlockSourceRange& r) { return r.start < held_start; }) -
        records.begin());
    pending_shift_ = PendingRootShift{.root = roots.size(), .record = record, .list = roots.size() - 1, .item = kMovedRoots};
  }
  const std::size_t held_record = pending_shift_ ? pending_shift_->record : records.size();
  // Whether the shift holds records, counted before the stretch of them is
  // replaced: those from its first on, none yet when that is the end of the
  // records, which stays their end as their count changes.
  const bool holds_records = held_record <= records.size();

  splice_records(d, alone, s, line, read_blocks, held_record);
  auto new_index = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(index) + dq);
  };
  // The roots: those after the change move, up to those of the pending
  // shift; the new ones take their places in the text and among the blocks.
  std::size_t moved_to = roots.size();
  if (pending_shift_) {
    moved_to = pending_shift_->root;
    pending_shift_->delta += delta;
    pending_shift_->index_delta += dq;
    if (holds_records) pending_shift_->record = new_index(pending_shift_->record);
  }
  move_roots_short_of(roots, hi, moved_to, pending_shift_, delta, dq);
  if (joined) {
    // The first list takes the new items between and the second's items.
    const std::span<const Node> both = alone.structure[0].children();
    const std::span<const Node> middle = both.subspan(1, both.size() - 1 - (list_reached ? 2 : 1));
    move_tree(middle, static_cast<std::ptrdiff_t>(line), static_cast<std::ptrdiff_t>(first));
    const Node &before_list = roots[lo_end - 1], &after_list = roots[hi];
    const bool tight = before_list.tight && after_list.tight && alone.structure[0].tight;
    if (tight != before_list.tight) place_item_blocks(before_list.children(), join_offsets[0]);
    if (tight != after_list.tight) place_item_blocks(after_list.children(), join_offsets[1]);
    if (tight != alone.structure[0].tight)
      place_item_blocks(middle, join_offsets[2].empty() ? std::span<const OwnBlockPlace>()
                                                        : std::span<const OwnBlockPlace>(join_offsets[2]).subspan(1, middle.size()));
    nd::detail::StructureBuilder::join_list_roots(d.structure, lo_end - 1, hi, middle, tight);
    if (pending_shift_) pending_shift_->root -= hi - (lo_end - 1);
  } else {
    const std::span<const Node> middle(alone.structure.begin() + (before ? 1 : 0),
                                       alone.structure.end() - (after && !kept_unread ? 1 : 0));
    move_tree(middle, static_cast<std::ptrdiff_t>(line), static_cast<std::ptrdiff_t>(first));
    nd::detail::StructureBuilder::replace_roots(d.structure, lo_end, hi, middle);
    if (pending_shift_) {
      pending_shift_->root = pending_shift_->root - (hi - lo_end) + middle.size();
      if (pending_shift_->holds_items()) pending_shift_->list = pending_shift_->list - (hi - lo_end) + middle.size();
    }
  }
  if (!before) d.front_matter = std::move(alone.front_matter);
  follow_reread(alone, s.delta, nd::TextRange{line, old_end}, new_end,
                std::pair{first, first + e0 + q_new + (alone.blocks.size() - s_h)}, next_start);
  return BlockStretch{first + e0, removed_end, first + e0 + q_new};
}

namespace {

// Whether a change of `old_range` of `text` may make or unmake a footnote's
// definition, or a reference to one, while the parse holds some: the lines
// it touches, and the line after them, hold a "[^". A definition whose text
// is a block of its own has no record of its own, so the nodes read again
// do not tell it; such a change is read with the whole text.
bool touches_footnote_definition(const nd::ParsedDocument& d, std::string_view text, nd::TextRange old_range) {
  if (d.footnote_labels.empty()) return false;
  const std::size_t start = line_start(text, old_range.start);
  std::size_t to = text.find('\n', old_range.end);
  if (to != std::string_view::npos) to = text.find('\n', to + 1);
  const std::size_t end = to == std::string_view::npos ? text.size() : to;
  return text.substr(start, end - start).find("[^") != std::string_view::npos;
}

}  // namespace

std::optional<DocumentSource::BlockStretch> DocumentSource::replace_reading_roots(nd::TextRange old_range,
                                                                                  std::string_view with) {
  ensure_parsed();
  const bool note_touched = touches_footnote_definition(*parse_, text(), old_range);
  replace(old_range, with);
  last_applied_.reset();
  std::optional<BlockStretch> stretch;
  if (!note_touched) stretch = reread_roots(old_range, with.size());
  if (!stretch) forget_parse();
  return stretch;
}

namespace {

// The front matter that begins `text`, with its closing line: its bytes, or
// none when the text has none, or when it lies past the first bytes looked
// through.
std::optional<std::string> leading_front_matter(const SharedText& text) {
  constexpr std::size_t kMostLooked = 64 * 1024;
  std::string head;
  for (std::string_view piece : text.pieces()) {
    head.append(piece.substr(0, kMostLooked - head.size()));
    if (head.size() >= kMostLooked) break;
  }
  const std::optional<sd::FrontMatterRange> range = sd::front_matter_range(head);
  if (!range || range->end >= head.size()) return std::nullopt;
  head.resize(range->end);
  return head;
}

// How many bytes at the end of `was` and `is` differ in digits alone, digit
// for digit, as far back as they do (the two aligned at their ends).
std::size_t digits_apart_at_end(std::string_view was, std::string_view is) {
  const std::size_t n = std::min(was.size(), is.size());
  const char* const a = was.data() + was.size();
  const char* const b = is.data() + is.size();
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t j = 0;
  while (j < n) {
    // Eight bytes at a time where they are alike.
    if (j + 8 <= n && std::memcmp(a - j - 8, b - j - 8, 8) == 0) {
      j += 8;
      continue;
    }
    const char x = *(a - j - 1), y = *(b - j - 1);
    if (x != y && !(digit(x) && digit(y))) break;
    ++j;
  }
  return j;
}

}  // namespace

std::optional<std::size_t> DocumentSource::later_digits_from(std::size_t at, std::string_view with) {
  // The parse at its places: the items' offsets are read.
  settle_shift();
  const std::string_view was = std::string_view(text()).substr(at, with.size());
  if (was.size() != with.size()) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(std::mismatch(was.begin(), was.end(), with.begin()).first - was.begin());
  if (first == was.size()) return first;
  // The innermost list with an item whose marker holds the first byte that
  // differs.
  const auto digits_at = [](std::string_view t, std::size_t from) {
    std::size_t d = from;
    while (d < t.size() && d - from < 9 && t[d] >= '0' && t[d] <= '9') ++d;
    return d - from;
  };
  const std::string_view whole = text();
  const std::size_t p = at + first;
  const Node* list = nullptr;
  std::span<const Node> nodes = parse_->structure;
  for (const Node* n; (n = nd::detail::last_starting_by(nodes, p)) && p < n->end; nodes = n->children()) {
    if (n->kind != Node::Kind::List) continue;
    const Node* item = nd::detail::last_starting_by(n->children(), p);
    if (item && item->kind == Node::Kind::ListItem && p < item->start + digits_at(whole, item->start)) list = n;
  }
  if (!list || !list->start_number()) return std::nullopt;
  // Its items from there on: the bytes between their digits alike, their
  // digits as many (never the first item's, which number the list).
  const std::span<const Node> items = list->children();
  const Node* item = nd::detail::last_starting_by(items, p);
  if (item == items.data()) return std::nullopt;
  std::size_t alike_from = at;
  for (; item != items.data() + items.size() && item->start < at + was.size(); ++item) {
    const std::size_t n = digits_at(whole, item->start);
    if (item->start < alike_from || n == 0 || digits_at(with, item->start - at) != n ||
        item->start + n > at + was.size())
      return std::nullopt;
    if (std::memcmp(whole.data() + alike_from, with.data() + (alike_from - at), item->start - alike_from) != 0)
      return std::nullopt;
    alike_from = item->start + n;
  }
  if (std::memcmp(whole.data() + alike_from, with.data() + (alike_from - at), at + was.size() - alike_from) != 0)
    return std::nullopt;
  return first;
}

std::optional<DocumentSource::BlockStretch> DocumentSource::take_text(const SharedText& to) {
  // The pieces the two texts share (those of the stretches no step between
  // them changed) are not read: the difference costs the changed stretch.
  std::string bytes;
  Difference d = to.difference_from(shared_, bytes);
  if (d.none()) return std::nullopt;
  empty_places_.clear();
  // A step that changed the front matter and a block further on (an edit
  // with its review change) is taken as two, the front matter first, so
  // that neither reads the blocks between them.
  if (parse_ && parse_->front_matter && d.start < text().size())
    if (const std::optional<sd::FrontMatterRange> was = sd::front_matter_range(text());
        was && d.start < was->end && d.end > was->end)
      if (const std::optional<std::string> head = leading_front_matter(to)) {
        replace_noted({0, was->end}, *head);
        bytes.clear();
        d = to.difference_from(shared_, bytes);
        if (d.none()) {
          shared_ = to;
          return std::nullopt;
        }
      }
  // A step that numbered a long list's later items anew (their digits
  // written width for width) is taken back as it was made: their digits
  // written over, the change before them read again alone, the parse left
  // as it is but for the ids of their blocks.
  constexpr std::size_t kLongDigits = 4096;
  if (parse_ && d.end - d.start >= kLongDigits) {
    const std::size_t tail = digits_apart_at_end(std::string_view(text()).substr(d.start, d.end - d.start), d.with);
    const std::size_t head_end = d.end - tail;
    const std::string_view digits = d.with.substr(d.with.size() - tail);
    if (tail >= kLongDigits)
      if (const std::optional<std::size_t> first = later_digits_from(head_end, digits)) {
        const std::uint64_t from = stamp_;
        // The digits first: the change is read with the items after it as
        // they will stand (one of them may start a list of its own then).
        // (The pieces are `to`'s, taken below.)
        write_digits({head_end + *first, d.end}, digits.substr(*first));
        std::optional<BlockStretch> stretch =
            replace_reading_roots({d.start, head_end}, d.with.substr(0, d.with.size() - tail));
        const std::size_t now_at = d.start + d.with.size() - tail;
        const nd::TextRange numbers{now_at + *first, now_at + tail};
        if (parse_) {
          settle_shift();
          if (!rehash_blocks_over(*parse_, text(), numbers)) forget_parse();
        }
        note_applied(Applied{{d.start, d.end}, {d.start, d.start + d.with.size()}, from, stamp_, tail - *first});
        shared_ = to;
        return stretch;
      }
  }
  std::optional<BlockStretch> stretch = replace_noted({d.start, d.end}, d.with);
  // The text is `to`'s now: its pieces, which the history holds already,
  // rather than those the replacement cut.
  shared_ = to;
  return stretch;
}

std::optional<nd::SourceEditError> DocumentSource::refusal_of_block(std::size_t index, const nd::BlockData& block) {
  ensure_parsed();
  if (index >= block_count()) return nd::SourceEditError::of(nd::SourceEditError::Kind::InconsistentRanges);
  // The splice reads the parse's blocks around the block, and only nodes
  // moved already.
  settle_shift_unless_near(index);
  nd::SourceSpliceOutcome r = sd::splice_block_edits(text(), *parse_, {index, index + 1}, std::span(&block, 1), mode_);
  if (auto* e = std::get_if<nd::SourceEditError>(&r)) return *e;
  return std::nullopt;
}

std::optional<DocumentSource::BlockStretch> DocumentSource::replace_noted(nd::TextRange old_range,
                                                                          std::string_view with) {
  const std::uint64_t from = stamp_;
  std::optional<BlockStretch> stretch;
  if (parse_) stretch = replace_reading_roots(old_range, with);
  else replace(old_range, with);
  // A follower in step with the text before (the Source editor) takes the
  // one stretch.
  note_applied(Applied{old_range, {old_range.start, old_range.start + with.size()}, from, stamp_});
  return stretch;
}

void DocumentSource::settle_shift() const {
  if (parse_) settle_roots(*parse_, pending_shift_, settles_);
  else pending_shift_.reset();
}

void DocumentSource::settle_shift_unless_near(std::size_t index) const {
  if (!pending_shift_ || !parse_) return;
  // The roots the shift holds stand short of their places, but still after
  // every offset the splice of the block looks up, and the roots it reads
  // past the block's own are moved already: the block's source, and its
  // root, end before the first root the shift holds, and enough roots lie
  // between them.
  std::span<const Node> roots = parse_->structure;
  const nd::BlockSourceRange* record = record_of(*parse_, index);
  // Among `nodes`, those from `held` on held by the shift: whether the
  // block's node (an item holding it, with `in_node`) lies well before
  // them and the records the shift holds, short as they stand, start after
  // the block, and a record moved already starts after the nodes the
  // read-back looks at past the block's: a search among the records around
  // the block stops before those the shift holds.
  auto clear_of_held = [&](std::span<const Node> nodes, std::size_t held, bool in_node) {
    const std::size_t short_start = nodes[held].start;
    const auto after = std::upper_bound(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(held),
                                        record->start, [](std::size_t at, const Node& n) { return at < n.start; });
    const std::size_t k = static_cast<std::size_t>(after - nodes.begin());
    const bool apart = in_node ? k > 0 && nodes[k - 1].start <= record->start && record->end <= nodes[k - 1].end &&
                                     record->end < short_start
                               : record->end < short_start && (k == 0 || nodes[k - 1].end < short_start);
    const std::size_t r = pending_shift_->record;
    const auto& records = parse_->block_sources;
    const std::size_t last_read = k + sd::kNeighbourSearch + 2;
    const bool records_after = r >= records.size() || (r > 0 && last_read < held && records[r].start > record->end &&
                                                       records[r - 1].start >= nodes[last_read].start);
    return apart && records_after && k + kNearRoots < held;
  };
  if (pending_shift_->holds_items()) {
    // Likewise for the items of the last list the shift holds: the block
    // lies in an item of that list well before them.
    const std::size_t held = pending_shift_->item;
    const nd::StructureNodeList items =
        pending_shift_->list < roots.size() ? roots[pending_shift_->list].children() : nd::StructureNodeList();
    // A block before that list is clear of them as it is of held roots.
    if (record && held < items.size() && clear_of_held(items, held, record->start >= roots[pending_shift_->list].start))
      return;
    settle_shift();
    return;
  }
  const std::size_t from = pending_shift_->root;
  if (record && from < roots.size() && clear_of_held(roots, from, false)) return;
  settle_shift();
}

bool DocumentSource::replace_in_table(std::size_t index, nd::TextRange old_range, std::string_view with,
                                      const std::function<void(nd::BlockData&)>& update) {
  const nd::ParsedDocument& parsed = parse();
  if (index >= parsed.blocks.size() || parsed.blocks[index].block_type.kind != nd::BlockType::Kind::Table) return false;
  nd::ParsedDocument& d = *parse_;
  nd::BlockSourceRange* record = record_of(d, index);
  if (!record || old_range.start < record->start || old_range.end > record->end ||
      old_range.start > old_range.end)
    return false;
  std::vector<const Node*> path = path_to_block(d.structure, index, record->start, record->end);
  if (path.size() != 1 || path.back()->start != record->start || path.back()->end != record->end) return false;
  Shift s = Shift::over(record->start, record->end, old_range, with.size());
  s.index = index;
  // A block's record id is the hash of its source with its index mixed in:
  // the old hash is read back from it instead of hashing the whole table again.
  s.old_hash = record->id ^ nd::detail::rotl32(record->index);
  s.path = path;
  const std::uint64_t from = stamp_;
  replace(old_range, with);
  s.new_hash = hash_table_source(record->start, old_range.start - record->start,
                                 std::string_view(text()).substr(record->start, s.moved(record->end) - record->start));
  if (!shift_parse(d, *record, s, text(), 0)) {
    // Not expected for a block alone at the top level; the parse is read again.
    forget_parse();
    return true;
  }
  update(d.blocks[index]);
  moved_ = true;
  note_applied(Applied{old_range, {old_range.start, old_range.start + with.size()}, from, stamp_});
  return true;
}

std::uint64_t DocumentSource::hash_table_source(std::size_t start, std::size_t unchanged, std::string_view block) {
  std::vector<std::uint64_t> states;
  std::size_t k = 0;
  // Valid only when the one change since the states were kept is the one being hashed.
  if (table_hash_states_ && table_hash_states_->start == start && table_hash_states_->text_changes + 1 == text_changes_ &&
      !table_hash_states_->states.empty()) {
    states = std::move(table_hash_states_->states);
    k = std::min(unchanged / kHashStride, states.size() - 1);
    states.resize(k + 1);
  } else {
    states.push_back(platform::base::kFnv1a64OffsetBasis);
  }
  std::uint64_t h = states[k];
  for (std::size_t at = k * kHashStride; at < block.size(); at += kHashStride) {
    h = platform::base::fnv1a64_update(h, block.substr(at, kHashStride));
    if (at + kHashStride <= block.size()) states.push_back(h);
  }
  table_hash_states_ = TableHashStates{start, text_changes_, std::move(states)};
  return h;
}

bool DocumentSource::move_parse(std::size_t index, nd::TextRange old_range, std::size_t new_length,
                                const nd::BlockData& block, std::string_view old_block_source) {
  if (!parse_ || index >= parse_->blocks.size()) return false;
  nd::ParsedDocument& d = *parse_;
  // Text blocks, whose splice reads back the block as wanted, and code
  // blocks, written with their final line break normalised: the parse takes
  // a code block as read.
  const nd::BlockType& t = block.block_type;
  const bool code = t.is_code();
  if (d.blocks[index].block_type.kind != t.kind || !reread_kind(t, true)) return false;
  nd::BlockSourceRange* record = record_of(d, index);
  if (!record) return false;
  // A change at the very start of a block can move where the block begins
  // (a marker or an indent read anew): the root read alone must then begin
  // the block where it began, which same_after_shift checks.
  if (!(record->start <= old_range.start && old_range.end <= record->end)) return false;
  if (old_block_source.size() != record->end - record->start) return false;

  Shift s = Shift::over(record->start, record->end, old_range, new_length);
  s.index = index;
  std::string_view new_block = std::string_view(text()).substr(record->start, s.moved(record->end) - record->start);
  s.old_hash = platform::base::fnv1a64(old_block_source);
  s.new_hash = platform::base::fnv1a64(new_block);

  // Everything after the block moves; nothing else may overlap it.
  const Node* root = root_of_edit(d, *record, old_range, s, records_nest_of());
  if (!root) return false;
  const std::optional<ItemStretch> items = kept_item_stretch(
      s, text(), old_range.start + new_length, [&](std::size_t at) { return s.moved(at); });
  if (items && !held_list_kept_ended(s, *items, sd::EditedText{text(), {0, 0}, {}},
                                     old_through(text(), old_range, s.delta)))
    return false;
  const std::optional<nd::TextRange> span = read_span(s, items, text(), [&](std::size_t at) { return s.moved(at); });
  if (!span) return false;
  const std::size_t line = line_start(text(), span->start);
  const std::string_view part = std::string_view(text()).substr(line, s.moved(span->end) - line);
  read_apart_ += part.size();
  std::optional<nd::BlockData> read =
      read_root_alone(d, *this, part, line, s, mode_, line_start(text(), root->start), items);
  if (!read || !(read->block_type == t) || (code && !same_code(*read, block))) return false;
  // A text block may read back not quite as shown, in the ways the splice
  // allows (spaces typed at the edge of emphasis stand outside its markers):
  // the parse takes it as read then, unless it holds footnote references,
  // which are numbered across the document.
  const bool as_shown = !code && *read == block;
  if (!code && !as_shown && (read->text.find("[^") != std::string::npos || block.text.find("[^") != std::string::npos))
    return false;
  // A footnote reference reads as one only beside its definition.
  if (!d.footnote_labels.empty() && new_block.find("[^") != std::string_view::npos) return false;
  if (!shift_parse(d, *record, s, part, line, &pending_shift_, records_nest_of(), &settles_)) return false;
  d.blocks[index] = as_shown ? block : std::move(*read);
  note_written_block(index);
  moved_ = true;
  return true;
}


namespace {

// With records that nest, the innermost record holding `range` after its
// first byte, as a look through every record finds it (of records starting
// alike, the first): the records starting before the range are looked at
// backwards from the last of them, and the first found holding it is the
// one, since a record after another lies inside it or wholly after it.
// Records a pending shift holds stand short of their places; they must all
// start at the range or after it. None when that is not so or the record is
// not among the few looked at.
const nd::BlockSourceRange* innermost_record_near(const nd::ParsedDocument& d, nd::TextRange range,
                                                  const std::optional<PendingRootShift>& pending) {
  constexpr std::size_t kLooked = 64;
  const auto& records = d.block_sources;
  const std::size_t stale = pending ? std::min(pending->record, records.size()) : records.size();
  if (stale < records.size() &&
      static_cast<std::ptrdiff_t>(records[stale].start) + pending->delta < static_cast<std::ptrdiff_t>(range.start))
    return nullptr;
  const auto before = std::partition_point(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(stale),
                                           [&](const nd::BlockSourceRange& r) { return r.start < range.start; });
  std::size_t k = static_cast<std::size_t>(before - records.begin());
  for (std::size_t looked = 0; k > 0 && looked < kLooked; --k, ++looked) {
    if (range.end > records[k - 1].end) continue;
    std::size_t first = k - 1;
    while (first > 0 && records[first - 1].start == records[k - 1].start && range.end <= records[first - 1].end) --first;
    return &records[first];
  }
  return nullptr;
}

}  // namespace

std::optional<std::size_t> DocumentSource::reread_edit(std::optional<DocumentSource>& source,
                                                       nd::TextRange old_range, std::string_view with,
                                                       std::string* whole) {
  const std::string& old = source->text();
  // The records move at once, the roots maybe later: the block is found
  // among the records, and when the change is made in place the roots near
  // it are all the reading needs moved.
  source->ensure_parsed();
  // Changed in place, the parse keeps its blocks where they are: only the
  // edited block is written.
  if (whole) source->settle_shift();
  nd::ParsedDocument& d = *source->parse_;
  // The innermost block whose source holds the change, after its first byte
  // (a change there can move where the block begins): with records that
  // nest, found among the records just before the change; otherwise every
  // record, all where they belong, is looked through.
  const bool nested = !whole && source->records_nest_of();
  const nd::BlockSourceRange* record = nested ? innermost_record_near(d, old_range, source->pending_shift_) : nullptr;
  if (!record) {
    // Nothing starts before a change at the top of the text: no record
    // holds it, and the records need not be moved to be looked through.
    const std::optional<nd::BlockSourceRange> front = source->block_source(0);
    if (nested && (!front || front->start >= old_range.start)) return std::nullopt;
    if (source->pending_shift_ && source->pending_shift_->record < d.block_sources.size()) source->settle_shift();
    for (const nd::BlockSourceRange& r : d.block_sources)
      if (r.start < old_range.start && old_range.end <= r.end && (!record || r.start > record->start)) record = &r;
  }
  if (!record || record->index >= source->block_count()) return std::nullopt;
  if (!d.front_matter &&
      may_make_front_matter(sd::EditedText{old, old_range, with}, old_range.start, old_range.start + with.size()))
    return std::nullopt;
  const std::size_t index = record->index;
  source->settle_shift_unless_near(index);
  const nd::BlockData& was = *source->parsed_block(index);
  const nd::BlockType& t = was.block_type;
  if (!reread_kind(t, false)) return std::nullopt;
  // Footnote references are numbered across the document.
  if (was.text.find("[^") != std::string::npos || with.find("[^") != std::string_view::npos) return std::nullopt;

  Shift s = Shift::over(record->start, record->end, old_range, with.size());
  s.index = index;
  const Node* root = root_of_edit(d, *record, old_range, s, source->records_nest_of());
  if (!root) return std::nullopt;
  // The new source of the top-level node that holds the block, from the
  // start of its first line.
  const std::size_t line = line_start(old, root->start);
  // A change on the root's first or last line, where a line of text stands
  // right above or below it, may join the root to that text or part it
  // (a "-" left alone under a paragraph underlines it, a line typed under a
  // quote takes in the paragraph below): the roots around are read instead.
  // So is a change on the line after a root that ends with its line ending
  // (a carriage return alone ends a line too).
  const auto text_on_line = [&](std::size_t at) {
    const std::size_t end = std::min(old.find('\n', at), old.size());
    return old.find_first_not_of(" \t\r", at) < end;
  };
  const bool ends_line = root->end > 0 && (old[root->end - 1] == '\n' || old[root->end - 1] == '\r');
  const std::size_t next_line = ends_line ? root->end : std::min(old.find('\n', root->end), old.size() - 1) + 1;
  const bool on_first_line = old_range.start <= std::min(old.find('\n', line), old.size());
  const bool on_last_line = next_line < old.size() && old_range.end >= line_start(old, next_line - 1);
  const bool text_above = line > 0 && text_on_line(line_start(old, line - 1));
  if ((ends_line && old_range.end == root->end) || (on_first_line && text_above) ||
      (on_last_line && text_on_line(next_line)))
    return std::nullopt;
  // What is read again: the root, or the items around the edit in a long list.
  const std::optional<ItemStretch> items =
      kept_item_stretch(s, old, old_range.end, [](std::size_t at) { return at; });
  // A change in a long list that reaches the line of the next item makes
  // or takes away items: the caller reads again the items around it rather
  // than the whole list here.
  if (!whole && !items && item_stretch(s, old)) return std::nullopt;
  if (items && !held_list_kept_ended(s, *items, sd::EditedText{old, old_range, with},
                                     [&](std::size_t i) -> std::optional<char> { return old[i]; }))
    return std::nullopt;
  const std::optional<nd::TextRange> span = read_span(s, items, old, [](std::size_t at) { return at; });
  if (!span) return std::nullopt;
  const std::size_t from = line_start(old, span->start);
  const std::size_t end = s.moved(span->end);
  std::string root_text;
  if (!whole) {
    root_text.reserve(end - from);
    root_text.append(old, from, old_range.start - from).append(with).append(old, old_range.end, span->end - old_range.end);
  }
  const std::string_view part = whole ? std::string_view(*whole).substr(from, end - from) : std::string_view(root_text);
  source->read_apart_ += part.size();
  std::optional<nd::BlockData> read = read_root_alone(d, *source, part, from, s, source->mode(), line, items);
  if (!read || read->block_type.kind != t.kind || read->text.find("[^") != std::string::npos ||
      (!d.footnote_labels.empty() && part.find("[^") != std::string_view::npos))
    return std::nullopt;
  s.old_hash = platform::base::fnv1a64(std::string_view(old).substr(record->start, record->end - record->start));
  s.new_hash = platform::base::fnv1a64(part.substr(record->start - from, s.moved(record->end) - record->start));
  if (!shift_parse(d, const_cast<nd::BlockSourceRange&>(*record), s, part, from,
                   whole ? nullptr : &source->pending_shift_, nested, &source->settles_))
    return std::nullopt;
  source->set_parsed_block(index, std::move(*read));
  if (!whole) {
    source->replace_read_again(old_range, with);
    return index;
  }
  note_edit(d, old, old_range, with);
  if (!d.crlf) d.crlf = whole->find("\r\n") != std::string::npos;
  SharedText shared = source->shared().replaced(old_range.start, old_range.end, with);
  const nd::ParseMode mode = source->mode();
  nd::ParsedDocument parse = std::move(d);
  const std::optional<bool> nest = source->records_nest_;
  source.emplace(std::move(*whole), mode, std::move(parse), std::move(shared));
  source->records_nest_ = nest;
  return index;
}

std::optional<std::size_t> reread_edited_block(std::optional<DocumentSource>& source, std::string& text) {
  if (!source) return std::nullopt;
  const Difference d = difference(source->text(), text);
  if (d.none()) return std::nullopt;
  return DocumentSource::reread_edit(source, nd::TextRange{d.start, d.end}, d.with, &text);
}

std::optional<std::size_t> reread_edited_range(std::optional<DocumentSource>& source, nd::TextRange old_range,
                                               std::string_view with) {
  if (!source || old_range.start > old_range.end || old_range.end > source->text().size()) return std::nullopt;
  if (old_range.start == old_range.end && with.empty()) return std::nullopt;
  return DocumentSource::reread_edit(source, old_range, with, nullptr);
}

}  // namespace nuv::editor_app
