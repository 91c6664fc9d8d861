#pragma once
// The photo database: one record per known photo file with its metadata summary, its keywords
// and its view count, held in memory for the run (nothing of it is read from or written to a
// file). Records lie back to back in one growing buffer; a superseded record only loses its
// valid flag until a compaction drops it. User-interface thread.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Algorithm.h"

// The fixed head of a record; the file's path and then its keyword list follow it as wide
// characters without terminators. Records start at any byte of the buffer, so a head is only
// ever copied in and out (Read, Write), never reached through a cast pointer.
#pragma pack(push, 1)
struct PHOTO_DATA {
  static constexpr uint32_t kMarker = 0xFFFFFFFF;
  static constexpr uint16_t kValid = 0x8000, kSizeMask = 0x7FFF;

  uint32_t dwMarker;       // kMarker in every record
  uint16_t wSize;          // bits 0-14 the whole record's bytes, bit 15 valid
  int32_t nPathHash;       // CPhotoCache::GetPathVerifyCode of the path
  uint8_t byImageType;     // CImageCodec::GetImageType of the path
  uint16_t wWidth;
  uint16_t wHeight;
  uint32_t dwFileLength;
  long tModify;            // never set: 0
  uint8_t byDate[3];       // little-endian: bit 0 camera metadata, 1-4 month, 5-9 day, 10-23 year
  char szMake[16];         // 7-bit characters, zero-terminated
  char szModel[32];
  uint8_t byExposureFlags;  // bits 0-1 colour space, 2-5 metering mode, 6-7 flash
  uint8_t byISO;            // ISO speed / 50
  uint8_t byFNumber;        // f-number x 10
  uint16_t wExposureNumerator;
  uint16_t wExposureDenominator;  // 0: no exposure time
  uint8_t byPictureClass;         // never set: 0
  uint8_t byHistogram[32];        // never set: 0
  uint16_t wPathLength;           // bytes
  uint16_t wTagsLength;           // bytes, 0 without keywords
  double dLatitude;               // degrees, south negative
  double dLongitude;              // degrees, east negative
  uint32_t dwViewCount;

  static PHOTO_DATA Read(const unsigned char* record) {
    PHOTO_DATA head;
    std::memcpy(&head, record, sizeof head);
    return head;
  }
  void Write(unsigned char* record) const { std::memcpy(record, this, sizeof *this); }

  uint16_t Size() const { return wSize & kSizeMask; }
  bool IsValid() const { return (wSize & kValid) != 0; }
  uint32_t Date() const { return uint32_t(byDate[0]) | uint32_t(byDate[1]) << 8 | uint32_t(byDate[2]) << 16; }
  void SetDate(uint32_t date) {
    byDate[0] = uint8_t(date);
    byDate[1] = uint8_t(date >> 8);
    byDate[2] = uint8_t(date >> 16);
  }
  bool HasExif() const { return (Date() & 1) != 0; }
  unsigned Month() const { return Date() >> 1 & 0xF; }
  unsigned Day() const { return Date() >> 5 & 0x1F; }
  unsigned Year() const { return Date() >> 10; }
};
#pragma pack(pop)

static_assert(sizeof(long) == 8, "records hold the toolkit build's 64-bit long");
static_assert(sizeof(wchar_t) == 4);
static_assert(sizeof(PHOTO_DATA) == 142);
static_assert(offsetof(PHOTO_DATA, wSize) == 4);
static_assert(offsetof(PHOTO_DATA, nPathHash) == 6);
static_assert(offsetof(PHOTO_DATA, byImageType) == 10);
static_assert(offsetof(PHOTO_DATA, wWidth) == 11);
static_assert(offsetof(PHOTO_DATA, wHeight) == 13);
static_assert(offsetof(PHOTO_DATA, dwFileLength) == 15);
static_assert(offsetof(PHOTO_DATA, tModify) == 19);
static_assert(offsetof(PHOTO_DATA, byDate) == 27);
static_assert(offsetof(PHOTO_DATA, szMake) == 30);
static_assert(offsetof(PHOTO_DATA, szModel) == 46);
static_assert(offsetof(PHOTO_DATA, byExposureFlags) == 78);
static_assert(offsetof(PHOTO_DATA, byISO) == 79);
static_assert(offsetof(PHOTO_DATA, byFNumber) == 80);
static_assert(offsetof(PHOTO_DATA, wExposureNumerator) == 81);
static_assert(offsetof(PHOTO_DATA, wExposureDenominator) == 83);
static_assert(offsetof(PHOTO_DATA, byPictureClass) == 85);
static_assert(offsetof(PHOTO_DATA, byHistogram) == 86);
static_assert(offsetof(PHOTO_DATA, wPathLength) == 118);
static_assert(offsetof(PHOTO_DATA, wTagsLength) == 120);
static_assert(offsetof(PHOTO_DATA, dLatitude) == 122);
static_assert(offsetof(PHOTO_DATA, dLongitude) == 130);
static_assert(offsetof(PHOTO_DATA, dwViewCount) == 138);

class CPhotoCache {
 public:
  // One keyword of a parsed list.
  struct _TAG_ {
    wchar_t szTag[34];
  };
  static constexpr size_t kMaxTagChars = 33;
  // The longest keyword list kept in a record, in characters: the list limit of the tag
  // writers. A foreign list beyond it would push a record past its 15-bit size.
  static constexpr size_t kMaxListChars = 255;
  // The largest record, and the most characters of path or keywords one can hold: the room
  // FillPhotoData and GetNextItem write into.
  static constexpr size_t kMaxRecord = PHOTO_DATA::kSizeMask;
  static constexpr size_t kMaxTextChars = (kMaxRecord - sizeof(PHOTO_DATA)) / sizeof(wchar_t);
  static constexpr uint32_t kFirstCapacity = 1024000;
  static constexpr uint32_t kMaxViewCount = INT_MAX;

  CPhotoCache() = default;
  ~CPhotoCache();
  CPhotoCache(const CPhotoCache&) = delete;
  CPhotoCache& operator=(const CPhotoCache&) = delete;

  // Enters (true) or leaves the database's lock, which a walk holds from start to end. The
  // same thread may enter it again.
  void Lock(bool enter);
  // The path's hash: the same for every letter case of a path.
  static int32_t GetPathVerifyCode(const wchar_t* path);
  // The path's valid record (the path compared exactly); null when there is none. It stays
  // where it is until the next record is added.
  unsigned char* GetPhotoData(const wchar_t* path);
  // Appends a copy of a record, growing the buffer when needed. False, with the database as it
  // was, for a record whose head does not add up or when memory runs out.
  bool PushBack(const unsigned char* record);
  // Adds n to the view count of the path's record, which stops at kMaxViewCount.
  void AddImportance(const wchar_t* path, int n);
  // A keyword list's distinct keywords (blank separated, compared ignoring case), at most max
  // of them, each cut to kMaxTagChars; their number.
  static int ParseTags(const wchar_t* text, _TAG_* tags, int max);
  // Every distinct keyword of a list, whole, in order (of keywords equal ignoring case, the
  // first).
  static std::vector<std::wstring> SplitTags(const wchar_t* text);
  // The buffer (null before the first record) and the bytes of it in use.
  unsigned char* GetData() const { return m_pBuffer; }
  uint32_t GetBufLen() const { return m_nUsed; }
  // The record at p with its path and, when tags is not null, its keyword list copied out,
  // zero-terminated (each needs kMaxTextChars + 1 characters); p itself, or null past the last
  // record or at a damaged one. The caller holds the lock and steps by the record's size.
  unsigned char* GetNextItem(unsigned char* p, wchar_t* path, wchar_t* tags) const;
  // Drops every superseded record. False, with nothing changed, at a damaged record or when
  // memory runs out.
  bool Maintance();
  // Puts a fresh record of the file in place of its current one, which loses its valid flag
  // and hands on its view count. False, with the database as it was, when the file gives no
  // record or memory runs out.
  bool ReplacePhotoData(const wchar_t* path);
  // The program's own folders (its data, presets, temporary and run folders), as given and
  // with links resolved, each ending in "/": they hold its history copies and work files, not
  // the user's photos.
  static std::vector<std::wstring> OwnFolders();
  // Whether the database keeps the file out: one in a hidden folder or in one of own.
  static bool KeepsOut(const std::wstring& path, const std::vector<std::wstring>& own);
  // Takes away the records of files it keeps out; their number.
  size_t DropKeptOut(const std::vector<std::wstring>& own);

 private:
  // The record at offset, or null past the end or at a damaged record. Lock held.
  const unsigned char* RecordAt(uint32_t offset) const;

  std::recursive_mutex m_lock;      // guards the three below
  unsigned char* m_pBuffer = nullptr;  // TarnholtNew block
  uint32_t m_nCapacity = 0;
  uint32_t m_nUsed = 0;
};

extern CPhotoCache g_PhotoDB;

// Records of single files, for the tag edits and the scan of the search folders.
class CPhotoScanThread {
 public:
  // A complete record of the file in record (kMaxRecord bytes of room). False when the file
  // has no readable metadata, no size, or a path too long for a record.
  static bool FillPhotoData(const wchar_t* path, unsigned char* record);
};

// The scan of the search folders before a search: every photo under them, in every folder
// below but those the database keeps out, that the database holds no record of gets one, and
// records of files it keeps out go. An algorithm without images, so that
// it runs on the algorithm thread under the progress box, whose cancel stops it between two
// files; what was added by then stays. Symbolic links to folders are not followed.
class CPhotoScan : public CAlgorithm {
 public:
  CPhotoScan(CPhotoCache* db, std::vector<std::wstring> folders) : m_pDB(db), m_rgFolders(std::move(folders)) {}
  bool DoAlgorithm() override;
  // Records added and records dropped (of files the database keeps out) by the last run.
  size_t m_nAdded = 0;
  size_t m_nDropped = 0;

 private:
  CPhotoCache* m_pDB;
  std::vector<std::wstring> m_rgFolders;
};
