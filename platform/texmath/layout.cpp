// Math layout: TeX's rules for math typesetting, with the parameters taken
// from the font's MATH table. All lengths are exact fractions of an em.
#include <hb-ot.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/texmath/internal.h"

namespace platform::texmath {

// BoxData must be complete where the constructor and destructor are defined, which is why even the
// defaulted members stand here. A moved-from Box holds a null data_, so its accessors must not be
// called.
Box::Box() : data_(std::make_unique<BoxData>()) {}
Box::~Box() = default;
Box::Box(Box&&) noexcept = default;
Box& Box::operator=(Box&&) noexcept = default;
Rational Box::width() const { return data_->w; }
Rational Box::height() const { return data_->h; }
Rational Box::depth() const { return data_->d; }

namespace {

using St = std::uint8_t;  // 0 D, 1 D', 2 T, 3 T', 4 S, 5 S', 6 SS, 7 SS'
// The low bit marks the cramped variant and s >> 1 gives the level 0 to 3. That level indexes
// scale_ and unit_, so the numbering cannot change on its own.
constexpr St kD = 0, kT = 2, kS = 4, kSS = 6;
// Stretched glyphs stop growing here; taller content than that gets the
// largest assembly.
constexpr std::int64_t kMaxExtenderRepeats = 1024;

bool cramped(St s) { return s & 1; }
int level(St s) { return s >> 1; }
St cramp(St s) { return St(s | 1); }
// Display and text lead to script, both script levels to scriptscript, and the cramped bit is
// carried over: T' (3) has level 1 and gives 4 | 1 = 5, which is S'.
St sup_style(St s) { return St((level(s) <= 1 ? kS : kSS) | (s & 1)); }
// Subscripts are cramped whatever the outer style: T (2) gives S (4), then S' (5).
St sub_style(St s) { return cramp(sup_style(s)); }
// One step smaller per fraction, but display goes to text rather than script: D' (1) gives T' (3),
// T (2) gives S (4), and S or SS gives SS.
St num_style(St s) { return St((level(s) == 0 ? kT : level(s) == 1 ? kS : kSS) | (s & 1)); }
St den_style(St s) { return cramp(num_style(s)); }

// Declared ahead because Placed points to an HBox while HBox holds a vector of Placed.
struct HBox;

// A laid-out box placed inside another, shared rather than copied so that
// deep nesting does not copy the same glyphs at every level.
struct Placed {
  // Const because several parents may hold the same box. Anything that differs per placement, such
  // as offset and colour, has to live in Placed.
  std::shared_ptr<const HBox> box;
  Rational dx, dy;
  // 0 means no colour of its own; flatten then uses the colour passed down from the parent.
  std::uint32_t color = 0;
};

// The unit of layout: ink positioned relative to an origin on the baseline, with y growing
// upwards. Builders fill it through place, which merges height and depth, and then set w
// themselves.
struct HBox {
  Rational w, h, d;
  // While true, h and d carry no extent and place ignores them. A box can be empty and still have
  // a width, as spaces and null delimiters do.
  bool empty = true;
  std::vector<Item> items;
  std::vector<Placed> kids;
  // True when the box stands for one character; glyph and italic are then used for script kerning,
  // italic correction and accent placement. place does not copy these three fields.
  bool is_char = false;
  std::uint32_t glyph = 0;
  Rational italic;
};

// Boxes with more pieces than this are shared when placed.
constexpr std::size_t kCopyLimit = 8;

// Adds src's contents at (dx, dy) to dst; dst's width is left to the caller.
void place(HBox& dst, const HBox& src, Rational dx, Rational dy) {
  // Zero offsets are common, so the exact additions are skipped for them.
  bool move_x = dx.num() != 0, move_y = dy.num() != 0;
  // With 8 pieces or fewer the contents are copied into dst; with 9 they become one shared child,
  // so the next enclosing box copies a single Placed instead of the whole contents.
  if (src.items.size() + src.kids.size() > kCopyLimit) {
    dst.kids.push_back({std::make_shared<const HBox>(src), dx, dy, 0});
  } else {
    for (const Item& it : src.items) {
      Item c = it;
      if (move_x) c.x += dx;
      if (move_y) c.y += dy;
      dst.items.push_back(c);
    }
    for (const Placed& k : src.kids) {
      Placed c = k;
      if (move_x) c.dx += dx;
      if (move_y) c.dy += dy;
      dst.kids.push_back(std::move(c));
    }
  }
  // The contents were added above, but an empty box has no extent to merge, so a space cannot pull
  // dst's height or depth towards zero.
  if (src.empty) return;
  // Moving a box up adds to its height and takes the same from its depth: h = 1, d = 1/4 moved by
  // dy = 1/2 gives h = 3/2, d = -1/4.
  Rational h = src.h + dy, d = src.d - dy;
  // The first extent is taken as it is instead of being compared with the initial zeros, so a box
  // lying wholly above the baseline keeps its negative depth.
  if (dst.empty) {
    dst.h = h;
    dst.d = d;
    dst.empty = false;
  } else {
    dst.h = max(dst.h, h);
    dst.d = max(dst.d, d);
  }
}

// Adds a rule (or, with `thickness`, a stroke from (x, y) by (w, h)); the
// box grows to the rule's top and bottom (the stroke's ends).
void place_line(HBox& dst, Item::Type type, Rational x, Rational y, Rational w, Rational h, Rational thickness = 0) {
  Item r;
  r.type = type;
  r.x = x;
  r.y = y;
  r.w = w;
  r.h = h;
  // For a stroke the scale field carries the thickness; for a rule it stays 0 and h is the
  // thickness.
  r.scale = thickness;
  dst.items.push_back(r);
  // A box with an extent but no items makes place merge only height and depth. The max and min
  // allow a negative h: a stroke from y = 2 with h = -3 ends at -1, giving height 2 and depth 1.
  HBox ext;
  ext.empty = false;
  ext.h = max(y, y + h);
  ext.d = -min(y, y + h);
  place(dst, ext, 0, 0);
}

void place_rule(HBox& dst, Rational x, Rational y, Rational w, Rational h) {
  place_line(dst, Item::Rule, x, y, w, h);
}

// Colours what has no colour yet: an inner colour wins over an outer one.
void set_color(HBox& b, std::uint32_t color) {
  // Children are coloured on their Placed entry, since the box behind it is shared and const.
  // flatten later hands that colour to the child's uncoloured items.
  for (Item& it : b.items)
    if (it.color == 0) it.color = color;
  for (Placed& k : b.kids)
    if (k.color == 0) k.color = color;
}

std::size_t count_items(const HBox& b) {
  std::size_t n = b.items.size();
  // A box shared by several placements is counted once for each, matching the number of items
  // flatten writes out.
  for (const Placed& k : b.kids) n += count_items(*k.box);
  return n;
}

// The items of a box and of everything placed in it, at absolute positions.
void flatten(const HBox& b, Rational ox, Rational oy, std::uint32_t color, std::vector<Item>& out) {
  bool move_x = ox.num() != 0, move_y = oy.num() != 0;
  for (const Item& it : b.items) {
    Item c = it;
    if (move_x) c.x += ox;
    if (move_y) c.y += oy;
    if (c.color == 0) c.color = color;
    out.push_back(c);
  }
  // Offsets add up along the path from the root, and the innermost colour set on that path wins.
  for (const Placed& k : b.kids) flatten(*k.box, ox + k.dx, oy + k.dy, k.color ? k.color : color, out);
}

// One entry of a horizontal list. The style is stored per atom because a style switch can occur in
// mid-list, and the spacing before an atom depends on that atom's own style.
struct Atom {
  Cls cls = Cls::Ord;
  bool is_space = false;
  HBox box;
  St style = kT;
};

// TeX's spacing between atom classes: 0 none, 1 thin, 2 medium, 3 thick;
// negative entries apply in display and text styles only.
constexpr signed char kSpacing[8][8] = {
    {0, 1, -2, -3, 0, 0, 0, -1},    // Ord
    {1, 1, 0, -3, 0, 0, 0, -1},     // Op
    {-2, -2, 0, 0, -2, 0, 0, -2},   // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3},   // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},       // Open
    {0, 1, -2, -3, 0, 0, 0, -1},    // Close
    {-1, -1, 0, -1, -1, -1, -1, -1},  // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1},  // Inner
};

// Lays out one formula. list is the entry point and the recursion: it calls collect, which calls
// atom for each node, which calls the builder for the node's kind, which calls list again for its
// parts. Failures do not unwind: they set error and return empty boxes, so the result counts only
// if error is still empty at the end. The font is held by reference and must outlive the object.
class Layout {
 public:
  Layout(MathFont& f, Rational size_px) : f_(f), size_px_(size_px) {
    int s1 = f.constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN);
    int s2 = f.constant(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN);
    // A font without usable script percentages falls back to 70 and 50 percent.
    if (s1 <= 0) s1 = 70;
    if (s2 <= 0) s2 = 50;
    scale_[0] = scale_[1] = Rational(1);
    scale_[2] = Rational(s1, 100);
    scale_[3] = Rational(s2, 100);
    // unit_ turns font units into ems of the base size: at 70 percent and 1000 units per em, one
    // unit at script level is 7/10000 em.
    for (int i = 0; i < 4; ++i) unit_[i] = scale_[i] / Rational(f.upem());
  }

  // Empty means success. Once it is set, collect stops at the next node and the text builders
  // leave their loops.
  std::string error;

  // Sets a list in one row. The first pass settles which binary operators are really binary, the
  // second places the atoms with class spacing between them; they are separate because a later
  // atom can still change the class of an earlier one.
  HBox list(const List& l, St st, bool lead_ord = false) {
    std::vector<Atom> atoms;
    // An empty Ord in front gives a list that opens with a relation or binary operator the spacing
    // it would have after an operand. array uses this for the second column of each aligned pair.
    if (lead_ord) {
      Atom a;
      a.style = st;
      atoms.push_back(std::move(a));
    }
    St cur = st;
    collect(l, cur, 0, atoms);
    // Binary operators that cannot be binary become ordinary.
    int prev = -1;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      // Spaces have no part in the class rules, so the atoms on either side of one still count as
      // neighbours.
      if (atoms[i].is_space) continue;
      Cls c = atoms[i].cls;
      if (c == Cls::Bin) {
        if (prev < 0) {
          atoms[i].cls = Cls::Ord;
        } else {
          // This is the class after earlier conversions. With two Bins in front of an Ord, the
          // first becomes Ord for want of a left operand, and the second then follows an Ord and
          // stays binary.
          Cls p = atoms[std::size_t(prev)].cls;
          if (p == Cls::Bin || p == Cls::Op || p == Cls::Rel || p == Cls::Open || p == Cls::Punct)
            atoms[i].cls = Cls::Ord;
        }
      } else if ((c == Cls::Rel || c == Cls::Close || c == Cls::Punct) && prev >= 0 &&
                 atoms[std::size_t(prev)].cls == Cls::Bin) {
        // The right-hand side decides too: a Bin directly before a relation, closing or
        // punctuation atom has no right operand.
        atoms[std::size_t(prev)].cls = Cls::Ord;
      }
      prev = int(i);
    }
    // The same holds for a Bin that ends the list.
    if (prev >= 0 && atoms[std::size_t(prev)].cls == Cls::Bin) atoms[std::size_t(prev)].cls = Cls::Ord;

    HBox out;
    Rational x;
    prev = -1;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      Atom& a = atoms[i];
      if (!a.is_space) {
        if (prev >= 0) {
          int sp = kSpacing[int(atoms[std::size_t(prev)].cls)][int(a.cls)];
          // Codes 1, 2, 3 stand for 3, 4, 5 mu, hence sp + 2. Ord before Rel has -3: 5 mu in text
          // style, nothing in script styles. Ord before Op has 1: 3 mu at every level.
          if (sp < 0 && level(a.style) >= 2) sp = 0;
          if (sp < 0) sp = -sp;
          if (sp > 0) x += mu(Rational(sp + 2), a.style);
        }
        prev = int(i);
      }
      place(out, a.box, x, 0);
      x += a.box.w;
    }
    out.w = x;
    // A list of one character keeps that character's identity, so a braced single letter gets the
    // same kerning and accent position as the bare letter.
    if (atoms.size() == 1 && !atoms[0].is_space) {
      out.is_char = atoms[0].box.is_char;
      out.glyph = atoms[0].box.glyph;
      out.italic = atoms[0].box.italic;
    }
    return out;
  }

  MathFont& font() { return f_; }

 private:
  // For constants given in font units only. Percentages, such as the script scale-downs and the
  // radical degree raise, are read directly from the font because unit_ must not be applied to
  // them.
  Rational k(hb_ot_math_constant_t c, St st) { return Rational(f_.constant(c)) * unit_[level(st)]; }
  Rational fu(std::int32_t v, St st) { return Rational(v) * unit_[level(st)]; }
  Rational em(St st) { return scale_[level(st)]; }
  // A mu is 1/18 of the em of the given style: 5 mu at a 70 percent script level is 5/18 * 7/10 =
  // 7/36 of the base em.
  Rational mu(Rational n, St st) { return n * em(st) / Rational(18); }
  Rational axis(St st) { return k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st); }

  bool fail(std::string msg) {
    // Later failures often follow from the first one, so only the first message is kept. The false
    // result lets a caller fail and return in one statement.
    if (error.empty()) error = std::move(msg);
    return false;
  }

  bool glyph_of(char32_t cp, std::uint32_t& g) {
    g = f_.glyph_for(cp);
    // Glyph 0 is the font's missing-glyph slot, so it signals an unsupported character. Callers
    // must return without using g when this gives false.
    if (g != 0) return true;
    std::string s = "missing glyph for ";
    append_utf8(s, cp);
    return fail(std::move(s));
  }

  HBox glyph_box(std::uint32_t g, Rational unit) {
    const GlyphInfo& gi = f_.info(g);
    HBox b;
    // The width is the bare advance. The italic correction is kept apart, since a superscript
    // starts after it and a subscript before it; atom adds it to the width when there are no
    // scripts.
    b.w = Rational(gi.advance) * unit;
    b.h = Rational(gi.ascent) * unit;
    b.d = Rational(gi.descent) * unit;
    b.empty = false;
    b.is_char = true;
    b.glyph = g;
    b.italic = Rational(gi.italic) * unit;
    Item it;
    it.glyph = g;
    it.scale = unit;
    b.items.push_back(it);
    return b;
  }

  HBox char_box(char32_t cp, St st) {
    std::uint32_t g;
    // A missing glyph yields an empty box with error set, so the caller can go on placing it
    // harmlessly until the error is noticed.
    if (!glyph_of(cp, g)) return {};
    return glyph_box(g, unit_[level(st)]);
  }

  // Turns nodes into atoms. cur is passed by reference, so a style switch holds for the rest of
  // the list, including one made inside a coloured run that ends earlier.
  void collect(const List& l, St& cur, std::uint32_t color, std::vector<Atom>& atoms) {
    for (const Node& n : l) {
      if (!error.empty()) return;
      if (n.kind == Kind::Style) {
        // style_override holds the style plus one, leaving 0 free to mean no override.
        cur = St(n.style_override - 1);
        continue;
      }
      // A coloured run without scripts is spliced into the surrounding list, so its atoms get
      // normal class spacing with their neighbours. With scripts it has to stay one nucleus and
      // goes through atom.
      if (n.kind == Kind::Color && !n.has_sup && !n.has_sub) {
        collect(n.a, cur, n.color, atoms);
        continue;
      }
      Atom a;
      a.style = cur;
      if (n.kind == Kind::Space) {
        a.is_space = true;
        a.box.w = space(n, cur);
      } else {
        a.box = atom(n, cur, a.cls);
      }
      // Only uncoloured pieces are filled, so colours set deeper in the atom stay.
      if (color != 0) set_color(a.box, color);
      atoms.push_back(std::move(a));
    }
  }

  // Returns a length in base ems. flag picks the reading of the amount: 1 is mu, 3 is mu with a
  // second value in size for non-display styles, 0 is ems, and for other values size selects the
  // unit.
  Rational space(const Node& n, St st) {
    if (n.flag == 1) return mu(n.amount, st);
    if (n.flag == 3) return mu(level(st) == 0 ? n.amount : Rational(n.size), st);  // display : other styles
    if (n.flag == 0) return n.amount * em(st);
    // Absolute units: em ex pt px mm cm in mu bp pc (mu handled above).
    Rational px_per_unit;
    switch (n.size) {
      case 0: return n.amount * em(st);
      // The font's accent base height serves as the x-height.
      case 1: return n.amount * fu(f_.constant(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT), st);
      // Absolute units go through CSS pixels at 96 to the inch. A TeX point is 1/72.27 inch, so it
      // is 96 / 72.27 = 9600/7227 px.
      case 2: px_per_unit = Rational(96 * 100, 7227); break;  // TeX point
      case 3: px_per_unit = Rational(1); break;
      case 4: px_per_unit = Rational(96 * 10, 254); break;
      case 5: px_per_unit = Rational(96 * 100, 254); break;
      case 6: px_per_unit = Rational(96); break;
      case 8: px_per_unit = Rational(96, 72); break;
      case 9: px_per_unit = Rational(96 * 12 * 100, 7227); break;
      default: return 0;
    }
    // Dividing by the font size turns pixels into base ems with no style scaling, so a centimetre
    // stays a centimetre in a subscript. At 16 px, 1 cm is 9600/254 / 16 = 300/127 em.
    return n.amount * px_per_unit / size_px_;
  }

  // Builds the nucleus for the node's kind, then hangs limits or scripts on it. cls reports the
  // node's class to collect, which needs it for spacing.
  HBox atom(const Node& n, St st, Cls& cls) {
    cls = n.cls;
    HBox nuc;
    bool big_op = false;
    switch (n.kind) {
      case Kind::Char:
        if (n.cls == Cls::Op) {
          nuc = big_operator(n.cp, st);
          big_op = true;
        } else {
          nuc = char_box(n.cp, st);
        }
        break;
      case Kind::Group:
      case Kind::OpName:
        nuc = list(n.a, st);
        // An operator name is set as a box even if it is one letter long, so its scripts are
        // placed from the box's top and bottom.
        if (n.kind == Kind::OpName) nuc.is_char = false;
        break;
      case Kind::Color:
        nuc = list(n.a, st);
        set_color(nuc, n.color);
        break;
      case Kind::Frac: nuc = fraction(n, st); break;
      case Kind::Sqrt: nuc = radical(n, st); break;
      case Kind::Delimited: nuc = delimited(n, st); break;
      case Kind::BigDelim: {
        // Heights in tenths of an em for sizes 1 to 4: size 2 asks for 1.8 em. n.size indexes the
        // table directly and must lie in 0 to 4.
        static const int sizes[] = {0, 12, 18, 24, 30};
        nuc = delimiter(n.cp, Rational(sizes[n.size], 10) * em(st), st);
        break;
      }
      case Kind::Accent: nuc = accent(n, st); break;
      case Kind::OverLine: nuc = overline(n, st); break;
      case Kind::UnderLine: nuc = underline(n, st); break;
      case Kind::OverBrace:
      case Kind::UnderBrace: nuc = brace(n, st); break;
      case Kind::Text: nuc = text(n, st); break;
      case Kind::Array: nuc = array(n, st); break;
      case Kind::Not: nuc = negation(n, st); break;
      case Kind::OverSet:
      case Kind::UnderSet: nuc = overset(n, st); break;
      case Kind::Phantom: nuc = phantom(n, st); break;
      case Kind::Boxed: nuc = boxed(n, st); break;
      case Kind::Lap: nuc = lap(n, st); break;
      case Kind::XArrow: nuc = xarrow(n, st); break;
      case Kind::Cancel: nuc = cancel(n, st); break;
      case Kind::RuleBox: nuc = rule_box(n, st); break;
      case Kind::UnderArrow: nuc = under_arrow(n, st); break;
      case Kind::Space:
      case Kind::Style: break;
    }
    if (!error.empty()) return {};
    if (!n.has_sup && !n.has_sub && !n.primes) {
      // A lone character keeps its italic correction as width.
      if (nuc.is_char && n.kind == Kind::Char) nuc.w += nuc.italic;
      // The correction is already part of the width here. Without the flag, a group that holds
      // only this operator takes scripts as a box.
      if (big_op) nuc.is_char = false;
      return nuc;
    }
    bool limits = false;
    // limits is 1 to force limits and 0 for the default, which applies them only to operators with
    // flag 1 in display style. Any other value puts the scripts at the side.
    if (n.cls == Cls::Op) limits = n.limits == 1 || (n.limits == 0 && n.flag == 1 && level(st) == 0);
    // Braces carry their label as a limit unless limits is 2.
    if (n.kind == Kind::OverBrace || n.kind == Kind::UnderBrace) limits = n.limits != 2;
    if (n.kind == Kind::XArrow) limits = true;
    // Primes can only be set beside the nucleus, so their presence overrides a request for limits.
    return limits && !n.primes ? with_limits(std::move(nuc), n, st) : with_scripts(std::move(nuc), n, st, big_op);
  }

  // Primes are superscripts, drawn with the prime glyphs at the nucleus's
  // size on the nucleus's baseline: the font places those glyphs where a
  // superscript prime belongs.
  HBox primes_box(int count, St st) {
    // Takes the largest combined prime glyph first: five primes become one quadruple and one
    // single. If the font lacks the combined glyph, one single prime is taken and the loop tries
    // again with the rest.
    HBox out;
    Rational x;
    static const char32_t combined[] = {0, 0x2032, 0x2033, 0x2034, 0x2057};
    while (count > 0 && error.empty()) {
      int take = std::min(count, 4);
      char32_t cp = combined[take];
      if (f_.glyph_for(cp) == 0) {
        cp = 0x2032;
        take = 1;
      }
      HBox p = char_box(cp, st);
      place(out, p, x, 0);
      x += p.w;
      count -= take;
    }
    out.w = x;
    return out;
  }

  // In display style this picks a larger variant of the glyph, then centres it on the math axis.
  // The result is still marked as a character so that with_scripts and with_limits can use its
  // italic correction.
  HBox big_operator(char32_t cp, St st) {
    std::uint32_t g;
    if (!glyph_of(cp, g)) return {};
    Rational unit = unit_[level(st)];
    if (level(st) == 0) {
      // Kept in font units, like the variant advances it is compared with. If no variant reaches
      // the minimum, g is left at the last one read; if there are none, at the base glyph.
      Rational min_h = Rational(f_.constant(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT));
      hb_ot_math_glyph_variant_t vars[16];
      unsigned count = 16;
      hb_ot_math_get_glyph_variants(f_.hb(), g, HB_DIRECTION_BTT, 0, &count, vars);
      for (unsigned i = 0; i < count; ++i) {
        g = vars[i].glyph;
        if (Rational(vars[i].advance) >= min_h) break;
      }
    }
    HBox b = glyph_box(g, unit);
    // Slanted operators whose ink runs past the advance without an italic
    // correction in the font: the overhang serves as the correction.
    const GlyphInfo& gi = f_.info(g);
    // With an advance of 500 units, ink reaching 560 and no correction in the font, the overhang
    // of 60 units becomes the correction.
    b.italic = max(b.italic, Rational(gi.ink_right - gi.advance) * unit);
    // Centre on the axis.
    Rational shift = axis(st) - (b.h - b.d) / Rational(2);
    HBox out;
    place(out, b, 0, shift);
    out.w = b.w;
    out.italic = b.italic;
    out.is_char = true;
    out.glyph = g;
    return out;
  }

  Rational math_kern(const HBox& base, hb_ot_math_kern_t corner, Rational height, St st) {
    if (!base.is_char) return 0;
    Rational unit = unit_[level(st)];
    Rational h_fu = height / unit;
    // An invalid quotient is caught before its parts are divided. The division that follows drops
    // the fraction of a font unit, truncating towards zero.
    if (!h_fu.valid()) return 0;
    std::int64_t hv = h_fu.num() / h_fu.den();
    return Rational(hb_ot_math_get_glyph_kerning(f_.hb(), base.glyph, corner, hb_position_t(hv))) * unit;
  }

  // Scripts beside the nucleus. A big operator counts as a box, so its
  // scripts hang from its top and bottom, but keeps its italic correction.
  // Primes open the superscript; an explicit superscript follows them on the
  // superscript baseline and the subscript goes below them.
  HBox with_scripts(HBox nuc, const Node& n, St st, bool big_op) {
    // u is how far the superscript baseline is raised and v how far the subscript baseline is
    // lowered. Both start at 0 for a character, or from the nucleus's top and bottom for a box,
    // and the rules below can then increase them.
    HBox sup, sub, primes;
    if (n.has_sup) sup = list(n.sup, sup_style(st));
    if (n.has_sub) sub = list(n.sub, sub_style(st));
    if (n.primes) primes = primes_box(n.primes, st);
    if (!error.empty()) return {};
    Rational u, v;
    if (!nuc.is_char || big_op) {
      u = nuc.h - k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, st);
      v = nuc.d + k(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN, st);
    }
    if (n.has_sup) {
      u = max(u, k(cramped(st) ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP, st));
      // Keeps the bottom of the superscript at or above the font's minimum height, so a deep
      // superscript is raised by its own depth.
      u = max(u, sup.d + k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, st));
    }
    if (n.has_sub && !n.has_sup) {
      v = max(v, k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st));
      // Lowers a tall subscript until its top is no higher than the font allows.
      v = max(v, sub.h - k(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, st));
    }
    if (n.has_sub && n.has_sup) {
      v = max(v, k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st));
      // The distance from the superscript's bottom to the subscript's top. A shortfall is first
      // made up by lowering the subscript.
      Rational gap = (u - sup.d) - (sub.h - v);
      Rational min_gap = k(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, st);
      if (gap < min_gap) {
        v += min_gap - gap;
        // If the superscript's bottom is still below the font's limit, both scripts move up
        // together, which keeps the gap. With u = 0.4, v = 0.15, sub.h = 0.45, sup.d = 0, a
        // minimum gap of 0.2 and a limit of 0.5, v grows to 0.25; then psi = 0.1 gives u = 0.5 and
        // v = 0.15.
        Rational psi = k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, st) - (u - sup.d);
        if (psi > 0) {
          u += psi;
          v -= psi;
        }
      }
    }
    if (n.has_sub && n.primes) {
      // The subscript keeps clear of the primes' ink.
      Rational gap = -primes.d - (sub.h - v);
      Rational min_gap = k(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, st);
      if (gap < min_gap) v += min_gap - gap;
    }
    HBox out;
    place(out, nuc, 0, 0);
    Rational right = nuc.w;
    Rational italic = nuc.is_char ? nuc.italic : Rational(0);
    // Primes and superscript start after the italic correction, while the subscript starts at
    // nuc.w and tucks under a slanted letter.
    Rational x = nuc.w + italic;
    if (n.primes) {
      place(out, primes, x, 0);
      x += primes.w;
      right = max(right, x);
    }
    if (n.has_sup) {
      // After primes the superscript no longer touches the nucleus's corner, so the kern is left
      // out. The heights passed are the script edges that face the nucleus: the superscript's
      // bottom and the subscript's top.
      if (!n.primes) x += math_kern(nuc, HB_OT_MATH_KERN_TOP_RIGHT, u - sup.d, st);
      place(out, sup, x, u);
      right = max(right, x + sup.w);
    }
    if (n.has_sub) {
      Rational sx = nuc.w + math_kern(nuc, HB_OT_MATH_KERN_BOTTOM_RIGHT, sub.h - v, st);
      place(out, sub, sx, -v);
      right = max(right, sx + sub.w);
    }
    // The widest of nucleus, primes and scripts sets the width; the space after the scripts is
    // added once.
    out.w = right + k(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, st);
    return out;
  }

  // Stacks the scripts above and below the nucleus, all centred in the widest of the three.
  HBox with_limits(HBox nuc, const Node& n, St st) {
    HBox sup, sub;
    if (n.has_sup) sup = list(n.sup, sup_style(st));
    if (n.has_sub) sub = list(n.sub, sub_style(st));
    Rational delta = nuc.is_char ? nuc.italic : Rational(0);
    nuc.w += delta;  // the operator's full width, overhang included
    Rational w = max(nuc.w, max(n.has_sup ? sup.w : Rational(0), n.has_sub ? sub.w : Rational(0)));
    Rational two(2);
    HBox out;
    place(out, nuc, (w - nuc.w) / two, 0);
    if (n.has_sup) {
      // Measured from the nucleus's top to the limit's baseline: enough for the gap plus the
      // limit's depth, and at least the font's minimum rise.
      Rational shift = max(k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, st) + sup.d,
                           k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, st));
      // The limits follow the operator's slant, the upper one half the correction to the right,
      // the lower one half to the left. With w = 2, a limit width of 1 and delta = 0.2 they start
      // at 0.6 and 0.4.
      place(out, sup, (w - sup.w + delta) / two, nuc.h + shift);
    }
    if (n.has_sub) {
      Rational shift = max(k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, st) + sub.h,
                           k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, st));
      place(out, sub, (w - sub.w - delta) / two, -(nuc.d + shift));
    }
    out.w = w;
    return out;
  }

  HBox fraction(const Node& n, St st) {
    // The override changes the level but keeps the cramped bit. It comes first so that the part
    // styles, the shifts and the delimiter size below all use the new style.
    if (n.style_override) st = St((n.style_override - 1) | (st & 1));
    // Continued fractions keep both parts in display style.
    HBox num = list(n.a, n.size == 1 ? kD : num_style(st));
    HBox den = list(n.b, n.size == 1 ? St(kD | 1) : den_style(st));
    bool display = level(st) == 0;
    Rational two(2);
    Rational ax = axis(st);
    Rational up, down;
    Rational theta;
    // flag tells whether a rule is drawn. With one, each part is kept clear of the rule
    // separately; without one, only the distance between the two parts matters.
    if (n.flag) {
      theta = k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st);
      up = k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                     : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP, st);
      down = k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                       : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN, st);
      Rational gnum = k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN, st);
      Rational gden = k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN, st);
      Rational half = theta / two;
      // Solved so that the gap becomes exactly gnum. With axis 0.25, half 0.02, num.d 0.2, gnum
      // 0.1 and up 0.4, the gap is 0.2 - 0.27 = -0.07, so up becomes 0.57 and the gap 0.1. The
      // denominator mirrors this below the rule.
      if ((up - num.d) - (ax + half) < gnum) up = gnum + ax + half + num.d;
      if ((ax - half) - (den.h - down) < gden) down = gden - ax + half + den.h;
    } else {
      up = k(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP
                     : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP, st);
      down = k(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                       : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN, st);
      Rational gmin = k(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN
                                : HB_OT_MATH_CONSTANT_STACK_GAP_MIN, st);
      Rational gap = (up - num.d) - (den.h - down);
      if (gap < gmin) {
        // The missing distance is shared equally, so numerator and denominator each move away by
        // half of it.
        up += (gmin - gap) / two;
        down += (gmin - gap) / two;
      }
    }
    // Null delimiters on both sides, or delimiters of the fixed sizes TeX
    // gives generalized fractions (not grown to their contents).
    bool delimited = n.delims.size() == 2;
    Rational pad = delimited ? Rational(0) : Rational(12, 100) * em(st);
    Rational w = max(num.w, den.w);
    HBox out;
    place(out, num, pad + (w - num.w) / two, up);
    place(out, den, pad + (w - den.w) / two, -down);
    // A rule's y is its lower edge, so half the thickness is taken off to centre it on the axis.
    if (n.flag) place_rule(out, pad, ax - theta / two, w, theta);
    out.w = w + pad + pad;
    if (!delimited) return out;
    Rational size = (display ? Rational(239, 100) : Rational(101, 100)) * em(st);
    HBox left = delimiter(n.delims[0], size, st);
    HBox right = delimiter(n.delims[1], size, st);
    HBox wrapped;
    place(wrapped, left, 0, 0);
    place(wrapped, out, left.w, 0);
    place(wrapped, right, left.w + out.w, 0);
    wrapped.w = left.w + out.w + right.w;
    return wrapped;
  }

  // How a stretched glyph meets its target size.
  enum class Fit : std::uint8_t {
    AtLeast,  // the first variant (or assembly) at least as large
    NoWider,  // the widest variant no wider than the target (wide accents)
    Exact,    // the assembly built to the target, where the target allows it
  };

  // A glyph stretched along its vertical (or horizontal) axis towards
  // `target`, from the font's size variants or its glyph assembly.
  HBox stretched(std::uint32_t g, Rational target, St st, bool horizontal, Fit fit = Fit::AtLeast) {
    // Sizes here are in base ems at the style's level. The search goes from the base glyph through
    // the font's variants to the assembly, and fit decides when it stops.
    Rational unit = unit_[level(st)];
    hb_direction_t dir = horizontal ? HB_DIRECTION_LTR : HB_DIRECTION_BTT;
    // Horizontal sizes are ink widths: combining accents have no advance.
    auto size_of = [&](std::uint32_t glyph) {
      const GlyphInfo& gi = f_.info(glyph);
      return horizontal ? Rational(gi.ink_right - gi.ink_left) * unit : Rational(gi.ascent + gi.descent) * unit;
    };
    hb_ot_math_glyph_variant_t vars[32];
    unsigned count = 32;
    hb_ot_math_get_glyph_variants(f_.hb(), g, dir, 0, &count, vars);
    if (fit == Fit::NoWider) {
      // Starts from the base glyph even when that is wider than the target, so a very narrow base
      // still gets an accent.
      std::uint32_t best = g;
      Rational best_size = size_of(g);
      for (unsigned i = 0; i < count; ++i) {
        Rational sz = size_of(vars[i].glyph);
        if (sz <= target && sz > best_size) {
          best = vars[i].glyph;
          best_size = sz;
        }
      }
      return glyph_box(best, unit);
    }
    if (fit == Fit::Exact) {
      // The assembly wherever its shortest form fits; it then meets the
      // target as closely as its connectors allow.
      HBox shortest = assembly(g, 0, unit, horizontal);
      if (!shortest.empty && (horizontal ? shortest.w : shortest.h) <= target)
        return assembly(g, target, unit, horizontal);
    }
    if (size_of(g) >= target) return glyph_box(g, unit);
    // The first variant large enough is returned, which relies on the font listing them by
    // increasing size. Otherwise best is left at the last one and serves when there is no
    // assembly.
    std::uint32_t best = g;
    for (unsigned i = 0; i < count; ++i) {
      best = vars[i].glyph;
      if (size_of(best) >= target) return glyph_box(best, unit);
    }
    HBox built = assembly(g, target, unit, horizontal);
    return built.empty ? glyph_box(best, unit) : built;
  }

  // The glyph's assembly stretched to the target, as near as its parts allow;
  // an empty box when the font has none.
  HBox assembly(std::uint32_t g, Rational target, Rational unit, bool horizontal) {
    hb_direction_t dir = horizontal ? HB_DIRECTION_LTR : HB_DIRECTION_BTT;
    hb_ot_math_glyph_part_t parts[16];
    unsigned np = 16;
    hb_position_t italic = 0;
    hb_ot_math_get_glyph_assembly(f_.hb(), g, dir, 0, &np, parts, &italic);
    if (np == 0 || np > 16) return {};
    Rational target_fu = target / unit;
    std::int32_t min_overlap = hb_ot_math_get_min_connector_overlap(f_.hb(), dir);
    // The fewest extender repeats that reach the target at the smallest
    // overlap: fixed + r * extenders - (pieces - 1) * min_overlap >= target.
    std::int64_t fixed_sum = 0, ext_sum = 0, fixed_n = 0, ext_n = 0;
    for (unsigned i = 0; i < np; ++i) {
      if (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) {
        ext_sum += parts[i].full_advance;
        ++ext_n;
      } else {
        fixed_sum += parts[i].full_advance;
        ++fixed_n;
      }
    }
    std::int64_t reps = 0;
    // Length with no extenders at the smallest overlap. With no fixed parts this is +min_overlap,
    // which makes up for the first piece having no joint before it.
    Rational reach = Rational(fixed_sum - (fixed_n - 1) * min_overlap);
    std::int64_t gain = ext_sum - ext_n * min_overlap;
    if (ext_n > 0 && gain > 0 && target_fu.valid() && target_fu > reach) {
      Rational need = (target_fu - reach) / Rational(gain);
      // Rounds up. Two fixed parts totalling 1000, one extender of 500 and an overlap of 50 give
      // reach 950 and gain 450; a target of 2000 needs 1050/450 = 7/3, so (7 + 3 - 1) / 3 = 3
      // repeats.
      reps = need.valid() ? (need.num() + need.den() - 1) / need.den() : 0;
      reps = std::min<std::int64_t>(reps, kMaxExtenderRepeats);
    }
    std::vector<unsigned> seq;
    for (unsigned i = 0; i < np; ++i) {
      bool ext = parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER;
      // Each extender is repeated reps times at its own place in the sequence; fixed parts appear
      // once.
      for (std::int64_t r = 0; r < (ext ? reps : 1); ++r) seq.push_back(i);
    }
    // Happens when all parts are extenders and the target needs none of them. The caller treats it
    // like a font without an assembly.
    if (seq.empty()) return {};
    std::int64_t sum = 0;
    for (unsigned i : seq) sum += parts[i].full_advance;
    Rational overlap = 0;
    if (seq.size() > 1) {
      // One overlap is used at all joints, so the shortest connector at any joint limits it. It is
      // then raised to min_overlap so that the clamping range below cannot be reversed.
      std::int32_t max_overlap = INT32_MAX;
      for (std::size_t i = 1; i < seq.size(); ++i)
        max_overlap = std::min<std::int32_t>(max_overlap, std::min(parts[seq[i - 1]].end_connector_length,
                                                                   parts[seq[i]].start_connector_length));
      max_overlap = std::max(max_overlap, min_overlap);
      // Spreads the excess length over the joints. In the example above the parts sum to 2500, and
      // 500 over 4 joints is an overlap of 125, which meets 2000 exactly if the connectors are
      // that long.
      overlap = (Rational(sum) - target_fu) / Rational(std::int64_t(seq.size() - 1));
      overlap = min(max(overlap, Rational(min_overlap)), Rational(max_overlap));
    }
    HBox out;
    out.items.reserve(seq.size());
    Rational pos;  // font units along the stretch direction
    // Across the stretch, the box is the parts' ink.
    std::int32_t across = 0, ascent = INT32_MIN, descent = INT32_MIN;
    for (std::size_t i = 0; i < seq.size(); ++i) {
      const hb_ot_math_glyph_part_t& p = parts[seq[i]];
      const GlyphInfo& gi = f_.info(p.glyph);
      Item it;
      it.glyph = p.glyph;
      it.scale = unit;
      if (horizontal) {
        it.x = pos * unit;
        ascent = std::max(ascent, gi.ascent);
        descent = std::max(descent, gi.descent);
      } else {
        // pos is the lower edge of the part while y is its baseline, hence the added descent. The
        // finished box stands on the baseline with depth 0, and delimiter then centres it.
        it.y = (pos + Rational(gi.descent)) * unit;
        across = std::max(across, gi.advance);
      }
      out.items.push_back(it);
      pos += Rational(p.full_advance) - (i + 1 < seq.size() ? overlap : Rational(0));
    }
    out.empty = false;
    if (horizontal) {
      out.w = pos * unit;
      out.h = Rational(ascent) * unit;
      out.d = Rational(descent) * unit;
    } else {
      out.w = Rational(across) * unit;
      out.h = pos * unit;
      out.d = 0;
    }
    return out;
  }

  // A delimiter of at least the given total size, centred on the axis.
  HBox delimiter(char32_t cp, Rational target, St st) {
    // Code point 0 is the null delimiter: it draws nothing but takes 0.12 em. It has to be handled
    // before the glyph lookup, which would report it as missing.
    if (cp == 0) {
      HBox b;
      b.w = Rational(12, 100) * em(st);
      return b;
    }
    std::uint32_t g;
    if (!glyph_of(cp, g)) return {};
    HBox b = stretched(g, target, st, false);
    Rational shift = axis(st) - (b.h - b.d) / Rational(2);
    HBox out;
    place(out, b, 0, shift);
    out.w = b.w;
    return out;
  }

  // All segments are measured before any delimiter is built, because the delimiters share one size
  // taken from the tallest and deepest segment.
  HBox delimited(const Node& n, St st) {
    if (n.style_override) st = St((n.style_override - 1) | (st & 1));
    std::vector<HBox> segs;
    Rational h, d;
    for (const List& l : n.cells) {
      segs.push_back(list(l, st));
      if (!segs.back().empty) {
        h = max(h, segs.back().h);
        d = max(d, segs.back().d);
      }
    }
    return wrap_delims(segs, n.delims, h, d, st);
  }

  // Alternates delimiters and segments, starting with a delimiter. A segment is placed only after
  // the delimiter with the same index, so delims needs at least as many entries as segs, plus one
  // to close.
  HBox wrap_delims(const std::vector<HBox>& segs, const std::vector<char32_t>& delims, Rational h, Rational d,
                   St st) {
    Rational ax = axis(st);
    // Delimiters are symmetric about the axis, so the side reaching further from it decides the
    // size.
    Rational delta = max(h - ax, d + ax);
    // The delimiter covers 90.1 percent of the symmetric height or falls short by half an em,
    // whichever is larger. For delta = 1 that is max(1.802, 1.5) = 1.802; for delta = 4 it is
    // max(7.208, 7.5) = 7.5.
    Rational target = max(delta * Rational(901, 500), delta * Rational(2) - Rational(1, 2) * em(st));
    HBox out;
    Rational x;
    for (std::size_t i = 0; i < delims.size(); ++i) {
      HBox dl = delimiter(delims[i], target, st);
      place(out, dl, x, 0);
      x += dl.w;
      if (i < segs.size()) {
        place(out, segs[i], x, 0);
        x += segs[i].w;
      }
    }
    out.w = x;
    return out;
  }

  // Builds the radical from the body outwards: sign size, then the rule's height, then the degree,
  // which can push the sign to the right.
  HBox radical(const Node& n, St st) {
    HBox body = list(n.a, cramp(st));
    bool display = level(st) == 0;
    Rational theta = k(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, st);
    Rational gap = k(display ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                             : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP, st);
    Rational extra = k(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, st);
    Rational bh = body.empty ? Rational(0) : body.h, bd = body.empty ? Rational(0) : body.d;
    std::uint32_t g;
    if (!glyph_of(0x221A, g)) return {};
    HBox sign = stretched(g, bh + bd + gap + theta, st, false);
    Rational total = sign.h + sign.d;
    Rational needed = bh + bd + gap + theta;
    // The sign is often taller than asked for. Half the surplus goes between body and rule, the
    // other half stays below the body: a needed size of 1 and a total of 1.2 add 0.1 to the gap.
    if (total > needed) gap += (total - needed) / Rational(2);
    // The sign's top meets the rule's top.
    Rational top = bh + gap + theta;
    HBox out;
    Rational x;
    Rational sign_shift = top - sign.h;
    if (n.flag) {
      HBox deg = list(n.b, kSS | (st & 1));
      Rational before = k(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, st);
      Rational after = k(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, st);
      Rational raise = Rational(f_.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT), 100) * total;
      Rational bottom = sign_shift - sign.d;
      // The degree's bottom is raised above the sign's bottom by a percentage of the sign's total
      // size; adding its depth turns that edge into a baseline.
      place(out, deg, before, bottom + raise + (deg.empty ? Rational(0) : deg.d));
      // The kern after the degree can be negative and pull the sign back over it. The clamp keeps
      // the sign from starting left of the origin.
      x = max(Rational(0), before + deg.w + after);
    }
    place(out, sign, x, sign_shift);
    x += sign.w;
    place(out, body, x, 0);
    place_rule(out, x, bh + gap, body.w, theta);
    // The extra ascender is blank room above the rule, so it is added to the height without an
    // item.
    out.h = max(out.h, top + extra);
    out.w = x + body.w;
    return out;
  }

  Rational attachment(std::uint32_t g, Rational unit, bool accent_glyph) {
    const GlyphInfo& gi = f_.info(g);
    // An attachment point at half the advance is treated as not set by the font. The second test
    // covers odd advances, where halving rounds down: advance 501 gives 250, and 500 equals 501 -
    // 1.
    bool unset = gi.top_accent * 2 == gi.advance || (gi.top_accent * 2 == gi.advance - 1);
    // Combining accents may have no advance, so their ink's centre is used instead.
    if (unset && accent_glyph) return Rational(gi.ink_left + gi.ink_right, 2) * unit;
    if (unset) return Rational(gi.advance + gi.italic, 2) * unit;  // slanted letters lean right
    return Rational(gi.top_accent) * unit;
  }

  // Lines up the attachment points of base and accent. The width stays the body's, so an accent
  // may overhang it on either side.
  HBox accent(const Node& n, St st) {
    HBox body = list(n.a, cramp(st));
    std::uint32_t g;
    if (!glyph_of(n.cp, g)) return {};
    Rational unit = unit_[level(st)];
    // Wide accents take the widest size that fits over the base; arrows are
    // built to the base's width.
    bool arrow = n.cp == 0x20D7 || n.cp == 0x20D6 || n.cp == 0x20E1;
    HBox acc = n.flag ? stretched(g, body.w, st, true, arrow ? Fit::Exact : Fit::NoWider) : glyph_box(g, unit);
    Rational base_attach = body.is_char ? attachment(body.glyph, unit, false) : body.w / Rational(2);
    Rational acc_attach;
    // An assembled accent consists of several glyphs and has no single attachment point, so its
    // middle is used.
    if (acc.items.size() == 1) {
      acc_attach = attachment(acc.items[0].glyph, unit, true);
    } else {
      acc_attach = acc.w / Rational(2);
    }
    Rational bh = body.empty ? Rational(0) : body.h;
    // The accent glyph is drawn for a base of the font's accent base height and is raised by
    // whatever the body has above that: 0.7 over a base height of 0.45 gives 0.25, and a body of
    // 0.4 gives 0.
    Rational shift = bh - min(bh, k(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, st));
    HBox out;
    place(out, body, 0, 0);
    place(out, acc, base_attach - acc_attach, shift);
    out.w = body.w;
    out.is_char = false;
    return out;
  }

  HBox overline(const Node& n, St st) {
    HBox body = list(n.a, cramp(st));
    Rational gap = k(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, st);
    Rational theta = k(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS, st);
    Rational extra = k(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER, st);
    Rational bh = body.empty ? Rational(0) : body.h;
    HBox out;
    place(out, body, 0, 0);
    place_rule(out, 0, bh + gap, body.w, theta);
    // The font's extra ascender is room above the rule, with no ink of its own.
    out.h = max(out.h, bh + gap + theta + extra);
    out.w = body.w;
    return out;
  }

  HBox underline(const Node& n, St st) {
    HBox body = list(n.a, st);
    Rational gap = k(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP, st);
    Rational theta = k(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS, st);
    Rational extra = k(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER, st);
    Rational bd = body.empty ? Rational(0) : body.d;
    HBox out;
    place(out, body, 0, 0);
    // The rule's lower edge is given, so its thickness is part of the offset: the gap lies between
    // the body's bottom and the rule's top.
    place_rule(out, 0, -(bd + gap + theta), body.w, theta);
    out.d = max(out.d, bd + gap + theta + extra);
    out.w = body.w;
    return out;
  }

  // Sets the brace only. A label arrives as a script on the same node, and with_limits puts it
  // beyond the brace.
  HBox brace(const Node& n, St st) {
    HBox body = list(n.a, st);
    bool over = n.kind == Kind::OverBrace;
    std::uint32_t g;
    if (!glyph_of(over ? 0x23DE : 0x23DF, g)) return {};
    HBox br = stretched(g, body.w, st, true, Fit::Exact);
    Rational gap = k(over ? HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN
                          : HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN, st);
    Rational w = max(body.w, br.w);
    Rational two(2);
    HBox out;
    place(out, body, (w - body.w) / two, 0);
    if (over) {
      Rational bh = body.empty ? Rational(0) : body.h;
      // Adding the brace's depth leaves exactly gap between the body's top and the brace's lowest
      // ink; the lower brace uses its height in the same way.
      place(out, br, (w - br.w) / two, bh + gap + br.d);
    } else {
      Rational bd = body.empty ? Rational(0) : body.d;
      place(out, br, (w - br.w) / two, -(bd + gap + br.h));
    }
    out.w = w;
    return out;
  }

  // Sets a run of text by decoding UTF-8 and placing glyph after glyph, without class spacing.
  HBox text(const Node& n, St st) {
    HBox out;
    Rational x;
    Rational unit = unit_[level(st)];
    std::string_view s = n.text;
    std::size_t i = 0;
    while (i < s.size() && error.empty()) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      // The lead byte gives the sequence length: 0xE2 >> 4 is 14, so three bytes. A length of 0
      // means the byte cannot start a sequence, and a sequence running past the end of the text is
      // refused before its bytes are read.
      int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (len == 0 || i + std::size_t(len) > s.size()) {
        fail("malformed: invalid UTF-8");
        break;
      }
      char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (int j = 1; j < len; ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[i + std::size_t(j)]) & 0x3F);
      i += std::size_t(len);
      bool upper = cp >= 'A' && cp <= 'Z', lower = cp >= 'a' && cp <= 'z', digit = cp >= '0' && cp <= '9';
      // Index into the Unicode mathematical alphabets, which put A to Z before a to z: 'b' is 27,
      // so bold is U+1D400 + 27 = U+1D41B. Italic h has no slot there and uses U+210E; there are
      // no italic digits, so those stay upright.
      int li = upper ? int(cp - 'A') : int(26 + cp - 'a');
      if (n.size == 1 && (upper || lower)) cp = 0x1D400 + li;
      else if (n.size == 1 && digit) cp = 0x1D7CE + (cp - '0');
      else if (n.size == 2 && (upper || lower)) cp = cp == 'h' ? 0x210E : 0x1D434 + li;
      else if (n.size == 3 && (upper || lower)) cp = 0x1D5A0 + li;
      else if (n.size == 3 && digit) cp = 0x1D7E2 + (cp - '0');
      else if (n.size == 4 && (upper || lower)) cp = 0x1D670 + li;
      else if (n.size == 4 && digit) cp = 0x1D7F6 + (cp - '0');
      if (cp == ' ' || cp == '\t' || cp == '\n') {
        // Whitespace only moves x on, by the font's own space if it has one and a quarter em
        // otherwise.
        std::uint32_t g = f_.glyph_for(' ');
        x += g ? Rational(f_.info(g).advance) * unit : Rational(1, 4) * em(st);
        continue;
      }
      HBox b = char_box(cp, st);
      place(out, b, x, 0);
      x += b.w;
    }
    out.w = x;
    return out;
  }

  HBox array(const Node& n, St st) {
    // Aligned rows, gathered rows and display cases (flag 1) are set in display style.
    const bool display_cells = n.env == Env::Aligned || n.env == Env::Gathered || (n.env == Env::Cases && n.flag == 1);
    // The cell style is uncramped here: display or text leads to text style, and script styles
    // keep their level. Small matrices and substacks then replace it.
    St cell = display_cells ? kD : (level(st) <= 1 ? kT : St(st & ~1));
    if (n.env == Env::SmallMatrix) cell = level(st) <= 2 ? kS : kSS;
    if (n.env == Env::Substack) cell = n.colspec.empty() ? st : kS;  // subarray sets script style
    bool small = n.env == Env::SmallMatrix || n.env == Env::Substack;
    int cols = n.cols;
    // Cells are stored row by row, so cell i is in column i % cols and row i / cols.
    std::size_t rows = cols ? n.cells.size() / std::size_t(cols) : 0;
    std::vector<HBox> boxes;
    boxes.reserve(n.cells.size());
    for (std::size_t i = 0; i < n.cells.size(); ++i) {
      // Odd columns of an aligned environment continue the formula from the column on their left,
      // so a leading relation there needs the space it would have after an operand.
      bool lead = n.env == Env::Aligned && (i % std::size_t(cols)) % 2 == 1;
      boxes.push_back(list(n.cells[i], cell, lead));
    }
    // Column alignment and widths.
    std::vector<char> align(static_cast<std::size_t>(cols), 'c');
    // Entry c counts the bars before column c, and the last entry those after the final column:
    // "l|c||" gives 0, 1, 2. colspec must name no more than cols columns, since c indexes align
    // directly.
    std::vector<int> rules_before(std::size_t(cols) + 1, 0);
    if (n.env == Env::Array) {
      int c = 0;
      for (char ch : n.colspec) {
        if (ch == '|') rules_before[std::size_t(c)]++;
        else if (ch != ' ') align[std::size_t(c++)] = ch;
      }
    } else {
      for (int c = 0; c < cols; ++c) {
        if (n.env == Env::Cases) align[std::size_t(c)] = 'l';
        if (n.env == Env::Aligned) align[std::size_t(c)] = c % 2 == 0 ? 'r' : 'l';
        if (n.env == Env::Substack && !n.colspec.empty()) align[std::size_t(c)] = n.colspec[0];
      }
    }
    Rational e = em(cell);
    std::vector<Rational> widths(static_cast<std::size_t>(cols));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      Rational& w = widths[i % std::size_t(cols)];
      w = max(w, boxes[i].w);
    }
    // Minimum extent of a row: 0.85 + 0.35 = 1.2 em between baselines unless a cell is larger.
    Rational strut_h = Rational(85, 100) * e, strut_d = Rational(35, 100) * e;
    if (small) {
      strut_h = Rational(7, 10) * e;
      strut_d = Rational(2, 10) * e;
    }
    Rational jot = n.env == Env::Aligned || n.env == Env::Gathered ? Rational(3, 10) * e : Rational(0);
    std::vector<Rational> rh(rows), rd(rows);
    Rational total;
    for (std::size_t r = 0; r < rows; ++r) {
      rh[r] = strut_h;
      rd[r] = strut_d;
      for (int c = 0; c < cols; ++c) {
        const HBox& b = boxes[r * std::size_t(cols) + std::size_t(c)];
        // An empty cell adds no extent, so a row of empty cells still has the strut's size.
        if (b.empty) continue;
        rh[r] = max(rh[r], b.h);
        rd[r] = max(rd[r], b.d);
      }
      total += rh[r] + rd[r] + (r + 1 < rows ? jot : Rational(0));
    }
    Rational two(2);
    // Half the total height lies above the axis and half below.
    Rational top = axis(cell) + total / two;
    // Column positions.
    std::vector<Rational> xs(static_cast<std::size_t>(cols));
    Rational x = n.env == Env::Array ? Rational(1, 2) * e : Rational(0);
    Rational rule_w = k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, cell);
    HBox out;
    std::vector<Rational> rule_xs;
    for (int c = 0; c < cols; ++c) {
      if (c > 0) {
        Rational gap = e;
        // Aligned columns come in pairs: no gap inside a pair, 2 em before the next one, and none
        // at all when flag is 1.
        if (n.env == Env::Aligned) gap = c % 2 == 1 || n.flag == 1 ? Rational(0) : Rational(2) * e;
        if (n.env == Env::Gathered || n.env == Env::Substack) gap = 0;
        if (n.env == Env::SmallMatrix) gap = mu(Rational(5), kT);  // a thick space at text size
        if (rules_before[std::size_t(c)]) {
          // The rules stand in the middle of the column gap. Each takes three rule widths, one
          // inked and two blank, so the columns move apart by that amount.
          x += gap / two;
          for (int k2 = 0; k2 < rules_before[std::size_t(c)]; ++k2) {
            rule_xs.push_back(x);
            x += rule_w * Rational(3);
          }
          x += gap / two;
        } else {
          x += gap;
        }
      }
      xs[std::size_t(c)] = x;
      x += widths[std::size_t(c)];
    }
    if (n.env == Env::Array) x += Rational(1, 2) * e;
    if (cols > 0 && rules_before[0]) {
      // Rules before the first column are drawn inside the half em of padding on the left and do
      // not move the columns, whereas rules after the last one widen the array.
      for (int k2 = 0; k2 < rules_before[0]; ++k2) rule_xs.push_back(rule_w * Rational(3 * k2));
    }
    if (rules_before[std::size_t(cols)]) {
      for (int k2 = 0; k2 < rules_before[std::size_t(cols)]; ++k2) {
        rule_xs.push_back(x);
        x += rule_w * Rational(3);
      }
    }
    // Runs down the page: the top of row r at the start of each pass, then its baseline, then the
    // top of the next row.
    Rational y = top;
    // Horizontal lines: downwards from the top edge, centred on the boundaries
    // between rows, upwards from the bottom edge.
    std::vector<Rational> line_ys;
    auto add_lines = [&](std::size_t at, Rational boundary, int direction) {
      int count = at < n.hlines.size() ? n.hlines[at] : 0;
      for (int i = 0; i < count; ++i) {
        // Repeated lines are three rule widths apart. They are drawn over the rows and add nothing
        // to the height.
        Rational step = rule_w * Rational(3 * i);
        if (direction < 0) line_ys.push_back(boundary - rule_w - step);
        else if (direction > 0) line_ys.push_back(boundary + step);
        else line_ys.push_back(boundary - rule_w / two - step);
      }
    };
    for (std::size_t r = 0; r < rows; ++r) {
      // y already lies below the gap that follows the previous row, so adding half of jot gives
      // the middle of that gap.
      add_lines(r, r == 0 ? top : y + jot / two, r == 0 ? -1 : 0);
      y -= rh[r];
      for (int c = 0; c < cols; ++c) {
        const HBox& b = boxes[r * std::size_t(cols) + std::size_t(c)];
        Rational slack = widths[std::size_t(c)] - b.w;
        char a = align[std::size_t(c)];
        Rational dx = a == 'l' ? Rational(0) : a == 'r' ? slack : slack / two;
        place(out, b, xs[std::size_t(c)] + dx, y);
      }
      y -= rd[r] + (r + 1 < rows ? jot : Rational(0));
    }
    add_lines(rows, top - total, 1);
    for (Rational ly : line_ys) place_rule(out, 0, ly, x, rule_w);
    for (Rational rx : rule_xs) place_rule(out, rx, top - total, rule_w, total);
    out.w = x;
    if (rows > 0) {
      // The struts and padding count as extent even where no ink reaches them. Clearing empty
      // afterwards makes place use the size when all cells are blank.
      out.h = max(out.empty ? top : out.h, top);
      out.d = max(out.empty ? total - top : out.d, total - top);
      out.empty = false;
    }
    if (n.delims.empty()) return out;
    std::vector<HBox> segs;
    segs.push_back(std::move(out));
    // The delimiters use the outer style, not the cell style, so their size does not shrink with a
    // small matrix.
    return wrap_delims(segs, n.delims, segs[0].h, segs[0].d, st);
  }

  HBox negation(const Node& n, St st) {
    HBox body = list(n.a, st);
    HBox slash = char_box('/', st);
    HBox out;
    place(out, body, 0, 0);
    Rational two(2);
    // The slash is centred on the body's own vertical centre, or on the axis if there is no body.
    Rational mid = body.empty ? axis(st) : (body.h - body.d) / two;
    Rational w = max(body.w, slash.w);
    place(out, slash, (w - slash.w) / two, mid - (slash.h - slash.d) / two);
    out.w = w;
    return out;
  }

  // Like with_limits, but without the italic shift; the added part uses superscript style even
  // when it goes below.
  HBox overset(const Node& n, St st) {
    HBox base = list(n.b, st);
    HBox extra = list(n.a, sup_style(st));
    Rational w = max(base.w, extra.w);
    Rational two(2);
    HBox out;
    place(out, base, (w - base.w) / two, 0);
    Rational bh = base.empty ? Rational(0) : base.h, bd = base.empty ? Rational(0) : base.d;
    if (n.kind == Kind::OverSet) {
      Rational shift = max(k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, st) + extra.d,
                           k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, st));
      place(out, extra, (w - extra.w) / two, bh + shift);
    } else {
      Rational shift = max(k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, st) + extra.h,
                           k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, st));
      place(out, extra, (w - extra.w) / two, -(bd + shift));
    }
    out.w = w;
    return out;
  }

  HBox phantom(const Node& n, St st) {
    HBox body = list(n.a, st);
    HBox out;
    // flag 1 keeps only height and depth, flag 2 only the width, other values keep both. The body
    // is laid out for its size and its items are dropped.
    out.w = n.flag == 1 ? Rational(0) : body.w;
    if (n.flag != 2 && !body.empty) {
      out.h = body.h;
      out.d = body.d;
      out.empty = false;
    }
    return out;
  }

  // Contents drawn as they are while taking no height and depth (smash) or
  // no width (the laps, centred on, ending at or starting at the position).
  HBox lap(const Node& n, St st) {
    HBox body = list(n.a, st);
    HBox out;
    if (n.flag == 0) {
      // place sets the box's extent from the body, so height and depth have to be reset after it.
      place(out, body, 0, 0);
      out.w = body.w;
      out.h = 0;
      out.d = 0;
      return out;
    }
    // With zero width the next atom starts at the same position; dx decides whether the body
    // straddles it (1), ends there (2) or starts there.
    const Rational dx = n.flag == 1 ? -body.w / Rational(2) : n.flag == 2 ? -body.w : Rational(0);
    place(out, body, dx, 0);
    out.w = 0;
    if (!body.empty) {
      out.h = body.h;
      out.d = body.d;
      out.empty = false;
    }
    return out;
  }

  // Contents struck through from corner to corner of their box, the strokes
  // reaching 0.1 em past it (and 0.2 em to the sides of a single letter),
  // as thick as a fraction rule; the contents keep their size.
  HBox cancel(const Node& n, St st) {
    HBox body = list(n.a, st);
    const Rational bh = body.empty ? Rational(0) : body.h, bd = body.empty ? Rational(0) : body.d;
    const Rational pad_y = Rational(1, 10) * em(st);
    const Rational pad_x = body.is_char ? Rational(2, 10) * em(st) : Rational(1, 10) * em(st);
    const Rational thickness = k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st);
    const Rational x0 = -pad_x, x1 = body.w + pad_x, y0 = -(bd + pad_y), y1 = bh + pad_y;
    HBox out;
    place(out, body, 0, 0);
    // Bit 1 draws the rising stroke and bit 2 the falling one, whose height y0 - y1 is negative;
    // both bits together make a cross.
    if (n.flag & 1) place_line(out, Item::Stroke, x0, y0, x1 - x0, y1 - y0, thickness);
    if (n.flag & 2) place_line(out, Item::Stroke, x0, y1, x1 - x0, y0 - y1, thickness);
    out.w = body.w;
    return out;
  }

  // A solid rectangle width x height, its bottom raised above the baseline.
  HBox rule_box(const Node& n, St st) {
    // The node's list must hold three space nodes, in the order width, height, raise.
    const Rational w = space(n.a[0], st), h = space(n.a[1], st), raise = space(n.a[2], st);
    HBox out;
    if (w > Rational(0) && h > Rational(0)) {
      place_rule(out, 0, raise, w, h);
    } else {
      // No ink, but the room it takes.
      out.empty = false;
      // With no width the box acts as a strut: height 1 and raise -1/4 give h = 3/4 and d = 1/4.
      out.h = max(raise + max(h, Rational(0)), Rational(0));
      out.d = max(-raise, Rational(0));
    }
    out.w = max(w, Rational(0));
    return out;
  }

  // An arrow under its base, stretched to the base's width, 1.3 pt below its
  // depth (1.5 pt under the lim of \varinjlim and \varprojlim).
  HBox under_arrow(const Node& n, St st) {
    // With flag 1 the base is set in text style, keeping only the cramped bit of the outer style.
    HBox body = list(n.a, n.flag == 1 ? St(kT | (st & 1)) : st);
    std::uint32_t g;
    if (!glyph_of(n.cp, g)) return {};
    HBox arrow = stretched(g, body.w, st, true, Fit::Exact);
    const Rational gap = (n.flag == 1 ? Rational(15, 100) : Rational(13, 100)) * em(st);
    const Rational bd = body.empty ? Rational(0) : body.d;
    const Rational w = max(body.w, arrow.w), two(2);
    HBox out;
    place(out, body, (w - body.w) / two, 0);
    // Subtracting the arrow's height puts its topmost ink exactly gap below the base.
    place(out, arrow, (w - arrow.w) / two, -(bd + gap + arrow.h));
    out.w = w;
    return out;
  }

  // A frame with 3 pt of padding and a 0.4 pt rule around display-style
  // contents (at 10 pt to the em).
  HBox boxed(const Node& n, St st) {
    HBox body = list(n.a, kD | (st & 1));
    Rational pad = Rational(3, 10) * em(st), rule = Rational(4, 100) * em(st);
    Rational bh = body.empty ? Rational(0) : body.h, bd = body.empty ? Rational(0) : body.d;
    Rational w = body.w + Rational(2) * (pad + rule);
    Rational top = bh + pad, bottom = -(bd + pad);
    HBox out;
    place(out, body, pad + rule, 0);
    // The horizontal rules span the full width and so form the corners; the vertical ones only
    // fill the height between them.
    place_rule(out, 0, bottom - rule, w, rule);
    place_rule(out, 0, top, w, rule);
    place_rule(out, 0, bottom, rule, top - bottom);
    place_rule(out, w - rule, bottom, rule, top - bottom);
    out.w = w;
    return out;
  }

  // An arrow stretched under and over its labels; the labels themselves are
  // set as limits by the caller.
  HBox xarrow(const Node& n, St st) {
    // The labels are laid out here just to be measured; with_limits builds them again in the same
    // styles when it places them.
    Rational label;
    St ls = sup_style(st);
    if (n.has_sup) label = max(label, list(n.sup, ls).w);
    if (n.has_sub) label = max(label, list(n.sub, sub_style(st)).w);
    std::uint32_t g;
    if (!glyph_of(n.cp, g)) return {};
    Rational natural = Rational(f_.info(g).advance) * unit_[level(st)];
    // The labels get 5 mu and 9 mu of room in their own style.
    Rational target = max(natural, label + mu(Rational(14), ls));
    HBox arrow = stretched(g, target, st, true, Fit::Exact);
    // Without the flag, with_limits applies no italic correction and centres the labels on the
    // arrow.
    arrow.is_char = false;
    return arrow;
  }

  MathFont& f_;
  Rational size_px_;
  Rational scale_[4];
  Rational unit_[4];
};

// Grows the box so that all ink lies inside it: glyphs that overhang their
// advance (a slanted letter at either end) or reach above or below the
// box would otherwise be clipped. Ink left of the origin moves everything right.
void contain_ink(MathFont& font, BoxData& d) {
  // Works on the flattened list, because only there are all positions relative to the same origin.
  if (d.items.empty()) return;
  // The exact ink rectangle of an item.
  struct Edges {
    Rational x0, x1, y0, y1;
  };
  auto edges = [&font](const Item& it) {
    if (it.type == Item::Rule) return Edges{it.x, it.x + it.w, it.y, it.y + it.h};
    if (it.type == Item::Stroke) {
      // The ends' squares of the stroke's thickness hold its ink.
      const Rational half = it.scale / Rational(2);
      return Edges{min(it.x, it.x + it.w) - half, max(it.x, it.x + it.w) + half, min(it.y, it.y + it.h) - half,
                   max(it.y, it.y + it.h) + half};
    }
    const GlyphInfo& gi = font.info(it.glyph);
    return Edges{it.x + Rational(gi.ink_left) * it.scale, it.x + Rational(gi.ink_right) * it.scale,
                 it.y - Rational(gi.descent) * it.scale, it.y + Rational(gi.ascent) * it.scale};
  };
  // Find the outermost items in floating point, then take their exact edges.
  std::size_t left_i = SIZE_MAX, right_i = 0, top_i = 0, bottom_i = 0;
  double left = 0, right = 0, top = 0, bottom = 0;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const Item& it = d.items[i];
    double x = it.x.to_double(), y = it.y.to_double(), x0, x1, y0, y1;
    if (it.type == Item::Rule) {
      x0 = x, x1 = x + it.w.to_double(), y0 = y, y1 = y + it.h.to_double();
    } else if (it.type == Item::Stroke) {
      const double half = it.scale.to_double() / 2, w = it.w.to_double(), h = it.h.to_double();
      x0 = std::min(x, x + w) - half, x1 = std::max(x, x + w) + half;
      y0 = std::min(y, y + h) - half, y1 = std::max(y, y + h) + half;
    } else {
      const GlyphInfo& gi = font.info(it.glyph);
      // Glyphs without ink, such as spaces, must not extend the box. If nothing has ink, left_i
      // stays at SIZE_MAX and the box is unchanged.
      if (gi.ink_right <= gi.ink_left) continue;
      double k = it.scale.to_double();
      x0 = x + gi.ink_left * k, x1 = x + gi.ink_right * k, y0 = y - gi.descent * k, y1 = y + gi.ascent * k;
    }
    if (left_i == SIZE_MAX) {
      left_i = right_i = top_i = bottom_i = i;
      left = x0, right = x1, bottom = y0, top = y1;
      continue;
    }
    if (x0 < left) left = x0, left_i = i;
    if (x1 > right) right = x1, right_i = i;
    if (y0 < bottom) bottom = y0, bottom_i = i;
    if (y1 > top) top = y1, top_i = i;
  }
  if (left_i == SIZE_MAX) return;
  // Doubles only choose the items; the lengths stored in the box stay exact fractions.
  Rational l = edges(d.items[left_i]).x0, r = edges(d.items[right_i]).x1;
  Rational t = edges(d.items[top_i]).y1, b = edges(d.items[bottom_i]).y0;
  if (l < Rational(0)) {
    // All items move by the same amount, and the width and right edge with them: l = -0.1, w = 1
    // and r = 1.05 give w = 1.1 and r = 1.15, so the final width is 1.15.
    for (Item& it : d.items) it.x -= l;
    d.w -= l;
    r -= l;
  }
  d.w = max(d.w, r);
  d.h = max(d.h, t);
  d.d = max(d.d, -b);
}

}  // namespace

// Runs the layout, flattens the nested boxes into one item list at absolute positions, then widens
// the box to hold the ink. Any failure comes back as a message instead of a Box.
std::expected<Box, std::string> layout(MathFont& font, const NodeList& nodes, bool display, Rational font_size_px) {
  // Must come before the layout, since absolute lengths are divided by the font size.
  if (!font_size_px.valid() || font_size_px <= Rational(0)) return std::unexpected(std::string("invalid option: font size"));
  Layout l(font, font_size_px);
  HBox b = l.list(nodes.data().list, display ? kD : kT);
  if (!l.error.empty()) return std::unexpected(l.error);
  if (!b.w.valid() || !b.h.valid() || !b.d.valid()) return std::unexpected(std::string("unsupported: formula too complex"));
  Box out;
  // data() gives const access, but the BoxData was created non-const by Box's constructor, so
  // writing through the cast is well defined.
  BoxData& d = const_cast<BoxData&>(out.data());
  d.w = b.w;
  d.h = b.empty ? Rational(0) : b.h;
  d.d = b.empty ? Rational(0) : b.d;
  d.items.reserve(count_items(b));
  flatten(b, 0, 0, 0, d.items);
  // The Box keeps a pointer to the font, so the font has to outlive it.
  d.font = &font;
  // Positions are checked before contain_ink compares them; the box's own lengths are checked
  // again afterwards because contain_ink computes new ones.
  for (const Item& it : d.items)
    if (!it.x.valid() || !it.y.valid()) return std::unexpected(std::string("unsupported: formula too complex"));
  contain_ink(font, d);
  if (!d.w.valid() || !d.h.valid() || !d.d.valid())
    return std::unexpected(std::string("unsupported: formula too complex"));
  return out;
}

}  // namespace platform::texmath
