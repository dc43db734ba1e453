// The numbers of the metadata chart, gathered frame by frame from an
// input: what `plot metadata` draws and `report` shows. With a bound on
// the points, neighbouring frames are merged as the input grows, so that
// a film of any length takes the same memory and draws as many points.
#ifndef VELMORA_TOOLS_PLOT_METADATA_FIGURE_H
#define VELMORA_TOOLS_PLOT_METADATA_FIGURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/frame_stream.h"
#include "media/presentation_window.h"
#include "plot/metadata_chart.h"

namespace velmora_cli {

class MetadataFigureSink : public velmora_media::FrameSink {
 public:
  // `most_points`: once the figure would hold more, every two points
  // become one (maxSCL the larger, the average and the percentiles the
  // mean of the frames they stand for).
  explicit MetadataFigureSink(MetadataFigure& figure, size_t most_points = SIZE_MAX)
      : figure_(figure), most_points_(most_points < 2 ? 2 : most_points) {}
  void frame(const velmora_media::StreamFrame& f) override;
  size_t with_metadata = 0;
  uint32_t scenes() const { return scenes_.count(); }

 private:
  void halve();

  MetadataFigure& figure_;
  size_t most_points_;
  std::vector<size_t> merged_;  // frames in each point
  PayloadDecoder decoder_;
  SceneCounter scenes_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_METADATA_FIGURE_H
