/*
 * Exercises the SVG module through its public functions, from parsing and size checks to rendered
 * pixels. Documents are short inline strings or strings built in loops, so each expected number
 * can be worked out from the markup. Rendering is judged by sampling single pixels of the bitmap,
 * well away from any shape's edge.
 */
#include "platform/svg/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace ps = platform::svg;

namespace {
// Rows are packed without padding, four bytes per pixel in B, G, R, A order, so alpha is byte 3.
// Coordinates are not range checked.
std::uint8_t alpha_at(const platform::image::Bitmap& b, std::uint32_t x, std::uint32_t y) {
    return b.bgra[(std::size_t(y) * b.width + x) * 4 + 3];
}
}  // namespace

TEST(Svg, IntrinsicSizeFromAttributesOrViewBox) {
    auto sized = ps::parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"/>)");
    ASSERT_TRUE(sized) << sized.error();
    EXPECT_EQ(sized->intrinsic_size().width, 40);
    EXPECT_EQ(sized->intrinsic_size().height, 20);
    auto boxed = ps::parse(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150"/>)");
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->intrinsic_size().width, 300);
    EXPECT_EQ(boxed->intrinsic_size().height, 150);
}

TEST(Svg, RasterizesScaledToTheExactSize) {
    // Left half filled, right half empty, scaled to 8x4.
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
      <rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";
    // The scale is 0.4 both ways, so the rectangle's right edge at 10 lands on column 4; columns 1
    // and 6 lie clear of it.
    auto b = ps::rasterize(svg, 8, 4);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->width, 8u);
    EXPECT_EQ(alpha_at(*b, 1, 1), 255);
    EXPECT_EQ(b->bgra[(1 * 8 + 1) * 4 + 2], 255);  // red channel
    EXPECT_EQ(alpha_at(*b, 6, 1), 0);
}

TEST(Svg, RefusesOversizedAndBrokenInput) {
    EXPECT_FALSE(ps::parse("<svg", 1 << 20));
    EXPECT_FALSE(ps::parse(std::string(100, ' '), 10));
    auto ok = ps::parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)");
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->rasterize(0, 10));
    EXPECT_FALSE(ok->rasterize(100000, 100000));
}

TEST(Svg, DoesNotLoadExternalFiles) {
    char path[] = "/tmp/nuv-svg-XXXXXX.svg";
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is referenced. If loaded, it would paint the bitmap opaque, which the alpha of 0 below rules
    // out.
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#000"/></svg>)";
    std::string svg = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10"><image width="10" height="10" xlink:href="file://)") + path + R"("/></svg>)";
    auto b = ps::rasterize(svg, 10, 10);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(alpha_at(*b, 5, 5), 0);
    std::remove(path);
}

TEST(Svg, CentralBaselineCorrectionOnlyTouchesTextWithoutDy) {
    EXPECT_EQ(ps::with_central_baselines(R"(<text x="1" dominant-baseline="central">a</text>)"),
              R"(<text dy="0.35em" x="1" dominant-baseline="central">a</text>)");
    // In turn: no central baseline, a dy already present, and an element whose name merely begins
    // with "text".
    const std::string untouched[] = {R"(<text x="1">a</text>)", R"(<text dy="2" dominant-baseline="central">a</text>)",
                                     R"(<textPath dominant-baseline="central"/>)"};
    for (const auto& s : untouched) EXPECT_EQ(ps::with_central_baselines(s), s);
}

TEST(Svg, CountsElementsWithTheirReferencesFollowed) {
    struct Case {
        const char* name;
        std::string svg;
        std::uint64_t elements, instances;
    };
    // Each reference adds the whole target subtree to the instances. In "use of a group" the 6
    // elements gain a group of 3 twice, giving 12. In "fill by reference" fill and stroke each add
    // the pattern and its rect, so 4 becomes 8. A use inside its own target and a missing id add
    // nothing.
    const Case cases[] = {
        {"plain", R"(<svg><g><rect/><rect></rect></g></svg>)", 4, 4},
        {"markup that is not an element",
         R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e "<rect/>">]><svg><!-- <rect/> --><style><![CDATA[<rect/>]]></style><text>a &lt; b</text></svg>)",
         3, 3},
        {"use of a group", R"(<svg><g id="a"><rect/><rect/></g><use href="#a"/><use xlink:href='#a'/></svg>)", 6, 12},
        {"fill by reference", R"x(<svg><pattern id="p"><rect/></pattern><rect fill="url(#p)" style="stroke: url( '#p' )"/></svg>)x",
         4, 8},
        {"loop", R"(<svg><g id="a"><use href="#a"/></g><use href="#missing"/></svg>)", 4, 4},
    };
    for (const Case& c : cases) {
        const auto counts = ps::count_elements(c.svg);
        EXPECT_EQ(counts.elements, c.elements) << c.name;
        EXPECT_EQ(counts.instances, c.instances) << c.name;
    }
}

TEST(Svg, RefusesDocumentsThatExpandBeyondTheLimits) {
    // Ten levels of ten references each: 10^10 drawn elements from a few
    // hundred bytes.
    std::string bomb = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs><rect id="l0" width="1" height="1"/>)";
    // Level n is a group of ten uses of level n - 1. The source has only 114 elements, so the
    // element limit is not what refuses it.
    for (int level = 1; level <= 10; ++level) {
        bomb += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) bomb += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
        bomb += "</g>";
    }
    bomb += R"(</defs><use xlink:href="#l10"/></svg>)";
    EXPECT_GT(ps::count_elements(bomb).instances, ps::kMaxSvgInstances);
    auto refused = ps::parse(bomb);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "SVG document refers to its elements too many times");

    std::string crowd = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
    // The inclusive bound gives 100,001 groups plus the root, over the element limit but under the
    // instance limit.
    for (std::uint64_t i = 0; i <= ps::kMaxSvgElements; ++i) crowd += "<g/>";
    crowd += "</svg>";
    auto crowded = ps::parse(crowd);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error(), "SVG document has too many elements");
}

TEST(Svg, PixelSizesAreRangeChecked) {
    struct Case {
        ps::Size size;
        std::uint32_t width, height;  // 0: refused
    };
    const double nan = std::nan("");
    // 8192 x 8192 is exactly kMaxRasterPixels and passes; one more row is refused. 4294967306 is
    // 2^32 + 10, which would wrap to an acceptable 10 if narrowed to 32 bits before the check.
    const Case cases[] = {
        {{40.4, 20.6}, 40, 21},
        {{0, 0.2}, 1, 1},
        {{-5, 3}, 1, 3},
        {{8192, 8192}, 8192, 8192},
        {{8192, 8193}, 0, 0},
        {{4294967306.0, 5}, 0, 0},
        {{99999999999.0, 1}, 0, 0},
        {{nan, 1}, 0, 0},
        {{1, HUGE_VAL}, 0, 0},
    };
    for (const Case& c : cases) {
        auto pixels = ps::pixel_size(c.size);
        // Zero can mark a refusal because an accepted side is at least 1.
        if (c.width == 0) {
            EXPECT_FALSE(pixels) << c.size.width << "x" << c.size.height;
            continue;
        }
        ASSERT_TRUE(pixels) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(pixels->width, c.width);
        EXPECT_EQ(pixels->height, c.height);
    }
}
