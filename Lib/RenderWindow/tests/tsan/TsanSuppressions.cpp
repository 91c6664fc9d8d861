// Pango runs fontconfig's start-up and font matching on threads of its own and hands the
// results over through glib's futex-based locks, which ThreadSanitizer cannot see; it would
// report every hand-over as a race inside those libraries (HarfBuzz fonts made under our text
// lock and released on one of those threads among them). GObject's type lock, taken while
// Pango registers its types under our text lock, never calls back into our code, so the lock
// order it reports cannot close into a deadlock. The toolkit's thread start-up creates its
// trace-mask lock on first use behind a guard inlined in the uninstrumented library, so the
// first two threads of a process seem to race on that lock's creation. GObject's class
// reference takes its recursive class lock again while a class initialises (Pango's font
// classes on our text thread); glib makes that lock itself, so ThreadSanitizer takes it for a
// plain one locked twice. A detached toolkit thread (an upload) never joins, so the toolkit's
// exit-time destruction of a lock that thread used seems to race with its last unlock. Our own
// code stays checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libfontconfig.so.1\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libharfbuzz.so.0\n"
         "called_from_lib:libpangoft2-1.0.so.0\n"
         "deadlock:libgobject-2.0.so.0\n"
         "mutex:g_type_class_ref\n"
         "mutex:libgobject-2.0.so.0\n"
         "race:wxMutex::wxMutex\n"
         "race:cxa_at_exit_wrapper\n";
}
#endif
