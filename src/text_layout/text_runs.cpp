// Styled runs of a text: one run per stretch between style, misspelling and
// selection boundaries.
#include <algorithm>

#include "block_editor/block_editor.h"
#include "platform/ui/style.h"
#include "text_layout/text_layout.h"

namespace text_layout {

namespace {

using Kind = nd::InlineStyle::Kind;

// Values fill the RunPalette fields by position, so their order must match the struct. Three-value
// entries keep the default alpha 0xFF; the selection's 0x33 is 51/255, or 20% opaque.
constexpr RunPalette kLight{{0x1E, 0x29, 0x3B}, {0x1A, 0x20, 0x2C}, {0x25, 0x63, 0xEB}, {0x0F, 0x76, 0x6E},
                            {0xF1, 0xF5, 0xF9}, {0x4F, 0x46, 0xE5, 0x33}, {0xEF, 0x44, 0x44}};
constexpr RunPalette kDark{{0xE2, 0xE8, 0xF0}, {0xF4, 0xF4, 0xF5}, {0x93, 0xC5, 0xFD}, {0x8F, 0xBC, 0xBB},
                           {0x27, 0x27, 0x2A}, {0x63, 0x66, 0xF1, 0x4D}, {0xEF, 0x44, 0x44}};

// Whether [start, end) holds all of the stretch [a, b). An inverted range never does, since a < b.
bool covers(std::size_t start, std::size_t end, std::size_t a, std::size_t b) { return start <= a && end >= b; }

}  // namespace

const RunPalette& run_palette(bool dark) { return dark ? kDark : kLight; }

pt::Hsla to_hsla(Rgba c) {
  // Packs the bytes as 0xRRGGBBAA, so the light selection becomes 0x4F46E533. Each byte is widened
  // first because shifting a promoted int by 24 could reach its sign bit.
  return platform::ui::rgba((std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) |
                            std::uint32_t{c.a});
}

pt::Font base_font(const RoleTypography& typography) {
  return pt::Font{block_editor::resolve_font_family(typography.font_family),
                  static_cast<int>(typography.font_weight), typography.italic};
}

// Cuts the text at every range boundary, then styles each stretch between neighbouring cuts. With
// length 10, bold [2, 6) and a shown selection [4, 20), the cuts are 0, 2, 4, 6, 10 and the runs
// are 2 plain, 2 bold, 2 bold and selected, 4 selected. Neighbours that end up looking alike are
// not merged.
std::vector<StyledRun> text_runs(std::size_t length, std::span<const nd::StyleRange> ranges,
                                 std::optional<ShownSelection> selection, bool dark,
                                 std::span<const ByteRange> misspelled, const pt::Font& base) {
  const RunPalette& palette = run_palette(dark);
  // An empty text still gives one run of length 0, which carries the font and the placeholder
  // colour.
  if (length == 0) {
    StyledRun run;
    run.len = 0;
    run.font = base;
    run.color = to_hsla(palette.empty_text);
    return {run};
  }
  // False for a missing, hidden, empty or inverted selection; later reads of the selection rely on
  // this check.
  const bool selecting = selection && selection->shown && selection->start < selection->end;
  std::vector<std::size_t> cuts{0, length};
  cuts.reserve(2 + 2 * (ranges.size() + misspelled.size() + 1));
  auto add = [&](std::size_t v) { cuts.push_back(std::min(v, length)); };
  for (const nd::StyleRange& r : ranges) {
    add(r.range.start);
    add(r.range.end);
  }
  for (const ByteRange& m : misspelled) {
    add(m.start);
    add(m.end);
  }
  if (selecting) {
    add(selection->start);
    add(selection->end);
  }
  std::sort(cuts.begin(), cuts.end());
  // Dropping equal cuts keeps zero-length runs out; 0 and length always remain, so there is at
  // least one run.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<StyledRun> runs;
  runs.reserve(cuts.size() - 1);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::size_t a = cuts[i], b = cuts[i + 1];
    bool bold = false, italic = false, code = false, link = false, image = false, strike = false, no_spell = false;
    for (const nd::StyleRange& r : ranges) {
      if (!covers(r.range.start, r.range.end, a, b)) continue;
      switch (r.style.kind) {
        case Kind::Bold: bold = true; break;
        case Kind::Italic: italic = true; break;
        case Kind::Code: code = true; break;
        case Kind::Link:
        case Kind::RichLink:
        case Kind::CommonMarkAutolink: link = true; break;
        case Kind::InlineImage: image = true; break;
        case Kind::Strikethrough: strike = true; break;
        // Formulas and footnote references never get a misspelling underline.
        case Kind::Math:
        case Kind::FootnoteReference: no_spell = true; break;
        case Kind::HardBreak:
        case Kind::InlineHtml: break;
      }
    }
    bool misspelt = false;
    if (!no_spell)
      for (const ByteRange& m : misspelled)
        if (covers(m.start, m.end, a, b)) {
          misspelt = true;
          break;
        }
    const bool selected = selecting && covers(selection->start, selection->end, a, b);

    StyledRun run;
    run.len = b - a;
    run.font = base;
    if (bold) run.font.weight = 700;
    if (italic) run.font.italic = true;
    // Link colour wins over code colour.
    const Rgba color = link ? palette.link : code ? palette.code_text : palette.body;
    run.color = to_hsla(color);
    // A run has one background, so the selection replaces the code background.
    if (selected) run.background = to_hsla(palette.selection);
    else if (code) run.background = to_hsla(palette.code_background);
    // A link's underline likewise displaces the misspelling one.
    if (link) run.underline = pt::Underline{to_hsla(palette.link), 1.0f, false};
    else if (misspelt && !code && !image) run.underline = pt::Underline{to_hsla(palette.misspelling), 1.0f, true};
    if (strike) run.strike = pt::Strike{run.color, 1.0f};
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace text_layout
