// Bindings of the two run-time modules: the core module (quintar) and the
// OOTF module (velmoraootf). Exactly one Hdr10 exists, built at library load;
// its `valid` flag is the library's single ready switch.
//
// The class names are the system's own and say little of what they hold:
// Hdr10 binds libquintar.so (the colour core) and owns, as `eotf`, the
// HdrCustomEotf that binds libvelmoraootf.so (the tone-curve parameters).
#ifndef VELMORA_SRC_BINDINGS_MODULE_BINDINGS_H
#define VELMORA_SRC_BINDINGS_MODULE_BINDINGS_H

#include <cstdint>

#include "velmora/quintar.h"
#include "velmora/shared_module.h"
#include "velmora/velmoraootf.h"

namespace velmora {

// The majors this library was built against; a module of another major is
// refused at load.
inline constexpr int32_t kCoreMajor = QUINTAR_VERSION_MAJOR;
inline constexpr int32_t kOotfMajor = VELMORAOOTF_VERSION_MAJOR;

using InputGenFn = decltype(&::input_gen);
using Rgb2RgbConvFn = decltype(&::rgb2rgb_conv);
using St2084InverseFn = decltype(&::st2084_inverse_tf_plus);
using St2084ForwardFn = decltype(&::st2084_forward_tf);
using Rgb2YFn = decltype(&::rgb2y);
using VersionFn = decltype(&::get_revision_hdr_core);
using AdjustedCurveParamsFn = decltype(&::get_adjusted_curve_params);

}  // namespace velmora

// The OOTF module: resolves its two operations and checks its major.
class HdrCustomEotf : public HdrLib::SharedModule {
 public:
  HdrCustomEotf();

  velmora::AdjustedCurveParamsFn get_adjusted_curve_params = nullptr;
  velmora::VersionFn get_version_ootf = nullptr;
  bool valid = false;
};

// The core module with its OOTF binding. Members in binding order.
class Hdr10 : public HdrLib::SharedModule {
 public:
  Hdr10();

  velmora::InputGenFn input_gen = nullptr;
  velmora::Rgb2RgbConvFn rgb2rgb_conv = nullptr;
  velmora::St2084InverseFn st2084_inverse_tf_plus = nullptr;
  velmora::St2084ForwardFn st2084_forward_tf = nullptr;
  // Resolved and required; called by the enhanced picture only.
  velmora::Rgb2YFn rgb2y = nullptr;
  bool valid = false;
  HdrCustomEotf eotf;
  velmora::VersionFn get_revision_hdr_core = nullptr;
};

namespace velmora {
// The module binding object, constructed at library load.
extern Hdr10 g_hdr10;
}  // namespace velmora

#endif  // VELMORA_SRC_BINDINGS_MODULE_BINDINGS_H
