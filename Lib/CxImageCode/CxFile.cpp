/*
 * Lets codecs read, write and seek in the same way whether the bytes sit in a C stdio stream or in
 * memory. The stdio side passes calls on to the C library, answers with failure values when no
 * stream is open, and can lend a read-only mapping that lasts until Close. The memory side keeps a
 * position, a size and a capacity: Write grows the buffer through Reserve, Seek just moves the
 * position, and Detach gives the buffer away and resets the object.
 */
#include "CxFile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Folders.h"

int64_t CxFile::Remaining() {
  const int64_t size = Size();
  const int64_t pos = Tell();
  if (size < 0 || pos < 0 || pos > size) return 0;
  return size - pos;
}

bool CxIOFile::Open(const char* utf8Path, const char* mode) {
  Close();
  if (!utf8Path || !mode) return false;
  // A picture is read only from a regular file: a FIFO or a device would block the reader.
  const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
  m_fp = reading ? OpenRegularFile(utf8Path).release() : std::fopen(utf8Path, mode);
  // OpenRegularFile's result was released above, so Close is now what ends the stream.
  m_owned = m_fp != nullptr;
  return m_fp != nullptr;
}

bool CxIOFile::Close() {
  if (m_pView) munmap(m_pView, m_nView);
  m_pView = nullptr;
  m_nView = 0;
  bool ok = true;
  // fclose writes out what is still buffered, so its result can be the first sign of a failed
  // write. A borrowed stream is merely forgotten.
  if (m_fp && m_owned) ok = std::fclose(m_fp) == 0;
  m_fp = nullptr;
  m_owned = false;
  return ok;
}

// The view is made on first use and then reused, with the length the file had at that moment. If
// it cannot be made, null is returned and *length is not written.
const uint8_t* CxIOFile::Map(size_t* length) {
  if (!m_pView && m_fp) {
    struct stat st;
    const int fd = fileno(m_fp);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
    void* view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) return nullptr;
    m_pView = view;
    m_nView = size_t(st.st_size);
  }
  *length = m_nView;
  return static_cast<const uint8_t*>(m_pView);
}

size_t CxIOFile::Read(void* buffer, size_t size, size_t count) {
  return m_fp ? std::fread(buffer, size, count, m_fp) : 0;
}

size_t CxIOFile::Write(const void* buffer, size_t size, size_t count) {
  return m_fp ? std::fwrite(buffer, size, count, m_fp) : 0;
}

bool CxIOFile::Seek(int64_t offset, int origin) {
  return m_fp && fseeko(m_fp, off_t(offset), origin) == 0;
}

int64_t CxIOFile::Tell() { return m_fp ? int64_t(ftello(m_fp)) : -1; }

// Measures by seeking to the end and back, so the caller's position survives a successful call.
int64_t CxIOFile::Size() {
  if (!m_fp) return -1;
  const off_t pos = ftello(m_fp);
  if (pos < 0 || fseeko(m_fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(m_fp);
  if (fseeko(m_fp, pos, SEEK_SET) != 0) return -1;
  return int64_t(end);
}

bool CxIOFile::Flush() { return m_fp && std::fflush(m_fp) == 0; }
bool CxIOFile::Eof() { return !m_fp || std::feof(m_fp); }
bool CxIOFile::Error() { return !m_fp || std::ferror(m_fp); }

CxMemFile::~CxMemFile() { std::free(m_pBuffer); }

uint8_t* CxMemFile::Detach(size_t* length) {
  uint8_t* data = m_pBuffer;
  if (length) *length = data ? m_nSize : 0;
  m_pBuffer = nullptr;
  m_pConst = nullptr;
  m_nSize = m_nCapacity = m_nPos = 0;
  m_bReadOnly = m_bError = false;
  return data;
}

size_t CxMemFile::Read(void* buffer, size_t size, size_t count) {
  if (size == 0 || count == 0 || m_nPos >= m_nSize) return 0;
  // Whole items only: with 10 bytes left and items of 4, 2 are copied and the position moves by 8.
  const size_t items = std::min(count, (m_nSize - m_nPos) / size);
  std::memcpy(buffer, GetBuffer() + m_nPos, items * size);
  m_nPos += items * size;
  return items;
}

bool CxMemFile::Reserve(size_t bytes) {
  if (bytes <= m_nCapacity) return true;
  size_t capacity = std::max<size_t>(m_nCapacity * 2, 65536);
  while (capacity < bytes) capacity *= 2;
  auto* grown = static_cast<uint8_t*>(std::realloc(m_pBuffer, capacity));
  // A failed realloc leaves the old block valid, so m_pBuffer still owns the earlier bytes.
  if (!grown) return false;
  m_pBuffer = grown;
  m_nCapacity = capacity;
  return true;
}

size_t CxMemFile::Write(const void* buffer, size_t size, size_t count) {
  if (m_bReadOnly || m_bError) {
    m_bError = true;
    return 0;
  }
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size || m_nPos > SIZE_MAX - size * count ||
      !Reserve(m_nPos + size * count)) {
    m_bError = true;
    return 0;
  }
  // Seeking past the end leaves a gap that realloc does not clear: with size 10 and position 15,
  // bytes 10 to 14 are zeroed here.
  if (m_nPos > m_nSize) std::memset(m_pBuffer + m_nSize, 0, m_nPos - m_nSize);
  std::memcpy(m_pBuffer + m_nPos, buffer, size * count);
  m_nPos += size * count;
  m_nSize = std::max(m_nSize, m_nPos);
  return count;
}

bool CxMemFile::Seek(int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == SEEK_CUR)
    base = int64_t(m_nPos);
  else if (origin == SEEK_END)
    base = int64_t(m_nSize);
  else if (origin != SEEK_SET)
    return false;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return false;
  const int64_t pos = base + offset;
  // Reading never goes past the end; a growable buffer may be written past it (zero-filled).
  if (m_bReadOnly && pos > int64_t(m_nSize)) return false;
  m_nPos = size_t(pos);
  return true;
}
