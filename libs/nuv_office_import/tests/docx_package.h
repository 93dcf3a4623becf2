// Hand-made Word packages for the importer's tests and benchmark.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace docx_test {

struct Entry {
  std::string name;
  std::string data;
  bool deflate = false;
  // When set, the size the directory declares instead of the real one.
  long long declared_size = -1;
};

// A ZIP archive of the entries in order (stored, or raw deflate).
std::string zip(const std::vector<Entry>& entries);

inline constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The namespace declarations every test part uses (w, r, wp, a, pic, mc, v).
std::string namespaces();
// word/document.xml around `body` (the content of w:body).
std::string document_xml(std::string_view body);
// A relationships part holding `relationships` (Relationship elements).
std::string relationships_xml(std::string_view relationships);
std::string image_relationship(std::string_view id, std::string_view target);
std::string hyperlink_relationship(std::string_view id, std::string_view target);

// The fixed parts of a package around `body`, plus `parts` (name to bytes),
// which replace fixed parts of the same name.
std::vector<Entry> package_entries(std::string_view body, const std::map<std::string, std::string>& parts = {});
std::string docx(std::string_view body, const std::map<std::string, std::string>& parts = {});

// A paragraph with one run of text.
std::string paragraph(std::string_view text, std::string_view ppr = {}, std::string_view rpr = {});
// An inline picture of relationship `id`, `cx` EMU wide.
std::string drawing(std::string_view id, long long cx, std::string_view descr);

// A PNG of the given size: black, or noise that does not compress.
std::string png(unsigned width, unsigned height, bool noise = false);

}  // namespace docx_test
