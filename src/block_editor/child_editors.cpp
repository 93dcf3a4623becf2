// The glue between a block and the editors it hosts: which table cell holds
// the focus, and the fingerprint of the cell texts that table measurements
// are cached against.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "block_editor/block_view.h"

namespace block_editor {

namespace {

// SipHash with `C` compression and `D` finalisation rounds, fed in pieces.
template <int C, int D>
class SipHasher {
 public:
  SipHasher(uint64_t k0, uint64_t k1)
      : v_{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
           k1 ^ 0x7465646279746573ull} {}

  void write(std::string_view bytes) {
    for (const char ch : bytes) {
      // Bytes fill the 64-bit word from its low end, and a full word is compressed at every eighth
      // byte. The split into writes therefore does not matter: "ab" then "c" equals "abc", which
      // is why callers must mark where a text ends.
      tail_ |= static_cast<uint64_t>(static_cast<uint8_t>(ch)) << (8 * (length_ % 8));
      ++length_;
      if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
      }
    }
  }
  void write_u64(uint64_t value) {
    std::array<char, 8> le;
    // Written low byte first whatever the machine's byte order, so the hash does not depend on it.
    for (size_t i = 0; i < 8; ++i) le[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    write(std::string_view(le.data(), le.size()));
  }
  void write_u8(uint8_t value) {
    const char c = static_cast<char>(value);
    write(std::string_view(&c, 1));
  }

  // Works on a copy, so the hasher can take more input afterwards.
  uint64_t finish() const {
    SipHasher h = *this;
    // At most 7 bytes are left in the tail, which frees the top byte for the length modulo 256.
    h.compress(h.tail_ | (static_cast<uint64_t>(h.length_ & 0xFF) << 56));
    h.v_[2] ^= 0xFF;
    for (int i = 0; i < D; ++i) h.round();
    return h.v_[0] ^ h.v_[1] ^ h.v_[2] ^ h.v_[3];
  }

 private:
  void round() {
    auto& v = v_;
    v[0] += v[1]; v[1] = std::rotl(v[1], 13); v[1] ^= v[0]; v[0] = std::rotl(v[0], 32);
    v[2] += v[3]; v[3] = std::rotl(v[3], 16); v[3] ^= v[2];
    v[0] += v[3]; v[3] = std::rotl(v[3], 21); v[3] ^= v[0];
    v[2] += v[1]; v[1] = std::rotl(v[1], 17); v[1] ^= v[2]; v[2] = std::rotl(v[2], 32);
  }
  void compress(uint64_t m) {
    v_[3] ^= m;
    for (int i = 0; i < C; ++i) round();
    v_[0] ^= m;
  }

  std::array<uint64_t, 4> v_;
  uint64_t tail_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

uint64_t detail::sip_hash_2_4(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipHasher<2, 4> h(k0, k1);
  h.write(bytes);
  return h.finish();
}

void BlockEditor::locate_child(ui::Window& window) {
  // Without a focused cell the last active one is kept, so it outlives the focus moving elsewhere.
  if (const auto cell = focused_table_cell(window)) table().active_cell = cell;
}

// Row and cell counts plus a closing 0xFF, a byte that UTF-8 never contains, keep different splits
// apart: "ab", "c" and "a", "bc" feed different bytes.
uint64_t BlockEditor::child_rows_hash(const ui::App& app) const {
  SipHasher<1, 3> h(0, 0);
  const auto cell = [&](std::string_view text) {
    h.write(text);
    h.write_u8(0xFF);
  };
  // Live cell editors take precedence over the texts stored in the block type, as they hold what
  // is being typed. A block that is no table and has no cells hashes empty input.
  if (has_table_cells()) {
    h.write_u64(table().table_rows.size());
    for (const auto& row : table().table_rows) {
      h.write_u64(row.size());
      for (const auto& input : row) cell(input.read(app).text);
    }
  } else if (block_type.kind == nd::BlockType::Kind::Table) {
    h.write_u64(block_type.headers().size());
    for (const std::string& header : block_type.headers()) cell(header);
    h.write_u64(block_type.rows().size());
    for (const auto& row : block_type.rows()) {
      h.write_u64(row.size());
      for (const std::string& text : row) cell(text);
    }
  }
  return h.finish();
}

}  // namespace block_editor
