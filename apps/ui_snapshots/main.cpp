// Draws one reviewed scene of the interface in a real window and saves what
// the window shows: a dialog made of the widget kit, the Source editor with a
// highlighted Markdown document, lines of Hebrew and Arabic among Latin
// text, the framework's menu with an open submenu, a modal dialog card over
// a dimmed page, a vector canvas of a small diagram, or a table block with
// its header row, aligned columns and the focused cell. The screenshot tests
// compare the result with the reviewed pictures in tests/data.
//
//   ui_snapshots --scene dialog|source-editor|right-to-left|menu|modal|canvas|table --out FILE.png --width W --height H
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_ui/app_ui.h"
#include "block_editor/block_editor.h"
#include "nuv_editor/source_editor.h"
#include "nuv_highlight/builtin.h"
#include "nuv_highlight/service.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "text_input/text_input.h"
#include "theme/palette.h"
#include "zorrit_ui/button.h"
#include "zorrit_ui/init.h"
#include "zorrit_ui/progress.h"
#include "zorrit_ui/theme.h"
#include "zorrit_ui/tooltip.h"

namespace ui = platform::ui;

namespace {

// Gives up after this long (a test run never hangs).
constexpr int kDeadlineMs = 60000;
// Half of kDeadlineMs, so even a highlight pass that uses all of it leaves run() time to see the
// colours and take the picture.
constexpr std::chrono::seconds kHighlightBudget{30};
// Polls in a row with nothing left to do before the picture is taken.
constexpr int kQuietPolls = 3;
// Limits for --width and --height, both ends included: parse_size takes 200 and 4000 and refuses
// 199 and 4001.
constexpr float kMinSize = 200, kMaxSize = 4000;

// Printed with exit code 2 for bad arguments. The scene names here repeat the ones main() checks,
// so a new scene has to be added in both places.
constexpr const char* kUsage =
    "usage: ui_snapshots --scene dialog|source-editor|right-to-left|menu|modal|canvas|table --out FILE.png --width W "
    "--height H\n";

// ---- The dialog ----------------------------------------------------------------

constexpr std::string_view kFileName = "quarterly-report.md";
// An exclusive byte offset into kFileName: bytes 0 to 8 are "quarterly" and byte 9 is the hyphen.
// It has to change together with the name.
constexpr size_t kFileNameSelectionEnd = 9;  // "quarterly"

// The member order matters. Members are initialised in the order they are declared, and the
// builder of `hint` reads `theme` through `this`, so `theme` has to stay above `hint`.
struct DialogScene {
  zorrit_ui::theme::Theme theme = zorrit_ui::theme::Theme::make(false, zorrit_ui::theme::ThemePreset::Slate);
  theme::InterfacePalette palette = theme::build_palette(false);
  ui::Entity<text_input::TextInput> name;
  ui::Entity<zorrit_ui::tooltip::Tooltip> hint;

  // Creates the two child entities first and fills the name field afterwards, because setting text
  // and selection needs the finished field and its own context.
  explicit DialogScene(ui::Context<DialogScene>& cx)
      : name(cx.app().new_entity<text_input::TextInput>([](ui::Context<text_input::TextInput>& c) {
          auto field = text_input::TextInput::with_option(text_input::TextInput(c, "File name", ""));
          field.dark = false;
          // A named family, the same one the other scenes set for their text; another font would
          // change the glyph widths and with them the reviewed picture.
          field.font_family = "DejaVu Sans";
          field.accessibility = std::pair<std::string, std::string>{"export-file-name", "File name"};
          return field;
        })),
        hint(cx.app().new_entity<zorrit_ui::tooltip::Tooltip>([this](ui::Context<zorrit_ui::tooltip::Tooltip>&) {
          return zorrit_ui::tooltip::Tooltip(
              std::make_shared<const std::string>("Writes a copy in the chosen folder"), theme);
        })) {
    // The text goes in before the selection, since select_to counts in the text the field holds.
    // With the caret placed at the start, select_to(9) marks "quarterly" and leaves "-report.md"
    // unmarked.
    name.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(std::string(kFileName), text_input::Placement::Start, c);
      t.select_to(kFileNameSelectionEnd, c);
    });
  }

  // Builds the card from separately made rows and moves each one into its parent, so a row such as
  // `heading` must not be used again after the card has taken it.
  ui::AnyElement render(ui::Window& window, ui::Context<DialogScene>&) {
    ui::App& app = window.app();
    const auto& t = theme;
    auto heading = ui::div()
                       .flex_row()
                       .items_center()
                       .gap(ui::px(10))
                       .child(ui::svg("icons/material/save_as.svg").size(ui::px(24)).text_color(t.accent))
                       .child(ui::div().text_size(t.type_scale.title).font_weight(600).child("Export document"));
    // The field takes the width the folder button leaves over; the minimum width of 0 lets it
    // shrink below its content instead of pushing the button out of the card. The button's handler
    // is empty because nothing is clicked here.
    auto name_row = ui::div()
                        .flex_row()
                        .items_center()
                        .gap(ui::px(8))
                        .child(ui::div().flex_1().min_w(ui::px(0)).child(ui::view(name)))
                        .child(app_ui::tab_button("icons/material/folder_open.svg", "Choose folder", false, palette,
                                                  [](ui::Window&, ui::App&) {}));
    // A fixed value with the animation off: a moving bar would make the picture depend on the
    // moment it was taken.
    auto progress = zorrit_ui::progress::ProgressBar("export-progress", t)
                        .label("Exporting pages")
                        .value(0.42f)
                        .show_value(true)
                        .animated(false)
                        .render(window, app);
    auto buttons = ui::div()
                       .flex_row()
                       .justify_end()
                       .gap(ui::px(8))
                       .child(zorrit_ui::button::Button("dialog-cancel", "Cancel", t).render(window, app))
                       .child(zorrit_ui::button::Button("dialog-export", "Export", t)
                                  .variant(zorrit_ui::button::ButtonVariant::Primary)
                                  .render(window, app));
    // The kit's tooltip bubble, shown as it appears under the Export button
    // (the bubble sits below and right of the pointer, near the card's edge).
    auto hint_layer = ui::div().absolute().right(ui::px(4)).top(ui::px(-52)).child(ui::view(hint));
    auto card = ui::div()
                    .flex_col()
                    .gap(ui::px(16))
                    .w(ui::px(460))
                    .p(ui::px(24))
                    .bg(t.dialog_background)
                    .border(1)
                    .border_color(t.border)
                    .rounded(8)
                    .shadow(ui::BoxShadow{t.shadow, {0, 4}, 16, 0})
                    .child(std::move(heading))
                    .child(ui::div()
                               .flex_col()
                               .gap(ui::px(6))
                               .child(ui::div().text_color(t.text_muted).child("Save the document as"))
                               .child(std::move(name_row)))
                    .child(std::move(progress))
                    .child(std::move(buttons));
    // The tooltip is placed from the card's bottom right corner. The relative box wraps the card,
    // and the absolute box at its right 0 and bottom 0 has no size of its own, because its one
    // child is absolute too. So top -52 puts the bubble's top edge 52 px above the card's bottom
    // edge, and right 4 keeps it 4 px inside the card's right edge.
    return ui::div()
        .size_full()
        .flex_col()
        .items_center()
        .pt(ui::px(32))
        .bg(t.background)
        .font_family(t.family())
        .text_size(t.type_scale.body)
        .text_color(t.text)
        .child(ui::div().relative().child(std::move(card)).child(
            ui::div().absolute().right(ui::px(0)).bottom(ui::px(0)).child(std::move(hint_layer))));
  }

  // Has no condition of its own, so run() waits only for the windows to have nothing left to draw.
  bool ready(ui::App&) const { return true; }
};

// ---- The Source editor -----------------------------------------------------------

// The highlighter of the scene: the built-in grammars with time enough for
// any machine (a slow or instrumented build would otherwise give up on the
// code block and leave it uncoloured).
std::shared_ptr<const highlight::HighlightService> patient_highlighter() {
  // Only the time budget is replaced; the other limits keep their defaults.
  highlight::HighlightLimits limits;
  limits.time_budget = kHighlightBudget;
  auto service = std::make_shared<highlight::HighlightService>(limits);
  // Without the built-in grammars the new service could colour nothing, so the shared service
  // steps in. That one does not get the longer budget set above.
  if (!service->register_provider(highlight::BuiltinProvider::create())) return highlight::shared_service();
  return service;
}

// Two parts of this text are relied on elsewhere: the fenced block, without which ready() would
// find no token colours, and the words "main()" and "vector<int>", which the constructor searches
// for to place the selection.
constexpr std::string_view kDocument =
    "# Release notes\n"
    "\n"
    "The editor now colours **code** inside fenced blocks and keeps the gutter aligned.\n"
    "\n"
    "```cpp\n"
    "#include <vector>\n"
    "\n"
    "int main() {\n"
    "  std::vector<int> sizes{1, 2, 3};\n"
    "  return static_cast<int>(sizes.size());\n"
    "}\n"
    "```\n";

// The one scene whose picture depends on highlighting: its ready() holds run() back until the
// colours of the current text have arrived.
struct SourceEditorScene {
  ui::Entity<source_editor::MarkupEditor> editor;

  // The editor entity is made empty and then filled through update(), where its own context is at
  // hand for the text and the selection.
  explicit SourceEditorScene(ui::Context<SourceEditorScene>& cx)
      : editor(cx.app().new_entity<source_editor::MarkupEditor>(
            [](ui::Context<source_editor::MarkupEditor>& c) { return source_editor::MarkupEditor(c, false, "monospace"); })) {
    editor.update(cx.app(), [](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
      // Assigned before set_text, so that any colouring the new text starts already runs with the
      // long budget.
      e.highlight_service = patient_highlighter();
      e.set_font_size(14);
      e.set_text(std::string(kDocument), c);
      // From "main" on "int main() {" into "std::vector" on the next line.
      const size_t from = kDocument.find("main()");
      // The first match is the one in the body of main: the include line has "vector>" and does
      // not match "vector<int>". The selection therefore covers "main() {", the line break, two
      // spaces and "std::", 16 bytes over two lines. Both searches must succeed, because find()
      // would otherwise hand npos to select_range.
      const size_t to = kDocument.find("vector<int>");
      e.select_range(from, to, c);
    });
  }

  ui::AnyElement render(ui::Window&, ui::Context<SourceEditorScene>&) {
    return ui::div().size_full().flex_col().bg(ui::rgb(0xffffff)).child(ui::view(editor));
  }

  // The fenced code has its token colours.
  bool ready(ui::App& app) const {
    const auto& e = editor.read(app);
    // Colours made for an earlier revision of the text do not count; run() asks again at its next
    // poll.
    if (e.colouring.revision != e.revision) return false;
    // A line may have no runs yet and is then skipped. One run of type Token is enough to answer
    // true; runs of other types, which ordinary markup may have, are passed over.
    for (const auto& line : e.colouring.lines)
      if (line)
        for (const auto& run : *line)
          if (run.kind.type == markup_syntax::ColourKind::Type::Token) return true;
    // If no token colour ever comes, this stays false until the deadline in run() ends the program
    // with 1, rather than an uncoloured picture being saved.
    return false;
  }
};

// ---- Right-to-left text -------------------------------------------------------

// Hebrew and Arabic lines, alone and among Latin words and digits, one Arabic
// paragraph wrapped over several rows, and styled runs across both directions.
struct RightToLeftScene {
  // Nothing to set up. The parameter is there because run() constructs its scenes in one way, as
  // Scene(cx).
  explicit RightToLeftScene(ui::Context<RightToLeftScene>&) {}

  ui::AnyElement render(ui::Window&, ui::Context<RightToLeftScene>&) {
    // `right` chooses the alignment of the row, not the direction of its text. The row takes the
    // full width, as otherwise there would be no spare room for the alignment to show.
    auto line = [](std::string text, bool right) {
      auto row = ui::div().w_full().child(ui::text(std::move(text)));
      return right ? std::move(row).text_right() : std::move(row);
    };
    const ui::Hsla ink = ui::rgb(0x1f2328), link = ui::rgb(0x0b5cad);
    std::string mixed = "Links: \u05e7\u05d9\u05e9\u05d5\u05e8 and \u0631\u0627\u0628\u0637 stay underlined.";
    // Byte offsets, not letter counts: in UTF-8 each of these Hebrew and Arabic letters takes two
    // bytes. "Links: " is 7 bytes, so he = 7; five Hebrew letters give he_end = 17; " and " leads
    // to ar = 22; four Arabic letters give ar_end = 30, and the whole string has 47 bytes.
    size_t he = mixed.find("\u05e7"), he_end = mixed.find(" and"), ar = mixed.find("\u0631"),
           ar_end = mixed.find(" stay");
    platform::text::Font font{"DejaVu Sans", 400, false};
    // Makes one styled run of `len` bytes. An underlined run takes the link colour for both its
    // letters and its line.
    auto run = [&](size_t len, bool underlined) {
      platform::text::TextRun r{len, font, underlined ? link : ink, std::nullopt, std::nullopt, std::nullopt};
      if (underlined) r.underline = platform::text::Underline{link, 1, false};
      return r;
    };
    // The runs lie end to end and have to add up to the string's length: 7 + 10 + 5 + 8 + 17 = 47.
    // Taking each length as a difference of offsets keeps that true when the words change, as long
    // as the searches above still find their places in this order.
    std::vector<platform::text::TextRun> runs = {run(he, false), run(he_end - he, true), run(ar - he_end, false),
                                                 run(ar_end - ar, true), run(mixed.size() - ar_end, false)};
    // The last child is 260 px wide with 8 px of padding, far narrower than the 520 px card, and
    // this is what makes the long Arabic paragraph wrap.
    auto card = ui::div()
                    .flex_col()
                    .gap(ui::px(10))
                    .w(ui::px(520))
                    .p(ui::px(20))
                    .bg(ui::rgb(0xffffff))
                    .border(1)
                    .border_color(ui::rgb(0xd0d7de))
                    .rounded(8)
                    .shadow(ui::BoxShadow{ui::rgba(0x1f232833), {0, 4}, 16, 0})
                    .child(ui::div().text_size(18).font_weight(600).child("Right-to-left text"))
                    .child(line("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd! \u05d6\u05d5\u05d4\u05d9 "
                                "\u05e9\u05d5\u05e8\u05d4 \u05d1\u05e2\u05d1\u05e8\u05d9\u05ea.",
                                true))
                    .child(line("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645! "
                                "\u0647\u0630\u0627 \u0633\u0637\u0631 \u0628\u0627\u0644\u0644\u063a\u0629 "
                                "\u0627\u0644\u0639\u0631\u0628\u064a\u0629.",
                                true))
                    .child(line("The word \u05e9\u05dc\u05d5\u05dd means peace; \u0633\u0644\u0627\u0645 too.", false))
                    .child(line("\u0627\u0644\u0625\u0635\u062f\u0627\u0631 2.5 \u0645\u0646 NUV "
                                "\u064a\u0641\u062a\u062d 12 \u0645\u0644\u0641\u0627\u064b.",
                                true))
                    .child(ui::div().w_full().child(ui::styled_text(mixed, runs)))
                    .child(ui::div()
                               .w(ui::px(260))
                               .self_align(ui::Align::End)
                               .p(ui::px(8))
                               .bg(ui::rgb(0xf6f8fa))
                               .rounded(6)
                               .text_right()
                               .child(ui::text("\u0647\u0630\u0647 \u0641\u0642\u0631\u0629 \u0637\u0648\u064a\u0644\u0629 "
                                               "\u062a\u0644\u062a\u0641 \u0639\u0644\u0649 \u0639\u062f\u0629 "
                                               "\u0623\u0633\u0637\u0631 \u0641\u064a \u0639\u0645\u0648\u062f "
                                               "\u0636\u064a\u0642\u060c \u0648\u0643\u0644 \u0633\u0637\u0631 "
                                               "\u064a\u064f\u0642\u0631\u0623 \u0645\u0646 \u0627\u0644\u064a\u0645\u064a\u0646.")));
    return ui::div()
        .size_full()
        .flex_col()
        .items_center()
        .pt(ui::px(24))
        .bg(ui::rgb(0xeef1f4))
        .font_family("DejaVu Sans")
        .text_size(15)
        .text_color(ink)
        .child(std::move(card));
  }

  // The lines are complete as soon as they are drawn, so run() waits for drawing alone.
  bool ready(ui::App&) const { return true; }
};

// Reads a whole number of pixels, or gives nothing. An empty string, a leading "+" or space, and a
// number too large for int all fail in from_chars.
std::optional<float> parse_size(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The check on `end` refuses trailing characters: "640px" parses as 640 but stops at the "p". A
  // negative number parses and is then refused by the lower limit.
  if (ec != std::errc() || end != s.data() + s.size() || v < kMinSize || v > kMaxSize) return std::nullopt;
  return static_cast<float>(v);
}

// Opens a window with one scene, runs the event loop until the picture is saved or the deadline
// passes, and returns the exit code: 0 when saved, 1 when saving failed or time ran out. A Scene
// needs a constructor from its context, render() and ready(); take_focus() is optional.
template <class Scene>
int run(ui::App& app, const QString& out, ui::Size size, const char* title) {
  ui::WindowOptions o;
  o.title = title;
  o.bounds = {{0, 0}, size};
  auto handle = app.open_window<Scene>(o, [](ui::Window& w, ui::App& a) {
    auto scene = a.new_entity<Scene>([](ui::Context<Scene>& cx) { return Scene(cx); });
    // The scene's text element takes the focus (its caret does not blink).
    scene.update(a, [&](Scene& s, ui::Context<Scene>&) {
      // Chosen at compile time, because `name` and `editor` exist in one scene each and the other
      // scenes would not compile with them. The last branch picks up a scene that has a
      // take_focus(w, a); a scene that matches none, such as MenuScene, gets no focus from here.
      if constexpr (std::is_same_v<Scene, DialogScene>) w.focus(s.name.read(a).focus_handle);
      else if constexpr (std::is_same_v<Scene, SourceEditorScene>) w.focus(s.editor.read(a).focus);
      else if constexpr (requires { s.take_focus(w, a); }) s.take_focus(w, a);
    });
    return scene;
  });

  // Both timer lambdas use these locals by reference. They stay alive while the lambdas run, since
  // this function does not get past exec() until the loop ends.
  int exit_code = 0;
  int quiet = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    bool ready = false;
    // A window without a root counts as not ready. The scene's own condition and the absence of
    // pending drawing must hold in the same poll.
    if (auto root = handle.root(app)) ready = root->read(app).ready(app) && !app.has_dirty_windows();
    // One poll that is not ready starts the count again. Ready, ready, busy, ready, ready, ready
    // counts 1, 2, 0, 1, 2, 3, so the picture is taken at the sixth poll; a scene that is ready at
    // once gets there at the third, after about 150 ms.
    quiet = ready ? quiet + 1 : 0;
    if (quiet < kQuietPolls) return;
    auto img = platform::ui::qt::grab_window(app, handle.id());
    // QImage picks the format from the file name's suffix, so an unknown suffix fails here just
    // like a path that cannot be written. There is no second try: the code below ends the loop in
    // either case.
    if (!img || !img->save(out)) {
      std::fprintf(stderr, "could not save the screenshot\n");
      exit_code = 1;
    }
    // Stopped first, so that no further poll can take the picture again while the loop is winding
    // down.
    poll.stop();
    QApplication::quit();
  });
  poll.start(50);
  // Does its work only if the loop is still running by then. It covers a scene that never becomes
  // ready as well as a window that keeps drawing.
  QTimer::singleShot(kDeadlineMs, [&] {
    std::fprintf(stderr, "the window did not settle in time\n");
    exit_code = 1;
    QApplication::quit();
  });
  int rc = QApplication::exec();
  // quit() makes exec() return 0, so a failure noted by the lambdas has to take precedence over
  // it.
  return exit_code ? exit_code : rc;
}


// ---- The framework's menu, modal card and canvas ----------------------------------

// An Edit menu opened under its title, its third entry highlighted by the
// keyboard and its "Insert" submenu open.
struct MenuScene {
  ui::Entity<ui::Menu> menu;
  // Set by the first render so that the menu is driven once only.
  bool opened = false;

  // The positions matter to render() and ready(). Separators count as rows: Undo 0, Redo 1,
  // separator 2, Cut 3, Copy 4, Paste 5, separator 6, Insert 7, Select all 8.
  static std::vector<ui::MenuItem> items() {
    auto none = [](ui::Window&, ui::App&) {};
    std::vector<ui::MenuItem> out;
    out.push_back(ui::MenuItem::entry("Undo", none).with_shortcut("Ctrl+Z"));
    out.push_back(ui::MenuItem::entry("Redo", none).with_shortcut("Ctrl+Shift+Z").disable());
    out.push_back(ui::MenuItem::separator());
    out.push_back(ui::MenuItem::entry("Cut", none).with_shortcut("Ctrl+X"));
    out.push_back(ui::MenuItem::entry("Copy", none).with_shortcut("Ctrl+C"));
    out.push_back(ui::MenuItem::entry("Paste", none).with_shortcut("Ctrl+V"));
    out.push_back(ui::MenuItem::separator());
    out.push_back(ui::MenuItem::sub("Insert", {ui::MenuItem::entry("Table", none), ui::MenuItem::entry("Code block", none),
                                               ui::MenuItem::entry("Footnote", none)}));
    out.push_back(ui::MenuItem::entry("Select all", none).with_shortcut("Ctrl+A"));
    return out;
  }

  explicit MenuScene(ui::Context<MenuScene>& cx)
      : menu(cx.app().new_entity<ui::Menu>([](ui::Context<ui::Menu>& c) { return ui::Menu(c, items()); })) {}

  ui::AnyElement render(ui::Window& window, ui::Context<MenuScene>&) {
    // Moving the highlight causes another draw. Without this guard each draw would queue five more
    // moves, and the window would not come to rest on "Insert".
    if (!opened) {
      opened = true;
      // Once the rows have bounds: down past the disabled row and the
      // separators to "Insert", and open its submenu beside the row.
      window.on_next_frame([m = menu](ui::Window& w, ui::App& a) {
        // The callback holds its own copy of the menu's handle rather than `this`, so it does not
        // depend on where the scene object lives.
        m.update(a, [&](ui::Menu& menu, ui::Context<ui::Menu>& c) {
          w.focus(menu.focus_handle());
          // Five moves from no highlight: Undo, Cut, Copy, Paste, Insert, that is rows 0, 3, 4, 5
          // and 7. Opening the submenu has to come after them, since it belongs to the highlighted
          // row.
          for (int i = 0; i < 5; ++i) menu.move_highlight(1, w, c);
          menu.open_submenu(false, w, c);
        });
      });
    }
    // The menu hangs from a fixed rectangle at x 58, y 30, 40 px wide and without height, meant to
    // lie under "Edit" in the 32 px bar. It does not follow the titles, so changed paddings,
    // labels or font size call for new numbers.
    return ui::div()
        .size_full()
        .bg(ui::rgb(0xf4f5f7))
        .font_family("DejaVu Sans")
        .child(ui::div()
                   .flex_row()
                   .h(ui::px(32))
                   .items_center()
                   .px_(ui::px(12))
                   .gap(ui::px(4))
                   .bg(ui::rgb(0xe9ebef))
                   .border_b(1)
                   .border_color(ui::rgb(0xd0d3da))
                   .text_size(13)
                   .child(ui::div().px_(ui::px(8)).py(ui::px(4)).child("File"))
                   .child(ui::div().px_(ui::px(8)).py(ui::px(4)).rounded(4).bg(ui::rgb(0xd6dae3)).child("Edit"))
                   .child(ui::div().px_(ui::px(8)).py(ui::px(4)).child("View")))
        .child(ui::deferred(ui::AnyElement(
            ui::anchored().anchor({{58, 30}, {40, 0}}).child(ui::view(menu)))));
  }
  bool ready(ui::App& app) const {
    const ui::Menu& m = menu.read(app);
    // Row 7 is "Insert". Adding or disabling an entry above it changes both this number and the
    // five moves in render(); if they disagree, the scene never becomes ready and run() ends at
    // its deadline.
    return m.highlighted() == 7u && m.submenu().has_value();
  }
};

// A page dimmed behind a modal card that holds the focus (its first button
// shows the focus ring).
struct ModalScene {
  std::vector<ui::FocusHandle> buttons;
  explicit ModalScene(ui::Context<ModalScene>& cx) {
    // Made once here and kept, so that repeated renders track the same two handles; new handles at
    // each render would lose the focus. Index 0 goes to Cancel and 1 to Discard.
    for (int i = 0; i < 2; ++i) buttons.push_back(cx.focus_handle());
  }

  // `primary` changes the colours only; the size and the focus ring are the same for both buttons.
  static ui::Div button(const char* id, const char* label, const ui::FocusHandle& focus, bool primary) {
    return ui::div()
        .id(id)
        .track_focus(focus)
        .px_(ui::px(14))
        .py(ui::px(6))
        .rounded(5)
        .border(1)
        .border_color(primary ? ui::rgb(0xb3261e) : ui::rgb(0xc4c7cf))
        .bg(primary ? ui::rgb(0xc62f26) : ui::rgb(0xffffff))
        .text_color(primary ? ui::rgb(0xffffff) : ui::rgb(0x20242c))
        .focus_style([](ui::Style& s) {
          // A shadow with no offset and no blur, spread by 3 px, is drawn as an even ring around
          // the button. It takes no room in the layout, so gaining the focus moves nothing.
          s.shadows.push_back(ui::BoxShadow{ui::rgba(0x2f6fde80), {0, 0}, 0, 3});
        })
        .child(label);
  }

  ui::AnyElement render(ui::Window&, ui::Context<ModalScene>&) {
    auto page = ui::div().flex_col().p(ui::px(24)).gap(ui::px(10)).text_size(14).text_color(ui::rgb(0x30343c));
    // The builder calls consume the element and hand it back, hence the move out of `page` and the
    // assignment back into it, here and in the loop.
    page = std::move(page).child(ui::div().text_size(22).font_weight(700).child("Quarterly report"));
    for (const char* line : {"Revenue grew in every region but one, led by the new subscription plans.",
                             "Costs stayed flat; the hiring freeze ends next month.",
                             "The appendix lists the figures per region and per product line."})
      page = std::move(page).child(ui::div().child(line));
    // Neither this scene nor run() focuses a button directly, so the ring on Cancel depends on
    // this card being a focus trap.
    auto card = ui::div()
                    .id("discard-dialog")
                    .focus_trap()
                    .flex_col()
                    .w(ui::px(360))
                    .p(ui::px(20))
                    .gap(ui::px(12))
                    .rounded(10)
                    .bg(ui::rgb(0xffffff))
                    .shadow(ui::BoxShadow{ui::rgba(0x00000050), {0, 8}, 24, 0})
                    .text_size(14)
                    .text_color(ui::rgb(0x20242c))
                    .accessibility(ui::AccessRole::Dialog, "Discard changes?")
                    .child(ui::div().text_size(17).font_weight(700).child("Discard changes?"))
                    .child(ui::div().text_color(ui::rgb(0x50545c)).child(
                        "The document has changes that were not saved. They will be lost."))
                    .child(ui::div()
                               .flex_row()
                               .justify_end()
                               .gap(ui::px(8))
                               .child(button("modal-cancel", "Cancel", buttons[0], false))
                               .child(button("modal-discard", "Discard", buttons[1], true)));
    // The order of the children gives the effect: the page comes first, then an absolute layer of
    // the full window size over it. Its alpha of 0x66 is 102 of 255, or 40 %, which dims the page
    // without hiding it; the card is a child of that layer and so lies above the dimming.
    return ui::div()
        .size_full()
        .relative()
        .bg(ui::rgb(0xfbfbfc))
        .font_family("DejaVu Sans")
        .child(std::move(page))
        .child(ui::div()
                   .absolute()
                   .top(ui::px(0))
                   .left(ui::px(0))
                   .size_full()
                   .bg(ui::rgba(0x10141c66))
                   .flex_col()
                   .items_center()
                   .justify_center()
                   .child(std::move(card)));
  }
  bool ready(ui::App&) const { return true; }
};

// A small diagram on a canvas, zoomed by 1.25 and panned: boxes with
// gradient fills, curved edges ending in arrowheads, a dashed edge, mitred
// and bevelled corners, and a disc clipped to its left half.
struct CanvasScene {
  // Filled once by the constructor and passed to the canvas at each render. The initialiser here
  // runs before the constructor's body, which can therefore add shapes straight away.
  std::shared_ptr<ui::CanvasLayer> layer = std::make_shared<ui::CanvasLayer>();

  // Outline of a rectangle with rounded corners, clockwise from the top left, each corner a
  // quadratic curve whose control point is the sharp corner. box(20, 20, 120, 60, 10) starts at
  // (30, 20), runs to (130, 20) and curves to (140, 30). `r` is not checked and should be at most
  // half the shorter side; 0 gives a plain rectangle, as used for the clip below.
  static ui::VectorPath box(float x, float y, float w, float h, float r) {
    ui::VectorPath p;
    p.move_to({x + r, y}).line_to({x + w - r, y}).quad_to({x + w, y}, {x + w, y + r}).line_to({x + w, y + h - r})
        .quad_to({x + w, y + h}, {x + w - r, y + h}).line_to({x + r, y + h}).quad_to({x, y + h}, {x, y + h - r})
        .line_to({x, y + r}).quad_to({x, y}, {x + r, y}).close();
    return p;
  }

  explicit CanvasScene(ui::Context<CanvasScene>&) {
    struct Node {
      float x, y;
      uint32_t top, bottom;
    };
    const Node nodes[] = {{20, 20, 0xf3f6ff, 0xd4dcf7}, {220, 20, 0xf2fbf4, 0xcdebd5}, {120, 150, 0xfff7ee, 0xf6dcc0}};
    // Numbers the shapes without repeats; `edge` advances it by reference. The boxes get 1 to 3,
    // the three edges with their heads 4 to 9, the zigzags 10 and 11, and the disc 12.
    uint64_t id = 1;
    for (const Node& n : nodes) {
      ui::VectorPaint fill;
      // The gradient uses the same coordinates as the shape, not ones relative to it, so it has to
      // start at the box's own top. The 60 equals the height passed to box() below, which lets the
      // full range of colour show.
      fill.fill_gradient = ui::Gradient::linear({n.x, n.y}, {n.x, n.y + 60}, {{0, ui::rgb(n.top)}, {1, ui::rgb(n.bottom)}});
      fill.stroke = ui::rgb(0x44506a);
      fill.stroke_width = 1.5f;
      layer->add({id++, box(n.x, n.y, 120, 60, 10), fill, std::nullopt});
    }
    // Adds the curve and then its arrowhead as a separate filled shape, so the dashes do not break
    // up the head. A cubic curve arrives at `to` along the line from `c2`, which is why the head
    // takes its direction from these two points; they must not coincide.
    auto edge = [&](ui::Point from, ui::Point c1, ui::Point c2, ui::Point to, std::vector<float> dashes) {
      ui::VectorPath path;
      path.move_to(from).cubic_to(c1, c2, to);
      ui::VectorPaint pen;
      pen.stroke = ui::rgb(0x30343c);
      pen.stroke_width = 1.6f;
      pen.dashes = std::move(dashes);
      pen.cap = ui::LineCap::Butt;
      layer->add({id++, path, pen, std::nullopt});
      ui::VectorPaint head;
      head.fill = ui::rgb(0x30343c);
      layer->add({id++, ui::arrowhead(c2, to, 10, 8), head, std::nullopt});
    };
    // The first box spans x 20 to 140 and y 20 to 80, so the edge leaves the middle of its right
    // side. All four points have y = 50, which makes the curve a straight line, and it stops at
    // 218, 2 px short of the second box at 220.
    edge({140, 50}, {180, 50}, {180, 50}, {218, 50}, {});
    edge({80, 82}, {80, 130}, {100, 180}, {118, 180}, {});
    // From 2 px below the middle of the second box to 2 px right of the third, whose right side is
    // at 120 + 120 = 240. The dashes are 6 long with gaps of 4.
    edge({280, 82}, {280, 140}, {270, 180}, {242, 180}, {6, 4});
    // Corners: a mitred and a bevelled zigzag.
    for (auto [y, join] : {std::pair{250.f, ui::LineJoin::Miter}, std::pair{290.f, ui::LineJoin::Bevel}}) {
      ui::VectorPath zig;
      // Two bends, at (55, y) and (80, y + 20), where the joins show. Each is about 103 degrees
      // wide, giving a mitre ratio of about 1.3, well under the limit of 8, so the mitred corners
      // stay pointed.
      zig.move_to({30, y + 20}).line_to({55, y}).line_to({80, y + 20}).line_to({105, y});
      ui::VectorPaint pen;
      pen.stroke = ui::rgb(0x7a3db8);
      pen.stroke_width = 6;
      pen.join = join;
      pen.miter_limit = 8;
      pen.cap = ui::LineCap::Butt;
      layer->add({id++, zig, pen, std::nullopt});
    }
    // A disc with a radial gradient, cut to its left half.
    ui::VectorPath disc;
    // A circle of radius 40 around (290, 280) from four cubic curves. The control points lie 22
    // from the ends of each quarter, close to the 0.5523 × 40 = 22.1 that best imitates a circle.
    disc.move_to({330, 280}).cubic_to({330, 302}, {312, 320}, {290, 320}).cubic_to({268, 320}, {250, 302}, {250, 280})
        .cubic_to({250, 258}, {268, 240}, {290, 240}).cubic_to({312, 240}, {330, 258}, {330, 280}).close();
    ui::VectorPaint glow;
    glow.fill_gradient = ui::Gradient::radial({280, 270}, 50, {{0, ui::rgb(0xffe08a)}, {1, ui::rgb(0xe0602a)}});
    // The last field is the clip. This box covers x 240 to 290 and y 230 to 330: its right side
    // runs through the disc's centre, and it reaches 10 px past the disc above, below and on the
    // left, so only the right half is cut away.
    layer->add({id++, disc, glow, box(240, 230, 50, 100, 0)});
  }

  ui::AnyElement render(ui::Window&, ui::Context<CanvasScene>&) {
    // Applies to drawing only; the shapes keep the coordinates given in the constructor. The boxes
    // reach x = 340, which the zoom alone takes to 425 px, so a narrower window cuts the diagram
    // off.
    ui::Transform view = ui::Transform::translate(10, 6).then_after(ui::Transform::scale(1.25f, 1.25f));
    return ui::div().size_full().bg(ui::rgb(0xffffff)).child(ui::vector_canvas().layer(layer).transform(view).size_full());
  }
  bool ready(ui::App&) const { return true; }
};

// A table block as the editor draws it: the bordered grid on its column
// widths, the shaded header row, a right-aligned and a centred column, a
// cell whose text wraps, inline formatting shown in the cells that do not
// hold the caret, and the caret in one cell.
struct TableScene {
  ui::Entity<block_editor::BlockEditor> table;

  explicit TableScene(ui::Context<TableScene>& cx)
      : table(cx.app().new_entity<block_editor::BlockEditor>([](ui::Context<block_editor::BlockEditor>& c) {
          namespace nd = nuv_document;
          // Header, body rows and one alignment per column, in column order. The long "Figs" text
          // is there to wrap, and the empty cell in the last row shows that a cell without text
          // keeps its place in the grid.
          nd::BlockType t = nd::BlockType::table(
              {"Item", "Qty", "Status"},
              {{"**Pears**", "12", "ready"},
               {"Figs from the *southern* orchard, packed in crates of ten", "9", "waiting"},
               {"Kiwis", "", "`sold out`"}},
              {nd::BlockAlignment::None, nd::BlockAlignment::Right, nd::BlockAlignment::Center});
          block_editor::BlockEditor e(c, t, "", {}, false, block_editor::PageMargins{}, nd::BlockAlignment::Left, 15,
                                      "DejaVu Sans", block_editor::PaperSize{6, 440}, true);
          e.layout_mode = 1;
          return e;
        })) {}

  ui::AnyElement render(ui::Window&, ui::Context<TableScene>&) {
    // With 20 px of padding on both sides, the 440 px table needs a window at least 480 px wide.
    // The same 440 is passed to the editor in the constructor.
    return ui::div()
        .size_full()
        .bg(ui::rgb(0xffffff))
        .font_family("DejaVu Sans")
        .p(ui::px(20))
        .child(ui::div().w(ui::px(440)).child(ui::view(table)));
  }
  // The caret goes into the second cell of the first body row.
  void take_focus(ui::Window& w, ui::App& a) {
    // Row 0 is the header, so [1][1] is the "12" in the Pears row, and move_to(1) puts the caret
    // between its two digits. run() finds this method by its name and arguments; if either
    // changed, the program would still compile but the cell would get no focus.
    const auto& cell = table.read(a).table().table_rows[1][1];
    cell.update(a, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.move_to(1, c); });
    w.focus(cell.read(a).focus_handle);
  }
  bool ready(ui::App&) const { return true; }
};

}  // namespace

// Qt keeps fontconfig's parsed configuration and the D-Bus connection's read
// buffer until the process ends; the leak checker of sanitizer builds skips them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

// Checks all arguments before Qt starts, so a wrong call gets the usage text and code 2 even
// without a display. Otherwise it returns what run() gives for the chosen scene.
int main(int argc, char** argv) {
  std::string scene;
  std::optional<QString> out;
  std::optional<float> width, height;
  // Takes the arguments in pairs, and a repeated flag replaces the earlier value. A last flag
  // without a value is not seen by this loop.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i], value = argv[i + 1];
    if (flag == "--scene") scene = value;
    else if (flag == "--out") out = QString::fromLocal8Bit(argv[i + 1]);
    else if (flag == "--width") width = parse_size(value);
    else if (flag == "--height") height = parse_size(value);
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The parity test catches the flag left over by the loop: "--scene menu --out" leaves three
  // arguments, and 3 % 2 is 1. A size that parse_size refused is empty here and ends the same way
  // as a missing one.
  if ((argc - 1) % 2 != 0 || !out || !width || !height ||
      (scene != "dialog" && scene != "source-editor" && scene != "right-to-left" && scene != "menu" &&
       scene != "modal" && scene != "canvas" && scene != "table")) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Qt needs its application object before any window and until the last one is gone, so it is
  // created ahead of `app`.
  QApplication qapp(argc, argv);
  auto app = platform::ui::qt::make_qt_app();
  // The kit and the actions of the three editors are set up before run() creates the first widget
  // that may rely on them.
  zorrit_ui::init(*app);
  text_input::register_actions(*app);
  block_editor::register_actions(*app);
  source_editor::register_actions(*app);
  const ui::Size size{*width, *height};
  // The last branch has no test of its own: a name that passed the check above but has no line
  // here would draw the right-to-left scene.
  int rc = scene == "dialog"          ? run<DialogScene>(*app, *out, size, "Dialog")
           : scene == "source-editor" ? run<SourceEditorScene>(*app, *out, size, "Source editor")
           : scene == "menu"          ? run<MenuScene>(*app, *out, size, "Menu")
           : scene == "modal"         ? run<ModalScene>(*app, *out, size, "Modal dialog")
           : scene == "canvas"        ? run<CanvasScene>(*app, *out, size, "Canvas")
           : scene == "table"         ? run<TableScene>(*app, *out, size, "Table")
                                      : run<RightToLeftScene>(*app, *out, size, "Right-to-left text");
  // Takes down the interface while the QApplication still exists; `rc` was stored beforehand and
  // is not affected.
  app.reset();
  return rc;
}
