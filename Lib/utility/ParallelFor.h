#pragma once
// A plain parallel loop for work that splits into independent index ranges, run on worker
// threads that the first calls start and that stay for the rest of the process.
#include <functional>

// Splits [begin, end) into at most nThreads contiguous chunks of at least nMinChunk indices and
// calls body(first, last) once per chunk, the first chunk on the calling thread. Returns when
// every chunk is done. Chunks must not write to shared state. When a thread cannot be started
// its chunk runs on the calling thread, so the work is always done; so does every chunk that no
// worker has taken by the time the caller is free, which is why a call never waits for another
// call's chunks and why a call from inside a chunk runs. When a chunk throws, the first
// exception is rethrown on the calling thread once every chunk has ended.
void ParallelFor(int begin, int end, int nThreads, int nMinChunk, const std::function<void(int, int)>& body);
