/*
 * Feeds texts straight to grid_design_from_text and checks the design, the two status flags and
 * the text it reports, without touching the process environment.
 */
#include <gtest/gtest.h>

#include "platform/grid_design_property.h"

namespace {

using velmora::GridDesign;

// Only "0" and "1" are understood, exactly; anything else is malformed and
// keeps the custom grid. Absent and empty are the same: not set.
TEST(GridDesignFromText, UnderstandsZeroAndOneOnly) {
  const struct {
    const char* text;
    GridDesign design;
    bool present, malformed;
  } cases[] = {
      {nullptr, GridDesign::custom, false, false},  {"", GridDesign::custom, false, false},
      {"0", GridDesign::custom, true, false},       {"1", GridDesign::accurate, true, false},
      {"2", GridDesign::custom, true, true},        {"01", GridDesign::custom, true, true},
      {" 1", GridDesign::custom, true, true},       {"1 ", GridDesign::custom, true, true},
      {"1\n", GridDesign::custom, true, true},      {"-1", GridDesign::custom, true, true},
      {"accurate", GridDesign::custom, true, true}, {"true", GridDesign::custom, true, true},
  };
  // A malformed text still counts as present, which tells "2" apart from an unset property
  // although both give the custom grid.
  for (const auto& c : cases) {
    const auto s = velmora::grid_design_from_text(c.text);
    const char* name = c.text ? c.text : "(null)";
    EXPECT_EQ(s.design, c.design) << name;
    EXPECT_EQ(s.present, c.present) << name;
    EXPECT_EQ(s.malformed, c.malformed) << name;
    // EXPECT_STREQ treats a null pointer and "" as different, so null input must come back as an
    // empty string. Refused text must come back unchanged, blanks and newline included.
    EXPECT_STREQ(s.text, c.text ? c.text : "") << name;
  }
}

}  // namespace
