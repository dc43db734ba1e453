// Array allocation that a test can refuse, for the code paths that handle a
// failed allocation. refusable_arrays.cpp replaces the program's array
// operator new, so it is linked only into programs of their own.
#ifndef VELMORA_TESTS_SUPPORT_REFUSABLE_ARRAYS_H
#define VELMORA_TESTS_SUPPORT_REFUSABLE_ARRAYS_H

#include <cstddef>

namespace velmora_test {

// From now on, a nothrow array allocation of `bytes` for which refuse(bytes)
// is true returns null; nullptr refuses none.
void refuse_arrays(bool (*refuse)(std::size_t bytes));

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_REFUSABLE_ARRAYS_H
