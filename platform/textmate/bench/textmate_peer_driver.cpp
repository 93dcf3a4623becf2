// The engine's side of the benchmark beside the standard TextMate engine
// (peer_bench.sh): a process that takes one command per line on its
// standard input and answers with one line.
//
//   time <scope> <rounds> <file>...  tokenizes the files `rounds` times (each
//                                     file from its start, with the grammar's
//                                     parse state started over as the
//                                     highlighting service does) and answers
//                                     with the seconds of each round
//   first <scope> <file>...          the first request of this process:
//                                     answers with the processor seconds of
//                                     the first pass over the files (loading
//                                     the grammar and compiling what the
//                                     files reach included), then of a
//                                     second pass
//   prepare <scope>,... <scope> <file>...
//                                     prepares the listed grammars as the
//                                     highlighting service prepares its
//                                     languages ahead of requests and answers
//                                     with the processor seconds that took,
//                                     then those of a first and a second
//                                     pass as "first"
//   dump <scope> <file>              answers with one JSON array per text
//                                     line, [text, "scope scope ..."] for each
//                                     stretch, then a line "end"
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textmate/textmate.h"

namespace tmg = platform::textmate;

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One parse state per grammar, started over for each text, as the
// highlighting service keeps one per grammar and thread.
tmg::ParseState& state_for(const tmg::Grammar& grammar) {
  static std::map<const tmg::Grammar*, std::unique_ptr<tmg::ParseState>> states;
  auto& state = states[&grammar];
  if (state == nullptr) {
    state = std::make_unique<tmg::ParseState>(tmg::bundled_grammars(), grammar);
  } else {
    state->restart();
  }
  return *state;
}

template <class OnLine>
bool parse_text(const tmg::Grammar& grammar, const std::string& text, OnLine&& on_line) {
  tmg::ParseState& state = state_for(grammar);
  std::vector<tmg::ScopeStackOp> ops;
  for (size_t start = 0; start < text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    ops.clear();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (!state.parse_line(line, ops)) return false;
    on_line(line, ops);
    start = end;
  }
  return true;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The processor time of this thread, in seconds: first-use figures are a
// small difference of two passes, which the machine's other work would
// blur in wall time.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void dump(const tmg::Grammar& grammar, const std::string& text) {
  tmg::ScopeStack stack;
  std::string out;
  parse_text(grammar, text, [&](std::string_view line, const std::vector<tmg::ScopeStackOp>& ops) {
    const std::string_view content = line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
    out.assign(1, '[');
    size_t prev = 0;
    auto stretch = [&](size_t to) {
      to = std::min(to, content.size());
      if (to <= prev) return;
      if (out.size() > 1) out.push_back(',');
      out.push_back('[');
      json_string(out, content.substr(prev, to - prev));
      out.push_back(',');
      std::string scopes;
      for (std::string_view s : stack.scopes()) {
        if (!scopes.empty()) scopes.push_back(' ');
        scopes += s;
      }
      json_string(out, scopes);
      out.push_back(']');
      prev = to;
    };
    for (const tmg::ScopeStackOp& op : ops) {
      stretch(op.offset);
      (void)stack.apply(op);
    }
    stretch(content.size());
    out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  });
  std::puts("end");
}

}  // namespace

int main() {
  std::string command;
  while (std::getline(std::cin, command)) {
    std::istringstream in(command);
    std::string verb, scope, prepared;
    int rounds = 1;
    in >> verb;
    if (verb == "prepare") in >> prepared;
    in >> scope;
    if (verb == "time") in >> rounds;
    std::vector<std::string> texts;
    for (std::string path; in >> path;) texts.push_back(read_file(path));
    double t0 = cpu_seconds();
    const tmg::Grammar* grammar = tmg::bundled_grammars().find(scope);
    if (grammar == nullptr || texts.empty()) {
      std::printf("error no grammar %s or no file\n", scope.c_str());
      std::fflush(stdout);
      continue;
    }
    auto pass = [&] {
      for (const std::string& text : texts) {
        parse_text(*grammar, text, [](std::string_view, const std::vector<tmg::ScopeStackOp>&) {});
      }
    };
    if (verb == "time") {
      std::string answer;
      for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        pass();
        if (!answer.empty()) answer += ' ';
        answer += std::to_string(seconds_since(start));
      }
      std::printf("%s\n", answer.c_str());
    } else if (verb == "first" || verb == "prepare") {
      double prepare_seconds = -1;
      if (verb == "prepare") {
        for (size_t from = 0; from < prepared.size();) {
          const size_t comma = std::min(prepared.find(',', from), prepared.size());
          if (const tmg::Grammar* g = tmg::bundled_grammars().find(prepared.substr(from, comma - from))) {
            tmg::prepare_grammar(*g);
          }
          from = comma + 1;
        }
        prepare_seconds = cpu_seconds() - t0;
        t0 = cpu_seconds();
      }
      pass();
      const double first = cpu_seconds() - t0;
      const double again = cpu_seconds();
      pass();
      const double second = cpu_seconds() - again;
      if (prepare_seconds >= 0) std::printf("%f ", prepare_seconds);
      std::printf("%f %f\n", first, second);
    } else if (verb == "dump") {
      dump(*grammar, texts.front());
    } else {
      std::printf("error unknown command\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
