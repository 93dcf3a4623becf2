#include "platform/svg/svg.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ps = platform::svg;

namespace {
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
    const std::string untouched[] = {R"(<text x="1">a</text>)", R"(<text dy="2" dominant-baseline="central">a</text>)",
                                     R"(<textPath dominant-baseline="central"/>)"};
    for (const auto& s : untouched) EXPECT_EQ(ps::with_central_baselines(s), s);
}
