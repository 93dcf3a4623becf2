/*
 * Stores image rasters by source and rounded size, with two side maps naming, per source, the key
 * last inserted and the key last made ready. An entry starts as Loading in insert, gets its result
 * in finish, and leaves through insert, forget or end_frame. The side maps hold keys rather than
 * pointers, so a key whose entry is gone resolves to null in find.
 */
#include "platform/ui/image.h"

#include <cmath>

namespace platform::ui {

ImageLoader::~ImageLoader() = default;

// Sizes that round to the same whole pixels share a raster: 99.6 by 50.2 ends in "@100x50".
std::string ImageCache::key(const ImageSource& source, Size device_size) {
  return source.cache_key() + "@" + std::to_string(std::lround(device_size.width)) + "x" +
         std::to_string(std::lround(device_size.height));
}

ImageState* ImageCache::find(const std::string& key) {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

ImageState* ImageCache::latest_for(const ImageSource& source) {
  auto it = latest_.find(source.cache_key());
  return it == latest_.end() ? nullptr : find(it->second);
}

namespace {

// The source part of an entry key (the size follows the last '@').
std::string_view source_of(std::string_view key) { return key.substr(0, key.rfind('@')); }

size_t bytes_of(const ImageState& st) {
  return st.status == ImageState::Status::Ready && st.bitmap ? st.bitmap->bgra.size() : 0;
}

}  // namespace

ImageState* ImageCache::ready_for(const ImageSource& source) {
  auto it = ready_.find(source.cache_key());
  return it == ready_.end() ? nullptr : find(it->second);
}

ImageState& ImageCache::insert(const std::string& key, const ImageSource& source) {
  std::string src = source.cache_key();
  std::erase_if(entries_, [&](auto& kv) {
    // An entry already used in this frame stays, so one source can load at two sizes at once.
    bool stale = kv.first != key && kv.second.status == ImageState::Status::Loading && kv.second.last_used < frame_ &&
                 source_of(kv.first) == src;
    // The flag is shared, so a job holding it can still read it after the entry is erased.
    if (stale) kv.second.superseded->store(true);
    return stale;
  });
  latest_[src] = key;
  ImageState& st = entries_[key];
  st.last_used = frame_;
  return st;
}

void ImageCache::forget(const ImageSource& source) {
  const std::string src = source.cache_key();
  std::erase_if(entries_, [&](auto& kv) {
    if (source_of(kv.first) != src) return false;
    kv.second.superseded->store(true);
    return true;
  });
  latest_.erase(src);
  ready_.erase(src);
}

void ImageCache::finish(const std::string& key, std::expected<std::shared_ptr<const Bitmap>, std::string> result) {
  ImageState* st = find(key);
  if (!st) return;
  if (result) {
    st->status = ImageState::Status::Ready;
    st->bitmap = std::move(*result);
    // Set only on success, so a failed size leaves the earlier raster available to ready_for.
    ready_[std::string(source_of(key))] = key;
  } else {
    st->status = ImageState::Status::Failed;
    st->error = std::move(result.error());
  }
}

size_t ImageCache::memory_used() const {
  size_t total = 0;
  for (auto& [k, st] : entries_) total += bytes_of(st);
  return total;
}

void ImageCache::end_frame() {
  ++frame_;
  std::erase_if(entries_, [&](auto& kv) {
    // With frame_ already advanced, an entry last used in frame 10 goes when frame_ reaches 131.
    return kv.second.status != ImageState::Status::Loading && kv.second.last_used + kKeepFrames < frame_;
  });
  size_t used = memory_used();
  while (used > budget_) {
    auto victim = entries_.end();
    // The + 1 spares entries used in the frame just ended; if only those hold pixels, usage stays
    // over budget.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (bytes_of(it->second) && it->second.last_used + 1 < frame_ &&
          (victim == entries_.end() || it->second.last_used < victim->second.last_used))
        victim = it;
    if (victim == entries_.end()) break;
    used -= bytes_of(victim->second);
    entries_.erase(victim);
  }
  std::erase_if(latest_, [&](auto& kv) { return entries_.find(kv.second) == entries_.end(); });
  std::erase_if(ready_, [&](auto& kv) { return entries_.find(kv.second) == entries_.end(); });
}

}  // namespace platform::ui
