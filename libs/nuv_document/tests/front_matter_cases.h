// Sources and records for the front-matter rewrite tests. The expected
// outputs of every source with every record are kept in
// front_matter_expected.inc, in the same order (source-major); they were
// written by the first implementation of the rewrite, so a faster one must
// give the same bytes.
#pragma once

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::front_matter_cases {

// Both views point at string literals, which live for the whole program, so no text is copied. A
// view made from a literal ends at its first NUL, so a text holding one would be cut short.
struct SourceCase {
  std::string_view name;
  std::string_view text;
};

// Each source is paired with each record, so position matters: with six records, source 1 and
// record 2 (both from 0) belong to expected output 6 * 1 + 2 = 8. Inserting, removing or
// reordering an entry here shifts the outputs of the sources after it.
inline const std::vector<SourceCase>& sources() {
  // Some literals are split right after a hex escape, because an escape takes in as many hex
  // digits as follow: "\xBF" joined to "Body" would swallow the B, and "\xA0" joined to "comment"
  // the c.
  static const std::vector<SourceCase> cases = {
      {"every managed key",
       "---\ntitle: T\ncomment: 1|Ann|old\nrevision: 2|deleted|gone\nrevision_v2: 3|modified|was|Bob\n"
       "font_family: \"Serif\"\nbase_font_size: 12\nstyle_preset: a\nstyle_snapshot: b\nnote without colon\n---\n"
       "Body\n\nMore body.\n"},
      {"every managed key, CRLF",
       "---\r\ntitle: T\r\ncomment: 1|Ann|old\r\nrevision: 2|deleted|gone\r\nrevision_v2: 3|modified|was|Bob\r\n"
       "font_family: \"Serif\"\r\nbase_font_size: 12\r\nstyle_preset: a\r\nstyle_snapshot: b\r\n---\r\nBody\r\n"},
      {"managed lines that do not read",
       "---\ncomment: 1|only two\ncomment: -1|A|t\ncomment: 2||t\ncomment: 2|A|  \nrevision: 1|bogus|x\n"
       "revision: 1|deleted|\nrevision_v2: 1|deleted|t\nrevision_v2: x|inserted|t|A\nbase_font_size: big\n"
       "base_font_size: inf\nbase_font_size: nan\nfont_family: \"\"\nfont_family:\ncomment: 99999999999999999999|A|t\n"
       "---\nBody\n"},
      {"keys that resemble managed ones",
       "---\nComment: 1|A|b\ncomments: 1|A|b\n comment : 4|A|B\n\t revision_v2\t:  5|inserted|a\\|b|  \n"
       "revision_v2: \"6|modified|q|R\"\ncomment: +7|A\\|B|c|d|e\n: empty key\n\nstyle_preset:\n"
       "font_family : Plain Name\nbase_font_size: +1.5\n---\nBody\n"},
      {"escapes in managed lines",
       "---\ncomment: 1|A\\\\|t\\nu\\r\\|v\nrevision: 2|inserted|a\\\\\\|b|c\nrevision_v2: 3|modified|x\\\\|\\|y|\n"
       "revision_v2: 4|deleted|\\|\n---\nBody\n"},
      {"unicode white space around keys and values",
       "---\n\xC2\xA0" "comment\xE2\x80\x83: 1|A|t\xC2\xA0\nrevision: 2|inserted|\xE3\x80\x80\n"
       "title: \xE2\x80\xA8x\n---\nBody\n"},
      {"no front matter", "Body line\n\nSecond paragraph.\n"},
      {"no front matter, CRLF", "Body line\r\n\r\nSecond paragraph.\r\n"},
      {"empty source", ""},
      {"byte-order mark before the block", "\xEF\xBB\xBF---\r\nx: 1\r\ncomment: 1|A|b\r\n---\r\nB\r\n"},
      {"byte-order mark, no block", "\xEF\xBB\xBF" "Body\n"},
      {"LF block, CRLF body", "---\ntitle: T\ncomment: 1|A|b\n---\nBody\r\nMore\r\n"},
      {"CRLF only at the very end", "---\ntitle: T\n---\nBody\nMore\r\n"},
      {"closing line with extra breaks", "---\ntitle: T\ncomment: 1|A|b\n---\r\r\nBody\n"},
      {"closing line at the end", "---\ntitle: T\ncomment: 1|A|b\n---"},
      {"empty block", "---\n---\nBody\n"},
      {"block of managed lines only", "---\ncomment: 1|A|b\nrevision: 2|deleted|x\n---\nBody\n"},
      {"blank lines in the block", "---\n\ntitle: T\n\ncomment: 1|A|b\n\n---\n\nBody\n"},
      {"line with a lone carriage return", "---\ntitle: a\rb\ncomment: 1|A|b\r\r\nz: 1\n---\nBody\n"},
      {"four dashes", "----\ntitle: T\n----\nBody\n"},
      {"unclosed block", "---\ntitle: T\ncomment: 1|A|b\n"},
      {"dashes with a trailing space", "---\ntitle: T\n--- \nBody\n---\n"},
  };
  return cases;
}

struct RecordCase {
  std::string_view name;
  FrontMatter record;
};

// The list is filled by a lambda that runs once, on the first call; later calls return the same
// vector. A new record adds one expected output to every source, not just one at the end.
inline const std::vector<RecordCase>& records() {
  static const std::vector<RecordCase> cases = [] {
    std::vector<RecordCase> out;
    out.push_back({"empty", FrontMatter{}});

    // The texts hold bars, backslashes and line breaks, which clash with a format that keeps an
    // entry on one line with its parts set apart by bars, as in "1|Ann|old".
    FrontMatter review;
    review.comments.push_back({"Ann", "a|b", 3});
    review.comments.push_back({"B\\o|b", "line\nnext\r\nend\\", 0});
    // The three revisions differ in their optional name: absent here, present with a bar in the
    // next, and present but empty in the last. Absent and empty are distinct states.
    review.revisions.push_back({"nuv-block:left|Paragraph *one*", std::nullopt, 5, RevisionKind::Modified});
    // The number is 2^64 - 1, the largest an unsigned 64-bit integer holds; it needs the unsigned
    // suffix because it does not fit a signed one.
    review.revisions.push_back({"gone", std::string("Reviewer|X"), 18446744073709551615ull, RevisionKind::Deleted});
    review.revisions.push_back({"new\n", std::string(""), 1, RevisionKind::Inserted});
    out.push_back({"comments and revisions", review});

    // Some fields use keys that the record also covers with members of its own: font_family is
    // empty as a field but set as a member, and a comment field stands beside an empty comments
    // list.
    FrontMatter keys;
    keys.fields.push_back({"title", "Kept title"});
    keys.fields.push_back({"style_snapshot", "{\"a\": 1}"});
    keys.fields.push_back({"comment", "1|Field|not written"});
    keys.fields.push_back({"style_preset", "warm"});
    keys.fields.push_back({"font_family", ""});
    // Quotes and a backslash matter here because the sources write this value between double
    // quotes.
    keys.font_family = "Fam \"Q\" \\ back";
    keys.base_font_size = 12.5f;
    out.push_back({"other keys, style and font", keys});

    FrontMatter sizes;
    // 0.1 has no exact binary form; the nearest float is about 0.10000000149, so the output
    // depends on whether the size is formatted as a float or widened first.
    sizes.base_font_size = 0.1f;
    sizes.font_family = "";
    out.push_back({"size with a long decimal form", sizes});

    FrontMatter odd;
    odd.base_font_size = std::numeric_limits<float>::infinity();
    out.push_back({"size that is not finite", odd});

    FrontMatter big;
    // Negative zero compares equal to zero, so only the written bytes can show whether the sign
    // was kept.
    big.base_font_size = -0.0f;
    big.comments.push_back({"", "", 7});
    out.push_back({"negative zero and empty texts", big});
    return out;
  }();
  return cases;
}

}  // namespace nuv_document::front_matter_cases
