#pragma once
// A pointer shape made by the toolkit side of the window. The core keeps and passes it
// without knowing what it is; the toolkit's object goes with the last copy, so the window
// releases the copies it handed out before the toolkit shuts down.
#include <memory>
#include <utility>

class CTarnholtCursor {
 public:
  CTarnholtCursor() = default;
  explicit CTarnholtCursor(std::shared_ptr<void> handle) : m_pHandle(std::move(handle)) {}
  bool IsOk() const { return m_pHandle != nullptr; }
  void* GetHandle() const { return m_pHandle.get(); }

 private:
  std::shared_ptr<void> m_pHandle;
};
