// The first highlight of a language in a fresh process, through the
// highlighting service as the editor asks it: one run of this program per
// language (see first_use.sh, which runs it for every language of the
// default set on a sample of that language).
//
//   highlight_first_use <language> <file> [budget ms]
//                                           answers "<first ms> <again ms> <spans>
//                                           <first cpu ms>": the wall time of the
//                                           first request (everything the
//                                           language needs is read and compiled
//                                           in it), then of the same request
//                                           again, and the processor time of the
//                                           first (what a busy machine does not
//                                           inflate); a budget in place of the
//                                           service's lets the requests run
//                                           under an instruction counter
//   highlight_first_use --list              the default set: one line per
//                                           language, its name, a tab and its
//                                           extensions
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: highlight_first_use <language> <file> [budget ms] | --list\n");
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
  const std::chrono::nanoseconds budget =
      argc == 4 ? std::chrono::milliseconds(std::atoi(argv[3])) : service->limits().time_budget;
  auto cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  double cpu = 0;
  auto timed = [&] {
    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    auto out = service->highlight(request, std::make_shared<std::atomic<bool>>(false), budget);
    cpu = cpu_ms() - cpu_start;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!out.status) {
      std::fprintf(stderr, "%s: the request failed\n", argv[1]);
      std::exit(1);
    }
    return std::make_pair(ms, out.spans.size());
  };
  const auto [first, spans] = timed();
  const double first_cpu = cpu;
  const auto [again, spans_again] = timed();
  (void)spans_again;
  std::printf("%.2f %.2f %zu %.2f\n", first, again, spans, first_cpu);
  return 0;
}
