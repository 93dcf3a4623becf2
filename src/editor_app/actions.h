// The main window's own actions, namespace "editor_host": the commands that
// key bindings, menus, toolbars and other windows send to a main window. All
// are records without fields except OpenRecentDocument, which carries the path
// of the document to open and exists only when the program makes one (it
// cannot be built from a key map entry).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"

namespace editor_host {

// A field-less action whose build from a key map entry ignores the entry's
// data and always succeeds.
#define NUV_HOST_ACTION(Name)                                                                  \
  struct Name {                                                                                \
    static constexpr std::string_view kName = "editor_host::" #Name;                          \
    static std::expected<Name, std::string> from_json(std::string_view) { return Name{}; }    \
    friend bool operator==(const Name&, const Name&) = default;                                \
  }

// Documents.
NUV_HOST_ACTION(NewDocument);
NUV_HOST_ACTION(OpenDocument);
NUV_HOST_ACTION(OpenRemoteDocument);
NUV_HOST_ACTION(ImportDocument);
NUV_HOST_ACTION(SaveDocument);
NUV_HOST_ACTION(SaveDocumentAs);
NUV_HOST_ACTION(SaveDocumentAsNuvMarkdown);
NUV_HOST_ACTION(RenameDocument);
// Export and print.
NUV_HOST_ACTION(ExportDocumentPdf);
NUV_HOST_ACTION(ExportDocumentRtf);
NUV_HOST_ACTION(ExportDocumentDocx);
NUV_HOST_ACTION(ExportDocumentEpub);
NUV_HOST_ACTION(ExportDocumentHtml);
NUV_HOST_ACTION(ExportDocumentNuvPackage);
NUV_HOST_ACTION(PrintDocument);
// Editing.
NUV_HOST_ACTION(Undo);
NUV_HOST_ACTION(Redo);
NUV_HOST_ACTION(SetCodeBlock);
NUV_HOST_ACTION(TableOfContents);
NUV_HOST_ACTION(ExtendSelectionUp);
NUV_HOST_ACTION(ExtendSelectionDown);
// Find.
NUV_HOST_ACTION(Find);
NUV_HOST_ACTION(FindNext);
NUV_HOST_ACTION(FindPrevious);
// View.
NUV_HOST_ACTION(ZoomIn);
NUV_HOST_ACTION(ZoomOut);
NUV_HOST_ACTION(ToggleFocusMode);
NUV_HOST_ACTION(ExitFocusMode);
NUV_HOST_ACTION(EnterEditMode);
NUV_HOST_ACTION(EnterReadingMode);
// Reading and navigation.
NUV_HOST_ACTION(NavigationBack);
NUV_HOST_ACTION(NavigationForward);
NUV_HOST_ACTION(OpenReadingActions);
NUV_HOST_ACTION(OpenLocalFeedback);
NUV_HOST_ACTION(ShowReviewedChanges);
// Application and help.
NUV_HOST_ACTION(OpenSettings);
NUV_HOST_ACTION(OpenOnboarding);
NUV_HOST_ACTION(OpenHelp);
NUV_HOST_ACTION(ShowMainWindow);
NUV_HOST_ACTION(QuitApplication);
NUV_HOST_ACTION(OpenSupport);
NUV_HOST_ACTION(OpenPrivacyPolicy);

#undef NUV_HOST_ACTION

inline constexpr std::string_view kOpenRecentFromJsonError = "editor_host::OpenRecentDocument cannot be built from JSON";

// Opens a document named by the program (the recent-documents menu).
struct OpenRecentDocument {
  static constexpr std::string_view kName = "editor_host::OpenRecentDocument";
  std::filesystem::path path;
  static std::expected<OpenRecentDocument, std::string> from_json(std::string_view) {
    return std::unexpected(std::string(kOpenRecentFromJsonError));
  }
  friend bool operator==(const OpenRecentDocument&, const OpenRecentDocument&) = default;
};

// How many action types the namespace has.
inline constexpr std::size_t kActionCount = 43;

// Enters every editor_host action type in the application's action registry
// (once per application; later calls change nothing).
void register_actions(platform::ui::App& app);

}  // namespace editor_host
