// Construction, window settings and typography of a block editor.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <variant>

#include "block_editor/block_editor.h"
#include "block_editor/image_sources.h"
#include "export/image_sources.h"
#include "platform/base/percent.h"
#include "platform/http/http.h"
#include "platform/image/image.h"
#include "platform/svg/svg.h"

namespace block_editor {

namespace {

// Returns a view into the caller's bytes, so it lives no longer than they do; a text of nothing
// but white space gives an empty view. The casts are needed because isspace is undefined for a
// negative char.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// ---- Shared style ----

namespace {

// The style most recently assigned on this thread: editors built in a row
// for one document take the same one.
std::shared_ptr<const DocumentStyle>& last_shared_style() {
  // Starts as a default style rather than null, so SharedStyle's assignment can compare against it
  // without a test. Being per thread, it needs no lock.
  thread_local std::shared_ptr<const DocumentStyle> last = std::make_shared<const DocumentStyle>();
  return last;
}

}  // namespace

// Default-constructed holders on one thread all point at one default style, so building an editor
// allocates none of its own.
SharedStyle::SharedStyle() {
  thread_local const std::shared_ptr<const DocumentStyle> default_style = std::make_shared<const DocumentStyle>();
  p_ = default_style;
}

SharedStyle& SharedStyle::operator=(const DocumentStyle& style) {
  // The address test comes first to spare the full comparison when a style is assigned to its own
  // holder. An equal style keeps the object already held.
  if (p_ && (&*p_ == &style || *p_ == style)) return *this;
  std::shared_ptr<const DocumentStyle>& last = last_shared_style();
  // A new object is made only when the style differs from the last one: a hundred editors given
  // the same style in a row share one. Only the latest is remembered, so fresh holders given A, B
  // and A in turn lead to three objects.
  if (*last != style) last = std::make_shared<const DocumentStyle>(style);
  p_ = last;
  return *this;
}

// ---- Shared settings ----

SharedSettings::SharedSettings() {
  // Holds the thread's own reference to the empty record and gives it up when the thread ends;
  // holders that still use the record have counted themselves.
  struct Default {
    Held* held = new Held;
    ~Default() { release(held); }
  };
  thread_local const Default none;
  p_ = none.held;
  // Relaxed order is enough for taking a reference, because the record is already kept alive by
  // the one in none.
  p_->refs.fetch_add(1, std::memory_order_relaxed);
}

// Looks for an equal record among the eight recent ones, makes one if there is none, moves it to
// the front and swaps it in for the record held so far. Editors with equal settings thus tend to
// share one record.
void SharedSettings::adopt(const EditorSettings& settings) {
  // The records made or taken lately on this thread, the latest first: a
  // window that changes its editors one by one, setting after setting,
  // finds the record each step made for the editor before.
  struct Recent {
    std::array<Held*, 8> held{};
    ~Recent() {
      for (Held* h : held)
        if (h) release(h);
    }
  };
  thread_local Recent recent;
  auto& held = recent.held;
  size_t at = 0;
  // Equal, and with the folder spelt the same (equal folders may differ in
  // spelling, and an editor keeps the spelling it was given).
  auto same = [&](const Held* h) {
    if (!h || !(h->value == settings)) return false;
    const SharedFolder::Folder &a = h->value.document_folder.get(), &b = settings.document_folder.get();
    // The values are equal here, so if one folder is absent the other is too, and b is read only
    // when it is set. "docs//a" and "docs/a" are equal paths but differ in native(), so they get
    // separate records.
    return !a || a->native() == b->native();
  };
  while (at < held.size() && !same(held[at])) ++at;
  // Not found: the last slot, the one unused for longest, makes room. Releasing it gives up only
  // the list's reference, so editors that use the record keep it.
  if (at == held.size()) {
    at = held.size() - 1;
    if (held[at]) release(held[at]);
    held[at] = new Held{settings};
  }
  // Brings the found or new record to the front and keeps the others in order: A B C D with at = 2
  // becomes C A B D. This order is what makes the last slot the oldest.
  std::rotate(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(at),
              held.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  Held* taken = held.front();
  // Counts this holder on top of the list's own reference. p_ already points at the new record
  // when the old one is released.
  taken->refs.fetch_add(1, std::memory_order_relaxed);
  release(std::exchange(p_, taken));
}

const SharedFolder::Folder& SharedFolder::get() const {
  // The function returns a reference, so "no folder" needs an object that outlives the call.
  static const Folder none;
  return p_ ? *p_ : none;
}

const SharedFootnoteNumbers::Numbers& SharedFootnoteNumbers::empty_numbers() {
  static const Numbers none;
  return none;
}

SharedFolder& SharedFolder::operator=(const Folder& folder) {
  // No folder is kept as a null pointer and not as a pointer to an empty optional; the comparison
  // below relies on this when it dereferences twice.
  if (!folder) {
    p_.reset();
    return *this;
  }
  // Compares the spelling and not the path, so "a//b" does replace "a/b".
  if (p_ && (*p_)->native() == folder->native()) return *this;
  thread_local std::shared_ptr<const Folder> last;
  // An empty folder has returned above, so last is either null or holds a path.
  if (!last || (*last)->native() != folder->native()) last = std::make_shared<const Folder>(folder);
  p_ = last;
  return *this;
}

// ---- Page and style values ----

float page_width(const PaperSize& paper) {
  switch (paper.variant) {
    case 0: return 720;
    case 1:
    case 2: return 760;
    // The landscape widths come to about 1018.3 for A4, 983.5 for Letter and 1251.8 for Legal. A
    // variant above 6 falls to the default and takes the custom width like 6 does.
    case 3: return 720.0f * 297.0f / 210.0f;
    case 4: return 760.0f * 11.0f / 8.5f;
    case 5: return 760.0f * 14.0f / 8.5f;
    default: return paper.custom_width;
  }
}

float side_margins(const PageMargins& margins) {
  switch (margins.preset) {
    case 0: return 80;
    case 1: return 160;
    case 2: return 240;
    // The presets are totals for both sides, so the custom margins are added up: 50 left and 70
    // right give 120. A preset above 3 is treated the same way.
    default: return margins.left + margins.right;
  }
}

RoleTypography role_typography(const DocumentStyle& style, int role) {
  // Clamping before the cast keeps the value a real role: -1 becomes 0 (paragraph) and 12 becomes
  // 10 (table).
  const auto r = static_cast<document_style::StyleRole>(std::clamp(role, 0, 10));
  const document_style::RoleTypography t = document_style::role_typography(style, r);
  return RoleTypography{t.font_family,     t.font_size,     static_cast<int>(std::lround(t.font_weight)),
                        t.line_height,     t.spacing_before, t.spacing_after,
                        t.first_line_indent, t.italic};
}

// The three generic names match in any letter case and get one spelling, a blank name becomes
// "System", and other names are only trimmed: " SERIF " gives "Serif", " Georgia " gives
// "Georgia".
std::string canonical_font_family(std::string_view family) {
  const std::string_view t = trim(family);
  if (t.empty()) return "System";
  if (equals_ascii_nocase(t, "serif")) return "Serif";
  if (equals_ascii_nocase(t, "system")) return "System";
  if (equals_ascii_nocase(t, "monospace")) return "Monospace";
  return std::string(t);
}

// Maps the generic names to real fonts after canonical_font_family has settled their spelling, so
// "monospace" gives "Courier New" and a blank name "Arial". Other names pass through without a
// check that the font exists.
std::string resolve_font_family(std::string_view family) {
  std::string c = canonical_font_family(family);
  if (c == "Serif") return "Times New Roman";
  if (c == "Monospace") return "Courier New";
  if (c == "System") return "Arial";
  return c;
}

// Depends on the order of kind_index: indexes 0 to 13 show text. A kind inserted among them moves
// the limit.
bool shows_text(const nd::BlockType& type) { return kind_index(type) < 14; }

// Gives the role number that role_typography takes; a heading's level is its role. Kinds not
// listed, such as images and Mermaid diagrams, get the paragraph's typography.
int role_of(const nd::BlockType& type) {
  using K = nd::BlockType::Kind;
  switch (type.kind) {
    case K::Heading1: case K::Heading2: case K::Heading3: case K::Heading4: case K::Heading5: case K::Heading6:
      return type.heading_level();
    case K::BulletList: case K::OrderedList: case K::TaskList: return 8;
    case K::Blockquote: return 7;
    case K::FencedCodeBlock: case K::CodeBlock: return 9;
    case K::Table: return 10;
    default: return 0;
  }
}

// Looks without creating anything: a block that has no painted geometry yet gets the shared empty
// one.
const PaintedGeometry& BlockEditor::painted_or_none() const {
  static const PaintedGeometry kNone;
  const PaintedGeometry* g = parts_ ? parts_->painted.find() : nullptr;
  return g ? *g : kNone;
}

// ---- Construction ----

BlockEditor::BlockEditor(ui::Context<BlockEditor>& cx, nd::BlockType type, std::string body,
                         std::vector<nd::StyleRange> styles, bool dark_theme, PageMargins margins,
                         nd::BlockAlignment align, float base_size, std::string_view family, PaperSize paper,
                         bool build_table_cells)
    : block_type(std::move(type)),
      alignment(align == nd::BlockAlignment::None ? nd::BlockAlignment::Left : align),
      text(std::move(body)),
      ranges(std::move(styles)) {
  DocumentStyle style;
  style.font_family = std::string(family);
  style.base_font_size = base_size;
  EditorSettings s;
  s.dark = dark_theme;
  s.base_font_size = base_size;
  // The style above keeps the family as given, while this setting takes the canonical name:
  // "serif" stays in the one and becomes "Serif" in the other.
  s.font_family = canonical_font_family(family);
  s.paper_size = paper;
  s.page_margins = margins;
  s.document_style = style;
  settings_ = SharedSettings(s);
  finish_construction(cx, build_table_cells);
}

BlockEditor::BlockEditor(ui::Context<BlockEditor>& cx, const nd::BlockData& block, const BlockEditorSetup& setup)
    : block_type(block.block_type),
      alignment(block.alignment == nd::BlockAlignment::None ? nd::BlockAlignment::Left : block.alignment),
      text(block.text),
      ranges(block.ranges) {
  EditorSettings s;
  s.dark = setup.dark;
  s.paper_size = setup.paper;
  s.page_margins = setup.margins;
  s.footnote_numbers = setup.footnote_numbers;
  s.document_folder = setup.folder;
  s.mermaid_adapt_to_page = setup.mermaid_adapt_to_page;
  s.font_family = setup.style->font_family;
  // This size is already zoomed, 16 at zoom 1.5 being 24, whereas document_style stays unzoomed
  // and text_style() multiplies its values itself.
  s.base_font_size = setup.style->base_font_size * setup.zoom;
  s.document_style = setup.style;
  s.zoom = setup.zoom;
  settings_ = SharedSettings(s);
  // Must follow the set-up of text and ranges, as it shortens both when a code block ends in a
  // line feed.
  settle_code_line_end();
  finish_construction(cx, false);
}

// The last step of both constructors. It runs after settings_ is filled because the source editor
// is built with dark().
void BlockEditor::finish_construction(ui::Context<BlockEditor>& cx, bool build_table_cells) {
  focus_handle = ReservedFocus(cx.app().focus_id());
  using K = nd::BlockType::Kind;
  if (block_type.kind == K::Mermaid) {
    // The diagram source lives in its own editor; its events come back here.
    auto editor = cx.app().new_entity<::source_editor::MarkupEditor>([&](ui::Context<::source_editor::MarkupEditor>& c) {
      ::source_editor::MarkupEditor m(c, dark(), "Monospace");
      m.set_text(std::string(text), c);
      // Cmd/Ctrl+Space, Tab and Cmd/Ctrl+Enter (done) come to the block.
      m.set_suggestion_keys(true);
      return m;
    });
    mermaid().source_editor_subscription = cx.subscribe<::source_editor::MarkupEditorEvent>(
        editor, [](BlockEditor& e, const ui::Entity<::source_editor::MarkupEditor>&,
                   const ::source_editor::MarkupEditorEvent& event,
                   ui::Context<BlockEditor>& c) { e.on_source_editor_event(event, c); });
    mermaid().source_editor = std::move(editor);
  }
  if (build_table_cells && block_type.kind == K::Table) rebuild_table_cells(cx);
  // Loading here only asks for a picture; start_image_probe does the work and insists on this
  // state.
  if (block_type.kind == K::Image) image().image_state = ImageLoadState::Loading;
}

// Refused typing is passed on, a change is copied into the block and announced, and suggestion
// keys go to the completion list, except Done, which ends the editing.
void BlockEditor::on_source_editor_event(const ::source_editor::MarkupEditorEvent& event, ui::Context<BlockEditor>& cx) {
  using Ev = ::source_editor::MarkupEditorEvent;
  if (std::holds_alternative<Ev::EditRefused>(event.value)) {
    cx.emit(BlockEditorEvent{events::TypingRefused{}});
    return;
  }
  if (std::holds_alternative<Ev::Changed>(event.value)) {
    // Copied first, since the completion test and the emitted event below both read the block's
    // text.
    if (mermaid().source_editor) text = mermaid().source_editor->read(cx.app()).text();
    layout_cache.reset();
    // Every change takes a new number and holds the preview until 300 ms pass without another.
    // With changes 1 and 2 at 0 and 200 ms the hold ends at about 500 ms; a timer from change 1
    // that still wakes finds the number 2 and does nothing.
    const uint64_t generation = ++mermaid().mermaid_preview_generation;
    mermaid().mermaid_preview_hold = true;
    mermaid().mermaid_preview_timer =
        cx.spawn([generation](ui::WeakEntity<BlockEditor> self, ui::AsyncApp async) -> ui::Task<void> {
          co_await async.timer(std::chrono::milliseconds(300));
          self.update(async, [generation](BlockEditor& e, ui::Context<BlockEditor>& c) {
            if (e.mermaid().mermaid_preview_generation != generation) return;
            e.mermaid().mermaid_preview_hold = false;
            c.notify();
          });
        });
    // The list follows the text: shown again at once when the cursor has
    // completions, except after the change that accepted one.
    if (mermaid().source_completion_accepted == text) {
      handle_source_completion(::source_editor::SuggestionKey::Dismiss, cx);
    } else {
      handle_source_completion(::source_editor::SuggestionKey::Request, cx);
    }
    // The accepted text counts for one change only. If it stayed, typing back to the same text
    // later would dismiss the list instead of asking for it.
    mermaid().source_completion_accepted.reset();
    cx.emit(BlockEditorEvent{events::MermaidSourceChanged{std::string(text)}});
    cx.notify();
    return;
  }
  if (const auto* key = std::get_if<Ev::SuggestionKey>(&event.value)) {
    if (key->key != ::source_editor::SuggestionKey::Done) {
      handle_source_completion(key->key, cx);
      return;
    }
    mermaid().source_editing = false;
    mermaid().source_completion_open = false;
    cx.emit(BlockEditorEvent{events::MermaidEditFinished{}});
    cx.notify();
  }
}

void BlockEditor::store_highlight_spans(std::vector<HighlightSpan> spans, ui::Context<BlockEditor>& cx) {
  HighlightPart& h = highlighting();
  h.highlight_spans = std::move(spans);
  // Grows with every store, even of equal spans, so anything derived from an earlier set can be
  // told apart by its number.
  ++h.highlight_revision;
  cx.notify();
}

BlockEditor BlockEditor::new_with_child_rows(ui::Context<BlockEditor>& cx, nd::BlockType type, bool dark_theme,
                                             PageMargins margins, float base_size, std::string_view family,
                                             PaperSize paper, TableRows rows) {
  BlockEditor editor(cx, std::move(type), std::string(), {}, dark_theme, margins, nd::BlockAlignment::Left,
                     base_size, family, paper);
  // The finished rows go in after construction and replace any the constructor left; the block's
  // own text stays empty.
  editor.table().table_rows = std::move(rows);
  return editor;
}

void BlockEditor::apply_style_and_zoom(const DocumentStyle& style, float new_zoom, ui::Context<BlockEditor>& cx) {
  set_style_and_zoom(style, new_zoom);
  cx.notify();
}

void BlockEditor::set_style_and_zoom(const DocumentStyle& style, float new_zoom) {
  change_settings([&](EditorSettings& s) {
    s.font_family = style.font_family;
    s.base_font_size = style.base_font_size * new_zoom;
    s.document_style = style;
    s.zoom = new_zoom;
  });
}

// Returns false when the four values it would write are already in place. It does not notify, so
// after true the repaint is up to the caller; apply_style_and_zoom is the form that notifies.
bool BlockEditor::set_style_and_zoom(const SharedStyle& style, float new_zoom) {
  // Computed as it is stored, unzoomed size times zoom, so an unchanged style and zoom give an
  // equal float and the exact comparison holds.
  const float size = style->base_font_size * new_zoom;
  if (zoom() == new_zoom && base_font_size() == size && document_style() == style &&
      font_family() == style->font_family)
    return false;
  change_settings([&](EditorSettings& s) {
    s.font_family = style->font_family;
    s.base_font_size = size;
    s.document_style = style;
    s.zoom = new_zoom;
  });
  return true;
}

void BlockEditor::set_footnote_numbers(std::map<std::string, uint64_t> numbers, ui::Context<BlockEditor>& cx) {
  // Compares before wrapping, so equal numbers cost no new shared object.
  if (footnote_numbers() == numbers) return;
  set_footnote_numbers(SharedFootnoteNumbers(std::move(numbers)), cx);
}

void BlockEditor::set_footnote_numbers(SharedFootnoteNumbers numbers, ui::Context<BlockEditor>& cx) {
  // Has to be worked out before the numbers are moved into the settings. Equal numbers are still
  // stored, which lets editors share the object they are given; only the layout reset and the
  // repaint are skipped.
  const bool same = numbers == footnote_numbers();
  change_settings([&](EditorSettings& s) { s.footnote_numbers = std::move(numbers); });
  if (same) return;
  layout_cache.reset();
  cx.notify();
}

void BlockEditor::set_read_only(bool flag, ui::Context<BlockEditor>& cx) {
  if (flag == read_only) return;
  read_only = flag;
  set_marked_range(std::nullopt);
  layout_cache.reset();
  // table_if_any looks without creating a table part. The cells, like the source editor below, are
  // inputs with a flag of their own and would go on accepting typing if it were not passed on.
  if (TablePart* t = table_if_any())
    for (auto& row : t->table_rows)
      for (auto& cell : row)
        cell.update(cx.app(), [flag](text_input::TextInput& input, ui::Context<text_input::TextInput>& c) {
          input.set_read_only(flag, c);
        });
  if (has_source_editor())
    mermaid().source_editor->update(
        cx.app(), [flag](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& c) {
          m.set_read_only(flag, c);
        });
  cx.notify();
}

void BlockEditor::set_reading_presentation(bool flag, ui::Context<BlockEditor>& cx) {
  if (flag == reading_presentation) return;
  reading_presentation = flag;
  layout_cache.reset();
  cx.notify();
}

void BlockEditor::set_document_folder(std::optional<std::filesystem::path> folder, ui::Context<BlockEditor>& cx) {
  // path equality compares component by component ("a//b" equals "a/b").
  if (folder == document_folder()) return;
  change_settings([&](EditorSettings& s) { s.document_folder = folder; });
  // The probe resolves local sources against this folder, so a new folder may lead an image to
  // another file.
  if (block_type.kind == nd::BlockType::Kind::Image) reload_image(cx);
}

// Returns the image to the state start_image_probe needs: Loading and no task. Raising the
// generation makes a probe still under way discard its result, and clearing the rest keeps the old
// picture's size or failure from showing meanwhile.
void BlockEditor::reload_image(ui::Context<BlockEditor>& cx) {
  image().image_state = ImageLoadState::Loading;
  image().image_size.reset();
  image().embedded_image.reset();
  image().image_probe_task.reset();
  image().failure_reason.reset();
  image().picture_file.reset();
  ++image().image_load_generation;
  cx.notify();
}

namespace {

// Fetches a remote picture within the HTTP client's time and size limits;
// only bytes that are a raster image or SVG are kept.
void fetch_remote_image(const std::string& url, std::optional<std::pair<float, float>>& size,
                        std::optional<ui::ImageSource>& picture) {
  platform::http::ClientOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.timeout = std::chrono::seconds(20);
  options.redirects = platform::http::Redirects::Limit;
  options.max_redirects = 5;
  const platform::http::Client client(options);
  platform::http::BodyLimit limit;
  // One limit serves both for the length the server announces and for the bytes really read, as a
  // response may come without a length.
  limit.max_announced = limit.max_read = kMaxRemoteImageBytes;
  auto response = client.send(platform::http::Request{.url = url}, limit);
  // On failure size and picture stay as the caller passed them, here empty, and the probe takes a
  // missing picture as a failed load.
  if (!response || response->status != 200 || response->body.empty()) return;
  std::string& body = response->body;
  if (platform::image::sniff(body)) {
    auto dims = platform::image::dimensions(body);
    if (!dims || dims->first == 0 || dims->second == 0) return;
    size = std::pair{static_cast<float>(dims->first), static_cast<float>(dims->second)};
    picture = ui::ImageSource::from_bytes(std::vector<uint8_t>(body.begin(), body.end()));
    return;
  }
  if (platform::base::is_valid_utf8(body)) {
    auto doc = platform::svg::parse(body);
    if (!doc) return;
    const auto s = doc->intrinsic_size();
    // An SVG without a positive width and height is still kept as a picture. Its size stays empty,
    // so no ImageLayoutChanged follows.
    if (s.width > 0 && s.height > 0) size = std::pair{static_cast<float>(s.width), static_cast<float>(s.height)};
    picture = ui::ImageSource::svg(std::move(body));
  }
}

}  // namespace

// May be called again and again: it starts work only for an image that is Loading and has no task.
// Reading and decoding run in the background on copies of the source and folder, and the result is
// written to the editor back in the update.
void BlockEditor::start_image_probe(ui::Context<BlockEditor>& cx) {
  if (block_type.kind != nd::BlockType::Kind::Image || image().image_state != ImageLoadState::Loading ||
      image().image_probe_task)
    return;
  const uint64_t generation = image().image_load_generation;
  image().image_probe_task = cx.spawn([src = block_type.src(), folder = document_folder().get(), generation](
                                          ui::WeakEntity<BlockEditor> self, ui::AsyncApp async) -> ui::Task<void> {
    struct Probe {
      std::optional<std::pair<float, float>> size;
      std::optional<ui::ImageSource> embedded;
      bool remote = false;
      std::optional<std::string_view> failure;
      std::optional<std::string> file;
    };
    auto job = async.background().spawn([src, folder] {
      Probe probe;
      if (is_http_url(src)) {
        probe.remote = true;
        fetch_remote_image(src, probe.size, probe.embedded);
        // Set whether or not the fetch worked; for a remote picture the fetched image alone
        // decides between Loaded and Failed.
        probe.failure = kImageNotLoaded;
        return probe;
      }
      probe.size = image_natural_size(src, folder);
      if (!probe.size) probe.failure = image_failure_reason(src, folder);
      probe.file = regular_local_image_path(src, folder);
      const std::string_view trimmed = document_style::trim_unicode_space(src);
      if (probe.size && trimmed.size() > 10 && trimmed.starts_with("data:image/")) {
        if (auto decoded = export_print::decode_data_uri_image(trimmed)) {
          std::string type = decoded->first;
          // Media types are compared in lower case, so "image/PNG" matches the list below.
          for (char& c : type)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          static constexpr std::string_view kDrawable[] = {"image/png", "image/jpeg", "image/jpg", "image/gif",
                                                           "image/webp", "image/svg+xml"};
          // A type outside the list leaves the embedded picture empty, but the size found above is
          // still reported.
          if (std::ranges::find(kDrawable, type) != std::end(kDrawable)) {
            if (type == "image/svg+xml") {
              probe.embedded = ui::ImageSource::svg(decoded->second);
            } else {
              probe.embedded = ui::ImageSource::from_bytes(
                  std::vector<uint8_t>(decoded->second.begin(), decoded->second.end()));
            }
          }
        }
      }
      return probe;
    });
    Probe probe = co_await std::move(job);
    self.update(async, [&](BlockEditor& e, ui::Context<BlockEditor>& c) {
      // reload_image raised the number while this probe ran: the result belongs to an earlier
      // source or folder and must not overwrite the newer load.
      if (e.image().image_load_generation != generation) return;
      // A remote picture is shown from the fetched bytes, or fails.
      if (probe.remote) e.image().image_state = probe.embedded ? ImageLoadState::Loaded : ImageLoadState::Failed;
      e.image().image_size = probe.size;
      e.image().embedded_image = std::move(probe.embedded);
      // A reason is stored even when the probe found none: kImageNotDecoded is then in place
      // should the picture fail to draw.
      e.image().failure_reason = probe.failure.value_or(kImageNotDecoded);
      e.image().picture_file = std::move(probe.file);
      if (e.image().image_size) c.emit(BlockEditorEvent{events::ImageLayoutChanged{}});
      c.notify();
    });
  });
}

void BlockEditor::reload_image_if_showing(const std::filesystem::path& path, ui::Context<BlockEditor>& cx) {
  if (block_type.kind != nd::BlockType::Kind::Image) return;
  const auto shown = existing_local_image_path(block_type.src(), document_folder());
  // Normalised on both sides, so "/p/./a.png" and "/p/a.png" match. This works on the spelling
  // alone and does not follow symbolic links.
  if (!shown || shown->lexically_normal() != path.lexically_normal()) return;
  reload_image(cx);
}

// Gives the block as the document holds it: code shown as "x = 1" with code_line_end set comes
// back as "x = 1\n". Only the copy gets the line feed.
nd::BlockData BlockEditor::block_data() const {
  nd::BlockData b{block_type, text, ranges, alignment};
  if (code_line_end) b.text.edit() += '\n';
  return b;
}

bool BlockEditor::holds_text(std::string_view document_text) const {
  // A text read from the same bytes as the editor's (the window's copy of a
  // block the editor was built from) is the same without comparing them.
  const bool same_start = document_text.data() == text.data();
  if (!code_line_end) return (same_start && document_text.size() == text.size()) || document_text == text;
  // Answers as if the line feed had been added to the editor's text, without building that string:
  // "ab" matches "ab\n", as 3 is 2 + 1. The size test comes first and guarantees a last byte for
  // back().
  return document_text.size() == text.size() + 1 && document_text.back() == '\n' &&
         (same_start || document_text.starts_with(text));
}

void BlockEditor::set_document_text(std::string document_text) {
  text = std::move(document_text);
  // The new text is in document form, line feed included. A flag left from the old text would stop
  // settle_code_line_end from taking it off.
  code_line_end = false;
  settle_code_line_end();
  selection = {std::min(selection.start, text.size()), std::min(selection.end, text.size())};
}

// Keeps the rule that code_line_end is set only for code and stands for exactly one removed line
// feed: "a\n\n" becomes "a\n", and a second call changes nothing. When the block stops being code,
// the line feed goes back into the text.
void BlockEditor::settle_code_line_end() {
  using K = nd::BlockType::Kind;
  const bool code = block_type.kind == K::FencedCodeBlock || block_type.kind == K::CodeBlock;
  if (code && !code_line_end && text.ends_with('\n')) {
    text.edit().pop_back();
    code_line_end = true;
    // Style ranges never reach into code, but a range over the line feed
    // ends with the text.
    for (nd::StyleRange& r : ranges.edit())
      r.range = {std::min<std::size_t>(r.range.start, text.size()), std::min<std::size_t>(r.range.end, text.size())};
    selection = {std::min(selection.start, text.size()), std::min(selection.end, text.size())};
  } else if (!code && code_line_end) {
    text.edit() += '\n';
    code_line_end = false;
  }
}

void BlockEditor::set_content(nd::BlockData data, ui::Context<BlockEditor>& cx) {
  using K = nd::BlockType::Kind;
  const bool was_image = block_type.kind == K::Image;
  // Worked out before block_type is overwritten. An image whose source is unchanged keeps its
  // loaded picture and does not load again.
  const bool same_picture = was_image && data.block_type.kind == K::Image && data.block_type.src() == block_type.src();
  block_type = std::move(data.block_type);
  if (was_image || block_type.kind == K::Image) {
    menu_open = false;
    image().image_menu_anchor.reset();
  }
  if (block_type.kind == K::Image && !same_picture) {
    reload_image(cx);
  } else if (block_type.kind != K::Image && was_image) {
    image().image_state = ImageLoadState::NotLoaded;
    image().image_size.reset();
    image().embedded_image.reset();
    image().image_probe_task.reset();
  }
  text = std::move(data.text);
  ranges = std::move(data.ranges);
  // The flag described the old text; the new one arrives with its line feed and is settled afresh.
  code_line_end = false;
  settle_code_line_end();
  alignment = data.alignment == nd::BlockAlignment::None ? nd::BlockAlignment::Left : data.alignment;
  set_marked_range(std::nullopt);
  set_marker_end(std::nullopt);
  // Clamped only after settling, which may have shortened the text by one byte.
  selection = {std::min(selection.start, text.size()), std::min(selection.end, text.size())};
  layout_cache.reset();
  // A table starts over: no active cell, menu or sort, and a new grid.
  if (block_type.kind == nd::BlockType::Kind::Table || has_table_cells()) {
    table().active_cell.reset();
    table().table_menu_open = false;
    table().table_sort.reset();
    table().column_width_cache.reset();
    // A fragment keeps the cells it has; only a whole table gets its grid rebuilt from the block.
    if (!table().is_table_fragment) rebuild_table_cells(cx);
  }
  // The diagram source editor shows the block's new source (setting it reports no change).
  if (has_source_editor() && mermaid().source_editor->read(cx.app()).text() != text)
    mermaid().source_editor->update(
        cx.app(),
        [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& c) {
          // Reached only when the two sources differ, so a change typed in the source editor and
          // handed back as content is not written into it again.
          m.set_text(std::string(text), c);
        });
  cx.notify();
}

// ---- Typography ----

TextStyle BlockEditor::text_style() const {
  // These values are unzoomed. Lengths are multiplied at the end, so 16 px text on a 24 px line
  // becomes 20 on 30 at zoom 1.25; weight and italic stay as they are.
  RoleTypography r = role_typography(document_style(), role_of(block_type));
  if (block_type.kind == nd::BlockType::Kind::Table && table_may_hold_formulas()) {
    // Formula cells raise the line height of the whole table.
    math_layout::RoleTypography t{r.font_family, r.font_size, static_cast<float>(r.font_weight), r.line_height,
                                  r.spacing_before, r.spacing_after, r.first_line_indent, r.italic};
    // Only the line height is taken from the result, and before zooming, because the typography
    // passed in is unzoomed too.
    r.line_height = math_layout::table_typography(t, block_type.headers(), block_type.rows()).line_height;
  }
  TextStyle s;
  s.font_family = r.font_family;
  s.font_size = r.font_size * zoom();
  s.font_weight = r.font_weight;
  s.line_height = r.line_height * zoom();
  s.spacing_before = r.spacing_before * zoom();
  s.spacing_after = r.spacing_after * zoom();
  s.first_line_indent = r.first_line_indent * zoom();
  s.italic = r.italic;
  return s;
}

// Headings 3 to 6 share one shade. Body text, lists and code use the default, which equals that
// shade in the dark theme but the second heading's in the light one.
pt::Hsla BlockEditor::text_color(const nd::BlockType& type, bool dark_theme) {
  using K = nd::BlockType::Kind;
  switch (type.kind) {
    case K::Heading1: return ui::rgb(dark_theme ? 0xF8FAFC : 0x0F172A);
    case K::Heading2: return ui::rgb(dark_theme ? 0xF1F5F9 : 0x1E293B);
    case K::Heading3: case K::Heading4: case K::Heading5: case K::Heading6:
      return ui::rgb(dark_theme ? 0xE2E8F0 : 0x334155);
    case K::Blockquote: return ui::rgb(dark_theme ? 0xCBD5E1 : 0x475569);
    default: return ui::rgb(dark_theme ? 0xE2E8F0 : 0x1E293B);
  }
}

pt::Hsla BlockEditor::text_color() const { return text_color(block_type, dark()); }

// The width comes in unzoomed and is scaled here, 24 at zoom 1.5 being 36 px. Size and line height
// from text_style() are zoomed already, and scaling them again would zoom twice.
ui::Div BlockEditor::list_marker(std::string label, float width) const {
  const TextStyle s = text_style();
  ui::Div marker = ui::div()
                       .w(ui::px(width * zoom()))
                       .h(ui::px(s.line_height))
                       .font_family(resolve_font_family(s.font_family))
                       .text_size(s.font_size)
                       .font_weight(s.font_weight)
                       .line_height(ui::px(s.line_height))
                       .text_color(text_color());
  if (s.italic) marker = std::move(marker).italic();
  return std::move(marker).child(ui::text(std::move(label)));
}

}  // namespace block_editor
