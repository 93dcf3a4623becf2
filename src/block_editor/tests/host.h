// A small window hosting one block editor, standing in for the editor
// window: it records every event the block emits.
#pragma once

#include <optional>
#include <vector>

#include "block_editor/block_editor.h"
#include "platform/ui/test/test_app.h"

namespace block_editor::testing {

using namespace platform::ui;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

struct HostOptions {
  float box_width = 400;
  uint8_t layout_mode = 1;
  std::optional<float> wrap;  // paper width in pixels (none: no wrapping)
};

struct Host {
  Entity<BlockEditor> editor;
  std::vector<BlockEditorEvent> events;
  Subscription sub;
  float box_width = 400;

  Host(Context<Host>& cx, nd::BlockData data, const HostOptions& options);
  AnyElement render(Window&, Context<Host>& cx);
};

class BlockFixture {
 public:
  BlockFixture();
  void open(nd::BlockData data, HostOptions options = {});
  const BlockEditor& block() const;
  template <class F>
  void edit(F f) {
    win->root_entity().read(app).editor.update(app.app(), [&](BlockEditor& e, Context<BlockEditor>& cx) { f(e, cx); });
    app.run_until_parked();
  }
  // Focuses the block (and paints it).
  void focus();
  // Event numbers since the last clear.
  std::vector<int> numbers() const;
  const std::vector<BlockEditorEvent>& events() const { return win->root(app).events; }
  void clear_events();
  Bounds text_bounds() const { return *block().text_bounds(); }

  mutable TestApp app;
  std::optional<TestWindow<Host>> win;
};

nd::BlockData paragraph(std::string text, std::vector<nd::StyleRange> ranges = {});
nd::StyleRange styled(size_t start, size_t end, nd::InlineStyle style);
nd::StyleRange styled(size_t start, size_t end, nd::InlineStyle::Kind kind);

}  // namespace block_editor::testing
