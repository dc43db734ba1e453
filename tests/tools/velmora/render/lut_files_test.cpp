// lut --format cube|clf and --uniform: the files load in OpenColorIO and in
// FFmpeg's lut3d filter and give the values velmora's own lookup gives.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/lut_generation.h"
#include "render/lut_lookup.h"
#include "render/display_encoding.h"
#include "render/lut_files.h"
#include "support/utf8_text.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/render/png_reader.h"

extern char** environ;

namespace {

using namespace velmora_test;
using velmora_cli::Lut;
using velmora_cli::LutLookup;
namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;

constexpr float kCodeScale = 4095.0f;
// OpenColorIO against velmora's lookup: the same interpolation, so only
// float rounding (and the shaper's and the file's decimal digits) apart.
constexpr float kSameInterpolation = 1e-5f;

// A real payload (the first of the cut's hex file, one payload a line: --frame 0)
// on a 400 cd/m2 display.
const std::string kInput = stream_path("ToS-s60.t35.hex");

Lut library_lut(unsigned grid, float peak = 400.0f) {
  const std::string text = read_file(kInput);
  return velmora_cli::generate_lut(hex_bytes(text.substr(0, text.find('\n'))),
                                   velmora_cli::Display{peak, 0.0f, static_cast<uint8_t>(grid)});
}

OCIO::ConstCPUProcessorRcPtr ocio_processor(const std::string& path) {
  OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
  file->setSrc(path.c_str());
  // What the file asks for stays (CLF names tetrahedral); a .cube names
  // nothing, and its 3D table is read tetrahedral as velmora's is.
  file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
  return OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();
}

// Random points of the input cube, more of them in the darks where the
// grid is dense, and every lattice point.
std::vector<std::array<float, 3>> random_inputs(size_t count) {
  std::mt19937 random(13);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::array<float, 3>> points;
  for (size_t i = 0; i < count; ++i) {
    const float scale = i % 2 == 0 ? 1.0f : 0.3f;
    points.push_back({unit(random) * scale, unit(random) * scale, unit(random) * scale});
  }
  return points;
}

struct FileCase {
  const char* format;
  unsigned grid;
  const char* encode;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.format << " " << c.grid << "^3 " << c.encode; }

class LutFileInOpenColorIO : public ::testing::TestWithParam<FileCase> {};

TEST_P(LutFileInOpenColorIO, GivesVelmorasValuesAtRandomPointsAndTheLibrarysAtTheLattice) {
  const FileCase c = GetParam();
  ScratchDir dir;
  const std::string out = (dir.path() / (std::string("lut.") + c.format)).string();
  const ToolRun run = run_tool({"lut", kInput, "--frame", "0", "--peak", "400", "--grid", std::to_string(c.grid), "--encode",
                                c.encode, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const Lut lut = velmora_cli::encoded_lut(library_lut(c.grid), velmora_cli::encoding_from_name(c.encode));
  const LutLookup lookup(lut);
  const OCIO::ConstCPUProcessorRcPtr ocio = ocio_processor(out);

  float worst = 0.0f;
  for (const auto& p : random_inputs(4000)) {
    float rgb[3] = {p[0], p[1], p[2]};
    ocio->applyRGB(rgb);
    float ours[3];
    lookup.apply(p[0] * kCodeScale, p[1] * kCodeScale, p[2] * kCodeScale, ours);
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(rgb[k] - ours[k]));
  }
  EXPECT_LE(worst, kSameInterpolation);
  std::printf("%s, %u^3, %s: largest difference from velmora's lookup %.3g\n", c.format, c.grid, c.encode,
              static_cast<double>(worst));

  const size_t n = c.grid;
  for (size_t i = 0; i < n * n * n; ++i) {
    const size_t at[3] = {i % n, i / n % n, i / (n * n)};
    float rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<float>(lut.grid.points[at[k]][k]) / kCodeScale;
    ocio->applyRGB(rgb);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(rgb[k], lut.planes[k][i], kSameInterpolation) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, LutFileInOpenColorIO,
                         ::testing::Values(FileCase{"clf", 17, "linear"}, FileCase{"cube", 17, "linear"},
                                           FileCase{"clf", 9, "pq"}, FileCase{"cube", 13, "srgb"}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.format) + std::to_string(param_info.param.grid) +
                                  param_info.param.encode;
                         });

// Runs a program found on PATH; its exit status.
int spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// FFmpeg's lut3d filter reads the uniform .cube: on a picture of random
// pixels it gives what OpenColorIO gives on the same file (the same
// interpolation), velmora's own lookup at the uniform lattice, and elsewhere
// velmora's lookup on the library's grid within what resampling onto 33
// uniform points costs (measured: at most 0.048 of the display peak, where
// the uniform cells straddle the library grid's top and its bends; 0.028
// for 65 points, 0.017 for 129).
TEST(UniformCube, FfmpegLut3dAgreesWithVelmorasLookup) {
  ScratchDir dir;
  const std::string cube = (dir.path() / "uniform.cube").string();
  const unsigned k = 33;
  ToolRun run = run_tool({"lut", kInput, "--frame", "0", "--peak", "400", "--uniform", std::to_string(k), "-o", cube});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "33^3 points resampled uniformly")) << run.out;
  const Lut lut = library_lut(17);
  const LutLookup lookup(lut);

  // 64 x 64 pixels: the first row on the uniform lattice, the rest random.
  const int width = 64, height = 64, count = width * height;
  std::vector<std::array<float, 3>> pixels = random_inputs(count);
  std::mt19937 random(7);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) pixels[x][c] = static_cast<float>(random() % k) / static_cast<float>(k - 1);
  // gbrpf32le: planes G, B, R.
  std::vector<float> planar(3 * count);
  for (int i = 0; i < count; ++i) {
    planar[i] = pixels[i][1];
    planar[count + i] = pixels[i][2];
    planar[2 * count + i] = pixels[i][0];
  }
  const std::string in = (dir.path() / "in.raw").string(), out = (dir.path() / "out.raw").string();
  write_bytes(in, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(planar.data()),
                                       reinterpret_cast<const uint8_t*>(planar.data() + planar.size())));
  ASSERT_EQ(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s",
                   "64x64", "-i", in, "-vf", "lut3d=file=" + cube + ":interp=tetrahedral", "-f", "rawvideo",
                   "-pix_fmt", "gbrpf32le", "-y", out}),
            0);
  const std::vector<uint8_t> bytes = file_bytes(out);
  ASSERT_EQ(bytes.size(), planar.size() * sizeof(float));
  std::memcpy(planar.data(), bytes.data(), bytes.size());

  const OCIO::ConstCPUProcessorRcPtr ocio = ocio_processor(cube);
  float worst_ocio = 0.0f, worst_lattice = 0.0f, worst = 0.0f;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const float theirs[3] = {planar[2 * count + i], planar[i], planar[count + i]};
    float ours[3];
    lookup.apply(pixels[i][0] * kCodeScale, pixels[i][1] * kCodeScale, pixels[i][2] * kCodeScale, ours);
    float in_ocio[3] = {pixels[i][0], pixels[i][1], pixels[i][2]};
    ocio->applyRGB(in_ocio);
    float& worst_here = i < width ? worst_lattice : worst;
    for (int c = 0; c < 3; ++c) {
      worst_here = std::max(worst_here, std::fabs(theirs[c] - ours[c]));
      worst_ocio = std::max(worst_ocio, std::fabs(theirs[c] - in_ocio[c]));
      if (i >= width) sum += std::fabs(theirs[c] - ours[c]);
    }
  }
  EXPECT_LE(worst_ocio, kSameInterpolation);
  EXPECT_LE(worst_lattice, kSameInterpolation);
  EXPECT_LE(worst, 0.06f);
  std::printf("uniform %u^3 in FFmpeg: against OpenColorIO %.3g; against velmora's lookup %.3g at the lattice, "
              "%.3g largest and %.3g mean elsewhere\n",
              k, static_cast<double>(worst_ocio), static_cast<double>(worst_lattice), static_cast<double>(worst),
              sum / (3.0 * (count - width)));
}

std::vector<float> raw_floats(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

// docs/tool.md's recipe for FFmpeg, as written there (16-bit R'G'B', the
// scaler's default interpolation), gives the figure it states: a mean
// difference of 0.003 of full scale from velmora render's picture.
TEST(UniformCube, TheDocumentedFfmpegRecipeGivesItsFigure) {
  ScratchDir dir;
  const std::string film = test_data_dir() + "/pictures/ToS-s01.h265";
  const std::string cube = (dir.path() / "x.cube").string(), theirs = (dir.path() / "x.png").string(),
                    ours = (dir.path() / "r.png").string();
  ToolRun run = run_tool({"lut", film, "--frame", "0", "--peak", "400", "--uniform", "65", "--encode", "srgb", "-o", cube});
  ASSERT_EQ(run.status, 0) << run.err;
  run = run_tool({"render", film, "--frame", "0", "--peak", "400", "--encode", "srgb", "-o", ours});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", film, "-frames:v", "1", "-vf",
                   "scale=in_color_matrix=bt2020:in_range=tv:out_range=pc:in_h_chr_pos=0:in_v_chr_pos=0,"
                   "format=rgb48le,lut3d=file=" + cube + ":interp=tetrahedral",
                   "-pix_fmt", "rgb48be", "-y", theirs}),
            0);
  const std::vector<uint16_t> a = png_samples(read_file(theirs)), b = png_samples(read_file(ours));
  ASSERT_EQ(a.size(), size_t{1920} * 800 * 3);
  ASSERT_EQ(b.size(), a.size());
  std::vector<double> d(a.size());
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += d[i] = std::abs(a[i] - b[i]) / 65535.0;
  std::sort(d.begin(), d.end());
  EXPECT_NEAR(sum / static_cast<double>(d.size()), 0.003, 0.0005);
  EXPECT_NEAR(d[d.size() * 99 / 100], 0.017, 0.002);
}

// A real frame: FFmpeg decodes it (BT.2020 matrix, limited range, chroma
// upsampled bilinearly from samples sited top left, as the stream states)
// and applies the uniform 65^3 .cube; velmora render writes the same
// frame as a 16-bit linear PNG, which FFmpeg reads back. They differ by the
// two Y'CbCr-to-R'G'B' conversions and the resampling; a render whose
// chroma were placed or interpolated otherwise would differ along every
// saturated edge.
TEST(UniformCube, FfmpegOnARealFrameAgreesWithVelmoraRender) {
  ScratchDir dir;
  const std::string film = test_data_dir() + "/pictures/ToS-s01.h265";
  const std::string cube = (dir.path() / "u.cube").string(), png = (dir.path() / "r.png").string();
  ToolRun run = run_tool({"lut", film, "--frame", "0", "--peak", "400", "--uniform", "65", "-o", cube});
  ASSERT_EQ(run.status, 0) << run.err;
  run = run_tool({"render", film, "--frame", "0", "--peak", "400", "--encode", "linear", "--threads", "1", "-o", png});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string theirs = (dir.path() / "ffmpeg.raw").string(), ours = (dir.path() / "render.raw").string();
  ASSERT_EQ(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", film, "-frames:v", "1", "-vf",
                   "scale=in_color_matrix=bt2020:in_range=tv:out_range=pc:in_h_chr_pos=0:in_v_chr_pos=0:"
                   "flags=bilinear+accurate_rnd+full_chroma_int,"
                   "format=gbrpf32le,lut3d=file=" + cube + ":interp=tetrahedral",
                   "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-y", theirs}),
            0);
  ASSERT_EQ(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "gbrpf32le",
                   "-y", ours}),
            0);
  const std::vector<float> a = raw_floats(theirs), b = raw_floats(ours);
  ASSERT_EQ(a.size(), size_t{1920} * 800 * 3);
  ASSERT_EQ(b.size(), a.size());
  std::vector<float> d(a.size());
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += d[i] = std::fabs(a[i] - b[i]);
  std::sort(d.begin(), d.end());
  const double mean = sum / static_cast<double>(d.size());
  const float p99 = d[d.size() * 99 / 100];
  std::printf("real frame, FFmpeg lut3d on a uniform 65^3 .cube against velmora render: mean %.3g, 99th percentile "
              "%.3g, largest %.3g\n",
              mean, static_cast<double>(p99), static_cast<double>(d.back()));
  EXPECT_LE(mean, 0.004);
  EXPECT_LE(p99, 0.02f);
}

TEST(LutFormats, FollowTheExtensionUnlessNamed) {
  ScratchDir dir;
  const fs::path d = dir.path();
  struct Case {
    std::vector<std::string> extra;
    std::string name;
    std::string starts;  // the file's first characters
  };
  const std::vector<Case> cases = {
      {{}, "a.cube", "# velmora 3D LUT"},
      {{}, "a.clf", "<?xml"},
      {{}, "a.txt", "# velmora 3D LUT"},
      {{"--format", "clf"}, "b.lut", "<?xml"},
      {{"--format", "text"}, "b.cube", "# velmora 3D LUT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lut", kInput, "--frame", "0", "--peak", "400", "-o", (d / c.name).string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = run_tool(args);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    const std::string text = read_file(d / c.name);
    EXPECT_EQ(text.substr(0, c.starts.size()), c.starts) << c.name;
  }
  EXPECT_TRUE(contains(read_file(d / "a.cube"), "\nLUT_1D_SIZE 4096\nLUT_1D_INPUT_RANGE 0.0 1.0\nLUT_3D_SIZE 17\n"));
  EXPECT_TRUE(contains(read_file(d / "b.cube"), "\ngrid_size 17\n"));

  // A directory of frames takes the format's extension.
  const ToolRun run = run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "400", "--grid", "5", "--format",
                                "cube", "--per-scene", "-o", (d / "scenes").string() + "/"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(d / "scenes" / "scene_0000.cube"));
}

TEST(LutFormats, RefusalsLeaveTheOutputAlone) {
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Refusal> cases = {
      {{"--format", "png"}, "--format png: the formats are text, cube and clf"},
      {{"--encode", "gamma"}, "--encode gamma: the encodings are srgb, pq and linear"},
      {{"--uniform", "1"}, "--uniform 1: a uniform table has 2 to 129"},
      {{"--uniform", "300"}, "--uniform 300"},
      {{"--uniform", "33", "--format", "clf"}, "--uniform writes a .cube file"},
  };
  for (const Refusal& c : cases) {
    ScratchDir dir;
    const std::string out = (dir.path() / "old.cube").string();
    write_bytes(out, {1, 2, 3});
    std::vector<std::string> args = {"lut", kInput, "--frame", "0", "--peak", "400", "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 2) << c.message;  // options that do not fit: a usage error
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(file_bytes(out), (std::vector<uint8_t>{1, 2, 3})) << c.message;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.message;
  }
  // A device is written in place, and its failure is the command's.
  const ToolRun run = run_tool({"lut", kInput, "--frame", "0", "--peak", "400", "--format", "clf", "-o", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "cannot write /dev/full")) << run.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// XML must be UTF-8: an input whose name is not (any bytes but '/' may
// name a file) gives a CLF that OpenColorIO still reads, the bad bytes
// shown as U+FFFD; valid text is kept as it is.
TEST(LutFormats, ClfDescriptionIsValidUtf8WhateverTheFileName) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"plain name.hex", "plain name.hex"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"latin1 caf\xE9", "latin1 caf\xEF\xBF\xBD"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(velmora_cli::with_valid_utf8(c.in), c.out) << c.in;

  ScratchDir dir;
  const fs::path input = dir.path() / "grade\xE9\xFF.hex";
  fs::copy_file(kInput, input);
  const std::string clf = (dir.path() / "out.clf").string();
  const ToolRun run = run_tool({"lut", input.string(), "--frame", "0", "--peak", "400", "--grid", "5", "-o", clf});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(read_file(clf), "grade\xEF\xBF\xBD\xEF\xBF\xBD.hex"));
  EXPECT_NO_THROW(ocio_processor(clf));
}

}  // namespace
