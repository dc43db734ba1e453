/*
 * Streams a complete HTML page from a JSON content object and a set of ready-made pictures. The
 * public entry writes the head, then the summary, findings, chart, tone curves and scenes in that
 * order, straight to the stream, so the order of calls is the order on the page. The small helpers
 * return HTML fragments as strings, and the section writers join them into tables. Content and
 * pictures are matched by position alone, so both must list scenes, peaks and modes in the same
 * order. The JSON is const: a key read with [] must exist, and a value that is absent is held as
 * null.
 */
#include "commands/report_page.h"

#include "support/base64.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

using Json = nlohmann::ordered_json;

// The page keeps within a window of about 1400 pixels and prints on A4
// landscape: tables wrap their text, pictures shrink to the column.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 sans-serif; color: #222; margin: 16px; max-width: 1360px; }
h1 { font-size: 20px; overflow-wrap: anywhere; }
h2 { font-size: 17px; margin-top: 28px; }
p, td.text { overflow-wrap: anywhere; }
table { border-collapse: collapse; font-size: 12px; }
td, th { border: 1px solid #ccc; padding: 2px 5px; vertical-align: top; text-align: right; }
th { background: #eee; }
td.text, th.text { text-align: left; }
td.flag { background: #fcc; font-weight: bold; }
td.error { color: #a00; }
img { max-width: 100%; height: auto; }
.curves { display: flex; flex-wrap: wrap; gap: 12px; }
.curves img { width: 640px; }
.thumbs { display: flex; flex-wrap: wrap; gap: 3px; width: 390px; }
.thumbs.pairs { width: 260px; }
.thumbs figure { margin: 0; }
.thumbs figcaption { font-size: 10px; text-align: center; }
.credit { font-size: 12px; color: #555; }
@page { size: A4 landscape; margin: 10mm; }
@media print {
  body { max-width: none; margin: 0; }
  img.chart { max-height: 150mm; width: auto; }
  .curves img { width: 48%; }
  tr, figure, section.keep { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)";

// Works byte by byte in one pass, so the ampersands it writes are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
// Single quotes also pass, so attribute values built from the result must stand in double quotes.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Takes the raw bytes of the picture and encodes them here. Only the alt text is escaped; type and
// css_class go into the tag as they are, so pass plain literals.
std::string image(const std::string& type, const std::string& bytes, const std::string& alt,
                  const std::string& css_class = "") {
  return "<img" + (css_class.empty() ? std::string() : " class=\"" + css_class + "\"") + " alt=\"" + escaped(alt) +
         "\" src=\"data:" + type + ";base64," + base64(bytes) + "\">";
}

// A figure of the content as the page shows it: cd/m2 to 0.1, percentages
// to 0.01; "-" for none.
std::string number(const Json& v, int decimals) {
  // Null is tested first because get<double>() throws on it.
  return v.is_null() ? std::string("-") : fixed_text(v.get<double>(), decimals);
}

// The text is taken as finished HTML, so callers escape content strings themselves; this lets a
// cell hold entities. The class may name several classes, such as "text error", and nullptr leaves
// the attribute out.
std::string cell(const std::string& text, const char* css_class = nullptr) {
  return css_class ? "<td class=\"" + std::string(css_class) + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

// Returns HTML, not plain text: frames 5 to 9 give "5&ndash;9", so escaping the result would show
// the entity's letters. A single frame, 5 to 5, gives "5".
std::string frames_text(const Json& f) {
  // A null first frame ends the work here, so last_frame need not hold a number in that case.
  if (f["first_frame"].is_null()) return "not shown";
  const size_t a = f["first_frame"].get<size_t>(), b = f["last_frame"].get<size_t>();
  return a == b ? std::to_string(a) : std::to_string(a) + "&ndash;" + std::to_string(b);
}

void write_summary(std::ostream& out, const Json& c) {
  out << "<h2>Summary</h2>\n<table class=\"summary\">\n";
  // The name is escaped here but the value is not, since some values are put together from several
  // parts; each caller escapes the strings it takes from the content.
  auto row = [&out](const std::string& name, const std::string& value) {
    out << "<tr><th class=\"text\">" << escaped(name) << "</th><td class=\"text\">" << value << "</td></tr>\n";
  };
  row("input", escaped(c["input"].get<std::string>()));
  row("format", escaped(c["format"].get<std::string>()));
  // The rows keep the order in which the content was filled, because ordered_json preserves
  // insertion order. Each value must already be a string: get<std::string>() throws on a number.
  for (const auto& [name, value] : c["summary"].items()) row(name, escaped(value.get<std::string>()));
  const Json& s = c["static_metadata"];
  // Missing static metadata reads differently by cause: with pictures shown the input does not
  // state it, without them it was not read.
  const std::string none = c["pictures"]["shown"].get<bool>() ? "not stated" : "not read (no pictures)";
  row("mastering display",
      s["mastering_display"].is_null()
          ? none
          : escaped(s["mastering_display"]["notation"].get<std::string>()) + " (" +
                number_text(s["mastering_display"]["min_cd_m2"].get<double>()) + " to " +
                number_text(s["mastering_display"]["max_cd_m2"].get<double>()) + " cd/m2)");
  row("content light", s["content_light_level"].is_null()
                           ? none
                           : "MaxCLL " + std::to_string(s["content_light_level"]["max_cll"].get<int>()) +
                                 " cd/m2, MaxFALL " + std::to_string(s["content_light_level"]["max_fall"].get<int>()) +
                                 " cd/m2");
  const Json& v = c["validation"];
  // With 12 payloads, 10 passed, 2 failed and 1 warning, the text after the verdict word is "10 of
  // 12 payloads pass, 2 fail, 1 warnings". The clauses below are added only when they apply, so an
  // ordinary result stays short.
  std::string verdict = v["verdict"].get<std::string>() + ": " + std::to_string(v["passed"].get<size_t>()) + " of " +
                        std::to_string(v["payloads"].get<size_t>()) + " payloads pass, " +
                        std::to_string(v["failed"].get<size_t>()) + " fail, " +
                        std::to_string(v["warnings"].get<size_t>()) + " warnings";
  if (v["damaged_parts_skipped"].get<size_t>() > 0)
    verdict += ", " + std::to_string(v["damaged_parts_skipped"].get<size_t>()) + " damaged parts skipped";
  if (v["payloads"].get<size_t>() == 0) verdict += ", no HDR10+ payload found";
  if (v["frames_without_metadata"].get<size_t>() > 0)
    verdict += ", " + std::to_string(v["frames_without_metadata"].get<size_t>()) + " frames before any payload";
  row("validate", verdict);
  out << "</table>\n";
}

void write_findings(std::ostream& out, const Json& findings) {
  out << "<h2>Failing and warned payloads</h2>\n";
  if (findings.empty()) {
    out << "<p>None: every payload passes validate's checks without a warning.</p>\n";
    return;
  }
  out << "<p>As <code>velmora validate</code> gives them; a run of payloads with the same finding is one line.</p>\n"
      << "<table class=\"findings\">\n<thead><tr><th>frames</th><th>payloads</th><th class=\"text\">severity</th>"
         "<th class=\"text\">finding</th><th class=\"text\">first at</th></tr></thead>\n<tbody>\n";
  for (const Json& f : findings) {
    // Only the exact severity "error" gets the red class; any other value is shown in the plain
    // text style. Both keep "text", which aligns the cell left and lets it wrap.
    const bool error = f["severity"] == "error";
    out << "<tr>" << cell(frames_text(f)) << cell(std::to_string(f["count"].get<size_t>()))
        << cell(f["severity"].get<std::string>(), error ? "text error" : "text")
        << cell(escaped(f["message"].get<std::string>()), "text") << cell(escaped(f["where"].get<std::string>()), "text")
        << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

void write_scenes(std::ostream& out, const Json& c, const ReportImages& images) {
  const bool pictures = c["pictures"]["shown"].get<bool>();
  // One caption per thumbnail, peaks outside and modes inside, matching the order of
  // ReportImages::thumbnails. With peaks 500 and 1000 and two modes, index 1 is 500 in the second
  // mode and index 2 is 1000 in the first. A single mode is not named.
  std::vector<std::string> captions;
  for (const Json& peak : c["displays"]["peaks"])
    for (const Json& mode : c["displays"]["modes"])
      captions.push_back(number_text(peak.get<double>()) + " cd/m2" +
                         (c["displays"]["modes"].size() > 1 ? ", " + mode.get<std::string>() : ""));
  out << "<h2>Scenes</h2>\n<p>Carried: the scene's first frame's metadata (cd/m2). Largest step: the largest change of "
         "the average maxRGB between two frames of the scene, in percent of the PQ signal, marked above 3 %."
      << (pictures ? " Measured: the scene's pixels pooled, as <code>velmora generate --compare</code> measures them, "
                     "marked where the average or the 99th percentile lies more than 3 % of the PQ signal from the "
                     "carried one; then the share of the pixels above the carried 99th percentile and maxSCL, and "
                     "the first frame as each display shows it."
                   : "")
      << "</p>\n<table class=\"scenes\">\n<thead><tr><th>scene</th><th>first frame</th><th>frames</th>"
         "<th>maxSCL R, G, B</th><th>average</th><th>99 %</th><th>largest step (PQ %)</th>";
  // These five headings must match the cells written under the same condition in each row: four
  // measured ones and one for the thumbnails.
  if (pictures)
    out << "<th>measured maxSCL R, G, B</th><th>measured average</th><th>measured 99 %</th>"
           "<th>above carried 99 % / maxSCL (%)</th><th class=\"text\">pictures</th>";
  out << "</tr></thead>\n<tbody>\n";
  const Json& scenes = c["scenes"];
  // The index pairs a scene with its thumbnails by position; the number in the first column comes
  // from the scene's own field.
  for (size_t i = 0; i < scenes.size(); ++i) {
    const Json& s = scenes[i];
    out << "<tr>" << cell(std::to_string(s["scene"].get<size_t>())) << cell(std::to_string(s["first_frame"].get<size_t>()))
        << cell(std::to_string(s["frames"].get<size_t>()));
    const bool metadata = s["metadata"].get<bool>();
    if (metadata) {
      out << cell(number(s["maxscl"][0], 1) + ", " + number(s["maxscl"][1], 1) + ", " + number(s["maxscl"][2], 1))
          << cell(number(s["average_maxrgb"], 1)) << cell(number(s["percentile_99"], 1))
          << cell(number(s["largest_average_step_pq_percent"], 2),
                  s["average_step_flagged"].get<bool>() ? "flag" : nullptr);
    } else {
      // Spans the four carried columns, maxSCL to largest step, so the measured columns stay under
      // their headings. Change the span along with those columns.
      out << "<td class=\"text\" colspan=\"4\">no metadata</td>";
    }
    if (pictures) {
      if (s.contains("measured")) {
        const Json& m = s["measured"];
        // A missing "differs" counts as false. The one flag marks both the average and the 99th
        // percentile, even if only one of them is off.
        const char* mark = m.value("differs", false) ? "flag" : nullptr;
        // The two shares compare pixels with carried values, so without metadata their keys are
        // not read and the cell holds a dash.
        out << cell(number(m["maxscl"][0], 1) + ", " + number(m["maxscl"][1], 1) + ", " + number(m["maxscl"][2], 1))
            << cell(number(m["average_maxrgb"], 1), mark) << cell(number(m["percentile_99"], 1), mark)
            << cell(metadata ? number(m["above_carried_99_percent"], 2) + " / " +
                                   number(m["above_carried_maxscl_percent"], 2)
                             : "-");
      } else {
        out << "<td class=\"text\" colspan=\"4\">no pictures</td>";
      }
      // Three displays to a row, or a display's two pictures.
      out << "<td class=\"text\"><div class=\"thumbs" << (c["displays"]["modes"].size() > 1 ? " pairs" : "") << "\">";
      // Read only with pictures, when thumbnails needs an entry for every scene, though that entry
      // may be empty.
      const std::vector<std::string>& thumbs = images.thumbnails[i];
      // Stops at the shorter list, so a scene with fewer thumbnails than captions just shows fewer
      // figures.
      for (size_t k = 0; k < thumbs.size() && k < captions.size(); ++k)
        out << "<figure>" << image("image/jpeg", thumbs[k], "scene " + std::to_string(i) + ", " + captions[k])
            << "<figcaption>" << escaped(captions[k]) << "</figcaption></figure>";
      out << "</div></td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

}  // namespace

void write_report_page(std::ostream& out, const Json& c, const ReportImages& images) {
  const std::string name = c["input"].get<std::string>();
  // The policy blocks every load except data URIs for pictures and inline styles. A script, web
  // font or linked file added to the page would not work until the policy allows it.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
         "'unsafe-inline'\">\n"
      << "<title>HDR10+ report: " << escaped(name) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
      << "<h1>HDR10+ report: " << escaped(name) << "</h1>\n";
  const Json& f = c["frames"];
  out << "<p>Frames " << f["first"].get<size_t>() << " to " << f["last"].get<size_t>() << " (presentation order). ";
  if (c["pictures"]["shown"].get<bool>())
    out << "Pictures as each display shows them through the library's LUT.";
  else
    out << "No pictures are shown: " << escaped(c["pictures"]["note"].get<std::string>()) << ".";
  out << "</p>\n";
  write_summary(out, c);
  write_findings(out, c["findings"]);

  // A heading stays on the printed page of its picture.
  out << "<section class=\"keep\">\n<h2>Metadata over time</h2>\n";
  // The empty string is the sign for no chart, and the "chart" content is read only when there is
  // one.
  if (images.metadata_chart.empty()) {
    out << "<p>No frame has metadata.</p>\n";
  } else {
    const Json& chart = c["chart"];
    out << "<p>Window 0: maxSCL R, G and B, the average maxRGB and the maxRGB percentile bands";
    if (chart["scene_changes_marked"].get<bool>()) out << ", scene changes marked";
    // With 4 frames per point the sentence gains "each point stands for 4 frames"; at 1 each point
    // is a frame and nothing is added.
    if (chart["frames_per_point"].get<size_t>() > 1)
      out << "; each point stands for " << chart["frames_per_point"].get<size_t>()
          << " frames (maxSCL their largest, the rest their mean)";
    out << ".</p>\n" << image("image/svg+xml", images.metadata_chart, "metadata over time", "chart") << "\n";
  }

  out << "</section>\n<section class=\"keep\">\n<h2>Tone curves</h2>\n";
  const Json& curves = c["tone_curves"];
  // The content decides whether curves are announced, while the loop below draws what
  // images.curves holds, so the two must be filled together.
  if (curves.empty()) {
    out << "<p>No scene has metadata the library takes.</p>\n";
  } else {
    out << "<p>Input against display luminance for each display peak, as the library's entry builds them.</p>\n"
        << "<div class=\"curves\">";
    for (size_t i = 0; i < images.curves.size(); ++i)
      out << image("image/svg+xml", images.curves[i], "tone curves " + std::to_string(i));
    out << "</div>\n";
  }
  out << "</section>\n";
  // The scenes stand outside a "keep" section because the table may run over several printed
  // pages; the print style keeps single rows whole instead.
  write_scenes(out, c, images);
  out << "<p class=\"credit\">Made by velmora report.</p>\n</body>\n</html>\n";
}

}  // namespace velmora_cli
