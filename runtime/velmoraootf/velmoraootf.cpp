/*
 * Exports the module's C entry points. The curve call checks its arguments, picks a curve in
 * double precision and has write_curve round it into the caller's record. Problems are reported
 * through the returned status, and nothing is kept between calls.
 */
#include "velmora/velmoraootf.h"

#include <cmath>

#include "metadata_curve.h"
#include "scene_curve.h"
#include "velmora/status.h"
#include "working_curve.h"

namespace {

using velmora::kInvalidArgument;

using velmoraootf::WorkingCurve;

WorkingCurve adjusted_curve(const HDR10PlusParsedMetaData& metadata, double display,
                            double scene) {
  // Decided first because the curve builders below require display < scene; a scene peak of 0 also
  // ends here.
  if (display >= scene) return velmoraootf::identity_curve();
  const double target = metadata.targeted_system_display_maximum_luminance;
  // A set flag with a target of 0 falls through to the scene curve, since the adaptation divides
  // by target.
  if (metadata.tone_mapping_flag[0] == 1 && target > 0.0) {
    return velmoraootf::adapt_metadata_curve(velmoraootf::read_metadata_curve(metadata), target,
                                             display, scene, velmoraootf::kLowestKeptLevel);
  }
  return velmoraootf::scene_curve(display, scene);
}

}  // namespace

extern "C" int32_t get_adjusted_curve_params(const HDR10PlusParsedMetaData* metadata,
                                             HDR10PlusCurveParams* curve, float display_peak,
                                             float scene_peak) {
  if (curve == nullptr) return kInvalidArgument;
  const bool usable = metadata != nullptr && std::isfinite(display_peak) && display_peak > 0.0f &&
                      std::isfinite(scene_peak) && scene_peak >= 0.0f;
  // The record is filled even on failure, so a caller that ignores the status still reads a
  // defined curve, the identity.
  if (!usable) {
    velmoraootf::write_curve(velmoraootf::identity_curve(), curve);
    return kInvalidArgument;
  }
  velmoraootf::write_curve(adjusted_curve(*metadata, display_peak, scene_peak), curve);
  return 0;
}

extern "C" int32_t get_version_ootf(int32_t* major, int32_t* minor) {
  if (major == nullptr || minor == nullptr) return kInvalidArgument;
  *major = VELMORAOOTF_VERSION_MAJOR;
  *minor = VELMORAOOTF_VERSION_MINOR;
  return 0;
}
