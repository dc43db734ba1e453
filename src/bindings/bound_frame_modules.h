// The frame plan's module operations as the library bound them at load.
#ifndef VELMORA_SRC_BINDINGS_BOUND_FRAME_MODULES_H
#define VELMORA_SRC_BINDINGS_BOUND_FRAME_MODULES_H

#include "bindings/module_bindings.h"
#include "pipeline/frame_plan.h"

namespace velmora {

inline FrameModules bound_frame_modules() {
  FrameModules modules{};
  modules.linearise = g_hdr10.st2084_inverse_tf_plus;
  modules.forward_pq = g_hdr10.st2084_forward_tf;
  modules.generate_lattice = g_hdr10.input_gen;
  modules.convert_gamut = g_hdr10.rgb2rgb_conv;
  modules.luminance = g_hdr10.rgb2y;
  modules.adjusted_curve_params = g_hdr10.eotf.get_adjusted_curve_params;
  return modules;
}

}  // namespace velmora

#endif  // VELMORA_SRC_BINDINGS_BOUND_FRAME_MODULES_H
