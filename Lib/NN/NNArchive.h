#pragma once
// The bytes of a weight file on their way in or out. Reading checks every field against the
// bytes left, so a short or hostile file fails where it ends instead of yielding garbage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CNNArchive {
 public:
  // An archive to write into.
  CNNArchive() = default;
  // An archive that reads the given bytes, which must outlive it.
  CNNArchive(const uint8_t* data, size_t size) : m_pRead(data), m_nReadSize(size), m_bLoading(true) {}

  bool IsLoading() const { return m_bLoading; }
  size_t BytesLeft() const { return m_nReadSize - m_nReadPos; }

  // False, reading nothing, when fewer than n bytes are left.
  bool Read(void* dst, size_t n) {
    if (!m_bLoading || n > BytesLeft()) return false;
    std::memcpy(dst, m_pRead + m_nReadPos, n);
    m_nReadPos += n;
    return true;
  }
  bool Write(const void* src, size_t n) {
    if (m_bLoading) return false;
    const auto* p = static_cast<const uint8_t*>(src);
    m_written.insert(m_written.end(), p, p + n);
    return true;
  }
  template <class T>
  bool Read(T* v) { return Read(v, sizeof(T)); }
  template <class T>
  bool Write(const T& v) { return Write(&v, sizeof(T)); }

  const std::vector<uint8_t>& Written() const { return m_written; }

 private:
  const uint8_t* m_pRead = nullptr;
  size_t m_nReadSize = 0;
  size_t m_nReadPos = 0;
  bool m_bLoading = false;
  std::vector<uint8_t> m_written;
};
