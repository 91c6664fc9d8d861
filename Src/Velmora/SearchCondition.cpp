/*
 * Tests photo values against search criteria, merges a node's criteria with those of its
 * ancestors, and turns the records into bytes and back. The byte helpers advance the pointer they
 * are given, so the order of calls in a Store is the record's layout and the matching Load must
 * read in that same order. No buffer length is passed: the caller supplies the record's full
 * kStoredSize.
 */
#include "SearchCondition.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "PhotoCache.h"

namespace {

void PutU32(uint8_t*& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) *out++ = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t*& in) {
  uint32_t v = 0;
  // The byte is widened before the shift; as an int, a byte of 128 or more shifted by 24 would
  // reach the sign bit.
  for (int i = 0; i < 4; ++i) v |= uint32_t(*in++) << (8 * i);
  return v;
}
template <size_t N>
void PutText(uint8_t*& out, const wchar_t (&text)[N]) {
  for (const wchar_t c : text) PutU32(out, uint32_t(c));
}
// A stored text may fill its array: the last character becomes its end.
template <size_t N>
void GetText(const uint8_t*& in, wchar_t (&text)[N]) {
  for (wchar_t& c : text) c = wchar_t(GetU32(in));
  text[N - 1] = L'\0';
}

void StoreItem(uint8_t*& out, const COMP_ITEM& item) {
  PutU32(out, item.nCompare);
  PutU32(out, uint32_t(item.nValue1));
  PutU32(out, uint32_t(item.nValue2));
  PutText(out, item.szText);
}
COMP_ITEM LoadItem(const uint8_t*& in) {
  COMP_ITEM item;
  item.nCompare = GetU32(in);
  item.nValue1 = int32_t(GetU32(in));
  item.nValue2 = int32_t(GetU32(in));
  GetText(in, item.szText);
  return item;
}

// Every word of the criterion's text in t, case-sensitively, or equal to all of t ignoring case.
bool MeetWords(const wchar_t* words, const wchar_t* t) {
  // A photo without text fails before the words are looked at, even when the criterion has no
  // words.
  if (!t || !t[0]) return false;
  CPhotoCache::_TAG_ parsed[16];
  const int n = CPhotoCache::ParseTags(words, parsed, 16);
  for (int i = 0; i < n; ++i) {
    // The first test finds a word anywhere, so "cat" meets "concatenate". The second needs the
    // whole text: "PARIS" meets "Paris" but not "Paris 2".
    if (!std::wcsstr(t, parsed[i].szTag) && wcscasecmp(t, parsed[i].szTag) != 0) return false;
  }
  return true;
}

}  // namespace

bool COMP_ITEM::Meet(int x, const wchar_t* t) const {
  switch (nCompare) {
    case COMP_EQUAL: return x == nValue1;
    case COMP_RANGE:
    // Half open, so adjoining ranges never share a value: 100 to 200 takes 199 and leaves 200 to
    // the next.
    case COMP_DATE_RANGE: return nValue1 <= x && x < nValue2;
    case COMP_WORDS: return MeetWords(szText, t);
    // In 64 bits: a stored centre and any photo value may lie far apart.
    case COMP_NEAR: return nValue1 == 0 || std::llabs(int64_t(x) - nValue1) <= int64_t(nValue2);
    // Load does not check the kind, so an unknown stored one ends here and restricts nothing.
    default: return true;
  }
}

// The descendant's own criterion wins unless it is COMP_ANY; two word lists are joined. Lengths 30
// and 31 give 62 characters with the blank and are merged; 31 and 31 give 63, so the ancestor's
// words are left out whole.
COMP_ITEM& COMP_ITEM::operator|=(const COMP_ITEM& other) {
  if (nCompare == COMP_ANY) {
    *this = other;
  } else if (nCompare == COMP_WORDS && other.nCompare == COMP_WORDS) {
    const size_t mine = std::wcslen(szText), theirs = std::wcslen(other.szText);
    if (mine + theirs + 1 < kMergedChars) {
      szText[mine] = L' ';
      // The extra character is the terminator of the ancestor's text.
      std::wmemcpy(szText + mine + 1, other.szText, theirs + 1);
    }
  }
  return *this;
}

void COMP_ITEM::Store(uint8_t* out) const { StoreItem(out, *this); }

COMP_ITEM COMP_ITEM::Load(const uint8_t* in) { return LoadItem(in); }

void SEARCH_CONDITION::Combine(const SEARCH_CONDITION& other) {
  for (int i = 0; i < kItems; ++i) rgItem[i] |= other.rgItem[i];
}

// 25 criteria of 268 bytes make 6700, 256 characters of 4 bytes make 1024, and the flag adds one:
// 7725.
void SEARCH_CONDITION::Store(uint8_t* out) const {
  for (const COMP_ITEM& item : rgItem) StoreItem(out, item);
  PutText(out, szTag);
  *out = bTagAnd ? 1 : 0;
}

SEARCH_CONDITION SEARCH_CONDITION::Load(const uint8_t* in) {
  SEARCH_CONDITION condition;
  for (COMP_ITEM& item : condition.rgItem) item = LoadItem(in);
  GetText(in, condition.szTag);
  condition.bTagAnd = *in != 0;
  return condition;
}

void GPS_NAME::Store(uint8_t* out) const {
  StoreItem(out, itemLatitude);
  StoreItem(out, itemLongitude);
  PutText(out, szName);
}

GPS_NAME GPS_NAME::Load(const uint8_t* in) {
  GPS_NAME name;
  name.itemLatitude = LoadItem(in);
  name.itemLongitude = LoadItem(in);
  GetText(in, name.szName);
  return name;
}

STORED_POSITION StoredPosition(uint32_t latitudeRef, double latitude, uint32_t longitudeRef, double longitude) {
  // Any letter other than 'S' or 'E', including 0, leaves the degrees as given; 13.4 with 'E'
  // becomes -13.4.
  return {latitudeRef == 'S' ? -latitude : latitude, longitudeRef == 'E' ? -longitude : longitude};
}

wchar_t LatitudeLetter(double latitude) { return latitude > 0 ? L'N' : L'S'; }

wchar_t LongitudeLetter(double longitude) { return longitude > 0 ? L'W' : L'E'; }

int32_t PositionCode(double degrees) {
  // Degrees come from a photo's own metadata: anything beyond a whole turn is clamped.
  const double code = std::trunc(degrees * 10000.0);
  // NaN fails both comparisons below and has no defined conversion to an integer, so it is caught
  // first.
  if (std::isnan(code)) return 0;
  if (code < -3600000.0) return -3600000;
  if (code > 3600000.0) return 3600000;
  return int32_t(code);
}

CSearchNode::~CSearchNode() = default;

void CSearchNode::GetCombineCondition(SEARCH_CONDITION* out) const {
  if (!out) return;
  *out = SEARCH_CONDITION();
  // Goes from the nearest node upwards, which lets |= favour the descendant. Combine leaves tags
  // alone, so the result carries none, not even this node's.
  for (const CTreeNode* node = this; node;) {
    // The cast is unchecked: each node reached must be a CSearchNode.
    const auto* search = static_cast<const CSearchNode*>(node);
    if (!search->m_bHasCondition) break;
    out->Combine(search->m_Condition);
    node = search->m_pParent;
  }
}
