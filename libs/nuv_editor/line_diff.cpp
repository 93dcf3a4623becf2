/*
 * Compares texts line by line and merges two edited versions of a common base. diff_lines splits
 * both texts into lines, gives equal lines equal ids and produces edits in ascending order, each
 * replacing a half-open range of old lines. Small inputs get an exact diff; large ones are first
 * cut into gaps between lines that occur once on each side, and diff_range picks a method for each
 * gap. diff_texts turns the edits into hunks, and merge_three_way walks the edits of both sides
 * over the base to build clean and conflicting chunks. The line lists are views, so the texts must
 * outlive them.
 */
#include "nuv_editor/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace document_versions {
namespace {

// Lines of one side: their texts and an id per distinct text, so that the
// diff compares integers. Ids are shared by the two sides of one diff.
struct LineIds {
    // The keys are views into the caller's texts, which must stay unchanged while the map is in
    // use. Ids run from 0 without gaps, so unique_anchors can use them as vector indexes.
    std::unordered_map<std::string_view, std::uint32_t> ids;

    explicit LineIds(std::size_t expected_lines) { ids.reserve(expected_lines); }

    std::vector<std::uint32_t> intern(std::span<const std::string_view> lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        for (std::string_view line : lines) {
            // The new id is the map's size before the insertion, and a known line keeps its first
            // id: "a", "b", "a" becomes 0, 1, 0. Both sides must go through the same LineIds
            // object, or equal ids would not mean equal lines.
            auto [it, inserted] = ids.try_emplace(line, static_cast<std::uint32_t>(ids.size()));
            out.push_back(it->second);
        }
        return out;
    }
};

// A range of lines of one side: texts and ids side by side.
struct Side {
    // Both pointers are borrowed from the vectors of the calling diff, and text[k] and id[k]
    // describe the same line.
    const std::string_view* text;
    const std::uint32_t* id;
    std::size_t size;

    // Covers [from, to) and counts from 0 again, which is why the diff functions carry an offset
    // back to the whole text.
    Side sub(std::size_t from, std::size_t to) const { return {text + from, id + from, to - from}; }
};

// True when a × b line pairs exceed the exact-table limit (an overflowing
// product counts as larger).
bool exceeds_cell_limit(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return false;
    // Dividing avoids the overflow of a * b and gives the same answer. With a limit of 100 and a =
    // 30 the quotient is 3: b = 3 (90 pairs) stays within it, b = 4 (120 pairs) exceeds it.
    return b > kExactDiffCellLimit / a;
}

// Copies the new lines into the edit, so it does not depend on the new text afterwards. The old
// range is stored as given, so the caller adds the offset. Equal new bounds make a pure removal,
// equal old bounds a pure insertion.
LineEdit make_edit(const Side& new_side, std::size_t new_from, std::size_t new_to,
                   std::size_t old_start, std::size_t old_end) {
    LineEdit edit;
    edit.lines.reserve(new_to - new_from);
    for (std::size_t k = new_from; k < new_to; ++k) edit.lines.emplace_back(new_side.text[k]);
    edit.old_start = old_start;
    edit.old_end = old_end;
    return edit;
}

// Finds a smallest set of changes with a longest-common-subsequence table, then walks it from the
// front. Time and memory grow with n * m, so diff_range calls it only within the cell limit.
void exact_diff(const Side& a, const Side& b, std::size_t offset, std::vector<LineEdit>& out) {
    const std::size_t n = a.size;
    const std::size_t m = b.size;
    const std::size_t width = m + 1;
    // table[i * width + j]: longest common subsequence of a[i..] and b[j..].
    std::vector<std::uint32_t> table((n + 1) * width, 0);
    // Filled from the end, since each cell needs the row below and the cell to its right. The
    // extra row and column stay 0, so the last real line needs no bounds check.
    for (std::size_t i = n; i-- > 0;) {
        std::uint32_t* row = &table[i * width];
        const std::uint32_t* below = row + width;
        for (std::size_t j = m; j-- > 0;) {
            row[j] = a.id[i] == b.id[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
        }
    }
    auto lcs = [&](std::size_t i, std::size_t j) { return table[i * width + j]; };
    std::size_t i = 0;
    std::size_t j = 0;
    // For old lines A, B, C and new lines A, C the walk matches A, then finds lcs(1, 2) = 0 below
    // lcs(2, 1) = 1 and skips B, then matches C. The result is one edit that removes the range 1
    // to 2.
    while (i < n || j < m) {
        if (i < n && j < m && a.id[i] == b.id[j]) {
            ++i;
            ++j;
            continue;
        }
        const std::size_t start = i;
        LineEdit edit;
        // Collects insertions and removals until the next equal pair or the end of both sides, so
        // neighbouring changes form one edit and two edits have at least one equal line between
        // them.
        while (!((i < n && j < m && a.id[i] == b.id[j]) || (i == n && j == m))) {
            // On a tie the new line is taken first.
            if (j < m && (i == n || lcs(i, j + 1) >= lcs(i + 1, j))) {
                edit.lines.emplace_back(b.text[j]);
                ++j;
            } else {
                ++i;
            }
        }
        edit.old_start = start + offset;
        edit.old_end = i + offset;
        out.push_back(std::move(edit));
    }
}

// Appends the edits for one pair of ranges, choosing the method by size. Above the cell limit the
// result still turns the old lines into the new ones, but may replace more lines than needed.
void diff_range(const Side& a, const Side& b, std::size_t offset, std::vector<LineEdit>& out) {
    const std::size_t n = a.size;
    const std::size_t m = b.size;
    if (n == m) {
        // Covers two empty ranges too, which occur between neighbouring anchors.
        if (n == 0 || std::equal(a.id, a.id + n, b.id)) return;
        if (exceeds_cell_limit(n, n)) {
            // Positional runs: each maximal run of differing positions is one edit.
            std::size_t k = 0;
            while (k < n) {
                if (a.id[k] == b.id[k]) {
                    ++k;
                    continue;
                }
                const std::size_t from = k;
                while (k < n && a.id[k] != b.id[k]) ++k;
                out.push_back(make_edit(b, from, k, from + offset, k + offset));
            }
            return;
        }
    } else if (exceeds_cell_limit(n, m)) {
        // Prefix and suffix trim: everything between is one edit.
        const std::size_t shorter = std::min(n, m);
        std::size_t p = 0;
        while (p < shorter && a.id[p] == b.id[p]) ++p;
        // The suffix stops where the prefix ended, or a line could be counted twice. For x, x
        // against x, x, x the prefix takes 2, the suffix is held at 0, and the edit inserts one x
        // at position 2.
        std::size_t s = 0;
        while (s < n - p && s < m - p && a.id[n - 1 - s] == b.id[m - 1 - s]) ++s;
        out.push_back(make_edit(b, p, m - s, p + offset, n - s + offset));
        return;
    }
    exact_diff(a, b, offset, out);
}

// Unique-line anchors between two sides (pairs of old and new index), the
// longest chain ascending in both, found by patience sorting.
std::vector<std::pair<std::size_t, std::size_t>> unique_anchors(const Side& a, const Side& b,
                                                                std::size_t id_count) {
    // Markers at the top of the 32-bit range, which line indexes must stay below.
    constexpr std::uint32_t kRepeated = UINT32_MAX;
    constexpr std::uint32_t kAbsent = UINT32_MAX - 1;
    // Per line id: the index of its only occurrence, or absent / repeated.
    std::vector<std::uint32_t> old_at(id_count, kAbsent);
    std::vector<std::uint32_t> new_at(id_count, kAbsent);
    auto record = [](std::vector<std::uint32_t>& at, const Side& side) {
        for (std::size_t i = 0; i < side.size; ++i) {
            std::uint32_t& slot = at[side.id[i]];
            // The first occurrence stores its index; a second one turns the slot into kRepeated,
            // and further ones leave it so.
            slot = slot == kAbsent ? static_cast<std::uint32_t>(i) : kRepeated;
        }
    };
    record(old_at, a);
    record(new_at, b);

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    pairs.reserve(std::min(a.size, b.size));
    for (std::size_t i = 0; i < a.size; ++i) {
        const std::uint32_t id = a.id[i];
        // The slot equals i only when the line occurs once on the old side. The single comparison
        // with kAbsent rules out both markers, as kRepeated is the larger one.
        if (old_at[id] == i && new_at[id] < kAbsent) pairs.emplace_back(i, new_at[id]);
    }
    if (pairs.empty()) return {};

    std::vector<std::size_t> piles;  // index into pairs of each pile's top
    // SIZE_MAX marks a pair that has nothing before it in its chain.
    std::vector<std::size_t> predecessor(pairs.size(), SIZE_MAX);
    // The pairs already ascend in the old index, so what remains is the longest run ascending in
    // the new index. Each pair goes on the leftmost pile whose top is not smaller and remembers
    // the top of the pile before it. New indexes 2, 0, 1 make two piles, and the chain is 0, 1.
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        auto it = std::lower_bound(piles.begin(), piles.end(), pairs[p].second,
                                   [&](std::size_t top, std::size_t j) { return pairs[top].second < j; });
        if (it != piles.begin()) predecessor[p] = *(it - 1);
        if (it == piles.end()) {
            piles.push_back(p);
        } else {
            *it = p;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    chain.reserve(piles.size());
    // The top of the last pile ends a longest chain; following the links yields it backwards,
    // hence the reversal. There is at least one pile because pairs is not empty here.
    for (std::size_t p = piles.back(); p != SIZE_MAX; p = predecessor[p]) chain.push_back(pairs[p]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool lines_equal(std::span<const std::string_view> a, std::span<const std::string_view> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Joins the half-open range without separators, since each line still carries its own line feed.
// Equal bounds give an empty string.
std::string join_lines(std::span<const std::string_view> lines, std::size_t from, std::size_t to) {
    std::size_t size = 0;
    for (std::size_t k = from; k < to; ++k) size += lines[k].size();
    std::string text;
    text.reserve(size);
    for (std::size_t k = from; k < to; ++k) text.append(lines[k]);
    return text;
}

// Adds the text of the removed lines, which an edit stores only as a range. The range must count
// from the start of old_lines.
DiffHunk split_hunk(std::span<const std::string_view> old_lines, LineEdit edit) {
    DiffHunk hunk;
    for (std::size_t k = edit.old_start; k < edit.old_end; ++k) hunk.removed.emplace_back(old_lines[k]);
    hunk.added = std::move(edit.lines);
    hunk.old_start = edit.old_start;
    hunk.old_end = edit.old_end;
    // An edit changes at least one side, so no removed lines means Added and no added lines means
    // Removed.
    hunk.kind = hunk.removed.empty()  ? DiffHunkKind::Added
                : hunk.added.empty()  ? DiffHunkKind::Removed
                                      : DiffHunkKind::Modified;
    return hunk;
}

}  // namespace

// Keeps the line feed in each line, so joining the lines restores the text exactly, and "a" at the
// end of a text differs from "a" with a line feed. "a\nb" gives two lines, "a\n" gives one and an
// empty text none. The views point into the text passed in.
std::vector<std::string_view> collect_change_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Diffs two slices of lines; line_offset is the position of the old slice in its text and is added
// to the old bounds of each edit. No anchors are sought here, so slices above the cell limit get
// the coarser edits of diff_range.
std::vector<LineEdit> diff_line_range(std::span<const std::string_view> old_lines,
                                      std::span<const std::string_view> new_lines,
                                      std::size_t line_offset) {
    if (old_lines.size() == new_lines.size() && lines_equal(old_lines, new_lines)) return {};
    LineIds ids(old_lines.size() + new_lines.size());
    const std::vector<std::uint32_t> old_ids = ids.intern(old_lines);
    const std::vector<std::uint32_t> new_ids = ids.intern(new_lines);
    std::vector<LineEdit> out;
    diff_range({old_lines.data(), old_ids.data(), old_lines.size()},
               {new_lines.data(), new_ids.data(), new_lines.size()}, line_offset, out);
    return out;
}

std::vector<LineEdit> diff_lines(std::string_view old_text, std::string_view new_text) {
    const std::vector<std::string_view> old_lines = collect_change_lines(old_text);
    const std::vector<std::string_view> new_lines = collect_change_lines(new_text);
    const std::size_t n = old_lines.size();
    const std::size_t m = new_lines.size();
    // Equal texts leave before any ids are built.
    if (n == m && lines_equal(old_lines, new_lines)) return {};

    LineIds ids(n + m);
    const std::vector<std::uint32_t> old_ids = ids.intern(old_lines);
    const std::vector<std::uint32_t> new_ids = ids.intern(new_lines);
    const Side a{old_lines.data(), old_ids.data(), n};
    const Side b{new_lines.data(), new_ids.data(), m};
    std::vector<LineEdit> out;
    if (!exceeds_cell_limit(n, m)) {
        diff_range(a, b, 0, out);
        return out;
    }
    // First old and new line behind the last anchor.
    std::size_t h = 0;
    std::size_t l = 0;
    for (const auto& [o, j] : unique_anchors(a, b, ids.ids.size())) {
        diff_range(a.sub(h, o), b.sub(l, j), h, out);
        h = o + 1;
        l = j + 1;
    }
    // The stretch after the last anchor; without anchors this is the whole of both sides.
    diff_range(a.sub(h, n), b.sub(l, m), h, out);
    return out;
}

std::vector<DiffHunk> diff_texts(std::string_view old_text, std::string_view new_text) {
    // Split again because the edits hold only positions for the old side. The same splitting is
    // used inside diff_lines, so those positions fit.
    const std::vector<std::string_view> old_lines = collect_change_lines(old_text);
    std::vector<DiffHunk> hunks;
    for (LineEdit& edit : diff_lines(old_text, new_text)) {
        hunks.push_back(split_hunk(old_lines, std::move(edit)));
    }
    return hunks;
}

// Builds one side's wording of the base lines from region_start to region_end: untouched base
// lines plus the new lines of each edit. The edits must ascend, must not overlap and must lie in
// the region. For base a, b, c, d, the region 1 to 3 and an edit replacing 2 to 3 with X, the
// result is b, X. Without edits it is the base text itself.
std::string splice_region(std::span<const std::string_view> base_lines, std::size_t region_start,
                          std::size_t region_end, std::span<const LineEdit> edits) {
    std::string text;
    std::size_t position = region_start;
    for (const LineEdit& edit : edits) {
        text += join_lines(base_lines, position, edit.old_start);
        for (const std::string& line : edit.lines) text += line;
        position = edit.old_end;
    }
    text += join_lines(base_lines, position, region_end);
    return text;
}

VersionMerge merge_three_way(DocumentVersion base, DocumentVersion local, DocumentVersion other) {
    VersionMerge merge{std::move(base), std::move(local), std::move(other), {}};
    // Taken from merge and not from the parameters, which were just moved from. base_lines will
    // hold views into this text, so it must not change during the merge.
    const std::string& base_text = merge.base.text;
    const std::string& local_text = merge.local.text;
    const std::string& other_text = merge.other.text;
    auto& chunks = merge.chunks;
    auto clean = [&chunks](std::string text) {
        // Empty pieces are dropped, so a region that is deleted cleanly leaves no chunk.
        if (!text.empty()) chunks.push_back({MergeChunk::Clean{std::move(text)}});
    };

    // When one side equals the base, the other side wins whole, and equal sides need no diff. The
    // chunk is added directly, so even an empty text yields one chunk here.
    if (local_text == other_text || other_text == base_text) {
        chunks.push_back({MergeChunk::Clean{local_text}});
        return merge;
    }
    if (local_text == base_text) {
        chunks.push_back({MergeChunk::Clean{other_text}});
        return merge;
    }

    const std::vector<std::string_view> base_lines = collect_change_lines(base_text);
    const std::vector<LineEdit> local_edits = diff_lines(base_text, local_text);
    const std::vector<LineEdit> other_edits = diff_lines(base_text, other_text);
    const std::span<const LineEdit> ls(local_edits);
    const std::span<const LineEdit> os(other_edits);
    std::size_t c = 0;   // first base line not yet emitted
    std::size_t li = 0;  // next unprocessed local edit
    std::size_t oi = 0;  // next unprocessed other edit

    // Each round takes the edit that starts first, joins the edits of both sides that overlap it
    // and emits one region. At least the picked edit is consumed, so the loop ends.
    while (li < ls.size() || oi < os.size()) {
        bool pick_local;
        if (li < ls.size() && oi < os.size()) {
            const LineEdit& le = ls[li];
            const LineEdit& oe = os[oi];
            if (le.old_start != oe.old_start) {
                pick_local = le.old_start < oe.old_start;
            } else {
                // An insertion of the other side goes before a local replacement.
                const bool other_inserts = oe.old_start == oe.old_end;
                const bool local_inserts = le.old_start == le.old_end;
                // Taking the replacement first would put the inserted lines behind it, though they
                // belong before it. Two insertions at one point pick the local one and are then
                // joined below.
                pick_local = !(other_inserts && !local_inserts);
            }
        } else {
            pick_local = li < ls.size();
        }
        const LineEdit& picked = pick_local ? ls[li] : os[oi];
        const std::size_t f = picked.old_start;
        std::size_t h = picked.old_end;
        // Base lines that neither side touched since the last region.
        if (f > c) clean(join_lines(base_lines, c, f));

        std::size_t local_end = pick_local ? li + 1 : li;
        std::size_t other_end = pick_local ? oi : oi + 1;
        // Half-open ranges overlap only if they share a line: 2 to 4 and 4 to 6 stay apart, while
        // an insertion at 3 joins 2 to 5. Two insertions at the same point share no line, so the
        // second test joins them; otherwise both would be taken without comparing them.
        auto joins = [&](const LineEdit& e) {
            return (e.old_start < h && e.old_end > f) ||
                   (f == h && e.old_start == f && e.old_end == f);
        };
        // Repeated because growth from one side can reach an edit of the other. Local 2 to 4 joins
        // other 3 to 7, which moves h to 7; only the second pass then finds local 6 to 8 and moves
        // h to 8.
        for (bool grew = true; grew;) {
            grew = false;
            while (local_end < ls.size() && joins(ls[local_end])) {
                h = std::max(h, ls[local_end].old_end);
                ++local_end;
                grew = true;
            }
            while (other_end < os.size() && joins(os[other_end])) {
                h = std::max(h, os[other_end].old_end);
                ++other_end;
                grew = true;
            }
        }

        const auto local_joined = ls.subspan(li, local_end - li);
        const auto other_joined = os.subspan(oi, other_end - oi);
        // Both sides are rebuilt over the same base region, so their texts can be compared and
        // shown side by side.
        std::string local_region = splice_region(base_lines, f, h, local_joined);
        std::string other_region = splice_region(base_lines, f, h, other_joined);
        // A region edited by one side takes that side's text, and one edited to the same text by
        // both is clean too. Only differing results become a conflict, which keeps the base
        // wording as well.
        if (local_joined.empty()) {
            clean(std::move(other_region));
        } else if (other_joined.empty() || local_region == other_region) {
            clean(std::move(local_region));
        } else {
            chunks.push_back({MergeChunk::Conflict{join_lines(base_lines, f, h), std::move(local_region),
                                                   std::move(other_region)}});
        }
        c = std::max(c, h);
        li = local_end;
        oi = other_end;
    }
    // The base lines after the last region are the same in both versions.
    if (c < base_lines.size()) clean(join_lines(base_lines, c, base_lines.size()));
    return merge;
}

bool VersionMerge::has_conflicts() const {
    return std::any_of(chunks.begin(), chunks.end(), [](const MergeChunk& chunk) {
        return std::holds_alternative<MergeChunk::Conflict>(chunk.value);
    });
}

std::optional<std::string> VersionMerge::merged_text() const {
    std::string text;
    for (const MergeChunk& chunk : chunks) {
        const auto* piece = std::get_if<MergeChunk::Clean>(&chunk.value);
        // One conflict leaves the text undecided, so no partial text is returned. A merge without
        // chunks gives an empty string, which is a valid result and differs from nullopt.
        if (piece == nullptr) return std::nullopt;
        text += piece->text;
    }
    return text;
}

}  // namespace document_versions
