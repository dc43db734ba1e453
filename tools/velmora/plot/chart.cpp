/*
 * Draws a chart on a cairo surface: an RGB image for PNG, or a stream gathered in a string for
 * SVG. The constructor paints the background and title; the drawing methods then map values
 * through Axis::fraction() to pixels and paint at once, so later calls lie over earlier ones.
 * Vertical markers leave their positions behind, horizontal markers and dots their label boxes,
 * and later labels are placed by these, so the order of calls affects the layout. finish() gives
 * up the cairo context, so it comes last and runs once.
 */
#include "plot/chart.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "support/command.h"
#include "host/pq_curve.h"
#include "support/utf8_text.h"

namespace velmora_cli {

namespace {

// Luminance ticks on a PQ axis: the levels display engineers talk in.
constexpr double kLuminanceTicks[] = {0.0, 0.1, 1.0, 10.0, 100.0, 400.0, 1000.0, 4000.0, 10000.0};
constexpr double kMargin[4] = {84.0, 30.0, 64.0, 62.0};  // left, right, top, bottom
constexpr Colour kInk{0.15, 0.15, 0.15};
constexpr double kLabelSize = 13.0;

// cairo hands its output over in pieces; `closure` is the std::string that gathers them and must
// live as long as cairo may write.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// 1, 2 or 5 times a power of ten, so that the range holds at most 10 steps.
double linear_tick_step(double range) {
  // Written as a negation so that NaN is caught too, along with zero and negative ranges, before
  // log10 sees them.
  if (!(range > 0.0)) return 1.0;
  // For a range of 240 the base is 10: steps of 10 and 20 would give 24 and 12 of them, 50 gives
  // 4.8, so 50 it is. A range of 3 would get 0.5, which is raised to 1.
  const double base = std::pow(10.0, std::floor(std::log10(range / 10.0)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (range / (m * base) <= 10.0) return std::max(1.0, m * base);
  return std::max(1.0, 10.0 * base);
}

std::string tick_label(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", v == 0.0 ? 0.0 : v);  // never "-0"
  return s;
}

}  // namespace

// The surface is only borrowed: the caller destroys it, also when this throws.
std::string encoded_png(cairo_surface_t* surface) {
  std::string bytes;
  cairo_surface_flush(surface);
  // An error from earlier drawing stays on the surface, so it is caught here before anything is
  // encoded.
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, append_to_string, &bytes);
  if (status != CAIRO_STATUS_SUCCESS) throw CommandError(std::string("cannot draw: ") + cairo_status_to_string(status));
  return bytes;
}

std::optional<ChartFormat> chart_format_of(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "out.d/chart" has no
  // extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return ChartFormat::png;
  if (ext == "svg") return ChartFormat::svg;
  return std::nullopt;
}

// Not clamped: a value beyond the ends gives less than 0 or more than 1, which line() and band()
// cut off by clipping. `low` and `high` must differ, since their distance is the divisor.
double Axis::fraction(double value) const {
  if (scale == Scale::pq_luminance) {
    const double lo = pq_signal(low), hi = pq_signal(high);
    return (pq_signal(value) - lo) / (hi - lo);
  }
  return (value - low) / (high - low);
}

struct Chart::Surface {
  std::string svg;  // the SVG stream as cairo writes it
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Destroying an SVG surface may still write to `svg`; members go only after this body, so the
  // string is still there.
  ~Surface() {
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

Chart::Chart(ChartFormat format, int width, int height, const std::string& title, Axis x, Axis y)
    : format_(format), width_(width), height_(height), x_(std::move(x)), y_(std::move(y)),
      left_(kMargin[0]), right_(width - kMargin[1]), top_(kMargin[2]), bottom_(height - kMargin[3]),
      surface_(std::make_unique<Surface>()) {
  Surface& s = *surface_;
  // cairo keeps the pointer to s.svg. It stays valid because Surface is on the heap and a Chart
  // cannot be copied.
  s.surface = format == ChartFormat::png
                  ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)
                  : cairo_svg_surface_create_for_stream(append_to_string, &s.svg, width, height);
  s.cr = cairo_create(s.surface);
  // A context made on a failed surface carries that error, so one check covers both calls. When
  // this throws, surface_ is already built and its destructor frees the two.
  if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS)
    throw CommandError(std::string("cannot draw: ") + cairo_status_to_string(cairo_status(s.cr)));
  cairo_select_font_face(s.cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(s.cr, 1.0, 1.0, 1.0);
  cairo_paint(s.cr);
  cairo_set_source_rgb(s.cr, kInk.r, kInk.g, kInk.b);
  text(width / 2.0, 22.0, title, 15.0, 0.5);
}

Chart::~Chart() = default;

double Chart::x_pixel(double x) const { return left_ + x_.fraction(x) * (right_ - left_); }
// Pixels count downwards, so y is taken up from bottom_: in a chart 640 high the area runs from 64
// to 578, and a fraction of 0.25 lands at 578 - 0.25 * 514 = 449.5.
double Chart::y_pixel(double y) const { return bottom_ - y_.fraction(y) * (bottom_ - top_); }

// `align` is the share of the text's width left of x: 0 starts there, 0.5 centres, 1 ends there; y
// is the baseline. The colour is the context's current source, and the font size stays set
// afterwards.
void Chart::text(double x, double y, const std::string& s, double size, double align) {
  cairo_t* cr = surface_->cr;
  cairo_set_font_size(cr, size);
  // cairo takes UTF-8 only (and SVG is XML): a file name may not be.
  const std::string shown = with_valid_utf8(s);
  cairo_text_extents_t e;
  cairo_text_extents(cr, shown.c_str(), &e);
  cairo_move_to(cr, x - align * e.x_advance, y);
  cairo_show_text(cr, shown.c_str());
}

double Chart::text_width(const std::string& s, double size) {
  cairo_t* cr = surface_->cr;
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, with_valid_utf8(s).c_str(), &e);
  return e.x_advance;
}

void Chart::line(const Points& points, Colour colour, double width) {
  if (points.empty()) return;
  cairo_t* cr = surface_->cr;
  // The clip holds until the restore; left on, it would cut the ticks, labels and legend, which
  // lie outside the plotting area.
  cairo_save(cr);
  cairo_rectangle(cr, left_, top_, right_ - left_, bottom_ - top_);
  cairo_clip(cr);
  cairo_move_to(cr, x_pixel(points[0].first), y_pixel(points[0].second));
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, x_pixel(points[i].first), y_pixel(points[i].second));
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The path runs along `high` to the right and back along `low`, so it encloses the area without
// crossing itself. The three vectors must be equally long: they are read by the index of `x` and
// by their own back().
void Chart::band(const std::vector<double>& x, const std::vector<double>& low, const std::vector<double>& high,
                 Colour colour, double opacity) {
  if (x.empty()) return;
  cairo_t* cr = surface_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, left_, top_, right_ - left_, bottom_ - top_);
  cairo_clip(cr);
  // A band over one x value still gets a visible width.
  const double pad = x.size() == 1 ? 0.4 : 0.0;
  cairo_move_to(cr, x_pixel(x[0] - pad), y_pixel(high[0]));
  for (size_t i = 0; i < x.size(); ++i) cairo_line_to(cr, x_pixel(x[i]), y_pixel(high[i]));
  cairo_line_to(cr, x_pixel(x.back() + pad), y_pixel(high.back()));
  cairo_line_to(cr, x_pixel(x.back() + pad), y_pixel(low.back()));
  for (size_t i = x.size(); i-- > 0;) cairo_line_to(cr, x_pixel(x[i]), y_pixel(low[i]));
  cairo_line_to(cr, x_pixel(x[0] - pad), y_pixel(low[0]));
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, opacity);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Chart::vertical_marker(double x, Colour colour, const std::string& label) {
  cairo_t* cr = surface_->cr;
  // A line one pixel wide centred on a half pixel fills one column; on a whole number it would be
  // spread faintly over two.
  const double px = std::round(x_pixel(x)) + 0.5;
  cairo_save(cr);
  const double dash[] = {5.0, 4.0};
  cairo_set_dash(cr, dash, 2, 0.0);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_move_to(cr, px, top_);
  cairo_line_to(cr, px, bottom_);
  cairo_stroke(cr);
  // horizontal_marker() looks here to place its label, so it avoids only the vertical markers
  // drawn before it.
  vertical_lines_.push_back(px);
  // At the foot of the line, clear of the display peaks' labels at the top;
  // right of it, or left of it where the plot's edge would cut it off.
  if (!label.empty()) {
    cairo_set_font_size(cr, 11.0);
    cairo_text_extents_t e;
    cairo_text_extents(cr, with_valid_utf8(label).c_str(), &e);
    // In a chart 1200 wide right_ is 1170: a label of 50 at px 1120.5 would reach 1174.5, so it
    // ends at 1116.5 instead.
    const bool room = px + 4.0 + e.x_advance < right_;
    text(room ? px + 4.0 : px - 4.0, bottom_ - 8.0, label, 11.0, room ? 0.0 : 1.0);
  }
  cairo_restore(cr);
}

void Chart::horizontal_marker(double y, Colour colour, const std::string& label) {
  cairo_t* cr = surface_->cr;
  const double py = std::round(y_pixel(y)) + 0.5;
  cairo_save(cr);
  const double dash[] = {5.0, 4.0};
  cairo_set_dash(cr, dash, 2, 0.0);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_move_to(cr, left_, py);
  cairo_line_to(cr, right_, py);
  cairo_stroke(cr);
  // Below the line at its left end, where every curve is still dark (far
  // below any display's peak) and the legend is above the plot; at the
  // right end where a vertical marker runs through that place.
  if (!label.empty()) {
    const double width = text_width(label, 11.0);
    auto crossed = [this](double x0, double x1) {
      for (double line_x : vertical_lines_)
        if (line_x > x0 - 2.0 && line_x < x1 + 2.0) return true;
      return false;
    };
    double x0 = left_ + 4.0;
    // A label 60 wide starts at 88 and ends at 148; a vertical marker at 120.5 sends it to the
    // right end, in a chart 1200 wide to 1106.
    if (crossed(x0, x0 + width)) x0 = right_ - 4.0 - width;
    text(x0, py + 13.0, label, 11.0, 0.0);
    // The box reaches 11 above the baseline and 2 below it, as dot() reckons its own.
    labels_.push_back({x0, x0 + width, py + 2.0, py + 15.0, label});
  }
  cairo_restore(cr);
}

void Chart::dot(double x, double y, Colour colour, const std::string& label) {
  cairo_t* cr = surface_->cr;
  cairo_save(cr);
  // No clip here, so a dot on the edge of the plotting area is drawn whole.
  cairo_arc(cr, x_pixel(x), y_pixel(y), 4.5, 0.0, 2.0 * M_PI);
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
  // Right of the dot, or left of it near the right edge; one label for dots
  // whose labels would say the same on top of each other, and a lower
  // place for one that would cover another.
  const bool room = x_pixel(x) + 60.0 < right_;
  if (!label.empty()) {
    const double width = text_width(label, 11.0);
    const double at = x_pixel(x) + (room ? 7.0 : -7.0);
    // `at` is the anchor handed to text(); x0 and x1 are the label's left and right ends,
    // whichever side it is on.
    const double x0 = room ? at : at - width, x1 = room ? at + width : at;
    double baseline = y_pixel(y) + 14.0;
    bool shown = true;
    for (int tries = 0; tries < 8; ++tries) {
      const Label* covered = nullptr;
      for (const Label& l : labels_)
        if (x0 < l.x1 && l.x0 < x1 && baseline - 11.0 < l.y1 && l.y0 < baseline + 2.0) covered = &l;
      if (covered == nullptr) break;
      if (covered->text == label) {
        shown = false;
        break;
      }
      // Puts the label's top exactly at the foot of the one it covered: a foot at 300 gives a
      // baseline of 311 and a top of 300, which the strict comparisons no longer count as overlap.
      // The baseline only moves down, and after eight moves the label is drawn where it has come
      // to.
      baseline = covered->y1 + 11.0;
    }
    if (shown) {
      text(at, baseline, label, 11.0, room ? 0.0 : 1.0);
      labels_.push_back({x0, x1, baseline - 11.0, baseline + 2.0, label});
    }
  }
  cairo_restore(cr);
}

void Chart::legend(const std::vector<std::pair<std::string, Colour>>& entries) {
  cairo_t* cr = surface_->cr;
  double x = left_;
  const double y = top_ - 16.0;
  cairo_save(cr);
  cairo_set_font_size(cr, 12.0);
  for (const auto& [name, colour] : entries) {
    cairo_rectangle(cr, x, y - 9.0, 18.0, 10.0);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
    cairo_move_to(cr, x + 23.0, y);
    const std::string shown = with_valid_utf8(name);
    cairo_show_text(cr, shown.c_str());
    cairo_text_extents_t e;
    cairo_text_extents(cr, shown.c_str(), &e);
    // Swatch and gap take 23, then the name, then 18 before the next entry: a name 40 wide moves x
    // by 81. The row does not wrap, so the entries must fit the width together.
    x += 23.0 + e.x_advance + 18.0;
  }
  cairo_restore(cr);
}

void Chart::draw_axes() {
  cairo_t* cr = surface_->cr;
  cairo_save(cr);
  cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
  cairo_set_line_width(cr, 1.0);
  // Half a pixel outwards, so that the stroke lies just outside the plotting area and covers no
  // data.
  cairo_rectangle(cr, left_ - 0.5, top_ - 0.5, right_ - left_ + 1.0, bottom_ - top_ + 1.0);
  cairo_stroke(cr);

  // Ticks outside the plotting area, which stays clear for the data.
  auto ticks = [](const Axis& a) {
    std::vector<double> t;
    if (a.scale == Axis::Scale::pq_luminance) {
      for (double v : kLuminanceTicks)
        if (v >= a.low && v <= a.high) t.push_back(v);
    } else {
      const double step = linear_tick_step(a.high - a.low);
      // Starts at the first multiple of the step that is not below the low end: from -0.5 to 99.5
      // the step is 10 and the ticks run from 0 to 90. The small allowance keeps a tick on the
      // high end when the repeated additions round upwards.
      for (double v = std::ceil(a.low / step) * step; v <= a.high + 1e-9; v += step) t.push_back(v);
    }
    return t;
  };
  for (double v : ticks(x_)) {
    const double px = std::round(x_pixel(v)) + 0.5;
    cairo_move_to(cr, px, bottom_ + 1.0);
    cairo_line_to(cr, px, bottom_ + 6.0);
    cairo_stroke(cr);
    text(px, bottom_ + 20.0, tick_label(v), 11.0, 0.5);
  }
  for (double v : ticks(y_)) {
    const double py = std::round(y_pixel(v)) + 0.5;
    cairo_move_to(cr, left_ - 1.0, py);
    cairo_line_to(cr, left_ - 6.0, py);
    cairo_stroke(cr);
    text(left_ - 9.0, py + 4.0, tick_label(v), 11.0, 1.0);
  }
  text((left_ + right_) / 2.0, height_ - 18.0, x_.label, kLabelSize, 0.5);
  cairo_move_to(cr, 20.0, (top_ + bottom_) / 2.0);
  cairo_save(cr);
  // The current point keeps its place on the page when the axes turn, so the relative move below
  // runs along the turned text: half its length back, which is downwards, centres it.
  cairo_rotate(cr, -M_PI / 2.0);
  cairo_set_font_size(cr, kLabelSize);
  cairo_text_extents_t e;
  cairo_text_extents(cr, y_.label.c_str(), &e);
  cairo_rel_move_to(cr, -e.x_advance / 2.0, 0.0);
  cairo_show_text(cr, y_.label.c_str());
  cairo_restore(cr);
  cairo_restore(cr);
}

std::string Chart::finish() {
  draw_axes();
  Surface& s = *surface_;
  cairo_destroy(s.cr);
  // Keeps ~Surface from destroying the context a second time.
  s.cr = nullptr;
  std::string bytes;
  cairo_status_t status = cairo_surface_status(s.surface);
  // The PNG must be written before the surface is finished, as its pixels cannot be used
  // afterwards.
  if (status == CAIRO_STATUS_SUCCESS && format_ == ChartFormat::png)
    status = cairo_surface_write_to_png_stream(s.surface, append_to_string, &bytes);
  // Finishing writes out the rest of the SVG, so s.svg is complete only now and the status is
  // asked for again.
  cairo_surface_finish(s.surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(s.surface);
  if (status != CAIRO_STATUS_SUCCESS) throw CommandError(std::string("cannot draw: ") + cairo_status_to_string(status));
  return format_ == ChartFormat::png ? bytes : s.svg;
}

}  // namespace velmora_cli
