/*
 * Turns the property's text into a grid choice by exact string comparison, so "01" is malformed
 * and leaves the default custom design.
 */
#include "platform/grid_design_property.h"

#include <cstring>

namespace velmora {

GridDesignSetting grid_design_from_text(const char* text) {
  GridDesignSetting s;
  if (text == nullptr || text[0] == '\0') return s;
  s.present = true;
  // strncpy adds no terminator when it cuts, so the last byte stays the 0 the initialiser gave it.
  std::strncpy(s.text, text, sizeof s.text - 1);
  if (std::strcmp(text, "1") == 0)
    s.design = GridDesign::accurate;
  else if (std::strcmp(text, "0") != 0)
    s.malformed = true;
  return s;
}

GridDesignSetting read_grid_design_property() {
  char value[kPropertyValueMax];
  if (!read_platform_property(kGridDesignProperty, value)) return grid_design_from_text(nullptr);
  return grid_design_from_text(value);
}

const char* grid_design_name(GridDesign design) {
  return design == GridDesign::accurate ? "accurate" : "custom";
}

}  // namespace velmora
