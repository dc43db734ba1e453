// Where outputs go: what a name may be replaced, what is written in place,
// what is refused; sets of files that reach their directory whole; and
// failed writes to standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/output_set.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/spawn_tool.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// What export-json writes for the one-frame stream.
std::string exported() { return run_tool({"export-json", stream_path("single-frame.hevc")}).out; }

TEST(OutputRules, RegularFilesAreReplacedOtherNodesWrittenInPlaceOrRefused) {
  ScratchDir dir;
  const fs::path old_file = dir.path() / "old.json", kept_mode = dir.path() / "group.json",
                 read_only = dir.path() / "read-only.json", link = dir.path() / "link.json",
                 dangling = dir.path() / "dangling.json", subdir = dir.path() / "subdir";
  write_text(old_file, "old\n");
  write_text(kept_mode, "old\n");
  fs::permissions(kept_mode, fs::perms(0640));
  write_text(read_only, "old\n");
  fs::permissions(read_only, fs::perms(0444));
  fs::create_symlink(old_file, link);
  fs::create_symlink(dir.path() / "nowhere.json", dangling);
  fs::create_directory(subdir);

  struct Case {
    fs::path output;
    int status;
    std::string message;  // in standard error; empty when it succeeds
  } cases[] = {
      {dir.path() / "new.json", 0, ""},
      {old_file, 0, ""},
      {kept_mode, 0, ""},
      {link, 0, ""},  // through the link: the file it leads to
      {"/dev/null", 0, ""},
      {read_only, 1, "cannot write " + read_only.string() + ": "},
      {dangling, 1, "cannot write " + dangling.string() + ": a symbolic link to " +
                        (dir.path() / "nowhere.json").string() + ", which does not exist"},
      {subdir, 1, "cannot write " + subdir.string() + ": it is a directory"},
      {"/dev/full", 1, "cannot write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool({"export-json", stream_path("single-frame.hevc"), "-o", c.output.string()});
    EXPECT_EQ(run.status, c.status) << c.output << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  EXPECT_EQ(read_file(dir.path() / "new.json"), exported());
  EXPECT_EQ(read_file(old_file), exported());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(kept_mode).permissions(), fs::perms(0640));
  EXPECT_EQ(read_file(read_only), "old\n");
  EXPECT_EQ(fs::status(read_only).permissions(), fs::perms(0444));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere.json"));
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 7);
}

// An output that is the command's own input, by its name, a symbolic link
// or a hard link, is refused before anything is written, and the input is
// left as it was.
TEST(OutputRules, AnOutputIsNeverTheInput) {
  ScratchDir dir;
  const fs::path stream = dir.path() / "r.hevc", video = dir.path() / "r.mkv";
  fs::copy_file(stream_path("regular.hevc"), stream);
  fs::copy_file(stream_path("regular.mkv"), video);
  const fs::path link = dir.path() / "link.hevc", hard = dir.path() / "hard.hevc";
  fs::create_symlink(stream, link);
  fs::create_hard_link(stream, hard);
  const std::string original = read_file(stream.string()), original_video = read_file(video.string());
  const std::string s = stream.string(), v = video.string();
  const std::string edits = (dir.path() / "edits.json").string();
  std::ofstream(edits) << R"({"remove": ["0"]})";
  const std::string e = edits, pictures = picture_path("ToS-s01.h265");
  const std::vector<std::vector<std::string>> runs = {
      {"edit", s, "-o", link.string()},
      {"edit", s, "--edits", e, "-o", e},
      {"sync", pictures, "--metadata", v, "-o", v},
      {"sync", pictures, "--metadata", v, "-o", (dir.path() / "out.json").string(), "--edits-out", v},
      {"generate", pictures, "-o", (dir.path() / "out.json").string(), "--scenes-out", pictures},
      {"export-json", s, "-o", s},
      {"export-json", s, "-o", link.string()},
      {"export-json", s, "-o", hard.string()},
      {"report", s, "-o", s},
      {"lut", s, "--peak", "100", "--format", "cube", "--frame", "0", "-o", s},
      {"encode", v, "--frame", "0", "-o", v},
      {"render", v, "--peak", "100", "-o", v},
      {"render", picture_path("ToS-s01.h265"), "--metadata", v, "--peak", "100", "-o", v},
  };
  for (const auto& args : runs) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 1) << args[0] << " -o " << args.back();
    EXPECT_TRUE(contains(run.err, "which an output never replaces")) << run.err;
  }
  EXPECT_EQ(read_file(stream.string()), original);
  EXPECT_EQ(read_file(video.string()), original_video);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Names up to the file system's 255 bytes, for a file and for a set: the
// temporary name beside them has a length of its own.
TEST(OutputRules, NamesUpToTheLongestAreWritten) {
  ScratchDir dir;
  for (const size_t length : {size_t{6}, size_t{245}, size_t{255}}) {
    const fs::path file = dir.path() / (std::string(length - 5, 'j') + ".json");
    const ToolRun json = run_tool({"export-json", stream_path("single-frame.hevc"), "-o", file.string()});
    EXPECT_EQ(json.status, 0) << length << ": " << json.err;
    EXPECT_TRUE(fs::is_regular_file(file)) << length;
    const fs::path set = dir.path() / std::string(length, 's');
    const ToolRun luts =
        run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "2", "-o", set.string() + "/"});
    EXPECT_EQ(luts.status, 0) << length << ": " << luts.err;
    EXPECT_TRUE(fs::is_directory(set)) << length;
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST(OutputRules, FifoIsWrittenInPlace) {
  ScratchDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading first, so that the tool's open does not wait for a
  // reader; the JSON of one frame fits the pipe's buffer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ToolRun run = run_tool({"export-json", stream_path("single-frame.hevc"), "-o", fifo.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string got(1 << 16, '\0');
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, exported());
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OutputRules, AFailedWriteToStandardOutputFails) {
  ScratchDir dir;
  const std::vector<std::string> commands[] = {
      {"export-json", stream_path("single-frame.hevc")},
      {"inspect", "--format", "json", stream_path("single-frame.hevc")},
      {"inspect", stream_path("single-frame.hevc")},
      {"encode", stream_path("single-frame-metadata.json")},
      {"--version"},
  };
  for (const auto& args : commands) {
    const Spawned full = spawn_tool(args, dir.path(), "/dev/full");
    EXPECT_EQ(full.status, 1) << args[0] << ": " << full.err;
    EXPECT_TRUE(contains(full.err, "No space left on device")) << args[0] << ": " << full.err;
    const Spawned null = spawn_tool(args, dir.path(), "/dev/null");
    EXPECT_EQ(null.status, 0) << args[0] << ": " << null.err;
  }
}

// export-json learns the header's profile only at the end. A file is made
// beside its target and the profile put in place there; only a stream
// (standard output, a device, a FIFO) is spooled through TMPDIR first, so
// that a film's JSON never needs a second copy of itself elsewhere.
TEST(OutputRules, ExportJsonToAFileNeedsNoTemporaryDirectory) {
  ScratchDir dir;
  const std::string curves = stream_path("ToS-s60.h265");
  const std::string expected = run_tool({"export-json", curves}).out;
  ASSERT_TRUE(contains(expected, "\"HDR10plusProfile\": \"B\""));
  const char* saved = std::getenv("TMPDIR");
  const std::string kept = saved != nullptr ? saved : "";
  setenv("TMPDIR", (dir.path() / "missing").c_str(), 1);
  const fs::path file = dir.path() / "out.json";
  const Spawned to_file = spawn_tool({"export-json", curves, "-o", file.string()}, dir.path());
  const Spawned to_stdout = spawn_tool({"export-json", curves}, dir.path());
  if (saved != nullptr) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(read_file(file.string()), expected);
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_TRUE(contains(to_stdout.err, "cannot make a temporary file for the JSON in " + (dir.path() / "missing").string()))
      << to_stdout.err;
  EXPECT_EQ(to_stdout.out, "");
}

TEST(OutputRules, VersionNamesTheToolAndTheLibrary) {
  const ToolRun run = run_tool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, "velmora ")) << run.out;
  EXPECT_TRUE(contains(run.out, "libvelmora revision ")) << run.out;
}

// -o for a command that writes one file or a set: a name with an extension
// is a file, a directory exists or ends with '/'.
TEST(OutputRules, FileOrDirectoryByTheName) {
  ScratchDir dir;
  const std::string lut_file = (dir.path() / "x.txt").string(), new_dir = (dir.path() / "luts").string();
  struct Case {
    std::string input, output;
    int status;
    std::string message;
  } cases[] = {
      {stream_path("dhdr10-opt.hevc"), lut_file, 1,
       lut_file + " names a file, but this writes 30 files: give --frame, or name a directory"},
      {stream_path("dhdr10-opt.hevc"), new_dir, 1, new_dir + " does not exist: name a new directory with a final /"},
      {stream_path("single-frame.hevc"), lut_file, 0, ""},
      {stream_path("dhdr10-opt.hevc"), new_dir + "/", 0, ""},
      {stream_path("dhdr10-opt.hevc"), new_dir, 0, ""},  // now it exists
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool({"lut", c.input, "--peak", "1000", "--grid", "3", "-o", c.output});
    EXPECT_EQ(run.status, c.status) << c.output << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  EXPECT_TRUE(fs::is_regular_file(lut_file));
  EXPECT_EQ(std::distance(fs::directory_iterator(new_dir), {}), 30);

  const std::string payload = (dir.path() / "one.t35").string();
  EXPECT_EQ(run_tool({"encode", stream_path("single-frame-metadata.json"), "--binary", "-o", payload}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(payload));
  const ToolRun many = run_tool({"encode", stream_path("metadata-dhdr10-opt.json"), "--binary", "-o", payload});
  EXPECT_EQ(many.status, 1);
  EXPECT_TRUE(contains(many.err, "names a file, but this writes 30 files")) << many.err;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputRules, ANewSetReplacesTheOldOneWhole) {
  ScratchDir dir;
  const std::string luts = (dir.path() / "luts").string() + "/";
  ASSERT_EQ(run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "3", "-o", luts}).status, 0);
  ASSERT_EQ(names_in(luts).size(), 30u);
  const ToolRun scenes =
      run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "3", "--per-scene", "-o", luts});
  ASSERT_EQ(scenes.status, 0) << scenes.err;
  EXPECT_EQ(names_in(luts), (std::vector<std::string>{"scene_0000.txt", "scene_0001.txt", "scene_0002.txt",
                                                      "scene_0003.txt", "scene_0004.txt", "scene_0005.txt"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"luts"});  // no temporary left

  // A directory holding something else is not the tool's to replace.
  write_text(fs::path(luts) / "notes.txt", "mine\n");
  const ToolRun refused = run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "-o", luts});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "holds notes.txt, which is not from an earlier set")) << refused.err;
  EXPECT_EQ(names_in(luts).size(), 7u);
}

// A set directory the user may not write (no write bit: refused for root
// too) keeps its set, its mode and its owner, and nothing is left beside it.
TEST(OutputRules, ASetDirectoryWithoutWritePermissionIsNotReplaced) {
  ScratchDir dir;
  const fs::path luts = dir.path() / "luts";
  ASSERT_EQ(run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "3", "--per-scene", "-o",
                      luts.string() + "/"})
                .status,
            0);
  const std::vector<std::string> before = names_in(luts);
  fs::permissions(luts, fs::perms(0555));
  struct stat old_info {};
  ASSERT_EQ(stat(luts.c_str(), &old_info), 0);
  const ToolRun refused =
      run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "3", "-o", luts.string() + "/"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "cannot write into " + luts.string() + ": ")) << refused.err;
  EXPECT_TRUE(contains(refused.err, "(mode 0555)")) << refused.err;
  struct stat info {};
  ASSERT_EQ(stat(luts.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, old_info.st_ino);
  EXPECT_EQ(info.st_mode & 07777, 0555u);
  EXPECT_EQ(info.st_uid, old_info.st_uid);
  EXPECT_EQ(names_in(luts), before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"luts"});
  fs::permissions(luts, fs::perms(0755));
}

// Ctrl-C while a command streams its input: it ends with "interrupted",
// leaves the old output as it was and no temporary file or set beside it.
// The input comes through a FIFO, half of it first; the signal comes once
// the command is reading, then the rest, which the command no longer takes.
TEST(OutputRules, AnInterruptedCommandLeavesTheOldOutputAndNoTemporary) {
  const std::string stream = read_file(stream_path("regular.hevc"));
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the output last; the input is added first
    bool set;
  } const cases[] = {
      {"export-json", {"export-json", "-o"}, false},
      {"report", {"report", "-o"}, false},
      {"lut set", {"lut", "--peak", "100", "--grid", "2", "-o"}, true},
      {"encode set", {"encode", "--binary", "-o"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path fifo = dir.path() / "in.hevc";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path output = dir.path() / (c.set ? "out" : "out.json");
    if (c.set) {
      fs::create_directory(output);
    } else {
      write_text(output, "old\n");
    }
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, fifo.string());
    args.push_back(output.string() + (c.set ? "/" : ""));
    auto* previous = std::signal(SIGINT, [](int) {});
    auto* previous_pipe = std::signal(SIGPIPE, SIG_IGN);  // the command stops reading
    ToolRun run;
    std::thread command([&] { run = run_tool(args); });
    const int fd = open(fifo.c_str(), O_WRONLY);  // returns once the command reads
    ASSERT_GE(fd, 0);
    // Many copies of the stream: more than the command could take before
    // the signal; the first half before it.
    const size_t copies = 40;
    for (size_t i = 0; i < copies / 2; ++i) ASSERT_EQ(write(fd, stream.data(), stream.size()), ssize_t(stream.size()));
    std::raise(SIGINT);
    for (size_t i = copies / 2; i < copies; ++i)
      if (write(fd, stream.data(), stream.size()) < 0) break;
    close(fd);
    command.join();
    std::signal(SIGINT, previous);
    std::signal(SIGPIPE, previous_pipe);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "interrupted")) << run.err;
    if (c.set) {
      EXPECT_TRUE(names_in(output).empty());
    } else {
      EXPECT_EQ(read_file(output), "old\n");
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.hevc", c.set ? "out" : "out.json"}));
  }
}

TEST(OutputRules, ASetLeftUnfinishedLeavesTheOldOne) {
  ScratchDir dir;
  const fs::path target = dir.path() / "payloads";
  fs::create_directory(target);
  write_text(target / "frame_000000.t35", "old");
  {
    velmora_cli::OutputSet set(target.string(), [](const std::string&) { return true; });
    write_text(set.path_of("frame_000001.t35"), "new");
    // Fails before commit().
  }
  EXPECT_EQ(names_in(target), std::vector<std::string>{"frame_000000.t35"});
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"payloads"});
  {
    velmora_cli::OutputSet set(target.string(), [](const std::string&) { return true; });
    write_text(set.path_of("frame_000001.t35"), "new");
    set.commit();
  }
  EXPECT_EQ(names_in(target), std::vector<std::string>{"frame_000001.t35"});
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"payloads"});
}

}  // namespace
