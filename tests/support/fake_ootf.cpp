// A stand-in for libvelmoraootf.so whose faults are chosen at build time.
//   FAKE_OOTF_MAJOR, FAKE_OOTF_MINOR  what it reports (default 1804, 0)
//   FAKE_OOTF_NO_CURVE     leave out get_adjusted_curve_params
#include <android/log.h>

#include <cstdint>

#ifndef FAKE_OOTF_MAJOR
#define FAKE_OOTF_MAJOR 1804
#endif
#ifndef FAKE_OOTF_MINOR
#define FAKE_OOTF_MINOR 0
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_OOTF_NO_CURVE
FAKE_EXPORT int32_t get_adjusted_curve_params(const void*, void*, float, float) { return 0; }
#endif
FAKE_EXPORT int32_t get_version_ootf(int32_t* major, int32_t* minor) {
  *major = FAKE_OOTF_MAJOR;
  *minor = FAKE_OOTF_MINOR;
  return 0;
}

__attribute__((destructor)) static void announce_unload() {
  __android_log_print(ANDROID_LOG_INFO, "FAKE", "unload ootf");
}
