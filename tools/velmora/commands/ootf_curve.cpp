/*
 * Finds get_adjusted_curve_params by name in the velmoraootf module, casts it to the signature
 * declared here and lets it fill the caller's curve; when either is missing, the curve is left as
 * it was.
 */
#include "commands/ootf_curve.h"

#include "velmora/shared_module.h"

namespace velmora_cli {

bool ootf_curve_params(const HDR10PlusParsedMetaData& record, HDR10PlusCurveParams* curve, float display_peak_cd_m2,
                       float scene_peak_cd_m2) {
  HdrLib::SharedModule ootf("velmoraootf");
  using CurveParamsFn = int (*)(const HDR10PlusParsedMetaData*, HDR10PlusCurveParams*, float, float);
  const auto get_curve = reinterpret_cast<CurveParamsFn>(ootf.GetProc("get_adjusted_curve_params"));
  if (!ootf.Loaded() || get_curve == nullptr) return false;
  get_curve(&record, curve, display_peak_cd_m2, scene_peak_cd_m2);
  return true;
}

}  // namespace velmora_cli
