// A dynamically loaded module ("libNAME.so") opened by short name.
#ifndef VELMORA_SHARED_MODULE_H
#define VELMORA_SHARED_MODULE_H

#include "velmora/export.h"

namespace HdrLib {

// Owns one dlopen() handle. Polymorphic only through its destructor; built
// without run-time type information, so a class derived from it must be
// compiled with -fno-rtti too. Not thread-safe per object.
class VELMORA_API SharedModule {
 public:
  // Sets the handle to null, then Load(name), ignoring its result.
  explicit SharedModule(const char* name);
  virtual ~SharedModule();

  SharedModule(const SharedModule&) = delete;
  SharedModule& operator=(const SharedModule&) = delete;

  // Opens "lib" + name + ".so", or name itself when it already ends in
  // ".so" (any case), with RTLD_NOW | RTLD_GLOBAL and the loader's normal
  // search rules. A module already open is closed first; a null name
  // returns false and leaves it open. On failure one line
  // "SharedModule: <name>: <loader message>" goes to standard error.
  // Returns whether a module is open afterwards.
  bool Load(const char* name);
  // Closes the open module: the loader's result, or 0 when none was open.
  int Unload();
  // dlsym() of symbol in the held handle; null when not found. Without an
  // open module the handle is null, which the loader takes as the
  // process's default scope.
  void* GetProc(const char* symbol);
  // True when a module is open.
  bool Loaded() const;

 private:
  void* handle_;
};

}  // namespace HdrLib

#endif  // VELMORA_SHARED_MODULE_H
