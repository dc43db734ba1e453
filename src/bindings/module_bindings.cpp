/*
 * Binds two shared modules by symbol name and accepts each only when its lookups succeed and it
 * reports the expected major version. Constructing Hdr10 constructs its eotf member too, so the
 * OOTF module's outcome is known before the Hdr10 constructor body runs, and a failure in either
 * module leaves Hdr10::valid false. Pointers that did resolve stay set after a refusal, so
 * readiness is read from valid, not from them.
 */
#include "bindings/module_bindings.h"

#include "platform/logging.h"

namespace {

template <typename Fn>
Fn resolve(HdrLib::SharedModule& module, const char* symbol) {
  // The cast checks nothing: Fn must match the signature the module exports under this name.
  return reinterpret_cast<Fn>(module.GetProc(symbol));
}

}  // namespace

HdrCustomEotf::HdrCustomEotf() : HdrLib::SharedModule("velmoraootf") {
  get_adjusted_curve_params =
      resolve<velmora::AdjustedCurveParamsFn>(*this, "get_adjusted_curve_params");
  get_version_ootf = resolve<velmora::VersionFn>(*this, "get_version_ootf");
  valid = true;
  if (get_adjusted_curve_params == nullptr || get_version_ootf == nullptr) {
    valid = false;
    return;
  }
  int32_t major = 0;
  int32_t minor = 0;
  if (get_version_ootf(&major, &minor) == 0 && major == velmora::kOotfMajor) return;
  VLOG_ERROR("HdrCustomEotf", "invalid major number velmoraeoft major %d minor %d exp %d", major,
             minor, velmora::kOotfMajor);
  valid = false;
}

// The core operations are resolved in the member initialisers so that they
// are in place before `eotf`, a later member, loads the OOTF module.
Hdr10::Hdr10()
    : HdrLib::SharedModule("quintar"),
      input_gen(resolve<velmora::InputGenFn>(*this, "input_gen")),
      rgb2rgb_conv(resolve<velmora::Rgb2RgbConvFn>(*this, "rgb2rgb_conv")),
      st2084_inverse_tf_plus(resolve<velmora::St2084InverseFn>(*this, "st2084_inverse_tf_plus")),
      st2084_forward_tf(resolve<velmora::St2084ForwardFn>(*this, "st2084_forward_tf")),
      rgb2y(resolve<velmora::Rgb2YFn>(*this, "rgb2y")),
      valid(true),
      eotf() {
  get_revision_hdr_core = resolve<velmora::VersionFn>(*this, "get_revision_hdr_core");
  if (input_gen == nullptr || rgb2rgb_conv == nullptr || st2084_inverse_tf_plus == nullptr ||
      st2084_forward_tf == nullptr || rgb2y == nullptr || !eotf.valid) {
    // No return here, so the revision is still queried and a mismatch logged even when an
    // operation is missing.
    valid = false;
  }
  if (get_revision_hdr_core == nullptr) {
    valid = false;
    return;
  }
  int32_t major = 0;
  int32_t minor = 0;
  // A match returns without touching valid, so a false set above survives.
  if (get_revision_hdr_core(&major, &minor) == 0 && major == velmora::kCoreMajor) return;
  VLOG_ERROR("Hdr10", "mismatch in hdrcore version major %d minor %d exp %d", major, minor,
             velmora::kCoreMajor);
  valid = false;
}
