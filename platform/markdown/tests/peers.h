// HTML of two independent C parsers, used as judges by the differential test
// and the benchmarks: cmark-gfm (with its table, strikethrough and task-list
// extensions) and md4c with its HTML renderer.
#pragma once

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <md4c-html.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform::markdown::testing {

// `gfm` adds pipe tables, strikethrough and task lists.
inline std::string cmark_gfm_html(std::string_view text, bool gfm) {
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_UNSAFE;
  cmark_parser* parser = cmark_parser_new(options);
  if (gfm) {
    cmark_gfm_core_extensions_ensure_registered();
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

inline std::string md4c_html(std::string_view text, unsigned parser_flags) {
  std::string out;
  md_html(
      text.data(), static_cast<MD_SIZE>(text.size()),
      [](const MD_CHAR* data, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(data, size); },
      &out, parser_flags, MD_HTML_FLAG_XHTML);
  return out;
}

}  // namespace platform::markdown::testing
