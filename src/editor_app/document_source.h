// The window's Markdown source as it will be saved, with what an edit needs
// to splice into it quickly: the source as one string, the same text as
// shared pieces for snapshots, and the parse of the source in the window's
// parse mode.
//
// Contract:
// - `parse()` is always parse_markdown_with_mode(text(), mode()). After a
//   splice inside one block it is brought up to date by moving the offsets
//   after the edit (no parse of the whole text); any other change makes it
//   stale and the next reader parses again.
// - A splice changes nothing when it fails: the source, its pieces and its
//   parse stay as they were. A failure met with a parse that was moved
//   rather than read is tried once more against a fresh parse.
// - Every byte outside the replaced stretch stays as it was.
// - Typing into one block moves the top-level nodes near it and their records
//   at once, and those far behind it (a window of nodes on) only when the
//   parse is read: their offsets stand a pending distance short until then.
//   In a long list that ends the text the same holds for its items far
//   behind the edited one. Only the splice of the list's one block reads the
//   parse meanwhile, and only around the edit, which stays well before the
//   nodes not yet moved.
// - The source holds no empty paragraph next to other blocks, so a list
//   spliced with empty paragraphs has more blocks than the parse: their
//   places in the list last spliced whole are kept, and a splice of one
//   block of such a list is the splice of the parse's block it stands for
//   (or, for one of those empty paragraphs given text, of a block inserted
//   there), not a splice of the whole list.
// - The parse's blocks share their texts with the window's list's: handed
//   to the list (hand_blocks_to), and after a splice of the list that read
//   them again, each block equal to the list's at its place holds the
//   list's text, so that no text is held twice. An edit changes both
//   arrays where it changes them, and no splice copies either whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_app/shared_blocks.h"
#include "editor_app/shared_text.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"

namespace nuv::editor_app {

// Top-level nodes of a parse whose offsets have not yet been moved over the
// edits before them: the roots from `root` on, and everything under them,
// and the block records from `record` on (the records of those roots; none
// when it is past the last), stand `delta` bytes short of where they are in
// the text, and the blocks under those roots `index_delta` places short of
// theirs among the blocks (the records hold their places at once).
//
// In a long list that is the last top-level node, the items far after the
// edited one, or far into the list when the edit lies before it, are held
// the same way: the items of root `list` from `item` on, and everything
// under them, stand `delta` bytes short, with the records from `record` on
// (those of the held items); `root` is then past the roots, none of which
// is held, and the blocks keep their places (`index_delta` stays 0: a
// change of places settles the shift first).
struct PendingRootShift {
  std::size_t root = 0;
  std::size_t record = static_cast<std::size_t>(-1);
  std::ptrdiff_t delta = 0;
  std::ptrdiff_t index_delta = 0;
  std::size_t list = static_cast<std::size_t>(-1);
  std::size_t item = 0;

  bool holds_items() const { return list != static_cast<std::size_t>(-1); }
};

// Gives the longest list at the top level of a parse, when it is long,
// room in the parse's tree for the items later Returns add, so that the
// first of them does not copy the tree: for a document just read, off the
// window's thread.
void room_for_a_long_list(nuv_document::ParsedDocument& parse);

class DocumentSource;
std::optional<std::size_t> reread_edited_block(std::optional<DocumentSource>& source, std::string& text);
std::optional<std::size_t> reread_edited_range(std::optional<DocumentSource>& source,
                                               nuv_document::TextRange old_range, std::string_view with);

class DocumentSource {
 public:
  DocumentSource(std::string text, nuv_document::ParseMode mode);
  // With the parse of `text` in `mode` already made by the caller.
  DocumentSource(std::string text, nuv_document::ParseMode mode, nuv_document::ParsedDocument parse);
  // Holding `text` as it is, shared with whoever else holds it (a saved
  // baseline): the first change makes a copy of its own.
  DocumentSource(std::shared_ptr<std::string> text, nuv_document::ParseMode mode, nuv_document::ParsedDocument parse);
  // With the parse and the pieces of `text` already made by the caller.
  DocumentSource(std::string text, nuv_document::ParseMode mode, nuv_document::ParsedDocument parse,
                 SharedText shared);
  // From a snapshot's pieces.
  DocumentSource(const SharedText& shared, nuv_document::ParseMode mode);

  const std::string& text() const { return *buffer_; }
  // The same text as a shared buffer that stays as it is: a later change of
  // the source takes a copy first.
  std::shared_ptr<const std::string> text_buffer() const { return buffer_; }
  const SharedText& shared() const { return shared_; }
  nuv_document::ParseMode mode() const { return mode_; }
  void set_mode(nuv_document::ParseMode mode);
  const nuv_document::ParsedDocument& parse() const;
  // The source ranges of the parse's blocks.
  const std::vector<nuv_document::BlockSourceRange>& block_sources() const;
  // Block `index`'s source range (none past the end), where it stands in the
  // text, without moving the records of a pending shift.
  std::optional<nuv_document::BlockSourceRange> block_source(std::size_t index) const;
  // The record that starts last at or before `offset`, where it stands in
  // the text, found by halving while the records nest (none otherwise, or
  // before the first), without moving the records of a pending shift.
  std::optional<nuv_document::BlockSourceRange> last_record_starting_by(std::size_t offset) const;
  // Block `index` of the parse (none past its end), read likewise, without
  // moving the offsets of a pending shift.
  const nuv_document::BlockData* parsed_block(std::size_t index) const;
  // How many blocks the parse holds, read likewise.
  std::size_t block_count() const;
  // The text's line ending, CR LF when it holds that pair anywhere: as the
  // parse held notes it, or looked for in the text.
  std::string_view line_ending() const;
  bool parse_is_fresh() const { return parse_.has_value() && !moved_; }
  // The parse is held, moved over the edits since it was read.
  bool parse_is_moved() const { return parse_.has_value() && moved_; }
  // How many times the whole text was read.
  std::uint64_t whole_reads() const { return reads_; }
  // How many contents markers the text holds, as the parse held notes it
  // (none without one: no parse is read for it).
  std::optional<std::size_t> contents_markers() const {
    return parse_ ? parse_->contents_markers : std::nullopt;
  }
  // How many bytes of the text were read apart from the rest (the nodes or
  // items around edits) since the source was made.
  std::uint64_t bytes_read_apart() const { return read_apart_; }
  // Nodes of the parse stand short of their places, to be moved by the next
  // reader that looks at them all (or by settle_shift).
  bool shift_pending() const { return pending_shift_.has_value(); }
  // Moves the nodes of a pending shift where they belong.
  void settle_shift() const;
  // How many pending shifts were settled since the source was made: each
  // moved every node and record it held.
  std::uint64_t shifts_settled() const { return settles_; }
  // A number unique to the current text in this process: every change of
  // the text takes a new one, and a copy has its original's while their
  // texts are the same. Equal stamps mean equal texts.
  std::uint64_t stamp() const { return stamp_; }

  // A copy of the text to change in place, made away from the UI thread
  // while others share the text (the saved baseline, the pieces), so that
  // its first change does not copy it on the spot.
  class WritableCopy;
  // The copy of the text held now, for the caller to make on the background
  // pool (WritableCopy::make). The source takes it once it is made
  // (adopt_writable_copy) or at its first change in place, whichever comes
  // first, waiting for a copy being made and making its own when it was not
  // begun; a copy of a text no longer held is let go of. A copy of the
  // source does not share it.
  std::shared_ptr<WritableCopy> prepare_writable_copy();
  // Takes `copy`, when made, as the text to change in place if it is the
  // copy prepared for the text held now; lets it go otherwise. False when
  // nothing was taken.
  bool adopt_writable_copy(const std::shared_ptr<WritableCopy>& copy);
  // Whether the text is `buffer`'s: it is that buffer, the copy of it taken
  // since and not changed, or a text taken back (take_text) whose pieces
  // view it.
  bool holds_text_of(const std::shared_ptr<const std::string>& buffer) const;

  // The stretch that replaced the old text: old_range in the old source,
  // new_range in the new one.
  struct Applied {
    nuv_document::TextRange old_range;
    nuv_document::TextRange new_range;
    // The stamps of the text before and after the replacement.
    std::uint64_t from_stamp = 0;
    std::uint64_t to_stamp = 0;
    // Bytes at the end of new_range that are digits written over the old
    // ones in place, width for width (the later items of a counted list
    // numbered anew): no line there came, went or changed its length.
    std::size_t digits_at_end = 0;
  };
  using Outcome = std::variant<nuv_document::NoChange, Applied, nuv_document::SourceEditError>;

  // Splices the complete list of blocks as shown. `changed`, when given,
  // names the only blocks that may differ from the parse's (their count
  // unchanged); without it every block is compared.
  Outcome splice(std::span<const nuv_document::BlockData> blocks, std::optional<std::size_t> changed);
  // The same for the window's list, whose blocks then share their texts
  // with the parse's (see the contract above).
  Outcome splice(BlockList& list, std::optional<std::size_t> changed);

  // The same for a list in which blocks first..first+new_count took the
  // place of the parse's blocks first..first+old_count (a block split,
  // deleted or joined to the one before it), every other block being the
  // parse's or one of the empty paragraphs noted beside them: only that
  // stretch is compared with the parse. Any other list is spliced whole.
  Outcome splice_stretch(BlockList& list, std::size_t first, std::size_t old_count, std::size_t new_count);

  // `list` takes the parse's blocks as its own list, sharing their texts.
  void hand_blocks_to(BlockList& list);
  // How many of the parse's blocks hold a text of their own equal to the
  // text of `list`'s block at the same place (none when the parse is not
  // held or counts another number of blocks).
  std::size_t texts_held_apart(std::span<const nuv_document::BlockData> list) const;
  // Splices the blocks named in `changed` (ascending indices, the count of
  // blocks unchanged) one after the other, each on its own, so that nothing
  // between them is written again. All or nothing: the first refusal puts
  // the text back as it was (its parse is read again when next needed) and
  // is the outcome.
  Outcome splice_each(std::span<const nuv_document::BlockData> blocks, std::span<const std::size_t> changed);

  // The places of the empty paragraphs `list` holds besides the parse's
  // blocks, when it is the parse's blocks with those noted among them (see
  // the contract above); none otherwise.
  std::optional<std::span<const std::size_t>> empty_places_beside(std::span<const nuv_document::BlockData> list) const;
  // The list no longer holds them.
  void forget_empty_places() { empty_places_.clear(); }
  // `list` was put back (an undo or redo), the text maybe unchanged while
  // the empty paragraphs the list holds besides the parse's blocks changed:
  // the places noted become the list's when the rest of it is the parse's
  // blocks, none otherwise, for the next edit to splice its stretch alone.
  void follow_empty_places(std::span<const nuv_document::BlockData> list);

  // The stretch the last splice replaced (none when it changed nothing).
  const std::optional<Applied>& last_applied() const { return last_applied_; }
  // The stretches replaced since stamp `from`, in the order they were, when
  // the last few splices took the text from that stamp to its stamp now
  // (none otherwise, or when the text is as it stood then).
  std::optional<std::vector<Applied>> applied_since(std::uint64_t from) const;

  // For a text held elsewhere as well (the saved baseline), which therefore
  // never changes in place again: its pieces become one piece viewing it,
  // and the rebase returned moves other texts (the history's) onto it too.
  SharedText::Rebase share_text_buffer();
  // For `copy`, a buffer holding `text`, which is this source's text as it
  // stood at stamp `stamp` (written out elsewhere, a saved baseline now):
  // the pieces move onto `copy` wherever they hold what `text` holds, and
  // while the text is still that one it counts as `copy`'s (holds_text_of).
  // The buffer changed in place stays the source's own, so the next change
  // copies nothing. The rebase returned moves other texts (the history's)
  // onto `copy` too.
  SharedText::Rebase rest_pieces_on(const SharedText& text, std::uint64_t stamp,
                                    std::shared_ptr<const std::string> copy);

  // The blocks a change read again: blocks first..old_end of the parse
  // before it are blocks first..new_end of the parse after it.
  struct BlockStretch {
    std::size_t first = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
    // The items of an ordered list after the stretch, when the change added
    // or took away items before them: their own blocks (those `levels`
    // lists deep that carry a number), among blocks new_end..end of the
    // parse after the change, number on by `by`. Their text is as it was.
    struct NumberedOn {
      std::size_t end = 0;
      std::size_t levels = 0;
      std::int64_t by = 0;
      // Whether a block of that stretch is one of those items' own.
      bool numbers(const nuv_document::BlockType& t) const {
        return t.indent == levels && t.number && t.is_list_item();
      }
      // The block's number moved on.
      void number_on(nuv_document::BlockType& t) const {
        t.number = static_cast<nuv_document::BlockType::Number>(static_cast<std::int64_t>(*t.number) + by);
      }
    };
    NumberedOn numbered_on{};
  };
  // Replaces `old_range` by `with` and brings the parse up to date by
  // reading again only the top-level nodes around the change (with the one
  // on either side, which must read as they did). None when that cannot be
  // done: the text is replaced all the same, and the parse is read again
  // when next needed.
  std::optional<BlockStretch> replace_reading_roots(nuv_document::TextRange old_range, std::string_view with);
  // Becomes `text` (an earlier state of this document, as undo brings it
  // back) by replacing the one stretch where they differ; a parse held
  // follows it as replace_reading_roots has it follow an edit, and none is
  // read when none is held.
  std::optional<BlockStretch> take_text(const SharedText& text);
  // The refusal that splicing block `index` of the parse as `block` (the
  // other blocks as they are) would meet: the splice is worked out, not
  // made. None when it would be made.
  std::optional<nuv_document::SourceEditError> refusal_of_block(std::size_t index, const nuv_document::BlockData& block);
  // Replaces `old_range` by `with` as replace_reading_roots does (or only
  // the text, when no parse is held), the change noted as the last applied
  // for a follower of the text (the Source editor).
  std::optional<BlockStretch> replace_noted(nuv_document::TextRange old_range, std::string_view with);
  // Blocks from..to of the parse that equal `list`'s at the same place take
  // the list's texts (nothing when the counts differ).
  void share_texts_with(std::span<const nuv_document::BlockData> list, std::size_t from, std::size_t to);

  // Replaces the whole text; the pieces of the unchanged head and tail stay
  // shared with the previous text.
  void assign(std::string text);

  // Replaces `old_range` by `with` while the parse, already brought up to
  // date with the change by the caller, stays as it is and counts as read.
  void replace_read_again(nuv_document::TextRange old_range, std::string_view with);

  // Replaces `old_range`, which lies inside the source of block `index`, a
  // table standing alone at the top level, by `with`; `update` brings that
  // block of the parse up to date (the caller has checked that the new text
  // reads so). The parse is moved over the change, not read again. False,
  // changing nothing, when the block is not such a table.
  bool replace_in_table(std::size_t index, nuv_document::TextRange old_range, std::string_view with,
                        const std::function<void(nuv_document::BlockData&)>& update);
  // Whether the parse's block records nest in document order (so that what
  // overlaps a block's record is found next to it), looked through once a
  // parse.
  bool records_nest_of() const;

 private:
  friend std::optional<std::size_t> reread_edited_block(std::optional<DocumentSource>& source, std::string& text);
  friend std::optional<std::size_t> reread_edited_range(std::optional<DocumentSource>& source,
                                                        nuv_document::TextRange old_range, std::string_view with);
  // The common part of the two: the text with `old_range` replaced by
  // `with` is the new source; `whole`, when given, holds it already (it is
  // taken), else the source is changed in place.
  static std::optional<std::size_t> reread_edit(std::optional<DocumentSource>& source,
                                                nuv_document::TextRange old_range, std::string_view with,
                                                std::string* whole);
  Outcome splice_once(std::span<const nuv_document::BlockData> blocks, std::optional<std::size_t> changed);
  // The splice of splice_stretch, its list checked: blocks first.. of the
  // list (old_count of them before the edit, new_count now) stand for the
  // parse's blocks first..first+end of `in_parse` (`end` a count here).
  struct ListStretch {
    std::size_t first = 0, old_count = 0, new_count = 0;
  };
  Outcome splice_stretch_once(std::span<const nuv_document::BlockData> blocks, ListStretch in_list,
                              nuv_document::ChangedBlocks in_parse);
  // A refusal met with a parse that was moved is tried once more against a
  // fresh parse; what was applied takes the stamps from `from` to now and is
  // the last applied.
  Outcome settle_splice(Outcome out, bool was_moved, std::uint64_t from,
                        std::span<const nuv_document::BlockData> blocks, std::optional<std::size_t> changed);
  // Takes the outcome of splicing block `i`, now `block`, into the source.
  Outcome splice_block(std::size_t i, const nuv_document::BlockData& block, nuv_document::SourceSpliceOutcome r);
  // Replaces the stretch the splice changes, narrowed to the bytes that
  // differ; the parse is left as it was.
  Applied replace_spliced(const nuv_document::SourceSplice& s);
  // The same, the parse then brought up to date by reread_roots (let go
  // when that cannot be done).
  // (A renumbered list's bytes are taken from `s`, whose text is then gone.)
  Applied replace_spliced_rereading(nuv_document::SourceSplice&& s);
  // The splice of block `i` of a list holding the empty paragraphs of
  // `empty_places_` besides the parse's blocks; none when the list is not
  // such a list, or the edit is not of one block there.
  std::optional<Outcome> splice_across_empty(std::span<const nuv_document::BlockData> blocks, std::size_t i);
  // Brings the parse up to date with `old_range` of the text replaced by
  // `new_length` bytes (the text holds the change already) by reading again
  // only the top-level nodes around it, with the one on either side: none,
  // the parse as it was, when that does not show the rest of the parse to
  // stand as it was (the caller then lets it go).
  std::optional<BlockStretch> reread_roots(nuv_document::TextRange old_range, std::size_t new_length);
  // The same for a change inside a long list in top-level node `root` (the
  // root itself, the one list of a quote, or a list under list items, the
  // innermost first): only the items around it are read again, with the
  // one on either side; none, the parse as it was, when they do not show
  // the list to stand as it was around them (the whole root is read then).
  // A top-level list read to its end may end earlier, the rest of the read
  // standing after it as roots of their own. With `taken`, the change
  // reaches from the list's end into the `taken` roots after it, which end
  // the text: they are read again with the list's last items, and the list
  // may take them in.
  std::optional<BlockStretch> reread_items(std::size_t root, nuv_document::TextRange old_range,
                                           std::size_t new_length, std::size_t taken = 0);
  // Whether `list` is the parse's blocks with the noted empty paragraphs
  // among them, block `but` (edited) aside.
  bool holds_empty_places(std::span<const nuv_document::BlockData> list, std::optional<std::size_t> but) const;
  // Notes the places of the empty paragraphs of a list just spliced whole.
  void note_empty_places(std::span<const nuv_document::BlockData> blocks);
  // Reads the whole text when no parse is held.
  void ensure_parsed() const;
  // Block `index` of the parse becomes `block`.
  void set_parsed_block(std::size_t index, nuv_document::BlockData block);
  // The parse's note of an empty paragraph with a source of its own, after
  // block `index` was written: looked through again only when it had one.
  void note_written_block(std::size_t index);
  // The note made again from every block.
  void look_again_for_empty_paragraph();
  // What the parse's other parts do after nodes were read again (see the
  // definition).
  void follow_reread(nuv_document::ParsedDocument& alone, std::ptrdiff_t delta, nuv_document::TextRange read,
                     std::size_t new_end, std::pair<std::size_t, std::size_t> now_read, std::size_t next_start);
  // The same unless block `index` lies far enough before the nodes of the
  // pending shift for a splice of that block alone to read only nodes
  // already moved.
  void settle_shift_unless_near(std::size_t index) const;
  // The parse goes (stale): the next reader parses again.
  void forget_parse();
  void replace(nuv_document::TextRange old_range, std::string_view with);
  // The same for `with` as long as `old_range`, differing from its bytes in
  // digits alone (the numbers of a list's items written anew): `with`, bytes
  // of `owner`, is viewed by the text's pieces rather than copied.
  void replace_digits(nuv_document::TextRange old_range, std::shared_ptr<const std::string> owner,
                      std::string_view with);
  // The same for the text alone, its pieces left as they are (for a caller
  // that gives the pieces of the new text itself).
  void write_digits(nuv_document::TextRange old_range, std::string_view with);
  // Where `with`, as long as the text from `at` on, first differs from it,
  // when it differs there in the digits of items of one list alone (digit
  // for digit, never the first item's): the text would read as it does but
  // for the ids of those items' blocks. None otherwise.
  std::optional<std::size_t> later_digits_from(std::size_t at, std::string_view with);
  void note_change();
  // `applied` is the last splice (last_applied, applied_since).
  void note_applied(const Applied& applied);
  // Moves the parse over a replacement inside block `index`'s source; false
  // when the replacement is not of that kind (the parse is then stale).
  bool move_parse(std::size_t index, nuv_document::TextRange old_range, std::size_t new_length,
                  const nuv_document::BlockData& block, std::string_view old_block_source);

  // The hash of a table's new source (`block`, at `start` in the text) whose
  // first `unchanged` bytes are as when it was last hashed here.
  std::uint64_t hash_table_source(std::size_t start, std::size_t unchanged, std::string_view block);

  // The text to change in place; a copy first while others share it.
  std::string& writable_text();
  // The prepared copy of the text held now, taken (none when there is no
  // such copy, or none was made yet); any other is let go of.
  std::shared_ptr<std::string> take_writable_copy();

  // Never changed while anyone else holds it (see writable_text).
  std::shared_ptr<std::string> buffer_;
  // The copy prepared for this source (prepare_writable_copy): copying the
  // source leaves it with the original.
  struct PendingCopy {
    PendingCopy() = default;
    PendingCopy(const PendingCopy&) {}
    PendingCopy(PendingCopy&& other) noexcept : copy(std::move(other.copy)) {}
    PendingCopy& operator=(const PendingCopy& other);
    PendingCopy& operator=(PendingCopy&& other) noexcept;
    ~PendingCopy() { let_go(); }
    // No copy is wanted any more: one being made stops.
    void let_go();
    std::shared_ptr<WritableCopy> copy;
  };
  PendingCopy pending_copy_;
  // The buffer the text was copied from by the copy taken, while the text
  // is unchanged since (stamp `copied_at_`).
  std::weak_ptr<const std::string> copied_from_;
  std::uint64_t copied_at_ = 0;
  SharedText shared_;
  nuv_document::ParseMode mode_;
  mutable std::optional<nuv_document::ParsedDocument> parse_;
  bool moved_ = false;  // the parse was moved rather than read
  // Whether the parse's records nest, once looked at (records_nest_of).
  mutable std::optional<bool> records_nest_;
  // The parse's top-level nodes not yet moved over the edits (see the
  // contract above).
  mutable std::optional<PendingRootShift> pending_shift_;
  // Counts the readings of the whole text.
  mutable std::uint64_t reads_ = 0;
  // Counts the pending shifts settled (shifts_settled).
  mutable std::uint64_t settles_ = 0;
  // Counts the bytes read apart (bytes_read_apart).
  std::uint64_t read_apart_ = 0;
  // How many blocks the lists read again in part held, whose nodes the
  // parse's structure tree keeps in its memory until it is made again.
  mutable std::size_t structure_left_ = 0;
  std::optional<Applied> last_applied_;
  // The last few stretches replaced, oldest first (applied_since).
  std::vector<Applied> recent_applied_;
  // The places of the empty paragraphs of the list last spliced whole, in
  // order (see the contract above).
  std::vector<std::size_t> empty_places_;
  // Counts the changes of the text.
  std::uint64_t text_changes_ = 0;
  std::uint64_t stamp_ = 0;
  // The hash states of the table last hashed by replace_in_table, after
  // every kHashStride bytes of its source: the next change of that table
  // hashes it again only from the change on (while nothing else changed the
  // text in between).
  static constexpr std::size_t kHashStride = 4096;
  struct TableHashStates {
    std::size_t start = 0;
    std::uint64_t text_changes = 0;
    std::vector<std::uint64_t> states;  // states[k]: after the first k * kHashStride bytes
  };
  std::optional<TableHashStates> table_hash_states_;
};

class DocumentSource::WritableCopy {
 public:
  WritableCopy(std::shared_ptr<const std::string> from, std::uint64_t stamp)
      : from_(std::move(from)), stamp_(stamp) {}
  // Makes the copy, unless it was taken or let go of first; it stops early
  // when `stop` is requested or the copy is let go of meanwhile.
  void make(std::stop_token stop = {});

 private:
  friend class DocumentSource;
  // The copy made (none when it was not, or was stopped): the source takes
  // it and makes none here after. Waits for one being made.
  std::shared_ptr<std::string> take();

  // Never changed: the source holds it shared until it takes the copy.
  const std::shared_ptr<const std::string> from_;
  const std::uint64_t stamp_;
  std::atomic<bool> dropped_ = false;
  std::mutex mutex_;
  bool taken_ = false;
  std::shared_ptr<std::string> made_;
};

}  // namespace nuv::editor_app
