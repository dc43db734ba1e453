// LeakSanitizer's suppressions for the tool and the tests that render and
// plot in process: libx265 (render -o x.mkv) and fontconfig (which cairo's
// text uses: plot, captions) keep allocations for the life of the process,
// and nothing here can free them. Read by LeakSanitizer only.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n"
         "leak:libfontconfig.so\n";
}
