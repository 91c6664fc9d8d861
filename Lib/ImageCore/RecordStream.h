#pragma once
// The two ends every binary record of the program passes through. Writers check every write,
// so a full disk shows as a failed save instead of a short file reported as saved; readers
// know how many bytes are left, so a length or a size taken from a file is checked against
// them, in 64-bit arithmetic, before anything is allocated for it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class wxFFile;

// Records store numbers in the machine's byte order, which must be the one the files use.
static_assert(std::endian::native == std::endian::little);

// Writes at an open stdio stream's position (a wxFFile's, a CSafeFileWriter's) or appends to a
// block of memory. The first failed write sticks: nothing more is written and every later call
// answers false, so a caller may stop at the first false or test once at the end.
class CRecordWriter {
 public:
  explicit CRecordWriter(FILE* stream);
  explicit CRecordWriter(wxFFile* file);
  explicit CRecordWriter(std::vector<uint8_t>* memory);
  CRecordWriter(const CRecordWriter&) = delete;
  CRecordWriter& operator=(const CRecordWriter&) = delete;

  bool Write(const void* data, size_t size);
  template <class T>
  bool WriteValue(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Write(&value, sizeof(T));
  }
  // Pushes what the stream still buffers to its file; false when any write so far failed.
  bool Flush();
  bool Failed() const { return m_bFailed; }
  // The error (errno) of the write or flush that failed; 0 before a failure and after a stop.
  int Error() const { return m_nError; }
  // Bytes taken by successful writes; what a record's writer reports as the record's size.
  uint64_t Written() const { return m_nWritten; }
  // Every later write first asks stop, and a write to a file again before each of its pieces;
  // from its first true the writer has failed. A record written on a thread of its own ends
  // between two writes (a payload's bands) once its owner no longer wants it. The helpers that
  // prepare a payload's bands ask it too, before each part of their work (StopAsked), so stop
  // must answer on any thread.
  void StopWhen(std::function<bool()> stop) { m_fnStop = std::move(stop); }
  bool CanStop() const { return bool(m_fnStop); }
  // Whether the owner wants the write to end; on any thread, and it fails nothing itself: the
  // next write fails.
  bool StopAsked() const { return m_fnStop && m_fnStop(); }

 private:
  static constexpr size_t kStopPieceBytes = 64 << 10;

  FILE* m_pStream = nullptr;
  std::vector<uint8_t>* m_pMemory = nullptr;
  std::function<bool()> m_fnStop;
  uint64_t m_nWritten = 0;
  int m_nError = 0;
  bool m_bFailed = false;
};

// Reads from an open stdio stream, from its position to the end of its file, or from a block
// of memory. A read that asks for more than remains is refused and fails the reader; after the
// first failure every call answers false and nothing remains.
class CRecordReader {
 public:
  CRecordReader(const void* data, size_t size);
  // The end is taken when the reader is made; a stream that cannot seek fails at once.
  explicit CRecordReader(FILE* stream);
  explicit CRecordReader(wxFFile* file);
  // At most limit bytes from the stream's position, for a record that shares its file with
  // others; fails at once when the file ends before them.
  CRecordReader(FILE* stream, uint64_t limit);
  CRecordReader(const CRecordReader&) = delete;
  CRecordReader& operator=(const CRecordReader&) = delete;

  bool Read(void* data, size_t size);
  template <class T>
  bool ReadValue(T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Read(value, sizeof(T));
  }
  // Passes over size bytes, as a read would, for ReadAt to fetch later.
  bool Skip(uint64_t size);
  // Bytes read or skipped so far: where the next read starts, for ReadAt.
  uint64_t Offset() const { return m_nOffset; }
  // The size bytes at offset, which must have been read or skipped already, without moving the
  // reader: the parts of a record that were skipped are fetched on several threads at once.
  bool ReadAt(uint64_t offset, void* data, size_t size) const;
  uint64_t Remaining() const { return m_bFailed ? 0 : m_nRemaining; }
  bool Failed() const { return m_bFailed; }

 private:
  bool Fail();

  FILE* m_pStream = nullptr;
  const uint8_t* m_pData = nullptr;
  // The stream's position, or the first byte of memory, where the reader was made.
  uint64_t m_nStart = 0;
  const uint8_t* m_pBegin = nullptr;
  uint64_t m_nOffset = 0;
  uint64_t m_nRemaining = 0;
  bool m_bFailed = false;
};
