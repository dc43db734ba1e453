/*
 * Decodes a PNG through libpng, turning each stored sample into a fraction of full scale and
 * passing it to pq_light. The entry function opens the file, checks the signature and owns the
 * libpng structs, while read_rows does the work that can fail inside libpng. Failures take two
 * routes to one CommandError: a refused size or format leaves its text in Reading, and a libpng
 * error leaves its message in ReadState before jumping back into read_rows.
 */
#include "render/reference_picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/pq_curve.h"
#include "support/command.h"

namespace velmora_cli {

namespace {

constexpr size_t kSignatureBytes = 8;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; the message is kept for the error.
struct ReadState {
  char message[160] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  // Cut to 159 characters and copied before the jump, as the caller reads it only after the libpng
  // structs are destroyed.
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// What one reading fills; reached through a pointer, so that nothing the
// jump skips over lives in this frame's registers.
struct Reading {
  int width, height;
  std::vector<float> light;
  std::vector<png_byte> row;
  std::string why;
};

// The rows after the signature; false on libpng's error or a picture of
// another size or kind.
bool read_rows(png_structp png, png_infop info, std::FILE* file, Reading* r) {
  // An error in any libpng call below returns here a second time, with `why` still empty, so the
  // caller falls back on libpng's message.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // The caller has already consumed the signature; without this libpng would look for it again at
  // byte 8.
  png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
  png_read_info(png, info);
  const auto w = static_cast<int>(png_get_image_width(png, info));
  const auto h = static_cast<int>(png_get_image_height(png, info));
  const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  if (w != r->width || h != r->height) {
    r->why = std::to_string(w) + "x" + std::to_string(h) + ", the frame is " + std::to_string(r->width) + "x" +
             std::to_string(r->height);
    return false;
  }
  if ((depth != 8 && depth != 16) || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
    r->why = "not 8- or 16-bit RGB";
    return false;
  }
  if (type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_strip_alpha(png);
  // Must follow the alpha setting, so that the row size below counts three channels: 1920 pixels
  // of 16-bit RGBA then need 11520 bytes, not 15360.
  png_read_update_info(png, info);
  const bool wide = depth == 16;
  const double full = wide ? 65535.0 : 255.0;
  const size_t samples = 3 * static_cast<size_t>(r->width);
  r->row.resize(png_get_rowbytes(png, info));
  r->light.resize(samples * static_cast<size_t>(r->height));
  for (int y = 0; y < r->height; ++y) {
    png_read_row(png, r->row.data(), nullptr);
    float* out = r->light.data() + samples * static_cast<size_t>(y);
    for (size_t i = 0; i < samples; ++i) {
      // PNG stores 16-bit samples high byte first: 0x80, 0x01 gives 32769, about 0.50001 of full
      // scale.
      const unsigned v = wide ? (static_cast<unsigned>(r->row[2 * i]) << 8u) | r->row[2 * i + 1] : r->row[i];
      out[i] = static_cast<float>(pq_light(v / full));
    }
  }
  // Reads on to the end chunk, so a file cut off after its last row still fails.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<float> read_reference_picture(const std::string& path, int width, int height) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw CommandError(path + ": cannot be read");
  unsigned char signature[kSignatureBytes];
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0)
    throw CommandError(path + ": not a PNG picture");

  ReadState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) throw CommandError(path + ": cannot be read");
  png_infop info = png_create_info_struct(png);
  Reading r{width, height, {}, {}, {}};
  const bool read = info != nullptr && read_rows(png, info, file.get(), &r);
  // Freed before the throw below, which would otherwise skip it.
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!read) {
    const std::string why = !r.why.empty() ? r.why : state.message;
    throw CommandError(path + ": not a usable reference picture" + (why.empty() ? "" : ": " + why));
  }
  return std::move(r.light);
}

}  // namespace velmora_cli
