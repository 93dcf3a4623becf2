// Typed reading of JSON trees with the shared error texts (messages.h).
//
// A record is described once as a RecordSpec: its expecting text ("struct
// BlockData") and its fields in declared order. read_record checks the shape
// (object, or positional array where the format allows it), refuses a known
// member given twice, skips or refuses unknown members, and reports the first
// missing required field in declared order; the caller then reads each field
// value with the scalar readers below. Enums in the externally tagged form (a
// variant without payload is a string, one with payload an object with one
// member) go through read_variant.
//
// Every error carries the position of the value concerned; Error::text()
// gives "<reason> at line L column C".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/messages.h"

namespace platform::json {

// A failure located at `at`.
Error error_at(const Value& at, std::string message);

// What a value is, in the words of the invalid-type message.
std::string describe(const Value& v);

enum class Presence : uint8_t {
  Required,   // an object without it fails ("missing field"); one array element
  Optional,   // absent or null in an object = nothing; its array element must be there
  Defaulted,  // may be left out of an object, and off the end of the array form
};

struct Field {
  std::string_view name;
  Presence presence = Presence::Required;
};

struct RecordSpec {
  std::string_view expecting;  // "struct BlockData"
  std::span<const Field> fields;
  bool array_form = false;      // accept the positional array form
  bool refuse_unknown = false;  // an unknown member fails ("unknown field") instead of being skipped
  // Element-count text for a too-short array; empty = "<expecting> with N elements".
  std::string_view length_expecting = {};
};

// The members of one record, by field index.
class Record {
 public:
  // The field's value as given (null included), or nullptr when left out.
  const Value* get(size_t field) const { return fields_[field]; }
  // The field's value unless it was left out or is null.
  const Value* present(size_t field) const {
    const Value* v = fields_[field];
    return v != nullptr && !v->is_null() ? v : nullptr;
  }
  // A required field's value (read_record guarantees it is there).
  const Value& at(size_t field) const { return *fields_[field]; }
  const Value& source() const { return *source_; }

 private:
  friend std::expected<Record, Error> read_record(const Value&, const RecordSpec&);
  const Value* source_ = nullptr;
  std::vector<const Value*> fields_;
};

std::expected<Record, Error> read_record(const Value& v, const RecordSpec& spec);

// Scalar readers; each refuses other values with the invalid-type or
// invalid-value message naming its expecting text.
std::expected<std::string, Error> read_string(const Value& v);
std::expected<bool, Error> read_bool(const Value& v);
std::expected<void, Error> read_unit(const Value& v);  // null
std::expected<uint8_t, Error> read_u8(const Value& v);
std::expected<uint16_t, Error> read_u16(const Value& v);
std::expected<uint32_t, Error> read_u32(const Value& v);
std::expected<uint64_t, Error> read_u64(const Value& v);
std::expected<unsigned __int128, Error> read_u128(const Value& v);
std::expected<int32_t, Error> read_i32(const Value& v);
std::expected<int64_t, Error> read_i64(const Value& v);
std::expected<double, Error> read_f64(const Value& v);  // any number
std::expected<float, Error> read_f32(const Value& v);   // any number, narrowed (too large -> infinite)

// Optional value: nothing when `v` is nullptr (left out) or null.
template <class T>
std::expected<std::optional<T>, Error> read_optional(const Value* v,
                                                     std::expected<T, Error> (*read)(const Value&)) {
  if (v == nullptr || v->is_null()) return std::optional<T>();
  auto r = read(*v);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<T>(std::move(*r));
}

// An array whose elements are each read by `read`.
template <class T>
std::expected<std::vector<T>, Error> read_array(const Value& v,
                                                std::expected<T, Error> (*read)(const Value&)) {
  if (!v.is_array()) return std::unexpected(error_at(v, invalid_type(describe(v), kExpectSequence)));
  std::vector<T> out;
  out.reserve(v.items().size());
  for (const Value& item : v.items()) {
    auto r = read(item);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// The members of an object (every member, in order; a map keeping the last
// value per name inserts them in this order). Refuses anything but an object.
std::expected<std::span<const Member>, Error> read_map(const Value& v);

enum class Payload : uint8_t { None, Struct, Newtype, Tuple };

struct Variant {
  std::string_view name;
  Payload payload = Payload::None;
};

struct VariantRef {
  size_t index = 0;
  const Value* payload = nullptr;  // nullptr for a variant without payload
};

// An externally tagged enum value: a string naming a variant without payload,
// or an object with exactly one member whose name is the variant and whose
// value is its payload (null for a variant without payload).
std::expected<VariantRef, Error> read_variant(const Value& v, std::span<const Variant> variants);

// An enum of variants without payload; the index of the named one.
std::expected<size_t, Error> read_unit_variant(const Value& v,
                                               std::span<const std::string_view> names);

}  // namespace platform::json
