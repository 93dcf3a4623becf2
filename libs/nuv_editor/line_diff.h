// Line diff of two texts and three-way merge of two versions that descend
// from a common base.
//
// A text is split into lines after every "\n"; each line keeps its own ending
// ("\n", or "\r\n" whose "\r" stays part of the line) and the last line has
// no ending when the text does not end in "\n". Lines compare as exact bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_editor/document_versions.h"

namespace document_versions {

// Inputs with at most this many line pairs get the exact diff; larger inputs
// anchor on unique lines first, and larger gaps take linear rules.
inline constexpr std::size_t kExactDiffCellLimit = 1'000'000;

// One edit against the old line list: old lines [old_start, old_end) are
// replaced by `lines`. An empty range is a pure insertion before old_start.
struct LineEdit {
    std::vector<std::string> lines;
    std::size_t old_start = 0;
    std::size_t old_end = 0;
    bool operator==(const LineEdit&) const = default;
};

enum class DiffHunkKind { Added = 0, Removed = 1, Modified = 2 };

// The presentation form of one edit.
struct DiffHunk {
    std::vector<std::string> removed;
    std::vector<std::string> added;
    std::size_t old_start = 0;
    std::size_t old_end = 0;
    DiffHunkKind kind = DiffHunkKind::Modified;
    bool operator==(const DiffHunk&) const = default;
};

struct MergeChunk {
    struct Clean {
        std::string text;
        bool operator==(const Clean&) const = default;
    };
    struct Conflict {
        std::string base;
        std::string local;
        std::string other;
        bool operator==(const Conflict&) const = default;
    };
    std::variant<Clean, Conflict> value;
    bool operator==(const MergeChunk&) const = default;
};

// The result of a three-way merge; owns the three versions.
struct VersionMerge {
    DocumentVersion base;
    DocumentVersion local;
    DocumentVersion other;
    std::vector<MergeChunk> chunks;

    bool has_conflicts() const;
    // The clean texts concatenated; nothing when any chunk is a conflict.
    std::optional<std::string> merged_text() const;
};

// The lines of a text, each a view into it with its own ending.
std::vector<std::string_view> collect_change_lines(std::string_view text);

// The edits that turn old_text into new_text, ascending and non-overlapping.
std::vector<LineEdit> diff_lines(std::string_view old_text, std::string_view new_text);

// The edits between two line lists, with line_offset added to every old index.
std::vector<LineEdit> diff_line_range(std::span<const std::string_view> old_lines,
                                      std::span<const std::string_view> new_lines,
                                      std::size_t line_offset);

// One hunk per edit of diff_lines, in the same order.
std::vector<DiffHunk> diff_texts(std::string_view old_text, std::string_view new_text);

VersionMerge merge_three_way(DocumentVersion base, DocumentVersion local, DocumentVersion other);

// One side's text of the base region [region_start, region_end), given that
// side's edits inside the region in order.
std::string splice_region(std::span<const std::string_view> base_lines, std::size_t region_start,
                          std::size_t region_end, std::span<const LineEdit> edits);

}  // namespace document_versions
