#include "review/changes.h"

#include <algorithm>
#include <expected>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "review/list_indent.h"
#include "review/original_bytes.h"
#include "review/tracking.h"

namespace review {

namespace nd = nuv_document;

namespace {

constexpr std::string_view kAnnotationPrefix = "nuv-block:";

// The settled change is gone: the page hides the change cards with the last one.
// With nothing pending any more, the source is what rejects to come take back.
void finish_settling(WindowReview& review, ReviewHost& host, std::string_view status) {
  if (review.state.changes.empty())
    review.original_source = host.keeps_block_snapshot() ? host.kept_source() : nullptr;
  host.refresh_history_baseline();
  if (review.state.changes.empty()) review.fields.show_change_cards = false;
  host.set_status(std::string(status), StatusKind::Success);
  host.redraw();
}

// The block a change restores: its annotation, or for plain text a
// left-aligned paragraph of that text.
BlockData restored_block(const std::optional<BlockData>& parsed, std::string_view original) {
  if (parsed) return *parsed;
  BlockData block;
  block.text = std::string(original);
  return block;
}

// The line a divider's block annotation holds, when it is the divider's
// own line (a block annotation of a deleted divider keeps it).
std::optional<std::string> divider_line(const std::optional<BlockData>& parsed, std::string_view original) {
  if (!parsed || parsed->block_type.kind != nd::BlockType::Kind::HorizontalRule) return std::nullopt;
  const std::size_t bar = original.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string_view line = original.substr(bar + 1);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

// Restored dividers (block index and own line) written again with their own
// line where the splice wrote another marker, when the text reads back the
// same with it: every other byte stays.
void keep_divider_lines(std::string& text, std::span<const std::pair<std::size_t, std::string>> dividers,
                        nd::ParseMode mode) {
  if (dividers.empty()) return;
  const nd::ParsedDocument parse = nd::parse_markdown_with_mode(text, mode);
  std::string candidate = text;
  // From the last to the first, so that the offsets before stay.
  std::vector<std::pair<std::size_t, std::string>> order(dividers.begin(), dividers.end());
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  bool changed = false;
  for (const auto& [block, line] : order) {
    if (block >= parse.blocks.size() || parse.blocks[block].block_type.kind != nd::BlockType::Kind::HorizontalRule)
      continue;
    auto record = std::find_if(parse.block_sources.begin(), parse.block_sources.end(),
                               [&](const nd::BlockSourceRange& r) { return r.index == block; });
    if (record == parse.block_sources.end() || record->end > candidate.size()) continue;
    std::string_view written = std::string_view(candidate).substr(record->start, record->end - record->start);
    written = written.substr(0, written.find('\n'));
    while (!written.empty() && (written.back() == '\r' || written.back() == ' ')) written.remove_suffix(1);
    if (written == line || written.empty()) continue;
    candidate.replace(record->start, written.size(), line);
    changed = true;
  }
  if (changed && nd::parse_markdown_with_mode(candidate, mode).blocks == parse.blocks) text = std::move(candidate);
}

// The source with the blocks the rejects brought back written from the
// bytes they had before the pending changes (none where that cannot be);
// `working` takes the numbers its counted items then read with.
std::optional<std::string> original_bytes(const WindowReview& review, ReviewHost& host,
                                          std::span<const BlockData> current, std::vector<BlockData>& working,
                                          std::span<const std::optional<std::size_t>> origin) {
  if (!review.original_source) return std::nullopt;
  const nd::ParsedDocument* parse = host.cached_parse();
  if (!parse || !host.cached_source()) return std::nullopt;
  // The source holds no paragraph added and still empty: the blocks it
  // holds are the others, in order.
  std::vector<std::optional<std::size_t>> in_source(current.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (k < parse->blocks.size() && parse->blocks[k] == current[i]) {
      in_source[i] = k++;
    } else if (current[i].block_type.kind != nd::BlockType::Kind::Paragraph || !current[i].text.empty()) {
      return std::nullopt;
    }
  }
  if (k != parse->blocks.size()) return std::nullopt;
  std::vector<BlockData> sourced;
  std::vector<std::optional<std::size_t>> sourced_origin;
  std::vector<std::size_t> place;
  for (std::size_t j = 0; j < working.size(); ++j) {
    if (origin[j] && !in_source[*origin[j]]) continue;
    sourced.push_back(working[j]);
    sourced_origin.push_back(origin[j] ? in_source[*origin[j]] : std::nullopt);
    place.push_back(j);
  }
  const std::string original = review.original_source->str();
  std::optional<RestoredBytes> restored =
      restore_original_bytes(*host.cached_source(), *parse, sourced, sourced_origin, original, host.parse_mode());
  if (!restored) return std::nullopt;
  for (std::size_t x = 0; x < place.size(); ++x) working[place[x]] = std::move(restored->blocks[x]);
  return std::move(restored->text);
}

// A stretch of the block list that a batch of rejects replaced: current
// blocks old_first..old_end became working blocks new_first..new_end.
struct Hunk {
  std::size_t old_first = 0, old_end = 0, new_first = 0, new_end = 0;
};

std::vector<Hunk> hunks_of(std::span<const BlockData> current, std::span<const BlockData> working,
                           std::span<const std::optional<std::size_t>> origin) {
  std::vector<Hunk> hunks;
  auto kept = [&](std::size_t j) { return origin[j] && current[*origin[j]] == working[j]; };
  std::size_t i = 0, j = 0;
  while (j < working.size() || i < current.size()) {
    if (j < working.size() && kept(j) && *origin[j] == i) {
      ++i;
      ++j;
      continue;
    }
    // A block that keeps its place and its kind (and, for an item, its
    // level) is a hunk of its own, so that its bytes around the change stay
    // as they are (a block next to it restored too would have both written
    // anew): a task ticked again or a table's cells count as kept so.
    if (j < working.size() && i < current.size() && origin[j] == i &&
        current[i].block_type.kind == working[j].block_type.kind &&
        current[i].block_type.indent == working[j].block_type.indent) {
      hunks.push_back({i, i + 1, j, j + 1});
      ++i;
      ++j;
      continue;
    }
    Hunk h{i, i, j, j};
    while (j < working.size() && !kept(j)) ++j;
    h.new_end = j;
    h.old_end = j < working.size() ? *origin[j] : current.size();
    hunks.push_back(h);
    i = h.old_end;
  }
  return hunks;
}

// The source with every hunk spliced in, each splice made against the
// source as it is and put in place in one pass; none when two splices would
// meet (the caller then goes another way).
std::optional<std::expected<SourcePatch, std::string>> splice_hunks(const std::string& source,
                                                                   const nd::ParsedDocument& parse,
                                                                   std::vector<BlockData> list,
                                                                   std::span<const BlockData> working,
                                                                   std::span<const Hunk> hunks, nd::ParseMode mode) {
  std::vector<nd::SourceSplice> splices;
  for (const Hunk& h : hunks) {
    const std::size_t old_count = h.old_end - h.old_first, new_count = h.new_end - h.new_first;
    auto first = list.begin() + static_cast<std::ptrdiff_t>(h.old_first);
    std::vector<BlockData> saved;
    if (old_count == new_count) {
      for (std::size_t k = 0; k < new_count; ++k) first[k] = working[h.new_first + k];
    } else {
      saved.assign(std::make_move_iterator(first), std::make_move_iterator(first + static_cast<std::ptrdiff_t>(old_count)));
      list.erase(first, first + static_cast<std::ptrdiff_t>(old_count));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(h.old_first),
                  working.begin() + static_cast<std::ptrdiff_t>(h.new_first),
                  working.begin() + static_cast<std::ptrdiff_t>(h.new_end));
    }
    nd::SourceSpliceOutcome outcome = nd::source_document::splice_block_edits(
        source, parse, list, nd::ChangedBlocks{h.old_first, h.old_first + new_count}, mode);
    if (auto* error = std::get_if<nd::SourceEditError>(&outcome)) return std::unexpected(error->display());
    if (auto* splice = std::get_if<nd::SourceSplice>(&outcome)) {
      if (!splices.empty() && splices.back().old_range.end >= splice->old_range.start) return std::nullopt;
      splices.push_back(std::move(*splice));
    }
    first = list.begin() + static_cast<std::ptrdiff_t>(h.old_first);
    if (old_count == new_count) {
      for (std::size_t k = 0; k < new_count; ++k) first[k] = parse.blocks[h.old_first + k];
    } else {
      list.erase(first, first + static_cast<std::ptrdiff_t>(new_count));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(h.old_first), std::make_move_iterator(saved.begin()),
                  std::make_move_iterator(saved.end()));
    }
  }
  if (splices.empty()) return SourcePatch{SourcePatchUnchanged{}};
  std::string text;
  std::size_t size = source.size();
  for (const auto& s : splices) size = size - (s.old_range.end - s.old_range.start) + s.text.size();
  text.reserve(size);
  std::size_t at = 0;
  for (const auto& s : splices) {
    text.append(source, at, s.old_range.start - at);
    text += s.text;
    at = s.old_range.end;
  }
  text.append(source, at, std::string::npos);
  return SourcePatch{SourcePatchText{std::move(text)}};
}

}  // namespace

void accept_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kAcceptingLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeAccepting), StatusKind::Warning);
    return;
  }
  if (index >= review.state.changes.size()) return;
  host.push_undo_snapshot();
  review.state.changes.erase(review.state.changes.begin() + static_cast<std::ptrdiff_t>(index));
  review.state.prune_held_comments();
  host.mark_dirty_and_refresh_source();
  host.sync_source_from_blocks();
  resnapshot_review_blocks(review, host);
  finish_settling(review, host, kChangeAccepted);
}

void reject_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kRejectingLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeRejecting), StatusKind::Warning);
    return;
  }
  if (index >= review.state.changes.size()) return;
  const TrackedChange change = review.state.changes[index];
  std::optional<BlockData> parsed = nd::parse_block_annotation(change.original);
  if (!parsed && change.original.starts_with(kAnnotationPrefix)) {
    host.set_status(std::string(kSnapshotInvalid), StatusKind::Error);
    return;
  }

  // Nothing in the window changes until the source has been patched.
  const std::vector<BlockData> current = host.collect_block_data();
  std::vector<BlockData> working = current;
  const std::size_t b = change.block;
  switch (change.kind) {
    case TrackedChangeKind::Deleted:
      working.insert(working.begin() + static_cast<std::ptrdiff_t>(std::min(b, working.size())),
                     restored_block(parsed, change.original));
      break;
    case TrackedChangeKind::Inserted:
      if (b >= working.size()) {
        host.set_status(std::string(kBlockMissing), StatusKind::Error);
        return;
      }
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(b));
      if (working.empty()) working.emplace_back();
      break;
    case TrackedChangeKind::Modified:
      if (b >= working.size()) {
        host.set_status(std::string(kBlockMissing), StatusKind::Error);
        return;
      }
      if (parsed) {
        working[b] = *parsed;
      } else {
        // Older plain-text originals keep the block's type and alignment.
        working[b].text = change.original;
        working[b].ranges.clear();
      }
      break;
  }

  std::optional<std::string> new_source;
  bool patched = false, from_original = false;
  {
    std::vector<std::optional<std::size_t>> origin(current.size());
    for (std::size_t j = 0; j < origin.size(); ++j) origin[j] = j;
    if (change.kind == TrackedChangeKind::Deleted)
      origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(std::min(b, origin.size())), std::nullopt);
    else if (change.kind == TrackedChangeKind::Inserted)
      origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(b));
    if (origin.size() == working.size())
      if ((new_source = original_bytes(review, host, current, working, origin))) patched = from_original = true;
  }
  if (!patched && change.kind == TrackedChangeKind::Modified && host.cached_source()) {
    list_indent::RestoreOutcome outcome =
        list_indent::restore_list_indentation(*host.cached_source(), current, working, b, host.parse_mode());
    if (const auto* failure = std::get_if<list_indent::RestoreError>(&outcome)) {
      host.set_status(std::string(kRangeUnsafe) + failure->message, StatusKind::Error);
      return;
    }
    if (auto* restored = std::get_if<list_indent::RestoredSource>(&outcome)) {
      new_source = std::move(restored->text);
      patched = true;
    }
  }
  if (!patched) {
    SourcePatch outcome = host.patch_source_for_blocks(working);
    if (const auto* failure = std::get_if<SourcePatchError>(&outcome)) {
      host.set_status(std::string(kRangeUnsafe) + failure->message, StatusKind::Error);
      return;
    }
    if (auto* text = std::get_if<SourcePatchText>(&outcome)) new_source = std::move(text->text);
  }

  if (new_source && change.kind == TrackedChangeKind::Deleted && !patched)
    if (std::optional<std::string> line = divider_line(parsed, change.original)) {
      const std::pair<std::size_t, std::string> divider{std::min(b, current.size()), std::move(*line)};
      keep_divider_lines(*new_source, std::span(&divider, 1), host.parse_mode());
    }

  host.push_undo_snapshot();
  if (new_source) {
    host.set_cached_source(std::move(*new_source));
    host.mark_dirty_and_refresh_source();
  }

  ReviewState& state = review.state;
  switch (change.kind) {
    case TrackedChangeKind::Deleted: {
      std::size_t at = std::min(b, host.block_count());
      state.shift_block_refs_after_insertion(at);
      // Deletions recorded earlier at the same place stay in front of the
      // restored block, as they were in the document.
      for (std::size_t k = 0; k < index; ++k) {
        TrackedChange& earlier = state.changes[k];
        if (earlier.kind == TrackedChangeKind::Deleted && earlier.block == at + 1) earlier.block = at;
      }
      state.give_back_held_comments(change.original, at);
      host.insert_block_editor(at, working[std::min(b, current.size())]);
      break;
    }
    case TrackedChangeKind::Modified:
      for (std::size_t j = 0; j < working.size() && j < current.size(); ++j) {
        if (working[j] == current[j]) continue;
        if (j == b)
          host.set_block_content(j, working[j]);
        else
          host.set_block_type(j, working[j].block_type);
      }
      break;
    case TrackedChangeKind::Inserted:
      if (b < host.block_count()) host.remove_block_editor(b);
      if (host.block_count() == 0) host.insert_block_editor(0, BlockData{});
      state.shift_block_refs_after_removal(b, host.block_count());
      break;
  }

  // Counted items after the restored block count on as the source reads them.
  if (from_original)
    for (std::size_t j = 0; j < working.size() && j < host.block_count(); ++j)
      if (!host.block_equals(j, working[j]) && host.block(j).text == working[j].text)
        host.set_block_type(j, working[j].block_type);

  state.changes.erase(state.changes.begin() + static_cast<std::ptrdiff_t>(index));
  if (change.kind == TrackedChangeKind::Modified) prune_restored_changes(state.changes, current, working);
  state.prune_held_comments();

  host.mark_dirty_and_refresh_source();
  host.sync_source_from_blocks();
  host.refresh_derived_state();
  resnapshot_review_blocks(review, host);
  finish_settling(review, host, kChangeRejected);
}

void ReviewHost::replace_block_editors(std::span<const BlockData> blocks,
                                       std::span<const std::optional<std::size_t>> origin) {
  std::vector<bool> kept(block_count(), false);
  for (const auto& o : origin)
    if (o && *o < kept.size()) kept[*o] = true;
  for (std::size_t i = kept.size(); i-- > 0;)
    if (!kept[i]) remove_block_editor(i);
  for (std::size_t j = 0; j < blocks.size(); ++j) {
    if (!origin[j] || j >= block_count())
      insert_block_editor(j, blocks[j]);
    else if (!block_equals(j, blocks[j]))
      set_block_content(j, blocks[j]);
  }
}

RejectAllOutcome reject_all_tracked_changes(WindowReview& review, ReviewHost& host) {
  if (!host.ensure_editable(kReviewActionKind, kRejectingLabel)) return RejectAllOutcome::Refused;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeRejecting), StatusKind::Warning);
    return RejectAllOutcome::Refused;
  }
  if (review.state.changes.empty()) return RejectAllOutcome::Refused;

  // The rejects run one after the other on copies, exactly as single
  // rejects of the last change would; nothing in the window changes yet.
  ReviewState state = review.state;
  const std::vector<BlockData> current = host.collect_block_data();
  std::vector<BlockData> working = current;
  std::vector<std::optional<std::size_t>> origin(working.size());
  for (std::size_t j = 0; j < origin.size(); ++j) origin[j] = j;
  // The own line of each restored divider, by working index.
  std::vector<std::optional<std::string>> own_lines(working.size());
  auto fail = [&](std::string_view status) {
    host.set_status(std::string(status), StatusKind::Error);
    return RejectAllOutcome::Refused;
  };
  while (!state.changes.empty()) {
    const std::size_t k = state.changes.size() - 1;
    TrackedChange change = std::move(state.changes.back());
    state.changes.pop_back();
    std::optional<BlockData> parsed = nd::parse_block_annotation(change.original);
    if (!parsed && change.original.starts_with(kAnnotationPrefix)) return fail(kSnapshotInvalid);
    const std::size_t b = change.block;
    switch (change.kind) {
      case TrackedChangeKind::Deleted: {
        const std::size_t at = std::min(b, working.size());
        working.insert(working.begin() + static_cast<std::ptrdiff_t>(at), restored_block(parsed, change.original));
        origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
        own_lines.insert(own_lines.begin() + static_cast<std::ptrdiff_t>(at), divider_line(parsed, change.original));
        state.shift_block_refs_after_insertion(at);
        for (std::size_t e = 0; e < k; ++e) {
          TrackedChange& earlier = state.changes[e];
          if (earlier.kind == TrackedChangeKind::Deleted && earlier.block == at + 1) earlier.block = at;
        }
        state.give_back_held_comments(change.original, at);
        break;
      }
      case TrackedChangeKind::Inserted:
        if (b >= working.size()) return fail(kBlockMissing);
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(b));
        origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(b));
        own_lines.erase(own_lines.begin() + static_cast<std::ptrdiff_t>(b));
        if (working.empty()) {
          working.emplace_back();
          origin.emplace_back();
          own_lines.emplace_back();
        }
        state.shift_block_refs_after_removal(b, working.size());
        break;
      case TrackedChangeKind::Modified: {
        if (b >= working.size()) return fail(kBlockMissing);
        BlockData restored;
        if (parsed) {
          restored = std::move(*parsed);
        } else {
          restored = working[b];
          restored.text = change.original;
          restored.ranges.clear();
        }
        const auto list_level = [](const BlockData& block) -> std::optional<std::uint64_t> {
          using Kind = nd::BlockType::Kind;
          const Kind kind = block.block_type.kind;
          if (kind != Kind::BulletList && kind != Kind::OrderedList && kind != Kind::TaskList) return std::nullopt;
          return block.block_type.indent;
        };
        const auto now = list_level(working[b]), then = list_level(restored);
        if (now && then && *now != *then) return RejectAllOutcome::OneByOne;
        if (working[b] == restored) break;
        working[b] = std::move(restored);
        // Edits whose block is back at their original version go with it.
        std::erase_if(state.changes, [&](const TrackedChange& c) {
          if (c.kind != TrackedChangeKind::Modified || c.block != b) return false;
          std::optional<BlockData> original = nd::parse_block_annotation(c.original);
          return original && *original == working[b];
        });
        break;
      }
    }
  }

  // Blocks restored next to each other are written as one stretch; where
  // the source cannot hold them written so (items of two levels, a quote in
  // a quote), the changes go one at a time, each block spliced on its own.
  const bool several = review.state.changes.size() > 1;
  // Each replaced stretch is spliced on its own, so that the source between
  // them keeps every byte; one splice of the whole list would write the
  // blocks between the first and the last change again.
  const std::vector<Hunk> hunks = hunks_of(current, working, origin);
  std::optional<SourcePatch> outcome;
  const nd::ParsedDocument* parse = host.cached_parse();
  if (std::optional<std::string> text = original_bytes(review, host, current, working, origin)) {
    outcome = SourcePatch{SourcePatchText{std::move(*text)}};
  } else if (hunks.size() <= 1 || !host.cached_source()) {
    outcome = host.patch_source_for_blocks(working);
  } else if (parse && parse->blocks.size() == current.size() && parse->blocks == current) {
    auto spliced = splice_hunks(*host.cached_source(), *parse, current, working, hunks, host.parse_mode());
    if (!spliced || (!*spliced && several)) return RejectAllOutcome::OneByOne;
    if (!*spliced) return fail(std::string(kRangeUnsafe) + spliced->error());
    outcome = std::move(**spliced);
  } else {
    return RejectAllOutcome::OneByOne;
  }
  std::optional<std::string> new_source;
  if (const auto* failure = std::get_if<SourcePatchError>(&*outcome)) {
    if (several) return RejectAllOutcome::OneByOne;
    return fail(std::string(kRangeUnsafe) + failure->message);
  }
  if (auto* text = std::get_if<SourcePatchText>(&*outcome)) new_source = std::move(text->text);
  if (new_source) {
    std::vector<std::pair<std::size_t, std::string>> dividers;
    for (std::size_t j = 0; j < own_lines.size(); ++j)
      if (own_lines[j] && !origin[j]) dividers.emplace_back(j, std::move(*own_lines[j]));
    keep_divider_lines(*new_source, dividers, host.parse_mode());
  }

  host.push_undo_snapshot();
  if (new_source) host.set_cached_source(std::move(*new_source));
  host.replace_block_editors(working, origin);
  review.state.comments = std::move(state.comments);
  review.state.changes.clear();
  review.state.held_comments.clear();
  host.mark_dirty_and_refresh_source();
  host.sync_source_from_blocks();
  host.refresh_derived_state();
  resnapshot_review_blocks(review, host);
  finish_settling(review, host, kAllChangesRejected);
  return RejectAllOutcome::Done;
}

void prune_restored_changes(std::vector<TrackedChange>& changes, std::span<const BlockData> current,
                            std::span<const BlockData> working) {
  std::erase_if(changes, [&](const TrackedChange& change) {
    if (change.kind != TrackedChangeKind::Modified) return false;
    const std::size_t b = change.block;
    const bool in_current = b < current.size();
    const bool in_working = b < working.size();
    if (in_current && in_working && current[b] == working[b]) return false;  // untouched by the reject
    if (!in_current && !in_working) return false;
    std::optional<BlockData> original = nd::parse_block_annotation(change.original);
    if (!original) return !in_working;
    return in_working && *original == working[b];
  });
}

}  // namespace review
