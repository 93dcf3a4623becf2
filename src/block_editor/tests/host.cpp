/*
 * Opens one block editor in a test window and drives it. Events collect in the Host that open()
 * creates, so opening another block starts an empty list. open() has to come first, because the
 * other fixture calls reach the editor through its window.
 */
#include "host.h"

namespace block_editor::testing {

Host::Host(Context<Host>& cx, nd::BlockData data, const HostOptions& options) : box_width(options.box_width) {
  editor = cx.app().new_entity<BlockEditor>([&](Context<BlockEditor>& c) {
    PaperSize paper{6, options.wrap.value_or(4000)};
    BlockEditor e(c, data.block_type, data.text.take(), data.ranges.take(), false, PageMargins{}, data.alignment, 16,
                  "System", paper);
    // Without a wrap width the requested mode is ignored: mode 2 does not wrap, so the 4000 px
    // paper sets no line width.
    e.layout_mode = options.wrap ? options.layout_mode : 2;
    return e;
  });
  sub = cx.subscribe<BlockEditorEvent>(editor, [](Host& h, const Entity<BlockEditor>&, const BlockEditorEvent& e,
                                                  Context<Host>&) { h.events.push_back(e); });
}

AnyElement Host::render(Window&, Context<Host>&) {
  return div().size_full().flex_col().items_start().child(div().id("box").w(px(box_width)).child(view(editor)));
}

BlockFixture::BlockFixture() { register_actions(app.app()); }

void BlockFixture::open(nd::BlockData data, HostOptions options) {
  // Drops the old window first; emplace alone would open the new one while the old still existed.
  win.reset();
  win.emplace(app.open_window_with<Host>([&](Window&, App& a) {
    return a.new_entity<Host>([&](Context<Host>& cx) { return Host(cx, data, options); });
  }));
  app.run_until_parked();
}

const BlockEditor& BlockFixture::block() const { return win->root(app).editor.read(app); }

void BlockFixture::focus() {
  win->update([](Host& h, Window& w, Context<Host>& cx) {
    h.editor.read(cx.app()).focus_handle.focus(w);
    // Asks for a new render even when the block already has focus, so tests call focus() again
    // after an edit to get a fresh layout.
    cx.notify();
  });
  app.run_until_parked();
}

std::vector<int> BlockFixture::numbers() const {
  std::vector<int> out;
  for (const auto& e : events()) out.push_back(event_number(e));
  return out;
}

void BlockFixture::clear_events() {
  win->update([](Host& h, Window&, Context<Host>&) { h.events.clear(); });
}

nd::BlockData paragraph(std::string text, std::vector<nd::StyleRange> ranges) {
  return nd::BlockData{nd::BlockType::paragraph(), std::move(text), std::move(ranges), nd::BlockAlignment::Left};
}

nd::StyleRange styled(size_t start, size_t end, nd::InlineStyle style) { return {{start, end}, std::move(style)}; }
nd::StyleRange styled(size_t start, size_t end, nd::InlineStyle::Kind kind) {
  return {{start, end}, nd::InlineStyle::of(kind)};
}

}  // namespace block_editor::testing
