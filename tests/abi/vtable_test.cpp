// The shape of HdrLib::SharedModule's virtual table in the built library:
// offset to top, a null type-information slot (no RTTI), then the
// complete-object and the deleting destructor, and nothing else.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

namespace {

TEST(SharedModuleVtable, HoldsExactlyTheTwoDestructors) {
  void* lib = dlopen(VELMORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  void* vtable = dlsym(lib, "_ZTVN6HdrLib12SharedModuleE");
  void* complete = dlsym(lib, "_ZN6HdrLib12SharedModuleD1Ev");
  void* deleting = dlsym(lib, "_ZN6HdrLib12SharedModuleD0Ev");
  ASSERT_TRUE(vtable && complete && deleting);

  Dl_info info;
  const ElfW(Sym)* symbol = nullptr;
  ASSERT_NE(dladdr1(vtable, &info, reinterpret_cast<void**>(const_cast<ElfW(Sym)**>(&symbol)), RTLD_DL_SYMENT), 0);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->st_size, 4 * sizeof(void*));

  void* const* slots = static_cast<void* const*>(vtable);
  EXPECT_EQ(slots[0], nullptr) << "offset to top";
  EXPECT_EQ(slots[1], nullptr) << "no type information";
  EXPECT_EQ(slots[2], complete);
  EXPECT_EQ(slots[3], deleting);

  EXPECT_EQ(dlsym(lib, "_ZTIN6HdrLib12SharedModuleE"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZTSN6HdrLib12SharedModuleE"), nullptr);
  dlclose(lib);
}

}  // namespace
