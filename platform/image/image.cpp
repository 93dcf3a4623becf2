/*
 * Turns PNG, JPEG, GIF and WebP bytes into a bitmap of packed 8-bit BGRA pixels, and such bitmaps
 * back into PNG or JPEG. decode() picks a decoder from the leading bytes; each decoder checks the
 * pixel budget against the header before it allocates the pixels, and hands back premultiplied
 * colour. dimensions() reads the header alone. Failures come back as text in std::expected;
 * libjpeg and the PNG writer report theirs by a longjmp into a branch that frees the library's
 * structures. The encoders take premultiplied or straight pixels, going by the bitmap's flag.
 */
#include "platform/image/image.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace platform::image {
namespace {

using Result = std::expected<Bitmap, std::string>;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// A zero side is refused as well as too large an area. Callers pass sides of at most 32 bits, so
// the 64-bit product cannot wrap. With a budget of 1048576, 1024 x 1024 passes and 1025 x 1024
// does not.
bool over_budget(std::uint64_t w, std::uint64_t h, std::uint64_t budget) { return w == 0 || h == 0 || w * h > budget; }

std::string too_large(std::uint64_t w, std::uint64_t h) {
    return "image is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
}

// Scales colour by alpha / 255, rounded to nearest: 200 at alpha 128 gives (25600 + 127) / 255 =
// 100. No colour ends above its alpha. The flag is not looked at, so the pixels must be straight
// on entry; a second pass would darken them again.
void premultiply(Bitmap& b) {
    for (size_t i = 0; i + 3 < b.bgra.size(); i += 4) {
        const unsigned a = b.bgra[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) b.bgra[i + c] = std::uint8_t((b.bgra[i + c] * a + 127) / 255);
    }
    b.premultiplied = true;
}

// Undoes premultiply() on a copy, though 8-bit rounding loses a little: 100 at alpha 128 gives
// (25500 + 64) / 128 = 199, where the colour began as 200. Alpha 0 is skipped, as it would divide
// by zero.
std::vector<std::uint8_t> straight_copy(const Bitmap& b) {
    std::vector<std::uint8_t> out = b.bgra;
    if (!b.premultiplied) return out;
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        if (a == 0 || a == 255) continue;
        // The cap matters when a colour is above its alpha: 200 at alpha 100 would give 510, which
        // does not fit a byte.
        for (int c = 0; c < 3; ++c) out[i + c] = std::uint8_t(std::min(255u, (out[i + c] * 255 + a / 2) / a));
    }
    return out;
}

bool valid_bitmap(const Bitmap& b) {
    return b.width > 0 && b.height > 0 && b.bgra.size() == std::size_t(b.width) * b.height * 4;
}

// ---- PNG ------------------------------------------------------------------

Result decode_png(std::string_view bytes, std::uint64_t budget) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return fail(std::string("invalid PNG image: ") + image.message);
    if (over_budget(image.width, image.height, budget)) {
        // The begun read holds state that must be freed here, because png_image_finish_read(),
        // which otherwise frees it, will not run.
        png_image_free(&image);
        return fail(too_large(image.width, image.height));
    }
    image.format = PNG_FORMAT_BGRA;
    Bitmap b;
    b.width = image.width;
    b.height = image.height;
    b.premultiplied = false;
    b.bgra.resize(std::size_t(b.width) * b.height * 4);
    if (!png_image_finish_read(&image, nullptr, b.bgra.data(), 0, nullptr))
        return fail(std::string("invalid PNG image: ") + image.message);
    premultiply(b);
    return b;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegError {
    // Must stay the first member: jpeg_error_exit() casts the jpeg_error_mgr pointer that libjpeg
    // holds back to a JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, and its default ends the process. This one formats
// the message, then jumps to the setjmp of the function that owns the JpegError. Warnings about
// damaged data do not come here, so a JPEG with a missing tail may still decode.
void jpeg_error_exit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

Result decode_jpeg(std::string_view bytes, std::uint64_t budget) {
    jpeg_decompress_struct info{};
    JpegError err{};
    Bitmap b;
    std::string error;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit;
    // Set before jpeg_create_decompress(), as that call can fail too; info was zeroed, so it can
    // be destroyed even if creation did not finish. b and error are declared above because a jump
    // back runs no destructors.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return fail(std::string("invalid JPEG image: ") + err.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (over_budget(info.image_width, info.image_height, budget)) {
        error = too_large(info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return fail(error);
    }
    // A libjpeg-turbo colour space that writes alpha 255 as the fourth byte. It has to be set
    // after the header is read, which sets the default, and before decompression starts.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    b.width = info.output_width;
    b.height = info.output_height;
    b.bgra.resize(std::size_t(b.width) * b.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = b.bgra.data() + std::size_t(info.output_scanline) * b.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    b.premultiplied = true;  // opaque
    return b;
}

// ---- GIF (first frame) ------------------------------------------------------

struct GifSource {
    std::string_view bytes;
    size_t pos = 0;
};

// giflib's read callback. It copies no more than remains, so at the end of the data it returns
// fewer than n bytes, which giflib takes as a read failure.
int gif_read(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    size_t take = std::min<size_t>(size_t(n), src->bytes.size() - src->pos);
    std::memcpy(out, src->bytes.data() + src->pos, take);
    src->pos += take;
    return int(take);
}

Result decode_gif(std::string_view bytes, std::uint64_t budget) {
    // Walks the GIF records up to the first image, draws it on a canvas of the logical screen's
    // size and returns without reading later frames. Canvas pixels the frame does not cover stay
    // fully transparent.
    GifSource src{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&src, gif_read, &error), [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    if (!gif) return fail(std::string("invalid GIF image: ") + GifErrorString(error));
    const std::uint32_t w = std::uint32_t(gif->SWidth), h = std::uint32_t(gif->SHeight);
    if (over_budget(w, h, budget)) return fail(too_large(w, h));

    Bitmap b;
    b.width = w;
    b.height = h;
    b.bgra.assign(std::size_t(w) * h * 4, 0);
    // -1 means no transparent index; palette indexes start at 0, so it matches none. The last
    // graphics control block before the frame sets it.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return fail("invalid GIF image");
        if (type == TERMINATE_RECORD_TYPE) return fail("GIF image has no frame");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return fail("invalid GIF image");
            while (ext) {
                if (code == GRAPHICS_EXT_FUNC_CODE) {
                    GraphicsControlBlock gcb;
                    if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
                }
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return fail("invalid GIF image");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail("invalid GIF image");
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Width <= 0 || d.Height <= 0) return fail("invalid GIF image");
        // A frame may be larger than the canvas, so its own area is checked too; that bounds the
        // row buffer and the decoding work.
        if (over_budget(std::uint64_t(d.Width), std::uint64_t(d.Height), budget)) return fail(too_large(d.Width, d.Height));
        std::vector<GifPixelType> line(size_t(d.Width));
        // Draws the row held in line as frame row y, shifted by the frame's offset and clipped to
        // the canvas: with Left 10, column 3 lands on canvas column 13. A transparent index, or
        // one past the palette, leaves the pixel as it was.
        auto put_row = [&](int y) {
            const int row = d.Top + y;
            if (row < 0 || row >= int(h)) return;
            for (int x = 0; x < d.Width; ++x) {
                const int col = d.Left + x;
                if (col < 0 || col >= int(w)) continue;
                const int index = line[size_t(x)];
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                std::uint8_t* p = b.bgra.data() + (size_t(row) * w + size_t(col)) * 4;
                p[0] = c.Blue;
                p[1] = c.Green;
                p[2] = c.Red;
                p[3] = 255;
            }
        };
        // Interlaced rows are stored in four passes. For a height of 10 they come as 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9, and y is the row's true place.
        if (d.Interlace) {
            static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass]) {
                    if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return fail("invalid GIF image");
                    put_row(y);
                }
        } else {
            for (int y = 0; y < d.Height; ++y) {
                if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return fail("invalid GIF image");
                put_row(y);
            }
        }
        return b;  // transparent pixels are 0 and opaque ones have alpha 255: already premultiplied
    }
}

// ---- WebP (first frame) -----------------------------------------------------

Result decode_webp(std::string_view bytes, std::uint64_t budget) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return fail("invalid WebP image");
    if (over_budget(std::uint64_t(features.width), std::uint64_t(features.height), budget))
        return fail(too_large(features.width, features.height));
    Bitmap b;
    b.width = std::uint32_t(features.width);
    b.height = std::uint32_t(features.height);
    b.premultiplied = false;
    b.bgra.assign(std::size_t(b.width) * b.height * 4, 0);
    // A still image is decoded straight into the bitmap. An animation's first frame may cover just
    // a part of the canvas, so it is decoded apart and copied to its offset; the rest stays
    // transparent.
    if (!features.has_animation) {
        if (!WebPDecodeBGRAInto(data, bytes.size(), b.bgra.data(), b.bgra.size(), int(b.width * 4)))
            return fail("invalid WebP image");
    } else {
        WebPData whole{data, bytes.size()};
        std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&whole), WebPDemuxDelete);
        WebPIterator it;
        // Frame numbers start at 1; 0 would ask for the last frame.
        if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &it)) return fail("invalid WebP image");
        int fw = 0, fh = 0;
        std::unique_ptr<uint8_t, void (*)(void*)> frame(WebPDecodeBGRA(it.fragment.bytes, it.fragment.size, &fw, &fh),
                                                         WebPFree);
        const int ox = it.x_offset, oy = it.y_offset;
        WebPDemuxReleaseIterator(&it);
        if (!frame) return fail("invalid WebP image");
        for (int y = 0; y < fh && oy + y < int(b.height); ++y)
            for (int x = 0; x < fw && ox + x < int(b.width); ++x)
                std::memcpy(b.bgra.data() + (size_t(oy + y) * b.width + size_t(ox + x)) * 4,
                            frame.get() + (size_t(y) * size_t(fw) + size_t(x)) * 4, 4);
    }
    premultiply(b);
    return b;
}

}  // namespace

// Compares signatures only, so a match does not mean that the rest decodes. In WebP, bytes 4 to 7
// hold the RIFF size and are not looked at.
std::optional<Format> sniff(std::string_view s) {
    if (s.starts_with("\x89PNG\r\n\x1a\n")) return Format::Png;
    if (s.size() >= 3 && s.starts_with("\xFF\xD8\xFF")) return Format::Jpeg;
    if (s.starts_with("GIF87a") || s.starts_with("GIF89a")) return Format::Gif;
    if (s.size() >= 12 && s.starts_with("RIFF") && s.substr(8, 4) == "WEBP") return Format::Webp;
    return std::nullopt;
}

std::string_view format_name(Format f) {
    switch (f) {
        case Format::Png: return "png";
        case Format::Jpeg: return "jpeg";
        case Format::Gif: return "gif";
        case Format::Webp: return "webp";
    }
    return "";
}

Result decode(std::string_view bytes, std::uint64_t budget) {
    auto format = sniff(bytes);
    if (!format) return fail("unsupported image format");
    switch (*format) {
        case Format::Png: return decode_png(bytes, budget);
        case Format::Jpeg: return decode_jpeg(bytes, budget);
        case Format::Gif: return decode_gif(bytes, budget);
        case Format::Webp: return decode_webp(bytes, budget);
    }
    return fail("unsupported image format");
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> dimensions(std::string_view bytes) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // No pixels are decoded and no budget applies, so this can return a size that decode()
    // refuses, or one for an image whose pixels are damaged. For GIF it is the logical screen, the
    // same size decode_gif() gives its bitmap.
    auto format = sniff(bytes);
    if (!format) return fail("unsupported image format");
    switch (*format) {
        case Format::Png: {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
                return fail(std::string("invalid PNG image: ") + image.message);
            Size size{image.width, image.height};
            png_image_free(&image);
            return size;
        }
        case Format::Jpeg: {
            jpeg_decompress_struct info{};
            JpegError err{};
            info.err = jpeg_std_error(&err.mgr);
            err.mgr.error_exit = jpeg_error_exit;
            if (setjmp(err.jump)) {
                jpeg_destroy_decompress(&info);
                return fail(std::string("invalid JPEG image: ") + err.message);
            }
            jpeg_create_decompress(&info);
            jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
            jpeg_read_header(&info, TRUE);
            Size size{info.image_width, info.image_height};
            jpeg_destroy_decompress(&info);
            return size;
        }
        case Format::Gif: {
            GifSource src{bytes};
            int error = 0;
            GifFileType* gif = DGifOpen(&src, gif_read, &error);
            if (!gif) return fail(std::string("invalid GIF image: ") + GifErrorString(error));
            Size size{std::uint32_t(gif->SWidth), std::uint32_t(gif->SHeight)};
            DGifCloseFile(gif, &error);
            return size;
        }
        case Format::Webp: {
            int w = 0, h = 0;
            if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h))
                return fail("invalid WebP image");
            return Size{std::uint32_t(w), std::uint32_t(h)};
        }
    }
    return fail("unsupported image format");
}

namespace {

// What libpng's writer reports through its callbacks: the bytes so far and
// the text of an error, after which it jumps back to the encoder.
struct PngSink {
    std::string bytes;
    std::string error;
};

void png_append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}

// The bytes are already in memory. A null callback would not do: libpng would then use its default
// flush, which treats the io pointer as a FILE.
void png_flush_nothing(png_structp) {}

// An error handler must not return to libpng. The text is copied into the sink first, so
// encode_png() can still report it after the jump.
[[noreturn]] void png_fail(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

}  // namespace

// The drawing's deflate level: level 1 is about as fast and a few percent
// larger; level 3 and above grow slower for a few percent less.
constexpr int kDrawingDeflateLevel = 2;

// One pass of the compressor into a growing buffer: the PNG the simplified
// writer makes (8-bit straight RGBA, sRGB chunk, adaptive row filters,
// zlib's default level; a drawing's own filter and level), without its
// first pass that only counts the bytes.
std::expected<std::string, std::string> encode_png(const Bitmap& bitmap, PngContent content) {
    if (!valid_bitmap(bitmap)) return std::unexpected(std::string("invalid bitmap"));
    const std::vector<std::uint8_t> straight = straight_copy(bitmap);
    PngSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_fail, png_ignore_warning);
    if (!png) return std::unexpected(std::string("PNG encoding failed: out of memory"));
    png_infop info = png_create_info_struct(png);
    // Entered on a null info, or by a jump from png_fail() in a later call. An empty sink.error
    // means no message was given, which is reported as out of memory.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected("PNG encoding failed: " + (sink.error.empty() ? std::string("out of memory") : sink.error));
    }
    png_set_write_fn(png, &sink, png_append, png_flush_nothing);
    png_set_IHDR(png, info, bitmap.width, bitmap.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (content == PngContent::Drawing) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, kDrawingDeflateLevel);
    }
    png_write_info(png, info);
    // The rows are BGRA and PNG stores RGBA; libpng swaps the channels as it writes each row.
    png_set_bgr(png);
    const std::size_t stride = std::size_t(bitmap.width) * 4;
    for (std::uint32_t y = 0; y < bitmap.height; ++y)
        png_write_row(png, const_cast<png_bytep>(straight.data() + std::size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(sink.bytes);
}

std::expected<std::string, std::string> encode_jpeg(const Bitmap& bitmap, int quality) {
    if (!valid_bitmap(bitmap)) return std::unexpected(std::string("invalid bitmap"));
    // Composite onto white: premultiplied colour + (255 - alpha).
    std::vector<std::uint8_t> rgb(std::size_t(bitmap.width) * bitmap.height * 3);
    // Despite its name, this holds premultiplied pixels by the time the compositing loop reads it:
    // either a plain copy, or straight colour scaled by the block below.
    auto straight = bitmap.premultiplied ? bitmap.bgra : std::vector<std::uint8_t>();
    if (!bitmap.premultiplied) {
        straight = bitmap.bgra;
        for (size_t i = 0; i + 3 < straight.size(); i += 4)
            for (int c = 0; c < 3; ++c) straight[i + c] = std::uint8_t((straight[i + c] * straight[i + 3] + 127) / 255);
    }
    // JPEG has no alpha, so the white background shows through by 255 - alpha: 200 at alpha 128
    // premultiplies to 100, and 100 + 127 = 227. The cap is for colours above their alpha. Offsets
    // 2, 1, 0 turn BGRA into RGB.
    for (size_t i = 0, j = 0; i + 3 < straight.size(); i += 4, j += 3) {
        const unsigned inv = 255u - straight[i + 3];
        rgb[j] = std::uint8_t(std::min(255u, straight[i + 2] + inv));
        rgb[j + 1] = std::uint8_t(std::min(255u, straight[i + 1] + inv));
        rgb[j + 2] = std::uint8_t(std::min(255u, straight[i] + inv));
    }
    jpeg_compress_struct info{};
    JpegError err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::unexpected(std::string("JPEG encoding failed: ") + err.message);
    }
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates and grows the output with malloc, which is why free()
    // releases it. buffer and size are final only after jpeg_finish_compress().
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = bitmap.width;
    info.image_height = bitmap.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and has to come before jpeg_set_quality(), whose
    // tables it would otherwise replace.
    jpeg_set_defaults(&info);
    // Quality outside the range is clamped: 0 becomes 1 and 150 becomes 100. TRUE keeps the
    // quantisation values within the 8 bits that baseline JPEG allows.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + std::size_t(info.next_scanline) * bitmap.width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace platform::image
