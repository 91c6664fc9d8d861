// What every program of a ThreadSanitizer build starts with, whoever runs it (the stage, the
// soak, a developer); TSAN_OPTIONS adds to it and overrides it.
//
// The toolkit's libraries (GLib, GIO, GObject, GTK, dconf, cairo, fontconfig, the C library's
// own locked corners such as tzset) are not built for ThreadSanitizer: their memory accesses
// are invisible to it, and their locks (GLib's are futexes) order nothing it can see. All it
// sees of them are their calls into the C library (memcpy, free, strcmp, qsort, ...), so their
// own threads (GLib's workers, the file chooser's look-ups, dconf's writer) looked like they
// raced the main thread. With ignore_noninstrumented_modules those calls count for nothing
// while their locks still do; an access made by code built for ThreadSanitizer, ours, always
// counts, whatever libraries lie below it on the stack.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
