// The Mermaid quick help of the Text tab: one topic of the built-in
// catalogue at a time for the Mermaid block the help was opened from, a
// search over the topics, pinning, and inserting or copying the example.
// The help's state belongs to the window and is never saved.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "inspector/inspector.h"
#include "mermaid_authoring/help_catalogue.h"

namespace nuv::inspector {

struct MermaidHelpState {
  // The block whose help is open (the index is not moved by edits).
  std::optional<std::size_t> block;
  // The pinned topic's id (a catalogue id).
  std::optional<std::string_view> pinned_topic;
  bool follow_cursor = true;
  std::optional<ui::Subscription> search_subscription;
};
MermaidHelpState& mermaid_help_state(const EditorApp& e, ui::App& app);

// The topic the block's source asks for: the catalogue's kind table, else
// the sequence topic for a source starting with "sequenceDiagram" (leading
// white space skipped), else the flowchart topic.
mermaid_authoring::MermaidHelpTopic source_help_topic(std::string_view source);
// The shown topic: the pinned one, else the first search result of a
// non-empty query, else the source's topic.
mermaid_authoring::MermaidHelpTopic shown_help_topic(const MermaidHelpState& state, std::string_view query,
                                                     std::string_view source);

// Opens the help for a block (the window's request handling calls it).
void open_mermaid_help_for(EditorApp& e, std::size_t block, Ctx& cx);
void pin_help_topic(EditorApp& e, std::string_view id, Ctx& cx);
void follow_help_cursor(EditorApp& e, Ctx& cx);
void close_mermaid_help(EditorApp& e, Ctx& cx);
// Puts the example into block `block` when it is a blank, writable Mermaid
// block (its source editing begun first); nothing otherwise.
void insert_help_example(EditorApp& e, std::size_t block, std::string_view example, ui::Window& window, Ctx& cx);

// The Text tab's quick help renderer: nothing unless the focused block is a
// Mermaid block whose help is open.
std::vector<ui::AnyElement> mermaid_help_sections(const PanelContext& p);

// Puts the quick help into the section table and records a Mermaid block's
// help request in the window's help state after the window handled it
// (wraps the diagram event hook: install after the diagram handlers).
void install_mermaid_help(ui::App& app);

}  // namespace nuv::inspector
