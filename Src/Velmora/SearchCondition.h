#pragma once
// The album's search conditions: one criterion over one photo attribute (COMP_ITEM), the 25
// criteria of a search with its keyword tags (SEARCH_CONDITION), a user's name for a place
// (GPS_NAME), and the search-tree node that carries a condition (CSearchNode). The records are
// kept in the catalogue file and the place-name presets, so each has a fixed stored size and
// is written and read field by field: little-endian integers, 4-byte wide characters, no
// padding. User-interface thread.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "STree.h"

static_assert(sizeof(wchar_t) == 4, "stored texts hold 4-byte wide characters");
// CStructFile keeps place names byte for byte, which is their stored form only on such a host.
static_assert(std::endian::native == std::endian::little, "stored records are little-endian");

// Comparison kinds of a criterion; the stored values 5, 7 and above test as COMP_ANY.
enum : uint32_t {
  COMP_ANY = 0,
  COMP_EQUAL = 1,       // x == nValue1
  COMP_RANGE = 2,       // nValue1 <= x < nValue2
  COMP_DATE_RANGE = 3,  // the same test, for dates
  COMP_WORDS = 4,       // every word of szText in the photo's text
  COMP_NEAR = 6,        // nValue1 0, or |x - nValue1| <= nValue2
};

struct COMP_ITEM {
  static constexpr size_t kTextChars = 64;
  static constexpr size_t kStoredSize = 268;
  // A merge of an ancestor's words keeps the text below this many characters.
  static constexpr size_t kMergedChars = 63;

  // The test of the kind on x or, for COMP_WORDS, on the text t (null or empty: no text).
  bool Meet(int x, const wchar_t* t) const;
  // Merges an ancestor's criterion into this one, the descendant's.
  COMP_ITEM& operator|=(const COMP_ITEM& other);
  // kStoredSize bytes.
  void Store(uint8_t* out) const;
  // From kStoredSize bytes; the text ends at its last character at the latest.
  static COMP_ITEM Load(const uint8_t* in);

  uint32_t nCompare = COMP_ANY;
  int32_t nValue1 = 0;  // the single value, the lower bound or the centre
  int32_t nValue2 = 0;  // the upper bound (exclusive) or the tolerance
  wchar_t szText[kTextChars] = {};
};
static_assert(sizeof(COMP_ITEM) == COMP_ITEM::kStoredSize);
static_assert(offsetof(COMP_ITEM, nValue1) == 4 && offsetof(COMP_ITEM, nValue2) == 8);
static_assert(offsetof(COMP_ITEM, szText) == 12);

struct SEARCH_CONDITION {
  static constexpr int kItems = 25;
  static constexpr size_t kTagChars = 256;
  // The stored record ends with bTagAnd; the in-memory struct has padding after it.
  static constexpr size_t kStoredSize = 7725;

  // The photo attribute each criterion tests.
  enum : int {
    kName = 0,         // text: the file name without folder and extension
    kType = 1,         // CImageCodec::GetImageType of the path
    kWidth = 2,
    kHeight = 3,
    kLongerSide = 4,
    kLandscape = 5,    // 1 when wider than high
    kFileLength = 6,
    kHasExif = 7,      // 0 or 1
    kDate = 8,         // YYYYMMDD
    kMake = 9,         // text
    kModel = 10,       // text
    kColorSpace = 11,  // 65535 without EXIF, as 12 to 14
    kMetering = 12,
    kFlash = 13,
    kISO = 14,         // ISO speed / 50
    kFNumber = 15,     // tenths
    kExposure = 16,    // 1/10000 s
    kFirstClass = 17,  // 17 to 21: picture-class bit fields
    kLastClass = 21,
    kReserved = 22,    // never tested
    kLatitude = 23,    // 1/10000 degree, north positive
    kLongitude = 24,   // 1/10000 degree, east negative
  };

  // rgItem[i] |= other.rgItem[i] for every criterion; the tags stay.
  void Combine(const SEARCH_CONDITION& other);
  void Store(uint8_t* out) const;
  // From kStoredSize bytes; texts end at their last character at the latest.
  static SEARCH_CONDITION Load(const uint8_t* in);

  COMP_ITEM rgItem[kItems];
  wchar_t szTag[kTagChars] = {};  // blank-separated keyword tags
  bool bTagAnd = false;           // every tag (true) or one of them
};
static_assert(offsetof(SEARCH_CONDITION, szTag) == 6700);
static_assert(offsetof(SEARCH_CONDITION, bTagAnd) == 7724);

// A place the user named: the latitude and longitude criteria of its place node (kind near,
// centre and tolerance) and the name.
struct GPS_NAME {
  static constexpr size_t kNameChars = 32;
  static constexpr size_t kStoredSize = 664;

  void Store(uint8_t* out) const;
  static GPS_NAME Load(const uint8_t* in);

  COMP_ITEM itemLatitude;
  COMP_ITEM itemLongitude;
  wchar_t szName[kNameChars] = {};
};
static_assert(sizeof(GPS_NAME) == GPS_NAME::kStoredSize);
static_assert(offsetof(GPS_NAME, itemLongitude) == 268 && offsetof(GPS_NAME, szName) == 536);

// Positions as the photo database keeps them, in degrees: latitude north positive, longitude
// east negative (west positive). Stored place names depend on that sign, so it never flips.
struct STORED_POSITION {
  double dLatitude = 0;
  double dLongitude = 0;
};
// From the EXIF reference letters ('N' or 'S', 'E' or 'W') and unsigned degrees.
STORED_POSITION StoredPosition(uint32_t latitudeRef, double latitude, uint32_t longitudeRef, double longitude);
// The letters shown after the absolute value: 'N' for a latitude above 0, else 'S'; 'W' for a
// longitude above 0, else 'E'.
wchar_t LatitudeLetter(double latitude);
wchar_t LongitudeLetter(double longitude);
// Degrees in the criteria's unit: 1/10000 degree, truncated toward zero.
int32_t PositionCode(double degrees);

// A node of the search tree. Its condition is its own criteria; the search it stands for
// combines them with those of its searching ancestors.
class CSearchNode : public CTreeNode {
 public:
  CSearchNode() = default;
  ~CSearchNode() override;

  // The node's criteria merged with its ancestors' up to the first node that does not search.
  void GetCombineCondition(SEARCH_CONDITION* out) const;

  bool m_bHasCondition = false;  // selecting the node searches
  bool m_bTagNode = false;       // a keyword of the tag branch
  SEARCH_CONDITION m_Condition;
  uint32_t m_nFound = 0;     // photos listed by the node's last search
  bool m_bUserNode = false;  // the catalogue root and the user's catalogues below it
};
