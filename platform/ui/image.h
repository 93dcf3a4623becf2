// Image rasters: made on the background pool by the platform's loader and
// cached by (source, device size).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/scene.h"

namespace platform::ui {

class ImageLoader {
 public:
  virtual ~ImageLoader();
  // Decodes or rasterizes `source` at `device_size` pixels (a zero size:
  // the image's own size). Called on background threads.
  virtual std::expected<std::shared_ptr<const Bitmap>, std::string> load(const ImageSource& source,
                                                                         Size device_size) = 0;
};

struct ImageState {
  enum class Status : uint8_t { Loading, Ready, Failed };
  Status status = Status::Loading;
  std::shared_ptr<const Bitmap> bitmap;
  std::string error;
  uint64_t last_used = 0;
};

class ImageCache {
 public:
  // Entries not used for this many frames are dropped.
  static constexpr uint64_t kKeepFrames = 120;

  static std::string key(const ImageSource& source, Size device_size);
  ImageState* find(const std::string& key);
  // The entry most recently requested for the source, at any size.
  ImageState* latest_for(const ImageSource& source);
  ImageState& insert(const std::string& key, const ImageSource& source);
  void end_frame();
  uint64_t frame() const { return frame_; }
  size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, ImageState> entries_;
  std::map<std::string, std::string> latest_;
  uint64_t frame_ = 0;
};

}  // namespace platform::ui
