/*
 * Checks the two steps of an export against real files: capture_export_inputs takes the
 * destination and the inputs, and write_export_output uses up that capture and must refuse when
 * something changed in between. The tests cover destinations that are inputs under another name,
 * destinations that cannot be written, changes between the two steps, and the normalizing of
 * output paths.
 */
#include "file_access/export_guard.h"

#include <sys/stat.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace file_access;

// Gives each test a document and an image. Tests name missing.png as an input that is absent on
// purpose.
class ExportGuard : public TempDir {
protected:
    void SetUp() override {
        TempDir::SetUp();
        write(path("doc.md"), "# doc");
        write(path("img.png"), "png");
    }
};

TEST_F(ExportGuard, WritesANewFileAndReplacesItNextTime) {
    // missing.png does not exist, yet the capture succeeds: an absent input is no error at this
    // step.
    auto capture = capture_export_inputs(path("out.pdf"), {path("doc.md"), path("img.png"), path("missing.png")});
    ASSERT_TRUE(capture) << capture.error().message;
    ASSERT_TRUE(write_export_output(std::move(*capture), "pdf1"));
    EXPECT_EQ(read(path("out.pdf")), "pdf1");
    // The first capture was moved into its write, and out.pdf exists by now, so the second export
    // needs a capture of its own.
    auto again = capture_export_inputs(path("out.pdf"), {path("doc.md")});
    ASSERT_TRUE(again);
    ASSERT_TRUE(write_export_output(std::move(*again), "pdf2"));
    EXPECT_EQ(read(path("out.pdf")), "pdf2");
}

TEST_F(ExportGuard, RefusesTheSourceOrAnImageAsDestination) {
    fs::create_symlink(path("img.png"), path("link.png"));
    fs::create_hard_link(path("img.png"), path("hard.png"));
    // The three names reach an input directly, through a symbolic link and through a hard link.
    // Comparing paths as text would miss the last two.
    for (const char* dest : {"doc.md", "link.png", "hard.png"}) {
        auto c = capture_export_inputs(path(dest), {path("doc.md"), path("img.png")});
        ASSERT_FALSE(c) << dest;
        EXPECT_EQ(c.error().message, kDestinationIsInput) << dest;
    }
}

TEST_F(ExportGuard, AnUnusableDestinationIsNamed) {
    fs::create_symlink(path("nothing"), path("dangling.html"));
    ASSERT_EQ(::mkfifo(path("pipe.html").c_str(), 0600), 0);
    fs::create_directory(path("folder.html"));
    struct Case {
        std::string destination;
        std::string_view reason;
    };
    const Case cases[] = {
        {path("dangling.html"), "No such file or directory"},
        {path("pipe.html"), atomic_file::kNotRegularFile},
        {path("folder.html"), atomic_file::kNotRegularFile},
        {path("nofolder/out.html"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        auto capture = capture_export_inputs(c.destination, {path("doc.md")});
        ASSERT_FALSE(capture) << c.destination;
        EXPECT_EQ(capture.error().message, "Cannot write " + c.destination + ": " + std::string(c.reason));
    }
    // The refusal must leave the link as it was and must not create the file it points to.
    EXPECT_TRUE(fs::is_symlink(path("dangling.html")));
    EXPECT_FALSE(fs::exists(path("nothing")));
    // The destination turned into a pipe after the choice: named at the write too.
    auto capture = capture_export_inputs(path("later.html"), {path("doc.md")});
    ASSERT_TRUE(capture);
    ASSERT_EQ(::mkfifo(path("later.html").c_str(), 0600), 0);
    auto written = write_export_output(std::move(*capture), "<p>");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "Cannot write " + path("later.html") + ": " + std::string(atomic_file::kNotRegularFile));
    // An input that cannot be read is named the same way.
    auto unreadable = capture_export_inputs(path("out.html"), {path("doc.md"), path("pipe.html")});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message,
              "Cannot read " + path("pipe.html") + ": " + std::string(atomic_file::kNotRegularFile));
}

TEST_F(ExportGuard, ChangesAfterTheChoiceStopTheWrite) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so the fixture is
        // handed in as an argument.
        void (*change)(ExportGuard&);
        // Empty when the message carries variable text in the middle; the test then checks only
        // its start and end.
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
        // Undoes what an earlier round changed, so that each capture starts from the same three
        // inputs and no destination.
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
        // In the last case out.pdf exists and holds "other", so the test looks at the content
        // rather than at whether the file is there.
        EXPECT_NE(read(path("out.pdf")), "pdf");
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ExportGuard, NormalizingDestinations) {
    fs::create_directory(path("sub"));
    // value_or turns a failed result into a plain mismatch, so the test reports it instead of
    // reading a missing value.
    EXPECT_EQ(normalize_output_path(path("sub/../doc.md")).value_or(""), path("doc.md"));
    // The file itself may be absent as long as its folder exists; the next line has the folder
    // missing and must fail.
    EXPECT_EQ(normalize_output_path(path("sub/../new.pdf")).value_or(""), path("new.pdf"));
    EXPECT_FALSE(normalize_output_path(path("nofolder/new.pdf")));
    fs::create_symlink(path("nothing"), path("dangling"));
    auto dangling = normalize_output_path(path("dangling"));
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().kind, platform::os::FileErrorKind::NotFound);
    // The path ends in ".." and so gives no file name to write to.
    auto no_name = normalize_output_path(path("x/.."));
    EXPECT_FALSE(no_name);
}
