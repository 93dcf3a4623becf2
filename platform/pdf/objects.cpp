/*
 * Puts a small value-like interface over QPDF: an Object wraps one QPDF handle, a Document wraps
 * the reader and the bytes it reads. Handles refer to shared data, so changing a dictionary or
 * array obtained from a document changes that document, and save() writes the result. Each Object
 * handed out by a Document also shares ownership of the Document's Impl and stays usable after the
 * Document is gone. Operations that report failure run QPDF inside guarded(), which turns its
 * exceptions into error strings. The reference edits and reachable() all rest on walk(), which
 * starts at the trailer.
 */
#include "platform/pdf/objects.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/pdf/qpdf_headers.h"
#include <zlib.h>

namespace platform::pdf {

struct Object::Impl {
  // Copying an Impl copies this handle and not the PDF value behind it. Objects made by the static
  // constructors have no owner.
  QPDFObjectHandle h;
  // Keeps the document (its reader and the bytes it reads from) alive
  // while a handle to one of its objects exists.
  std::shared_ptr<const void> owner;
};

struct Document::Impl {
  // Reads straight from the buffer of the bytes member, which must therefore stay unchanged once
  // loading has begun.
  std::shared_ptr<QPDF> q;
  std::string bytes;  // the loaded file; the reader reads from it lazily
  std::vector<std::shared_ptr<const Impl>> sources;  // documents objects were copied from
  bool repaired = false;
};

namespace {

// QPDF spells names and keys with a leading slash, while callers leave it out: "Annots" becomes
// "/Annots". keys() and name_value() take the slash off again.
std::string key_of(std::string_view key) {
  std::string k = "/";
  k += key;
  return k;
}

// The entries of a stream live in its dictionary, so the key functions accept a stream as well.
// Anything else comes back unchanged, and callers must still check isDictionary().
QPDFObjectHandle dict_of(QPDFObjectHandle h) {
  if (h.isStream()) return h.getDict();
  return h;
}

// Runs f and returns its value, or the exception's text as the error. Only exceptions derived from
// std::exception are caught, which includes those of QPDF.
template <class F>
auto guarded(F&& f) -> std::expected<decltype(f()), std::string> {
  try {
    // A void call has no value to wrap, so success is an empty expected.
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Visits every object reachable from `root` once; `visit` sees each
// container (direct or numbered) before its children.
template <class F>
void walk(QPDFObjectHandle root, F&& visit) {
  // Only numbered objects can form a loop, such as a page whose Parent leads back to the page
  // list, so only they are remembered. The explicit stack keeps deeply nested files from using up
  // the call stack.
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack{root};
  while (!stack.empty()) {
    QPDFObjectHandle h = stack.back();
    stack.pop_back();
    if (h.isIndirect()) {
      if (!seen.insert(h.getObjGen()).second) continue;
    }
    // The children are read after the visit, so edits made by the visitor decide where the walk
    // goes: a reference it puts in is followed, and one it removes is not.
    visit(h);
    QPDFObjectHandle d = dict_of(h);
    if (d.isDictionary()) {
      for (const auto& [k, v] : d.getDictAsMap()) stack.push_back(v);
    } else if (d.isArray()) {
      for (const auto& v : d.getArrayAsVector()) stack.push_back(v);
    }
  }
}

}  // namespace

// ---- Object ----

Object::Object() : impl_(std::make_unique<Impl>(Impl{QPDFObjectHandle::newNull()})) {}
Object::~Object() = default;
// The copy refers to the same PDF object, so a set() through either one shows in both.
// shallow_copy() gives a separate dictionary or array.
Object::Object(const Object& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Object& Object::operator=(const Object& o) {
  if (this != &o) impl_ = std::make_unique<Impl>(*o.impl_);
  return *this;
}
// The source is left without an Impl, and after that it may only be assigned to or destroyed,
// since the other methods use impl_ unchecked.
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::Object(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Object Object::null() { return Object(); }
Object Object::boolean(bool v) { return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newBool(v)})); }
Object Object::integer(std::int64_t v) {
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newInteger(v)}));
}
Object Object::real(double v) {
  // The shortest decimal form that reads back to the same value.
  char buf[64];
  // Fixed notation is required because PDF numbers have no exponent form.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  // A whole value such as 3 is printed as "3", which would read back as an integer, so it becomes
  // "3.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newReal(text)}));
}
// Formats the float itself rather than widening it to double first: 0.1f gives "0.1" here, but
// would give 0.10000000149011612 through real().
Object Object::real32(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newReal(text)}));
}
Object Object::name(std::string_view n) {
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newName(key_of(n))}));
}
Object Object::string(std::string_view bytes) {
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newString(std::string(bytes))}));
}
Object Object::array(const std::vector<Object>& items) {
  std::vector<QPDFObjectHandle> v;
  v.reserve(items.size());
  // The handles go in, not copies, and a numbered item is written as a reference. The new array
  // does not take over the owners of its items, so something else must keep their document alive.
  for (const Object& o : items) v.push_back(o.impl_->h);
  return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newArray(v)}));
}
Object Object::dictionary() { return Object(std::make_unique<Impl>(Impl{QPDFObjectHandle::newDictionary()})); }

// These tests look through references: a reference to a dictionary is both is_reference() and
// is_dictionary(), and one to an object that does not exist is null.
bool Object::is_null() const { return impl_->h.isNull(); }
bool Object::is_bool() const { return impl_->h.isBool(); }
bool Object::is_integer() const { return impl_->h.isInteger(); }
bool Object::is_real() const { return impl_->h.isReal(); }
bool Object::is_number() const { return impl_->h.isNumber(); }
bool Object::is_name() const { return impl_->h.isName(); }
bool Object::is_string() const { return impl_->h.isString(); }
bool Object::is_array() const { return impl_->h.isArray(); }
bool Object::is_dictionary() const { return impl_->h.isDictionary(); }
bool Object::is_stream() const { return impl_->h.isStream(); }
bool Object::is_reference() const { return impl_->h.isIndirect(); }
ObjectId Object::id() const {
  // A direct object has no number and yields a default ObjectId.
  if (!impl_->h.isIndirect()) return {};
  return {impl_->h.getObjectID(), impl_->h.getGeneration()};
}

// The value readers return zero or an empty string for another type, so a caller that must tell a
// real 0 from a mismatch checks the type first.
std::int64_t Object::integer_value() const { return impl_->h.isInteger() ? impl_->h.getIntValue() : 0; }
double Object::number_value() const { return impl_->h.isNumber() ? impl_->h.getNumericValue() : 0; }
std::string Object::name_value() const { return impl_->h.isName() ? impl_->h.getName().substr(1) : std::string(); }
std::string Object::string_value() const { return impl_->h.isString() ? impl_->h.getStringValue() : std::string(); }

std::vector<Object> Object::items() const {
  std::vector<Object> out;
  if (!impl_->h.isArray()) return out;
  // Each item takes over this object's owner, so it keeps the document alive on its own.
  for (const auto& v : impl_->h.getArrayAsVector()) out.push_back(Object(std::make_unique<Impl>(Impl{v, impl_->owner})));
  return out;
}

void Object::append(const Object& item) {
  // Does nothing on an object that is not an array, unlike set(), which reports the wrong type.
  if (impl_->h.isArray()) impl_->h.appendItem(item.impl_->h);
}

std::vector<std::string> Object::keys() const {
  std::vector<std::string> out;
  QPDFObjectHandle d = dict_of(impl_->h);
  if (!d.isDictionary()) return out;
  for (const std::string& k : d.getKeys()) out.push_back(k.substr(1));
  return out;
}

bool Object::has(std::string_view key) const {
  QPDFObjectHandle d = dict_of(impl_->h);
  // QPDF counts an entry whose value is null as absent, so has() is false for it and get() returns
  // nothing.
  return d.isDictionary() && d.hasKey(key_of(key));
}

std::optional<Object> Object::get(std::string_view key) const {
  QPDFObjectHandle d = dict_of(impl_->h);
  if (!d.isDictionary() || !d.hasKey(key_of(key))) return std::nullopt;
  return Object(std::make_unique<Impl>(Impl{d.getKey(key_of(key)), impl_->owner}));
}

std::expected<void, std::string> Object::set(std::string_view key, const Object& value) {
  QPDFObjectHandle d = dict_of(impl_->h);
  if (!d.isDictionary()) return std::unexpected(std::string("object is not a dictionary"));
  // Stores the handle of the value: a numbered object becomes a reference, and a direct one goes
  // into the dictionary. An object of another document has to come through Document::copy_from()
  // first.
  return guarded([&] { d.replaceKey(key_of(key), value.impl_->h); });
}

void Object::remove(std::string_view key) {
  QPDFObjectHandle d = dict_of(impl_->h);
  if (d.isDictionary()) d.removeKey(key_of(key));
}

std::expected<std::string, std::string> Object::raw_data() const {
  if (!impl_->h.isStream()) return std::unexpected(std::string("object is not a stream"));
  return guarded([&] {
    // These are the bytes as stored, with the stream's filters still applied. They may contain
    // NUL, so the length is passed along.
    auto b = impl_->h.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  });
}

std::expected<std::string, std::string> Object::decoded_data() const {
  if (!impl_->h.isStream()) return std::unexpected(std::string("object is not a stream"));
  return guarded([&] {
    // This level undoes lossy image filters too, not just general compression. A filter that QPDF
    // cannot decode ends up as an error.
    auto b = impl_->h.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  });
}

std::expected<void, std::string> Object::set_data(std::string bytes, const Object& filter, const Object& decode_parms) {
  if (!impl_->h.isStream()) return std::unexpected(std::string("object is not a stream"));
  // The bytes must already be encoded the way the filter says, as nothing is compressed here. A
  // null filter means plain data.
  return guarded([&] { impl_->h.replaceStreamData(bytes, filter.impl_->h, decode_parms.impl_->h); });
}

// Changing entries of the copy leaves the original alone, and the copy is a direct object even if
// this one is numbered. Numbered objects inside are still shared. Other types, streams included,
// return the same handle.
Object Object::shallow_copy() const {
  if (impl_->h.isDictionary() || impl_->h.isArray())
    return Object(std::make_unique<Impl>(Impl{impl_->h.shallowCopy(), impl_->owner}));
  return *this;
}

// A numbered object gives its reference, such as "5 0 R", and not its content. A failure gives an
// empty string.
std::string Object::unparse() const {
  try {
    return impl_->h.unparse();
  } catch (const std::exception&) {
    return {};
  }
}

// ---- Document ----

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::Document(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Document Document::empty() {
  auto impl = std::make_shared<Impl>();
  impl->q = QPDF::create();
  impl->q->setSuppressWarnings(true);
  // Sets up a catalog and an empty page list, so root() and add_page() work right away.
  impl->q->emptyPDF();
  return Document(std::move(impl));
}

std::expected<Document, std::string> Document::load(std::string_view bytes) {
  auto impl = std::make_shared<Impl>();
  // QPDF keeps a pointer to the memory it is given, so the caller's bytes are copied first. The
  // copy sits in the shared Impl, whose address stays the same when the Document is moved.
  impl->bytes.assign(bytes);
  impl->q = QPDF::create();
  impl->q->setSuppressWarnings(true);
  // When this document later serves as the source of a copy, its stream data is copied at once
  // instead of being read from here on demand.
  impl->q->setImmediateCopyFrom(true);
  auto ok = guarded([&] {
    impl->q->processMemoryFile("PDF file", impl->bytes.data(), impl->bytes.size());
    // Reading the page tree here surfaces a damaged file now, not later.
    (void)impl->q->getAllPages();
  });
  if (!ok) return std::unexpected(ok.error());
  // Warnings are kept, though not printed, for every repair the reader made.
  impl->repaired = impl->q->anyWarnings();
  return Document(std::move(impl));
}

bool Document::repaired() const { return impl_->repaired; }

Object Document::trailer() const { return Object(std::make_unique<Object::Impl>(Object::Impl{impl_->q->getTrailer(), impl_})); }
Object Document::root() const { return Object(std::make_unique<Object::Impl>(Object::Impl{impl_->q->getRoot(), impl_})); }

// Returns the pages in document order. If the page tree cannot be read, the exception is swallowed
// and the list holds what was gathered until then, normally nothing.
std::vector<Object> Document::pages() const {
  std::vector<Object> out;
  try {
    for (const auto& p : impl_->q->getAllPages()) out.push_back(Object(std::make_unique<Object::Impl>(Object::Impl{p, impl_})));
  } catch (const std::exception&) {
  }
  return out;
}

std::expected<Object, std::string> Document::add_page(const Object& page) {
  return guarded([&] {
    QPDFObjectHandle h = page.impl_->h;
    // The page tree refers to its pages by number, so a direct dictionary needs a number before it
    // is added.
    if (!h.isIndirect()) h = impl_->q->makeIndirectObject(h);
    // The false argument puts the page at the end rather than at the front.
    impl_->q->addPage(h, false);
    return Object(std::make_unique<Object::Impl>(Object::Impl{h, impl_}));
  });
}

std::vector<Object> Document::objects() const {
  std::vector<Object> out;
  // Includes numbered objects that nothing refers to; reachable() lists only those that can be
  // found from the trailer.
  for (const auto& h : impl_->q->getAllObjects()) out.push_back(Object(std::make_unique<Object::Impl>(Object::Impl{h, impl_})));
  return out;
}

int Document::max_object_number() const {
  // Stays 0 for a document without numbered objects.
  int m = 0;
  for (const auto& h : impl_->q->getAllObjects()) m = std::max(m, h.getObjectID());
  return m;
}

std::expected<Object, std::string> Document::add(const Object& value) {
  // The next free number can be past the largest the reader allows when the
  // file names a very high object number.
  return guarded([&] {
    // Returns the numbered object: put into an array or dictionary, it is written as a reference
    // and not as a second copy.
    return Object(std::make_unique<Object::Impl>(Object::Impl{impl_->q->makeIndirectObject(value.impl_->h), impl_}));
  });
}

// The bytes must already match the dictionary's Filter entry; with FlateDecode, for example, they
// are what deflate() returns.
Object Document::add_stream(std::string bytes, const Object& dictionary) {
  QPDFObjectHandle s = impl_->q->newStream();
  QPDFObjectHandle d = dictionary.impl_->h;
  QPDFObjectHandle filter = QPDFObjectHandle::newNull();
  QPDFObjectHandle parms = QPDFObjectHandle::newNull();
  if (d.isDictionary()) {
    // Filter and DecodeParms are held back and handed over together with the data they describe.
    // Length is left out because QPDF derives it from the data, and a stale value from the caller
    // could contradict it.
    for (const auto& [k, v] : d.getDictAsMap()) {
      if (k == "/Filter") filter = v;
      else if (k == "/DecodeParms") parms = v;
      else if (k != "/Length") s.getDict().replaceKey(k, v);
    }
  }
  s.replaceStreamData(bytes, filter, parms);
  return Object(std::make_unique<Object::Impl>(Object::Impl{s, impl_}));
}

std::expected<Object, std::string> Document::copy_from(Document& other, const Object& object) {
  return guarded([&] {
    QPDFObjectHandle h = object.impl_->h;
    // QPDF copies only numbered objects between documents, so a direct one is given a number in
    // its source first. This changes the other document, which is why it is not const.
    if (!h.isIndirect()) h = other.impl_->q->makeIndirectObject(h);
    QPDFObjectHandle copy = impl_->q->copyForeignObject(h);
    // A copied stream may still take its data from the source when that one was made by empty(),
    // which does not turn on immediate copying. The source must therefore live as long as this
    // document.
    impl_->sources.push_back(other.impl_);
    return Object(std::make_unique<Object::Impl>(Object::Impl{copy, impl_}));
  });
}

void Document::replace_references(const std::map<ObjectId, ObjectId>& map) {
  if (map.empty()) return;
  // Gives the replacement for a reference, or nothing if the value is direct or not in the map. An
  // entry is looked up once per visit, so with 5 to 7 and 7 to 9 in the map, a reference to 5
  // becomes 7 and not 9.
  auto target = [&](const QPDFObjectHandle& v) -> std::optional<QPDFObjectHandle> {
    if (!v.isIndirect()) return std::nullopt;
    auto it = map.find({v.getObjectID(), v.getGeneration()});
    if (it == map.end()) return std::nullopt;
    return impl_->q->getObject(it->second.number, it->second.generation);
  };
  walk(impl_->q->getTrailer(), [&](QPDFObjectHandle h) {
    QPDFObjectHandle d = dict_of(h);
    if (d.isDictionary()) {
      // The map is a copy of the entries, so replacing keys in the dictionary does not disturb the
      // loop.
      for (const auto& [k, v] : d.getDictAsMap())
        if (auto t = target(v)) d.replaceKey(k, *t);
    } else if (d.isArray()) {
      int n = d.getArrayNItems();
      for (int i = 0; i < n; ++i)
        if (auto t = target(d.getArrayItem(i))) d.setArrayItem(i, *t);
    }
  });
}

void Document::remove_object_and_references(ObjectId id) {
  auto refers = [&](const QPDFObjectHandle& v) {
    return v.isIndirect() && v.getObjectID() == id.number && v.getGeneration() == id.generation;
  };
  walk(impl_->q->getTrailer(), [&](QPDFObjectHandle h) {
    QPDFObjectHandle d = dict_of(h);
    if (d.isDictionary()) {
      for (const auto& [k, v] : d.getDictAsMap())
        if (refers(v)) d.removeKey(k);
    } else if (d.isArray()) {
      // Runs from the end because erasing moves later items down. Going forward over two adjacent
      // references, erasing index 0 would move the second one there while the loop went on to
      // index 1.
      for (int i = d.getArrayNItems() - 1; i >= 0; --i)
        if (refers(d.getArrayItem(i))) d.eraseItem(i);
    }
  });
  // Containers that cannot be reached from the trailer may still name this id; they now find null.
  impl_->q->replaceObject(id.number, id.generation, QPDFObjectHandle::newNull());
}

std::vector<ObjectId> Document::reachable() const {
  std::vector<ObjectId> out;
  walk(impl_->q->getTrailer(), [&](QPDFObjectHandle h) {
    if (h.isIndirect()) out.push_back({h.getObjectID(), h.getGeneration()});
  });
  // The walk follows its stack and not the object numbers, so the list is sorted to give a fixed
  // order. Each id occurs once, because walk() skips numbered objects it has seen.
  std::sort(out.begin(), out.end());
  return out;
}

std::expected<std::string, std::string> Document::save(const SaveOptions& options) {
  return guarded([&] {
    QPDFWriter w(*impl_->q);
    w.setOutputMemory();
    // Without object streams QPDF writes a classic cross-reference table instead of a
    // cross-reference stream.
    if (options.classic_xref) w.setObjectStreamMode(qpdf_o_disable);
    // Both settings are needed to leave streams alone: one stops the writer from compressing plain
    // streams, the other from decoding those that have filters.
    if (options.preserve_streams) {
      w.setCompressStreams(false);
      w.setDecodeLevel(qpdf_dl_none);
    }
    // A lower bound only: a document that already has a higher version keeps it.
    w.setMinimumPDFVersion(options.min_version);
    // Derives the file ID from the content instead of the time, so saving the same document again
    // gives the same bytes.
    if (options.deterministic_id) w.setDeterministicID(true);
    w.write();
    // The buffer is complete only after write() has finished.
    auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  });
}

std::expected<std::string, std::string> deflate(std::string_view bytes, int level) {
  // The largest size the result can have for this input, so compress2() does not run out of room.
  // It also reads cap as the space available and overwrites it with the length used, which the
  // resize below relies on.
  uLongf cap = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(cap, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(bytes.data()),
                     static_cast<uLong>(bytes.size()), level);
  // An invalid compression level also ends here, as a zlib error code in the message.
  if (rc != Z_OK) return std::unexpected(std::string("zlib error ") + std::to_string(rc));
  out.resize(cap);
  return out;
}

}  // namespace platform::pdf
