// The first highlight of a language in a fresh process, through the
// highlighting service as the editor asks it: one run of this program per
// language (see first_use.sh, which runs it for every language of the
// default set on a sample of that language).
//
//   highlight_first_use <language> <file>   answers "<first ms> <again ms> <spans>":
//                                           the wall time of the first request
//                                           (everything the language needs is
//                                           read and compiled in it), then of the
//                                           same request again
//   highlight_first_use --list              the default set: one line per
//                                           language, its name, a tab and its
//                                           extensions
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "nuv_highlight/service.h"
#include "platform/textmate/textmate.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& g : platform::textmate::default_grammars()) {
      std::string line(g.name);
      line += '\t';
      for (std::string_view ext : g.extensions) (line += ext) += ' ';
      std::puts(line.c_str());
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: highlight_first_use <language> <file> | --list\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  highlight::HighlightRequest request;
  request.language = argv[1];
  request.code = text.str();
  request.request_id = 1;
  using Clock = std::chrono::steady_clock;
  auto service = highlight::HighlightService::create();
  auto timed = [&] {
    const auto start = Clock::now();
    auto out = service->highlight(request, std::make_shared<std::atomic<bool>>(false));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!out.status) {
      std::fprintf(stderr, "%s: the request failed\n", argv[1]);
      std::exit(1);
    }
    return std::make_pair(ms, out.spans.size());
  };
  const auto [first, spans] = timed();
  const auto [again, spans_again] = timed();
  (void)spans_again;
  std::printf("%.2f %.2f %zu\n", first, again, spans);
  return 0;
}
