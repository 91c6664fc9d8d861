#include "RecordStream.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <wx/ffile.h>

CRecordWriter::CRecordWriter(FILE* stream) : m_pStream(stream), m_bFailed(stream == nullptr) {}

CRecordWriter::CRecordWriter(wxFFile* file) : CRecordWriter(file && file->IsOpened() ? file->fp() : nullptr) {}

CRecordWriter::CRecordWriter(std::vector<uint8_t>* memory) : m_pMemory(memory), m_bFailed(memory == nullptr) {}

bool CRecordWriter::Write(const void* data, size_t size) {
  if (!m_bFailed && StopAsked()) m_bFailed = true;
  if (m_bFailed) return false;
  if (size == 0) return true;
  if (m_pStream) {
    // The system may hold a write to a file for a few milliseconds at a time while it writes
    // back what it holds; one that can be stopped goes in pieces, the stop asked before each, so
    // a stop waits for one such hold at most.
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t piece = m_fnStop ? kStopPieceBytes : size;
    for (size_t at = 0; at < size && !m_bFailed; at += piece) {
      const size_t n = std::min(piece, size - at);
      if (at > 0 && StopAsked()) {
        m_bFailed = true;
        break;
      }
      errno = 0;
      if (std::fwrite(bytes + at, 1, n, m_pStream) != n) {
        m_bFailed = true;
        m_nError = errno ? errno : EIO;
      }
    }
  } else {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    try {
      m_pMemory->insert(m_pMemory->end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      m_bFailed = true;
    }
  }
  if (!m_bFailed) m_nWritten += size;
  return !m_bFailed;
}

bool CRecordWriter::Flush() {
  errno = 0;
  if (!m_bFailed && m_pStream && (std::fflush(m_pStream) != 0 || std::ferror(m_pStream))) {
    m_bFailed = true;
    m_nError = errno ? errno : EIO;
  }
  return !m_bFailed;
}

CRecordReader::CRecordReader(const void* data, size_t size)
    : m_pData(static_cast<const uint8_t*>(data)),
      m_pBegin(m_pData),
      m_nRemaining(size),
      m_bFailed(data == nullptr && size > 0) {}

CRecordReader::CRecordReader(FILE* stream) : m_pStream(stream) {
  const off_t start = stream ? ftello(stream) : -1;
  const bool atEnd = start >= 0 && fseeko(stream, 0, SEEK_END) == 0;
  const off_t end = atEnd ? ftello(stream) : -1;
  if (start < 0 || end < start || fseeko(stream, start, SEEK_SET) != 0) {
    m_bFailed = true;
    return;
  }
  m_nStart = uint64_t(start);
  m_nRemaining = uint64_t(end - start);
}

CRecordReader::CRecordReader(FILE* stream, uint64_t limit) : CRecordReader(stream) {
  if (m_nRemaining < limit) {
    m_bFailed = true;
    m_nRemaining = 0;
    return;
  }
  m_nRemaining = limit;
}

CRecordReader::CRecordReader(wxFFile* file) : CRecordReader(file && file->IsOpened() ? file->fp() : nullptr) {}

bool CRecordReader::Fail() {
  m_bFailed = true;
  m_nRemaining = 0;
  return false;
}

bool CRecordReader::Read(void* data, size_t size) {
  if (m_bFailed || size > m_nRemaining) return Fail();
  if (size == 0) return true;
  if (m_pStream) {
    // The file may still shrink under us; a short read is a failure like any other.
    if (std::fread(data, 1, size, m_pStream) != size) return Fail();
  } else {
    std::memcpy(data, m_pData, size);
    m_pData += size;
  }
  m_nOffset += size;
  m_nRemaining -= size;
  return true;
}

bool CRecordReader::Skip(uint64_t size) {
  if (m_bFailed || size > m_nRemaining) return Fail();
  if (m_pStream) {
    if (fseeko(m_pStream, off_t(size), SEEK_CUR) != 0) return Fail();
  } else {
    m_pData += size;
  }
  m_nOffset += size;
  m_nRemaining -= size;
  return true;
}

bool CRecordReader::ReadAt(uint64_t offset, void* data, size_t size) const {
  if (m_bFailed || offset > m_nOffset || size > m_nOffset - offset) return false;
  if (!m_pStream) {
    if (size > 0) std::memcpy(data, m_pBegin + offset, size);
    return true;
  }
  // pread leaves the stream's position and buffer alone, so threads may fetch at once.
  auto* bytes = static_cast<uint8_t*>(data);
  const int fd = fileno(m_pStream);
  for (size_t done = 0; done < size;) {
    const ssize_t got = pread(fd, bytes + done, size - done, off_t(m_nStart + offset + done));
    if (got < 0 && errno == EINTR) continue;
    // The file may have shrunk since it was skipped over.
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}
