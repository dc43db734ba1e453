// Fontconfig, loaded by cairo for the charts' labels, keeps its parsed
// configuration for the life of the process and frees it only in FcFini(),
// which a process that may draw again must not call. LeakSanitizer reads
// this list when it runs; other builds never call it.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
