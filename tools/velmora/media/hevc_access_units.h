// Groups HEVC NAL units into access units and takes the HDR10+ payload of
// each from its prefix SEI messages.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_ACCESS_UNITS_H
#define VELMORA_TOOLS_MEDIA_HEVC_ACCESS_UNITS_H

#include <functional>
#include <vector>

#include "media/annexb.h"
#include "media/coded_frame.h"
#include "media/hevc_nal.h"
#include "media/hevc_picture_order.h"
#include "media/hevc_sei.h"

namespace velmora_media {

class HevcAccessUnits {
 public:
  // `strict`: a malformed NAL unit throws. Otherwise it is skipped and
  // noted in its access unit's damage, and reading goes on.
  explicit HevcAccessUnits(bool strict = true) : strict_(strict) {}
  // Hands each access unit to `sink` once it is complete, in decoding
  // order, instead of keeping it for finish(): memory then does not grow
  // with the stream.
  using Sink = std::function<void(CodedFrame)>;
  HevcAccessUnits(bool strict, Sink sink) : sink_(std::move(sink)), strict_(strict) {}

  // Hears every NAL unit that add() takes, with whether it begins an
  // access unit, before it is read: what a rewriter of the stream needs to
  // place its edits in the units the frames come from.
  using NalObserver = std::function<void(const NalUnit& nal, const HevcNalHeader& header, bool begins_unit)>;
  void observe_units(NalObserver observer) { observer_ = std::move(observer); }
  // Hears the messages of each prefix SEI NAL unit of layer 0 once they
  // are read (the RBSP's, emulation prevention undone).
  using SeiObserver = std::function<void(const NalUnit& nal, const HevcNalHeader& header,
                                         const std::vector<SeiMessage>& messages)>;
  void observe_sei(SeiObserver observer) { sei_observer_ = std::move(observer); }
  // Frames carry no payloads (a rewriter, which has its own).
  void leave_payloads() { take_payloads_ = false; }

  // NAL units in stream order. Outside containers an access unit ends where
  // the next one begins: at an access unit delimiter, a parameter set, a
  // prefix SEI or a reserved prefix type, or the first slice segment of a
  // picture, when any of these follows a slice segment. Throws ParseError,
  // positioned "NAL unit at byte N", on a malformed SEI or header.
  void add(const NalUnit& nal);
  // What of the current access unit could not be read (`message`, at
  // byte `position`): a ParseError with `strict`, else the unit's damage.
  void note_damage(uint64_t position, const std::string& message);
  // Ends the current access unit (a container packet boundary).
  void end_access_unit();
  // The access units so far, closing the current one (none when given to
  // a sink). Presentation keys are picture order counts; when one picture
  // lacks its parameter sets, every key is dropped and the frames keep
  // decoding order.
  std::vector<CodedFrame> finish();

 private:
  void open_if_needed(uint64_t position);
  void take_sei(const NalUnit& nal, const HevcNalHeader& header, ByteView rbsp);
  // Passes the closed unit on: a picture, or a holder of what was damaged
  // in a unit without one (parameter sets or SEI at the end of a cut
  // stream are no pictures); other units are dropped.
  void emit();

  HevcPictureOrder order_;
  Sink sink_;
  NalObserver observer_;
  SeiObserver sei_observer_;
  bool take_payloads_ = true;
  std::vector<CodedFrame> frames_;  // without a sink
  CodedFrame current_;
  bool has_picture_ = false;
  // The last picture's key, which a holder takes; all pictures keyed.
  std::optional<OrderKey> last_order_;
  bool all_keyed_ = true;
  std::vector<uint8_t> scratch_;
  bool strict_;
  bool open_ = false;
  bool seen_slice_ = false;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_ACCESS_UNITS_H
