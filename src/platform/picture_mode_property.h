// Which picture the LUT entry makes, as "vendor.display.hdrmode" asks:
// unset, empty or "0" the picture of every earlier release, "1" the
// enhanced picture (hues kept, highlights rolled off, contradictory
// statistics set aside). Read once at load by the library; the tool reads
// it the same way for its default.
#ifndef VELMORA_SRC_PLATFORM_PICTURE_MODE_PROPERTY_H
#define VELMORA_SRC_PLATFORM_PICTURE_MODE_PROPERTY_H

#include "platform/grid_design_property.h"
#include "platform/platform_property.h"

namespace velmora {

inline constexpr char kPictureModeProperty[] = "vendor.display.hdrmode";

enum class PictureMode {
  standard,  // the per-point steps every earlier release runs
  enhanced,  // the hue-keeping steps of pipeline/enhanced_steps.h
};
inline constexpr PictureMode kPictureModes[] = {PictureMode::standard, PictureMode::enhanced};

struct PictureModeSetting {
  PictureMode mode = PictureMode::standard;
  bool malformed = false;             // set to something other than "0" or "1"
  char text[kPropertyValueMax] = {};  // its value, empty when absent
};

// The setting for the property's text (null: absent). Only "0" and "1"
// are understood, exactly; anything else is malformed and gives the
// standard picture.
PictureModeSetting picture_mode_from_text(const char* text);

// Reads "vendor.display.hdrmode" (the Android system property, or the
// environment variable of that name).
PictureModeSetting read_picture_mode_property();

// The grid the entry designs in `mode`: the one "vendor.display.hdrgrid"
// names when it is "0" or "1", else the mode's own (the custom grid for
// the standard picture, the accuracy grid for the enhanced one).
GridDesign grid_design_for(const GridDesignSetting& setting, PictureMode mode);

// "standard" or "enhanced": the names the tool's --mode takes.
const char* picture_mode_name(PictureMode mode);

}  // namespace velmora

#endif  // VELMORA_SRC_PLATFORM_PICTURE_MODE_PROPERTY_H
