#pragma once
// The metadata record of project files, one per item: this 18-byte head, then m_nSize value
// bytes exactly as the item holds them. Numbers are little-endian, nothing is padded, and there
// is neither a count nor an end mark: the records run to the end of the file.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "records store the machine's byte order");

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
