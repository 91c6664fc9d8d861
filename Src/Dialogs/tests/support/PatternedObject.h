#pragma once
// An object built over memory filled with a byte pattern, so that a member or a record byte
// its constructor and code never set shows up as the pattern in what it hands out (a recorded
// history step, a parameter record).
#include <cstring>
#include <new>
#include <utility>

template <class T>
class CPatternedObject {
 public:
  static constexpr unsigned char kPattern = 0xA5;

  template <class... ARGS>
  explicit CPatternedObject(ARGS&&... args) {
    m_pMem = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    std::memset(m_pMem, kPattern, sizeof(T));
    m_pObject = new (m_pMem) T(std::forward<ARGS>(args)...);
  }
  ~CPatternedObject() {
    m_pObject->~T();
    ::operator delete(m_pMem, std::align_val_t(alignof(T)));
  }
  CPatternedObject(const CPatternedObject&) = delete;
  CPatternedObject& operator=(const CPatternedObject&) = delete;

  T& operator*() const { return *m_pObject; }
  T* operator->() const { return m_pObject; }

 private:
  void* m_pMem;
  T* m_pObject;
};
