// Built without type information, like the SharedModule it holds.
#include "host/frame_modules.h"

#include "velmora/shared_module.h"

namespace velmora_cli {

// Every pointer in `m` is assigned before anything is tested, so a failed call can leave it partly
// filled: use `m` only when the result is null. Otherwise the result names the library at fault,
// the core one first when both fail.
const char* bind_frame_modules(velmora::FrameModules* m) {
  // Kept open for the process: the library holds the same modules.
  static HdrLib::SharedModule core("quintar");
  static HdrLib::SharedModule ootf("velmoraootf");
  // The cast takes its type from the field, so the compiler cannot notice a field whose signature
  // differs from the module's function.
  m->linearise = reinterpret_cast<decltype(m->linearise)>(core.GetProc("st2084_inverse_tf_plus"));
  m->forward_pq = reinterpret_cast<decltype(m->forward_pq)>(core.GetProc("st2084_forward_tf"));
  m->generate_lattice = reinterpret_cast<decltype(m->generate_lattice)>(core.GetProc("input_gen"));
  m->convert_gamut = reinterpret_cast<decltype(m->convert_gamut)>(core.GetProc("rgb2rgb_conv"));
  m->luminance = reinterpret_cast<decltype(m->luminance)>(core.GetProc("rgb2y"));
  m->adjusted_curve_params =
      reinterpret_cast<decltype(m->adjusted_curve_params)>(ootf.GetProc("get_adjusted_curve_params"));
  if (!core.Loaded() || m->linearise == nullptr || m->forward_pq == nullptr || m->generate_lattice == nullptr ||
      m->convert_gamut == nullptr || m->luminance == nullptr)
    return "libquintar.so";
  if (!ootf.Loaded() || m->adjusted_curve_params == nullptr) return "libvelmoraootf.so";
  return nullptr;
}

}  // namespace velmora_cli
