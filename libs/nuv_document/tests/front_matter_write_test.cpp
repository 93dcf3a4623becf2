// Rewriting a document's front matter: the exact bytes for a table of
// sources and records, the same bytes as a plain line-by-line rewrite for
// generated front matters and long bodies, and what stays when the record
// empties.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "front_matter_cases.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"

namespace nuv_document::source_document {
namespace {

const char* const kExpected[] = {
#include "front_matter_expected.inc"
};

TEST(FrontMatterReplace, TableOfSourcesAndRecords) {
  const auto& sources = front_matter_cases::sources();
  const auto& records = front_matter_cases::records();
  ASSERT_EQ(std::size(kExpected), sources.size() * records.size());
  std::size_t i = 0;
  for (const auto& s : sources) {
    for (const auto& r : records) {
      EXPECT_EQ(replace_front_matter(s.text, r.record), kExpected[i]) << s.name << " / " << r.name;
      ++i;
    }
  }
}

// The rewrite written out line by line: every managed line is read on its
// own to learn whether the reader takes it, and the text is copied in pieces.
std::string plain_replace_front_matter(std::string_view source, const FrontMatter& fm) {
  auto is_managed = [](std::string_view key) {
    for (std::string_view k : {"comment", "revision", "revision_v2", "font_family", "base_font_size",
                               "style_preset", "style_snapshot"})
      if (k == key) return true;
    return false;
  };
  auto trim = [](std::string_view s) {
    // Only ASCII white space in the generated lines below.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  auto is_read = [](std::string_view line) {
    std::string alone = "---\n";
    alone.append(line).append("\n---\n");
    auto read = split_front_matter(alone).front_matter;
    if (!read) return false;
    if (!read->comments.empty() || !read->revisions.empty() || read->font_family || read->base_font_size) return true;
    for (const FrontMatterField& f : read->fields)
      if (f.key == "style_preset" || f.key == "style_snapshot") return true;
    return false;
  };
  std::string le = source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  auto range = front_matter_range(source);
  std::string out;
  if (range) {
    std::string_view content = source.substr(range->content_start, range->content_end - range->content_start);
    std::string copied;
    std::size_t at = 0;
    while (at < content.size()) {
      std::size_t nl = content.find('\n', at);
      std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
      std::string_view line = content.substr(at, next - at);
      std::string_view bare = line;
      while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
      std::size_t colon = bare.find(':');
      if (!(colon != std::string_view::npos && is_managed(trim(bare.substr(0, colon))) && is_read(bare)))
        copied.append(line);
      at = next;
    }
    std::size_t open = range->content_start >= 5 && source.substr(range->content_start - 5, 5) == "---\r\n" ? 5 : 4;
    out.append(source.substr(0, range->content_start - open)).append("---").append(le).append(copied);
    if (!copied.empty() && !copied.ends_with(le)) out.append(le);
    out.append(write_front_matter_fields(fm, le)).append("---").append(source.substr(range->content_end + 3));
    return out;
  }
  if (fm.empty()) return std::string(source);
  out.append("---").append(le);
  for (const FrontMatterField& f : fm.fields)
    if (!is_managed(f.key)) out.append(f.key).append(": ").append(f.value).append(le);
  out.append(write_front_matter_fields(fm, le)).append("---").append(le).append(le).append(source);
  return out;
}

// Generated blocks of managed and other lines, bodies with either line
// ending, records of every kind: the rewrite gives the plain rewrite's bytes.
TEST(FrontMatterReplace, SameBytesAsPlainRewriteForGeneratedBlocks) {
  const std::vector<std::string> pieces = {"1", "+2", "-3", "x", "", " ", "A", "\\|", "\\\\", "\\", "|",
                                           "inserted", "deleted", "modified", "Deleted", "t\\n", "\"", "12.5",
                                           "inf", "nan", "1e3", "18446744073709551616"};
  const std::vector<std::string> keys = {"comment", "revision", "revision_v2", "font_family", "base_font_size",
                                         "style_preset", "style_snapshot", "title", " comment ", "Comment", ""};
  std::mt19937 rng(52);
  auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
  auto value = [&] {
    std::string v;
    std::size_t parts = rng() % 6;
    for (std::size_t i = 0; i < parts; ++i) {
      if (i) v += rng() % 4 ? "|" : "\\|";
      v += pick(pieces);
    }
    if (rng() % 6 == 0) v = "\"" + v + "\"";
    return v;
  };
  for (int round = 0; round < 400; ++round) {
    std::string le = round % 3 == 0 ? "\r\n" : "\n";
    std::string source;
    if (round % 7 != 0) {
      source = "---" + le;
      std::size_t lines = rng() % 8;
      for (std::size_t i = 0; i < lines; ++i) {
        if (rng() % 9 == 0) source += le;  // a blank line
        else if (rng() % 11 == 0) source += "no colon" + le;
        else source += pick(keys) + ":" + (rng() % 2 ? " " : "") + value() + le;
      }
      source += "---" + le;
    }
    source += "Body" + le + "\nLast" + (round % 5 == 0 ? "\r\n" : "\n");

    FrontMatter fm;
    for (std::size_t i = rng() % 3; i > 0; --i) fm.comments.push_back({value(), value(), rng() % 50});
    for (std::size_t i = rng() % 3; i > 0; --i)
      fm.revisions.push_back({value(), rng() % 2 ? std::optional<std::string>(value()) : std::nullopt, rng() % 9,
                              static_cast<RevisionKind>(rng() % 3)});
    for (std::size_t i = rng() % 3; i > 0; --i) fm.fields.push_back({pick(keys), value()});
    if (rng() % 3 == 0) fm.font_family = value();
    if (rng() % 3 == 0) fm.base_font_size = static_cast<float>(rng() % 400) / 8.0f;

    const std::string expected = plain_replace_front_matter(source, fm);
    EXPECT_EQ(replace_front_matter(source, fm), expected) << source;
    // The same as the bytes it changes, in place.
    const FrontMatterRewrite r = front_matter_rewrite(source, fm, document_line_ending(source));
    std::string rewritten = source;
    rewritten.replace(r.replaced.start, r.replaced.end - r.replaced.start, r.text);
    EXPECT_EQ(rewritten, expected) << source;
  }
}

// Escaping finds its characters in blocks of bytes: each one at every place
// of texts around the block sizes, next to plain bytes and to each other.
TEST(FrontMatterReplace, EscapesEveryCharacterAtEveryPlace) {
  auto plain_escape = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '\\') out += "\\\\";
      else if (c == '|') out += "\\|";
      else if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else out += c;
    }
    return out;
  };
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      for (char special : {'\\', '|', '\r', '\n'}) {
        std::string text(len, 'a');
        text[at] = special;
        if (at + 17 < len) text[at + 17] = '|';
        ASSERT_EQ(escape_field(text), plain_escape(text)) << len << " " << at;
        FrontMatter fm;
        fm.comments.push_back({"A", text, 1});
        ASSERT_EQ(replace_front_matter("B\n", fm), "---\ncomment: 1|A|" + plain_escape(text) + "\n---\n\nB\n");
      }
    }
  }
}

// The line ending is looked for while the body is copied: a single pair
// anywhere in a long body, also across the pieces it is copied in, turns
// every written line into CR LF; a carriage return alone does not.
TEST(FrontMatterReplace, LineEndingFoundAnywhereInALongBody) {
  FrontMatter fm;
  fm.comments.push_back({"Ann", "note", 2});
  std::string body;
  while (body.size() < 70000) body += "A line of the body.\n";
  const std::string block = "---\ntitle: T\ncomment: 1|A|b\n---\n";
  for (std::size_t piece = 4096; piece <= 65536; piece *= 2) {
    for (std::size_t at : {piece - 2, piece - 1, piece, piece + 1}) {
      for (std::string_view inserted : {"\r\n", "\r", "\r\r\n"}) {
        for (const std::string& front : {block, std::string()}) {
          // The tail that is copied starts at the closing line's break.
          std::size_t tail_start = front.empty() ? 0 : front.size() - 1;
          std::string source = front + body;
          source.insert(tail_start + at, inserted);
          std::string expected = plain_replace_front_matter(source, fm);
          ASSERT_EQ(replace_front_matter(source, fm), expected) << piece << " " << at << " " << inserted.size();
        }
      }
    }
  }
  std::string ends_in_return = block + body + "\r";
  EXPECT_EQ(replace_front_matter(ends_in_return, fm), plain_replace_front_matter(ends_in_return, fm));
  EXPECT_EQ(replace_front_matter(block + body + "\r\n", fm),
            "---\r\ntitle: T\n\r\ncomment: 2|Ann|note\r\n---\n" + body + "\r\n");
}

// Settling every review entry of a document that had none keeps the block
// that the first entry added: an existing block is never taken away, even
// when nothing is left in it.
TEST(FrontMatterReplace, ABlockStaysWhenItsLastEntryGoes) {
  FrontMatter commented;
  commented.comments.push_back({"Ann", "Check this", 0});
  std::string with_comment = replace_front_matter("Body\n", commented);
  EXPECT_EQ(with_comment, "---\ncomment: 0|Ann|Check this\n---\n\nBody\n");
  EXPECT_EQ(replace_front_matter(with_comment, FrontMatter{}), "---\n---\n\nBody\n");
  EXPECT_EQ(replace_front_matter("---\r\ncomment: 0|Ann|x\r\n---\r\nBody\r\n", FrontMatter{}),
            "---\r\n---\r\nBody\r\n");
}

}  // namespace
}  // namespace nuv_document::source_document
