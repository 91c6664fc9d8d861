// A race ThreadSanitizer must report under the project's own suppressions: a worker thread and a
// callback of the toolkit's main loop write one value with nothing between them, as a handler of
// the interface thread and one of our threads would. The interface thread reaches every handler
// through GLib's dispatch (and GObject's closures), so a suppression that matches those libraries
// anywhere on a stack hides this report; the stage fails when it does.
#include <glib-object.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int g_nShared = 0;

[[gnu::noinline]] void WriteFromWorker() { g_nShared = 1; }

[[gnu::noinline]] gboolean WriteFromMainLoop(gpointer loop) {
  g_nShared = 2;
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

// main_loop_race idle|timer: the main loop's write comes from an idle callback, or from a timer
// whose callback is a GObject closure.
int main(int argc, char** argv) {
  // Silent without the stage's options, so that a run outside it cannot pass.
  const char* options = std::getenv("TSAN_OPTIONS");
  if (!options || !std::strstr(options, "suppressions=")) {
    std::fprintf(stderr, "main_loop_race checks the stage's options: run it under tools/dev tsan\n");
    return 1;
  }
  const bool timer = argc > 1 && std::strcmp(argv[1], "timer") == 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Started before the callback is queued and joined after the loop ends: no lock, no queue and
  // no thread start or end orders the two writes.
  std::thread worker(WriteFromWorker);
  if (timer) {
    GSource* source = g_timeout_source_new(1);
    g_source_set_closure(source, g_cclosure_new(G_CALLBACK(WriteFromMainLoop), loop, nullptr));
    g_source_attach(source, nullptr);
    g_source_unref(source);
  } else {
    g_idle_add(WriteFromMainLoop, loop);
  }
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  std::printf("value %d\n", g_nShared);
  return 0;
}
