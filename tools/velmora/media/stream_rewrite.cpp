/*
 * Copies an elementary stream while changing its HDR10+ metadata. The reader for the stream's kind
 * reports units and pictures to a UnitNumbering, whose callback gets each unit with its frame
 * number, asks PayloadChoice for the payload and passes the resulting byte edits to the copy. The
 * copy draws the same bytes from a second reading of the file or from a queue that the first
 * reading fills.
 */
#include "media/stream_rewrite.h"

#include <memory>
#include <string>

#include "media/annexb_stream.h"
#include "media/av1_stream.h"
#include "media/av1_unit_edits.h"
#include "media/hevc_access_units.h"
#include "media/hevc_unit_edits.h"
#include "media/input_stream.h"
#include "media/parse_error.h"
#include "media/unit_numbering.h"

namespace velmora_media {

// A null number means the unit has no frame to ask for, so nothing is counted. Calls must come in
// decoding order for the carry check to hold: with frames_without 2, if frame 4 is decoded first
// and given a payload, a later call for frame 1 that finds none throws, because a decoder would
// show frame 4's metadata there.
const std::vector<uint8_t>* PayloadChoice::choose(const size_t* number) {
  if (number == nullptr || !changes_.payload_for) return nullptr;
  const std::vector<uint8_t>* payload = changes_.payload_for(*number);
  if (payload == nullptr && *number < changes_.frames_without && any_)
    throw CarriedPayloadError("frame " + std::to_string(*number) + " would show the HDR10+ of frame " +
                              std::to_string(first_) + ", which the stream decodes before it (decoders keep the "
                              "last metadata they saw): the frames before the offset cannot go without");
  if (payload != nullptr) {
    if (!any_) first_ = *number;
    any_ = true;
    ++report_.inserted;
  }
  return payload;
}

RewriteReport rewrite_elementary_stream(InputStream& in, const std::string& path, InputKind kind,
                                        const EditedCopy::Write& write, const MetadataChanges& changes) {
  // The copy's source: the file read again (on a thread of its own), or
  // what the read consumed.
  std::unique_ptr<InputStream> again;
  ByteQueue held;
  std::unique_ptr<EditedCopy> copy;
  // Declared after `again`, so that when an exception unwinds this object is destroyed first,
  // while the stream its lambda reads still exists.
  std::unique_ptr<EditedCopyThread> threaded;
  if (in.regular() && path != kStandardInputName) {
    again = std::make_unique<InputStream>(path);
    // `in` may already stand past byte 0; the copy has to begin at the same byte as the read.
    again->skip(in.position());
    threaded = std::make_unique<EditedCopyThread>([&again](uint8_t* out, size_t n) { return again->read(out, n); },
                                                  write);
  } else {
    // Set before the first read below, as bytes consumed earlier would be missing from the copy.
    in.on_consumed([&held](const uint8_t* bytes, size_t n) { held.push(bytes, n); });
    copy = std::make_unique<EditedCopy>([&held](uint8_t* out, size_t n) { return held.pop(out, n); }, write);
  }
  auto apply = [&](ByteEdit e) {
    if (threaded)
      threaded->apply(std::move(e));
    else
      copy->apply(e);
  };
  RewriteReport report;
  PayloadChoice choice(changes, report);
  const bool hevc = kind == InputKind::hevc;
  UnitNumbering numbering([&](UnitLayout& unit, const size_t* number) {
    const std::vector<uint8_t>* payload = choice.choose(number);
    // A unit without a payload passes through here too, since `changes` can hold more than
    // payloads.
    for (ByteEdit& e : hevc ? hevc_unit_edits(unit, payload, changes, 0) : av1_unit_edits(unit, payload, changes))
      apply(std::move(e));
  }, static_cast<bool>(changes.payload_for));
  if (hevc) {
    HevcLayoutReader layout(numbering, changes, 0, report);
    HevcAccessUnits units(true, [&numbering](CodedFrame f) { numbering.picture_read(std::move(f)); });
    layout.attach(units, false);
    AnnexbStream nals(in);
    NalUnit nal;
    while (nals.next(&nal)) {
      HevcNalHeader h;
      // A cut unit is one whose bytes were not all kept. An SEI unit must be whole to be edited,
      // so it stops the rewrite here; cut units of other types go on.
      if (nals.cut() && parse_hevc_nal_header(nal.bytes, &h) &&
          (h.type == hevc_nal_type::kPrefixSei || h.type == hevc_nal_type::kSuffixSei))
        throw ParseError("NAL unit at byte " + std::to_string(nal.offset),
                         "an SEI NAL unit longer than " + std::to_string(AnnexbStream::kKeptUnitBytes >> 20) +
                             " MiB, which this does not rewrite");
      units.add(nal);
    }
    units.finish();
  } else {
    const bool ivf = kind == InputKind::ivf;
    auto sink = [&numbering](CodedFrame f) { numbering.picture_read(std::move(f)); };
    auto observer = [&](const ObuPlace& place) { take_av1_obu(numbering, place, changes, ivf, report); };
    if (ivf)
      read_ivf(in, true, sink, observer);
    else
      read_av1_obu_stream(in, true, sink, observer);
  }
  // Comes after the reader has delivered its last picture and before the copy is finished, because
  // units released here still send edits through the callback.
  numbering.finish();
  if (threaded)
    threaded->finish();
  else
    copy->finish();
  // The totals are taken after numbering.finish(), when no more units can arrive; `inserted` was
  // counted by choose() along the way.
  report.frames = numbering.frames();
  report.units = numbering.units();
  return report;
}

}  // namespace velmora_media
