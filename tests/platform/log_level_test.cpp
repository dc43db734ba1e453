/*
 * Runs a table of texts through log_level_from_text: null, empty or out-of-range text must give 1,
 * while text that does not start with a number reads as 0 and is kept.
 */
#include <gtest/gtest.h>

#include "platform/logging.h"

namespace {

// The property's text converts like atoi(); only 0, 1 and 2 are taken.
TEST(LogLevelFromText, ConvertsAndRangeChecks) {
  const struct {
    const char* text;
    int32_t level;
  } cases[] = {
      {nullptr, 1}, {"", 1},      {"0", 0},   {"1", 1},     {"2", 2},     {" 2", 2},
      {"\t+2", 2},  {"2.5", 2},   {"02", 2},  {"3", 1},     {"-1", 1},    {"-0", 0},
      {"abc", 0},   {"x2", 0},    {"9", 1},   {"100", 1},   {"-2", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velmora::log_level_from_text(c.text), c.level) << (c.text ? c.text : "(null)");
}

}  // namespace
