// A stand-in for libquintar.so whose faults are chosen at build time, for
// the load-time scenarios. Its operations do nothing.
//   FAKE_CORE_MAJOR        the major it reports (default 2148)
//   FAKE_CORE_VERSION_RESULT  what its version query returns (default 0)
//   FAKE_CORE_NO_RGB2Y     leave out rgb2y
//   FAKE_CORE_NO_VERSION   leave out get_revision_hdr_core
#include <android/log.h>

#include <cstdint>

#ifndef FAKE_CORE_MAJOR
#define FAKE_CORE_MAJOR 2148
#endif
#ifndef FAKE_CORE_VERSION_RESULT
#define FAKE_CORE_VERSION_RESULT 0
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int32_t input_gen(const uint32_t (*)[17], float**, uint32_t, uint32_t) { return 0; }
FAKE_EXPORT int32_t st2084_inverse_tf_plus(float**, uint32_t, uint32_t, uint32_t, uint32_t) {
  return 0;
}
FAKE_EXPORT int32_t st2084_forward_tf(float**, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
FAKE_EXPORT int32_t rgb2rgb_conv(float**, uint32_t, uint32_t) { return 0; }
#ifndef FAKE_CORE_NO_RGB2Y
FAKE_EXPORT int32_t rgb2y(float**, uint32_t, float*) { return 0; }
#endif
#ifndef FAKE_CORE_NO_VERSION
FAKE_EXPORT int32_t get_revision_hdr_core(int32_t* major, int32_t* minor) {
  *major = FAKE_CORE_MAJOR;
  *minor = 7;
  return FAKE_CORE_VERSION_RESULT;
}
#endif

// Tells the scenario tests when the library closes this module.
__attribute__((destructor)) static void announce_unload() {
  __android_log_print(ANDROID_LOG_INFO, "FAKE", "unload core");
}
