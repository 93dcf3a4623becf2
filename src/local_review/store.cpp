// The store file: its JSON form, its limits and the three locked operations.
#include <algorithm>
#include <mutex>
#include <set>

#include "file_access/file_access.h"
#include "local_review/local_review.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace local_review {

namespace pj = platform::json;
namespace os = platform::os;

namespace {

// Guards the store file from the read to the write of each operation.
std::mutex& store_lock() {
  // The mutex is not recursive. load_store and save_store do not take it, which lets the
  // operations that hold it call them; those operations must not call one another.
  static std::mutex lock;
  return lock;
}

// ---- Reading ----

template <class T>
using Read = std::expected<T, pj::Error>;

// The readers fetch fields by position with record->at(i), so the order in each of these lists has
// to match the indexes used there. A renamed or added field also has to change in write_remark or
// serialize_store, which spell the keys out again.
constexpr pj::Field kStoreFields[] = {{"schema"}, {"files"}};
constexpr pj::RecordSpec kStoreSpec{"struct Store", kStoreFields};
constexpr pj::Field kFileFields[] = {{"path"}, {"remarks"}};
constexpr pj::RecordSpec kFileSpec{"struct FileRemarks", kFileFields};
constexpr pj::Field kRemarkFields[] = {{"id"}, {"author"}, {"body"}, {"anchors"}};
constexpr pj::RecordSpec kRemarkSpec{"struct Remark", kRemarkFields};
constexpr pj::Field kAnchorFields[] = {{"headings"}, {"heading_label"}, {"context_id"}, {"quote"}};
constexpr pj::RecordSpec kAnchorSpec{"struct RemarkAnchor", kAnchorFields};
constexpr std::string_view kHeadingTuple = "a tuple of size 2";

// A heading is stored as a pair such as [1,"intro"], not as an object with named fields. Any other
// length is an error.
Read<AnchorHeading> read_heading(const pj::Value& v) {
  if (!v.is_array()) return std::unexpected(pj::error_at(v, pj::invalid_type(pj::describe(v), kHeadingTuple)));
  if (v.items().size() != 2)
    return std::unexpected(pj::error_at(v, pj::invalid_length(v.items().size(), kHeadingTuple)));
  auto level = pj::read_u8(v.items()[0]);
  if (!level) return std::unexpected(level.error());
  auto text = pj::read_string(v.items()[1]);
  if (!text) return std::unexpected(text.error());
  return AnchorHeading{*level, std::move(*text)};
}

Read<RemarkAnchor> read_anchor(const pj::Value& v) {
  auto record = pj::read_record(v, kAnchorSpec);
  if (!record) return std::unexpected(record.error());
  RemarkAnchor anchor;
  auto headings = pj::read_array<AnchorHeading>(record->at(0), read_heading);
  if (!headings) return std::unexpected(headings.error());
  anchor.headings = std::move(*headings);
  // The order follows kAnchorFields after "headings": entry i here receives field i + 1. Swapping
  // two entries would still compile and would mix up the texts.
  std::string* texts[] = {&anchor.heading_label, &anchor.context_id, &anchor.quote};
  for (std::size_t i = 0; i < 3; ++i) {
    auto text = pj::read_string(record->at(i + 1));
    if (!text) return std::unexpected(text.error());
    *texts[i] = std::move(*text);
  }
  return anchor;
}

Read<Remark> read_remark(const pj::Value& v) {
  auto record = pj::read_record(v, kRemarkSpec);
  if (!record) return std::unexpected(record.error());
  Remark remark;
  // Here the texts come first in kRemarkFields, so entry i receives field i, and the anchors are
  // field 3.
  std::string* texts[] = {&remark.id, &remark.author, &remark.body};
  for (std::size_t i = 0; i < 3; ++i) {
    auto text = pj::read_string(record->at(i));
    if (!text) return std::unexpected(text.error());
    *texts[i] = std::move(*text);
  }
  auto anchors = pj::read_array<RemarkAnchor>(record->at(3), read_anchor);
  if (!anchors) return std::unexpected(anchors.error());
  remark.anchors = std::move(*anchors);
  return remark;
}

Read<FileRemarks> read_file_remarks(const pj::Value& v) {
  auto record = pj::read_record(v, kFileSpec);
  if (!record) return std::unexpected(record.error());
  auto path = pj::read_string(record->at(0));
  if (!path) return std::unexpected(path.error());
  auto remarks = pj::read_array<Remark>(record->at(1), read_remark);
  if (!remarks) return std::unexpected(remarks.error());
  return FileRemarks{std::move(*path), std::move(*remarks)};
}

// Checks shape and types only; parse_store tests the version and the limits afterwards. The first
// error at any depth ends the read, so a partly filled store never gets out.
Read<Store> read_store(std::string_view text) {
  pj::ParseOptions options;
  // The parser's input limit is tied to the store's own, so the two change together.
  options.max_input_bytes = kMaxStoreBytes;
  auto value = pj::parse(text, options);
  if (!value) return std::unexpected(value.error());
  auto record = pj::read_record(*value, kStoreSpec);
  if (!record) return std::unexpected(record.error());
  Store store;
  // The schema is read as an 8-bit number. A value of 2 is read here and refused later as an
  // unsupported version, while 256 already fails here as unreadable.
  auto schema = pj::read_u8(record->at(0));
  if (!schema) return std::unexpected(schema.error());
  store.schema = *schema;
  auto files = pj::read_map(record->at(1));
  if (!files) return std::unexpected(files.error());
  for (const pj::Member& member : *files) {
    auto entry = read_file_remarks(member.value);
    if (!entry) return std::unexpected(entry.error());
    store.files[member.key] = std::move(*entry);  // a repeated key: the later entry stays
  }
  return store;
}

// Limits are inclusive and sizes are in bytes. Author and body may be empty here, although
// new_remark refuses blank ones.
bool within_limits(const FileRemarks& entry) {
  if (entry.remarks.size() > kMaxRemarksPerDocument) return false;
  // Ids must be unique within one document only; the set starts afresh for each entry, so two
  // documents may share an id. The views point into the entry's own remarks, which stay unchanged
  // while the set lives.
  std::set<std::string_view> ids;
  for (const Remark& remark : entry.remarks) {
    if (remark.id.empty() || remark.id.size() > kMaxIdBytes || !ids.insert(remark.id).second) return false;
    if (remark.author.size() > kMaxAuthorBytes || remark.body.size() > kMaxBodyBytes) return false;
    if (remark.anchors.empty() || remark.anchors.size() > kMaxAnchors) return false;
    for (const RemarkAnchor& anchor : remark.anchors) {
      if (anchor.quote.empty() || anchor.quote.size() > kMaxQuoteBytes) return false;
      if (anchor.headings.size() > kMaxHeadings) return false;
    }
  }
  return true;
}

// ---- Writing ----

void write_remark(pj::Writer& w, const Remark& remark) {
  // Keys are written in a fixed order, so an unchanged remark gives the same bytes each time.
  w.begin_object();
  w.key("id").string(remark.id);
  w.key("author").string(remark.author);
  w.key("body").string(remark.body);
  w.key("anchors").begin_array();
  for (const RemarkAnchor& anchor : remark.anchors) {
    w.begin_object();
    w.key("headings").begin_array();
    // Writes the pair that read_heading expects, for example [1,"intro"].
    for (const AnchorHeading& heading : anchor.headings)
      w.begin_array().unsigned_number(heading.level).string(heading.text).end_array();
    w.end_array();
    w.key("heading_label").string(anchor.heading_label);
    w.key("context_id").string(anchor.context_id);
    w.key("quote").string(anchor.quote);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// The store's file folder: where the store path names its file.
std::string store_folder(const std::string& store_path) {
  // A path without a parent gives an empty string, which save_store takes to mean that there is no
  // folder to create.
  return os::parent_path(store_path, os::native_path_flavor()).value_or(std::string());
}

}  // namespace

// One entry path that is not valid UTF-8 fails the whole store. This is tested before the writer
// starts, so no partial text is produced.
std::expected<std::string, std::string> serialize_store(const Store& store) {
  for (const auto& [key, entry] : store.files)
    if (!pj::is_valid_utf8(entry.path)) return std::unexpected(std::string(pj::kInvalidPathText));
  pj::Writer w(pj::Layout::Compact);
  w.begin_object();
  w.key("schema").unsigned_number(store.schema);
  w.key("files").begin_object();
  for (const auto& [key, entry] : store.files) {
    w.key(key).begin_object();
    w.key("path").string(entry.path);
    w.key("remarks").begin_array();
    for (const Remark& remark : entry.remarks) write_remark(w, remark);
    w.end_array();
    w.end_object();
  }
  w.end_object();
  w.end_object();
  return w.take();
}

// A missing file is a normal empty store, not an error. The default schema of Store{} has to equal
// kSchema, because the first save writes it and the next load checks it. The other failures come
// back as errors, which keeps callers from writing over a file they could not read.
std::expected<Store, std::string> load_store(const std::string& store_path) {
  auto bytes = os::read_file_capped(store_path, kMaxStoreBytes);
  if (!bytes) {
    if (bytes.error().kind == os::FileErrorKind::NotFound) return Store{};
    if (bytes.error().kind == os::FileErrorKind::TooLarge) return std::unexpected(std::string(kStoreTooLarge));
    return std::unexpected(bytes.error().message);
  }
  return parse_store(*bytes);
}

// Checks run from cheap to detailed: size, JSON and shape, version, then limits. One entry that
// breaks a limit refuses the whole store, so the operations fail for the other documents in it as
// well.
std::expected<Store, std::string> parse_store(std::string_view bytes) {
  if (bytes.size() > kMaxStoreBytes) return std::unexpected(std::string(kStoreTooLarge));
  auto store = read_store(bytes);
  if (!store) return std::unexpected(std::string(kStoreUnreadable) + store.error().text());
  if (store->schema != kSchema) return std::unexpected(std::string(kUnsupportedVersion));
  for (const auto& [key, entry] : store->files)
    if (!within_limits(entry)) return std::unexpected(std::string(kInvalidData));
  return std::move(*store);
}

// The text is built and measured before the disk is touched, so a store that cannot be serialized
// or is too big leaves both file and folder as they were.
std::expected<void, std::string> save_store(const std::string& store_path, const Store& store) {
  auto text = serialize_store(store);
  if (!text) return std::unexpected(text.error());
  if (text->size() > kMaxStoreBytes) return std::unexpected(std::string(kStoreFull));
  if (std::string folder = store_folder(store_path); !folder.empty())
    if (auto made = file_access::create_folders(folder); !made) return std::unexpected(made.error().message);
  if (auto written = file_access::write_file_atomically(store_path, *text); !written)
    return std::unexpected(written.error().message);
  return {};
}

// A document without an entry gives an empty list, the same value that save_remarks then expects
// as the stored state. The store is a local copy, so its remarks can be moved out.
std::expected<std::vector<Remark>, std::string> load_remarks(const std::string& store_path,
                                                             std::string_view document_path) {
  std::lock_guard guard(store_lock());
  auto store = load_store(store_path);
  if (!store) return std::unexpected(store.error());
  auto entry = store->files.find(document_key(document_path));
  if (entry == store->files.end()) return std::vector<Remark>{};
  return std::move(entry->second.remarks);
}

// The caller passes the list it loaded as `expected`, and the save goes ahead only if the store
// still holds exactly that list. If the caller loaded [r1] and the store now holds [r1, r2],
// saving [r1, r3] is refused rather than dropping r2.
std::expected<void, std::string> save_remarks(const std::string& store_path, std::string_view document_path,
                                              std::span<const Remark> expected, std::span<const Remark> remarks) {
  if (remarks.size() > kMaxRemarksPerDocument) return std::unexpected(std::string(kTooManyRemarks));
  // Held from the load to the save. If it were released in between, two threads could both pass
  // the comparison and the later write would lose the earlier one.
  std::lock_guard guard(store_lock());
  auto store = load_store(store_path);
  if (!store) return std::unexpected(store.error());
  const std::string key = document_key(document_path);
  auto entry = store->files.find(key);
  // Stays empty when the document has no entry, so a first save has to pass an empty `expected`.
  // It is a view into the entry and must not be used after the erase or assignment below.
  std::span<const Remark> stored;
  if (entry != store->files.end()) stored = entry->second.remarks;
  if (!std::ranges::equal(stored, expected)) return std::unexpected(std::string(kFeedbackChanged));
  // An empty list removes the entry instead of storing an empty one. The file is written even if
  // there was no entry to remove.
  if (remarks.empty()) {
    if (entry != store->files.end()) store->files.erase(entry);
  } else {
    // The path is stored in normalized form because move_feedback compares it by components with a
    // normalized old path.
    store->files[key] = FileRemarks{normalize_path(document_path), {remarks.begin(), remarks.end()}};
  }
  return save_store(store_path, *store);
}

// Moves the entry of a document, or those of all documents below a folder. Moving /r/docs to
// /r/archive turns /r/docs/sub/other.md into /r/archive/sub/other.md. It changes the store only;
// the documents themselves are not touched.
std::expected<void, std::string> move_feedback(const std::string& store_path, std::string_view old_path,
                                               std::string_view new_path) {
  std::lock_guard guard(store_lock());
  auto store = load_store(store_path);
  if (!store) return std::unexpected(store.error());
  const os::PathFlavor flavor = os::native_path_flavor();
  const std::vector<std::string> old_components = os::path_components(normalize_path(old_path), flavor);
  const std::string new_base = normalize_path(new_path);

  // Holds its own copies of the keys, because the map they come from is changed later.
  struct Move {
    std::string old_key;
    std::string new_key;
    std::string new_path;
  };
  std::vector<Move> moves;
  for (const auto& [key, entry] : store->files) {
    std::vector<std::string> components = os::path_components(entry.path, flavor);
    // Comparing whole components rather than characters keeps a move of /r/docs away from
    // /r/docs2/a.md. The size test comes first so that std::equal does not read past the shorter
    // list.
    if (components.size() < old_components.size() ||
        !std::equal(old_components.begin(), old_components.end(), components.begin()))
      continue;
    std::string moved = new_base;
    // Appends what lies below the old path. For the document itself nothing remains, and `moved`
    // is just new_base.
    for (std::size_t i = old_components.size(); i < components.size(); ++i)
      moved = os::join_path(moved, components[i], flavor);
    std::string moved_key = document_key(moved);
    moves.push_back({key, std::move(moved_key), std::move(moved)});
  }
  // All destinations are checked before any entry is taken out, so one conflict refuses the whole
  // move. An entry whose key stays the same is no conflict with itself.
  for (const Move& move : moves)
    if (move.new_key != move.old_key && store->files.contains(move.new_key))
      return std::unexpected(std::string(kDestinationHasFeedback));
  // Nothing matched, so the store file is neither created nor rewritten.
  if (moves.empty()) return {};

  std::vector<std::pair<Move, FileRemarks>> taken;
  for (Move& move : moves) {
    // The key came from this map and is still there, so the node is not empty. It has to be used
    // before the next line moves `move` away.
    auto node = store->files.extract(move.old_key);
    taken.emplace_back(std::move(move), std::move(node.mapped()));
  }
  for (auto& [move, entry] : taken) {
    // Path and key change together; a stale path would make the next move compare against the old
    // location.
    entry.path = move.new_path;
    store->files[move.new_key] = std::move(entry);
  }
  return save_store(store_path, *store);
}

}  // namespace local_review
