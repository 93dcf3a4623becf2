// The front-matter entries of the review lists, and whether a stored entry
// still says what a comment or change says; shared by the list update and
// the front-matter rewrite.
#pragma once

#include "nuv_document/block.h"
#include "review/review_state.h"

namespace review::entries {

inline nuv_document::RevisionKind revision_kind(TrackedChangeKind kind) {
  switch (kind) {
    case TrackedChangeKind::Inserted: return nuv_document::RevisionKind::Inserted;
    case TrackedChangeKind::Deleted: return nuv_document::RevisionKind::Deleted;
    case TrackedChangeKind::Modified: return nuv_document::RevisionKind::Modified;
  }
  return nuv_document::RevisionKind::Modified;
}

inline nuv_document::FrontMatterComment entry_of(const ReviewComment& c) {
  return {.author = c.author, .text = c.body, .block = c.block};
}
inline nuv_document::FrontMatterRevision entry_of(const TrackedChange& c) {
  return {.text = c.original, .extra = c.author, .block = c.block, .kind = revision_kind(c.kind)};
}
inline const nuv_document::FrontMatterComment& entry_of(const nuv_document::FrontMatterComment& c) { return c; }
inline const nuv_document::FrontMatterRevision& entry_of(const nuv_document::FrontMatterRevision& r) { return r; }

// The cheap fields first: most entries that differ differ there.
inline bool same_entry(const nuv_document::FrontMatterComment& stored, const ReviewComment& c) {
  return stored.block == c.block && stored.text.size() == c.body.size() && stored.author == c.author &&
         stored.text == c.body;
}
inline bool same_entry(const nuv_document::FrontMatterRevision& stored, const TrackedChange& c) {
  return stored.block == c.block && stored.kind == revision_kind(c.kind) && stored.text.size() == c.original.size() &&
         stored.extra == c.author && stored.text == c.original;
}
inline bool same_entry(const nuv_document::FrontMatterComment& stored, const nuv_document::FrontMatterComment& c) {
  return stored.block == c.block && stored.text.size() == c.text.size() && stored == c;
}
inline bool same_entry(const nuv_document::FrontMatterRevision& stored, const nuv_document::FrontMatterRevision& r) {
  return stored.block == r.block && stored.kind == r.kind && stored.text.size() == r.text.size() &&
         stored.extra == r.extra && stored.text == r.text;
}

}  // namespace review::entries
