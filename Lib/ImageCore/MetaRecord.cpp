/*
 * Turns a list of metadata items into a stream of records and back. Serialize wraps an open file
 * in a writer or reader and hands it to SaveRecords or LoadRecords; CMetaDataRecords forwards to
 * the same two methods with the stream its caller passes. Saving stops at the first failed write,
 * while loading keeps the items read before a bad record.
 */
#include "MetaRecord.h"

#include <algorithm>
#include <memory>
#include <new>

#include <wx/ffile.h>

#include "MetaData.h"
#include "RecordStream.h"
#include "TarnholtNew.h"

namespace {
constexpr uint32_t kThumbnailDataTag = 0x501B;
constexpr uint32_t kEstimateBase = 256;
}  // namespace

bool CMetaData::SaveRecords(CRecordWriter* out) const {
  if (!out) return false;
  for (const MetaDataItemPtr& item : m_rgpItems) {
    META_RECORD_HEAD head;
    head.m_nTag = item->m_nTag;
    head.m_nType = item->m_nType;
    head.m_wFormat = item->m_wFormat;
    head.m_nCount = item->m_nCount;
    head.m_nSize = item->m_nSize;
    if (!out->WriteValue(head) || !out->Write(item->GetData(), item->m_nSize)) return false;
  }
  return !out->Failed();
}

bool CMetaData::LoadRecords(CRecordReader* in) {
  if (!in) return false;
  Free();
  // One buffer of the largest permitted size serves every record in turn. If it cannot be
  // allocated, the loop is skipped and no record is read.
  std::unique_ptr<unsigned char[]> value(TarnholtNew(kMaxMetaRecordValue));
  while (value) {
    META_RECORD_HEAD head;
    if (!in->ReadValue(&head)) break;
    // Checked before reading: a size from the file is never allocated or waited for.
    if (head.m_nSize > kMaxMetaRecordValue || head.m_nSize > in->Remaining()) break;
    if (!in->Read(value.get(), head.m_nSize)) break;
    try {
      MetaDataItemPtr item(new (std::nothrow) CMetaDataItem);
      if (!item) break;
      item->m_nTag = head.m_nTag;
      item->m_nType = head.m_nType;
      item->m_wFormat = head.m_wFormat;
      // A value that SetValue rejects costs only its own item: its bytes are already consumed, so
      // the reader stands at the next head.
      if (item->SetValue(value.get(), head.m_nSize)) m_rgpItems.push_back(item);
    } catch (...) {
      break;
    }
  }
  UpdateExifFromMeta();
  return true;
}

bool CMetaData::Serialize(wxFFile* file, bool load) {
  if (!file || !file->IsOpened()) return false;
  if (load) {
    CRecordReader in(file);
    return !in.Failed() && LoadRecords(&in);
  }
  CRecordWriter out(file);
  return SaveRecords(&out) && out.Flush();
}

uint32_t CMetaData::GetEstimateMetaSizeInFile(int option) const {
  uint64_t bytes = kEstimateBase;
  if (option == 1) {
    bytes += m_nEstimateSize;
  } else if (option == 2) {
    // Items of 8 and 100 bytes give 256 + 20 + 112 = 388. The sum is 64-bit so that the cap below
    // can work before anything wraps.
    for (const MetaDataItemPtr& item : m_rgpItems)
      if (item->m_nTag != kThumbnailDataTag) bytes += uint64_t(item->m_nSize) + 12;
  }
  return uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
}

uint32_t CMetaDataRecords::GetItemCount() const { return uint32_t(m_pMeta->m_rgpItems.size()); }

bool CMetaDataRecords::WriteRecords(CRecordWriter* file) { return m_pMeta->SaveRecords(file); }

bool CMetaDataRecords::ReadRecords(CRecordReader* file) { return m_pMeta->LoadRecords(file); }
