/*
 * Holds the text of the built-in user guide as constant tables and hands it out through three
 * small lookups. Each topic joins a title and a summary to an array of entries, and an entry may
 * carry a shortcut text and a number that selects an icon path from one shared list. Callers walk
 * the topics in table order or ask for a title or an icon by number; a number past the end yields
 * an empty view. Nothing is built or changed at run time, so the returned views stay valid for the
 * whole program.
 */
#include "editor_app_dialogs/help_content.h"

namespace editor_app_dialogs {

namespace {

// Entries refer to these paths by position, counted from 0 and left to right, two to a row: 0 is
// create_file, 6 is folder_open and 29 is undo. Inserting or reordering a path silently gives
// other entries the wrong picture, so a new one belongs at the end, with the array size raised to
// match. Too many paths for the size fail to compile, while too few leave empty views at the end.
constexpr std::array<std::string_view, 30> kIcons = {
    "icons/material/create_file.svg",     "icons/material/article.svg",
    "icons/material/code.svg",            "icons/material/checklist.svg",
    "icons/material/data_object.svg",     "icons/material/account_tree.svg",
    "icons/material/folder_open.svg",     "icons/material/format_bold.svg",
    "icons/material/format_h1.svg",       "icons/material/format_h2.svg",
    "icons/material/format_h3.svg",       "icons/material/format_italic.svg",
    "icons/material/format_paragraph.svg", "icons/material/format_strikethrough.svg",
    "icons/material/help.svg",            "icons/material/image.svg",
    "icons/material/import_document.svg", "icons/material/left_panel_open.svg",
    "icons/material/link.svg",            "icons/material/markdown.svg",
    "icons/material/more_horiz.svg",      "icons/material/notes.svg",
    "icons/material/redo.svg",            "icons/material/right_panel_open.svg",
    "icons/material/save.svg",            "icons/material/save_as.svg",
    "icons/material/search.svg",          "icons/material/settings.svg",
    "icons/material/table.svg",           "icons/material/undo.svg",
};

// Each entry gives, in order, a title, a description, an optional shortcut and an icon number. The
// values are positional, so an entry without a shortcut still needs std::nullopt to keep the icon
// in its place. Long descriptions are adjacent literals that the compiler joins without adding
// anything, so the space before a break must stay inside the quotes; without it, "type." and
// "Open" would run together.
constexpr HelpEntry kGettingStarted[] = {
    {"Set up NUV",
     "Choose how toolbar buttons look, the view NUV starts in, and whether Markdown shortcuts apply while you type. "
     "Open it again any time from Help \u2192 Set up NUV\u2026",
     std::nullopt, kNoHelpIcon},
    {"New document", "Creates an empty local document. NUV asks before replacing a document with unsaved changes.",
     "Cmd/Ctrl+N", 0},
    {"Open", "Opens a Markdown file from your computer. NUV asks first when the current document has unsaved changes.",
     "Cmd/Ctrl+O", 6},
    {"Import DOCX",
     "Turns a Word document into Markdown. Headings, lists, tables and images come along; the original file is left "
     "unchanged.",
     std::nullopt, 16},
    {"Save", "Writes the document to its file. An untitled document asks where to save it first.", "Cmd/Ctrl+S", 24},
    {"Save As",
     "Saves the document under a new name. Choose plain Markdown, or a rich .nuv.md file that keeps comments, "
     "tracked changes and the document style.",
     "Cmd/Ctrl+Shift+S", 25},
    {"File menus and recent documents",
     "The File menu in the title bar lists recent documents, imports and exports. Recent documents reopen with one "
     "click.",
     std::nullopt, 6},
    {"Reading and editing",
     "Documents open protected from accidental changes. The lock beside the filename enables editing; lock it again "
     "to read safely.",
     std::nullopt, kNoHelpIcon},
    {"Local-first workflow",
     "Your documents stay plain files on your computer. NUV needs no account, and a .nuvpack package carries a "
     "document with its images when you share it.",
     std::nullopt, kNoHelpIcon},
};

constexpr HelpEntry kWriting[] = {
    {"Bold", "Makes the selected text bold, or starts bold text at the caret.", "Cmd/Ctrl+B", 7},
    {"Italic", "Makes the selected text italic.", "Cmd/Ctrl+I", 11},
    {"Strikethrough", "Draws a line through the selected text.", "Cmd/Ctrl+Shift+X", 13},
    {"Inline code", "Marks the selection as code inside a sentence.", "Cmd/Ctrl+E", 2},
    {"Code Block", "Turns the block into a code block. Give it a language to colour its syntax.", "Cmd/Ctrl+Shift+E",
     4},
    {"Link", "Links the selected text to a web address or to another file next to the document.", std::nullopt, 18},
    {"Image", "Inserts a picture from your computer. NUV links it relative to the document when it can.",
     std::nullopt, 15},
    {"Diagram",
     "Inserts a Mermaid diagram. Edit its text or draw flowcharts visually, and export it as PNG or SVG.",
     std::nullopt, 5},
    {"Paragraph", "Turns the block back into body text.", "Cmd/Ctrl+0", 12},
    {"Heading 1", "Makes the block a top-level heading.", "Cmd/Ctrl+1", 8},
    {"Heading 2", "Makes the block a second-level heading.", "Cmd/Ctrl+2", 9},
    {"Heading 3", "Makes the block a third-level heading.", "Cmd/Ctrl+3", 10},
    {"Headings 4\u20136", "Smaller headings for deeper sections.", "Cmd/Ctrl+4 \u00b7 5 \u00b7 6", kNoHelpIcon},
    {"Tables",
     "Inserts a table. Tab moves between cells, and rows and columns are added from the table's controls.",
     std::nullopt, 28},
    {"Task list", "Turns the block into a checklist whose items you tick off with a click.", "Cmd/Ctrl+Shift+L", 3},
    {"Undo", "Takes back the last change.", "Cmd/Ctrl+Z", 29},
    {"Redo", "Applies the change you took back again.", "Cmd/Ctrl+Shift+Z", 22},
};

constexpr HelpEntry kNavigation[] = {
    {"Sidebar", "Shows the outline, the open files and find on the left of the window.", std::nullopt, 17},
    {"Inspector panel", "Shows document, text, review and export settings on the right of the window.", std::nullopt,
     23},
    {"Settings", "Opens the settings window for appearance, editing and updates.", "Cmd/Ctrl+,", 27},
    {"Outline", "Lists the document's headings. Click one to jump to it.", std::nullopt, kNoHelpIcon},
    {"Files", "Lists the Markdown files next to the document so you can switch between them.", std::nullopt,
     kNoHelpIcon},
    {"Find", "Searches and replaces text in the current document. Workspace search can scan Markdown files and open a "
             "matching result.",
     "Cmd/Ctrl+F \u00b7 G", kNoHelpIcon},
    {"Pages view", "Shows the visual document with pages, margins, and print-oriented layout.", std::nullopt, 1},
    {"Flow view", "Shows the document as one continuous column for reading and writing.", std::nullopt, 21},
    {"Source view", "Shows the Markdown source, with an optional rendered preview beside it.", std::nullopt, 19},
    {"Focus mode and zoom",
     "Focus mode hides the panels around the document. The zoom control in the status bar makes pages larger or "
     "smaller.",
     "Cmd/Ctrl+Shift+F", kNoHelpIcon},
};

// These entries have neither shortcut nor icon, yet both values are still written out. Review and
// Export are described here only as parts of the panel; the topics of the same subjects further
// down hold the details.
constexpr HelpEntry kInspector[] = {
    {"Document", "Paper size, margins, header and footer of the document.", std::nullopt, kNoHelpIcon},
    {"Text", "The document style: font, base size and the look of each heading level.", std::nullopt, kNoHelpIcon},
    {"Review", "Comments and tracked changes of a rich NUV document.", std::nullopt, kNoHelpIcon},
    {"Export", "Options used when the document is exported or printed.", std::nullopt, kNoHelpIcon},
    {"Statistics", "Words, characters, pages and reading time of the document or the selection.", std::nullopt,
     kNoHelpIcon},
};

// The statements about comments and tracked changes also occur elsewhere: the Save As entry names
// .nuv.md as the format that keeps them. If that behaviour changes, both tables need the new
// wording.
constexpr HelpEntry kReview[] = {
    {"Changes since reviewed", "Shows what changed since you last marked the document as reviewed.", "Cmd/Ctrl+Alt+R",
     kNoHelpIcon},
    {"Comments", "Attach a comment to a block. Comments are kept in .nuv.md files.", std::nullopt, kNoHelpIcon},
    {"Track changes", "Records insertions and deletions with their author while tracking is on.", std::nullopt,
     kNoHelpIcon},
    {"Keep or restore", "Accept a tracked change to keep it, or reject it to restore the earlier text.", std::nullopt,
     kNoHelpIcon},
    {"Rich Markdown safety",
     "Comments and tracked changes live only in .nuv.md files; NUV warns before saving them as plain Markdown.",
     std::nullopt, kNoHelpIcon},
    {"Export behavior", "Exports show the document as it reads now; comments and tracked changes are left out.",
     std::nullopt, kNoHelpIcon},
};

// Print is the one entry here with a shortcut, and the keyboard table repeats it next to Save As,
// so the two must be kept in step.
constexpr HelpEntry kExport[] = {
    {"Export HTML", "Writes a web page of the document with its images.", std::nullopt, kNoHelpIcon},
    {"Export PDF", "Writes the pages as they appear in the Pages view.", std::nullopt, kNoHelpIcon},
    {"RTF and DOCX", "Writes files for word processors; NUV notes anything it could not carry over.", std::nullopt,
     kNoHelpIcon},
    {"NUV Package", "Writes a .nuvpack file that holds the document, its style and its images together.", std::nullopt,
     kNoHelpIcon},
    {"Export EPUB", "Writes an e-book of the document.", std::nullopt, kNoHelpIcon},
    {"Print", "Prints the pages through your system's print dialog.", "Cmd/Ctrl+P", kNoHelpIcon},
};

constexpr HelpEntry kShortcuts[] = {
    {"New \u00b7 Open \u00b7 Save", "Create, open and save documents.", "Cmd/Ctrl+N \u00b7 O \u00b7 S", kNoHelpIcon},
    {"Save As \u00b7 Print", "Save under a new name, or print.", "Cmd/Ctrl+Shift+S \u00b7 P", kNoHelpIcon},
    {"Find", "Find, then the next or previous match.", "Cmd/Ctrl+F \u00b7 G \u00b7 Shift+G", kNoHelpIcon},
    {"Formatting", "Toggle bold, italic, inline code, paragraph, or heading styles.",
     "Cmd/Ctrl+B \u00b7 I \u00b7 E \u00b7 0\u20266", kNoHelpIcon},
    {"Clipboard", "Select all, copy, cut and paste.", "Cmd/Ctrl+A \u00b7 C \u00b7 X \u00b7 V", kNoHelpIcon},
    {"Undo \u00b7 Redo", "Take back a change or apply it again.", "Cmd/Ctrl+Z \u00b7 Shift+Z", kNoHelpIcon},
    {"Settings \u00b7 Focus", "Open the settings, or hide the panels around the document.",
     "Cmd+, \u00b7 Cmd/Ctrl+Shift+F", kNoHelpIcon},
    {"Help", "Open this built-in user guide from anywhere in the main editor.", "F1", 14},
};

// The order here is the order of the guide and also the numbering used by help_section_title, so
// moving a topic changes what a section number means. The entry arrays are named without a count,
// so adding an entry to one needs no edit here. A new topic needs its array defined above this
// point.
constexpr HelpTopic kTopics[] = {
    {"Getting started", "Create, open, and save local Markdown documents without giving up portable files.",
     kGettingStarted},
    {"Writing and blocks", "Write on a paginated canvas and use structured Markdown blocks and inline styles.",
     kWriting},
    {"Navigation and views", "Move through the document, switch files, search the workspace, and change editor views.",
     kNavigation},
    {"Inspector", "Adjust document layout, text, statistics, review data, and export options.", kInspector},
    {"Review", "Add comments and manage tracked changes in rich NUV Markdown documents.", kReview},
    {"Export and print",
     "Turn the current document into HTML, PDF, office files, a portable package, or print output.", kExport},
    {"Keyboard shortcuts", "Use the most common commands without leaving the keyboard.", kShortcuts},
};

}  // namespace

// The span covers the static table itself, without a copy, so callers may keep it.
std::span<const HelpTopic> help_topics() { return kTopics; }

// With 30 paths, 29 is the last valid number; 30 and above return an empty view in place of
// reading past the array. Callers must expect an empty path.
std::string_view help_icon(std::uint8_t index) { return index < kIcons.size() ? kIcons[index] : std::string_view(); }

std::string_view help_section_title(std::uint8_t section) {
  // Sections count from 0: 2 gives "Navigation and views", 6 gives "Keyboard shortcuts", and 7 or
  // more gives an empty title. The bound comes from the table, so it follows when topics are
  // added.
  return section < std::size(kTopics) ? kTopics[section].title : std::string_view();
}

}  // namespace editor_app_dialogs
