// What the library decides at load: module files present or missing, their
// versions and operations, the log level. Every case loads a private copy of
// libvelmora.so from a scratch directory that holds only the modules the
// case wants, so each must run in a process of its own (ctest runs every
// test separately).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pipeline/accurate_grid.h"
#include "support/frame.h"
#include "support/log_capture.h"
#include "support/scratch_dir.h"
#include "velmora/bit_fifo.h"
#include "velmora/host_records.h"

namespace {

using velmora_test::LogCapture;
using velmora_test::LogLine;
using velmora_test::ScratchDir;

constexpr int kError = 6;  // ANDROID_LOG_ERROR
constexpr int kInfo = 4;   // ANDROID_LOG_INFO

struct LoadedLibrary {
  void* handle = nullptr;
  std::string stderr_text;
};

// Copies the library and the chosen modules (empty: absent) into `dir` and
// loads the copy with standard error captured.
LoadedLibrary load_from(const ScratchDir& dir, const char* core, const char* ootf) {
  const auto library = dir.copy_in(VELMORA_LIBRARY, "libvelmora.so");
  if (core[0] != '\0') dir.copy_in(core, "libquintar.so");
  if (ootf[0] != '\0') dir.copy_in(ootf, "libvelmoraootf.so");
  LoadedLibrary loaded;
  loaded.stderr_text = velmora_test::capture_stderr(
      [&] { loaded.handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL); });
  return loaded;
}

using RevisionFn = int32_t (*)(uint32_t*, uint32_t*);

RevisionFn revision_of(void* handle) {
  return reinterpret_cast<RevisionFn>(dlsym(handle, "get_revision_velmora"));
}

std::vector<std::string> error_texts(const LogCapture& log) {
  std::vector<std::string> texts;
  for (const LogLine& line : log.lines_tagged("ZEV")) {
    EXPECT_EQ(line.priority, kError) << line.text;
    texts.push_back(line.text);
  }
  return texts;
}

struct Scenario {
  const char* name;
  const char* core;  // module file copied in as libquintar.so, "" for none
  const char* ootf;  // module file copied in as libvelmoraootf.so, "" for none
  int32_t revision_status;
  std::vector<std::string> stderr_lines;  // regular expressions, in order
  std::vector<std::string> error_lines;   // regular expressions, in order
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const char kCoreMissing[] =
    "SharedModule: quintar: libquintar\\.so: cannot open shared object file: .*";
const char kOotfMissing[] =
    "SharedModule: velmoraootf: libvelmoraootf\\.so: cannot open shared object file: .*";

std::vector<Scenario> scenarios() {
  return {
      {"real_modules", QUINTAR_MODULE, VELMORAOOTF_MODULE, 0, {}, {}},
      {"fake_modules_any_minor", FAKE_CORE_OK, FAKE_OOTF_MINOR_9, 0, {}, {}},
      {"core_missing", "", VELMORAOOTF_MODULE, -95, {kCoreMissing}, {}},
      {"ootf_missing", QUINTAR_MODULE, "", -95, {kOotfMissing}, {}},
      {"both_missing", "", "", -95, {kCoreMissing, kOotfMissing}, {}},
      {"core_major_2149", FAKE_CORE_MAJOR_2149, FAKE_OOTF_OK, -95, {},
       {"Hdr10\\(\\):[0-9]+ mismatch in hdrcore version major 2149 minor 7 exp 2148"}},
      {"core_version_query_fails", FAKE_CORE_VERSION_FAILS, FAKE_OOTF_OK, -95, {},
       {"Hdr10\\(\\):[0-9]+ mismatch in hdrcore version major 2148 minor 7 exp 2148"}},
      {"core_without_rgb2y", FAKE_CORE_NO_RGB2Y, FAKE_OOTF_OK, -95, {}, {}},
      {"core_without_version_query", FAKE_CORE_NO_VERSION, FAKE_OOTF_OK, -95, {}, {}},
      {"ootf_major_1805", FAKE_CORE_OK, FAKE_OOTF_MAJOR_1805, -95, {},
       {"HdrCustomEotf\\(\\):[0-9]+ invalid major number velmoraeoft major 1805 minor 3 exp 1804"}},
      {"both_majors_wrong", FAKE_CORE_MAJOR_2149, FAKE_OOTF_MAJOR_1805, -95, {},
       {"HdrCustomEotf\\(\\):[0-9]+ invalid major number velmoraeoft major 1805 minor 3 exp 1804",
        "Hdr10\\(\\):[0-9]+ mismatch in hdrcore version major 2149 minor 7 exp 2148"}},
      // The core version is still queried when the OOTF module is absent.
      {"ootf_missing_core_major_2149", FAKE_CORE_MAJOR_2149, "", -95, {kOotfMissing},
       {"Hdr10\\(\\):[0-9]+ mismatch in hdrcore version major 2149 minor 7 exp 2148"}},
      {"ootf_without_curve_operation", FAKE_CORE_OK, FAKE_OOTF_NO_CURVE, -95, {}, {}},
  };
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void expect_matches(const std::vector<std::string>& actual, const std::vector<std::string>& patterns,
                    const char* what) {
  ASSERT_EQ(actual.size(), patterns.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_TRUE(std::regex_match(actual[i], std::regex(patterns[i])))
        << what << " line " << i << ": " << actual[i];
}

class LoadScenario : public testing::TestWithParam<Scenario> {};

TEST_P(LoadScenario, BindsOrRefusesAsTheModulesAllow) {
  const Scenario& s = GetParam();
  ScratchDir dir;
  LogCapture log;
  LoadedLibrary lib = load_from(dir, s.core, s.ootf);
  ASSERT_NE(lib.handle, nullptr) << dlerror();

  expect_matches(split_lines(lib.stderr_text), s.stderr_lines, "standard error");
  expect_matches(error_texts(log), s.error_lines, "log");

  uint32_t major = 11, minor = 12;
  EXPECT_EQ(revision_of(lib.handle)(&major, &minor), s.revision_status);
  if (s.revision_status == 0) {
    EXPECT_EQ(major, 2896u);
    EXPECT_EQ(minor, 0u);
  } else {
    EXPECT_EQ(major, 11u);
    EXPECT_EQ(minor, 12u);
  }
  // A null pointer is refused before the modules are looked at.
  major = 11;
  minor = 12;
  EXPECT_EQ(revision_of(lib.handle)(&major, nullptr), -22);
  EXPECT_EQ(revision_of(lib.handle)(nullptr, &minor), -22);
  EXPECT_EQ(major, 11u);
  EXPECT_EQ(minor, 12u);
  dlclose(lib.handle);
}

INSTANTIATE_TEST_SUITE_P(Modules, LoadScenario, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& p) {
                           return std::string(p.param.name);
                         });

// Every dlclose() of the process passes through here, so the test can see
// in which order the library closes its modules. (The loader itself may
// defer the actual unmapping of modules closed during an unload.)
std::vector<void*>* g_closed = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
  static const auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
  if (g_closed != nullptr) g_closed->push_back(handle);
  return real(handle);
}

namespace {

// Unloading the library closes the OOTF module, then the core module, and
// leaves none of the three loaded.
TEST(LoadLifecycle, UnloadClosesOotfThenCore) {
  ScratchDir dir;
  LogCapture log;
  LoadedLibrary lib = load_from(dir, FAKE_CORE_OK, FAKE_OOTF_OK);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const auto core_path = dir.path() / "libquintar.so";
  const auto ootf_path = dir.path() / "libvelmoraootf.so";
  void* core = dlopen(core_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* ootf = dlopen(ootf_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(core && ootf) << "both modules bound";
  dlclose(core);  // drop the references just taken
  dlclose(ootf);

  std::vector<void*> closed;
  g_closed = &closed;
  ASSERT_EQ(dlclose(lib.handle), 0);
  g_closed = nullptr;
  EXPECT_EQ(closed, (std::vector<void*>{lib.handle, ootf, core}));

  // Both modules' destructors ran, whatever order the loader unmapped them in.
  EXPECT_EQ(log.lines_tagged("FAKE").size(), 2u);
  for (const auto& path : {dir.path() / "libvelmora.so", core_path, ootf_path})
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << path;
}

// The log level is read once at load from "vendor.display.hdrloglevel".
// Level 2 lets informational lines through, such as the bit reader's
// underflow report; every other value behaves as the default 1.
struct LevelCase {
  const char* name;
  const char* value;  // nullptr: variable absent
  bool informational;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LogLevelAtLoad : public testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelAtLoad, GatesInformationalLines) {
  const LevelCase& c = GetParam();
  if (c.value != nullptr)
    setenv("vendor.display.hdrloglevel", c.value, 1);
  else
    unsetenv("vendor.display.hdrloglevel");
  unsetenv("vendor.display.hdrgrid");
  ScratchDir dir;
  LogCapture log;
  LoadedLibrary lib = load_from(dir, QUINTAR_MODULE, VELMORAOOTF_MODULE);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  // Changing the variable after load changes nothing.
  setenv("vendor.display.hdrloglevel", c.informational ? "0" : "2", 1);

  using InitFn = void (*)(bit_fifo_s*, const unsigned char*, int);
  using GetBitsFn = int (*)(bit_fifo_s*, int, int);
  using FreeFn = void (*)(bit_fifo_s*);
  auto init = reinterpret_cast<InitFn>(dlsym(lib.handle, "_Z19bit_fifo_initializeP10bit_fifo_sPKhi"));
  auto get_bits = reinterpret_cast<GetBitsFn>(dlsym(lib.handle, "_Z17bit_fifo_get_bitsP10bit_fifo_sii"));
  auto release = reinterpret_cast<FreeFn>(dlsym(lib.handle, "_Z13bit_fifo_freeP10bit_fifo_s"));
  ASSERT_TRUE(init && get_bits && release);

  bit_fifo_s fifo;
  const unsigned char byte = 0xFF;
  init(&fifo, &byte, 1);
  EXPECT_EQ(get_bits(&fifo, 9, 0), 0);
  release(&fifo);

  const auto lines = log.lines_tagged("ZEV");
  if (c.informational) {
    // The picture mode's and the grid design's lines at load, then the bit
    // reader's two.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0].text, std::regex("choose_picture_mode\\(\\):[0-9]+ picture mode standard")))
        << lines[0].text;
    EXPECT_TRUE(std::regex_match(lines[1].text, std::regex("choose_grid_design\\(\\):[0-9]+ LUT grid design custom")))
        << lines[1].text;
    for (const auto& line : lines) EXPECT_EQ(line.priority, kInfo);
  } else {
    EXPECT_TRUE(lines.empty()) << lines.front().text;
  }
  dlclose(lib.handle);
}

INSTANTIATE_TEST_SUITE_P(Property, LogLevelAtLoad,
                         testing::Values(LevelCase{"absent", nullptr, false},
                                         LevelCase{"empty", "", false},
                                         LevelCase{"two", "2", true},
                                         LevelCase{"two_after_blanks", "  +2", true},
                                         LevelCase{"two_then_text", "2abc", true},
                                         LevelCase{"zero", "0", false},
                                         LevelCase{"one", "1", false},
                                         LevelCase{"three", "3", false},
                                         LevelCase{"minus_one", "-1", false},
                                         LevelCase{"text", "abc", false}),
                         [](const testing::TestParamInfo<LevelCase>& p) {
                           return std::string(p.param.name);
                         });

// The grid design is read once at load from "vendor.display.hdrgrid":
// unset or "0" the custom grid, "1" the accuracy grid; anything else is
// refused with an error line at every log level and gives the custom grid.
// At log level 2 the choice is logged.
struct GridDesignCase {
  const char* name;
  const char* value;  // nullptr: variable absent
  const char* log_level;
  bool accurate;
  bool refused;
};

void PrintTo(const GridDesignCase& c, std::ostream* os) { *os << c.name; }

class GridDesignAtLoad : public testing::TestWithParam<GridDesignCase> {};

TEST_P(GridDesignAtLoad, ChoosesTheGridOnce) {
  const GridDesignCase& c = GetParam();
  if (c.value != nullptr)
    setenv("vendor.display.hdrgrid", c.value, 1);
  else
    unsetenv("vendor.display.hdrgrid");
  setenv("vendor.display.hdrloglevel", c.log_level, 1);
  ScratchDir dir;
  LogCapture log;
  LoadedLibrary lib = load_from(dir, QUINTAR_MODULE, VELMORAOOTF_MODULE);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  // Changing the variable after load changes nothing.
  setenv("vendor.display.hdrgrid", c.accurate ? "0" : "1", 1);

  using EntryFn = int32_t (*)(const TMParams_perCase*, const FrameColorMetadata*, LutPlanes*, DynamicGrid*);
  auto entry = reinterpret_cast<EntryFn>(dlsym(lib.handle, "tone_mapping_core_HDR10Plus"));
  ASSERT_NE(entry, nullptr);
  // Scene peak 1.0: the custom grid is the 17 codes up to 4095.
  velmora_test::Frame f(velmora_test::one_window_payload(), 1000.0f, 0.05f, 17);
  ASSERT_EQ(entry(&f.params, &f.meta, &f.planes, &f.grid), 0);
  unsigned int rows[3][17];
  const unsigned int custom[17] = {0,    502,  955,  1362, 1728, 2058, 2355, 2622, 2862,
                                   3079, 3273, 3449, 3606, 3748, 3876, 3991, 4095};
  for (auto& row : rows) std::copy(custom, custom + 17, row);
  if (c.accurate) velmora::design_accurate_grid(rows, 17);
  for (unsigned i = 0; i < 17; ++i)
    for (unsigned ch = 0; ch < 3; ++ch) EXPECT_EQ(f.grid.points[i][ch], rows[ch][i]) << "point " << i;

  std::vector<std::string> errors, infos;
  for (const LogLine& line : log.lines_tagged("ZEV")) (line.priority == kError ? errors : infos).push_back(line.text);
  const std::string level = c.log_level;
  if (c.refused)
    expect_matches(errors,
                   {std::string("choose_grid_design\\(\\):[0-9]+ vendor\\.display\\.hdrgrid \"") + c.value +
                    "\" is neither 0 nor 1: custom grid"},
                   "errors");
  else
    EXPECT_TRUE(errors.empty()) << errors.front();
  if (level == "2")
    expect_matches(infos,
                   {"choose_picture_mode\\(\\):[0-9]+ picture mode standard",
                    std::string("choose_grid_design\\(\\):[0-9]+ LUT grid design ") +
                        (c.accurate ? "accurate" : "custom")},
                   "informational lines");
  else
    EXPECT_TRUE(infos.empty()) << infos.front();
  dlclose(lib.handle);
}

INSTANTIATE_TEST_SUITE_P(Property, GridDesignAtLoad,
                         testing::Values(GridDesignCase{"absent", nullptr, "2", false, false},
                                         GridDesignCase{"empty", "", "2", false, false},
                                         GridDesignCase{"zero", "0", "2", false, false},
                                         GridDesignCase{"one", "1", "2", true, false},
                                         GridDesignCase{"one_at_level_1", "1", "1", true, false},
                                         GridDesignCase{"two", "2", "2", false, true},
                                         GridDesignCase{"one_after_blank", " 1", "1", false, true},
                                         GridDesignCase{"text", "accurate", "0", false, true}),
                         [](const testing::TestParamInfo<GridDesignCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace

namespace {

// The picture mode is read once at load from "vendor.display.hdrmode":
// unset, empty or "0" the standard picture, "1" the enhanced one, whose
// default grid is the accuracy grid unless "vendor.display.hdrgrid" names
// one; anything else is refused with an error line at every log level and
// gives the standard picture. At log level 2 the choice is logged.
struct PictureModeCase {
  const char* name;
  const char* mode;  // nullptr: variable absent
  const char* grid;  // nullptr: variable absent
  const char* log_level;
  bool enhanced;
  bool accurate;
  bool refused;
  bool grid_refused = false;
};

void PrintTo(const PictureModeCase& c, std::ostream* os) { *os << c.name; }

class PictureModeAtLoad : public testing::TestWithParam<PictureModeCase> {};

TEST_P(PictureModeAtLoad, ChoosesThePictureOnce) {
  const PictureModeCase& c = GetParam();
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  set("vendor.display.hdrmode", c.mode);
  set("vendor.display.hdrgrid", c.grid);
  setenv("vendor.display.hdrloglevel", c.log_level, 1);
  ScratchDir dir;
  LogCapture log;
  LoadedLibrary lib = load_from(dir, QUINTAR_MODULE, VELMORAOOTF_MODULE);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  setenv("vendor.display.hdrmode", c.enhanced ? "0" : "1", 1);

  using EntryFn = int32_t (*)(const TMParams_perCase*, const FrameColorMetadata*, LutPlanes*, DynamicGrid*);
  auto entry = reinterpret_cast<EntryFn>(dlsym(lib.handle, "tone_mapping_core_HDR10Plus"));
  ASSERT_NE(entry, nullptr);
  // Scene peak 1.0: both pictures' grids span the codes up to 4095; the
  // enhanced picture's accuracy design is its own grid over them.
  velmora_test::Frame f(velmora_test::one_window_payload(), 1000.0f, 0.05f, 17);
  ASSERT_EQ(entry(&f.params, &f.meta, &f.planes, &f.grid), 0);
  unsigned int rows[3][17];
  const unsigned int custom[17] = {0,    502,  955,  1362, 1728, 2058, 2355, 2622, 2862,
                                   3079, 3273, 3449, 3606, 3748, 3876, 3991, 4095};
  for (auto& row : rows) std::copy(custom, custom + 17, row);
  if (c.accurate && c.enhanced)
    velmora::design_enhanced_grid_rows(rows, 17, 1000.0f);
  else if (c.accurate)
    velmora::design_accurate_grid(rows, 17);
  for (unsigned i = 0; i < 17; ++i)
    for (unsigned ch = 0; ch < 3; ++ch) EXPECT_EQ(f.grid.points[i][ch], rows[ch][i]) << "point " << i;
  // The lattice point of BT.2020's red at the top lies outside Display P3:
  // the standard picture clamps its green to 0; the enhanced one mixes it
  // with grey, which keeps its hue and gives every component light.
  const size_t red = 16;
  if (c.enhanced)
    EXPECT_GT(f.planes.plane[1][red], 0.0f);
  else
    EXPECT_EQ(f.planes.plane[1][red], 0.0f);

  std::vector<std::string> errors, infos;
  for (const LogLine& line : log.lines_tagged("ZEV")) (line.priority == kError ? errors : infos).push_back(line.text);
  std::vector<std::string> refusals;
  if (c.refused)
    refusals.push_back(std::string("choose_picture_mode\\(\\):[0-9]+ vendor\\.display\\.hdrmode \"") + c.mode +
                       "\" is neither 0 nor 1: standard picture");
  if (c.grid_refused)
    refusals.push_back(std::string("choose_grid_design\\(\\):[0-9]+ vendor\\.display\\.hdrgrid \"") + c.grid +
                       "\" is neither 0 nor 1: " + (c.accurate ? "accurate" : "custom") + " grid");
  expect_matches(errors, refusals, "errors");
  if (std::string(c.log_level) == "2")
    expect_matches(infos,
                   {std::string("choose_picture_mode\\(\\):[0-9]+ picture mode ") + (c.enhanced ? "enhanced" : "standard"),
                    std::string("choose_grid_design\\(\\):[0-9]+ LUT grid design ") +
                        (c.accurate ? "accurate" : "custom")},
                   "informational lines");
  else
    EXPECT_TRUE(infos.empty()) << infos.front();
  dlclose(lib.handle);
}

INSTANTIATE_TEST_SUITE_P(
    Property, PictureModeAtLoad,
    testing::Values(PictureModeCase{"absent", nullptr, nullptr, "2", false, false, false},
                    PictureModeCase{"empty", "", nullptr, "2", false, false, false},
                    PictureModeCase{"zero", "0", nullptr, "2", false, false, false},
                    PictureModeCase{"one", "1", nullptr, "2", true, true, false},
                    PictureModeCase{"one_custom_grid", "1", "0", "2", true, false, false},
                    PictureModeCase{"one_bad_grid", "1", "x", "1", true, true, false, true},
                    PictureModeCase{"zero_accurate_grid", "0", "1", "2", false, true, false},
                    PictureModeCase{"one_at_level_1", "1", nullptr, "1", true, true, false},
                    PictureModeCase{"two", "2", nullptr, "2", false, false, true},
                    PictureModeCase{"one_after_blank", " 1", nullptr, "0", false, false, true},
                    PictureModeCase{"text", "enhanced", nullptr, "1", false, false, true}),
    [](const testing::TestParamInfo<PictureModeCase>& p) { return std::string(p.param.name); });

}  // namespace
