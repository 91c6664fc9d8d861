#pragma once
// A plain parallel loop over std::thread for work that splits into independent index ranges.
#include <functional>

// Splits [begin, end) into at most nThreads contiguous chunks of at least nMinChunk indices and
// calls body(first, last) once per chunk, the first chunk on the calling thread. Returns when
// every chunk is done. Chunks must not write to shared state. When a thread cannot be started
// its chunk runs on the calling thread, so the work is always done.
void ParallelFor(int begin, int end, int nThreads, int nMinChunk, const std::function<void(int, int)>& body);
