/*
 * Checks that a rewriter kept across many review actions produces, byte for byte, the text that a
 * whole front matter replacement gives. The tests hold two copies of a document, "fast" for the
 * rewriter and "whole" for the replacement, and put both through the same changes. They compare
 * after every action, so anything the rewriter remembers from one call is tried against the text
 * and lists of the next. The last test does the same with the lists taken from a review state.
 */
#include "review/front_matter_rewrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_document/source_edit.h"

namespace review {
namespace {

namespace nd = nuv_document;
using nd::FrontMatter;
using nd::FrontMatterComment;
using nd::FrontMatterRevision;
using nd::RevisionKind;

// The author travels in the record's extra field; left out, the revision has none.
FrontMatterRevision revision(std::uint64_t block, std::string text, std::optional<std::string> author = std::nullopt,
                             RevisionKind kind = RevisionKind::Modified) {
  return {.text = std::move(text), .extra = std::move(author), .block = block, .kind = kind};
}

// Review actions one after another, with edits of the text in between.
struct Step {
  std::function<void(FrontMatter&)> records;
  // Runs before the records change, once on either copy of the text, so it has to do the same to
  // both.
  std::function<void(std::string&)> edits;
};

// The steps depend on their order. Five revisions are added and the first is erased, so
// revisions[2] is then "Paragraph 3"; it gets a bar, a backslash, a line feed and a carriage
// return, which both writers must treat alike. The last step cuts six bytes, exactly the
// "Tail\r\n" that an earlier step appended.
std::vector<Step> steps() {
  auto keep = [](std::string&) {};
  // Used for a step that changes neither records nor text: a repeated rewrite must leave the
  // document as it is.
  auto same = [](FrontMatter&) {};
  return {
      {[](FrontMatter& fm) {
         for (int i = 0; i < 5; ++i)
           fm.revisions.push_back(revision(i, "nuv-block:left|Paragraph " + std::to_string(i)));
       },
       keep},
      {[](FrontMatter& fm) { fm.revisions.erase(fm.revisions.begin()); }, keep},
      {[](FrontMatter& fm) { fm.revisions[2].text = "nuv-block:center|A|b\\c\nd\re"; }, keep},
      {[](FrontMatter& fm) { fm.revisions.push_back(revision(9, "new", "Ann", RevisionKind::Inserted)); }, keep},
      {[](FrontMatter& fm) { fm.comments.push_back({.author = "Bo", .text = "Look | here", .block = 2}); }, keep},
      {[](FrontMatter& fm) { fm.revisions.erase(fm.revisions.end() - 1); }, keep},
      {same, keep},
      // The body gains a carriage return and line feed pair: the whole
      // document is written with pairs from then on.
      {[](FrontMatter& fm) { fm.revisions.erase(fm.revisions.begin() + 1); },
       [](std::string& s) { s += "Tail\r\n"; }},
      {[](FrontMatter& fm) { fm.comments.clear(); }, keep},
      // A line the writer does not own changes without changing the length.
      {[](FrontMatter& fm) { fm.revisions.pop_back(); },
       [](std::string& s) {
         // "title: " is seven characters long, so at + 7 is the value, and "T" becomes "U". A
         // source without that line is left alone.
         if (auto at = s.find("title: T"); at != std::string::npos) s[at + 7] = 'U';
       }},
      {[](FrontMatter& fm) { fm.font_family = "Serif"; }, keep},
      {[](FrontMatter& fm) { fm.revisions.push_back(revision(1, "again")); }, keep},
      // A comment the reader would not take stays a line of its own.
      {[](FrontMatter& fm) { fm.comments.push_back({.author = " ", .text = "x", .block = 0}); }, keep},
      {[](FrontMatter& fm) { fm.comments.clear(); }, keep},
      {[](FrontMatter& fm) {
         // The comments are already gone, so this empties what the steps have put into the record
         // and tests the way back from a full list to none.
         fm.revisions.clear();
         fm.font_family.reset();
       },
       keep},
      {[](FrontMatter& fm) { fm.revisions.push_back(revision(0, "last")); },
       [](std::string& s) { s.erase(s.size() - 6); }},
  };
}

TEST(FrontMatterRewriter, WritesWhatTheWholeRewriteWritesAfterEveryAction) {
  struct Source {
    const char* name;
    std::string text;
  };
  // The sources differ in line endings, in a leading byte-order mark and in where the front matter
  // ends or whether there is any. Some already hold comment or revision lines although the record
  // starts without them.
  const std::vector<Source> sources = {
      {"line feeds", "---\ntitle: T\n---\nBody\n\nMore\n"},
      {"pairs", "---\r\ntitle: T\r\n---\r\nBody\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF---\ntitle: T\n---\nBody\n"},
      {"no front matter", "Body\n"},
      {"pair only in the body", "---\ntitle: T\n---\nBody\r\n"},
      {"managed lines among others",
       "---\ncomment: 0|Al|old\ntitle: T\nrevision: 1|deleted|gone\nstyle_preset: warm\nfont_family: \"Old\"\nx: 1\n---\nB\n"},
      {"closing line at the end", "---\ntitle: T\n---"},
      {"block without a line break before the dashes", "---\ntitle: T\nrevision: 0|modified|z\n---\nB\n"},
  };
  for (const Source& source : sources) {
    // A new rewriter for each source, so nothing is carried over from another document, but the
    // same one through all the steps.
    FrontMatterRewriter rewriter;
    FrontMatter fm;
    // The name is a C string; wrapping the literal in std::string compares the characters, not the
    // pointers.
    if (source.name == std::string("managed lines among others")) fm.fields.push_back({"style_preset", "warm"});
    std::string fast = source.text;
    std::string whole = source.text;
    int n = 0;
    for (const Step& step : steps()) {
      step.edits(fast);
      step.edits(whole);
      step.records(fm);
      rewriter.rewrite(fast, fm);
      whole = nd::source_document::replace_front_matter(whole, fm);
      // Stops at the first difference, because later steps build on both texts and would fail for
      // the same reason.
      ASSERT_EQ(fast, whole) << source.name << ", step " << n;
      ++n;
    }
  }
}

TEST(FrontMatterRewriter, ManyActionsOnALargeListMatchTheWholeRewrite) {
  FrontMatter fm;
  // Every third revision is by "Ann", 67 of the 200. The others get an author that is present but
  // empty, which is not the same as having none.
  for (int i = 0; i < 200; ++i)
    fm.revisions.push_back(revision(i, "nuv-block:left|Text " + std::to_string(i), i % 3 == 0 ? "Ann" : ""));
  std::string fast = "---\ntitle: Big\n---\n" + std::string(5000, 'a') + "\n";
  std::string whole = fast;
  FrontMatterRewriter rewriter;
  rewriter.rewrite(fast, fm);
  whole = nd::source_document::replace_front_matter(whole, fm);
  ASSERT_EQ(fast, whole);
  // Settle from the front, the back and the middle in turn, with an edit now and then.
  for (std::size_t k = 0; !fm.revisions.empty(); ++k) {
    // With 200 entries the first rounds remove index 0, then 198 of the remaining 199, then 99 of
    // 198. When a single entry is left, all three choices give 0. One entry goes per round, so the
    // loop ends after 200.
    std::size_t at = k % 3 == 0 ? 0 : k % 3 == 1 ? fm.revisions.size() - 1 : fm.revisions.size() / 2;
    fm.revisions.erase(fm.revisions.begin() + static_cast<std::ptrdiff_t>(at));
    // Changes the first entry in the same round as a removal elsewhere or at the front, so one
    // rewrite has to take in both. In round 0 the new first entry goes from block 1 to 2.
    if (k % 17 == 0 && !fm.revisions.empty()) fm.revisions.front().block += 1;
    rewriter.rewrite(fast, fm);
    whole = nd::source_document::replace_front_matter(whole, fm);
    ASSERT_EQ(fast, whole) << "action " << k;
  }
}


// The window's form: its record's other fields and the review state's lists.
TEST(FrontMatterRewriter, ReviewStateListsMatchTheWholeRewrite) {
  FrontMatter others;
  others.fields = {{"title", "T"}, {"style_preset", "warm"}};
  // Must not show up in the output: the review state's list takes the place of the record's. If
  // the rewriter used this one, the first comparison would fail.
  others.revisions.push_back(revision(7, "stale list of the record"));
  ReviewState state;
  auto change = [](std::size_t block, std::string original, std::optional<std::string> author = std::nullopt) {
    return TrackedChange{.original = std::move(original), .author = std::move(author), .block = block,
                         .kind = TrackedChangeKind::Modified};
  };
  // Run in order on the shared state, so later actions rely on earlier ones: the entries they
  // index must still be there.
  const std::vector<std::function<void()>> actions = {
      [&] {
        for (std::size_t i = 0; i < 8; ++i) state.changes.push_back(change(i, "nuv-block:left|P" + std::to_string(i)));
      },
      [&] { state.changes.erase(state.changes.begin()); },
      [&] { state.comments.push_back({"Ann", "Why | so?", 2}); },
      [&] {
        // The changes are for blocks 1 to 7 by now, so this removes the one for block 4. Moving
        // the comment in the same action makes both lists differ in a single rewrite.
        state.changes.erase(state.changes.begin() + 3);
        state.comments[0].block = 1;
      },
      [&] { state.changes[0].author = "Bo"; },
      [&] { state.changes[1].kind = TrackedChangeKind::Inserted; },
      [&] { state.shift_block_refs_after_insertion(0); },
      [&] { state.changes.clear(); },
      [&] { state.comments.clear(); },
  };
  std::string fast = "---\ntitle: T\n---\nBody\n";
  std::string whole = fast;
  FrontMatterRewriter rewriter;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    actions[i]();
    rewriter.rewrite(fast, others, state);
    // The expected text comes from a fresh copy of the record with both lists replaced from the
    // state, so nothing from an earlier action lingers in it.
    FrontMatter fm = others;
    fm.comments = front_matter_comments(state.comments);
    fm.revisions = front_matter_revisions(state.changes);
    whole = nd::source_document::replace_front_matter(whole, fm);
    ASSERT_EQ(fast, whole) << "action " << i;
  }
}

}  // namespace
}  // namespace review
