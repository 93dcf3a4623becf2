/*
 * Turns diagram text into a scene by masking its metadata, finding the table entry whose keyword
 * begins the first significant line, and handing the masked text to that entry's pipeline.
 * Rendering and checking both pass through admit(), so they refuse a text with the same error
 * before a pipeline runs. Failures travel back as values, and the SVG path only adds the writer
 * after the scene.
 */
#include "plovex_diagrams/engine.h"

#include "plovex_diagrams/kinds.h"
#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/source.h"
#include "plovex_diagrams/svg_writer.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams {

namespace {
// The first line that is neither blank nor a comment, with its offset.
std::optional<std::pair<std::string_view, std::size_t>> first_significant_line(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view t = tokens::trim(line);
    // The text is trimmed but the offset is that of the untrimmed line, so a caller that needs the
    // keyword's position must skip the indent itself.
    if (!t.empty() && !t.starts_with("%%")) return std::make_pair(t, start);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return std::nullopt;
}

const KindEntry* entry_for(std::string_view masked) {
  auto line = first_significant_line(masked);
  if (!line) return nullptr;
  // The first matching prefix wins, so table order matters where one keyword begins another. The
  // returned pointer refers to the table, not to the text.
  for (const auto& k : kind_table())
    if (line->first.starts_with(k.keyword)) return &k;
  return nullptr;
}
}  // namespace

DiagramKind detect_masked_kind(std::string_view masked) {
  const KindEntry* e = entry_for(masked);
  return e ? e->kind : DiagramKind::Unknown;
}

DiagramKind detect_kind(std::string_view text) {
  auto masked = source::mask_metadata(text);
  if (!masked) return DiagramKind::Unknown;
  return detect_masked_kind(masked->text);
}

std::expected<Scene, ParseError> render(std::string_view text, const RenderOptions& options) {
  return render_with_direction(text, options, kNoDirectionOverride);
}

namespace {
// The front door shared by rendering and checking: the size cap, the
// masking and the kind's registration with a pipeline.
struct Admitted {
  std::string masked;
  const KindEntry* entry;
};

std::expected<Admitted, ParseError> admit(std::string_view text) {
  // Checked before masking so that an oversized text costs no further work; the error carries only
  // its first 64 bytes.
  if (text.size() > limits::kMaxSourceBytes)
    return std::unexpected(
        ParseError::create(ErrorKind::unsupported("diagram text larger than 1 MiB"), 0, 0, text.substr(0, 64)));
  auto masked = source::mask_metadata(text);
  if (!masked) return std::unexpected(masked.error());
  const std::string& m = masked->text;
  const KindEntry* e = entry_for(m);
  if (!e) return std::unexpected(ParseError::unexpected(0, m));
  if (!e->pipeline) {
    // The line exists because an entry was found from it. A header indented by two spaces on the
    // first line moves from 0 to 2.
    std::size_t at = first_significant_line(m)->second;
    at += m.substr(at).find_first_not_of(" \t\f\v");
    return std::unexpected(ParseError::create(ErrorKind::unsupported(std::string(e->keyword)), at, at, m));
  }
  // Moving the text out leaves the entry valid, as it points into the table.
  return Admitted{std::move(masked->text), e};
}
}  // namespace

std::expected<Scene, ParseError> render_with_direction(std::string_view text, const RenderOptions& options,
                                                       std::uint8_t direction_override) {
  auto admitted = admit(text);
  if (!admitted) return std::unexpected(admitted.error());
  return admitted->entry->pipeline(admitted->masked, options, direction_override);
}

std::expected<void, ParseError> check_renders(std::string_view text, const RenderOptions& options) {
  auto admitted = admit(text);
  if (!admitted) return std::unexpected(admitted.error());
  // A kind without a check function has to be drawn in full, and the scene is then discarded.
  if (admitted->entry->check) return admitted->entry->check(admitted->masked);
  auto scene = admitted->entry->pipeline(admitted->masked, options, kNoDirectionOverride);
  if (!scene) return std::unexpected(scene.error());
  return {};
}

std::expected<std::string, ParseError> render_svg(std::string_view text, const RenderOptions& options) {
  auto scene = render(text, options);
  if (!scene) return std::unexpected(scene.error());
  svg_writer::SvgParams params{options.padding, options.stroke_width, options.colour(3)};
  return svg_writer::write_svg(params, *scene, options);
}

}  // namespace plovex_diagrams
