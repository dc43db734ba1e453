// The report's HTML page: one file that needs nothing else (its pictures
// are data URIs, its style inline, no script), drawn from the same content
// the report writes as JSON, so the two never disagree.
#ifndef VELMORA_TOOLS_COMMANDS_REPORT_PAGE_H
#define VELMORA_TOOLS_COMMANDS_REPORT_PAGE_H

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora_cli {

struct ReportImages {
  std::string metadata_chart;       // SVG; empty when no frame has metadata
  std::vector<std::string> curves;  // SVG, per tone-curve scene and mode, in that order
  // Per scene, its first frame's JPEG thumbnails, per display peak and
  // mode in that order; empty without pictures.
  std::vector<std::vector<std::string>> thumbnails;
};

// Writes the page of `content` (as the report's JSON holds it).
void write_report_page(std::ostream& out, const nlohmann::ordered_json& content, const ReportImages& images);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_REPORT_PAGE_H
