/*
 * Checks how SharedModule names, opens, resolves and closes modules through two outward signs: the
 * text on stderr when a load fails, and the FAKE log lines that the fake core writes as it is
 * closed. Tests that count closings create their LogCapture before the wrapper, then compare the
 * count after each step to tell when the module was let go.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/scratch_dir.h"
#include "velmora/shared_module.h"

namespace {

using HdrLib::SharedModule;
using velmora_test::capture_stderr;
using velmora_test::LogCapture;

// The fake core module of the tests lives beside this program and says
// "unload core" (tag FAKE) when it is closed.
constexpr const char kModule[] = "fake_core_ok";

int unloads(const LogCapture& log) { return static_cast<int>(log.lines_tagged("FAKE").size()); }

// Which file a name opens shows in the loader's message for a missing file.
TEST(SharedModuleLoad, DerivesTheFileNameFromTheName) {
  // A name ending in .so, in any letter case, is expected unchanged. Any other gets lib before and
  // .so after the whole string, directories included, so dir.so/nosuch becomes
  // libdir.so/nosuch.so.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"nosuch", "libnosuch.so"},          {"libnosuch.so", "libnosuch.so"},
      {"nosuch.SO", "nosuch.SO"},          {"nosuch.sO", "nosuch.sO"},
      {"nosuch.", "libnosuch..so"},        {"nosuch.so.1", "libnosuch.so.1.so"},
      {"nosuch.sox", "libnosuch.sox.so"},  {"dir.so/nosuch", "libdir.so/nosuch.so"},
      {"", "lib.so"},
  };
  for (const auto& c : cases) {
    SharedModule* module = nullptr;
    const std::string err = capture_stderr([&] { module = new SharedModule(c.name); });
    EXPECT_FALSE(module->Loaded()) << c.name;
    const std::string prefix = std::string("SharedModule: ") + c.name + ": " + c.file + ": ";
    EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
    // The first newline must also be the last character, so the message is one finished line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    delete module;
  }
}

TEST(SharedModuleLoad, OpensByShortNameAndResolves) {
  LogCapture log;
  {
    std::string err;
    SharedModule* module = nullptr;
    err = capture_stderr([&] { module = new SharedModule(kModule); });
    EXPECT_EQ(err, "");
    ASSERT_TRUE(module->Loaded());
    EXPECT_NE(module->GetProc("input_gen"), nullptr);
    EXPECT_EQ(module->GetProc("no_such_operation"), nullptr);
    EXPECT_EQ(module->Unload(), 0);
    EXPECT_FALSE(module->Loaded());
    EXPECT_EQ(unloads(log), 1);
    // A second Unload still returns 0 but must not close anything, which the count after the
    // delete confirms.
    EXPECT_EQ(module->Unload(), 0) << "closed wrapper";
    delete module;
  }
  EXPECT_EQ(unloads(log), 1) << "nothing left to close";
}

TEST(SharedModuleLoad, NullNameKeepsTheOpenModule) {
  // Declared before the wrapper, so it is destroyed after it and the closing line from the
  // wrapper's destructor is still captured.
  LogCapture log;
  SharedModule module(kModule);
  ASSERT_TRUE(module.Loaded());
  std::string err = capture_stderr([&] { EXPECT_FALSE(module.Load(nullptr)); });
  EXPECT_EQ(err, "");
  EXPECT_TRUE(module.Loaded());
  EXPECT_EQ(unloads(log), 0);

  SharedModule closed(nullptr);
  EXPECT_FALSE(closed.Loaded());
}

TEST(SharedModuleLoad, ReloadClosesTheOldModuleFirst) {
  LogCapture log;
  SharedModule module(kModule);
  ASSERT_TRUE(module.Loaded());
  // Opening the same module again still closes it first: the loader's count
  // drops to 0 in between.
  EXPECT_TRUE(module.Load(kModule));
  EXPECT_EQ(unloads(log), 1);
  const std::string err = capture_stderr([&] { EXPECT_FALSE(module.Load("nosuch")); });
  // The failed load has already closed the old module, hence 2, and the wrapper ends up empty.
  // Only a null name leaves the open module in place.
  EXPECT_EQ(unloads(log), 2);
  EXPECT_FALSE(module.Loaded());
  EXPECT_NE(err.find("SharedModule: nosuch: "), std::string::npos);
}

TEST(SharedModuleLoad, DestructionClosesThroughTheBase) {
  LogCapture log;
  struct Derived : SharedModule {
    Derived() : SharedModule(kModule) {}
  };
  // Deleting a Derived through this pointer is defined only while SharedModule's destructor is
  // virtual.
  SharedModule* module = new Derived();
  ASSERT_TRUE(module->Loaded());
  delete module;
  EXPECT_EQ(unloads(log), 1);
}

// Without a module the null handle asks the process's default scope.
TEST(SharedModuleGetProc, ClosedWrapperUsesTheDefaultScope) {
  SharedModule closed(nullptr);
  EXPECT_NE(closed.GetProc("malloc"), nullptr);
  EXPECT_EQ(closed.GetProc("no_such_symbol_anywhere"), nullptr);
}

}  // namespace
