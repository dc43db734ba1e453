#include <gtest/gtest.h>

#include "platform/picture_mode_property.h"

namespace {

using velmora::GridDesign;
using velmora::PictureMode;

// Only "0" and "1" are understood, exactly; anything else is malformed and
// keeps the standard picture. Absent and empty are the same: not set.
TEST(PictureModeFromText, UnderstandsZeroAndOneOnly) {
  const struct {
    const char* text;
    PictureMode mode;
    bool malformed;
  } cases[] = {
      {nullptr, PictureMode::standard, false}, {"", PictureMode::standard, false},
      {"0", PictureMode::standard, false},     {"1", PictureMode::enhanced, false},
      {"2", PictureMode::standard, true},      {"01", PictureMode::standard, true},
      {" 1", PictureMode::standard, true},     {"1\n", PictureMode::standard, true},
      {"enhanced", PictureMode::standard, true},
  };
  for (const auto& c : cases) {
    const auto s = velmora::picture_mode_from_text(c.text);
    const char* name = c.text ? c.text : "(null)";
    EXPECT_EQ(s.mode, c.mode) << name;
    EXPECT_EQ(s.malformed, c.malformed) << name;
    EXPECT_STREQ(s.text, c.text ? c.text : "") << name;
  }
}

// The grid property wins when it says 0 or 1; otherwise the mode's own.
TEST(GridDesignFor, PropertyWinsElseTheModesOwn) {
  const struct {
    const char* grid;
    PictureMode mode;
    GridDesign design;
  } cases[] = {
      {nullptr, PictureMode::standard, GridDesign::custom}, {nullptr, PictureMode::enhanced, GridDesign::accurate},
      {"0", PictureMode::enhanced, GridDesign::custom},     {"1", PictureMode::standard, GridDesign::accurate},
      {"x", PictureMode::enhanced, GridDesign::accurate},   {"x", PictureMode::standard, GridDesign::custom},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velmora::grid_design_for(velmora::grid_design_from_text(c.grid), c.mode), c.design)
        << (c.grid ? c.grid : "(null)") << " " << velmora::picture_mode_name(c.mode);
}

}  // namespace
