// `velmora export-json`: the input's metadata in the common HDR10+ JSON
// layout, readable back by this tool and by other HDR10+ tools.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "support/fd_output.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "host/tool_version.h"
#include "support/output_files.h"
#include "media/hdr10plus_json.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

struct ExportOptions {
  InputOptions input;
  std::string output;
  bool skip_leading = false;
};

// Where the document goes as the frames come. The header's profile ("B"
// when any frame carries a curve) is known only at the end: it is one
// letter, put in place before the document is let out.
class JsonDestination {
 public:
  virtual ~JsonDestination() = default;
  virtual std::ostream& stream() = 0;
  // Puts `letter` at `offset` and lets the document out.
  virtual void finish(uint64_t offset, const std::string& letter) = 0;
};

// A file: the document is made in the output's temporary file beside it,
// which the caller renames into place once all of it is good.
class FileDestination : public JsonDestination {
 public:
  explicit FileDestination(OutputFile& file) : file_(file) {}
  std::ostream& stream() override { return file_.stream(); }
  void finish(uint64_t offset, const std::string& letter) override { file_.rewrite(offset, letter); }

 private:
  OutputFile& file_;
};

// Standard output, a device or a FIFO: the document is written into an
// unnamed temporary file as the frames come, and copied out only when all
// of it is good, so that a failure half way writes nothing.
class SpoolFile : public JsonDestination {
 public:
  // In TMPDIR (else /tmp), removed from its directory at once.
  explicit SpoolFile(std::ostream& out) : out_(out) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/velmora-json-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
      throw CommandError("cannot make a temporary file for the JSON in " + pattern.substr(0, pattern.rfind('/')) +
                         ": " + std::strerror(errno));
    unlink(pattern.c_str());
    buffer_ = std::make_unique<FdOutputBuffer>(dup(fd_));
    stream_.rdbuf(buffer_.get());
  }
  ~SpoolFile() override { close(fd_); }
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  std::ostream& stream() override { return stream_; }

  void finish(uint64_t offset, const std::string& letter) override {
    if (!buffer_->close()) fail(buffer_->error());
    if (pwrite(fd_, letter.data(), letter.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(letter.size()))
      fail(errno);
    if (lseek(fd_, 0, SEEK_SET) != 0) fail(errno);
    std::vector<char> chunk(size_t{1} << 20);
    for (;;) {
      const ssize_t got = read(fd_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(errno);
      if (got == 0) break;
      out_.write(chunk.data(), got);
    }
  }

 private:
  [[noreturn]] static void fail(int error) {
    throw CommandError(std::string("cannot write the JSON's temporary file: ") + std::strerror(error));
  }
  std::ostream& out_;
  int fd_ = -1;
  std::unique_ptr<FdOutputBuffer> buffer_;
  std::ostream stream_{nullptr};
};

// Where the writer's header holds the profile letter, and the letter
// written for a stream without curves.
uint64_t profile_offset() {
  std::ostringstream header;
  velmora_media::Hdr10PlusJsonWriter probe(header, false, "velmora", tool_version());
  const std::string text = header.str();
  const std::string key = "\"HDR10plusProfile\": \"A\"";
  const size_t at = text.find(key);
  if (at == std::string::npos) throw std::logic_error("the JSON writer's header has no profile");
  return at + key.size() - 2;
}

// What the layout cannot hold, counted per kind (the field it is about),
// with the first frame and its text, so that one warning covers a kind
// however many values it takes.
struct Loss {
  size_t frames = 0;
  size_t first_frame = 0;
  std::string first_text;
  bool values_differ = false;
};

class ExportSink : public velmora_media::FrameSink {
 public:
  ExportSink(const ExportOptions& o, std::string name, JsonDestination& out)
      : o_(o), name_(std::move(name)), out_(out) {}

  void frame(const velmora_media::StreamFrame& f) override {
    const uint32_t scene = scenes_.scene_of(f);
    if (!f.payload) {
      // Frames before the first payload have no metadata; the layout has
      // no way to say so.
      if (writer_)
        throw CommandError(name_ + ": " + frame_label(f.number) +
                           " has no metadata to export (it comes before any payload in decoding order, after "
                           "frames with metadata in presentation order)");
      ++leading_;
      return;
    }
    if (!writer_) start(f.number, scene);
    const DecodedPayload& p = decoder_(*f.payload);
    if (p.status != 0)
      throw CommandError(name_ + ": " + frame_label(f.number) + ": payload " + std::to_string(f.payload->index) +
                         " ends before the metadata does (decoder status " + std::to_string(p.status) + ")");
    curve_ = curve_ || velmora_media::uses_curve(p.record);
    // Frames carrying one payload lose the same; it is counted once per frame.
    for (const std::string& lost : velmora_media::json_losses(p.record)) {
      const std::string kind = lost.substr(0, lost.find_first_of(" :"));
      Loss& loss = losses_[kind];
      if (loss.frames++ == 0) {
        loss.first_frame = f.number;
        loss.first_text = lost;
      } else if (lost != loss.first_text) {
        loss.values_differ = true;
      }
    }
    scene_frame_ = scenes_.starts_scene() || f.number == leading_ ? 0 : scene_frame_ + 1;
    writer_->add({&p.record, scene - first_scene_, scene_frame_, f.number - leading_});
    ++written_;
  }

  // Ends the document and puts it in place; the frames written.
  size_t finish(size_t frames, std::ostream& err) {
    if (frames == 0) throw CommandError(name_ + ": no frames, so no HDR10+ metadata to export");
    if (!writer_)
      throw CommandError(name_ + ": no HDR10+ metadata in any of its " + std::to_string(frames) + " frames");
    writer_->finish();
    for (const auto& [kind, loss] : losses_)
      err << "velmora: warning: not in the JSON layout: " << loss.first_text << " (" << loss.frames << " frames"
          << (loss.values_differ ? " with differing values" : "") << ", first " << frame_label(loss.first_frame)
          << ")\n";
    out_.finish(profile_at_, curve_ ? "B" : "A");
    return written_;
  }
  size_t leading() const { return leading_; }

 private:
  void start(size_t frame, uint32_t scene) {
    if (leading_ > 0 && !o_.skip_leading)
      throw CommandError(name_ + ": HDR10+ starts at " + frame_label(frame) + "; frames 0 to " +
                         std::to_string(frame - 1) + " have no metadata to export (--skip-leading exports from " +
                         frame_label(frame) + " on)");
    first_scene_ = scene;
    // The writer's header begins the document.
    profile_at_ = profile_offset();
    writer_ = std::make_unique<velmora_media::Hdr10PlusJsonWriter>(out_.stream(), false, "velmora",
                                                                    tool_version());
  }

  const ExportOptions& o_;
  std::string name_;
  JsonDestination& out_;
  PayloadDecoder decoder_;
  SceneCounter scenes_;
  std::unique_ptr<velmora_media::Hdr10PlusJsonWriter> writer_;
  uint64_t profile_at_ = 0;
  bool curve_ = false;
  size_t leading_ = 0, written_ = 0;
  uint32_t first_scene_ = 0, scene_frame_ = 0;
  std::map<std::string, Loss> losses_;
};

int run_export(const ExportOptions& o, Io& io) {
  const std::string name = input_name(o.input);
  auto run = [&](JsonDestination& out) {
    ExportSink sink(o, name, out);
    const StreamedInput in = stream_input(o.input, sink);
    const size_t written = sink.finish(in.frames, io.err);
    if (sink.leading() > 0)
      io.err << "velmora: warning: " << name << ": HDR10+ starts at " << frame_label(sink.leading())
             << "; the JSON holds "
             << (sink.leading() + 1 == in.frames
                     ? "frame " + std::to_string(sink.leading())
                     : "frames " + std::to_string(sink.leading()) + " to " + std::to_string(in.frames - 1))
             << ", numbered from 0\n";
    return written;
  };
  if (o.output.empty() || o.output == "-") {
    SpoolFile spool(io.out);
    run(spool);
  } else {
    OutputFile file(o.output);
    size_t written = 0;
    if (file.rewritable()) {
      FileDestination in_place(file);
      written = run(in_place);
    } else {
      SpoolFile spool(file.stream());
      written = run(spool);
    }
    file.commit();
    io.err << "velmora: wrote " << written << " frames to " << o.output << "\n";
  }
  return 0;
}

}  // namespace

void add_export_json_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand("export-json", "Write the metadata in the common HDR10+ JSON layout");
  // The common open tool calls the same step `extract`.
  sub->alias("extract");
  add_input_options(*sub, o->input);
  add_decode_order_flag(*sub, o->input);
  sub->add_option("-o,--output", o->output, "The JSON file to write (standard output when not given)");
  sub->add_flag("--skip-leading", o->skip_leading,
                "Export from the first frame with metadata on, when the stream's HDR10+ starts later");
  sub->callback([o, &io, &result] { result.status = run_export(*o, io); });
}

}  // namespace velmora_cli
