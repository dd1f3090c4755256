// ImageCache: decoded images by path, checked against their file's
// modification time, size and inode on every lookup.

#include <sys/stat.h>

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ui/gfx/image.h"
#include "platform/ui/gfx/image_at_size.h"

namespace ui {

namespace {

struct FileStamp {
  int64_t mtimeNs = 0;
  int64_t size = -1;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

bool stampOf(const std::string& path, FileStamp* out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  out->mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->size = st.st_size;
  out->inode = st.st_ino;
  return true;
}

size_t bytesOf(const Image& img) { return static_cast<size_t>(img.Width()) * img.Height() * 4; }

}  // namespace

struct ImageCache::Impl {
  struct Entry {
    std::string key;
    FileStamp stamp;
    Image image;
  };
  mutable std::mutex mutex;
  size_t budget;
  size_t bytes = 0;
  size_t decodes = 0;
  std::list<Entry> lru;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey;

  void erase(std::list<Entry>::iterator it) {
    bytes -= bytesOf(it->image);
    byKey.erase(it->key);
    lru.erase(it);
  }
};

ImageCache::ImageCache(size_t byteBudget) : impl_(std::make_unique<Impl>()) { impl_->budget = byteBudget; }
ImageCache::~ImageCache() = default;

Image ImageCache::Load(std::string_view path) { return load(std::string(path), path, std::nullopt); }

Image ImageCache::Load(std::string_view path, Size shown) {
  std::string key(path);
  key += '\0' + std::to_string(shown.cx) + 'x' + std::to_string(shown.cy);
  return load(key, path, shown);
}

Image ImageCache::load(const std::string& key, std::string_view path, const std::optional<Size>& shown) {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> g(d.mutex);
    auto found = d.byKey.find(key);
    if (found != d.byKey.end()) {
      auto it = found->second;
      FileStamp now;
      if (stampOf(it->image.Path(), &now) && now == it->stamp) {
        d.lru.splice(d.lru.begin(), d.lru, it);
        return it->image;
      }
      d.erase(it);
    }
  }
  // Decoded outside the lock, so one slow file does not hold up the others.
  Image img = shown ? LoadImageAtSize(path, [want = *shown](Size) { return want; }) : Image::Load(path);
  FileStamp stamp;
  // A file that is not there is not kept.
  if (!stampOf(img.Path(), &stamp)) return img;
  std::lock_guard<std::mutex> g(d.mutex);
  ++d.decodes;
  if (auto again = d.byKey.find(key); again != d.byKey.end()) d.erase(again->second);
  // A picture larger than the whole budget is handed out but not kept: the
  // cache never holds more than its budget.
  if (bytesOf(img) > d.budget) return img;
  d.lru.push_front(Impl::Entry{key, stamp, img});
  d.byKey.emplace(key, d.lru.begin());
  d.bytes += bytesOf(img);
  while (d.bytes > d.budget) d.erase(std::prev(d.lru.end()));
  return img;
}

void ImageCache::Clear() {
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->lru.clear();
  impl_->byKey.clear();
  impl_->bytes = 0;
}

size_t ImageCache::Count() const {
  std::lock_guard<std::mutex> g(impl_->mutex);
  return impl_->lru.size();
}

size_t ImageCache::Bytes() const {
  std::lock_guard<std::mutex> g(impl_->mutex);
  return impl_->bytes;
}

size_t ImageCache::Decodes() const {
  std::lock_guard<std::mutex> g(impl_->mutex);
  return impl_->decodes;
}

ImageCache& ImageCache::Shared() {
  static ImageCache* cache = new ImageCache();
  return *cache;
}

Image LoadImageCached(std::string_view path) { return ImageCache::Shared().Load(path); }
Image LoadImageCached(std::string_view path, Size shown) { return ImageCache::Shared().Load(path, shown); }

}  // namespace ui
