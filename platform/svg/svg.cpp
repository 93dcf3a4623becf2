/*
 * Parses SVG with librsvg and draws it through Cairo into a packed BGRA bitmap. Before the library
 * sees a document, a light scan counts its elements and how many would be drawn once references
 * are followed, because a few nested references can multiply into an enormous drawing. Parsing
 * refuses a document over either limit; otherwise the resulting object owns the library handle and
 * can be measured and rasterized repeatedly. The one-call route at the end first adjusts centred
 * text, then parses and draws.
 */
#include "platform/svg/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::svg {
namespace {

// Takes ownership of `error` and frees it, so the caller must not use it afterwards. A null error
// gives the prefix alone; otherwise the result reads "prefix: message".
std::string take_error(GError* error, std::string_view prefix) {
    std::string text(prefix);
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    return text;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The markup of a document as far as counting needs it: elements, their
// nesting, their ids and the ids they refer to.
struct Markup {
    std::uint64_t elements = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> children;  // (parent, child)
    std::vector<std::pair<std::uint32_t, std::string_view>> references;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<bool> nested;  // per element: has a parent
};

// Records the ids an attribute value refers to: a whole "#id" link and
// every "url(#id)".
void add_references(Markup& markup, std::uint32_t element, std::string_view name, std::string_view value) {
    if ((name == "href" || name.ends_with(":href")) && value.starts_with('#')) {
        markup.references.emplace_back(element, value.substr(1));
    }
    for (std::size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 4)) {
        std::size_t start = at + 4;
        while (start < value.size() && (is_space(value[start]) || value[start] == '"' || value[start] == '\'')) ++start;
        if (start >= value.size() || value[start] != '#') continue;
        ++start;
        std::size_t end = start;
        while (end < value.size() && value[end] != ')' && value[end] != '"' && value[end] != '\'' && !is_space(value[end]))
            ++end;
        markup.references.emplace_back(element, value.substr(start, end - start));
    }
}

// Reads the markup; stops early once the element limit is passed.
Markup scan(std::string_view svg) {
    Markup markup;
    std::vector<std::uint32_t> open;
    const std::size_t n = svg.size();
    // Returns the position after the terminator, or the end of the text if there is none, which
    // stops the main loop.
    auto skip_past = [&](std::size_t from, std::string_view end) {
        std::size_t at = svg.find(end, from);
        return at == std::string_view::npos ? n : at + end.size();
    };
    std::size_t i = 0;
    // The count may reach one more than the limit, which is how the caller sees that the limit was
    // passed.
    while (i < n && markup.elements <= kMaxSvgElements) {
        i = svg.find('<', i);
        if (i == std::string_view::npos || i + 1 >= n) break;
        std::string_view rest = svg.substr(i);
        // Comments and CDATA are tested before the general "<!" case, which would match them too.
        // Tags inside them are not elements.
        if (rest.starts_with("<!--")) {
            i = skip_past(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skip_past(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skip_past(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // A declaration, with an internal subset in brackets.
            int brackets = 0;
            char quote = 0;
            // A ">" inside quotes or brackets does not end the declaration: in <!DOCTYPE svg
            // [<!ENTITY a "x>y">]> only the last one does.
            for (i += 2; i < n; ++i) {
                const char c = svg[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    ++i;
                    break;
                }
            }
        } else if (svg[i + 1] == '/') {
            // A surplus closing tag finds nothing open and is ignored.
            if (!open.empty()) open.pop_back();
            i = skip_past(i + 2, ">");
        } else if (is_name_char(svg[i + 1])) {
            const auto element = static_cast<std::uint32_t>(markup.elements++);
            // Looked up before this element is pushed, so the top of `open` is its parent.
            markup.nested.push_back(!open.empty());
            if (!open.empty()) markup.children.emplace_back(open.back(), element);
            i += 1;
            while (i < n && is_name_char(svg[i])) ++i;
            bool self_closing = false;
            // Each round either moves `i` forward or leaves the loop, so malformed attributes
            // cannot stall it.
            while (i < n) {
                while (i < n && is_space(svg[i])) ++i;
                if (i >= n) break;
                if (svg[i] == '>') {
                    ++i;
                    break;
                }
                if (svg[i] == '/') {
                    self_closing = true;
                    ++i;
                    continue;
                }
                const std::size_t name_start = i;
                while (i < n && !is_space(svg[i]) && svg[i] != '=' && svg[i] != '>' && svg[i] != '/') ++i;
                const std::string_view name = svg.substr(name_start, i - name_start);
                while (i < n && is_space(svg[i])) ++i;
                // An attribute without a value is skipped; the next round goes on from here.
                if (i >= n || svg[i] != '=') continue;
                ++i;
                while (i < n && is_space(svg[i])) ++i;
                if (i >= n) break;
                std::string_view value;
                // The value runs to the matching quote, so a ">" inside it does not end the tag.
                // Without a closing quote it takes the rest of the text.
                if (svg[i] == '"' || svg[i] == '\'') {
                    const std::size_t end = svg.find(svg[i], i + 1);
                    const std::size_t stop = end == std::string_view::npos ? n : end;
                    value = svg.substr(i + 1, stop - i - 1);
                    i = stop == n ? n : stop + 1;
                } else {
                    const std::size_t start = i;
                    while (i < n && !is_space(svg[i]) && svg[i] != '>') ++i;
                    value = svg.substr(start, i - start);
                }
                // A slash counts as self-closing only if no attribute with a value follows it.
                self_closing = false;
                // The first element with an id keeps it; later duplicates are ignored.
                if (name == "id") markup.ids.emplace(value, element);
                add_references(markup, element, name, value);
            }
            if (!self_closing) open.push_back(element);
        } else {
            // A "<" that starts no markup is passed over as text.
            ++i;
        }
    }
    return markup;
}

// Elements drawn with every reference followed: each element counts once
// plus what its children and the elements it refers to draw. Saturates at
// `cap`; an edge back into an element being counted (a loop) adds nothing.
std::uint64_t count_instances(const Markup& markup, std::uint64_t cap) {
    const std::size_t count = static_cast<std::size_t>(markup.elements);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges = markup.children;
    for (const auto& [from, id] : markup.references) {
        auto target = markup.ids.find(id);
        // References to unknown ids add no edge.
        if (target != markup.ids.end()) edges.emplace_back(from, target->second);
    }
    // Groups the edges by source: the targets of v lie from first[v] up to first[v + 1]. Edges
    // 0-1, 0-2 and 2-1 over three elements give first = 0, 2, 2, 3 and targets = 1, 2, 1.
    std::vector<std::size_t> first(count + 1, 0);
    for (const auto& edge : edges) ++first[edge.first + 1];
    for (std::size_t v = 0; v < count; ++v) first[v + 1] += first[v];
    std::vector<std::uint32_t> targets(edges.size());
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (const auto& edge : edges) targets[fill[edge.first]++] = edge.second;

    enum : std::uint8_t { Unseen, Counting, Counted };
    std::vector<std::uint8_t> state(count, Unseen);
    std::vector<std::uint64_t> weight(count, 0);
    auto add = [cap](std::uint64_t a, std::uint64_t b) { return std::min(cap, a + b); };
    std::uint64_t total = 0;
    // An explicit stack, since nesting depth comes from the input and recursion could exhaust the
    // call stack.
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;  // element, next edge
    for (std::size_t root = 0; root < count && total < cap; ++root) {
        // Nested elements are reached through their parents, so only top-level ones start a walk.
        if (markup.nested[root] || state[root] != Unseen) continue;
        stack.emplace_back(static_cast<std::uint32_t>(root), first[root]);
        state[root] = Counting;
        weight[root] = 1;
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            // Once the weight reaches the cap, the remaining edges cannot change it and are
            // skipped.
            if (next < first[v + 1] && weight[v] < cap) {
                const std::uint32_t w = targets[next++];
                if (state[w] == Counted) {
                    weight[v] = add(weight[v], weight[w]);
                } else if (state[w] == Unseen) {
                    state[w] = Counting;
                    weight[w] = 1;
                    // Growing the stack may invalidate `v` and `next`, so neither is used after
                    // this; `next` was advanced beforehand.
                    stack.emplace_back(w, first[w]);
                }
                continue;
            }
            // Copied because `v` refers into the stack entry about to be removed.
            const std::uint32_t done = v;
            state[done] = Counted;
            stack.pop_back();
            if (!stack.empty()) weight[stack.back().first] = add(weight[stack.back().first], weight[done]);
        }
        total = add(total, weight[root]);
    }
    return total;
}

}  // namespace

ElementCounts count_elements(std::string_view bytes) {
    const Markup markup = scan(bytes);
    ElementCounts counts;
    counts.elements = markup.elements;
    // Counting to one past the limit lets a saturated result still compare as too many. Above the
    // element limit the scan is incomplete, so instances are not counted and callers must test
    // `elements` first.
    if (markup.elements <= kMaxSvgElements) counts.instances = count_instances(markup, kMaxSvgInstances + 1);
    return counts;
}

std::expected<PixelSize, std::string> pixel_size(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height))
        return std::unexpected(std::string("invalid raster size"));
    // Rounds to the nearest pixel with at least one a side, so 0.3 by 100.6 becomes 1 by 101. The
    // area is compared as a double, before any conversion to integers.
    const double w = std::max(1.0, std::round(size.width));
    const double h = std::max(1.0, std::round(size.height));
    if (w * h > double(kMaxRasterPixels)) return std::unexpected(std::string("invalid raster size"));
    return PixelSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// Holds the one reference to the library handle and drops it on destruction; moving a Document
// passes this object on.
struct Document::Impl {
    RsvgHandle* handle = nullptr;
    ~Impl() {
        if (handle) g_object_unref(handle);
    }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::expected<Document, std::string> parse(std::string_view bytes, std::size_t max_bytes) {
    // The limits are tested from cheapest to dearest, and all before the library parses anything.
    if (bytes.size() > max_bytes) return std::unexpected(std::string("SVG document is too large"));
    const ElementCounts counts = count_elements(bytes);
    if (counts.elements > kMaxSvgElements) return std::unexpected(std::string("SVG document has too many elements"));
    if (counts.instances > kMaxSvgInstances)
        return std::unexpected(std::string("SVG document refers to its elements too many times"));
    // A stream without a base file: the renderer then loads no external
    // references (images, stylesheets, fonts by URL).
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    GError* error = nullptr;
    // The stream only borrows `bytes`. Loading finishes before this returns, so the caller may
    // free the text afterwards, as the free rasterize function does with its temporary.
    RsvgHandle* handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(stream);
    if (!handle) return std::unexpected(take_error(error, "invalid SVG document"));
    auto impl = std::make_unique<Document::Impl>();
    impl->handle = handle;
    return Document(std::move(impl));
}

// Prefers the size in pixels. When that is unavailable or not positive, as with percentage sizes,
// it takes the viewBox, so viewBox="0 0 24 12" alone gives 24 by 12. A result of 0 by 0 means the
// document states no size.
Size Document::intrinsic_size() const {
    gdouble w = 0, h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(impl_->handle, &w, &h) && w > 0 && h > 0) return {w, h};
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(impl_->handle, &has_width, &width, &has_height, &height, &has_viewbox,
                                         &viewbox);
    if (has_viewbox) return {viewbox.width, viewbox.height};
    return {0, 0};
}

std::expected<image::Bitmap, std::string> Document::rasterize(std::uint32_t width, std::uint32_t height) const {
    // Widened to 64 bits so that the product cannot wrap and slip under the limit.
    if (width == 0 || height == 0 || std::uint64_t(width) * height > kMaxRasterPixels)
        return std::unexpected(std::string("invalid raster size"));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // Cairo reports failure through the surface's status, never a null pointer, and even a failed
    // surface is destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::unexpected(std::string("cannot create a raster of that size"));
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(width), double(height)};
    GError* error = nullptr;
    // The document is scaled to the viewport; an SVG without a viewBox is
    // stretched from its intrinsic size.
    Size size = intrinsic_size();
    gboolean ok;
    if (size.width > 0 && size.height > 0) {
        // Each axis is scaled separately, so the drawing fills the bitmap without keeping its
        // proportions: 100 by 50 drawn at 200 by 200 is scaled by 2 and 4.
        cairo_scale(cr, width / size.width, height / size.height);
        RsvgRectangle natural{0, 0, size.width, size.height};
        ok = rsvg_handle_render_document(impl_->handle, cr, &natural, &error);
    } else {
        // With no size to scale from, the renderer lays the document out in the viewport itself.
        ok = rsvg_handle_render_document(impl_->handle, cr, &viewport, &error);
    }
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(surface);
        return std::unexpected(take_error(error, "SVG rendering failed"));
    }
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    image::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.premultiplied = true;
    bitmap.bgra.resize(std::size_t(width) * height * 4);
    // Cairo may pad its rows, while the bitmap is packed at width * 4 bytes, so the copy goes row
    // by row.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A bytes on
    // little-endian machines.
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* out = bitmap.bgra.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Shifting the whole word gives the same order on any machine: 0xFF112233 is stored as
            // 33, 22, 11, FF.
            const std::uint32_t p = row[x];
            out[4 * x] = std::uint8_t(p);
            out[4 * x + 1] = std::uint8_t(p >> 8);
            out[4 * x + 2] = std::uint8_t(p >> 16);
            out[4 * x + 3] = std::uint8_t(p >> 24);
        }
    }
    // `data` points into the surface, so it is released only after the copy.
    cairo_surface_destroy(surface);
    return bitmap;
}

std::string with_central_baselines(std::string_view svg) {
    // For each <text ...> start tag that carries dominant-baseline="central"
    // and no dy, add dy="0.35em": the central baseline sits that far above
    // the alphabetic one for typical fonts.
    std::string out;
    out.reserve(svg.size() + 64);
    size_t pos = 0;
    for (;;) {
        size_t tag = svg.find("<text", pos);
        if (tag == std::string_view::npos) break;
        size_t after = tag + 5;
        // Rejects longer names such as <textPath, copying them unchanged.
        if (after < svg.size() && svg[after] != ' ' && svg[after] != '\t' && svg[after] != '\n' && svg[after] != '>' &&
            svg[after] != '\r') {
            out.append(svg.substr(pos, after - pos));
            pos = after;
            continue;
        }
        size_t close = svg.find('>', after);
        // An unfinished tag is left alone; the rest of the text is copied after the loop.
        if (close == std::string_view::npos) break;
        std::string_view attributes = svg.substr(after, close - after);
        const bool central = attributes.find("dominant-baseline=\"central\"") != std::string_view::npos ||
                             attributes.find("dominant-baseline='central'") != std::string_view::npos;
        const bool has_dy = attributes.find(" dy=") != std::string_view::npos;
        out.append(svg.substr(pos, after - pos));
        // Inserted right after the name: <text x="5" dominant-baseline="central"> becomes <text
        // dy="0.35em" x="5" dominant-baseline="central">.
        if (central && !has_dy) out += " dy=\"0.35em\"";
        // Continues after the name, not the tag, so the attributes are copied with the next piece.
        pos = after;
    }
    out.append(svg.substr(pos));
    return out;
}

std::expected<image::Bitmap, std::string> rasterize(std::string_view bytes, std::uint32_t width, std::uint32_t height) {
    // The limits apply to the adjusted text, which may be longer than the input. Calling parse
    // directly skips the adjustment.
    auto doc = parse(with_central_baselines(bytes));
    if (!doc) return std::unexpected(doc.error());
    return doc->rasterize(width, height);
}

}  // namespace platform::svg
