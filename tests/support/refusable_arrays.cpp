#include "support/refusable_arrays.h"

#include <cstdlib>
#include <new>

namespace {
bool (*g_refuse)(std::size_t) = nullptr;
}  // namespace

namespace velmora_test {
void refuse_arrays(bool (*refuse)(std::size_t bytes)) { g_refuse = refuse; }
}  // namespace velmora_test

// The scalar and array forms all go through malloc so that every pairing
// stays matched.
void* operator new[](std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse != nullptr && g_refuse(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
