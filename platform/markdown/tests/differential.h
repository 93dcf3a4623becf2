// Differential testing against two independent parsers: generated snippets
// are rendered by this parser, cmark-gfm and md4c; where the two judges agree
// and this parser does not, the snippet is a suspect, unless it touches one of
// the rules that changed between the judges' version of CommonMark and ours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/markdown.h"
#include "platform/markdown/tests/peers.h"

namespace platform::markdown::testing {

enum class Flavour { kCommonMark, kGfm };

inline Options options_of(Flavour f) { return f == Flavour::kGfm ? (kTables | kStrikethrough | kTaskLists) : kPlain; }

// The three renderers write the same document with small differences of
// layout and of the markup of task markers; these are taken out before
// comparing.
inline std::string normalize_html(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    // Line feeds next to tags are layout.
    if (c == '\n' && ((i > 0 && html[i - 1] == '>') || (i + 1 < html.size() && html[i + 1] == '<'))) continue;
    out += c;
  }
  // Task markers: every writer spells the checkbox its own way.
  auto replace_tag = [&](std::string_view head, std::string_view checked_word, std::string_view with_checked,
                         std::string_view without) {
    std::string r;
    std::size_t pos = 0;
    while (true) {
      const std::size_t at = out.find(head, pos);
      if (at == std::string::npos) break;
      const std::size_t close = out.find('>', at);
      if (close == std::string::npos) break;
      r.append(out, pos, at - pos);
      const std::string_view tag(out.data() + at, close + 1 - at);
      r += tag.find(checked_word) != std::string_view::npos ? with_checked : without;
      pos = close + 1;
      if (pos < out.size() && out[pos] == ' ') ++pos;
    }
    r.append(out, pos, std::string::npos);
    out = std::move(r);
  };
  replace_tag("<input", "checked", "[x]", "[ ]");
  // A loose item's checkbox: this renderer writes it inside the paragraph,
  // as the flavour's own site does; the judges write it before.
  for (std::string_view mark : {std::string_view("[x]"), std::string_view("[ ]")}) {
    const std::string from = std::string(mark) + "<p>";
    const std::string to = "<p>" + std::string(mark);
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  }
  // md4c marks the items of task lists with a class.
  std::string r;
  const std::string_view item = "<li class=\"task-list-item\">";
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = out.find(item, pos);
    if (at == std::string::npos) break;
    r.append(out, pos, at - pos);
    r += "<li>";
    pos = at + item.size();
  }
  r.append(out, pos, std::string::npos);
  return r;
}

inline std::string judge_cmark(std::string_view text, Flavour f) {
  return normalize_html(cmark_gfm_html(text, f == Flavour::kGfm));
}

inline std::string judge_md4c(std::string_view text, Flavour f) {
  const unsigned flags = f == Flavour::kGfm
                             ? (MD_DIALECT_COMMONMARK | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS)
                             : MD_DIALECT_COMMONMARK;
  return normalize_html(md4c_html(text, flags));
}

inline std::string ours(std::string_view text, Flavour f) { return normalize_html(render_html(text, options_of(f))); }

// Rules in which the judges follow an older CommonMark (0.29 and 0.30) or a
// known flavour quirk, each with the inputs it can touch. A suspect that
// touches one of them is not reported. Reviewed case by case; keep short.
struct KnownChange {
  const char* rule;
  bool (*touches)(std::string_view text, Flavour f);
};

inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

inline const std::vector<KnownChange>& known_changes() {
  static const std::vector<KnownChange> kChanges = {
      {"0.31: HTML comments follow the HTML standard (\"<!-->\" and \"<!--->\" are comments, \"--\" may occur "
       "inside)",
       [](std::string_view t, Flavour) { return contains_any(t, {"<!--"}); }},
      {"0.31: \"search\" joins the block tags; 0.30: \"textarea\" joins the raw-text tags",
       [](std::string_view t, Flavour) {
         // Tag names in any letter case.
         std::string lower(t);
         for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
         return contains_any(lower, {"<search", "</search", "<textarea", "</textarea"});
       }},
      {"0.31: Unicode symbols count as punctuation for emphasis flanking",
       [](std::string_view t, Flavour) {
         for (unsigned char c : t) {
           if (c >= 0x80) return true;
         }
         return false;
       }},
      {"0.30: a declaration starts with \"<!\" and any ASCII letter (0.29: an upper-case letter)",
       [](std::string_view t, Flavour) {
         for (std::size_t i = t.find("<!"); i != std::string_view::npos; i = t.find("<!", i + 1)) {
           if (i + 2 < t.size() && t[i + 2] >= 'a' && t[i + 2] <= 'z') return true;
         }
         return false;
       }},
      {"0.31: inside a tag only spaces, tabs and one line ending separate (0.30: also a vertical tab or a form "
       "feed)",
       [](std::string_view t, Flavour) {
         return t.find('<') != std::string_view::npos &&
                (t.find('\v') != std::string_view::npos || t.find('\f') != std::string_view::npos);
       }},
      {"deliberate: HTML block lines are their raw source, so a tab partly taken by a container stays a tab",
       [](std::string_view t, Flavour) { return t.find('\t') != std::string_view::npos && t.find('<') != std::string_view::npos; }},
      {"deliberate: a task marker needs nothing after it on its line (\"- [ ]\" is an empty task)",
       [](std::string_view t, Flavour f) {
         if (f != Flavour::kGfm) return false;
         for (std::size_t at = t.find(']'); at != std::string_view::npos; at = t.find(']', at + 1)) {
           if (at < 2 || t[at - 2] != '[') continue;
           std::size_t k = at + 1;
           while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
           if (k >= t.size() || t[k] == '\n' || t[k] == '\r') return true;
         }
         return false;
       }},
      {"deliberate: one tilde on each side never strikes through (the judges' flavour accepts it)",
       [](std::string_view t, Flavour f) {
         if (f != Flavour::kGfm) return false;
         for (std::size_t i = 0; i < t.size(); ++i) {
           if (t[i] == '~' && (i == 0 || t[i - 1] != '~') && (i + 1 >= t.size() || t[i + 1] != '~')) return true;
         }
         return false;
       }},
      {"judges' quirk: a \"_\" or \"*\" run that can both open and close, right after tildes, is matched "
       "against the rule of three (md4c never applies the rule there, cmark-gfm not after a strikethrough run; "
       "cmark in plain CommonMark does)",
       [](std::string_view t, Flavour f) {
         if (f != Flavour::kGfm) return false;
         for (std::size_t i = 1; i < t.size(); ++i) {
           if (t[i - 1] == '~' && (t[i] == '_' || t[i] == '*')) return true;
         }
         return false;
       }},
  };
  return kChanges;
}

inline const char* known_change_for(std::string_view text, Flavour f) {
  for (const KnownChange& k : known_changes()) {
    if (k.touches(text, f)) return k.rule;
  }
  return nullptr;
}

// A snippet is a suspect when both judges write the same and this parser
// writes something else.
inline bool suspect(std::string_view text, Flavour f) {
  const std::string a = judge_cmark(text, f);
  if (a == ours(text, f)) return false;
  return a == judge_md4c(text, f);
}

// Shrinks a suspect to a smaller one that is still a suspect: drops lines,
// then single characters, while the judges still agree against us.
inline std::string minimize(std::string text, Flavour f) {
  bool progress = true;
  while (progress) {
    progress = false;
    for (std::size_t cut = 0; cut < text.size();) {
      const std::size_t nl = text.find('\n', cut);
      const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
      std::string shorter = text.substr(0, cut) + text.substr(end);
      if (shorter.size() < text.size() && suspect(shorter, f) && !known_change_for(shorter, f)) {
        text = std::move(shorter);
        progress = true;
      } else {
        cut = end;
      }
    }
    for (std::size_t i = 0; i < text.size();) {
      std::string shorter = text.substr(0, i) + text.substr(i + 1);
      if (suspect(shorter, f) && !known_change_for(shorter, f)) {
        text = std::move(shorter);
        progress = true;
      } else {
        ++i;
      }
    }
  }
  return text;
}

// Deterministic snippets built from pieces of every block and inline syntax,
// with mixed line endings and indentation.
class SnippetGenerator {
 public:
  explicit SnippetGenerator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::string next(Flavour f) {
    static constexpr std::string_view kLeads[] = {
        "", "", "", "", " ", "  ", "   ", "    ", "     ", "\t", " \t", "> ", ">", "> > ", "- ", "* ", "+ ",
        "1. ", "2) ", "10. ", "-  ", "1.  ", "-     ", ">     ", "- > ", "> - ", "  - ", "# ", "## ", "#",
        "```", "~~~", "``` x", "<div>", "<span>", "<img src=\"x\">", "</p>", "<pre>", "<?x ?>", "[a]: /u",
        "[a]:\n/u", "[b]: /v 't'"};
    static constexpr std::string_view kBodies[] = {
        "a", "b c", "foo", "***", "---", "===", "- -", "* * *", "-", "=", "*a*", "_a_", "**a**", "__a__",
        "*a **b** c*", "a*b*c", "a_b_c", "`c`", "``c``", "` a `", "[a]", "[a][]", "[a](/x)", "[x](/y 'z')",
        "![i](/s)", "[a]: /u", "<http://a.b>", "<a@b.c>", "&amp;", "&copy;", "&#35;", "\\*", "\\", "a\\",
        "a  ", "<b>x</b>", "<a href=\"x\">", "x <span>", "[", "]", "(", ")", "!", "*", "_", "`", "<", "&",
        "1. x", "- x", "> x", "    x", "```", "~~~", "#", "# x #", "a |", "x\\|y"};
    static constexpr std::string_view kGfmBodies[] = {"| a | b |", "|-|-|", "| - | :-: |", "a | b",
                                                       "~~s~~", "~s~", "[ ] t", "[x] t", "- [ ] t",
                                                       "- [x]", "|a|", "|-|", "www.x.y"};
    static constexpr std::string_view kEnds[] = {"\n", "\n", "\n", "\n", "\r\n", "\n\n", "  \n", "\\\n", ""};
    std::string out;
    const std::size_t lines = 1 + below(6);
    for (std::size_t l = 0; l < lines; ++l) {
      out += pick(kLeads);
      const std::size_t pieces = below(4);
      for (std::size_t p = 0; p <= pieces; ++p) {
        if (f == Flavour::kGfm && below(3) == 0) {
          out += pick(kGfmBodies);
        } else {
          out += pick(kBodies);
        }
        if (below(3) == 0) out += ' ';
      }
      out += pick(kEnds);
    }
    return out;
  }

 private:
  std::uint64_t state_;
  std::uint64_t below(std::uint64_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % n;
  }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    return items[below(N)];
  }
};

}  // namespace platform::markdown::testing
