/*
 * Splits a comma-separated list into peaks, keeping their order and any duplicates, and stops with
 * a usage error at the first bad item.
 */
#include "host/display_peaks.h"

#include <sstream>
#include <stdexcept>

#include "host/display.h"
#include "support/command.h"

namespace velmora_cli {

std::vector<float> parse_display_peaks(const std::string& list, float black, const std::string& option) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  // getline yields no item after a final comma, so "100," would pass as "100" without this.
  if (!list.empty() && list.back() == ',') items.push_back("");
  std::vector<float> peaks;
  for (const std::string& item : items) {
    size_t used = 0;
    float p = 0.0f;
    try {
      p = std::stof(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole item must be consumed: "100x" stops at 3 of 4 characters and is refused.
    if (used == 0 || used != item.size())
      throw UsageError(option + " " + list + ": each display peak must be a number" +
                         (item.empty() ? " (one is empty)" : " (not " + item + ")"));
    // The same display every other command takes.
    check_display(Display{p, black});
    peaks.push_back(p);
  }
  if (peaks.empty()) throw UsageError(option + ": name at least one display peak");
  return peaks;
}

}  // namespace velmora_cli
