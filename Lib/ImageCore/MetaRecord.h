#pragma once
// The metadata record of project files, one per item: this 18-byte head, then m_nSize value
// bytes exactly as the item holds them. Numbers are little-endian, nothing is padded, and there
// is neither a count nor an end mark: the records run to the end of the file.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "DocumentRecord.h"

class CMetaData;

#pragma pack(push, 1)
struct META_RECORD_HEAD {
  uint32_t m_nTag;
  uint32_t m_nType;    // MDT_*
  uint16_t m_wFormat;  // EXIF format code of the source entry
  uint32_t m_nCount;   // not trusted on reading: the count follows from type and size
  uint32_t m_nSize;
};
#pragma pack(pop)
static_assert(std::is_standard_layout_v<META_RECORD_HEAD>);
static_assert(sizeof(META_RECORD_HEAD) == 18);
static_assert(offsetof(META_RECORD_HEAD, m_nTag) == 0);
static_assert(offsetof(META_RECORD_HEAD, m_nType) == 4);
static_assert(offsetof(META_RECORD_HEAD, m_wFormat) == 8);
static_assert(offsetof(META_RECORD_HEAD, m_nCount) == 10);
static_assert(offsetof(META_RECORD_HEAD, m_nSize) == 14);

// Items come from one APP1 segment, so no value of ours is larger; a bigger size is damage.
constexpr uint32_t kMaxMetaRecordValue = 65536;

// A photo's metadata as the end of a project file (SaveProjectFile, LoadProjectFile).
class CMetaDataRecords : public CProjectMetadataRecords {
 public:
  explicit CMetaDataRecords(CMetaData* meta) : m_pMeta(meta) {}
  uint32_t GetItemCount() const override;
  bool WriteRecords(CRecordWriter* file) override;
  // A damaged tail ends the metadata, never the project: always true.
  bool ReadRecords(CRecordReader* file) override;

 private:
  CMetaData* m_pMeta;
};
