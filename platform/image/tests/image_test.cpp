/*
 * Builds small pictures in memory, encodes them, then sniffs, measures and decodes the result and
 * compares pixels with what went in. A hand-written GIF and a WebP made by libwebp cover formats
 * that the library reads but has no encoder for here. Pixel checks index the flat BGRA buffer, so
 * byte 3 is the first pixel's alpha and byte 7 the second's.
 */
#include "platform/image/image.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

namespace pi = platform::image;

namespace {

// Leaves premultiplied at its default of true, so no colour byte may exceed its alpha: red 128
// under alpha 128 is full red at half strength. A 3 x 2 board gives 6 pixels, 24 bytes.
pi::Bitmap checker(std::uint32_t w, std::uint32_t h) {
    pi::Bitmap b;
    b.width = w;
    b.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool on = (x + y) % 2 == 0;
            // premultiplied: half-transparent red, or opaque blue
            if (on) b.bgra.insert(b.bgra.end(), {0, 0, 128, 128});
            else b.bgra.insert(b.bgra.end(), {255, 0, 0, 255});
        }
    return b;
}

// A 2x1 GIF: a red pixel, then a transparent one (colour index 1).
constexpr char kGifBytes[] =
    "GIF89a\x02\x00\x01\x00\x80\x00\x00"  // screen 2x1, global table of 2 colours
    "\xff\x00\x00\x00\x00\x00"            // red, black
    "\x21\xf9\x04\x01\x00\x00\x01\x00"    // graphic control: transparent index 1
    "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00"  // image 2x1 at 0,0
    "\x02\x02\x44\x0a\x00"                // LZW min size 2: clear, 0, 1, end
    "\x3b";
// The length is passed because the bytes hold zeros, at which a plain C string would end; the - 1
// drops the literal's own terminator.
const std::string kGif(kGifBytes, sizeof kGifBytes - 1);

}  // namespace

TEST(Image, SniffsSignatures) {
    EXPECT_EQ(pi::sniff("\x89PNG\r\n\x1a\nrest"), pi::Format::Png);
    EXPECT_EQ(pi::sniff("\xFF\xD8\xFF\xE0"), pi::Format::Jpeg);
    EXPECT_EQ(pi::sniff("GIF89a..."), pi::Format::Gif);
    EXPECT_EQ(pi::sniff(std::string_view("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)), pi::Format::Webp);
    EXPECT_FALSE(pi::sniff("<svg/>"));
    EXPECT_FALSE(pi::sniff(""));
    EXPECT_EQ(pi::decode("hello").error(), "unsupported image format");
}

TEST(Image, PngRoundTripKeepsPremultipliedPixels) {
    for (pi::PngContent content : {pi::PngContent::Any, pi::PngContent::Drawing}) {
        auto b = checker(3, 2);
        auto png = pi::encode_png(b, content);
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(pi::sniff(*png), pi::Format::Png);
        EXPECT_EQ(pi::dimensions(*png), (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
        auto back = pi::decode(*png);
        ASSERT_TRUE(back) << back.error();
        EXPECT_TRUE(back->premultiplied);
        ASSERT_EQ(back->bgra.size(), b.bgra.size());
        // PNG stores straight alpha, so colours are divided by alpha and multiplied back; rounding
        // may move a channel by one.
        for (size_t i = 0; i < b.bgra.size(); ++i) EXPECT_NEAR(back->bgra[i], b.bgra[i], 1) << i;
    }
    EXPECT_FALSE(pi::encode_png(pi::Bitmap{2, 2, true, {}}));  // fewer bytes than pixels
    // Wider than the PNG library writes: its refusal comes back as text.
    auto wide = pi::encode_png(pi::Bitmap{1'000'001, 1, true, std::vector<std::uint8_t>(4'000'004, 0)});
    // All 1,000,001 x 4 bytes are present, so this refusal has another cause than the 2 x 2 bitmap
    // above, which lacks its 16 bytes.
    ASSERT_FALSE(wide);
    EXPECT_TRUE(wide.error().starts_with("PNG encoding failed: ")) << wide.error();
}

TEST(Image, JpegEncodesOntoWhiteAndDecodes) {
    auto b = checker(16, 16);
    auto jpg = pi::encode_jpeg(b, 95);
    ASSERT_TRUE(jpg) << jpg.error();
    auto back = pi::decode(*jpg);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 16u);
    EXPECT_EQ(back->bgra[3], 255);  // opaque
    EXPECT_FALSE(pi::decode(jpg->substr(0, 40)));  // truncated: an error, no crash
}

TEST(Image, GifFirstFrameWithTransparency) {
    auto b = pi::decode(kGif);
    ASSERT_TRUE(b) << b.error();
    ASSERT_EQ(b->width, 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(b->bgra.begin(), b->bgra.begin() + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(b->bgra[7], 0);  // transparent
}

TEST(Image, PixelBudgetRefusesBeforeDecoding) {
    auto png = pi::encode_png(checker(100, 100));
    ASSERT_TRUE(png);
    // 10,000 pixels fail against a budget of 9,999 and pass against 10,000: the limit itself is
    // allowed.
    auto refused = pi::decode(*png, 9999);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "image is too large (100 x 100 pixels)");
    EXPECT_TRUE(pi::decode(*png, 10000));
    auto corrupt = *png;
    // Byte 20 is the top byte of the height in the PNG header, so 100 becomes 0x55000064 and the
    // chunk's checksum no longer matches.
    corrupt[20] ^= 0x55;
    EXPECT_FALSE(pi::decode(corrupt));
}

TEST(Image, WebpStillImage) {
    // Lossless WebP of a straight-alpha image, made with libwebp's encoder.
    std::vector<std::uint8_t> straight = {0, 0, 255, 128, 255, 0, 0, 255};
    uint8_t* out = nullptr;
    size_t size = WebPEncodeLosslessBGRA(straight.data(), 2, 1, 8, &out);
    ASSERT_GT(size, 0u);
    std::string webp(reinterpret_cast<const char*>(out), size);
    // libwebp allocated the buffer, so WebPFree releases it, after the bytes are copied into the
    // string.
    WebPFree(out);
    EXPECT_EQ(pi::sniff(webp), pi::Format::Webp);
    auto b = pi::decode(webp);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->width, 2u);
    EXPECT_NEAR(b->bgra[2], 128, 1);  // red premultiplied by half alpha
    EXPECT_EQ(b->bgra[3], 128);
    EXPECT_EQ(pi::dimensions(webp), (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
}
