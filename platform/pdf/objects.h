// PDF object reading and editing: load a file from bytes, walk and change
// its numbered objects, dictionaries, arrays and streams, copy objects from
// another document, replace references, and save with a classic
// cross-reference table.
//
// Contract:
// - Dictionary keys are given without the leading "/" ("Type", not "/Type");
//   names are returned and taken without it too.
// - An Object is a handle: copies refer to the same PDF object, so setting a
//   key through one copy is seen through every other. Direct values built
//   with the factory functions belong to no document until they are stored.
//   An Object read from a document keeps that document's objects alive.
// - "Reference" means an indirect object: `is_reference()` is true for the
//   value of an entry that refers to a numbered object (the handle reads
//   through to the object itself).
// - Every failure of the underlying reader or writer comes back as its own
//   error text; nothing here throws.
// - Saving writes only objects reachable from the trailer, streams as they
//   are (no filters added or removed), with a classic cross-reference table.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::pdf {

// Object number and generation.
struct ObjectId {
  int number = 0;
  int generation = 0;
  friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

class Document;

class Object {
public:
  Object();  // the null object
  ~Object();
  Object(const Object&);
  Object& operator=(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;

  static Object null();
  static Object boolean(bool value);
  static Object integer(std::int64_t value);
  static Object real(double value);
  // A 32-bit value in the shortest form that reads back to it.
  static Object real32(float value);
  static Object name(std::string_view name);       // without "/"
  static Object string(std::string_view bytes);    // literal string of these bytes
  static Object array(const std::vector<Object>& items = {});
  static Object dictionary();

  bool is_null() const;
  bool is_bool() const;
  bool is_integer() const;
  bool is_real() const;
  bool is_number() const;
  bool is_name() const;
  bool is_string() const;
  bool is_array() const;
  bool is_dictionary() const;  // false for streams
  bool is_stream() const;
  bool is_reference() const;
  ObjectId id() const;  // {0, 0} for direct values

  std::int64_t integer_value() const;  // 0 unless integer
  double number_value() const;         // 0 unless a number
  std::string name_value() const;      // without "/"; empty unless a name
  std::string string_value() const;    // the bytes; empty unless a string

  // Arrays.
  std::vector<Object> items() const;
  void append(const Object& item);

  // Dictionaries, and the dictionary of a stream.
  std::vector<std::string> keys() const;  // in stored order
  bool has(std::string_view key) const;
  std::optional<Object> get(std::string_view key) const;  // nothing when absent
  std::expected<void, std::string> set(std::string_view key, const Object& value);
  void remove(std::string_view key);

  // Streams: the bytes as stored, the bytes with every filter undone, and
  // replacement of the stored bytes (already encoded by `filter`, which may
  // be null; the Length entry follows).
  std::expected<std::string, std::string> raw_data() const;
  std::expected<std::string, std::string> decoded_data() const;
  std::expected<void, std::string> set_data(std::string bytes, const Object& filter, const Object& decode_parms);

  // A new direct copy of a dictionary or array (one level deep: the
  // entries themselves are shared handles); other values are returned as is.
  Object shallow_copy() const;
  // The object as PDF syntax (references as "n g R").
  std::string unparse() const;

  struct Impl;

private:
  friend class Document;
  explicit Object(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct SaveOptions {
  // Write every object in one pass without object streams; the trailer is
  // a classic dictionary after an "xref" table.
  bool classic_xref = true;
  // Leave stream bytes as stored (no compression added or removed).
  bool preserve_streams = true;
  // The lowest PDF version the header may name, e.g. "1.3".
  std::string min_version = "1.3";
  // A fixed document identifier instead of one derived from the contents.
  bool deterministic_id = true;
};

class Document {
public:
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // A document with an empty page tree and no pages.
  static Document empty();
  static std::expected<Document, std::string> load(std::string_view bytes);
  // Whether the reader had to repair the file to read it (a damaged cross
  // reference table, objects read past their end, ...): what it made of such
  // a file is a guess, and saving the guess need not give a file that reads.
  bool repaired() const;

  Object trailer() const;
  Object root() const;
  // The page objects in page order.
  std::vector<Object> pages() const;
  // Appends a page (a dictionary with Type Page) to the page tree.
  std::expected<Object, std::string> add_page(const Object& page);
  // Every numbered object, in ascending object number.
  std::vector<Object> objects() const;
  int max_object_number() const;

  // Stores a direct value as a new numbered object (the next free number,
  // generation 0) and returns the reference; fails when no number is left.
  std::expected<Object, std::string> add(const Object& value);
  // A new numbered stream with these bytes (already encoded as the
  // dictionary's Filter says) and dictionary entries.
  Object add_stream(std::string bytes, const Object& dictionary);
  // Copies an object of `other` (with everything it refers to) into this
  // document under new numbers. `other` may be dropped afterwards.
  std::expected<Object, std::string> copy_from(Document& other, const Object& object);
  // Replaces, in every object reachable from the trailer, each reference
  // to a key of `map` by a reference to its value.
  void replace_references(const std::map<ObjectId, ObjectId>& map);
  // Removes the object: every array element and dictionary entry reachable
  // from the trailer that refers to it goes too.
  void remove_object_and_references(ObjectId id);
  // Numbers of the objects reachable from the trailer.
  std::vector<ObjectId> reachable() const;

  std::expected<std::string, std::string> save(const SaveOptions& options = {});

  struct Impl;

private:
  explicit Document(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// zlib deflate (zlib format) at the given level.
std::expected<std::string, std::string> deflate(std::string_view bytes, int level = 9);

}  // namespace platform::pdf
