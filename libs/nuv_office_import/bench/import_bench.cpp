// Importing a Word document of about 100 pages with 50 pictures, from the
// bytes in memory to the converted result (target: under one second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "../tests/docx_package.h"
#include "nuv_office_import/docx.h"

namespace {

// Each page gets an outline-level heading, eight paragraphs of three runs and a two-by-two table.
// A picture needs three things that agree on its id or name: the drawing in the body, a
// relationship, and a media part.
std::string hundred_pages() {
  using namespace docx_test;
  std::string body, rels;
  std::map<std::string, std::string> parts;
  const std::string sentence =
      "The quarterly figures show steady growth across every region, with the strongest results in the north. ";
  for (int page = 0; page < 100; ++page) {
    body += paragraph("Section " + std::to_string(page + 1), "<w:outlineLvl w:val=\"1\"/>");
    for (int p = 0; p < 8; ++p)
      body += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr><w:t>" + sentence + sentence +
              "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Key point.</w:t></w:r><w:r><w:t xml:space=\"preserve\"> " +
              sentence + "</w:t></w:r></w:p>";
    // Even pages carry the pictures, so pages 0 to 98 give img0 to img49. The benchmark checks for
    // exactly 50 staged images, so changing the page count or this test means changing that check
    // too.
    if (page % 2 == 0) {
      const std::string id = "img" + std::to_string(page / 2);
      const std::string name = "media/image" + std::to_string(page / 2) + ".png";
      body += "<w:p>" + drawing(id, 2971800, "Figure " + std::to_string(page / 2)) + "</w:p>";
      rels += image_relationship(id, name);
      parts["word/" + name] = png(320, 240, true);
    }
    body += "<w:tbl><w:tr><w:tc>" + paragraph("Region") + "</w:tc><w:tc>" + paragraph("Sales") + "</w:tc></w:tr><w:tr><w:tc>" +
            paragraph("North") + "</w:tc><w:tc>" + paragraph("42") + "</w:tc></w:tr></w:tbl>";
  }
  parts["word/_rels/document.xml.rels"] = relationships_xml(rels);
  std::vector<Entry> entries = package_entries(body, parts);
  // This has to come before zip(), which reads the entries as they stand.
  for (Entry& e : entries) e.deflate = true;
  return zip(entries);
}

void BM_ImportHundredPagesFiftyImages(benchmark::State& state) {
  // The document is built once, outside the timed loop, so only the import itself is measured.
  const std::string bytes = hundred_pages();
  // NUV_IMPORT_BENCH_FILE names a file to keep the document in, so that
  // other programs can be timed on the same bytes.
  if (const char* keep = std::getenv("NUV_IMPORT_BENCH_FILE")) std::ofstream(keep, std::ios::binary) << bytes;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  for (auto _ : state) {
    auto result = nuv_office_import::docx::import_docx_bytes(bytes, cancel, nuv_office_import::DocxImportMode::PreserveReview);
    // The result is tested before it is dereferenced. An import that succeeds with another number
    // of images also counts as failed, so a quick run that lost pictures cannot pass as a good
    // time.
    if (!result || result->staged_images.size() != 50) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ImportHundredPagesFiftyImages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
