// Image blocks: the image-source functions, the picture's box, the fallback
// card's reasons and labels, and the card in a headless window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <fstream>

#include "../../editor_app/tests/window.h"
#include "block_editor/image_fallback.h"
#include "block_editor/image_sources.h"
#include "editor_app_insert/insert.h"
#include "editor_modes/window_modes.h"
#include "platform/image/image.h"

namespace nuv::editor_app::testing {
namespace {

namespace fs = std::filesystem;

// Four bytes per pixel, all 0xFF, make an opaque white picture. Widening w to size_t first keeps
// the product from overflowing 32 bits.
std::string png_bytes(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap b;
  b.width = w;
  b.height = h;
  b.bgra.assign(std::size_t{w} * h * 4, 0xFF);
  return *platform::image::encode_png(b);
}

// The temporary stream is closed at the end of its statement, so the file is complete when the
// function returns.
void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The name depends on the process id alone, so two Folder objects alive at once in a process would
// share a directory, and the first one destroyed would delete the other's files.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("nuv-image-tests-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    // Undoes the lock that one test puts on this file. The error_code overloads keep the
    // destructor from throwing in tests where the file does not exist.
    fs::permissions(path / "locked.png", fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

TEST(ImageBox, SizesByNaturalSizeAndWidth) {
  // page is the column width, percent the block's width setting, natural the picture's own size if
  // known, and w and h the expected box.
  struct Case {
    float page;
    std::optional<std::uint8_t> percent;
    std::optional<std::pair<float, float>> natural;
    float w, h;
    float pixel_scale = 1;
  };
  // In the tall case the height limit is 1.5 x 720 = 1080, and the width follows as 1080 x 100 /
  // 2000 = 54. An unknown picture at 10 % would be 72 wide; it is raised to 200, and 200 x 9 / 16
  // gives 112.5. On a page 100 wide, 16:9 would give 56.25, which is below the minimum height of
  // 104.
  const Case cases[] = {
      {720, std::nullopt, std::pair{320.f, 200.f}, 320, 200},      // natural size, not stretched
      {720, std::nullopt, std::pair{320.f, 200.f}, 480, 300, 1.5}, // natural size at the zoom
      {720, std::nullopt, std::pair{2000.f, 1000.f}, 720, 360},    // narrowed to the column
      {720, std::nullopt, std::pair{100.f, 2000.f}, 54, 1080},     // limited by 1.5 x column in height
      {720, 50, std::pair{100.f, 100.f}, 360, 360},                // a width setting enlarges
      {720, std::nullopt, std::nullopt, 720, 405},                 // unknown: 16:9 box
      {720, 10, std::nullopt, 200, 112.5f},                        // unknown, narrow: at least 200 wide
      {720, 5, std::pair{1000.f, 500.f}, 72, 36},                  // 5 % is drawn at 10 %
      {720, 150, std::pair{1000.f, 500.f}, 720, 360},              // 150 % at 100 %
      {720, 50, std::pair{0.f, 0.f}, 0, 0},                        // degenerate picture keeps its zero size
      {100, std::nullopt, std::nullopt, 100, 104},                 // small page: minimum height
      {0, std::nullopt, std::nullopt, 1, 104},                     // page at least 1 px
  };
  for (const Case& c : cases) {
    const auto [w, h] = block_editor::image_display_size(c.page, c.percent, c.natural, c.pixel_scale);
    // In the failure message, -1 stands for a case without a width setting.
    EXPECT_NEAR(w, c.w, 0.01) << c.page << " " << (c.percent ? int(*c.percent) : -1);
    EXPECT_NEAR(h, c.h, 0.01) << c.page << " " << (c.percent ? int(*c.percent) : -1);
  }
}

TEST(ImageSources, ExternalTestsAndResolution) {
  // The scheme is matched without regard to case, but a leading space already makes the test fail.
  EXPECT_TRUE(block_editor::is_http_url("HTTPS://x/a.png"));
  EXPECT_FALSE(block_editor::is_http_url(" http://x"));
  EXPECT_TRUE(block_editor::is_external_uri("MAILTO:a@b"));
  EXPECT_TRUE(block_editor::is_external_uri("Xmpp:a@b"));
  EXPECT_FALSE(block_editor::is_external_uri("ftp://x/a.png"));
  EXPECT_FALSE(block_editor::is_external_uri(""));
  const fs::path folder = "/docs";
  // The part after '#' is split off and returned separately, and the path is percent-decoded
  // before it is joined to the folder.
  auto r = block_editor::resolve_local_image_path("photos/My%20Cat.png#top", folder);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, fs::path("/docs/photos/My Cat.png"));
  EXPECT_EQ(r->second, "top");
  EXPECT_FALSE(block_editor::resolve_local_image_path("#top", folder));
  // ftp is not among the recognized schemes, so the text is treated as a relative path. Path
  // comparison goes element by element, so the doubled slash makes no difference to the result.
  EXPECT_EQ(block_editor::resolve_local_image_path("ftp://x/a.png", folder)->first, fs::path("/docs/ftp:/x/a.png"));
  // A decoded 0xFF byte would not be valid UTF-8, and the name is expected to stay as written.
  EXPECT_EQ(block_editor::resolve_local_image_path("%FF.png", folder)->first, fs::path("/docs/%FF.png"));
  // An absolute path replaces the folder instead of being appended to it.
  EXPECT_EQ(block_editor::resolve_local_image_path("/abs/a.png", folder)->first, fs::path("/abs/a.png"));
}

TEST(ImageSources, LabelsReasonsAndNaturalSizes) {
  Folder dir;
  write_file(dir.path / "ok.png", png_bytes(3, 2));
  write_file(dir.path / "text.png", "plain text, no picture");
  write_file(dir.path / "pic.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"></svg>)");
  write_file(dir.path / "locked.png", png_bytes(1, 1));
  fs::permissions(dir.path / "locked.png", fs::perms::none);
  const bool can_lock = !std::ifstream(dir.path / "locked.png");  // not when running as root
  const std::optional<fs::path> folder = dir.path;
  const std::string data_png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==";
  struct Case {
    std::string source;
    std::string label;
    std::string_view reason;
    std::optional<std::pair<float, float>> size;
  };
  // The reason is asked for regardless of whether loading really failed, so the readable ok.png
  // also reports kImageNotDecoded: the file is there and can be opened, which leaves decoding as
  // the explanation. Labels are the decoded last path part, "a%20b.png" giving "a b.png"; a URL
  // ending in a slash has no such part and is shown whole. The SVG's size comes from its width and
  // height attributes.
  const Case cases[] = {
      {"ok.png", "ok.png", block_editor::kImageNotDecoded, std::pair{3.f, 2.f}},
      {"missing/gone.png", "gone.png", block_editor::kImageNotFound, std::nullopt},
      {"text.png", "text.png", block_editor::kImageNotDecoded, std::nullopt},
      {"pic.svg", "pic.svg", block_editor::kImageNotDecoded, std::pair{40.f, 30.f}},
      {"HTTPS://example.com/img/a%20b.png", "a b.png", block_editor::kImageNotLoaded, std::nullopt},
      {"https://example.com/", "https://example.com/", block_editor::kImageNotLoaded, std::nullopt},
      {data_png, "Embedded image", block_editor::kImageNotDecoded, std::pair{1.f, 1.f}},
      {"data:image/png;base64,!!!", "Embedded image", block_editor::kImageNotDecoded, std::nullopt},
      {"#top", "#top", block_editor::kImageNotDecoded, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block_editor::image_label(c.source, folder), c.label) << c.source;
    EXPECT_EQ(block_editor::image_failure_reason(c.source, folder), c.reason) << c.source;
    EXPECT_EQ(block_editor::image_natural_size(c.source, folder), c.size) << c.source;
  }
  if (can_lock) {
    EXPECT_EQ(block_editor::image_failure_reason("locked.png", folder), block_editor::kImageAccessDenied);
  }
  // A local source is trimmed and turned into a full path, while data and web URLs are passed on
  // unchanged.
  EXPECT_EQ(block_editor::image_open_target(" ok.png ", folder), (dir.path / "ok.png").string());
  EXPECT_EQ(block_editor::image_open_target(data_png, folder), data_png);
  EXPECT_EQ(block_editor::image_open_target("https://x/a.png", folder), "https://x/a.png");
}

// The three values fit an eighth of the width capped at 8: 40 / 8 = 5, 64 / 8 = 8, and 900 meets
// the cap.
TEST(ImageFallback, SidePadding) {
  EXPECT_FLOAT_EQ(image_fallback::side_padding(40), 5);
  EXPECT_FLOAT_EQ(image_fallback::side_padding(64), 8);
  EXPECT_FLOAT_EQ(image_fallback::side_padding(900), 8);
}

// The document path lies inside dir, so relative image sources in the tests resolve to files
// written there. As a member, dir is destroyed before the WindowFixture base, so the folder goes
// while the window fixture still exists.
class ImageBlocks_ : public ::testing::Test, public WindowFixture {
 protected:
  Folder dir;
  std::string doc_path() const { return (dir.path / "doc.md").string(); }
  // Elements that belong to a block carry its entity id after '#', which tells the cards of
  // several blocks apart. at() throws if the document has fewer blocks than the test assumes.
  std::string card_id(std::string_view name, std::size_t i) const {
    return std::string(name) + "#" + std::to_string(w().block_editors.at(i).entity_id());
  }
  // Runs the work that is ready and the work that follows from it. Bounds are read after this
  // call, since a change shows in them once a frame has been drawn.
  void settle() { app.run_until_parked(); }
};

TEST_F(ImageBlocks_, MissingImageShowsTheCardWithItsReplaceButtonOnlyWhenEditable) {
  open("Intro\n\n![a cat](missing.png)\n", doc_path());
  settle();
  EXPECT_TRUE(win->bounds(card_id("image-fallback", 1)));
  EXPECT_TRUE(win->bounds(card_id("image-resource", 1)));
  EXPECT_TRUE(win->bounds(card_id("image-replace", 1)));
  const auto card = *win->bounds(card_id("image-fallback", 1));
  // The picture's size is unknown, so the card takes the 16:9 box: 16 / 9 is about 1.7777778.
  EXPECT_NEAR(card.size.height, card.size.width / 1.7777778f, 0.5f);
  // Making the blocks read-only must take away the replace button and leave the card itself in
  // place.
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
    for (auto& b : e.block_editors)
      b.update(cx.app(), [](be::BlockEditor& ed, Context<be::BlockEditor>& c) { ed.set_read_only(true, c); });
  });
  settle();
  EXPECT_TRUE(win->bounds(card_id("image-fallback", 1)));
  EXPECT_FALSE(win->bounds(card_id("image-replace", 1)));
}

// While a picture loads, its box says so, with the picture's label under
// it: the frame drawn before the loader runs shows the placeholder.
TEST_F(ImageBlocks_, ALoadingPictureSaysSoAboveItsLabel) {
  struct Seen {
    std::optional<platform::ui::Bounds> box, text, label;
  };
  // Shared between the test body and the loader's callback. The app belongs to the fixture and
  // keeps the loader beyond the end of this function, so a reference to a local would be left
  // dangling.
  auto seen = std::make_shared<Seen>();
  // load calls watch before it returns a bitmap, so the bounds are taken while the picture is
  // still pending. The bitmap has the requested size, with at least one pixel each way.
  struct WatchingLoader final : platform::ui::ImageLoader {
    std::function<void()> watch;
    std::expected<std::shared_ptr<const platform::ui::Bitmap>, std::string> load(const platform::ui::ImageSource&,
                                                                               platform::ui::Size size) override {
      watch();
      auto b = std::make_shared<platform::ui::Bitmap>();
      b->width = static_cast<std::uint32_t>(std::max(1.f, std::round(size.width)));
      b->height = static_cast<std::uint32_t>(std::max(1.f, std::round(size.height)));
      b->bgra.assign(std::size_t{b->width} * b->height * 4, 0xC0);
      return b;
    }
  };
  auto loader = std::make_shared<WatchingLoader>();
  loader->watch = [this, seen] {
    // Keeps the first sighting of the placeholder: a later load, when the box may already have
    // gone, cannot overwrite it with empty bounds.
    if (seen->box) return;
    seen->box = win->bounds("image-loading");
    seen->text = win->bounds("image-loading-text");
    seen->label = win->bounds("image-loading-label");
  };
  // Set before the document is opened, so that its picture is loaded by this loader.
  app.set_image_loader(loader);
  write_file(dir.path / "cat.png", png_bytes(160, 90));
  open("![a cat](cat.png)\n", doc_path());
  settle();
  // The optionals are dereferenced below, so the test stops here if the placeholder was not seen.
  ASSERT_TRUE(seen->box && seen->text && seen->label);
  EXPECT_LE(seen->text->bottom(), seen->label->top() + 0.5f);
  EXPECT_NEAR(seen->label->size.width, seen->box->size.width, 0.5f);
  // The picture's display size then (its own size not yet read: a 16:9 box).
  EXPECT_NEAR(seen->box->size.height, seen->box->size.width / 1.7777778f, 0.5f);
  EXPECT_TRUE(win->bounds("image-body"));
  EXPECT_FALSE(win->bounds("image-loading"));  // loaded
}

TEST_F(ImageBlocks_, ReadablePictureIsSizedFromItsHeaderAndShowsNoCard) {
  write_file(dir.path / "wide.png", png_bytes(400, 100));
  open("![](wide.png)\n", doc_path());
  settle();
  // The size comes from the file itself. A ratio of 400 / 100 = 4 then holds even where the column
  // narrows the picture.
  ASSERT_EQ(block(0).image().image_size, (std::pair{400.f, 100.f}));
  const auto body = win->bounds("image-body");
  ASSERT_TRUE(body);
  EXPECT_NEAR(body->size.width / body->size.height, 4.0f, 0.01f);
  EXPECT_FALSE(win->bounds(card_id("image-fallback", 0)));
}

// A picture rastered by the window's image loader, with a block after it:
// in Pages, in Flow and in the Source preview the raster is painted over the
// picture's box and the block after it is laid out below it and drawn.
TEST_F(ImageBlocks_, APictureAndTheBlockAfterItAreDrawnInEveryView) {
  // Returns a plain bitmap of the requested size, so the scene holds a raster without a real
  // decoder being involved.
  struct SolidLoader final : platform::ui::ImageLoader {
    std::expected<std::shared_ptr<const platform::ui::Bitmap>, std::string> load(const platform::ui::ImageSource&, platform::ui::Size size) override {
      auto b = std::make_shared<platform::ui::Bitmap>();
      b->width = static_cast<std::uint32_t>(std::max(1.f, std::round(size.width)));
      b->height = static_cast<std::uint32_t>(std::max(1.f, std::round(size.height)));
      b->bgra.assign(std::size_t{b->width} * b->height * 4, 0xC0);
      return b;
    }
  };
  app.set_image_loader(std::make_shared<SolidLoader>());
  editor_modes::install_mode_hooks(app.app());
  write_file(dir.path / "local.png", png_bytes(40, 20));
  open("# L1\n\nBefore.\n\n![local](local.png)\n\nAfter local.\n", doc_path());
  settle();
  // Heading, "Before.", picture and "After local." make four blocks, so the block after the
  // picture has index 3.
  ASSERT_EQ(block_count(), 4u);
  // Taken once and used in all three views, so the test also relies on the block keeping its
  // entity id when the mode changes.
  const std::string after_id = "block-editor#" + std::to_string(w().block_editors.at(3).entity_id());
  struct View {
    const char* name;
    editor_modes::EditorMode mode;
    bool preview;
  };
  for (const View v : {View{"Pages", editor_modes::EditorMode::Pages, false},
                       View{"Flow", editor_modes::EditorMode::Flow, false},
                       View{"Source preview", editor_modes::EditorMode::Source, true}}) {
    SCOPED_TRACE(v.name);
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, v.mode, window, cx);
      // toggle_source_preview flips the state, so it is called just when the current state differs
      // from the wanted one.
      if (e.source_preview_visible != v.preview) editor_modes::toggle_source_preview(e, window, cx);
    });
    settle();
    const auto picture = win->bounds("image-body");
    const auto after = win->bounds(after_id);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(after);
    EXPECT_GE(after->top() + 0.5f, picture->bottom());
    // A primitive in the scene is not enough: its clip must be non-empty and overlap the box in
    // question, or nothing of it would be visible there.
    bool raster = false, text_after = false;
    for (const platform::ui::Primitive& p : win->scene().primitives) {
      if (p.clip.empty()) continue;
      if (const auto* image = std::get_if<platform::ui::ImagePrimitive>(&p.kind))
        raster |= image->source.kind == platform::ui::ImageSource::Kind::Bitmap && image->bounds.intersects(*picture) &&
                  p.clip.intersects(*picture);
      // The text must start inside the following block, with one pixel of slack at the top, so
      // that text of the blocks before the picture does not count.
      if (const auto* text = std::get_if<platform::ui::TextPrimitive>(&p.kind))
        text_after |= text->origin.y >= after->top() - 1 && text->origin.y < after->bottom() && p.clip.intersects(*after);
    }
    EXPECT_TRUE(raster);
    EXPECT_TRUE(text_after);
  }
  // The view is remembered in the settings the other tests start from.
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    // The loop ends in Source with the preview on, so one toggle switches it off before the return
    // to Pages.
    editor_modes::toggle_source_preview(e, window, cx);
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, window, cx);
  });
}

TEST_F(ImageBlocks_, UnreachableRemotePictureEndsInTheCard) {
  open("![](http://127.0.0.1:9/none.png)\n", doc_path());
  // The connection attempt takes real time, which settle alone does not wait for. The loop sleeps
  // at most 200 x 10 ms, about two seconds, and ends early once the state leaves Loading.
  for (int i = 0; i < 200 && block(0).image().image_state == be::ImageLoadState::Loading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    settle();
  }
  EXPECT_EQ(block(0).image().image_state, be::ImageLoadState::Failed);
  // Gives the window a chance to draw the card after the state has become Failed.
  settle();
  EXPECT_TRUE(win->bounds(card_id("image-fallback", 0)));
}

TEST_F(ImageBlocks_, TabReachesTheReplaceButtonWhoseKeysRequestTheReplacement) {
  // Installs the entry points through which the button's key press reaches the file dialog; this
  // has to happen before the keys are sent.
  insert_tools::install_insert(app.app());
  open("Intro\n\n![](gone.png)\n", doc_path());
  settle();
  focus_block(1);
  settle();
  // From the focused image block, Tab moves to the button and Escape returns to the block, so the
  // later "tab enter" starts from the same place.
  win->keystrokes("tab");
  EXPECT_TRUE(block(1).image().image_menu_focus.is_focused(win->window()));
  win->keystrokes("escape");
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
  win->keystrokes("tab enter");
  app.run_until_parked();
  // A recorded dialog request shows that the replacement was started. Its filter name is the one
  // begin_image_replacement takes from kImageFilterName.
  ASSERT_FALSE(app.dialogs().requests().empty());
  EXPECT_EQ(app.dialogs().requests().back().filters.at(0).name, "Image");
}

TEST_F(ImageBlocks_, ActionsMenuSetsTheWidthAndDeletes) {
  write_file(dir.path / "p.png", png_bytes(10, 10));
  open("Intro\n\n![cat](p.png)\n", doc_path());
  settle();
  EXPECT_FALSE(win->bounds("image-actions"));  // only while focused
  // The actions button appears with focus, so the block must be focused and a frame drawn before
  // the click can find it.
  focus_block(1);
  settle();
  win->click("image-actions");
  settle();
  ASSERT_TRUE(win->bounds("image-size-50"));
  EXPECT_TRUE(win->bounds("image-action-viewer"));
  EXPECT_TRUE(win->bounds("image-action-open"));
  win->click("image-size-50");
  settle();
  EXPECT_EQ(block(1).block_type.width_percent, std::optional<std::uint8_t>(50));
  EXPECT_FALSE(block(1).menu_open);
  // Setting the width rewrites the image's part of the source; the paragraph before it must stay
  // as it was.
  EXPECT_TRUE(source().starts_with("Intro\n\n")) << source();
  win->click("image-actions");
  settle();
  win->click("image-action-delete");
  settle();
  EXPECT_EQ(block_count(), 1u);
  EXPECT_EQ(source().find("p.png"), std::string::npos) << source();
}

// Both files end in .png, but fake.png holds a shell script. The outcome must depend on the
// content, not on the extension.
TEST_F(ImageBlocks_, OpenImageHandsOverOnlyRealPictures) {
  write_file(dir.path / "fake.png", "#!/bin/sh\necho not a picture\n");
  write_file(dir.path / "real.png", png_bytes(4, 4));
  struct Case {
    const char* name;
    bool handed_over;
  };
  for (const Case c : {Case{"fake.png", false}, Case{"real.png", true}}) {
    open(std::string("![](") + c.name + ")\n", doc_path());
    // The app's lists keep growing across the rounds, so the count from before the click is what
    // tells this round apart. The two lists are added up because handing over may show as an
    // opened URI or as a dialog request.
    const std::size_t before = app.opened_uris().size() + app.dialogs().requests().size();
    focus_block(0);
    settle();
    win->click("image-actions");
    settle();
    win->click("image-action-open");
    settle();
    EXPECT_EQ(app.opened_uris().size() + app.dialogs().requests().size() > before, c.handed_over) << c.name;
  }
}

}  // namespace
}  // namespace nuv::editor_app::testing
