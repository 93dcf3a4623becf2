/*
 * Builds and reads clipboard items, packs text and its metadata into a JSON payload and unpacks it
 * again, turns an open target into a URI, and maps a pointer position to a window's resize edge.
 * The clipboard payload repeats the text, so that decoding can tell whether the metadata belongs
 * to the plain text offered with it. For open targets, has_scheme decides first whether the target
 * passes through unchanged; a path is made absolute, then normalized, then percent-encoded. No
 * function here keeps state between calls.
 */
#include "platform/ui/services.h"

#include "platform/json/json.h"
#include "platform/json/writer.h"

namespace platform::ui {

Clipboard::~Clipboard() = default;
Dialogs::~Dialogs() = default;
AssetSource::~AssetSource() = default;

ClipboardItem ClipboardItem::text(std::string t) { return {{ClipboardString{std::move(t), std::nullopt}}}; }

ClipboardItem ClipboardItem::text_with_metadata(std::string t, std::string metadata_json) {
  return {{ClipboardString{std::move(t), std::move(metadata_json)}}};
}

ClipboardItem ClipboardItem::image(std::string format, std::vector<uint8_t> bytes) {
  return {{ClipboardImage{std::move(format), std::move(bytes)}}};
}

std::optional<std::string> ClipboardItem::text() const {
  std::optional<std::string> out;
  for (auto& e : entries)
    if (auto* s = std::get_if<ClipboardString>(&e)) {
      // Created at the first text entry, so an item with only images gives nullopt while an empty
      // text entry gives an empty string. Several texts are joined without a separator.
      if (!out) out.emplace();
      *out += s->text;
    }
  return out;
}

// The first text entry settles the answer: if it carries no metadata, later text entries are not
// consulted.
std::optional<std::string> ClipboardItem::metadata() const {
  for (auto& e : entries)
    if (auto* s = std::get_if<ClipboardString>(&e)) return s->metadata;
  return std::nullopt;
}

std::string encode_clipboard_metadata(std::string_view text, std::string_view metadata_json) {
  namespace json = platform::json;
  // Metadata that is JSON is embedded as it is; anything else as a string.
  auto meta = json::parse(metadata_json);
  json::Writer w;
  w.begin_object().key("text").string(text).key("metadata");
  if (meta) w.value(*meta);
  else w.string(metadata_json);
  w.end_object();
  return w.take();
}

std::optional<std::string> decode_clipboard_metadata(std::string_view payload, std::string_view plain_text) {
  namespace json = platform::json;
  // Refusing repeated keys rules out a payload with two "text" values of which only one would be
  // compared below.
  auto doc = json::parse(payload, {.duplicates = json::Duplicates::Refuse});
  if (!doc || !doc->is_object()) return std::nullopt;
  const json::Value* text = doc->find("text");
  const json::Value* meta = doc->find("metadata");
  if (!text || !text->is_string() || !meta) return std::nullopt;
  if (text->as_string() != plain_text) return std::nullopt;
  return json::to_text(*meta);
}

namespace {

bool has_scheme(std::string_view t) {
  size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" style drive letters are paths
  for (size_t i = 0; i < colon; ++i) {
    char c = t[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

std::string percent_encode_path(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes must be unsigned here: a negative char would make `c >> 4` a negative index into `hex`.
  // A UTF-8 "é" (C3 A9) becomes "%C3%A9", and a literal '%' becomes "%25".
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Works on the text alone, without looking at the file system: "/a/./b/../c" gives "/a/c",
// repeated slashes collapse, and a ".." at the root is dropped.
std::string normalize(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> uri_for_open_target(std::string_view target, std::string_view base_folder) {
  if (target.empty() || target[0] == '-') return std::nullopt;
  if (has_scheme(target)) return std::string(target);
  std::string path = target[0] == '/' ? std::string(target) : std::string(base_folder) + "/" + std::string(target);
  return "file://" + percent_encode_path(normalize(path));
}

std::optional<ResizeEdge> resize_edge_at(Point p, Size size, float band) {
  if (p.x < 0 || p.y < 0 || p.x >= size.width || p.y >= size.height) return std::nullopt;
  bool left = p.x < band, right = p.x >= size.width - band;
  bool top = p.y < band, bottom = p.y >= size.height - band;
  // Corners go first because a corner point also satisfies both single-edge tests. In an 800x600
  // window with a band of 6, (797, 3) is TopRight and (797, 300) is Right.
  if (top && left) return ResizeEdge::TopLeft;
  if (top && right) return ResizeEdge::TopRight;
  if (bottom && left) return ResizeEdge::BottomLeft;
  if (bottom && right) return ResizeEdge::BottomRight;
  if (top) return ResizeEdge::Top;
  if (bottom) return ResizeEdge::Bottom;
  if (left) return ResizeEdge::Left;
  if (right) return ResizeEdge::Right;
  return std::nullopt;
}

}  // namespace platform::ui
