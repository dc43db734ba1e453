/*
 * Binds the shared input options to CLI11 and reads a whole input at once from the parsed values.
 * The warnings' stream and the progress switch are process-wide state: set_input_warnings() has to
 * run before a read, or the read stays silent. load_input() warns after reading, from the lists in
 * the timeline it returns.
 */
#include "host/input_options.h"

#include <memory>

#include "support/command.h"
#include "support/progress_line.h"
#include "support/read_inputs.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

// Not owned: the stream must outlive the reads that use it. Null turns off both the warnings and
// the progress line.
std::ostream* input_warnings = nullptr;
bool draw_input_progress = false;

// A badly damaged file would bury the result under its warnings.
constexpr size_t kDamageWarningsShown = 10;

}  // namespace

CLI::Validator frame_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // Finds the first character that is not a digit: position 0 in "-1", position 2 in "12a",
        // npos in "12". Empty text gives npos too, hence its own test. CLI11 takes a returned
        // empty string as acceptance.
        const size_t digits = text.find_first_not_of("0123456789");
        if (text.empty() || digits != std::string::npos) return "a frame is a whole number from 0, not " + text;
        return "";
      },
      "FRAME");
}

// CLI11 keeps references to the fields of `options`, so the struct must still exist when the
// command line is parsed.
void add_input_options(CLI::App& sub, InputOptions& options) {
  CLI::Option* path = sub.add_option(
      "input", options.path,
      "Input file (- for standard input): a T.35 payload (binary or hex text), an HEVC or AV1 stream, a "
      "Matroska/WebM/MP4 file, or HDR10+ JSON");
  // Noted as it is parsed, before the command opens any output.
  path->each(note_input_file);
  CLI::Option* hex = sub.add_option("--hex", options.hex, "A T.35 payload as hex digits, instead of a file");
  // Giving both is refused at parsing, so the readers' habit of looking at `hex` first never has
  // to settle a conflict from the command line.
  path->excludes(hex);
  sub.add_option("--kind", options.kind, "What the input file holds, when its content should not decide")
      ->check(CLI::IsMember(velmora_media::input_kind_names()))
      ->default_str("auto");
  sub.add_flag("--strict-input", options.strict_input,
               "Refuse a file with a damaged SEI message (by default it is skipped with a warning)");
}

void add_decode_order_flag(CLI::App& sub, bool& decode_order) {
  sub.add_flag("--decode-order,--skip-reorder", decode_order,
               "Give frame N (presentation order) the metadata of access unit N in decoding order, as an encoder "
               "that wrote its entries in decoding order meant them");
}

void add_decode_order_flag(CLI::App& sub, InputOptions& options) {
  // This is what lets stream_input() warn of a stream that looks written in decoding order; the
  // overload taking a bool leaves it unset.
  options.offers_decode_order = true;
  add_decode_order_flag(sub, options.decode_order);
}

void warn_of_decode_order(const std::string& name, const velmora_media::OrderChanges& changes) {
  if (input_warnings == nullptr) return;
  const std::string warning = velmora_media::decode_order_warning(name, changes);
  if (!warning.empty()) *input_warnings << "velmora: warning: " << warning << "\n";
}

void set_input_warnings(std::ostream* err, bool draw_progress) {
  input_warnings = err;
  draw_input_progress = draw_progress;
}

std::ostream* input_warnings_stream() { return input_warnings; }
bool input_progress_drawn() { return draw_input_progress; }

std::string damage_frame_label(size_t frame) {
  // A damage may belong to no shown frame; kNotShown marks that and must not be printed as a
  // number.
  return frame == velmora_media::kNotShown ? "no shown frame" : "frame " + std::to_string(frame);
}

velmora_media::MetadataInput load_input(const InputOptions& options) {
  if (!options.hex.empty()) return velmora_media::read_hex_payload(options.hex);
  if (options.path.empty()) throw UsageError("no input: give a file or --hex");
  // A large input (of known size) shows how far reading has come, in MiB.
  std::unique_ptr<ProgressLine> progress;
  // Dereferences input_warnings, which is why the call below passes this callback only when that
  // stream is set. The line itself is made at the first report.
  auto report = [&progress](uint64_t position, uint64_t size) {
    if (!progress) progress = std::make_unique<ProgressLine>(*input_warnings, true, "reading (MiB):", size >> 20);
    progress->update(position >> 20);
  };
  velmora_media::MetadataInput in = velmora_media::read_metadata_input(
      options.path, velmora_media::input_kind_from_name(options.kind), options.strict_input,
      draw_input_progress && input_warnings != nullptr ? std::function<void(uint64_t, uint64_t)>(report) : nullptr);
  // Ends the progress line before the warnings go to the same stream.
  if (progress) progress->finish();
  const auto& damage = in.timeline.damage;
  if (input_warnings != nullptr && !options.reports_damage) {
    // With 12 damaged parts, 10 are listed here and the next message counts the other 2.
    for (size_t i = 0; i < damage.size() && i < kDamageWarningsShown; ++i)
      *input_warnings << "velmora: warning: " << in.info.name << ": " << damage_frame_label(damage[i].frame) << ": "
                      << damage[i].damage.message << "; skipped\n";
    if (damage.size() > kDamageWarningsShown)
      *input_warnings << "velmora: warning: " << in.info.name << ": " << damage.size() - kDamageWarningsShown
                      << " more damaged NAL units skipped\n";
  }
  const auto& others = in.timeline.other_payloads;
  // Unlike the damage, these get one message in all, which names the first entry of the list.
  if (input_warnings != nullptr && !options.reports_damage && !others.empty())
    *input_warnings << "velmora: warning: " << in.info.name << ": " << counted(others.size(), "frame holds", "frames hold")
                    << " a second, different HDR10+ payload (first " << damage_frame_label(others[0].frame)
                    << ", byte " << others[0].position << "); each frame's first payload is used\n";
  return in;
}

}  // namespace velmora_cli
