#pragma once
// Row progress of the image writers, for whoever runs a write on this thread: a scope sets a
// sink that hears the share of rows written and may ask the writer to stop, which then fails
// as on a write error. Without a scope the writers report to nobody. Scopes nest; the inner
// one hears the rows while it lives.
#include <cstdint>
#include <functional>

class CEncodeProgress {
 public:
  // Hears 0 to 100; false stops the write.
  using Sink = std::function<bool(int percent)>;
  explicit CEncodeProgress(Sink sink);
  ~CEncodeProgress();
  CEncodeProgress(const CEncodeProgress&) = delete;
  CEncodeProgress& operator=(const CEncodeProgress&) = delete;

  // A writer has written `done` of `total` rows; false: stop writing.
  static bool Rows(uint32_t done, uint32_t total);

 private:
  Sink m_sink;
  CEncodeProgress* m_pOuter;
  int m_nLast = -1;
};
