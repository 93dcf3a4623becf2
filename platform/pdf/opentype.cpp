/*
 * Reads a font's metrics straight from its big-endian table data, without copying the bytes.
 * read_font_metrics locates the table directory, then fetches each table through find_table, which
 * returns only ranges that lie wholly inside the bytes. Reader's number methods check nothing
 * themselves, so every read has to follow a has() call or a table length check.
 */
#include "platform/pdf/opentype.h"

#include <string>

namespace platform::pdf {

namespace {

struct Reader {
  std::string_view b;
  // Compares by subtraction because off + n could wrap round for a huge n and pass.
  bool has(std::size_t off, std::size_t n) const { return off <= b.size() && n <= b.size() - off; }
  std::uint16_t u16(std::size_t off) const {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[off]) << 8) | static_cast<unsigned char>(b[off + 1]));
  }
  std::int16_t i16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::uint32_t u32(std::size_t off) const { return (std::uint32_t{u16(off)} << 16) | u16(off + 2); }
};

struct Table {
  std::size_t offset = 0, length = 0;
};

std::optional<Table> find_table(const Reader& r, std::size_t dir, std::string_view tag) {
  if (!r.has(dir, 12)) return std::nullopt;
  std::uint16_t n = r.u16(dir + 4);
  for (std::uint16_t i = 0; i < n; ++i) {
    std::size_t rec = dir + 12 + std::size_t{i} * 16;
    if (!r.has(rec, 16)) return std::nullopt;
    if (r.b.substr(rec, 4) != tag) continue;
    // Table offsets count from the start of the bytes, not from dir, so they also hold for a face
    // inside a collection.
    Table t{r.u32(rec + 8), r.u32(rec + 12)};
    if (!r.has(t.offset, t.length)) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FontProgramMetrics> read_font_metrics(std::string_view bytes) {
  Reader r{bytes};
  if (!r.has(0, 12)) return std::nullopt;
  std::size_t dir = 0;
  if (bytes.substr(0, 4) == "ttcf") {
    if (!r.has(12, 4)) return std::nullopt;
    dir = r.u32(12);
  }
  auto head = find_table(r, dir, "head");
  auto hhea = find_table(r, dir, "hhea");
  if (!head || !hhea || head->length < 54 || hhea->length < 8) return std::nullopt;
  FontProgramMetrics m;
  m.units_per_em = r.u16(head->offset + 18);
  if (m.units_per_em == 0) return std::nullopt;
  m.x_min = r.i16(head->offset + 36);
  m.y_min = r.i16(head->offset + 38);
  m.x_max = r.i16(head->offset + 40);
  m.y_max = r.i16(head->offset + 42);
  m.has_glyf = find_table(r, dir, "glyf").has_value();
  int hhea_asc = r.i16(hhea->offset + 4);
  int hhea_desc = r.i16(hhea->offset + 6);
  auto os2 = find_table(r, dir, "OS/2");
  bool os2_ok = os2 && os2->length >= 78;
  std::uint16_t version = os2_ok ? r.u16(os2->offset) : 0;
  int typo_asc = os2_ok ? r.i16(os2->offset + 68) : 0;
  int typo_desc = os2_ok ? r.i16(os2->offset + 70) : 0;
  int win_asc = os2_ok ? r.u16(os2->offset + 74) : 0;
  int win_desc = os2_ok ? r.u16(os2->offset + 76) : 0;
  // The selection flags at byte 62 are consulted only from version 4 on; below that, bit 7 is
  // ignored.
  bool use_typo = os2_ok && version >= 4 && (r.u16(os2->offset + 62) & 0x80) != 0;
  if (use_typo) {
    m.ascender = typo_asc;
    m.descender = typo_desc;
  } else {
    // Zero counts as unset. With hhea and typographic descenders both 0 and a Windows descent of
    // 400, the descender becomes -400, since the Windows value is stored as a positive distance.
    m.ascender = hhea_asc != 0 ? hhea_asc : (typo_asc != 0 ? typo_asc : win_asc);
    m.descender = hhea_desc != 0 ? hhea_desc : (typo_desc != 0 ? typo_desc : -win_desc);
  }
  // The value fills bytes 88 and 89, hence the length of at least 90.
  m.cap_height = (os2_ok && version >= 2 && os2->length >= 90) ? r.i16(os2->offset + 88) : m.ascender;
  return m;
}

}  // namespace platform::pdf
