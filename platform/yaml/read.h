// Typed reading of YAML trees with the shared error texts
// (platform/json/messages.h), each error carrying the dotted key path and
// the line and column where the faulty record or value begins:
//   roles.heading_2.font_size: invalid type: string "x", expected f32 at line 4 column 16
//
// Plain scalars resolve as the core schema reads them: null (nothing, ~,
// null, Null, NULL), booleans (true, True, TRUE, false, False, FALSE),
// integers (decimal with optional sign, 0x, 0o, 0b), floats (decimal
// fraction or exponent, .inf/.Inf/.INF with optional sign, .nan/.NaN/.NAN);
// everything else, and every quoted or block scalar, is a string.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/messages.h"
#include "platform/json/read.h"
#include "platform/yaml/yaml.h"

namespace platform::yaml {

using json::Field;
using json::Presence;

enum class ScalarType : uint8_t { Null, Bool, Int, Float, String };

struct Resolved {
  ScalarType type = ScalarType::String;
  bool boolean = false;
  bool negative = false;    // Int: sign
  uint64_t magnitude = 0;   // Int: absolute value
  double number = 0.0;      // Int and Float: the value as a double
};

// How a scalar reads (sequences and mappings give String; callers check kind first).
Resolved resolve(const Node& scalar);

// What a node is, in the words of the invalid-type message.
std::string describe(const Node& node);

// "parent.key" / "key" at the top.
std::string child_path(std::string_view parent, std::string_view key);
// "parent[i]".
std::string index_path(std::string_view parent, size_t index);

Error error_at(const Node& at, std::string_view path, std::string message);

struct RecordSpec {
  std::string_view expecting;  // "struct DocumentStyle"
  std::span<const Field> fields;
  bool empty_is_empty_mapping = false;  // a plain empty scalar reads as a mapping without keys
  bool refuse_unknown = false;          // an unknown key fails ("unknown field")
};

class Record {
 public:
  // The field's value as given (a null scalar included), or nullptr when left out.
  const Node* get(size_t field) const { return fields_[field]; }
  // The field's value unless it was left out or is a null scalar.
  const Node* present(size_t field) const {
    const Node* n = fields_[field];
    return n != nullptr && !n->is_null() ? n : nullptr;
  }
  const Node& at(size_t field) const { return *fields_[field]; }
  // The key path of a field's value.
  std::string path(size_t field) const { return child_path(path_, names_[field]); }
  const std::string& own_path() const { return path_; }

 private:
  friend std::expected<Record, Error> read_record(const Node&, const RecordSpec&, std::string_view);
  std::string path_;
  std::vector<std::string_view> names_;
  std::vector<const Node*> fields_;
};

// Checks that `node` is a mapping (or, when allowed, an empty plain scalar),
// refuses a known key given twice, skips (or refuses) unknown keys, refuses
// keys that are not scalars, and reports the first missing required field in
// declared order.
std::expected<Record, Error> read_record(const Node& node, const RecordSpec& spec,
                                         std::string_view path);

// Scalar readers. `path` is the key path of the value, for the error.
std::expected<std::string, Error> read_string(const Node& n, std::string_view path);  // any scalar
std::expected<bool, Error> read_bool(const Node& n, std::string_view path);
std::expected<uint8_t, Error> read_u8(const Node& n, std::string_view path);
std::expected<uint32_t, Error> read_u32(const Node& n, std::string_view path);
std::expected<uint64_t, Error> read_u64(const Node& n, std::string_view path);
std::expected<int64_t, Error> read_i64(const Node& n, std::string_view path);
std::expected<double, Error> read_f64(const Node& n, std::string_view path);
std::expected<float, Error> read_f32(const Node& n, std::string_view path);

template <class T>
std::expected<std::optional<T>, Error> read_optional(
    const Node* n, std::string_view path,
    std::expected<T, Error> (*read)(const Node&, std::string_view)) {
  if (n == nullptr || n->is_null()) return std::optional<T>();
  auto r = read(*n, path);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<T>(std::move(*r));
}

// A sequence whose elements are each read by `read` (paths "path[i]").
template <class T>
std::expected<std::vector<T>, Error> read_sequence(
    const Node& n, std::string_view path,
    std::expected<T, Error> (*read)(const Node&, std::string_view)) {
  if (!n.is_sequence()) {
    return std::unexpected(error_at(n, path, json::invalid_type(describe(n), json::kExpectSequence)));
  }
  std::vector<T> out;
  out.reserve(n.items().size());
  for (size_t i = 0; i < n.items().size(); ++i) {
    auto r = read(n.items()[i], index_path(path, i));
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// A scalar naming one of `names` (exact, case-sensitive); its index.
std::expected<size_t, Error> read_unit_variant(const Node& n, std::string_view path,
                                               std::span<const std::string_view> names);

}  // namespace platform::yaml
