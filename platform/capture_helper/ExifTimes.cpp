#include "ExifTimes.h"

#include <memory>

#include <exiv2/exiv2.hpp>

namespace platform {

namespace {

// The library writes its warnings to standard error; they mean nothing to
// the user (a file without metadata is no fault). Its reader of HEIF, AVIF and
// CR3 files is off until asked for.
void Prepare() {
  static const bool prepared = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
    Exiv2::enableBMFF(true);
#endif
    return true;
  }();
  (void)prepared;
}

std::string Tag(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key) {
  const auto it = exif.findKey(key);
  if (it == exif.end() || it->count() == 0) return std::string();
  return it->toString();
}

CaptureTimes TimesOf(std::unique_ptr<Exiv2::Image> image) {
  CaptureTimes times;
  if (!image.get()) return times;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  // Made once: a key is looked up in the library's tables as it is made.
  static const Exiv2::ExifKey original("Exif.Photo.DateTimeOriginal");
  static const Exiv2::ExifKey digitized("Exif.Photo.DateTimeDigitized");
  static const Exiv2::ExifKey imageOriginal("Exif.Image.DateTimeOriginal");
  times.original = Tag(exif, original);
  times.digitized = Tag(exif, digitized);
  times.imageOriginal = Tag(exif, imageOriginal);
  return times;
}

}  // namespace

CaptureTimes ExifTimesOfFile(const std::string& path) {
  Prepare();
  try {
    return TimesOf(Exiv2::ImageFactory::open(path));
  } catch (...) {
    return CaptureTimes{};
  }
}

CaptureTimes ExifTimesOfBytes(const std::uint8_t* data, std::size_t size) {
  Prepare();
  try {
    return TimesOf(Exiv2::ImageFactory::open(data, static_cast<long>(size)));
  } catch (...) {
    return CaptureTimes{};
  }
}

}  // namespace platform
