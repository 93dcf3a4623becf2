/*
 * Builds small .docx packages in memory for the tests. XML fragments are wrapped into parts,
 * package_entries merges them with a minimal set of default parts, and zip writes them out byte by
 * byte with zlib supplying checksums and compression. Text and attribute values are inserted
 * without escaping, so callers pass them as ready XML. A generator for PNG images supplies media
 * content.
 */
#include "docx_package.h"

#include <zlib.h>

#include <cstdint>

namespace docx_test {

namespace {

// ZIP stores its numbers with the low byte first, so 0x0102 is written as 02 01. put32 follows the
// same order.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Negative window bits make zlib emit a bare deflate stream without its own header and checksum,
// which is the form ZIP entries use.
std::string raw_deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so one call with Z_FINISH can complete the stream. The
  // string is cut to the real length afterwards.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Writes each entry as local header plus data and collects the matching central headers on the
// side. These follow after the last entry, and the end record closes the archive.
std::string zip(const std::vector<Entry>& entries) {
  std::string out, directory;
  for (const Entry& e : entries) {
    // The checksum covers the uncompressed data, also for deflated entries.
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const std::string stored = e.deflate ? raw_deflate(e.data) : e.data;
    // A declared_size of zero or more replaces the real uncompressed size in both headers, so an
    // entry can claim 10 bytes while holding 1000. A negative value means the real size.
    const std::uint32_t size = e.declared_size >= 0 ? static_cast<std::uint32_t>(e.declared_size)
                                                    : static_cast<std::uint32_t>(e.data.size());
    // Taken before the local header is appended, because the central header must point to the
    // start of that header.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // Both headers share most of their fields in the same order. The central one adds a second
    // version field in front, and the comment length, disk number, attributes and offset behind.
    auto header = [&](std::string& s, bool central) {
      put32(s, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(s, 20);
      put16(s, 20);
      put16(s, 0);
      put16(s, e.deflate ? 8 : 0);
      // Time and date stay zero, so the same entries give the same headers on every run.
      put16(s, 0);
      put16(s, 0);
      put32(s, crc);
      put32(s, static_cast<std::uint32_t>(stored.size()));
      put32(s, size);
      put16(s, static_cast<std::uint16_t>(e.name.size()));
      put16(s, 0);
      if (central) {
        put16(s, 0);
        put16(s, 0);
        put16(s, 0);
        put32(s, 0);
        put32(s, offset);
      }
      s += e.name;
    };
    header(out, false);
    out += stored;
    header(directory, true);
  }
  // Must be read before the directory is appended, since the end record stores where the directory
  // starts.
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

// Starts with a space so that it can directly follow the element name in document_xml.
std::string namespaces() {
  return std::string(" xmlns:w=\"") + std::string(kW) + "\" xmlns:r=\"" + std::string(kR) +
         "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
         " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
         " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
         " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         " xmlns:v=\"urn:schemas-microsoft-com:vml\""
         " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
}

std::string document_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document" + namespaces() + "><w:body>" +
         std::string(body) + "</w:body></w:document>";
}

std::string relationships_xml(std::string_view relationships) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         std::string(relationships) + "</Relationships>";
}

std::string image_relationship(std::string_view id, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kR) + "/image\" Target=\"" +
         std::string(target) + "\"/>";
}

std::string hyperlink_relationship(std::string_view id, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kR) + "/hyperlink\" Target=\"" +
         std::string(target) + "\" TargetMode=\"External\"/>";
}

std::vector<Entry> package_entries(std::string_view body, const std::map<std::string, std::string>& parts) {
  std::map<std::string, std::string> all = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels", relationships_xml("<Relationship Id=\"rId1\" Type=\"" + std::string(kR) +
                                        "/officeDocument\" Target=\"word/document.xml\"/>")},
      {"word/document.xml", document_xml(body)},
  };
  // Given parts replace defaults of the same name, including word/document.xml, in which case the
  // body argument has no effect.
  for (const auto& [name, data] : parts) all[name] = data;
  std::vector<Entry> out;
  // Empty data leaves a part out, so passing "" for "_rels/.rels" builds a package without it.
  // Names ending in "/" are folder entries and are kept although they are empty.
  for (auto& [name, data] : all)
    if (!data.empty() || name.ends_with('/')) out.push_back({name, data});
  return out;
}

std::string docx(std::string_view body, const std::map<std::string, std::string>& parts) {
  return zip(package_entries(body, parts));
}

// The property elements are written only if they have content. The preserve attribute keeps
// leading and trailing spaces in the text.
std::string paragraph(std::string_view text, std::string_view ppr, std::string_view rpr) {
  std::string out = "<w:p>";
  if (!ppr.empty()) out += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
  out += "<w:r>";
  if (!rpr.empty()) out += "<w:rPr>" + std::string(rpr) + "</w:rPr>";
  out += "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
  return out;
}

// Returns a whole run, so it belongs inside a paragraph. The id must match an image relationship,
// and cx is the width in the extent element.
std::string drawing(std::string_view id, long long cx, std::string_view descr) {
  return "<w:r><w:drawing><wp:inline><wp:extent cx=\"" + std::to_string(cx) +
         "\" cy=\"100\"/><wp:docPr id=\"1\" name=\"Picture 1\" descr=\"" + std::string(descr) +
         "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + std::string(id) +
         "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string png(unsigned width, unsigned height, bool noise) {
  // Header, one IHDR, an IDAT of filtered zero rows, IEND.
  auto chunk = [](std::string type, std::string data) {
    std::string out;
    const std::uint32_t len = static_cast<std::uint32_t>(data.size());
    // PNG numbers have the high byte first, the reverse of put32.
    for (int i = 3; i >= 0; --i) out += static_cast<char>((len >> (8 * i)) & 0xFF);
    std::string body = type + data;
    out += body;
    // The checksum covers the chunk type and data but not the length in front of them.
    const std::uint32_t c = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int i = 3; i >= 0; --i) out += static_cast<char>((c >> (8 * i)) & 0xFF);
    return out;
  };
  std::string ihdr;
  for (unsigned v : {width, height})
    for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((v >> (8 * i)) & 0xFF);
  // Bit depth 8 and colour type 2, which is RGB with 3 bytes per pixel. The explicit length is
  // needed because the literal contains zero bytes.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  // Each row takes one filter byte plus 3 bytes per pixel, so an image 2 wide and 3 high has 3 *
  // (1 + 6) = 21 bytes.
  std::string raw(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)), '\0');
  std::uint32_t state = 2463534242u;
  // A xorshift generator with a fixed start value gives the same bytes on each run. They hardly
  // compress, so the file grows with the dimensions, while zero rows shrink to very little.
  if (noise)
    for (char& c : raw) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      c = static_cast<char>(state & 0xFF);
    }
  uLongf bound = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(bound, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  // compress2 has replaced bound with the number of bytes it wrote, so this removes the unused
  // tail.
  packed.resize(bound);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace docx_test
