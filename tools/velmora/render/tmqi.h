// The tone-mapped image quality index (Yeganeh and Wang, IEEE Trans. Image
// Processing 22(2), 2013): structural fidelity of a tone-mapped picture to
// its HDR source over five scales, and the statistical naturalness of the
// tone-mapped picture alone, combined into one figure, with the paper's
// constants.
#ifndef VELMORA_TOOLS_RENDER_TMQI_H
#define VELMORA_TOOLS_RENDER_TMQI_H

#include <vector>

namespace velmora_cli {

struct TmqiFigures {
  double quality = 0.0;      // Q, 0 to 1
  double structure = 0.0;    // S
  double naturalness = 0.0;  // N
};

// `source` and `picture` are luminances row by row, `width` x `height`, in
// cd/m2; `display_peak` the picture's white. The source is scaled
// linearly from its least to its largest value onto [0, 2^32 - 1], the
// picture coded as 255 (Y / peak)^(1 / 2.2), as the paper's measurements
// take them. Pictures smaller than the 11 x 11 window give zeros.
TmqiFigures tmqi(const std::vector<float>& source, const std::vector<float>& picture, int width, int height,
                 double display_peak);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_TMQI_H
