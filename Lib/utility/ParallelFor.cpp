#include "ParallelFor.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "CPU.h"
#include "CrashTrace.h"

namespace {

// One call's chunks, on the caller's stack until every chunk has ended. Chunk 0 is the
// caller's; the pool's lock guards next, running, error and later.
struct CCall {
  const std::function<void(int, int)>& body;
  int begin, count, chunks;
  int next = 1;     // the first chunk that nobody has taken
  int running = 0;  // chunks that workers took and have not ended
  std::exception_ptr error{};
  std::condition_variable ended{};  // running came to 0
  CCall* later = nullptr;           // the next call in the queue

  // Chunk i covers [begin + count * i / chunks, begin + count * (i + 1) / chunks).
  int Bound(int i) const { return begin + int(int64_t(count) * i / chunks); }
};

// The workers of every call. It is never destroyed and its workers are never joined: a loader
// thread may still be in a call while the program ends, and the workers, asleep or in that
// call's chunks, end with the process.
class CPool {
 public:
  explicit CPool(int mostWorkers) : m_nMostWorkers(mostWorkers) {}

  // Runs every chunk of call, taking back the ones no worker has taken when chunk 0 is done.
  void Run(CCall& call);

 private:
  // Under the lock: starts workers until there are wanted of them (at most one per processor).
  void Start(int wanted);
  // Under the lock: the next chunk of call; the last one leaves the queue with it.
  int Take(CCall& call);
  void RunChunk(CCall& call, int i);
  void Work();

  const int m_nMostWorkers;
  std::mutex m_mutex;
  std::condition_variable m_work;  // a call was queued; under m_mutex
  CCall* m_pQueue = nullptr;       // oldest first, the calls with chunks nobody has taken; under m_mutex
  int m_nWorkers = 0;              // under m_mutex
};

CPool* g_pPool = nullptr;

// A forked copy of the process has none of the workers, and their lock or signal may have been
// taken at the fork: its calls get a pool of their own, which starts no thread (a child of a
// threaded process that starts threads is one ThreadSanitizer stops), so each caller runs all
// of its chunks. The parent's pool is left as it was. The copy's pool is made in place, without
// the allocator: a library's fork that runs a program at once (GLib's spawn of a helper) may
// come while another thread holds the allocator's lock, which AddressSanitizer's allocator
// does not free in the child, and that child then waited for it for good.
alignas(CPool) unsigned char g_ForkedPool[sizeof(CPool)];
void ForkedChild() { g_pPool = new (g_ForkedPool) CPool(0); }

CPool& Pool() {
  static std::once_flag made;
  std::call_once(made, [] {
    g_pPool = new CPool(ProcessorCount());
    pthread_atfork(nullptr, nullptr, &ForkedChild);
  });
  return *g_pPool;
}

void CPool::Start(int wanted) {
  for (wanted = std::min(wanted, m_nMostWorkers); m_nWorkers < wanted; ++m_nWorkers) {
    try {
      std::thread(&CPool::Work, this).detach();
    } catch (const std::system_error&) {
      return;  // the workers there are take what they can, the caller the rest
    }
  }
}

int CPool::Take(CCall& call) {
  const int i = call.next++;
  if (call.next == call.chunks) {
    CCall** link = &m_pQueue;
    while (*link != &call) link = &(*link)->later;
    *link = call.later;
  }
  return i;
}

void CPool::RunChunk(CCall& call, int i) {
  try {
    call.body(call.Bound(i), call.Bound(i + 1));
  } catch (...) {
    std::lock_guard lock(m_mutex);
    if (!call.error) call.error = std::current_exception();
  }
}

void CPool::Work() {
  const CThreadSignalStack signalStack;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_pQueue != nullptr; });
    CCall& call = *m_pQueue;
    const int i = Take(call);
    ++call.running;
    lock.unlock();
    RunChunk(call, i);
    lock.lock();
    // Told under the lock: the caller may return, and its call go, as soon as it has the lock.
    if (--call.running == 0) call.ended.notify_one();
  }
}

void CPool::Run(CCall& call) {
  {
    std::lock_guard lock(m_mutex);
    // One worker fewer than chunks: the caller runs one.
    Start(call.chunks - 1);
    CCall** link = &m_pQueue;
    while (*link) link = &(*link)->later;
    *link = &call;
  }
  for (int i = 1; i < call.chunks; ++i) m_work.notify_one();
  RunChunk(call, 0);
  std::unique_lock lock(m_mutex);
  while (call.next < call.chunks) {
    const int i = Take(call);
    lock.unlock();
    RunChunk(call, i);
    lock.lock();
  }
  call.ended.wait(lock, [&] { return call.running == 0; });
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace

void ParallelFor(int begin, int end, int nThreads, int nMinChunk, const std::function<void(int, int)>& body) {
  const int count = end - begin;
  if (count <= 0) return;
  const int chunks = std::clamp(count / std::max(nMinChunk, 1), 1, std::max(nThreads, 1));
  if (chunks == 1) {
    body(begin, end);
    return;
  }
  CCall call{body, begin, count, chunks};
  Pool().Run(call);
}
