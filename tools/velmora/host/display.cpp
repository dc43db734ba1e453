/*
 * Turns command-line options into a Display, checks it and fills the library's host record from
 * it. add_display_options binds the options to the caller's Display, and display_in_mode settles
 * the grid design once parsing ends. Judging peak and black is a separate step, check_display,
 * which the option setup does not run. The defaults for mode and grid design come from platform
 * properties, each read once per process.
 */
#include "host/display.h"

#include <cmath>
#include <cstring>
#include <map>

#include "support/command.h"
#include "support/number_text.h"

namespace velmora_cli {

velmora::PictureMode library_picture_mode() {
  // The static keeps the first reading, so a property changed while the process runs has no effect
  // here.
  static const velmora::PictureMode mode = velmora::read_picture_mode_property().mode;
  return mode;
}

velmora::GridDesign default_grid_design(velmora::PictureMode mode) {
  // Only the property's setting is kept; the design is worked out on each call, as it may differ
  // from mode to mode.
  static const velmora::GridDesignSetting setting = velmora::read_grid_design_property();
  return velmora::grid_design_for(setting, mode);
}

velmora::GridDesign library_grid_design() { return default_grid_design(library_picture_mode()); }

namespace {

std::map<std::string, velmora::GridDesign> grid_designs_by_name() {
  std::map<std::string, velmora::GridDesign> names;
  for (velmora::GridDesign d : velmora::kGridDesigns) names.emplace(velmora::grid_design_name(d), d);
  return names;
}

std::map<std::string, velmora::PictureMode> picture_modes_by_name() {
  std::map<std::string, velmora::PictureMode> names;
  for (velmora::PictureMode m : velmora::kPictureModes) names.emplace(velmora::picture_mode_name(m), m);
  return names;
}

}  // namespace

velmora::PictureMode picture_mode_named(const std::string& name) {
  for (velmora::PictureMode m : velmora::kPictureModes)
    if (name == velmora::picture_mode_name(m)) return m;
  // The names in this message are written out by hand, while the loop follows kPictureModes: a new
  // mode needs both.
  throw UsageError("--mode " + name + ": the picture modes are standard and enhanced");
}

velmora::GridDesign grid_design_named(const std::string& name) {
  for (velmora::GridDesign d : velmora::kGridDesigns)
    if (name == velmora::grid_design_name(d)) return d;
  throw UsageError("--grid-design " + name + ": the grid designs are custom and accurate");
}

void check_display(const Display& d) {
  // The isfinite test is needed for NaN, which would pass both range comparisons because each is
  // false for it.
  if (!std::isfinite(d.peak) || d.peak < kLowestPeak || d.peak > kHighestPeak)
    throw UsageError("--peak " + number_text(d.peak) + ": the display's peak luminance must be from " +
                       number_text(kLowestPeak) + " to " + number_text(kHighestPeak) + " cd/m2");
  // Black equal to the peak is refused as well, so a display that passes has some range between
  // the two.
  if (!std::isfinite(d.black) || d.black < 0.0f || d.black >= d.peak)
    throw UsageError("--black " + number_text(d.black) +
                       ": the display's black level must be at least 0 and below its peak");
}

void add_grid_design_option(CLI::App& sub, velmora::GridDesign& design) {
  sub.add_option("--grid-design", design,
                 "The LUT's grid: custom (dense near the peak, the library's default) or accurate (placed for "
                 "the interpolation's error); default: what vendor.display.hdrgrid says")
      ->transform(CLI::CheckedTransformer(grid_designs_by_name()));
}

Display display_in_mode(const Display& display, velmora::PictureMode mode) {
  Display d = display;
  d.mode = mode;
  // A design named on the command line survives a change of mode; otherwise the one held for the
  // previous mode is replaced.
  if (!display.grid_design_given) d.grid_design = default_grid_design(mode);
  return d;
}

CLI::Option* add_picture_mode_option(CLI::App& sub, velmora::PictureMode& mode) {
  return sub
      .add_option("--mode", mode,
                  "The picture: standard (the library's default steps) or enhanced (hues kept, highlights rolled off, "
                  "contradictory statistics set aside); default: what vendor.display.hdrmode says")
      ->transform(CLI::CheckedTransformer(picture_modes_by_name()));
}

void add_display_options(CLI::App& sub, Display& display) {
  // An empty value would read as 0: a usage error, not a display.
  const CLI::Validator a_number(
      [](std::string& v) { return v.empty() ? std::string("a number is needed") : std::string(); }, "NUMBER");
  // The validator refuses only empty text; the range given in the help is enforced by
  // check_display.
  sub.add_option("--peak", display.peak, "The display's peak luminance, cd/m2 (1 to 10000)")
      ->required()
      ->check(a_number);
  sub.add_option("--black", display.black, "The display's black level, cd/m2 (at least 0, below the peak)")
      ->check(a_number)
      ->default_val(0.0f);
  sub.add_option("--grid", display.grid_size, "LUT points per axis, 2 to 17")->default_val(17)->check(CLI::Range(2, 17));
  add_grid_design_option(sub, display.grid_design);
  add_picture_mode_option(sub, display.mode);
  CLI::Option* design = sub.get_option("--grid-design");
  // Runs after the subcommand's options are parsed, so --mode and --grid-design may come in either
  // order. The callback holds `display` by reference, so the caller's object must still exist when
  // parsing happens.
  sub.parse_complete_callback([&display, design] {
    display.grid_design_given = design->count() > 0;
    display = display_in_mode(display, display.mode);
  });
}

TMParams_perCase host_params(const Display& display) {
  TMParams_perCase params;
  std::memset(&params, 0, sizeof params);
  params.max_luminance = display.peak;
  params.min_luminance = display.black;
  // The option's range of 2 to 17 fits in 8 bits. Mode and grid design are not part of this
  // record.
  params.grid_size = static_cast<uint8_t>(display.grid_size);
  return params;
}

}  // namespace velmora_cli
