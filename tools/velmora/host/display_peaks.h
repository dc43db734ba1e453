// A list of display peaks from the command line ("100,400,1000"), for the
// commands that show several displays at once.
#ifndef VELMORA_TOOLS_HOST_DISPLAY_PEAKS_H
#define VELMORA_TOOLS_HOST_DISPLAY_PEAKS_H

#include <string>
#include <vector>

namespace velmora_cli {

// Each peak in cd/m2, checked as every command checks a display with
// `black`. Throws CommandError naming `option` for an item that is no
// number or an empty list.
std::vector<float> parse_display_peaks(const std::string& list, float black, const std::string& option);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_DISPLAY_PEAKS_H
