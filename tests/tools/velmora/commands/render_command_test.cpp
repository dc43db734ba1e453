// render: a real stream's frames as tagged pictures and videos through the
// library's LUTs; what it refuses; the per-point steps it shares with the
// library's entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <ImfChromaticities.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "render/frame_mapping.h"
#include "support/parallel_jobs.h"
#include "render/picture_input.h"
#include "render/png_picture.h"
#include "tools/velmora/render/png_reader.h"
#include "render/video_file.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

const std::string kStream = "ToS-s01.h265";

// The chunks of a PNG file by type (the first of each), and its IHDR.
struct PngChunks {
  std::map<std::string, std::string> first;
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
};

uint32_t big_endian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
                               static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]));
}

PngChunks png_chunks(const std::string& file) {
  PngChunks png;
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return png;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (!png.first.count(type)) png.first[type] = file.substr(at + 8, length);
    at += 12 + length;
  }
  const std::string& h = png.first["IHDR"];
  if (h.size() == 13) {
    png.width = big_endian(h, 0);
    png.height = big_endian(h, 4);
    png.depth = static_cast<uint8_t>(h[8]);
    png.colour = static_cast<uint8_t>(h[9]);
  }
  return png;
}

TEST(RenderCommand, WritesARealFrameAsATagged16BitPicture) {
  struct Case {
    const char* encode;
    uint8_t transfer;  // cICP
    bool icc;
  } const cases[] = {{"srgb", 13, true}, {"pq", 16, false}, {"linear", 8, true}};
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string out = (dir.path() / (std::string(c.encode) + ".png")).string();
    const ToolRun run = run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "2", "--encode",
                                  c.encode, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "frame 2 rendered")) << run.out;
    PngChunks png = png_chunks(read_file(out));
    EXPECT_EQ(png.width, 1920u);
    EXPECT_EQ(png.height, 800u);
    EXPECT_EQ(png.depth, 16) << c.encode;
    EXPECT_EQ(png.colour, 2) << c.encode;  // RGB
    EXPECT_EQ(png.first["cICP"], std::string({12, static_cast<char>(c.transfer), 0, 1})) << c.encode;
    EXPECT_EQ(png.first.count("iCCP"), c.icc ? 1u : 0u) << c.encode;
    EXPECT_GT(png.first["IDAT"].size(), 0u);
  }
}

// OpenEXR pictures: half-float linear light in Display P3 with the display's
// peak as the luminance of 1.0; the same light as the 16-bit linear PNG to
// within its step, and many more levels in the darks, where the PNG's
// steps of peak / 65535 are coarse.
TEST(RenderCommand, OpenExrPicturesHoldLinearLightWithItsChromaticities) {
  ScratchDir dir;
  const float peak = 1000.0f;
  const std::string exr = (dir.path() / "f.exr").string(), png = (dir.path() / "f.png").string();
  ToolRun run = run_tool({"render", picture_path("ToS-s07.h265"), "--peak", "1000", "--frame", "0", "-o", exr});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "OpenEXR linear")) << run.out;
  run = run_tool({"render", picture_path("ToS-s07.h265"), "--peak", "1000", "--frame", "0", "--encode", "linear", "-o",
                  png});
  ASSERT_EQ(run.status, 0) << run.err;

  Imf::RgbaInputFile file(exr.c_str());
  const Imath::Box2i window = file.dataWindow();
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  ASSERT_TRUE(Imf::hasChromaticities(file.header()));
  const Imf::Chromaticities c = Imf::chromaticities(file.header());
  EXPECT_NEAR(c.red.x, 0.680f, 1e-6f);
  EXPECT_NEAR(c.green.y, 0.690f, 1e-6f);
  EXPECT_NEAR(c.white.x, 0.3127f, 1e-6f);
  ASSERT_TRUE(Imf::hasWhiteLuminance(file.header()));
  EXPECT_EQ(Imf::whiteLuminance(file.header()), peak);
  std::vector<Imf::Rgba> pixels(static_cast<size_t>(width) * height);
  file.setFrameBuffer(pixels.data() - window.min.x - window.min.y * width, 1, static_cast<size_t>(width));
  file.readPixels(window.min.y, window.max.y);

  const PngChunks chunks = png_chunks(read_file(png));
  ASSERT_EQ(chunks.width, static_cast<uint32_t>(width));
  const std::vector<uint16_t> codes = velmora_test::png_samples(read_file(png));
  ASSERT_EQ(codes.size(), 3 * pixels.size());
  std::set<float> exr_darks;
  std::set<uint16_t> png_darks;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const float exr_rgb[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
    for (int k = 0; k < 3; ++k) {
      const float from_png = codes[3 * i + k] / 65535.0f;
      ASSERT_NEAR(exr_rgb[k], from_png, 0.6f / 65535.0f + 1e-3f * from_png) << "pixel " << i;
      const float cd_m2 = exr_rgb[k] * peak;
      if (cd_m2 >= 0.001f && cd_m2 <= 0.01f) {
        exr_darks.insert(exr_rgb[k]);
        png_darks.insert(codes[3 * i + k]);
      }
    }
  }
  EXPECT_GT(exr_darks.size(), 10 * png_darks.size()) << exr_darks.size() << " against " << png_darks.size();

  // A directory of them; and an encoding an OpenEXR file cannot hold.
  const std::string frames = (dir.path() / "frames").string() + "/";
  run = run_tool({"render", picture_path("ToS-s07.h265"), "--peak", "1000", "--grid", "5", "--format", "exr", "-o",
                  frames});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(frames + "frame_000000.exr"));
  EXPECT_FALSE(fs::exists(frames + "frame_000000.png"));
  run = run_tool({"render", picture_path("ToS-s07.h265"), "--peak", "1000", "--frame", "0", "--encode", "srgb", "-o",
                  (dir.path() / "x.exr").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(contains(run.err, "OpenEXR pictures hold linear light")) << run.err;
}

// --metadata: frame N of the pictures with entry N of another file. The
// stream's own metadata as JSON gives the picture the stream gives; other
// metadata gives another picture.
TEST(RenderCommand, MetadataFromAnotherFileReplacesTheStreams) {
  ScratchDir dir;
  const std::string json = (dir.path() / "own.json").string();
  ASSERT_EQ(run_tool({"export-json", picture_path(kStream), "-o", json}).status, 0);
  auto render = [&](const std::vector<std::string>& extra, const std::string& name) {
    const std::string out = (dir.path() / name).string();
    std::vector<std::string> args = {"render", picture_path(kStream), "--peak", "100", "--frame", "1", "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(out);
  };
  const std::string own = render({}, "own.png");
  EXPECT_EQ(render({"--metadata", json}, "from_json.png"), own);
  EXPECT_NE(render({"--metadata", picture_path("ToS-s07.h265")}, "other.png"), own);
  const ToolRun missing = run_tool({"render", picture_path(kStream), "--peak", "100", "--frame", "1", "--metadata",
                                    (dir.path() / "none.json").string(), "-o", (dir.path() / "x.png").string()});
  EXPECT_NE(missing.status, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
}

// The same picture gives the same file on every run: the embedded profile
// carries a fixed date and no ID (lcms2 writes the time it made it), made
// again a second later it is the same bytes.
TEST(RenderCommand, TheEmbeddedProfileIsTheSameOnEveryRun) {
  for (const velmora_cli::Encoding encoding : {velmora_cli::Encoding::srgb, velmora_cli::Encoding::linear}) {
    const std::vector<uint8_t> first = velmora_cli::display_p3_profile(encoding);
    ASSERT_GE(first.size(), 128u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + 24, first.begin() + 36),
              (std::vector<uint8_t>{0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + 84, first.begin() + 100), std::vector<uint8_t>(16, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(velmora_cli::display_p3_profile(encoding), first);
  }
  EXPECT_TRUE(velmora_cli::display_p3_profile(velmora_cli::Encoding::pq).empty());
}

TEST(RenderCommand, WritesEveryFrameIntoADirectoryOrAVideo) {
  ScratchDir dir;
  const std::string frames = (dir.path() / "frames").string() + "/";
  ToolRun run = run_tool({"render", picture_path(kStream), "--peak", "1000", "--compare", "-o", frames});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int f = 0; f < 6; ++f) {
    const PngChunks png = png_chunks(read_file(frames + "frame_00000" + std::to_string(f) + ".png"));
    EXPECT_EQ(png.depth, 16) << "frame " << f;
  }
  EXPECT_FALSE(fs::exists(frames + "frame_000006.png"));

  const std::string video = (dir.path() / "tone_mapped.mkv").string();
  run = run_tool({"render", picture_path(kStream), "--peak", "100", "-o", video});
  ASSERT_EQ(run.status, 0) << run.err;
  // The mode a new file gets, not its temporary file's owner-only one.
  struct stat info {};
  ASSERT_EQ(stat(video.c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  AVFormatContext* input = nullptr;
  ASSERT_EQ(avformat_open_input(&input, video.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  const AVCodecParameters* par = input->streams[0]->codecpar;
  EXPECT_EQ(par->color_primaries, AVCOL_PRI_SMPTE432);
  EXPECT_EQ(par->color_trc, AVCOL_TRC_IEC61966_2_1);
  EXPECT_EQ(par->color_space, AVCOL_SPC_BT709);
  EXPECT_EQ(par->width, 1920);
  AVPacket* packet = av_packet_alloc();
  int packets = 0;
  while (av_read_frame(input, packet) == 0) {
    ++packets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  EXPECT_EQ(packets, 6);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// The frames a decoder gives for a video file, as FFmpeg's own tools count.
int decoded_frames(const std::string& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) != 0) return -1;
  avformat_find_stream_info(input, nullptr);
  const AVCodecParameters* par = input->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, par);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int frames = 0;
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) ++frames;
  };
  while (av_read_frame(input, packet) == 0) {
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    receive();
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return frames;
}

// Every frame rendered is a frame a decoder shows, in MP4 as in Matroska
// (MP4's last sample needs a duration); odd picture sizes, which no 4:2:0
// encoder takes, are refused for that reason.
TEST(RenderCommand, AVideoShowsEveryFrameAndOddSizesAreNamed) {
  ScratchDir dir;
  for (const char* name : {"av1.mp4", "av1.mkv"}) {
    const std::string video = (dir.path() / name).string();
    const ToolRun run = run_tool({"render", tool_fixture_path("hdr10plus_av1.ivf"), "--peak", "100", "-o", video});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "4 frames rendered")) << run.out;
    EXPECT_EQ(decoded_frames(video), 4) << name;
  }
  for (const auto& size : {std::pair<int, int>{17, 9}, {3, 5}, {1, 1}, {64, 9}}) {
    const std::string video = (dir.path() / "odd.mkv").string();
    try {
      velmora_cli::VideoFile file(video, size.first, size.second, 24, 1, velmora_cli::Encoding::srgb);
      ADD_FAILURE() << size.first << "x" << size.second << " accepted";
    } catch (const velmora_cli::CommandError& e) {
      EXPECT_TRUE(contains(e.what(), "video encoders take 4:2:0 pictures of even width and height")) << e.what();
    }
    EXPECT_FALSE(fs::exists(video));
  }
}

// The per-point steps over the lattice's own codes give the planes the
// library's entry gives the host, bit for bit: the tool's --exact is the
// entry's arithmetic.
TEST(RenderCommand, ExactStepsAtTheLatticePointsAreTheLutBitForBit) {
  const velmora_cli::DecodedInput input = velmora_cli::picture_metadata(picture_path(kStream));
  for (const float peak : {100.0f, 400.0f, 1000.0f}) {
    for (const int grid : {9, 17}) {
      velmora_cli::FrameMappings mappings(input, velmora_cli::Display{peak, 0.05f, static_cast<uint8_t>(grid)});
      for (size_t frame : {0u, 5u}) {
        const auto mapping = mappings.of_frame(frame);
        ASSERT_TRUE(mapping);
        const velmora_cli::Lut again = velmora_cli::lut_through_steps(*mapping, mapping->lut.grid);
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(again.planes[c].size(), mapping->lut.planes[c].size());
          EXPECT_EQ(std::memcmp(again.planes[c].data(), mapping->lut.planes[c].data(),
                                again.planes[c].size() * sizeof(float)),
                    0)
              << "peak " << peak << ", grid " << grid << ", frame " << frame << ", plane " << c;
        }
      }
    }
  }
}

// A stream that leaves its transfer unspecified is taken as PQ, as its
// HDR10+ metadata implies: the picture of ToS-s01's first frame, with one
// warning (none with --assume-pq); a transfer stated other than PQ is still
// refused (the table below).
TEST(RenderCommand, AnUnspecifiedTransferIsTakenAsPq) {
  ScratchDir dir;
  const std::string own = (dir.path() / "own.png").string();
  ASSERT_EQ(run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "0", "-o", own}).status, 0);
  struct Case {
    std::vector<std::string> extra;
    bool warned;
  } const cases[] = {{{}, true}, {{"--assume-pq"}, false}};
  for (const Case& c : cases) {
    const std::string out = (dir.path() / "unspecified.png").string();
    std::vector<std::string> args = {"render", tool_fixture_path("transfer_not_given.h265"), "--peak", "400", "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(contains(run.err, "leaves its transfer unspecified; taken as PQ BT.2020"), c.warned) << run.err;
    EXPECT_EQ(read_file(out), read_file(own));
    std::vector<std::string> measure = {"lut-error", tool_fixture_path("transfer_not_given.h265"), "--peak", "400"};
    measure.insert(measure.end(), c.extra.begin(), c.extra.end());
    const ToolRun lut_error = run_tool(measure);
    EXPECT_EQ(lut_error.status, 0) << lut_error.err;
    EXPECT_EQ(contains(lut_error.err, "leaves its transfer unspecified"), c.warned) << lut_error.err;
  }
}

// Each failure names its cause, exits non-zero and leaves the file that
// was at the output's name as it was.
TEST(RenderCommand, RefusesBadInputsAndKeepsTheFileInPlace) {
  ScratchDir dir;
  const std::string out = (dir.path() / "kept.png").string();
  const std::string json = stream_path("single-frame-metadata.json");
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int status = 1;  // 2 for a bad option value
  } const cases[] = {
      {{tool_fixture_path("eight_bit.h265"), "--peak", "400"}, "pictures are yuv420p; render takes 10-bit"},
      {{tool_fixture_path("not_pq.h265"), "--peak", "400"}, "the transfer is bt709, not PQ"},
      {{stream_path("regular.t35.hex"), "--peak", "400"}, "no pictures"},
      {{json, "--peak", "400"}, "no pictures"},
      {{picture_path(kStream), "--peak", "0"}, "--peak 0", 2},
      {{picture_path(kStream), "--peak", "-100"}, "--peak -100", 2},
      {{picture_path(kStream), "--peak", "nan"}, "--peak nan", 2},
      {{picture_path(kStream), "--peak", "20000"}, "must be from 1 to 10000 cd/m2", 2},
      {{picture_path(kStream), "--peak", "400", "--black", "400"}, "--black 400", 2},
      {{picture_path(kStream), "--peak", "400", "--frame", "6"}, "no frame 6 (6 frames)"},
      {{picture_path(kStream), "--peak", "400"}, "a picture holds one frame; choose it with --frame"},
      {{"-", "--peak", "400", "--frame", "0"}, "-: pictures are not read from standard input, only from files"},
  };
  for (const Case& c : cases) {
    write_bytes(out, {'k', 'e', 'p', 't'});
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(read_file(out), "kept") << c.message;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RenderCommand, NeverWritesOverWhatIsNotARegularFileNorIntoNowhere) {
  ScratchDir dir;
  const fs::path fifo = dir.path() / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ToolRun run = run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "0", "-o", fifo.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "is not a regular file")) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Nor reads one: the pictures and the metadata are two passes.
  run = run_tool({"render", fifo.string(), "--peak", "400", "-o", (dir.path() / "x.png").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "not a regular file; pictures are read from files")) << run.err;

  const fs::path frames = dir.path() / "frames";
  fs::create_directories(frames / "frame_000000.png");
  run = run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "0", "-o", frames.string() + "/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "holds frame_000000.png, which is not from an earlier set")) << run.err;
  EXPECT_TRUE(fs::is_directory(frames / "frame_000000.png"));

  for (const std::string& out : {(dir.path() / "missing" / "x.mkv").string(), std::string("/proc/x.png")}) {
    run = run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "0", "-o", out});
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_TRUE(contains(run.err, "cannot write " + out)) << run.err;
  }
  run = run_tool({"render", picture_path(kStream), "--peak", "400", "-o", (dir.path() / "x.txt").string()});
  EXPECT_EQ(run.status, 2);  // a bad option value
  EXPECT_TRUE(contains(run.err, "give a directory (DIR/), a .png or .exr picture or a .mkv or .mp4 video")) << run.err;
}

// Ctrl-C during a video stops the run with an error and removes the
// temporary file; nothing appears under the final name.
// Interrupted, a render leaves what was there: nothing for a new video, the
// old set in a directory (its frames, no new one among them), and nothing
// beside either.
TEST(RenderCommand, InterruptionLeavesNothingUnderTheFinalName) {
  for (const bool into_directory : {false, true}) {
    SCOPED_TRACE(into_directory ? "directory" : "video");
    ScratchDir dir;
    const fs::path frames = dir.path() / "frames";
    std::vector<std::string> old_set;
    if (into_directory) {
      ASSERT_EQ(run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "4", "-o", frames.string() + "/"})
                    .status,
                0);
      for (const auto& e : fs::directory_iterator(frames)) old_set.push_back(e.path().filename().string());
      ASSERT_EQ(old_set, std::vector<std::string>{"frame_000004.png"});
    }
    const std::string output = into_directory ? frames.string() + "/" : (dir.path() / "stopped.mkv").string();
    // A signal that comes before the render listens (a slow start on a busy
    // machine), or after the run, is taken by this handler; the interrupter
    // goes on until the run has ended, so one comes while the render runs.
    // Into a directory it waits for the first new frame to be written
    // (wherever the render keeps it), so that the run stops half way.
    auto* previous = std::signal(SIGINT, [](int) {});
    std::atomic<bool> ended{false};
    const fs::path root = dir.path();
    std::thread interrupter([&ended, into_directory, root] {
      auto first_frame_written = [&root] {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
          if (it->path().filename() == "frame_000000.png") return true;
        return false;
      };
      for (int wait = 0; into_directory && !ended && wait < 600 && !first_frame_written(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!ended) {
        if (!ended) std::raise(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const ToolRun run =
        run_tool({"render", picture_path(kStream), "--peak", "400", "--exact", "--threads", "1", "-o", output});
    ended = true;
    interrupter.join();
    std::signal(SIGINT, previous);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "interrupted")) << run.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, into_directory ? std::vector<std::string>{"frames"} : std::vector<std::string>{});
    if (into_directory) {
      std::vector<std::string> now;
      for (const auto& e : fs::directory_iterator(frames)) now.push_back(e.path().filename().string());
      EXPECT_EQ(now, old_set);
    }
  }
}

// A new render into a directory replaces the old frames whole: none of a
// longer earlier render is left among the new ones.
TEST(RenderCommand, ANewRenderIntoADirectoryReplacesTheOldFrames) {
  ScratchDir dir;
  const std::string frames = (dir.path() / "frames").string() + "/";
  ASSERT_EQ(run_tool({"render", picture_path(kStream), "--peak", "400", "--grid", "5", "-o", frames}).status, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(frames)) names.push_back(e.path().filename().string());
  ASSERT_GT(names.size(), 1u);
  ASSERT_EQ(run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "2", "-o", frames}).status, 0);
  names.clear();
  for (const auto& e : fs::directory_iterator(frames)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"frame_000002.png"});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Frames and bands of rows spread over threads give the one-thread bits.
TEST(RenderCommand, ManyThreadsGiveTheOneThreadBits) {
  ScratchDir dir;
  for (const char* threads : {"1", "7"}) {
    const std::string out = (dir.path() / threads).string() + "/";
    const ToolRun run = run_tool({"render", picture_path(kStream), "--peak", "400", "--grid", "13", "--compare",
                                  "--threads", threads, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string exact = (dir.path() / threads).string() + "_exact.png";
    ASSERT_EQ(run_tool({"render", picture_path(kStream), "--peak", "400", "--exact", "--frame", "3", "--threads",
                        threads, "-o", exact})
                  .status,
              0);
  }
  for (int f = 0; f < 6; ++f) {
    const std::string name = "frame_00000" + std::to_string(f) + ".png";
    EXPECT_EQ(read_file(dir.path() / "1" / name), read_file(dir.path() / "7" / name)) << name;
  }
  EXPECT_EQ(read_file(dir.path() / "1_exact.png"), read_file(dir.path() / "7_exact.png"));

  const ToolRun one = run_tool({"lut-error", picture_path(kStream), "--peak", "400", "--frame", "4", "--compare-uniform", "--threads", "1"});
  const ToolRun many = run_tool({"lut-error", picture_path(kStream), "--peak", "400", "--frame", "4", "--compare-uniform", "--threads", "7"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, many.out);
}

// Far more threads than cores are asked for: the command uses one per core
// (a thread each would hold a frame's pictures), and the bits are the same.
TEST(RenderCommand, ThreadsAreBoundByTheCores) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(velmora_cli::bounded_threads(0), cores);
  EXPECT_EQ(velmora_cli::bounded_threads(1), 1u);
  EXPECT_EQ(velmora_cli::bounded_threads(100000), cores);
  ScratchDir dir;
  for (const char* threads : {"1", "100000"}) {
    const std::string out = (dir.path() / threads).string() + ".png";
    const ToolRun run = run_tool({"render", picture_path(kStream), "--peak", "400", "--frame", "1", "--threads",
                                  threads, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(read_file(dir.path() / "1.png"), read_file(dir.path() / "100000.png"));
  const ToolRun lut_error = run_tool(
      {"lut-error", picture_path(kStream), "--peak", "400", "--frame", "4", "--threads", "100000"});
  EXPECT_EQ(lut_error.status, 0) << lut_error.err;
}

}  // namespace
