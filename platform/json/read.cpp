/*
 * Turns a parsed Value tree into typed results, or into an Error that carries the position of the
 * offending value. The integer readers check kind, number form and range in that order, mostly
 * through read_unsigned and read_signed. read_record, read_map and read_variant copy no values:
 * they hand back pointers or spans into the tree, so the tree must outlive these results and stay
 * unmodified. The found part of a type or range message comes mostly from describe.
 */
#include "platform/json/read.h"

#include <limits>

namespace platform::json {

Error error_at(const Value& at, std::string message) {
  return Error{std::move(message), at.line(), at.column()};
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return describe_bool(v.as_bool());
    case Kind::Number:
      switch (v.number_form()) {
        case NumberForm::Unsigned:
          // The form is checked before the optional is dereferenced because it guarantees a value:
          // Unsigned always fits uint64_t and Negative always fits int64_t.
          return describe_unsigned(*v.as_u64());
        case NumberForm::Negative:
          return describe_signed(*v.as_i64());
        case NumberForm::Float:
        case NumberForm::BigInteger:
          // A BigInteger does not fit 64 bits, so it is reported through its rounded double, as a
          // floating point.
          return describe_float(v.as_double());
      }
      return {};
    case Kind::String:
      return describe_string(v.as_string());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return {};
}

namespace {

std::unexpected<Error> type_error(const Value& v, std::string_view expected) {
  return std::unexpected(error_at(v, invalid_type(describe(v), expected)));
}

std::unexpected<Error> type_error_text(const Value& v, std::string_view found,
                                       std::string_view expected) {
  return std::unexpected(error_at(v, invalid_type(found, expected)));
}

std::string length_text(const RecordSpec& spec) {
  if (!spec.length_expecting.empty()) return std::string(spec.length_expecting);
  return element_count_text(spec.expecting, spec.fields.size());
}

// An unsigned integer no larger than `max`.
std::expected<uint64_t, Error> read_unsigned(const Value& v, uint64_t max, std::string_view expected) {
  // A wrong range and a wrong form give different messages: for u8, 256 and -1 are invalid values,
  // while 1.0, though whole, and an integer above 2^64 - 1 are invalid types.
  if (!v.is_number()) return type_error(v, expected);
  switch (v.number_form()) {
    case NumberForm::Unsigned: {
      uint64_t u = *v.as_u64();
      if (u > max) return std::unexpected(error_at(v, invalid_value(describe(v), expected)));
      return u;
    }
    case NumberForm::Negative:
      return std::unexpected(error_at(v, invalid_value(describe(v), expected)));
    case NumberForm::Float:
    case NumberForm::BigInteger:
      return type_error(v, expected);
  }
  return type_error(v, expected);
}

std::expected<int64_t, Error> read_signed(const Value& v, int64_t min, int64_t max,
                                          std::string_view expected) {
  if (!v.is_number()) return type_error(v, expected);
  switch (v.number_form()) {
    case NumberForm::Unsigned: {
      uint64_t u = *v.as_u64();
      // Compared as unsigned because u may exceed INT64_MAX; casting u first could turn it
      // negative and let it through. This needs max >= 0, and it makes the cast below lossless.
      if (u > static_cast<uint64_t>(max)) {
        return std::unexpected(error_at(v, invalid_value(describe(v), expected)));
      }
      return static_cast<int64_t>(u);
    }
    case NumberForm::Negative: {
      int64_t i = *v.as_i64();
      if (i < min) return std::unexpected(error_at(v, invalid_value(describe(v), expected)));
      return i;
    }
    case NumberForm::Float:
    case NumberForm::BigInteger:
      return type_error(v, expected);
  }
  return type_error(v, expected);
}

}  // namespace

std::expected<Record, Error> read_record(const Value& v, const RecordSpec& spec) {
  Record record;
  record.source_ = &v;
  // One slot per spec field, in spec order; nullptr means the field has not been given.
  record.fields_.assign(spec.fields.size(), nullptr);
  if (v.is_array() && spec.array_form) {
    const auto& items = v.items();
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      if (i < items.size()) {
        record.fields_[i] = &items[i];
      } else if (spec.fields[i].presence != Presence::Defaulted) {
        return std::unexpected(error_at(v, invalid_length(items.size(), length_text(spec))));
      }
    }
    if (items.size() > spec.fields.size()) {
      // The error points at the first surplus item, not at the array.
      return std::unexpected(error_at(items[spec.fields.size()], std::string(kTrailingCharacters)));
    }
    return record;
  }
  if (!v.is_object()) return type_error(v, spec.expecting);
  for (const Member& m : v.members()) {
    size_t index = spec.fields.size();
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      if (spec.fields[i].name == m.key) {
        index = i;
        break;
      }
    }
    if (index == spec.fields.size()) {
      if (spec.refuse_unknown) {
        std::vector<std::string_view> names;
        names.reserve(spec.fields.size());
        for (const Field& f : spec.fields) names.push_back(f.name);
        return std::unexpected(error_at(m.value, unknown_field(m.key, names)));
      }
      // An ignored unknown member is not recorded, so repeating it is no error either.
      continue;
    }
    // The slot holds a pointer, so a first value of JSON null still counts as given and a second
    // one is caught. Duplicates already merged under Duplicates::LastWins cannot show up here.
    if (record.fields_[index] != nullptr) {
      return std::unexpected(error_at(m.value, duplicate_field(m.key)));
    }
    record.fields_[index] = &m.value;
  }
  // Runs after all members, so an unknown or duplicate member is reported before a missing field.
  // Only Required fails here; other absent fields stay nullptr in the record.
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (record.fields_[i] == nullptr && spec.fields[i].presence == Presence::Required) {
      return std::unexpected(error_at(v, missing_field(spec.fields[i].name)));
    }
  }
  return record;
}

std::expected<std::string, Error> read_string(const Value& v) {
  if (!v.is_string()) return type_error(v, kExpectString);
  return v.as_string();
}

std::expected<bool, Error> read_bool(const Value& v) {
  if (!v.is_bool()) return type_error(v, kExpectBool);
  return v.as_bool();
}

std::expected<void, Error> read_unit(const Value& v) {
  if (!v.is_null()) return type_error(v, kExpectUnit);
  return {};
}

std::expected<uint8_t, Error> read_u8(const Value& v) {
  auto r = read_unsigned(v, UINT8_MAX, kExpectU8);
  if (!r) return std::unexpected(std::move(r.error()));
  return static_cast<uint8_t>(*r);
}

std::expected<uint16_t, Error> read_u16(const Value& v) {
  auto r = read_unsigned(v, UINT16_MAX, kExpectU16);
  if (!r) return std::unexpected(std::move(r.error()));
  return static_cast<uint16_t>(*r);
}

std::expected<uint32_t, Error> read_u32(const Value& v) {
  auto r = read_unsigned(v, UINT32_MAX, kExpectU32);
  if (!r) return std::unexpected(std::move(r.error()));
  return static_cast<uint32_t>(*r);
}

std::expected<uint64_t, Error> read_u64(const Value& v) {
  return read_unsigned(v, UINT64_MAX, kExpectU64);
}

std::expected<unsigned __int128, Error> read_u128(const Value& v) {
  if (!v.is_number()) return type_error(v, kExpectU128);
  if (v.number_form() == NumberForm::Negative) {
    return std::unexpected(error_at(v, invalid_value(describe(v), kExpectU128)));
  }
  // Negative is handled above so that it gets a range message. A BigInteger for which as_u128
  // gives nothing is out of range, while a Float without a value is the wrong type.
  if (auto u = v.as_u128()) return *u;
  if (v.number_form() == NumberForm::BigInteger) {
    return std::unexpected(error_at(v, "number out of range"));
  }
  return type_error(v, kExpectU128);
}

std::expected<int32_t, Error> read_i32(const Value& v) {
  auto r = read_signed(v, INT32_MIN, INT32_MAX, kExpectI32);
  if (!r) return std::unexpected(std::move(r.error()));
  return static_cast<int32_t>(*r);
}

std::expected<int64_t, Error> read_i64(const Value& v) {
  return read_signed(v, INT64_MIN, INT64_MAX, kExpectI64);
}

std::expected<double, Error> read_f64(const Value& v) {
  if (!v.is_number()) return type_error(v, kExpectF64);
  // Integers are accepted too, but a double has 53 significant bits, so 2^53 + 1 cannot be
  // returned exactly.
  return v.as_double();
}

std::expected<float, Error> read_f32(const Value& v) {
  if (!v.is_number()) return type_error(v, kExpectF32);
  return static_cast<float>(v.as_double());
}

std::expected<std::span<const Member>, Error> read_map(const Value& v) {
  if (!v.is_object()) return type_error(v, kExpectMap);
  return std::span<const Member>(v.members());
}

std::expected<VariantRef, Error> read_variant(const Value& v, std::span<const Variant> variants) {
  // The error position is passed separately because a member name has no position of its own; the
  // object form uses that of the member's value.
  auto find = [&](const std::string& name, const Value& at) -> std::expected<size_t, Error> {
    for (size_t i = 0; i < variants.size(); ++i) {
      if (variants[i].name == name) return i;
    }
    std::vector<std::string_view> names;
    names.reserve(variants.size());
    for (const Variant& var : variants) names.push_back(var.name);
    return std::unexpected(error_at(at, unknown_variant(name, names)));
  };
  if (v.is_string()) {
    auto index = find(v.as_string(), v);
    if (!index) return std::unexpected(std::move(index.error()));
    switch (variants[*index].payload) {
      case Payload::None:
        return VariantRef{*index, nullptr};
      case Payload::Struct:
        return type_error_text(v, "unit variant", "struct variant");
      case Payload::Newtype:
        return type_error_text(v, "unit variant", "newtype variant");
      case Payload::Tuple:
        return type_error_text(v, "unit variant", "tuple variant");
    }
    return type_error_text(v, "unit variant", "struct variant");
  }
  // The object form names the variant by its single member, as in {"A": 5}; an empty object, two
  // members or any other kind is refused.
  if (!v.is_object() || v.members().size() != 1) {
    return std::unexpected(error_at(v, "expected value"));
  }
  const Member& m = v.members().front();
  auto index = find(m.key, m.value);
  if (!index) return std::unexpected(std::move(index.error()));
  if (variants[*index].payload == Payload::None) {
    auto unit = read_unit(m.value);
    if (!unit) return std::unexpected(std::move(unit.error()));
    return VariantRef{*index, nullptr};
  }
  return VariantRef{*index, &m.value};
}

std::expected<size_t, Error> read_unit_variant(const Value& v,
                                               std::span<const std::string_view> names) {
  // Marking every name Payload::None lets read_variant do the work, so both "A" and {"A": null}
  // are accepted. The variants keep the order of names, so the returned index also fits the
  // caller's list.
  std::vector<Variant> variants;
  variants.reserve(names.size());
  for (std::string_view n : names) variants.push_back(Variant{n, Payload::None});
  auto r = read_variant(v, variants);
  if (!r) return std::unexpected(std::move(r.error()));
  return r->index;
}

}  // namespace platform::json
