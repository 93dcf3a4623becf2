// A print service for tests: records each request and every call the pages
// make on a recording canvas; the dialog's answer is scripted (print all,
// a page range, cancel, or a failure at a given canvas call).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/print.h"

namespace platform::ui::test {

struct PrintedLine {
  Point from, to;
  float width = 0;
  PrintColor color;
  friend bool operator==(const PrintedLine&, const PrintedLine&) = default;
};
struct PrintedRect {
  Bounds bounds;
  std::optional<PrintColor> fill, stroke;
  float stroke_width = 0;
  friend bool operator==(const PrintedRect&, const PrintedRect&) = default;
};
struct PrintedImage {
  std::vector<std::uint8_t> bgra;
  std::uint32_t width = 0, height = 0;
  Bounds bounds;
  friend bool operator==(const PrintedImage&, const PrintedImage&) = default;
};
using PrintedCall = std::variant<PrintText, PrintedLine, PrintedRect, PrintedImage>;

struct PrintedPage {
  std::uint32_t index = 0;  // 0-based page of the request
  std::vector<PrintedCall> calls;
};

class RecordingPrintCanvas final : public PrintCanvas {
 public:
  explicit RecordingPrintCanvas(Size dpi, std::optional<std::size_t> fail_at, std::string failure)
      : dpi_(dpi), fail_at_(fail_at), failure_(std::move(failure)) {}
  std::vector<PrintedCall> calls;

  Size resolution() const override { return dpi_; }
  std::optional<std::string> text(const PrintText& t) override {
    if (failing()) return failure_;
    calls.emplace_back(std::in_place_type<PrintText>, t);
    return std::nullopt;
  }
  std::optional<std::string> line(Point from, Point to, float width, PrintColor color) override {
    if (failing()) return failure_;
    calls.emplace_back(std::in_place_type<PrintedLine>, from, to, width, color);
    return std::nullopt;
  }
  std::optional<std::string> rect(Bounds b, std::optional<PrintColor> fill, std::optional<PrintColor> stroke,
                                  float stroke_width) override {
    if (failing()) return failure_;
    calls.emplace_back(std::in_place_type<PrintedRect>, b, fill, stroke, stroke_width);
    return std::nullopt;
  }
  std::optional<std::string> image(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                                   Bounds b) override {
    if (failing()) return failure_;
    auto& image = std::get<PrintedImage>(calls.emplace_back(std::in_place_type<PrintedImage>));
    image.bgra.assign(bgra, bgra + std::size_t{width} * height * 4);
    image.width = width;
    image.height = height;
    image.bounds = b;
    return std::nullopt;
  }
  // Calls made so far on every canvas of the job (for fail_at).
  std::size_t* counter = nullptr;

 private:
  // Counts the call; true when it is the one that fails.
  bool failing() {
    if (!counter) return false;
    const std::size_t n = (*counter)++;
    return fail_at_ && n == *fail_at_;
  }
  Size dpi_;
  std::optional<std::size_t> fail_at_;
  std::string failure_;
};

class TestPrintService final : public PrintService {
 public:
  struct Answer {
    bool cancel = false;
    // 1-based inclusive page range chosen in the dialog; none: all pages.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    // The canvas call (counted across the job from 0) that fails, and how.
    std::optional<std::size_t> fail_at;
    std::string failure;
  };
  struct Job {
    WindowId window = 0;
    PrintRequest request;
    std::vector<PrintedPage> pages;
    PrintResult result;
  };

  // Used by the next print request; without one, every page is printed.
  void answer(Answer a) { answers_.push_back(std::move(a)); }
  void set_resolution(Size dpi) { dpi_ = dpi; }
  const std::vector<Job>& jobs() const { return jobs_; }

  Task<PrintResult> print(WindowId window, PrintRequest request, PrintPagePainter painter) override {
    Answer a;
    if (!answers_.empty()) {
      a = std::move(answers_.front());
      answers_.pop_front();
    }
    Job& job = jobs_.emplace_back();
    job.window = window;
    job.request = request;
    job.result = run(a, request, painter, job.pages);
    auto [task, done] = make_task_completer<PrintResult>();
    done.complete(job.result);
    return std::move(task);
  }

 private:
  PrintResult run(const Answer& a, const PrintRequest& request, const PrintPagePainter& painter,
                  std::vector<PrintedPage>& pages) {
    if (a.cancel) return false;
    std::uint32_t first = 1, last = request.page_count;
    if (a.range) {
      first = a.range->first == 0 ? 1 : a.range->first;
      last = a.range->second;
      if (last > request.page_count || first > last) return std::unexpected(std::string(kInvalidPrintRange));
    }
    std::size_t count = 0;
    for (std::uint32_t page = first; page <= last; ++page) {
      RecordingPrintCanvas canvas(dpi_, a.fail_at, a.failure);
      canvas.counter = &count;
      std::optional<std::string> error = painter(page - 1, canvas);
      pages.push_back({page - 1, std::move(canvas.calls)});
      if (error) return std::unexpected(std::move(*error));
    }
    return true;
  }
  std::deque<Answer> answers_;
  std::vector<Job> jobs_;
  Size dpi_{600, 600};
};

}  // namespace platform::ui::test
