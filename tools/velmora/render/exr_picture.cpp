/*
 * Builds an OpenEXR file in memory: it describes the colour space in the header, converts the
 * interleaved floats to half-float pixels, writes them to a string stream and returns the bytes.
 */
#include "render/exr_picture.h"

#include <ImfChromaticitiesAttribute.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStdIO.h>

#include <vector>

#include "support/command.h"

namespace velmora_cli {

std::string exr_picture(const float* light, int width, int height, float peak_cd_m2) {
  try {
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    // Display P3: the P3 primaries with the D65 white.
    Imf::addChromaticities(header, Imf::Chromaticities(Imath::V2f(0.680f, 0.320f), Imath::V2f(0.265f, 0.690f),
                                                       Imath::V2f(0.150f, 0.060f), Imath::V2f(0.3127f, 0.3290f)));
    Imf::addWhiteLuminance(header, peak_cd_m2);
    std::vector<Imf::Rgba> pixels(static_cast<size_t>(width) * height);
    // Rgba demands an alpha, but WRITE_RGB keeps it out of the file.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = Imf::Rgba(light[3 * i], light[3 * i + 1], light[3 * i + 2], 1.0f);
    Imf::StdOSStream stream;
    {
      // The file is complete (its offset table written) once it closes.
      Imf::RgbaOutputFile file(stream, header, Imf::WRITE_RGB);
      // The strides are in pixels: 1 across, a full width down. The file keeps only the pointer,
      // so the pixels must live until writePixels has run.
      file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(width));
      file.writePixels(height);
    }
    return stream.str();
  } catch (const std::exception& e) {
    // Callers see one error type, whether the library or an allocation failed.
    throw CommandError(std::string("OpenEXR could not write the picture: ") + e.what());
  }
}

}  // namespace velmora_cli
