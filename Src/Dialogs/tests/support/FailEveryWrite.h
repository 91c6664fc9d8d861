#pragma once
// The safe writer's failure injection over a whole save: the save runs again and again with a
// budget of bytes that grows from 0 by step, so that each write of each stage (image, metadata,
// the final replace) fails in turn, until a run has the budget to finish.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "SafeFile.h"

// save runs one save and says whether it succeeded; failed(budget) checks what a failed run
// left. Each failure is the writer's error (ENOSPC: a full disk). Returns the number of failed
// runs; a save that never succeeds within limit runs is a test failure.
inline int FailEveryWrite(int64_t step, const std::function<bool()>& save, const std::function<void(int64_t)>& failed,
                          int limit = 200, int error = EIO) {
  int failures = 0;
  for (int64_t budget = 0; failures < limit; budget += step > 0 ? step : 1) {
    SCOPED_TRACE("failure after " + std::to_string(budget) + " bytes");
    CSafeFileWriter::FailAfterBytesForTest(budget, error);
    const bool saved = save();
    CSafeFileWriter::FailAfterBytesForTest(-1);
    if (saved) return failures;
    ++failures;
    failed(budget);
  }
  ADD_FAILURE() << "the save never succeeded";
  return failures;
}
