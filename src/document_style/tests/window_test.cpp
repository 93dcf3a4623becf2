/*
 * Runs the style functions against a fake window that writes its calls into one string. The first
 * test compares that string to check the order of the steps and that a refused gate stops all
 * later ones. The second checks how sizes are limited and which library entry is matched.
 */
#include "document_style/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace document_style {
namespace {

// Most overrides add a mark to log, so one string comparison checks both which calls came and in
// what order.
struct FakeWindow : StyleWindow {
  bool editable = true;
  std::string log;
  std::string association = "user-1";
  DocumentStyle style;
  bool ensure_editable(std::string_view label) override {
    log += "gate(" + std::string(label) + ");";
    return editable;
  }
  void set_style_association_id(std::string id) override {
    association = std::move(id);
    log += "association;";
  }
  void install_document_style(const DocumentStyle& s) override {
    style = s;
    log += "install;";
  }
  void apply_document_style_to_blocks() override { log += "blocks;"; }
  void refresh_source_after_style_change() override { log += "source;"; }
  void notify() override { log += "notify;"; }
};

TEST(ApplyDocumentStyle, StepsInOrderAndRefusal) {
  DocumentStyle chosen;
  chosen.font_family = " serif ";
  chosen.base_font_size = 40;
  chosen.style_preset = DocumentStylePreset::Report;
  FakeWindow w;
  EXPECT_TRUE(apply_document_style(w, chosen));
  EXPECT_EQ(w.log, "gate(Changing the document style);association;install;blocks;source;notify;");
  EXPECT_EQ(w.association, "default");
  EXPECT_EQ(w.style.font_family, "Serif");
  EXPECT_EQ(w.style.base_font_size, 32);
  EXPECT_EQ(w.style.style_preset, DocumentStylePreset::Report);

  FakeWindow locked;
  locked.editable = false;
  EXPECT_FALSE(apply_document_style(locked, chosen));
  EXPECT_EQ(locked.log, "gate(Changing the document style);");
  EXPECT_EQ(locked.association, "user-1");
  EXPECT_EQ(locked.style, DocumentStyle{});
}

TEST(ApplyDocumentStyle, InstalledFormAndMatching) {
  const std::pair<float, float> sizes[] = {{9, 10}, {10, 10}, {21.5f, 21.5f}, {33, 32}, {NAN, 14}};
  for (auto [in, out] : sizes) {
    DocumentStyle s;
    s.base_font_size = in;
    EXPECT_EQ(installed_style(s).base_font_size, out) << in;
  }
  UserStyleLibrary library;
  UserDocumentStyle a{.id = "a", .name = "A"};
  a.style.font_family = "Georgia";
  UserDocumentStyle b{.id = "b", .name = "B"};
  b.style.font_family = " monospace";
  b.style.base_font_size = 40;
  UserDocumentStyle c{.id = "c", .name = "C"};
  c.style = b.style;
  // The entries go in as c, b, a, and b and c hold equal styles, so the answer "b" cannot come
  // from insertion order.
  library.put(c);
  library.put(b);
  library.put(a);
  DocumentStyle window;
  window.font_family = "Monospace";
  // Entry b stores " monospace" and 40, which install as "Monospace" and 32. The match uses that
  // installed form, so 32 is found and 31 is not.
  window.base_font_size = 32;
  EXPECT_EQ(matching_user_style_id(library, window), "b");  // first in library (name) order
  window.base_font_size = 31;
  EXPECT_EQ(matching_user_style_id(library, window), std::nullopt);
}

}  // namespace
}  // namespace document_style
