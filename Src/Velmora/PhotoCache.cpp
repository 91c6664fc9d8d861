/*
 * Turns photo files into packed byte records and finds, replaces and drops them in one shared
 * memory block. FillPhotoData builds a record in the caller's own buffer, PushBack appends a copy,
 * and lookups walk the block from offset 0, stepping by each record's size, since there is no
 * index. Dropping a record just clears its valid bit, so offsets stay the same until Maintance
 * packs the block. The recursive lock lets a method call another locking one; GetNextItem takes no
 * lock and relies on its caller. DoAlgorithm first drops records of excluded files, then lists the
 * photos, then adds the ones not yet held.
 */
#include "PhotoCache.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "Folders.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "SearchCondition.h"
#include "TarnholtNew.h"
#include "WideString.h"

CPhotoCache g_PhotoDB;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The multipliers of the path hash, one per position modulo 13.
constexpr uint32_t kHashPrimes[13] = {2, 3, 5, 7, 11, 13, 17, 23, 29, 31, 37, 41, 43};

// A keyword list's words, blank separated: the next word from p on, or an empty word at the end.
struct WORD {
  const wchar_t* start;
  size_t length;
};
// Leaves p just behind the word, so repeated calls walk the list. Only the blank separates: a tab
// stays part of a word. At the end of the list the length is 0, which is what stops the callers'
// loops.
WORD NextWord(const wchar_t*& p) {
  while (*p == L' ') ++p;
  const wchar_t* start = p;
  while (*p && *p != L' ') ++p;
  return {start, size_t(p - start)};
}

// The characters of the list up to the end of its last whole word within limit characters: a
// foreign list is kept to what a record holds without cutting a word.
size_t WholeWordsWithin(const wchar_t* list, size_t limit) {
  const wchar_t* p = list;
  size_t end = 0;
  for (WORD word = NextWord(p); word.length; word = NextWord(p)) {
    const size_t wordEnd = size_t(word.start - list) + word.length;
    // With the list "red blue" and limit 5, "red" ends at 3 and "blue" at 8, so the result is 3. A
    // first word that is itself too long gives 0, which means no keywords at all.
    if (wordEnd > limit) break;
    end = wordEnd;
  }
  return end;
}

// Null text gives an empty string. One place is kept for the terminator, so room must be at least
// 1 and szMake takes 15 characters. Masking changes characters beyond 7 bits instead of dropping
// them: 0xE9 becomes 0x69, the letter i.
void CopySevenBit(const wchar_t* text, char* out, size_t room) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < room; ++i) out[i] = char(text[i] & 0x7F);
  out[i] = 0;
}

// Degrees, minutes and seconds as one number: 48, 30 and 36 give 48 + 0.5 + 0.01 = 48.51.
double Degrees(const RATIONAL (&dms)[3]) {
  return dms[0].GetDouble() + dms[1].GetDouble() / 60 + dms[2].GetDouble() / 3600;
}

// Year in 14 bits, month in 4, day in 5; a date that does not fit them is no date.
uint32_t PackedDate(const _SYSTEMTIME& time) {
  if (time.wYear >= 1u << 14 || time.wMonth > 12 || time.wDay > 31) return 0;
  // Bit 0 stays clear for the camera metadata flag that FillPhotoData adds. 15 March 2024 gives
  // 2024 << 10 | 15 << 5 | 3 << 1 = 2073062.
  return uint32_t(time.wYear) << 10 | uint32_t(time.wDay) << 5 | uint32_t(time.wMonth) << 1;
}

}  // namespace

CPhotoCache::~CPhotoCache() { delete[] m_pBuffer; }

// Each enter needs one leave on the same thread; a thread that entered twice must leave twice
// before another can get in.
void CPhotoCache::Lock(bool enter) {
  if (enter)
    m_lock.lock();
  else
    m_lock.unlock();
}

// The multiplier depends on the position, so the same letters in another order usually give
// another hash. The sums wrap as unsigned numbers, which is well defined. For "A", c is 65 and m
// is 130, so the result is (65 << 22) + (130 << 8) + 130 = 272663170. A null path hashes to 0 like
// an empty one.
int32_t CPhotoCache::GetPathVerifyCode(const wchar_t* path) {
  uint32_t h = 0;
  uint8_t x = 0;
  for (size_t i = 0; path && path[i]; ++i) {
    const uint32_t c = uint32_t(std::towupper(wint_t(path[i])));
    h += c << 22;
    const uint32_t m = c * kHashPrimes[i % 13];
    h += m << 8;
    x ^= uint8_t(m);
  }
  return int32_t(h + x);
}

const unsigned char* CPhotoCache::RecordAt(uint32_t offset) const {
  // The sum is made in 64 bits so that a large offset cannot wrap round and pass the test. An
  // offset equal to m_nUsed fails here, which is how walks end.
  if (!m_pBuffer || uint64_t(offset) + sizeof(PHOTO_DATA) > m_nUsed) return nullptr;
  const unsigned char* p = m_pBuffer + offset;
  const PHOTO_DATA head = PHOTO_DATA::Read(p);
  const uint64_t size = head.Size();
  // The size has to cover the head and both texts, so it is at least 142. A walk that steps by it
  // therefore moves forward every time and cannot loop on a damaged record.
  if (head.dwMarker != PHOTO_DATA::kMarker || size < sizeof head + head.wPathLength + head.wTagsLength ||
      offset + size > m_nUsed)
    return nullptr;
  return p;
}

unsigned char* CPhotoCache::GetPhotoData(const wchar_t* path) {
  if (!path) return nullptr;
  const int32_t hash = GetPathVerifyCode(path);
  const size_t bytes = std::wcslen(path) * sizeof(wchar_t);
  const Guard guard(m_lock);
  for (uint32_t at = 0; const unsigned char* p = RecordAt(at); at += PHOTO_DATA::Read(p).Size()) {
    const PHOTO_DATA head = PHOTO_DATA::Read(p);
    // The hash and the length sort out nearly all records before the bytes are compared. The bytes
    // decide, because paths that differ only in letter case share a hash but are different files
    // here.
    if (head.IsValid() && head.nPathHash == hash && head.wPathLength == bytes &&
        std::memcmp(p + sizeof head, path, bytes) == 0)
      return m_pBuffer + at;
  }
  return nullptr;
}

// The record must not lie inside the database's own block: growing frees that block before the
// record is copied.
bool CPhotoCache::PushBack(const unsigned char* record) {
  if (!record) return false;
  const PHOTO_DATA head = PHOTO_DATA::Read(record);
  const uint32_t size = head.Size();
  if (head.dwMarker != PHOTO_DATA::kMarker || size != sizeof head + head.wPathLength + head.wTagsLength) return false;
  const Guard guard(m_lock);
  if (!m_pBuffer || m_nCapacity < uint64_t(m_nUsed) + size) {
    // One doubling is always enough, since a record has at most 32767 bytes and the first block
    // already has 1024000. Doubling ends at 2097152000 bytes; the next step would pass the 2 GB
    // limit and is refused.
    const uint64_t capacity = m_nCapacity ? uint64_t(m_nCapacity) * 2 : kFirstCapacity;
    if (capacity >= 0x80000000ull) return false;
    unsigned char* grown = TarnholtNew(uint32_t(capacity));
    if (!grown) return false;
    if (m_nUsed) std::memcpy(grown, m_pBuffer, m_nUsed);
    delete[] m_pBuffer;
    m_pBuffer = grown;
    m_nCapacity = uint32_t(capacity);
  }
  std::memcpy(m_pBuffer + m_nUsed, record, size);
  m_nUsed += size;
  return true;
}

// The lock is held from the lookup to the write, because an append in between could move the block
// and leave the record pointer dangling.
void CPhotoCache::AddImportance(const wchar_t* path, int n) {
  const Guard guard(m_lock);
  unsigned char* record = GetPhotoData(path);
  if (!record) return;
  PHOTO_DATA head = PHOTO_DATA::Read(record);
  // A count that has reached the maximum stays there, even for a negative n.
  if (head.dwViewCount >= kMaxViewCount) return;
  // The 64-bit sum lets a negative n go below zero before the clamp: a count of 5 with n = -8 ends
  // at 0 instead of wrapping to a huge number.
  const int64_t count = int64_t(head.dwViewCount) + n;
  head.dwViewCount = uint32_t(std::clamp<int64_t>(count, 0, kMaxViewCount));
  head.Write(record);
}

int CPhotoCache::ParseTags(const wchar_t* text, _TAG_* tags, int max) {
  if (!text || !tags) return 0;
  int count = 0;
  const wchar_t* p = text;
  while (count < max) {
    const WORD word = NextWord(p);
    if (!word.length) break;
    _TAG_ tag;
    // The word is cut before it is compared, so two long words with the same first 33 characters
    // count as one keyword. SplitTags compares whole words and keeps both.
    const size_t length = std::min(word.length, kMaxTagChars);
    std::wmemcpy(tag.szTag, word.start, length);
    tag.szTag[length] = 0;
    const bool held =
        std::any_of(tags, tags + count, [&](const _TAG_& t) { return wcscasecmp(t.szTag, tag.szTag) == 0; });
    if (!held) tags[count++] = tag;
  }
  return count;
}

std::vector<std::wstring> CPhotoCache::SplitTags(const wchar_t* text) {
  std::vector<std::wstring> tags;
  const wchar_t* p = text ? text : L"";
  for (WORD word = NextWord(p); word.length; word = NextWord(p)) {
    std::wstring tag(word.start, word.length);
    const bool held = std::any_of(tags.begin(), tags.end(),
                                  [&](const std::wstring& t) { return wcscasecmp(t.c_str(), tag.c_str()) == 0; });
    if (!held) tags.push_back(std::move(tag));
  }
  return tags;
}

// Despite the name it does not advance. Superseded records are returned too, so a caller that
// wants current ones checks IsValid itself.
unsigned char* CPhotoCache::GetNextItem(unsigned char* p, wchar_t* path, wchar_t* tags) const {
  if (!m_pBuffer || !p || p < m_pBuffer || p > m_pBuffer + m_nUsed) return nullptr;
  const unsigned char* record = RecordAt(uint32_t(p - m_pBuffer));
  if (!record) return nullptr;
  const PHOTO_DATA head = PHOTO_DATA::Read(record);
  const unsigned char* text = record + sizeof head;
  if (path) {
    std::memcpy(path, text, head.wPathLength);
    path[head.wPathLength / sizeof(wchar_t)] = 0;
  }
  if (tags) {
    std::memcpy(tags, text + head.wPathLength, head.wTagsLength);
    tags[head.wTagsLength / sizeof(wchar_t)] = 0;
  }
  return p;
}

bool CPhotoCache::Maintance() {
  const Guard guard(m_lock);
  if (!m_pBuffer || !m_nUsed) return true;
  // The new block has the full old capacity, so the kept records fit whatever their number. Until
  // the swap below the old block is untouched, and an early return frees the new one.
  std::unique_ptr<unsigned char[]> compact(TarnholtNew(m_nCapacity));
  if (!compact) return false;
  uint32_t kept = 0, at = 0;
  // Records fill the bytes in use exactly, so anything short of a whole record is damage.
  while (at < m_nUsed) {
    const unsigned char* p = RecordAt(at);
    if (!p) return false;
    const PHOTO_DATA head = PHOTO_DATA::Read(p);
    if (head.IsValid()) {
      std::memcpy(compact.get() + kept, p, head.Size());
      kept += head.Size();
    }
    at += head.Size();
  }
  // From here on, pointers and offsets into the old block are invalid.
  delete[] m_pBuffer;
  m_pBuffer = compact.release();
  m_nUsed = kept;
  return true;
}

std::vector<std::wstring> CPhotoCache::OwnFolders() {
  namespace fs = std::filesystem;
  std::vector<std::wstring> folders;
  std::string temp = PrivateTempFolder();
  // The temporary folder's parent holds it and the run folders.
  if (!temp.empty()) temp = fs::path(temp).parent_path().string();
  for (const std::string& folder : {UserDataFolder(), PresetFolder(), temp}) {
    // An empty name would turn into "/" below, and KeepsOut would then match every absolute path.
    if (folder.empty()) continue;
    std::error_code error;
    // The folder need not exist yet: the part that exists is resolved and the rest appended. On an
    // error the name as given stands in, and the duplicate check below drops the second copy.
    const fs::path resolved = fs::weakly_canonical(fs::path(folder), error);
    for (const std::string& form : {folder, error ? folder : resolved.string()}) {
      std::wstring wide = Utf8ToWide(form);
      // The closing slash keeps a prefix test from matching a sibling: "/data/app/" does not match
      // "/data/apple/x.jpg".
      if (wide.empty() || wide.back() != L'/') wide += L'/';
      if (std::find(folders.begin(), folders.end(), wide) == folders.end()) folders.push_back(wide);
    }
  }
  return folders;
}

bool CPhotoCache::KeepsOut(const std::wstring& path, const std::vector<std::wstring>& own) {
  // A folder whose name starts with a dot, anywhere along the path.
  for (size_t at = path.find(L"/."); at != std::wstring::npos; at = path.find(L"/.", at + 1)) {
    const size_t end = path.find(L'/', at + 1);
    const std::wstring name = path.substr(at + 1, end == std::wstring::npos ? std::wstring::npos : end - at - 1);
    // Without a following slash the name is the file's own, so "/p/.a.jpg" is not kept out by this
    // test while "/p/.thumbs/a.jpg" is. A caller testing a folder must append "/" for its last
    // name to count.
    if (end != std::wstring::npos && name != L"." && name != L"..") return true;
  }
  return std::any_of(own.begin(), own.end(), [&](const std::wstring& folder) { return path.rfind(folder, 0) == 0; });
}

size_t CPhotoCache::DropKeptOut(const std::vector<std::wstring>& own) {
  const Guard guard(m_lock);
  size_t dropped = 0;
  std::vector<wchar_t> path(kMaxTextChars + 1);
  for (unsigned char* p = m_pBuffer; (p = GetNextItem(p, path.data(), nullptr));) {
    PHOTO_DATA head = PHOTO_DATA::Read(p);
    if (head.IsValid() && KeepsOut(path.data(), own)) {
      // Only the valid bit goes. The size bits must stay, since this walk and later ones step over
      // the record by them.
      head.wSize &= PHOTO_DATA::kSizeMask;
      head.Write(p);
      ++dropped;
    }
    p += head.Size();
  }
  return dropped;
}

bool CPhotoCache::ReplacePhotoData(const wchar_t* path) {
  if (!path || KeepsOut(path, OwnFolders())) return false;
  std::vector<unsigned char> record(kMaxRecord);
  // The file is read before the lock is taken, so other threads are not held up by it.
  if (!CPhotoScanThread::FillPhotoData(path, record.data())) return false;
  const Guard guard(m_lock);
  const unsigned char* old = GetPhotoData(path);
  const ptrdiff_t oldAt = old ? old - m_pBuffer : -1;
  if (old) {
    PHOTO_DATA head = PHOTO_DATA::Read(record.data());
    head.dwViewCount = PHOTO_DATA::Read(old).dwViewCount;
    head.Write(record.data());
  }
  // Appending comes before invalidating, so a failure here leaves the old record in force. The old
  // one must then lose its flag, because GetPhotoData returns the first valid match and would keep
  // finding it.
  if (!PushBack(record.data())) return false;
  // The append may have moved the buffer: the old record is found again by its offset.
  if (oldAt >= 0) {
    PHOTO_DATA head = PHOTO_DATA::Read(m_pBuffer + oldAt);
    head.wSize &= PHOTO_DATA::kSizeMask;
    head.Write(m_pBuffer + oldAt);
  }
  return true;
}

bool CPhotoScanThread::FillPhotoData(const wchar_t* path, unsigned char* record) {
  if (!path || !record) return false;
  // Zeroed first, so whatever the file does not supply is stored as 0.
  PHOTO_DATA head{};
  head.dwMarker = PHOTO_DATA::kMarker;
  head.byImageType = uint8_t(CImageCodec::GetImageType(path));
  CMetaData meta(0, 0);
  if (!meta.FromFile(path)) return false;
  const CMetaData::EXIF_INFO& info = meta.m_ExifInfo;
  if (!info.m_wWidth || !info.m_wHeight) return false;

  const size_t pathChars = std::wcslen(path);
  const wchar_t* tags = info.m_strTags.c_str();
  size_t keptChars = std::wcslen(tags);
  if (keptChars > CPhotoCache::kMaxListChars) keptChars = WholeWordsWithin(tags, CPhotoCache::kMaxListChars);
  const size_t size = sizeof head + (pathChars + keptChars) * sizeof(wchar_t);
  // Checked before the narrowing casts below: within 32767 bytes in all, the size and both text
  // lengths fit their 16-bit fields.
  if (size > CPhotoCache::kMaxRecord) return false;

  head.wWidth = info.m_wWidth;
  head.wHeight = info.m_wHeight;
  head.dwFileLength = info.m_nFileSize;
  const bool exif = info.m_strModel.IsValid() || info.m_strMake.IsValid() || info.m_ExposureTime.denominator ||
                    info.m_FNumber.denominator;
  head.nPathHash = CPhotoCache::GetPathVerifyCode(path);
  head.wExposureNumerator = uint16_t(info.m_ExposureTime.numerator);
  head.wExposureDenominator = uint16_t(info.m_ExposureTime.denominator);
  if (info.m_FNumber.denominator)
    head.byFNumber = uint8_t(int64_t(info.m_FNumber.numerator) * 10 / info.m_FNumber.denominator);
  uint8_t flags = 0;
  // Each value is masked to its width so that it cannot spill into its neighbours. Colour space 1,
  // metering mode 5 and flash 1 give 1 | 20 | 64 = 85.
  if (info.m_nColorSpace.IsSet()) flags |= info.m_nColorSpace.value & 3;
  if (info.m_nFlash.IsSet()) flags |= uint8_t((info.m_nFlash.value & 3) << 6);
  if (info.m_nMeteringMode.IsSet()) flags |= uint8_t((info.m_nMeteringMode.value & 15) << 2);
  head.byExposureFlags = flags;
  if (info.m_nISO.IsSet()) head.byISO = uint8_t(info.m_nISO.value / 50);
  // The digitized date wins when it has a year. Without a year in either, the date bits stay 0 but
  // the metadata bit can still be set.
  const _SYSTEMTIME& shot = info.m_timeDigitized.wYear ? info.m_timeDigitized : info.m_timeTaken;
  head.SetDate((shot.wYear ? PackedDate(shot) : 0) | (exif ? 1 : 0));

  head.wPathLength = uint16_t(pathChars * sizeof(wchar_t));
  head.wTagsLength = uint16_t(keptChars * sizeof(wchar_t));
  // A path of 20 characters with the keywords "cat dog" makes 142 + 27 * 4 = 250 bytes, stored as
  // 0x80FA with the valid bit.
  head.wSize = uint16_t(size) | PHOTO_DATA::kValid;
  CopySevenBit(info.m_strMake.m_pStr, head.szMake, sizeof head.szMake);
  CopySevenBit(info.m_strModel.m_pStr, head.szModel, sizeof head.szModel);
  if (info.m_nLatitudeRef && info.m_Latitude[0].denominator > 0) {
    const STORED_POSITION at =
        StoredPosition(info.m_nLatitudeRef, Degrees(info.m_Latitude), info.m_nLongitudeRef, Degrees(info.m_Longitude));
    head.dLatitude = at.dLatitude;
    head.dLongitude = at.dLongitude;
  }
  head.Write(record);
  std::memcpy(record + sizeof head, path, head.wPathLength);
  std::memcpy(record + sizeof head + head.wPathLength, tags, head.wTagsLength);
  return true;
}

bool CPhotoScan::DoAlgorithm() {
  namespace fs = std::filesystem;
  m_nAdded = 0;
  const std::vector<std::wstring> own = CPhotoCache::OwnFolders();
  m_nDropped = m_pDB->DropKeptOut(own);
  // The photos first, so that the progress can count them.
  std::vector<std::wstring> photos;
  for (const std::wstring& folder : m_rgFolders) {
    std::error_code error;
    // A folder that cannot be opened, or an error during its walk, ends the work on that folder
    // only; the next one is still scanned.
    fs::recursive_directory_iterator it(fs::path(WideToUtf8(folder.c_str())),
                                        fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (AssertAbort()) return false;
      std::error_code kind;
      const std::wstring path = Utf8ToWide(it->path().string());
      if (it->is_directory(kind)) {
        // Nothing below a folder kept out is looked at.
        if (CPhotoCache::KeepsOut(path + L"/", own)) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(kind) || CPhotoCache::KeepsOut(path, own)) continue;
      if (CImageCodec::GetImageType(path.c_str()) != IMAGE_TYPE_UNKNOWN) photos.push_back(path);
    }
  }
  std::vector<unsigned char> record(CPhotoCache::kMaxRecord);
  for (size_t i = 0; i < photos.size(); ++i) {
    if (AssertAbort()) return false;
    // With three photos the progress shows 0, 33 and 66 before the final 100. An empty list never
    // reaches the division.
    SetProgress(int(i * 100 / photos.size()));
    const wchar_t* const path = photos[i].c_str();
    // A known photo is not read again, even if its file has changed; ReplacePhotoData is the way
    // to renew it. This also gives a photo listed twice, through overlapping search folders, just
    // one record.
    if (m_pDB->GetPhotoData(path)) continue;
    if (CPhotoScanThread::FillPhotoData(path, record.data()) && m_pDB->PushBack(record.data())) ++m_nAdded;
  }
  SetProgress(100);
  return true;
}
