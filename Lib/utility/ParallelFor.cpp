#include "ParallelFor.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

void ParallelFor(int begin, int end, int nThreads, int nMinChunk, const std::function<void(int, int)>& body) {
  const int count = end - begin;
  if (count <= 0) return;
  const int chunks = std::clamp(count / std::max(nMinChunk, 1), 1, std::max(nThreads, 1));
  if (chunks == 1) {
    body(begin, end);
    return;
  }
  // Chunk i covers [begin + count * i / chunks, begin + count * (i + 1) / chunks).
  auto bound = [&](int i) { return begin + int(int64_t(count) * i / chunks); };
  std::vector<std::thread> threads;
  threads.reserve(size_t(chunks - 1));
  std::vector<int> inline_chunks;
  for (int i = 1; i < chunks; ++i) {
    try {
      threads.emplace_back(body, bound(i), bound(i + 1));
    } catch (const std::system_error&) {
      inline_chunks.push_back(i);
    }
  }
  body(bound(0), bound(1));
  for (int i : inline_chunks) body(bound(i), bound(i + 1));
  for (auto& t : threads) t.join();
}
