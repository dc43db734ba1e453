/*
 * Holds at most one dlopen handle, where null means nothing is loaded. Loading closes the previous
 * module before it opens the next, so a failed load leaves none.
 */
#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "velmora/shared_module.h"

namespace HdrLib {

namespace {

// A name whose extension is "so" in any case is a file name already;
// anything else is a short module name.
bool names_a_file(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return ext.size() == 2 && std::tolower(static_cast<unsigned char>(ext[0])) == 's' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'o';
}

}  // namespace

SharedModule::SharedModule(const char* name) : handle_(nullptr) { (void)Load(name); }

SharedModule::~SharedModule() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

bool SharedModule::Load(const char* name) {
  // A null name returns before the close below, so a module already loaded stays.
  if (name == nullptr) return false;
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
  std::string file(name);
  // "foo" becomes "libfoo.so", while "foo.SO" is passed on as it is.
  if (!names_a_file(file)) file = "lib" + file + ".so";
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
  const char* error = dlerror();
  if (error != nullptr && handle_ == nullptr) std::fprintf(stderr, "SharedModule: %s: %s\n", name, error);
  return handle_ != nullptr;
}

int SharedModule::Unload() {
  if (handle_ == nullptr) return 0;
  const int result = dlclose(handle_);
  // Cleared even when dlclose reports failure, so the destructor does not close the same handle
  // again.
  handle_ = nullptr;
  return result;
}

void* SharedModule::GetProc(const char* symbol) { return dlsym(handle_, symbol); }

bool SharedModule::Loaded() const { return handle_ != nullptr; }

}  // namespace HdrLib
