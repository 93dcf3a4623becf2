// Checks the structural promises of an event stream: ranges inside the text,
// on character boundaries, and properly nested, with matching start and end
// events. Returns an empty string when all hold, else a description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/markdown.h"

namespace platform::markdown::testing {

// Character starts: every well-formed UTF-8 sequence is one character and
// every byte outside such a sequence is a character of its own.
inline std::vector<bool> character_starts(std::string_view text) {
  std::vector<bool> starts(text.size() + 1, false);
  std::size_t i = 0;
  while (i < text.size()) {
    starts[i] = true;
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n > 1) {
      if (i + n > text.size()) {
        n = 1;
      } else {
        for (std::size_t k = 1; k < n; ++k) {
          if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 1;
        }
      }
    }
    i += n;
  }
  starts[text.size()] = true;
  return starts;
}

// `events` is an EventList or a vector of events.
template <class Events>
std::string check_events(std::string_view text, const Events& events) {
  const std::vector<bool> starts = character_starts(text);
  auto on_boundary = [&](std::string_view, std::size_t pos) { return starts[pos]; };
  std::vector<Event> open;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event e = events[i];
    const std::string at = "event " + std::to_string(i) + " [" + std::to_string(e.start) + "," +
                           std::to_string(e.end) + ")";
    if (e.start > e.end || e.end > text.size()) return at + " lies outside the text";
    if (!on_boundary(text, e.start) || !on_boundary(text, e.end)) return at + " splits a character";
    if (!open.empty()) {
      const Event& p = open.back();
      if (e.type != EventType::kEnd && (e.start < p.start || e.end > p.end)) {
        return at + " escapes its parent [" + std::to_string(p.start) + "," + std::to_string(p.end) + ")";
      }
    }
    if (e.type == EventType::kStart) {
      open.push_back(e);
    } else if (e.type == EventType::kEnd) {
      if (open.empty()) return at + " ends nothing";
      const Event& p = open.back();
      if (p.tag != e.tag || p.start != e.start || p.end != e.end) return at + " does not match its start";
      open.pop_back();
    }
  }
  if (!open.empty()) return "unclosed start event";
  return {};
}

}  // namespace platform::markdown::testing
