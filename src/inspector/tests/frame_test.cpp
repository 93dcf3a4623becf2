// The inspector's frame through the window: where and when it is drawn, its
// tabs and the sections each tab shows.
#include <gtest/gtest.h>

#include "inspector/tests/fixture.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;

TEST(InspectorFrame, NewWindowShowsDocumentTabBesideThePages) {
  InspectorWindow w;
  w.open("# Title\n\nText.\n");
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Document);
  auto panel = w.win->bounds("right-inspector");
  ASSERT_TRUE(panel);
  EXPECT_FLOAT_EQ(panel->size.width, kPanelWidth);
  EXPECT_TRUE(w.shown(kScrollId));
}

}  // namespace
}  // namespace nuv::inspector::testing
