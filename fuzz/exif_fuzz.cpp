// EXIF blocks and maker notes from hostile photos: the reader ends quietly on any bytes, and
// whatever it keeps survives a trip through the project-file records unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MetaData.h"
#include "RecordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMetaData meta(0, 0);
  meta.FromExifBlock(data, size);

  CMetaData note(0, 0);
  note.ParseMakerNote(data, int32_t(std::min<size_t>(size, INT32_MAX)));

  std::vector<uint8_t> records;
  CRecordWriter writer(&records);
  if (!meta.SaveRecords(&writer)) __builtin_trap();
  CMetaData copy(0, 0);
  CRecordReader reader(records.data(), records.size());
  copy.LoadRecords(&reader);
  if (copy.m_rgpItems.size() != meta.m_rgpItems.size()) __builtin_trap();
  for (size_t i = 0; i < meta.m_rgpItems.size(); ++i) {
    const CMetaDataItem& a = *meta.m_rgpItems[i];
    const CMetaDataItem& b = *copy.m_rgpItems[i];
    if (a.m_nTag != b.m_nTag || a.m_nSize != b.m_nSize || std::memcmp(a.GetData(), b.GetData(), a.m_nSize))
      __builtin_trap();
  }
  if (copy.m_ExifInfo.m_nISO.value != meta.m_ExifInfo.m_nISO.value) __builtin_trap();
  return 0;
}
