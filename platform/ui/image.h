// Image rasters: made on the background pool by the platform's loader and
// cached by (source, device size).
#pragma once

#include <atomic>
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
  // Set when a raster of another size replaced this one before it was made;
  // a job that has not started yet then skips the decode.
  std::shared_ptr<std::atomic<bool>> superseded = std::make_shared<std::atomic<bool>>(false);
};

class ImageCache {
 public:
  // Entries not used for this many frames are dropped.
  static constexpr uint64_t kKeepFrames = 120;
  // Bytes of decoded pixels kept by default.
  static constexpr size_t kDefaultBudget = size_t{256} << 20;

  static std::string key(const ImageSource& source, Size device_size);
  ImageState* find(const std::string& key);
  // The entry most recently requested for the source, at any size.
  ImageState* latest_for(const ImageSource& source);
  // The ready raster most recently made for the source, at any size: what to
  // paint, scaled, while a raster at a new size is on its way.
  ImageState* ready_for(const ImageSource& source);
  // Adds an entry for a new raster. Rasters of the same source still loading
  // and not asked for in this frame are superseded: they are dropped and their
  // jobs, if not yet started, skip the work.
  ImageState& insert(const std::string& key, const ImageSource& source);
  // Drops every raster of the source, at any size (a load on its way is
  // superseded): the next request reads the source again.
  void forget(const ImageSource& source);
  // Records a finished raster for `key` (ignored when the entry was dropped).
  void finish(const std::string& key, std::expected<std::shared_ptr<const Bitmap>, std::string> result);
  // Drops entries unused for kKeepFrames frames, then the least recently used
  // ready rasters not used in this frame while decoded pixels exceed the budget.
  void end_frame();
  void set_memory_budget(size_t bytes) { budget_ = bytes; }
  size_t memory_budget() const { return budget_; }
  // Bytes of decoded pixels held by ready entries.
  size_t memory_used() const;
  uint64_t frame() const { return frame_; }
  size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, ImageState> entries_;
  std::map<std::string, std::string> latest_;
  // Per source key: the key of the last entry that became ready.
  std::map<std::string, std::string> ready_;
  uint64_t frame_ = 0;
  size_t budget_ = kDefaultBudget;
};

}  // namespace platform::ui
