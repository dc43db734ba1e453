/*
 * Maps the mode property's text to a picture mode by exact comparison, then lets that mode supply
 * the grid design wherever the grid property gives no usable answer.
 */
#include "platform/picture_mode_property.h"

#include <cstring>

namespace velmora {

PictureModeSetting picture_mode_from_text(const char* text) {
  PictureModeSetting s;
  if (text == nullptr || text[0] == '\0') return s;
  std::strncpy(s.text, text, sizeof s.text - 1);
  if (std::strcmp(text, "1") == 0)
    s.mode = PictureMode::enhanced;
  else if (std::strcmp(text, "0") != 0)
    s.malformed = true;
  return s;
}

PictureModeSetting read_picture_mode_property() {
  char value[kPropertyValueMax];
  if (!read_platform_property(kPictureModeProperty, value)) return picture_mode_from_text(nullptr);
  return picture_mode_from_text(value);
}

GridDesign grid_design_for(const GridDesignSetting& setting, PictureMode mode) {
  // An absent or malformed setting also holds the custom design, so the flags decide: with the
  // enhanced picture, "0" gives custom, but "2" gives accurate.
  if (setting.present && !setting.malformed) return setting.design;
  return mode == PictureMode::enhanced ? GridDesign::accurate : GridDesign::custom;
}

const char* picture_mode_name(PictureMode mode) { return mode == PictureMode::enhanced ? "enhanced" : "standard"; }

}  // namespace velmora
