/*
 * Turns a LUT held in memory into the complete text of a file, which each writer returns as a
 * string without opening a file itself. The shaped .cube and the CLF both take their shaper from
 * grid_position(), so a code lands on the same spot of the lattice in either. The writers listed
 * in kLutFormats print lattice values as they stand, so encoded output needs a LUT already passed
 * through encoded_lut(). lut_uniform_cube() instead interpolates first and encodes afterwards, and
 * it stays out of that table because it also takes a size and an encoding.
 */
#include "render/lut_files.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "support/command.h"
#include "render/lut_lookup.h"
#include "support/utf8_text.h"

namespace OCIO = OCIO_NAMESPACE;

namespace velmora_cli {

namespace {

// Values printed so that each reads back to the same float.
void append_triple(std::string& text, float r, float g, float b) {
  char line[96];
  std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", static_cast<double>(r), static_cast<double>(g),
                static_cast<double>(b));
  text += line;
}

// Comment lines first: OpenColorIO's reader takes none after the header. A
// line break in the description (a file name may hold one) would end the
// comment, so it becomes a space.
std::string cube_header(const Lut& lut, std::string description, const std::string& layout) {
  std::replace(description.begin(), description.end(), '\n', ' ');
  std::replace(description.begin(), description.end(), '\r', ' ');
  char display[96];
  std::snprintf(display, sizeof display, "# display peak %.9g cd/m2, black %.9g cd/m2\n",
                static_cast<double>(lut.display.peak), static_cast<double>(lut.display.black));
  return "# velmora 3D LUT: " + description + "\n" + display + "# " + layout + "\n";
}

}  // namespace


float grid_position(const DynamicGrid& grid, unsigned n, int axis, int code) {
  const int bottom = static_cast<int>(grid.points[0][axis]);
  const int top = static_cast<int>(grid.points[n - 1][axis]);
  // These two returns also keep a one-point grid away from the division by n - 1: its bottom and
  // top are the same code, so one of them is always taken.
  if (code <= bottom) return 0.0f;
  if (code >= top) return 1.0f;
  // The last cell whose lower code is at or below the code.
  unsigned cell = 0;
  while (cell + 2 < n && static_cast<int>(grid.points[cell + 1][axis]) <= code) ++cell;
  const float lo = static_cast<float>(grid.points[cell][axis]);
  const float hi = static_cast<float>(grid.points[cell + 1][axis]);
  // On a grid of 0, 1000, 3000, 4095, code 2000 falls in cell 1 with fraction (2000 - 1000) / 2000
  // = 0.5, and the result is (1 + 0.5) / 3 = 0.5. Where grid codes repeat, the search has already
  // stepped past the empty cell.
  const float fraction = hi > lo ? (static_cast<float>(code) - lo) / (hi - lo) : 1.0f;
  return (static_cast<float>(cell) + fraction) / static_cast<float>(n - 1);
}

// Works on a copy, so the caller's LUT keeps its linear values. Only the planes change: the grid
// and display data carry over, and a header written from the result still states peak and black in
// cd/m2.
Lut encoded_lut(const Lut& lut, Encoding encoding) {
  Lut out = lut;
  if (encoding == Encoding::linear) return out;
  const DisplayEncoder encoder(encoding, lut.display.peak);
  for (auto& plane : out.planes)
    for (float& v : plane) v = static_cast<float>(encoder.signal(v));
  return out;
}

std::string lut_resolve_cube(const Lut& lut, const std::string& description) {
  const unsigned n = lut.display.grid_size;
  std::string text = cube_header(lut, description,
                                 "input: 12-bit code / 4095 per channel; 1D shaper onto the grid, then the 3D table "
                                 "(red fastest)");
  text += "LUT_1D_SIZE " + std::to_string(kShaperEntries) + "\nLUT_1D_INPUT_RANGE 0.0 1.0\n";
  text += "LUT_3D_SIZE " + std::to_string(n) + "\nLUT_3D_INPUT_RANGE 0.0 1.0\n";
  // Row `code` answers the input code / 4095, since 4096 rows spread evenly over 0 to 1 put one on
  // each whole code. The shaper bends the LUT's uneven grid into even steps, which is what lets
  // the plain 3D table below stand for it.
  for (unsigned code = 0; code < kShaperEntries; ++code)
    append_triple(text, grid_position(lut.grid, n, 0, code), grid_position(lut.grid, n, 1, code),
                  grid_position(lut.grid, n, 2, code));
  // The planes are already red fastest, so they are printed straight through; a 17-point grid
  // gives 4913 lines.
  for (size_t i = 0; i < size_t{n} * n * n; ++i) append_triple(text, lut.planes[0][i], lut.planes[1][i], lut.planes[2][i]);
  return text;
}

std::string lut_clf(const Lut& lut, const std::string& description) {
  const unsigned n = lut.display.grid_size;
  try {
    // False means the entries are spaced evenly over 0 to 1 instead of being indexed by half-float
    // values, so entry `code` answers code / 4095.
    OCIO::Lut1DTransformRcPtr shaper = OCIO::Lut1DTransform::Create(kShaperEntries, false);
    // As 32-bit float the values are written unscaled; an integer depth would scale them to its
    // code range.
    shaper->setFileOutputBitDepth(OCIO::BIT_DEPTH_F32);
    shaper->setInterpolation(OCIO::INTERP_LINEAR);
    for (unsigned code = 0; code < kShaperEntries; ++code)
      shaper->setValue(code, grid_position(lut.grid, n, 0, code), grid_position(lut.grid, n, 1, code),
                       grid_position(lut.grid, n, 2, code));
    shaper->getFormatMetadata().addAttribute(OCIO::METADATA_NAME, "shaper: 12-bit code / 4095 to grid position");

    OCIO::Lut3DTransformRcPtr table = OCIO::Lut3DTransform::Create(n);
    table->setFileOutputBitDepth(OCIO::BIT_DEPTH_F32);
    // The same kind of interpolation as LutLookup uses, named in the file so that a reader which
    // honours it blends the lattice alike.
    table->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (unsigned b = 0; b < n; ++b)
      for (unsigned g = 0; g < n; ++g)
        for (unsigned r = 0; r < n; ++r) {
          // The index in the red-fastest planes: with n = 17, r = 1, g = 2, b = 3 it is 1 + 17 *
          // (2 + 17 * 3) = 902. The setter takes the three coordinates, so the library's own
          // storage order does not matter here.
          const size_t i = r + size_t{n} * (g + size_t{n} * b);
          table->setValue(r, g, b, lut.planes[0][i], lut.planes[1][i], lut.planes[2][i]);
        }
    table->getFormatMetadata().addAttribute(OCIO::METADATA_NAME, "lattice");

    OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
    OCIO::FormatMetadata& meta = group->getFormatMetadata();
    meta.setID("velmora-lut");
    meta.setName("velmora 3D LUT");
    char peak[128];
    std::snprintf(peak, sizeof peak, "display peak %.9g cd/m2, black %.9g cd/m2",
                  static_cast<double>(lut.display.peak), static_cast<double>(lut.display.black));
    // XML: a file name that is not UTF-8 would make the file ill-formed.
    meta.addChildElement(OCIO::METADATA_DESCRIPTION, with_valid_utf8(description).c_str());
    meta.addChildElement(OCIO::METADATA_DESCRIPTION, peak);
    // Transforms run in the order they are appended. The shaper has to come first, because the
    // table expects grid positions and not codes.
    group->appendTransform(shaper);
    group->appendTransform(table);
    std::ostringstream out;
    // Writing asks for a config, and a raw one is enough as neither transform refers to a colour
    // space.
    group->write(OCIO::Config::CreateRaw(), "Academy/ASC Common LUT Format", out);
    return out.str();
  } catch (const OCIO::Exception& e) {
    // Callers see a CommandError in place of the library's own exception type; exceptions of other
    // types pass through unchanged.
    throw CommandError(std::string("OpenColorIO could not write the LUT: ") + e.what());
  }
}

std::string lut_uniform_cube(const Lut& lut, unsigned k, Encoding encoding, const std::string& description) {
  // The constructor throws std::invalid_argument for a grid outside 2 to 17 points per axis, for
  // falling codes, or for planes of the wrong size.
  const LutLookup lookup(lut);
  const DisplayEncoder encoder(encoding, lut.display.peak);
  // Encoding comes after interpolation, so `lut` must hold linear values; one from encoded_lut()
  // would be encoded twice unless `encoding` is linear.
  auto encoded = [&](float v) {
    return encoding == Encoding::linear ? v : static_cast<float>(encoder.signal(v));
  };
  std::string text = cube_header(lut, description,
                                 ("input: 12-bit code / 4095 per channel; uniform " + std::to_string(k) +
                                  "^3 table resampled from the LUT (red fastest)"));
  text += "LUT_3D_SIZE " + std::to_string(k) + "\n";
  // Needs k of at least 2, as k - 1 is the divisor. With k = 33, point 16 sits at 4095 * 16 / 32 =
  // 2047.5: positions may fall between whole codes, which the lookup accepts.
  std::vector<float> code(k);
  for (unsigned i = 0; i < k; ++i)
    code[i] = static_cast<float>(kLargestGridCode) * static_cast<float>(i) / static_cast<float>(k - 1);
  for (unsigned b = 0; b < k; ++b)
    for (unsigned g = 0; g < k; ++g)
      for (unsigned r = 0; r < k; ++r) {
        float v[3];
        lookup.apply(code[r], code[g], code[b], v);
        append_triple(text, encoded(v[0]), encoded(v[1]), encoded(v[2]));
      }
  return text;
}

std::string lut_text(const Lut& lut, const std::string& description) {
  const size_t n = lut.display.grid_size;
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "# velmora 3D LUT: %s\n# display peak %.9g cd/m2, black %.9g cd/m2\n",
                description.c_str(), static_cast<double>(lut.display.peak), static_cast<double>(lut.display.black));
  text += line;
  text += "# lattice points R G B, red fastest: point r + N*g + N*N*b at grid codes (R[r], G[g], B[b])\n";
  text += "grid_size " + std::to_string(n) + "\nbit_depth " + std::to_string(lut.grid.bit_depth) + "\n";
  static const char* const kAxis[3] = {"grid_r", "grid_g", "grid_b"};
  // The axes may have different codes, so each gets its own line. No shaper is written here: a
  // reader has to find the cell from these codes itself.
  for (int c = 0; c < 3; ++c) {
    text += kAxis[c];
    for (size_t i = 0; i < n; ++i) text += " " + std::to_string(lut.grid.points[i][c]);
    text += "\n";
  }
  for (size_t i = 0; i < n * n * n; ++i) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", static_cast<double>(lut.planes[0][i]),
                  static_cast<double>(lut.planes[1][i]), static_cast<double>(lut.planes[2][i]));
    text += line;
  }
  return text;
}

namespace {

// Order matters: the first entry is what lut_format_of() falls back to, and lut_format_names()
// lists them in this sequence. An entry named "cube" has to stay, because cube_lut_format()
// dereferences its lookup without a test.
const LutFormat kLutFormats[] = {
    {"text", ".txt", lut_text},
    {"cube", ".cube", lut_resolve_cube},
    {"clf", ".clf", lut_clf},
};

}  // namespace

// The match is exact, case included. The pointer refers to the static table, so the caller must
// not free it.
const LutFormat* lut_format_named(const std::string& name) {
  for (const LutFormat& f : kLutFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const LutFormat& lut_format_of(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "out.d/lut" has no extension
  // and gets the text format.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return kLutFormats[0];
  std::string ext = path.substr(dot);
  // Lower-cased so that ".CUBE" matches too. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values other than EOF, which bytes beyond ASCII can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const LutFormat& f : kLutFormats)
    if (ext == f.extension) return f;
  return kLutFormats[0];
}

const LutFormat& cube_lut_format() { return *lut_format_named("cube"); }

const std::vector<std::string>& lut_format_names() {
  // Built once, on the first call, and kept for the life of the program, so the returned reference
  // stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const LutFormat& f : kLutFormats) n.push_back(f.name);
    return n;
  }();
  return names;
}

}  // namespace velmora_cli
