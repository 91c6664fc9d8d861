#include "MetaRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <wx/ffile.h>

#include "MetaData.h"
#include "TarnholtNew.h"

namespace {

constexpr uint32_t kThumbnailDataTag = 0x501B;
constexpr uint32_t kEstimateBase = 256;

// Sources know how many bytes are left, so a size read from a file is checked before anything
// is allocated for it. A read past the end fails and exhausts the source.
class CMemorySource {
 public:
  CMemorySource(const uint8_t* data, size_t size) : m_pData(data), m_nLeft(data ? size : 0) {}
  bool Read(void* out, size_t n) {
    if (n > m_nLeft) {
      m_nLeft = 0;
      return false;
    }
    if (n) std::memcpy(out, m_pData, n);
    m_pData += n;
    m_nLeft -= n;
    return true;
  }
  uint64_t Remaining() const { return m_nLeft; }

 private:
  const uint8_t* m_pData;
  size_t m_nLeft;
};

class CFileSource {
 public:
  CFileSource(FILE* stream, uint64_t left) : m_pStream(stream), m_nLeft(left) {}
  bool Read(void* out, size_t n) {
    if (n > m_nLeft || std::fread(out, 1, n, m_pStream) != n) {
      m_nLeft = 0;
      return false;
    }
    m_nLeft -= n;
    return true;
  }
  uint64_t Remaining() const { return m_nLeft; }

 private:
  FILE* m_pStream;
  uint64_t m_nLeft;
};

class CMemorySink {
 public:
  explicit CMemorySink(std::vector<uint8_t>* out) : m_pOut(out) {}
  bool Write(const void* data, size_t n) {
    try {
      const auto* p = static_cast<const uint8_t*>(data);
      m_pOut->insert(m_pOut->end(), p, p + n);
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::vector<uint8_t>* m_pOut;
};

class CFileSink {
 public:
  explicit CFileSink(FILE* stream) : m_pStream(stream) {}
  bool Write(const void* data, size_t n) { return std::fwrite(data, 1, n, m_pStream) == n; }

 private:
  FILE* m_pStream;
};

template <class SINK>
bool WriteRecords(const std::vector<MetaDataItemPtr>& items, SINK& sink) {
  for (const MetaDataItemPtr& item : items) {
    META_RECORD_HEAD head;
    head.m_nTag = item->m_nTag;
    head.m_nType = item->m_nType;
    head.m_wFormat = item->m_wFormat;
    head.m_nCount = item->m_nCount;
    head.m_nSize = item->m_nSize;
    if (!sink.Write(&head, sizeof(head)) || !sink.Write(item->GetData(), item->m_nSize)) return false;
  }
  return true;
}

}  // namespace

template <class READER>
void CMetaData::LoadRecordsFrom(READER& reader) {
  Free();
  std::unique_ptr<unsigned char[]> value(TarnholtNew(kMaxMetaRecordValue));
  while (value) {
    META_RECORD_HEAD head;
    if (!reader.Read(&head, sizeof(head))) break;
    if (head.m_nSize > kMaxMetaRecordValue || head.m_nSize > reader.Remaining()) break;
    if (!reader.Read(value.get(), head.m_nSize)) break;
    try {
      MetaDataItemPtr item(new (std::nothrow) CMetaDataItem);
      if (!item) break;
      item->m_nTag = head.m_nTag;
      item->m_nType = head.m_nType;
      item->m_wFormat = head.m_wFormat;
      if (item->SetValue(value.get(), head.m_nSize)) m_rgpItems.push_back(item);
    } catch (...) {
      break;
    }
  }
  UpdateExifFromMeta();
}

bool CMetaData::SaveRecords(std::vector<uint8_t>* out) const {
  if (!out) return false;
  CMemorySink sink(out);
  return WriteRecords(m_rgpItems, sink);
}

bool CMetaData::LoadRecords(const uint8_t* data, size_t size) {
  CMemorySource source(data, size);
  LoadRecordsFrom(source);
  return true;
}

bool CMetaData::Serialize(wxFFile* file, bool load) {
  if (!file || !file->IsOpened()) return false;
  FILE* stream = file->fp();
  if (!load) {
    CFileSink sink(stream);
    return WriteRecords(m_rgpItems, sink) && std::fflush(stream) == 0;
  }
  const wxFileOffset position = file->Tell(), length = file->Length();
  if (position < 0 || length < position) return false;
  CFileSource source(stream, uint64_t(length - position));
  LoadRecordsFrom(source);
  return true;
}

uint32_t CMetaData::GetEstimateMetaSizeInFile(int option) const {
  uint64_t bytes = kEstimateBase;
  if (option == 1) {
    bytes += m_nEstimateSize;
  } else if (option == 2) {
    for (const MetaDataItemPtr& item : m_rgpItems)
      if (item->m_nTag != kThumbnailDataTag) bytes += uint64_t(item->m_nSize) + 12;
  }
  return uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
}
