#include "render/png_picture.h"

#include <lcms2.h>
#include <libdeflate.h>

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

}  // namespace

std::vector<uint8_t> display_p3_profile(Encoding encoding) { return profile_bytes(encoding); }

namespace {

// PNG's chunks, written by hand for the 16-bit pictures: libpng's deflate
// (zlib) is the slow part of a render, libdeflate compresses the same data
// several times faster at a like size.
void put_u32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

void put_chunk(std::string& out, const char type[4], const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFFu) throw CommandError("PNG: a chunk of " + std::to_string(size) + " bytes is too long");
  put_u32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  const uint32_t crc =
      libdeflate_crc32(0, reinterpret_cast<const uint8_t*>(out.data()) + start, out.size() - start);
  put_u32(out, crc);
}

struct Compressor {
  libdeflate_compressor* c;
  explicit Compressor(int level) : c(libdeflate_alloc_compressor(level)) {
    if (c == nullptr) throw CommandError("libdeflate: out of memory");
  }
  ~Compressor() { libdeflate_free_compressor(c); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  std::vector<uint8_t> zlib(const uint8_t* data, size_t size) const {
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, size));
    const size_t used = libdeflate_zlib_compress(c, data, size, out.data(), out.size());
    if (used == 0) throw CommandError("libdeflate: the picture did not compress");
    out.resize(used);
    return out;
  }
};

// The level for the pictures: the fastest, within a few per cent of zlib's
// level 1 in size.
constexpr int kDeflateLevel = 1;
// PNG's Sub filter: each byte less the byte of the same sample one pixel to
// the left (6 bytes of 16-bit RGB), which makes the smooth gradients of
// pictures small numbers.
constexpr uint8_t kFilterSub = 1;
constexpr size_t kBytesPerPixel = 6;

}  // namespace

std::string png_picture(const uint16_t* codes, int width, int height, Encoding encoding) {
  if (width <= 0 || height <= 0) throw CommandError("PNG: no pixels");
  const std::vector<uint8_t>& profile = cached_profile(encoding);
  const Compressor compressor(kDeflateLevel);
  std::string out("\x89PNG\r\n\x1a\n", 8);

  uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 16;  // bits per sample
  header[9] = 2;   // RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", header, sizeof header);

  if (!profile.empty()) {
    const std::string name = encoding == Encoding::srgb ? "Display P3" : "Display P3 linear";
    std::vector<uint8_t> iccp(name.begin(), name.end());
    iccp.push_back(0);  // end of the name
    iccp.push_back(0);  // deflate
    const std::vector<uint8_t> packed = compressor.zlib(profile.data(), profile.size());
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    put_chunk(out, "iCCP", iccp.data(), iccp.size());
  }
  const uint8_t transfer = encoding == Encoding::srgb ? kTransferSrgb
                           : encoding == Encoding::pq ? kTransferPq
                                                      : kTransferLinear;
  const uint8_t cicp[4] = {kPrimariesP3D65, transfer, kMatrixIdentity, kFullRange};
  put_chunk(out, "cICP", cicp, sizeof cicp);

  // The rows, big-endian, each behind its filter byte.
  const size_t samples = 3 * static_cast<size_t>(width), row_bytes = 2 * samples;
  std::vector<uint8_t> rows((1 + row_bytes) * static_cast<size_t>(height));
  std::vector<uint8_t> plain(row_bytes);
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = codes + samples * static_cast<size_t>(y);
    for (size_t i = 0; i < samples; ++i) {
      plain[2 * i] = static_cast<uint8_t>(in[i] >> 8);
      plain[2 * i + 1] = static_cast<uint8_t>(in[i]);
    }
    uint8_t* row = rows.data() + (1 + row_bytes) * static_cast<size_t>(y);
    row[0] = kFilterSub;
    for (size_t i = 0; i < kBytesPerPixel && i < row_bytes; ++i) row[1 + i] = plain[i];
    for (size_t i = kBytesPerPixel; i < row_bytes; ++i)
      row[1 + i] = static_cast<uint8_t>(plain[i] - plain[i - kBytesPerPixel]);
  }
  const std::vector<uint8_t> idat = compressor.zlib(rows.data(), rows.size());
  put_chunk(out, "IDAT", idat.data(), idat.size());
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace velmora_cli
