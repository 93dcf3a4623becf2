#include "file_access/export_guard.h"

#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace file_access;

class ExportGuard : public TempDir {
protected:
    void SetUp() override {
        TempDir::SetUp();
        write(path("doc.md"), "# doc");
        write(path("img.png"), "png");
    }
};

TEST_F(ExportGuard, WritesANewFileAndReplacesItNextTime) {
    auto capture = capture_export_inputs(path("out.pdf"), {path("doc.md"), path("img.png"), path("missing.png")});
    ASSERT_TRUE(capture) << capture.error().message;
    ASSERT_TRUE(write_export_output(std::move(*capture), "pdf1"));
    EXPECT_EQ(read(path("out.pdf")), "pdf1");
    auto again = capture_export_inputs(path("out.pdf"), {path("doc.md")});
    ASSERT_TRUE(again);
    ASSERT_TRUE(write_export_output(std::move(*again), "pdf2"));
    EXPECT_EQ(read(path("out.pdf")), "pdf2");
}

TEST_F(ExportGuard, RefusesTheSourceOrAnImageAsDestination) {
    fs::create_symlink(path("img.png"), path("link.png"));
    fs::create_hard_link(path("img.png"), path("hard.png"));
    for (const char* dest : {"doc.md", "link.png", "hard.png"}) {
        auto c = capture_export_inputs(path(dest), {path("doc.md"), path("img.png")});
        ASSERT_FALSE(c) << dest;
        EXPECT_EQ(c.error().message, kDestinationIsInput) << dest;
    }
}

TEST_F(ExportGuard, ChangesAfterTheChoiceStopTheWrite) {
    struct Case {
        const char* name;
        void (*change)(ExportGuard&);
        std::string expected;
    };
    const Case cases[] = {
        {"image edited", [](ExportGuard& t) { t.write(t.path("img.png"), "edited"); },
         ""},
        {"missing image appears", [](ExportGuard& t) { t.write(t.path("missing.png"), "new"); }, ""},
        {"destination appears", [](ExportGuard& t) { t.write(t.path("out.pdf"), "other"); },
         std::string(kDestinationChanged)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("out.pdf"));
        fs::remove(path("missing.png"));
        write(path("img.png"), "png");
        auto capture = capture_export_inputs(path("out.pdf"), {path("doc.md"), path("img.png"), path("missing.png")});
        ASSERT_TRUE(capture);
        c.change(*this);
        auto r = write_export_output(std::move(*capture), "pdf");
        ASSERT_FALSE(r);
        if (!c.expected.empty()) {
            EXPECT_EQ(r.error().message, c.expected);
        } else {
            EXPECT_TRUE(r.error().message.starts_with("Export source or image changed: ")) << r.error().message;
            EXPECT_TRUE(r.error().message.ends_with(". Start export again."));
        }
        EXPECT_NE(read(path("out.pdf")), "pdf");
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ExportGuard, NormalizingDestinations) {
    fs::create_directory(path("sub"));
    EXPECT_EQ(normalize_output_path(path("sub/../doc.md")).value_or(""), path("doc.md"));
    EXPECT_EQ(normalize_output_path(path("sub/../new.pdf")).value_or(""), path("new.pdf"));
    EXPECT_FALSE(normalize_output_path(path("nofolder/new.pdf")));
    fs::create_symlink(path("nothing"), path("dangling"));
    auto dangling = normalize_output_path(path("dangling"));
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().kind, platform::os::FileErrorKind::NotFound);
    auto no_name = normalize_output_path(path("x/.."));
    EXPECT_FALSE(no_name);
}
