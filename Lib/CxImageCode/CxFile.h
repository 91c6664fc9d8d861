#pragma once
// The byte streams the codecs read and write: an abstract file, a C stream (CxIOFile) and a
// block of memory (CxMemFile). Decoders never trust a stream's length; they ask Size() and check
// every offset and count against it.
#include <cstdint>
#include <cstdio>

class CxFile {
 public:
  virtual ~CxFile() = default;
  // Reads up to count items of size bytes; returns the number of whole items read.
  virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
  // origin is SEEK_SET, SEEK_CUR or SEEK_END; false when the position is not reachable.
  virtual bool Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  // The stream's length in bytes, or -1 when it cannot be known.
  virtual int64_t Size() = 0;
  virtual bool Flush() = 0;
  virtual bool Eof() = 0;
  virtual bool Error() = 0;

  // Bytes from the current position to the end (0 when unknown or past the end).
  int64_t Remaining();
  // The whole stream as one read-only block, for libraries that read files mapped (libtiff
  // reads some layouts correctly only that way). Valid until the file is closed.
  virtual const uint8_t* Map(size_t* length) {
    (void)length;
    return nullptr;
  }
};

// A C stream, borrowed or opened by path (UTF-8) and then owned.
class CxIOFile : public CxFile {
 public:
  CxIOFile() = default;
  explicit CxIOFile(FILE* borrowed) : m_fp(borrowed) {}
  ~CxIOFile() override { Close(); }
  CxIOFile(const CxIOFile&) = delete;
  CxIOFile& operator=(const CxIOFile&) = delete;

  // A mode that only reads opens regular files only (OpenRegularFile).
  bool Open(const char* utf8Path, const char* mode);
  bool Close();
  FILE* GetFP() const { return m_fp; }
  const uint8_t* Map(size_t* length) override;

  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t Size() override;
  bool Flush() override;
  bool Eof() override;
  bool Error() override;

 private:
  FILE* m_fp = nullptr;
  bool m_owned = false;
  void* m_pView = nullptr;
  size_t m_nView = 0;
};

// A memory block: either read in place (the caller keeps it alive) or grown by writing into
// a buffer allocated with malloc, which Detach hands to the caller.
class CxMemFile : public CxFile {
 public:
  CxMemFile() = default;  // an empty, growable buffer
  CxMemFile(const uint8_t* data, size_t length)
      : m_pConst(data), m_nSize(data ? length : 0), m_bReadOnly(true) {}
  ~CxMemFile() override;
  CxMemFile(const CxMemFile&) = delete;
  CxMemFile& operator=(const CxMemFile&) = delete;

  const uint8_t* GetBuffer() const { return m_pBuffer ? m_pBuffer : m_pConst; }
  const uint8_t* Map(size_t* length) override {
    *length = m_nSize;
    return GetBuffer();
  }
  // The written bytes become the caller's (release with free); the file is empty afterwards.
  uint8_t* Detach(size_t* length);

  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override { return int64_t(m_nPos); }
  int64_t Size() override { return int64_t(m_nSize); }
  bool Flush() override { return !m_bError; }
  bool Eof() override { return m_nPos >= m_nSize; }
  bool Error() override { return m_bError; }

 private:
  bool Reserve(size_t bytes);

  const uint8_t* m_pConst = nullptr;  // read-only block, not ours
  uint8_t* m_pBuffer = nullptr;       // growable block, ours
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
  size_t m_nPos = 0;
  bool m_bReadOnly = false;
  bool m_bError = false;
};
