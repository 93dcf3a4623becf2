// A compact text form of an event stream, for tests: one token per event.
#pragma once

#include <string>
#include <vector>

#include "platform/markdown/markdown.h"

namespace platform::markdown::testing {

// Turns an event stream into one line of text that a test can compare with a string literal. The
// dump function walks the events in order, separates their tokens with single spaces, and takes
// names from the two switch functions and escaped source text from the quoting helper. Start
// tokens carry the payload and a byte range, while end tokens carry only the tag name. No state
// passes from one event to the next, so dumping events one at a time and joining the results with
// spaces gives the same string as dumping the whole list.
inline const char* tag_name(Tag tag) {
  switch (tag) {
    case Tag::kParagraph: return "p";
    case Tag::kHeading: return "h";
    case Tag::kBlockQuote: return "quote";
    case Tag::kCodeBlock: return "code";
    case Tag::kHtmlBlock: return "html";
    case Tag::kList: return "list";
    case Tag::kItem: return "item";
    case Tag::kFootnoteDefinition: return "fndef";
    case Tag::kTable: return "table";
    case Tag::kTableHead: return "head";
    case Tag::kTableRow: return "row";
    case Tag::kTableCell: return "cell";
    case Tag::kEmphasis: return "em";
    case Tag::kStrong: return "strong";
    case Tag::kStrikethrough: return "del";
    case Tag::kLink: return "a";
    case Tag::kImage: return "img";
    case Tag::kMetadataBlock: return "meta";
    case Tag::kSuperscript: return "sup";
    case Tag::kSubscript: return "sub";
  }
  // Reached only for a value outside the cases above. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point out a newly added tag.
  return "?";
}

inline const char* link_type_name(LinkType type) {
  switch (type) {
    case LinkType::kInline: return "inline";
    case LinkType::kReference: return "full";
    case LinkType::kCollapsed: return "collapsed";
    case LinkType::kShortcut: return "shortcut";
    case LinkType::kAutolink: return "auto";
    case LinkType::kEmail: return "email";
    case LinkType::kWiki: return "wiki";
  }
  return "?";
}

// Only LF and CR are escaped, which keeps a dump on one line. Quotes and backslashes pass through
// unchanged, so the result is for comparing and cannot be parsed back without ambiguity.
inline std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// `events` is an EventList or a vector of events.
template <class Events>
std::string dump(const Events& events) {
  std::string out;
  for (const Event& e : events) {
    if (!out.empty()) out += ' ';
    // Half-open byte offsets into the source: in "- a\n- b\n" the second item is [4,8), starting
    // where the first one ends.
    const std::string range = "[" + std::to_string(e.start) + "," + std::to_string(e.end) + ")";
    switch (e.type) {
      case EventType::kStart:
        out += "<";
        out += tag_name(e.tag);
        if (e.tag == Tag::kHeading) out += std::to_string(e.level);
        if (e.tag == Tag::kCodeBlock) out += e.fenced ? ":fenced" + quoted(e.text) : ":indented";
        if (e.tag == Tag::kList) {
          // An ordered list shows its start number in place of a kind, so "3) x" begins with
          // "<list:3:tight" and a bullet list with "<list:bullet:tight".
          out += e.ordered ? ":" + std::to_string(e.number) : ":bullet";
          out += e.tight ? ":tight" : ":loose";
        }
        if (e.tag == Tag::kFootnoteDefinition) out += ":" + quoted(e.label);
        // For a block quote the text is its tag, as in "<quote:NOTE"; a quote without one prints
        // no suffix.
        if (e.tag == Tag::kBlockQuote && !e.text.empty()) out += ":" + std::string(e.text);
        if (e.tag == Tag::kLink || e.tag == Tag::kImage) {
          out += std::string(":") + link_type_name(e.link_type) + ":" + quoted(e.destination);
          if (!e.title.empty()) out += ":t=" + quoted(e.title);
          if (!e.label.empty()) out += ":l=" + quoted(e.label);
        }
        if (e.tag == Tag::kTable) {
          // One letter per column follows, so the delimiter row "|:-|-:|" gives ":LR" and a column
          // without alignment gives "-".
          out += ":";
          for (Alignment a : e.alignments) {
            out += a == Alignment::kLeft ? 'L' : a == Alignment::kCenter ? 'C' : a == Alignment::kRight ? 'R' : '-';
          }
        }
        if (!e.id.empty()) out += ":#" + std::string(e.id);
        if (!e.classes.empty()) out += ":." + std::string(e.classes);
        out += range;
        break;
      case EventType::kEnd:
        out += ">";
        out += tag_name(e.tag);
        break;
      case EventType::kText: out += quoted(e.text) + range; break;
      case EventType::kCode: out += "code" + quoted(e.text) + range; break;
      case EventType::kInlineMath: out += "math" + quoted(e.text) + range; break;
      case EventType::kDisplayMath: out += "dmath" + quoted(e.text) + range; break;
      case EventType::kHtml: out += "html" + quoted(e.text) + range; break;
      case EventType::kInlineHtml: out += "ihtml" + quoted(e.text) + range; break;
      case EventType::kFootnoteReference: out += "fn" + quoted(e.label) + range; break;
      case EventType::kSoftBreak: out += "soft" + range; break;
      case EventType::kHardBreak: out += "hard" + range; break;
      case EventType::kRule: out += "rule" + range; break;
      case EventType::kTaskMarker: out += std::string(e.checked ? "[x]" : "[ ]") + range; break;
    }
  }
  return out;
}

}  // namespace platform::markdown::testing
