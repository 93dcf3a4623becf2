#include "platform/ui/image.h"

#include <cmath>

namespace platform::ui {

ImageLoader::~ImageLoader() = default;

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

ImageState& ImageCache::insert(const std::string& key, const ImageSource& source) {
  latest_[source.cache_key()] = key;
  ImageState& st = entries_[key];
  st.last_used = frame_;
  return st;
}

void ImageCache::end_frame() {
  ++frame_;
  std::erase_if(entries_, [&](auto& kv) {
    return kv.second.status != ImageState::Status::Loading && kv.second.last_used + kKeepFrames < frame_;
  });
  std::erase_if(latest_, [&](auto& kv) { return entries_.find(kv.second) == entries_.end(); });
}

}  // namespace platform::ui
