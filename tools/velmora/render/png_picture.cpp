#include "render/png_picture.h"

#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "support/command.h"

namespace velmora_cli {

namespace {

// cICP code points (ITU-T H.273): Display P3's primaries and white, the
// transfers, RGB (no matrix) and full range.
constexpr uint8_t kPrimariesP3D65 = 12;
constexpr uint8_t kTransferSrgb = 13;
constexpr uint8_t kTransferPq = 16;
constexpr uint8_t kTransferLinear = 8;
constexpr uint8_t kMatrixIdentity = 0;
constexpr uint8_t kFullRange = 1;
// libpng's compression level: the pictures are large and written often.
constexpr int kCompression = 1;

// The Display P3 profile (P3 primaries, D65 white) with the sRGB curve or
// a linear one. Empty for PQ, which cICP alone describes.
std::vector<uint8_t> profile_bytes(Encoding encoding) {
  if (encoding == Encoding::pq) return {};
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // The sRGB curve as ICC parametric type 4: gamma, a, b, c, d.
  const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = encoding == Encoding::srgb ? cmsBuildParametricToneCurve(nullptr, 4, srgb)
                                                   : cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (profile == nullptr) throw CommandError("lcms2 could not make the Display P3 profile");
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", encoding == Encoding::srgb ? "Display P3" : "Display P3 linear");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  const bool saved = cmsSaveProfileToMem(profile, bytes.data(), &size) != 0;
  cmsCloseProfile(profile);
  if (!saved) throw CommandError("lcms2 could not save the Display P3 profile");
  // The header holds the time the profile was made, and the profile ID an
  // MD5 over it: a fixed date (2026-01-01 00:00:00) and no ID (zeros say
  // none was computed), so that the same picture gives the same file on
  // every run.
  constexpr size_t kDateTime = 24, kProfileId = 84, kProfileIdBytes = 16;
  constexpr uint8_t kFixedDate[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // big-endian year .. second
  if (bytes.size() >= kProfileId + kProfileIdBytes) {
    std::copy(std::begin(kFixedDate), std::end(kFixedDate), bytes.begin() + kDateTime);
    std::fill_n(bytes.begin() + kProfileId, kProfileIdBytes, uint8_t{0});
  }
  return bytes;
}

const std::vector<uint8_t>& cached_profile(Encoding encoding) {
  static const std::vector<uint8_t> profiles[3] = {profile_bytes(Encoding::srgb), profile_bytes(Encoding::pq),
                                                   profile_bytes(Encoding::linear)};
  return profiles[static_cast<int>(encoding)];
}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flush(png_structp) {}

[[noreturn]] void fail(png_structp, png_const_charp message) {
  throw CommandError(std::string("libpng: ") + message);
}

void warn(png_structp, png_const_charp) {}

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Writer() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warn);
    if (png == nullptr) throw CommandError("libpng: out of memory");
    info = png_create_info_struct(png);
    if (info == nullptr) {
      png_destroy_write_struct(&png, nullptr);
      throw CommandError("libpng: out of memory");
    }
  }
  ~Writer() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

std::vector<uint8_t> display_p3_profile(Encoding encoding) { return profile_bytes(encoding); }

std::string png_picture(const uint16_t* codes, int width, int height, Encoding encoding) {
  const std::vector<uint8_t>& profile = cached_profile(encoding);
  std::string out;
  Writer w;
  png_set_write_fn(w.png, &out, append, flush);
  png_set_compression_level(w.png, kCompression);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!profile.empty())
    png_set_iCCP(w.png, w.info, encoding == Encoding::srgb ? "Display P3" : "Display P3 linear",
                 PNG_COMPRESSION_TYPE_BASE, profile.data(), static_cast<png_uint_32>(profile.size()));
  png_write_info(w.png, w.info);
  const uint8_t transfer = encoding == Encoding::srgb ? kTransferSrgb
                           : encoding == Encoding::pq ? kTransferPq
                                                      : kTransferLinear;
  png_byte cicp[4] = {kPrimariesP3D65, transfer, kMatrixIdentity, kFullRange};
  png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("cICP"), cicp, sizeof cicp);
  png_set_swap(w.png);  // the samples are in the machine's order; PNG's is big-endian
  const size_t stride = 3 * static_cast<size_t>(width);
  for (int y = 0; y < height; ++y)
    png_write_row(w.png, reinterpret_cast<png_const_bytep>(codes + stride * static_cast<size_t>(y)));
  png_write_end(w.png, nullptr);
  return out;
}

std::string png_grey(const uint8_t* values, int width, int height) {
  std::string out;
  Writer w;
  png_set_write_fn(w.png, &out, append, flush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  for (int y = 0; y < height; ++y)
    png_write_row(w.png, values + static_cast<size_t>(width) * static_cast<size_t>(y));
  png_write_end(w.png, nullptr);
  return out;
}

}  // namespace velmora_cli
