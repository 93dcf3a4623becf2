// Element styles: box layout (flexbox), paint and inherited text properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/color.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

using Hsla = platform::text::Hsla;

// Colours from 0..1 components, and from 0xRRGGBB(AA) values.
Hsla hsla(float h, float s, float l, float a = 1);
// The top byte of the argument is dropped and alpha is 1: rgb(0x336699) equals rgba(0x336699FF).
Hsla rgb(uint32_t rgb24);
// Alpha sits in the lowest byte, so six digits are not enough here: 0x336699 means red 0x00, green
// 0x33, blue 0x66 and alpha 0x99.
Hsla rgba(uint32_t rgba32);
// Brace-initialised because hsla() is not constexpr and could not be used for a constant.
inline constexpr Hsla kTransparent{0, 0, 0, 0};

// A length: automatic, pixels, root-relative (rem) or a percentage of the parent.
struct Length {
  // The base of a Rem or Percent is not stored, so such a length has no pixel size until a caller
  // supplies one, as TextStyle::line_height_px does with the rem size and the font size.
  enum class Kind : uint8_t { Auto, Px, Rem, Percent };
  Kind kind = Kind::Auto;
  float value = 0;
  // Compares kind and number, not the resolved size: px(16) and rems(1) differ even where a rem is
  // 16 pixels.
  friend bool operator==(const Length&, const Length&) = default;
  bool is_auto() const { return kind == Kind::Auto; }
};
inline Length auto_length() { return {}; }
inline Length px(float v) { return {Length::Kind::Px, v}; }
inline Length rems(float v) { return {Length::Kind::Rem, v}; }
inline Length percent(float v) { return {Length::Kind::Percent, v}; }  // 0..100
// relative(0.5f) is stored as percent(50), so code that reads a Length has one percentage scale to
// handle.
inline Length relative(float fraction) { return percent(fraction * 100); }

enum class Display : uint8_t { Flex, None };
enum class FlexDirection : uint8_t { Row, Column };
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class Justify : uint8_t { Start, Center, End, SpaceBetween, SpaceAround };
enum class Align : uint8_t { Start, Center, End, Stretch };
enum class Position : uint8_t { Relative, Absolute };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class WhiteSpace : uint8_t { Normal, NoWrap };
enum class CursorStyle : uint8_t {
  Arrow, IBeam, PointingHand, ResizeLeftRight, ResizeUpDown, ResizeColumn, ResizeRow,
  OperationNotAllowed, DragLink, DragCopy, ClosedHand, OpenHand, Crosshair
};

// An aggregate, so positional initialisers depend on the field order; swapping the two radii would
// still compile, as both are floats.
struct BoxShadow {
  Hsla color;
  Point offset;
  float blur_radius = 0;
  float spread_radius = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// Text properties inherited by descendants; unset fields inherit.
struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<float> font_size;  // px
  std::optional<int> font_weight;
  // Unset and false differ: false overrides an italic ancestor, while unset keeps the inherited
  // value. The italic() setter writes true, so turning it off goes through style().text.
  std::optional<bool> italic;
  std::optional<Hsla> color;
  std::optional<Length> line_height;  // px/rem, or Percent of the font size as a factor
  std::optional<TextAlign> align;
  std::optional<WhiteSpace> white_space;
  std::optional<bool> ellipsis;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
};

// The resolved text style at an element.
struct TextStyle {
  // These initialisers are the values in force where no refinement sets the field.
  std::string font_family = ".SystemUIFont";
  float font_size = 16;
  int font_weight = 400;
  bool italic = false;
  Hsla color{0, 0, 0, 1};
  // Kept as a percentage so that it follows the font size: 16 px gives 20.8 px, and a refinement
  // that sets just font_size to 20 gives 26 px.
  Length line_height = percent(130);
  TextAlign align = TextAlign::Left;
  WhiteSpace white_space = WhiteSpace::Normal;
  bool ellipsis = false;
  bool underline = false;
  bool strikethrough = false;

  // Overwrites the fields that are set in `r` and leaves the others alone. Later calls win, so
  // refinements have to be applied from the outermost element inwards.
  void refine(const TextStyleRefinement& r);
  // Call this after refining, since a refinement can change both line_height and font_size.
  // `rem_size` matters for Rem lengths alone.
  float line_height_px(float rem_size) const;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Holds an element's own choices, with lengths still unresolved. The defaults describe a row
// container without gaps, padding or margin. Box and paint fields belong to this element; the
// inheritable text properties are kept apart in `text`.
struct Style {
  // Layout.
  Display display = Display::Flex;
  FlexDirection direction = FlexDirection::Row;
  FlexWrap wrap = FlexWrap::NoWrap;
  Justify justify = Justify::Start;
  Align align_items = Align::Stretch;
  // Unset is distinct from Start: as in flexbox, an element without its own choice follows its
  // parent's align_items.
  std::optional<Align> align_self;
  // The usual flexbox defaults: an item does not grow into free space but may shrink when space is
  // short.
  float grow = 0, shrink = 1;
  Length basis;  // auto
  // The zeros are spelled out because a default Length is Auto, not zero; padding and margin below
  // need the same.
  Length column_gap = px(0), row_gap = px(0);
  Length width, height, min_width, min_height, max_width, max_height;  // auto = none for min/max
  EdgesOf<Length> padding = EdgesOf<Length>::all(px(0));
  EdgesOf<Length> margin = EdgesOf<Length>::all(px(0));
  // Plain numbers rather than Lengths, so a border width cannot be given in rem or percent.
  Edges border_widths;
  Position position = Position::Relative;
  EdgesOf<Length> inset;  // auto
  Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;

  // Paint.
  std::optional<Hsla> background;
  // Alpha is 0, so setting a border width alone gives a fully transparent border; border_color()
  // is needed as well.
  Hsla border_color{0, 0, 0, 0};
  Corners corner_radii;
  // Each shadow() call appends to this list, whereas the other setters replace what was there.
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  // Unset means that the element makes no choice, which Arrow could not express.
  std::optional<CursorStyle> cursor;

  // A refinement rather than a full TextStyle: with full values, the defaults of a child would
  // override what its ancestors set.
  TextStyleRefinement text;
};

// Chainable style setters shared by every styled builder. `Derived` returns
// itself by value so that builders chain: div().flex().p(px(4)).child(...).
template <class Derived>
class Styled {
 public:
  // `Derived` must be the class that inherits from Styled<Derived>, or the cast is undefined
  // behaviour. It must also offer a style_ref() that yields a Style& and is accessible from here.
  Style& style() { return static_cast<Derived*>(this)->style_ref(); }

// The && restricts setters to temporaries and moved builders: a named `b` needs
// std::move(b).flex(). The statement changes the style first, then the whole builder is moved into
// the result, so a caller must go on with the returned value and not with the moved-from `b`.
#define NUV_STYLE_SETTER(name, stmt)  \
  Derived name()&& { Style& s = style(); stmt; return std::move(*static_cast<Derived*>(this)); }
// The statement refers to the argument as `v`. Where it makes several assignments they are wrapped
// in parentheses, because a bare comma would split them into extra macro arguments.
#define NUV_STYLE_SETTER1(name, T, stmt) \
  Derived name(T v)&& { Style& s = style(); stmt; return std::move(*static_cast<Derived*>(this)); }

  // Setters apply in call order and the last write wins: p(px(4)).pl(px(8)) leaves 8 on the left
  // and 4 elsewhere, while the reverse order leaves 4 on all sides. px_ cannot be called px, since
  // a member of that name would hide the free px() that flex_1 uses. flex_1 also sets the basis to
  // 0, whereas flex_none keeps whatever basis was set before.
  NUV_STYLE_SETTER(flex, s.display = Display::Flex)
  NUV_STYLE_SETTER(hidden, s.display = Display::None)
  NUV_STYLE_SETTER(flex_row, s.direction = FlexDirection::Row)
  NUV_STYLE_SETTER(flex_col, s.direction = FlexDirection::Column)
  NUV_STYLE_SETTER(flex_wrap, s.wrap = FlexWrap::Wrap)
  NUV_STYLE_SETTER(flex_nowrap, s.wrap = FlexWrap::NoWrap)
  NUV_STYLE_SETTER1(justify, Justify, s.justify = v)
  NUV_STYLE_SETTER(justify_start, s.justify = Justify::Start)
  NUV_STYLE_SETTER(justify_center, s.justify = Justify::Center)
  NUV_STYLE_SETTER(justify_end, s.justify = Justify::End)
  NUV_STYLE_SETTER(justify_between, s.justify = Justify::SpaceBetween)
  NUV_STYLE_SETTER(justify_around, s.justify = Justify::SpaceAround)
  NUV_STYLE_SETTER1(items, Align, s.align_items = v)
  NUV_STYLE_SETTER(items_start, s.align_items = Align::Start)
  NUV_STYLE_SETTER(items_center, s.align_items = Align::Center)
  NUV_STYLE_SETTER(items_end, s.align_items = Align::End)
  NUV_STYLE_SETTER1(self_align, Align, s.align_self = v)
  NUV_STYLE_SETTER1(flex_grow, float, s.grow = v)
  NUV_STYLE_SETTER1(flex_shrink, float, s.shrink = v)
  NUV_STYLE_SETTER1(flex_basis, Length, s.basis = v)
  NUV_STYLE_SETTER(flex_1, (s.grow = 1, s.shrink = 1, s.basis = px(0)))
  NUV_STYLE_SETTER(flex_none, (s.grow = 0, s.shrink = 0))
  NUV_STYLE_SETTER1(gap, Length, (s.column_gap = v, s.row_gap = v))
  NUV_STYLE_SETTER1(gap_x, Length, s.column_gap = v)
  NUV_STYLE_SETTER1(gap_y, Length, s.row_gap = v)
  NUV_STYLE_SETTER1(w, Length, s.width = v)
  NUV_STYLE_SETTER1(h, Length, s.height = v)
  NUV_STYLE_SETTER1(size, Length, (s.width = v, s.height = v))
  NUV_STYLE_SETTER(size_full, (s.width = percent(100), s.height = percent(100)))
  NUV_STYLE_SETTER(w_full, s.width = percent(100))
  NUV_STYLE_SETTER(h_full, s.height = percent(100))
  NUV_STYLE_SETTER1(min_w, Length, s.min_width = v)
  NUV_STYLE_SETTER1(min_h, Length, s.min_height = v)
  NUV_STYLE_SETTER1(max_w, Length, s.max_width = v)
  NUV_STYLE_SETTER1(max_h, Length, s.max_height = v)
  NUV_STYLE_SETTER1(p, Length, s.padding = EdgesOf<Length>::all(v))
  NUV_STYLE_SETTER1(px_, Length, (s.padding.left = v, s.padding.right = v))
  NUV_STYLE_SETTER1(py, Length, (s.padding.top = v, s.padding.bottom = v))
  NUV_STYLE_SETTER1(pt, Length, s.padding.top = v)
  NUV_STYLE_SETTER1(pr, Length, s.padding.right = v)
  NUV_STYLE_SETTER1(pb, Length, s.padding.bottom = v)
  NUV_STYLE_SETTER1(pl, Length, s.padding.left = v)
  NUV_STYLE_SETTER1(m, Length, s.margin = EdgesOf<Length>::all(v))
  NUV_STYLE_SETTER1(mx, Length, (s.margin.left = v, s.margin.right = v))
  NUV_STYLE_SETTER1(my, Length, (s.margin.top = v, s.margin.bottom = v))
  NUV_STYLE_SETTER1(mt, Length, s.margin.top = v)
  NUV_STYLE_SETTER1(mr, Length, s.margin.right = v)
  NUV_STYLE_SETTER1(mb, Length, s.margin.bottom = v)
  NUV_STYLE_SETTER1(ml, Length, s.margin.left = v)
  NUV_STYLE_SETTER1(border, float, s.border_widths = Edges::all(v))
  NUV_STYLE_SETTER1(border_t, float, s.border_widths.top = v)
  NUV_STYLE_SETTER1(border_r, float, s.border_widths.right = v)
  NUV_STYLE_SETTER1(border_b, float, s.border_widths.bottom = v)
  NUV_STYLE_SETTER1(border_l, float, s.border_widths.left = v)
  NUV_STYLE_SETTER1(border_color, Hsla, s.border_color = v)
  NUV_STYLE_SETTER(absolute, s.position = Position::Absolute)
  NUV_STYLE_SETTER(relative, s.position = Position::Relative)
  NUV_STYLE_SETTER1(top, Length, s.inset.top = v)
  NUV_STYLE_SETTER1(right, Length, s.inset.right = v)
  NUV_STYLE_SETTER1(bottom, Length, s.inset.bottom = v)
  NUV_STYLE_SETTER1(left, Length, s.inset.left = v)
  NUV_STYLE_SETTER(overflow_hidden, (s.overflow_x = Overflow::Hidden, s.overflow_y = Overflow::Hidden))
  NUV_STYLE_SETTER(overflow_x_hidden, s.overflow_x = Overflow::Hidden)
  NUV_STYLE_SETTER(overflow_y_hidden, s.overflow_y = Overflow::Hidden)
  NUV_STYLE_SETTER(overflow_scroll, (s.overflow_x = Overflow::Scroll, s.overflow_y = Overflow::Scroll))
  NUV_STYLE_SETTER(overflow_x_scroll, s.overflow_x = Overflow::Scroll)
  NUV_STYLE_SETTER(overflow_y_scroll, s.overflow_y = Overflow::Scroll)
  NUV_STYLE_SETTER1(bg, Hsla, s.background = v)
  NUV_STYLE_SETTER1(rounded, float, s.corner_radii = Corners::all(v))
  NUV_STYLE_SETTER1(corners, Corners, s.corner_radii = v)
  NUV_STYLE_SETTER1(shadow, BoxShadow, s.shadows.push_back(v))
  NUV_STYLE_SETTER1(opacity, float, s.opacity = v)
  NUV_STYLE_SETTER1(cursor, CursorStyle, s.cursor = v)
  NUV_STYLE_SETTER1(font_family, std::string, s.text.font_family = std::move(v))
  NUV_STYLE_SETTER1(text_size, float, s.text.font_size = v)
  NUV_STYLE_SETTER1(font_weight, int, s.text.font_weight = v)
  NUV_STYLE_SETTER(italic, s.text.italic = true)
  NUV_STYLE_SETTER1(text_color, Hsla, s.text.color = v)
  NUV_STYLE_SETTER1(line_height, Length, s.text.line_height = v)
  NUV_STYLE_SETTER(text_left, s.text.align = TextAlign::Left)
  NUV_STYLE_SETTER(text_center, s.text.align = TextAlign::Center)
  NUV_STYLE_SETTER(text_right, s.text.align = TextAlign::Right)
  NUV_STYLE_SETTER(whitespace_nowrap, s.text.white_space = WhiteSpace::NoWrap)
  NUV_STYLE_SETTER(text_ellipsis, s.text.ellipsis = true)
  NUV_STYLE_SETTER(underline, s.text.underline = true)
  NUV_STYLE_SETTER(line_through, s.text.strikethrough = true)
#undef NUV_STYLE_SETTER
#undef NUV_STYLE_SETTER1
};

}  // namespace platform::ui
