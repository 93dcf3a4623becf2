// Planning and carrying out moves over real folder trees: which entries may
// move, what a moved document's text becomes, how the style associations
// follow, and what is left where when a move fails half-way.
#include "file_panel/moves.h"
#include "file_panel/path_rules.h"

#include "document_style/library.h"
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace document_moves {
namespace {

namespace fs = std::filesystem;
namespace os = platform::os;

// Front matter that holds one revision record. The same text serves the refusal of a single
// document and the refusal of a folder that contains such a document.
constexpr std::string_view kTracked = "---\nrevision_v2: 0|modified|Old text|Bob\n---\nBody\n";

// The members are public because the case tables hold plain lambdas, which reach the fixture
// through a reference and call `at` and `write` from outside the class.
class MovePlanTest : public ::testing::Test {
public:
    void SetUp() override {
        auto made = os::TempFolder::create("nuv-move-plan-");
        ASSERT_TRUE(made.has_value());
        temp_.emplace(std::move(*made));
        // The canonical form is needed because planning resolves links in the paths it checks, and
        // some refusals carry a full path. If the temporary folder were itself reached through a
        // link, the expected and the reported paths would differ.
        dir_ = os::canonical_path(temp_->path()).value();
        fs::create_directories(dir_ + "/data");
        // Destinations such as "to/f" need a parent that exists, because the moves do not create
        // one.
        fs::create_directories(dir_ + "/to");
    }
    std::string at(const std::string& relative) const { return dir_ + "/" + relative; }
    // Creates missing parent folders first, so a case can lay out "f/sub/a.md" in one call. A
    // failed ASSERT leaves this helper but not the test that called it.
    void write(const std::string& relative, std::string_view text) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        ASSERT_TRUE(os::atomic_replace(at(relative), text).has_value());
    }
    // A file that cannot be read gives "<missing>", so a comparison fails with a readable value
    // instead of ending the test.
    std::string read(const std::string& relative) const { return os::read_file(at(relative)).value_or("<missing>"); }
    std::vector<std::string> names(const std::string& relative) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(at(relative))) out.push_back(e.path().filename());
        // The order of a directory iterator is unspecified, so the names are sorted before they
        // are compared with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Copies the style index into an ordered map, which can be compared with a literal and printed
    // on failure. An unreadable index fails the test but lets it go on with an empty map.
    std::map<std::string, std::string> associations() const {
        auto index = document_style::load_style_index(at("data"));
        EXPECT_TRUE(index.has_value());
        return index ? std::map<std::string, std::string>(index->begin(), index->end())
                     : std::map<std::string, std::string>{};
    }
    void associate(const std::map<std::string, std::string>& index) const {
        ASSERT_TRUE(document_style::save_style_index(document_style::StyleIndex(index.begin(), index.end()), at("data")));
    }

    // Optional because `create` can fail, and so that `SetUp` can put a new folder in its place
    // for the next case of a table.
    std::optional<os::TempFolder> temp_;
    std::string dir_;
};

// Each case lays out a tree under the temporary folder, plans one move and
// names the refusal, or the plan's texts ("" for a plain move).
struct PlanCase {
    std::string name;
    std::function<void(MovePlanTest&)> tree;
    std::string source;
    std::string destination;
    // A function rather than a string: some messages begin with a path inside the temporary
    // folder, which is known only after `SetUp` has run for the case.
    std::function<std::string(const MovePlanTest&)> refusal;  // none: the plan is expected
    // With nullopt the plan must carry no texts; with a string, that text must be both in the plan
    // and in the file at the destination.
    std::optional<std::string> rewritten;
};

TEST_F(MovePlanTest, WhatMayMoveAndWhatItsTextBecomes) {
    auto doc = [](std::string rel, std::string text) {
        // Captured by value, since the lambda runs long after the parameters of `doc` are gone.
        return [rel, text](MovePlanTest& t) { t.write(rel, text); };
    };
    auto fixed = [](std::string_view message) {
        return [m = std::string(message)](const MovePlanTest&) { return m; };
    };
    // The folder "f" is depth 0, so nested(16) ends at depth 16, the last one allowed, and
    // nested(17) goes one past kMaxFolderDepthInMove.
    auto nested = [](int levels) {
        return [levels](MovePlanTest& t) {
            std::string rel = "f";
            for (int i = 0; i < levels; ++i) rel += "/d";
            fs::create_directories(t.at(rel));
        };
    };
    auto many = [](int count) {
        return [count](MovePlanTest& t) {
            fs::create_directories(t.at("f"));
            // Each descriptor is closed at once; keeping 2001 of them open could exceed the
            // process limit.
            for (int i = 0; i < count; ++i) ::close(::creat(t.at("f/e" + std::to_string(i)).c_str(), 0644));
        };
    };
    // The rewriting case moves notes/doc.md to to/moved.md. Its "images/a%20b.png#x" means
    // notes/images, which is "../notes/images/a%20b.png#x" from "to", with escape and suffix kept.
    // "../shared/l.png" stays, because "notes" and "to" are siblings and both reach the same file.
    // The link to doc.md itself becomes moved.md, and the mail address is not a file path.
    const std::vector<PlanCase> cases = {
        {"a folder whose links stay inside moves by one rename",
         [](MovePlanTest& t) {
             // The first two links stay inside "f" and keep working after the rename. The web
             // address and the "#top" fragment are not relative file paths, so they cannot count
             // as leaving the folder.
             t.write("f/a.md", "![x](img/x.png) [b](sub/b.md) [web](https://x.org/y) [top](#top)\n");
             t.write("f/sub/b.md", "[a](../a.md)\n");
             t.write("f/img/x.png", "png");
         },
         "f", "to/f", nullptr, std::nullopt},
        {"a folder with a document linking outside is refused",
         doc("f/sub/a.md", "fine [out](../../shared/logo.png)\n"), "f", "to/f",
         [](const MovePlanTest& t) { return t.at("f/sub/a.md") + std::string(kFolderDocumentLinksOutside); },
         std::nullopt},
        {"a folder with tracked changes inside is refused", doc("f/r.md", std::string(kTracked)), "f", "to/f",
         [](const MovePlanTest& t) { return t.at("f/r.md") + std::string(kFolderDocumentTrackedChanges); },
         std::nullopt},
        {"a folder holding a symbolic link is refused",
         [](MovePlanTest& t) {
             t.write("f/a.png", "png");
             // The link points to a file in the same folder and is still refused: what matters is
             // that it is a link, not where it leads.
             fs::create_symlink(t.at("f/a.png"), t.at("f/link.png"));
         },
         "f", "to/f", fixed(kFolderHasSymbolicLinks), std::nullopt},
        {"16 levels below the folder pass", nested(16), "f", "to/f", nullptr, std::nullopt},
        {"17 levels are too deep", nested(17), "f", "to/f", fixed(kFolderTooDeep), std::nullopt},
        {"2000 entries in a folder pass", many(2000), "f", "to/f", nullptr, std::nullopt},
        {"2001 entries are too large", many(2001), "f", "to/f", fixed(kFolderTooLarge), std::nullopt},
        {"a package moves whole, links and all", doc("f.nuvpack/doc.md", "[out](../../x.png)\n"), "f.nuvpack",
         "to/f.nuvpack", nullptr, std::nullopt},
        {"a document's relative links are rewritten, its own name follows",
         doc("notes/doc.md", "![a](images/a%20b.png#x) [me](doc.md) [s](../shared/l.png) <mailto:a@b.c>\n"),
         "notes/doc.md", "to/moved.md", nullptr,
         "![a](../notes/images/a%20b.png#x) [me](moved.md) [s](../shared/l.png) <mailto:a@b.c>\n"},
        {"a rename in the same folder keeps every link", doc("notes/doc.md", "![a](./a//b.png)\n"), "notes/doc.md",
         "notes/new.md", nullptr, "![a](./a//b.png)\n"},
        {"a style sidecar refuses the document",
         [](MovePlanTest& t) {
             t.write("notes/doc.md", "x\n");
             // The sidecar belongs to the document through its name, doc.styles.yaml beside
             // doc.md. The next case has a styles.yaml without that stem, and the document may
             // move.
             t.write("notes/doc.styles.yaml", "font_family: Serif\n");
         },
         "notes/doc.md", "to/doc.md", fixed(kUsesStyleSidecar), std::nullopt},
        {"a lone styles.yaml does not",
         [](MovePlanTest& t) {
             t.write("notes/doc.md", "x\n");
             t.write("notes/styles.yaml", "font_family: Serif\n");
         },
         "notes/doc.md", "to/doc.md", nullptr, "x\n"},
        {"tracked changes refuse the document", doc("notes/r.md", std::string(kTracked)), "notes/r.md", "to/r.md",
         fixed(kTrackedChangesBlockMove), std::nullopt},
        {"a symbolic link is never moved",
         [](MovePlanTest& t) {
             t.write("notes/doc.md", "x\n");
             // The target is an ordinary document that could move by itself, so the refusal can
             // come only from the link.
             fs::create_symlink(t.at("notes/doc.md"), t.at("notes/link.md"));
         },
         "notes/link.md", "to/link.md", fixed(kSymbolicLinkRefused), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called `SetUp` once before the test body. Calling it again gives every
        // case a new folder, so `at` must be evaluated after this point.
        TearDown();
        SetUp();
        c.tree(*this);
        const auto listing_before = names(".");
        auto plan = check_movable(at(c.source), at(c.destination));
        EXPECT_EQ(names("."), listing_before);  // planning writes nothing
        // A nullptr in the table makes an empty std::function, which tests as false here.
        if (c.refusal) {
            ASSERT_FALSE(plan.has_value());
            EXPECT_EQ(plan.error().message, c.refusal(*this));
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        EXPECT_EQ(plan->rewritten_text, c.rewritten);
        // The two texts come together or not at all: a rewriting move needs the text that was
        // planned from, to notice a source that changed since.
        EXPECT_EQ(plan->source_text.has_value(), c.rewritten.has_value());
        // The plan is moved from here, so the checks below use the case's own values.
        auto moved = move_document(std::move(*plan), at("data"));
        ASSERT_TRUE(moved.has_value()) << moved.error().message;
        EXPECT_FALSE(fs::exists(at(c.source)));
        if (c.rewritten) {
            EXPECT_EQ(read(c.destination), *c.rewritten);
        } else {
            // A plain move may have moved a folder or a package, so only its presence is checked.
            EXPECT_TRUE(fs::exists(at(c.destination)));
        }
    }
}

// The folder count is shared by the whole walk; a walk that has already seen
// 1998 folders takes a folder with one subfolder, not one with two.
TEST_F(MovePlanTest, AtMost2000FoldersInAll) {
    fs::create_directories(at("f/a/b"));
    // Starting the counter at 1998 reaches the limit without creating 2000 folders. The walk
    // counts its starting folder too: "f/a" and "f/a/b" end at exactly 2000, while "f" with both
    // below it would make 2001.
    std::size_t seen = kMaxFoldersInMove - 2;
    EXPECT_TRUE(validate_folder_move(at("f/a"), at("to/a"), at("f/a"), 0, seen).has_value());
    EXPECT_EQ(seen, kMaxFoldersInMove);
    // The first walk left the counter at 2000, so it has to be set back before the second.
    seen = kMaxFoldersInMove - 2;
    auto refused = validate_folder_move(at("f"), at("to/f"), at("f"), 0, seen);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kTooManyFolders);
}

TEST_F(MovePlanTest, StyleAssociationsFollowAFolderAndComeBackWhenItCannotMove) {
    write("f/a.md", "a\n");
    write("f/sub/b.md", "b\n");
    write("fx.md", "not under f\n");
    // Two keys are traps. "fx.md" begins with the same letter as "f" but is not below it, so it
    // must stay. "to/g/a.md" is a leftover key at the destination, which the arriving "s1" must
    // replace.
    associate({{at("f/a.md"), "s1"}, {at("f/sub/b.md"), "s2"}, {at("fx.md"), "s3"}, {at("to/g/a.md"), "old"}});

    auto plan = check_movable(at("f"), at("to/g"));
    ASSERT_TRUE(plan.has_value());
    // Passes a copy of the plan.
    ASSERT_TRUE(move_document(*plan, at("data")).has_value());
    EXPECT_EQ(associations(), (std::map<std::string, std::string>{
                                  {at("fx.md"), "s3"}, {at("to/g/a.md"), "s1"}, {at("to/g/sub/b.md"), "s2"}}));

    // Back again, but the name is taken before the rename: the keys return,
    // except one that somebody changed meanwhile.
    auto back = check_movable(at("to/g"), at("f"));
    ASSERT_TRUE(back.has_value());
    MoveProbes probes;
    // The probe runs when the keys already have their new paths but the folder has not been
    // renamed, which is why "f/a.md" is found with "s1". Creating "f" at this moment makes the
    // rename fail.
    probes.before_files_move = [&] {
        fs::create_directories(at("f"));
        auto index = associations();
        EXPECT_EQ(index.at(at("f/a.md")), "s1");
        index[at("f/sub/b.md")] = "theirs";
        associate(index);
    };
    auto failed = move_document(std::move(*back), at("data"), probes);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, kDestinationExists);
    EXPECT_EQ(read("to/g/a.md"), "a\n");
    // "f/a.md" still held the value the move had written, so its key is gone again. "f/sub/b.md"
    // held "theirs" and is kept, while "to/g/sub/b.md" gets its "s2" back as well.
    EXPECT_EQ(associations(), (std::map<std::string, std::string>{{at("f/sub/b.md"), "theirs"},
                                                                   {at("fx.md"), "s3"},
                                                                   {at("to/g/a.md"), "s1"},
                                                                   {at("to/g/sub/b.md"), "s2"}}));

    // An index that cannot be read stops the move before any file moves.
    write("data/document-styles.json", "{not json");
    // The destination is "h" because the probe above has left a folder named "f". Planning
    // succeeds despite the broken index; it is `move_document` that refuses.
    auto blocked = check_movable(at("to/g"), at("h"));
    ASSERT_TRUE(blocked.has_value());
    EXPECT_FALSE(move_document(std::move(*blocked), at("data")).has_value());
    EXPECT_TRUE(fs::exists(at("to/g/a.md")));
    EXPECT_FALSE(fs::exists(at("h")));
}

// A rewriting move interrupted after the source was parked: each file ends
// where it was or where it went, and the message says which.
TEST_F(MovePlanTest, AMoveThatFailsHalfWayLosesNothingAndSaysWhere) {
    struct Case {
        std::string name;
        std::function<void(MovePlanTest&, const std::string& parked)> meanwhile;
        std::string message;  // "" : the error ends with the parked path
        // Whether the source is expected under its old name again, or still under the parked one
        // because that name was taken.
        bool source_back;
    };
    const std::vector<Case> cases = {
        {"the parked bytes changed", [](MovePlanTest&, const std::string& parked) {
             ASSERT_TRUE(os::atomic_replace(parked, "edited elsewhere\n").has_value());
         }, std::string(kChangedOutside), true},
        {"the destination appeared", [](MovePlanTest& t, const std::string&) { t.write("to/doc.md", "theirs\n"); },
         "", true},
        {"the destination appeared and a new file took the source's name",
         [](MovePlanTest& t, const std::string&) {
             t.write("to/doc.md", "theirs\n");
             t.write("notes/doc.md", "new file\n");
         },
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        write("notes/doc.md", "![a](a.png)\n");
        auto plan = check_movable(at("notes/doc.md"), at("to/doc.md"));
        ASSERT_TRUE(plan.has_value());
        std::string parked;
        MoveProbes probes;
        // The parked name is known only while the move runs, so it is copied out for the checks
        // that follow.
        probes.after_park = [&](const std::string& p) {
            parked = p;
            c.meanwhile(*this, p);
        };
        auto moved = move_document(std::move(*plan), at("data"), probes);
        ASSERT_FALSE(moved.has_value());
        // rfind with position 0 can match only at the start, so a result of 0 means that the name
        // begins with the prefix.
        EXPECT_EQ(fs::path(parked).filename().string().rfind(kParkedPrefix, 0), 0u);
        if (c.source_back) {
            if (!c.message.empty()) {
                EXPECT_EQ(moved.error().message, c.message);
            }
            EXPECT_EQ(moved.error().message.find(kOriginalPreservedAt), std::string::npos);
            EXPECT_EQ(names("notes"), std::vector<std::string>{"doc.md"});  // nothing parked or half-written left
            // The original text is expected only where nobody edited the parked bytes.
            if (c.message.empty()) {
                EXPECT_EQ(read("notes/doc.md"), "![a](a.png)\n");
            }
        } else {
            EXPECT_EQ(moved.error().message.substr(moved.error().message.size() - parked.size()), parked);
            EXPECT_NE(moved.error().message.find(kOriginalPreservedAt), std::string::npos);
            // The newcomer under the source's name is not overwritten; the original stays complete
            // under the parked name given at the end of the message.
            EXPECT_EQ(read("notes/doc.md"), "new file\n");
            EXPECT_EQ(os::read_file(parked).value_or(""), "![a](a.png)\n");
        }
        if (c.name != "the parked bytes changed") {
            EXPECT_EQ(read("to/doc.md"), "theirs\n");
        }
        // An empty message marks the cases that created to/doc.md, so one file is expected there.
        // In the other case the folder must be empty.
        EXPECT_EQ(names("to").size(), c.message.empty() ? 1u : 0u);  // no .nuv-move- file left
    }
}

}  // namespace
}  // namespace document_moves
