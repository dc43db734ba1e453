// Which grid the LUT entry designs, as "vendor.display.hdrgrid" asks:
// unset or "0" the custom grid (dense near the peak), "1" the accuracy grid
// (placed for the LUT's interpolation error). Read once at load by the
// library; the tool reads it the same way for its default.
#ifndef VELMORA_SRC_PLATFORM_GRID_DESIGN_PROPERTY_H
#define VELMORA_SRC_PLATFORM_GRID_DESIGN_PROPERTY_H

#include "platform/platform_property.h"

namespace velmora {

inline constexpr char kGridDesignProperty[] = "vendor.display.hdrgrid";

enum class GridDesign {
  custom,    // design_custom_grid() alone: the LUT of every earlier release
  accurate,  // design_accurate_grid() over it: same top code, other points
};
inline constexpr GridDesign kGridDesigns[] = {GridDesign::custom, GridDesign::accurate};

struct GridDesignSetting {
  GridDesign design = GridDesign::custom;
  bool present = false;    // the property is set (and not empty)
  bool malformed = false;  // set to something other than "0" or "1"
  char text[kPropertyValueMax] = {};  // its value, empty when absent
};

// The setting for the property's text (null: absent). Only "0" and "1"
// are understood, exactly; anything else is malformed and gives the custom
// grid.
GridDesignSetting grid_design_from_text(const char* text);

// Reads "vendor.display.hdrgrid" (the Android system property, or the
// environment variable of that name).
GridDesignSetting read_grid_design_property();

// "custom" or "accurate".
const char* grid_design_name(GridDesign design);

}  // namespace velmora

#endif  // VELMORA_SRC_PLATFORM_GRID_DESIGN_PROPERTY_H
