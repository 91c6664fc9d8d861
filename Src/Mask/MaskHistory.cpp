#include "MaskHistory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "CPU.h"
#include "Folders.h"
#include "GlobalData.h"
#include "LosslessCodec.h"
#include "MaskDoc.h"
#include "MaskPage.h"
#include "ParallelFor.h"
#include "RecordStream.h"
#include "TarnholtNew.h"
#include "WideString.h"

namespace {
// Raw bytes per band of pixel rows: small enough that the bands in flight stay a few tens of
// megabytes, large enough that restarting the stream costs nothing in size.
constexpr uint64_t kBandBytes = 1 << 20;
// Speed over size: the file is read back only on undo and redo and thrown away at exit. Runs
// alone find what the byte planes repeat (smooth high bytes, flat alpha), and far sooner.
constexpr int kLevel = Z_BEST_SPEED, kStrategy = Z_RLE;
// Deflate cannot expand a stream by more than this factor.
constexpr uint64_t kMaxInflateRatio = 1032;
// Replays stay short: a partial step after this many becomes a whole-image (or, for
// channels, a full) step, and a whole-image request after this many a full step.
constexpr int kMaxPartialSteps = 6;
constexpr int kMaxImageSteps = 2;
constexpr uint8_t kFull = 0, kImageRect = 1, kWholeImage = 2, kChannel = 3, kSource = 4;
constexpr int kStart = 254, kRestart = 255;

int64_t g_nFailAfterBytes = -1;
uint64_t g_nBandBytes = kBandBytes;

struct RECT_HEAD {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
static_assert(sizeof(RECT_HEAD) == 16);

struct CHANNEL_BLOCK_HEAD {
  uint16_t nFirst = 0, nCount = 0;
};
static_assert(sizeof(CHANNEL_BLOCK_HEAD) == 4);

// Closes the file, reporting whether what it still buffered reached the file.
bool CloseFile(FilePtr file) { return std::fclose(file.release()) == 0; }

// The test hook's stream: it passes what is written on to file until the bytes allowed run
// out, then writes short, as a full disk does. Unbuffered, so that each write meets the limit.
FilePtr LimitedStream(FILE* file) {
  cookie_io_functions_t io = {};
  io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
    const size_t allowed = size_t(std::min<uint64_t>(size, uint64_t(std::max<int64_t>(g_nFailAfterBytes, 0))));
    g_nFailAfterBytes -= int64_t(allowed);
    return ssize_t(allowed > 0 ? std::fwrite(data, 1, allowed, static_cast<FILE*>(cookie)) : 0);
  };
  FilePtr stream(fopencookie(file, "w", io));
  if (stream) setvbuf(stream.get(), nullptr, _IONBF, 0);
  return stream;
}

// A step written through the test hook's stream when it is set: write's bytes, 0 on failure.
template <class WRITE>
uint64_t WriteThrough(FILE* file, WRITE write) {
  const FilePtr limited = g_nFailAfterBytes >= 0 ? LimitedStream(file) : nullptr;
  CRecordWriter writer(g_nFailAfterBytes >= 0 ? limited.get() : file);
  const uint64_t size = write(&writer);
  return writer.Flush() ? size : 0;
}

// The file at path emptied and written afresh by write: its bytes, 0 on failure.
template <class WRITE>
uint64_t RewriteFile(const wchar_t* path, WRITE write) {
  FilePtr file;
  if (truncate(WideToUtf8(path).c_str(), 0) == 0) file = OpenExistingFile(WideToUtf8(path), true);
  const uint64_t size = file ? write(file.get()) : 0;
  return file && CloseFile(std::move(file)) ? size : 0;
}

// write's bytes at the end of the file at path: their size, 0 on failure, with the file then
// as it was; *offset is where they begin.
template <class WRITE>
uint64_t AppendToFile(const wchar_t* path, WRITE write, uint64_t* offset) {
  const std::string name = WideToUtf8(path);
  FilePtr file = OpenExistingFile(name, true);
  const off_t end = file && fseeko(file.get(), 0, SEEK_END) == 0 ? ftello(file.get()) : -1;
  const uint64_t size = end >= 0 ? write(file.get()) : 0;
  if (file && CloseFile(std::move(file)) && size > 0) {
    *offset = uint64_t(end);
    return size;
  }
  // The part that did get written is of no step: give the space back.
  if (end >= 0) truncate(name.c_str(), end);
  return 0;
}

// Bands are whole rows of about kBandBytes raw bytes, each its own stream, so that every
// processor compresses or inflates one while the file is written or read in order.
uint32_t RowsPerBand(uint32_t width) { return uint32_t(std::max<uint64_t>(1, g_nBandBytes / (uint64_t(width) * 8))); }
int BandsInFlight() { return 2 * ProcessorCount(); }

struct BAND {
  CScratch<uint8_t> planes;  // the band's pixels as eight planes: byte k of every pixel in plane k
  CScratch<uint8_t> stream;
  uint64_t nCapacity = 0;  // of stream
  uint64_t nLength = 0;    // of the stream in it
  bool bOk = false;
};

// Where band b of rect lies: its first row and row count inside rect, its raw bytes.
struct BAND_ROWS {
  uint32_t nTop, nRows;
  uint64_t nBytes;
};
BAND_ROWS BandRows(Rect rect, uint32_t b) {
  const uint32_t per = RowsPerBand(uint32_t(rect.width));
  const uint32_t top = b * per, rows = std::min(per, uint32_t(rect.height) - top);
  return {top, rows, uint64_t(rows) * uint32_t(rect.width) * sizeof(CPixel16)};
}

// Splitting the samples into byte planes puts the smooth high bytes and the flat alpha
// together, away from the noisy low bytes, which makes the stream smaller and faster to make
// than one of the interleaved samples.
void ToPlanes(const CTarnholtImage16& image, Rect rect, BAND_ROWS where, uint8_t* planes) {
  const size_t w = size_t(rect.width), n = w * where.nRows;
  for (uint32_t y = 0; y < where.nRows; ++y) {
    const uint32_t row = uint32_t(rect.y) + where.nTop + y;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(image.GetBuffer(uint32_t(rect.x), row));
    uint8_t* out = planes + y * w;
    for (size_t x = 0; x < w; ++x) {
      for (size_t k = 0; k < sizeof(CPixel16); ++k) out[k * n + x] = in[x * sizeof(CPixel16) + k];
    }
  }
}
void FromPlanes(const uint8_t* planes, Rect rect, BAND_ROWS where, CTarnholtImage16* image) {
  const size_t w = size_t(rect.width), n = w * where.nRows;
  for (uint32_t y = 0; y < where.nRows; ++y) {
    const uint32_t row = uint32_t(rect.y) + where.nTop + y;
    uint8_t* out = reinterpret_cast<uint8_t*>(image->GetBuffer(uint32_t(rect.x), row));
    const uint8_t* in = planes + y * w;
    for (size_t x = 0; x < w; ++x) {
      for (size_t k = 0; k < sizeof(CPixel16); ++k) out[x * sizeof(CPixel16) + k] = in[k * n + x];
    }
  }
}

// One zlib stream of the band's n bytes of planes into its stream block, which always holds it.
bool Deflate(uint64_t n, BAND* band) {
  z_stream z = {};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, 15, 8, kStrategy) != Z_OK) return false;
  z.next_in = band->planes.get();
  z.avail_in = uInt(n);
  z.next_out = band->stream.get();
  z.avail_out = uInt(band->nCapacity);
  const bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
  band->nLength = z.total_out;
  return deflateEnd(&z) == Z_OK && ok;
}

// The kinds a replay of the image or of the channels starts from.
bool HoldsWholeImage(uint8_t type) { return type == kFull || type == kWholeImage || type == kSource; }
bool HoldsEveryChannel(uint8_t type) { return type == kFull || type == kSource; }

bool RectInside(const CTarnholtImage16& image, const RECT_HEAD& r) {
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && int64_t(r.x) + r.width <= image.m_nWidth &&
         int64_t(r.y) + r.height <= image.m_nHeight;
}
}  // namespace

// The state a replay builds before it replaces the document's.
struct MASK_REPLAY {
  CTarnholtImage16 image;  // holds pixels once the step the replay starts from was read
  std::vector<std::unique_ptr<CChannel8>> channels;  // one per document channel; null: untouched
};

namespace {
uint32_t BandCount(Rect rect) {
  const uint32_t per = RowsPerBand(uint32_t(rect.width));
  return (uint32_t(rect.height) + per - 1) / per;
}

// The slots a rectangle's bands pass through, with room for the planes of its largest band
// and, for writing, for any stream of them. False when memory runs out.
bool MakeBandSlots(Rect rect, bool forWriting, std::vector<BAND>* slots) {
  const uint64_t bytes = BandRows(rect, 0).nBytes;
  slots->resize(size_t(std::min<uint32_t>(BandCount(rect), uint32_t(BandsInFlight()))));
  for (BAND& band : *slots) {
    if (!band.planes.Allocate(bytes)) return false;
    if (forWriting) {
      band.nCapacity = compressBound(uLong(bytes));
      if (!band.stream.Allocate(band.nCapacity)) return false;
    }
  }
  return true;
}

bool WritePixels(const CTarnholtImage16& image, Rect rect, CRecordWriter* file) {
  if (rect.IsEmpty()) return true;
  const uint32_t bands = BandCount(rect);
  std::vector<BAND> inFlight;
  if (!MakeBandSlots(rect, true, &inFlight)) return false;
  for (uint32_t first = 0; first < bands; first += uint32_t(inFlight.size())) {
    const int count = int(std::min<uint64_t>(inFlight.size(), bands - first));
    ParallelFor(0, count, ProcessorCount(), 1, [&](int begin, int end) {
      for (int j = begin; j < end; ++j) {
        BAND& band = inFlight[size_t(j)];
        const BAND_ROWS where = BandRows(rect, first + uint32_t(j));
        ToPlanes(image, rect, where, band.planes.get());
        band.bOk = Deflate(where.nBytes, &band);
      }
    });
    for (int j = 0; j < count; ++j) {
      const BAND& band = inFlight[size_t(j)];
      if (!band.bOk || !file->WriteValue(uint32_t(band.nLength)) || !file->Write(band.stream.get(), band.nLength)) {
        return false;
      }
    }
  }
  return true;
}

// The pixels of rect, which lies inside image, from the file into the image.
bool ReadPixels(CRecordReader* file, CTarnholtImage16* image, Rect rect) {
  if (rect.IsEmpty()) return true;
  const uint32_t bands = BandCount(rect);
  std::vector<BAND> inFlight;
  if (!MakeBandSlots(rect, false, &inFlight)) return false;
  for (uint32_t first = 0; first < bands; first += uint32_t(inFlight.size())) {
    const int count = int(std::min<uint64_t>(inFlight.size(), bands - first));
    for (int j = 0; j < count; ++j) {
      BAND& band = inFlight[size_t(j)];
      const uint64_t bytes = BandRows(rect, first + uint32_t(j)).nBytes;
      uint32_t length = 0;
      if (!file->ReadValue(&length) || length == 0 || length > file->Remaining() ||
          length > compressBound(uLong(bytes)) + 256 || bytes > length * kMaxInflateRatio) {
        return false;
      }
      if (length > band.nCapacity) {
        if (!band.stream.Allocate(length)) return false;
        band.nCapacity = length;
      }
      if (!file->Read(band.stream.get(), length)) return false;
      band.nLength = length;
    }
    ParallelFor(0, count, ProcessorCount(), 1, [&](int begin, int end) {
      for (int j = begin; j < end; ++j) {
        BAND& band = inFlight[size_t(j)];
        const BAND_ROWS where = BandRows(rect, first + uint32_t(j));
        uLongf produced = uLongf(where.nBytes);
        uLong consumed = uLong(band.nLength);
        band.bOk = uncompress2(band.planes.get(), &produced, band.stream.get(), &consumed) == Z_OK &&
                   produced == where.nBytes && consumed == band.nLength;
        if (band.bOk) FromPlanes(band.planes.get(), rect, where, image);
      }
    });
    if (!std::all_of(inFlight.begin(), inFlight.begin() + count, [](const BAND& band) { return band.bOk; })) {
      return false;
    }
  }
  return true;
}

// Each channel goes through the payload codec, which compresses its bands on every processor
// while it writes them.
bool WriteChannels(const std::vector<const CChannel8*>& channels, size_t first, size_t count, CRecordWriter* file) {
  if (first + count > 0xFFFF || first + count > channels.size()) return false;
  CHANNEL_BLOCK_HEAD head;
  head.nFirst = uint16_t(first);
  head.nCount = uint16_t(count);
  if (!file->WriteValue(head)) return false;
  const CChannel8 none;
  CLosslessCodec codec;
  for (size_t i = first; i < first + count; ++i) {
    const CChannel8* channel = channels[i];
    if (!codec.EncodeChannel(channel ? channel : &none, file)) return false;
  }
  return true;
}
// The image block of a whole image.
bool WriteWholeImage(const CTarnholtImage16& image, CRecordWriter* file) {
  const RECT_HEAD whole{0, 0, int32_t(image.m_nWidth), int32_t(image.m_nHeight)};
  return file->WriteValue(whole) && CLosslessCodec().Encode(&image, file);
}
std::vector<const CChannel8*> ChannelsOf(const CMaskDoc& doc) {
  std::vector<const CChannel8*> channels;
  for (const wxSharedPtr<CChannel8>& channel : doc.m_rgpChannels) channels.push_back(channel.get());
  return channels;
}
}  // namespace

void CMaskHistory::FailWriteAfterBytesForTest(int64_t bytes) { g_nFailAfterBytes = bytes; }

void CMaskHistory::SetBandBytesForTest(uint64_t bytes) { g_nBandBytes = bytes > 0 ? bytes : kBandBytes; }

bool CMaskHistory::Create(CMaskDoc* doc) {
  wchar_t path[1024];
  if (!doc || !g_Data.GetTempFileName(path, 1024, L"mhis")) return false;
  std::copy_n(path, 1024, m_szFileName);
  m_pDoc = doc;
  m_rgIndex.clear();
  m_nCurStep = -1;
  m_nPartialSteps = m_nImageSteps = 0;
  return true;
}

bool CMaskHistory::Backup(int kind, const wchar_t* /*label*/, unsigned int value, const Rect* rect) {
  if (!m_pDoc || !m_pDoc->m_Image.m_pBuffer) return false;
  const bool empty = m_rgIndex.empty();
  uint8_t type;
  switch (kind) {
    case kRestart:
    case kFull:
      type = kFull;
      break;
    case kStart:
      if (m_pDoc->m_OrgImage.m_nWidth != m_pDoc->m_Image.m_nWidth ||
          m_pDoc->m_OrgImage.m_nHeight != m_pDoc->m_Image.m_nHeight || !m_pDoc->m_OrgImage.m_pBuffer) {
        return false;
      }
      type = kSource;
      break;
    case kImageRect:
      if (!rect) return false;
      type = m_nPartialSteps > kMaxPartialSteps || empty ? kWholeImage : kImageRect;
      break;
    case kWholeImage:
      type = m_nImageSteps > kMaxImageSteps ? kFull : kWholeImage;
      break;
    case kChannel:
      if (m_pDoc->m_rgpChannels.empty()) return false;
      // Where an image step would become a whole-image step, a channel step becomes a full
      // one: a whole-image step holds no channel, and channels replay from full steps.
      type = m_nPartialSteps > kMaxPartialSteps || empty ? kFull : kChannel;
      break;
    default:
      return false;
  }

  // A restart writes the spare file afresh, which becomes the history's file only once it is
  // complete; the two names are taken once per history and swap at each restart, so that
  // restarts leave no more files behind for the exit. Any other step goes to the end of the
  // file. Nothing in memory changes before the step is written in full.
  const bool restart = kind == kRestart || kind == kStart;
  uint64_t offset = 0, size = 0;
  if (restart) {
    if (!RestartFile()) return false;
    size = RewriteFile(m_szSpareName, [&](FILE* file) { return WriteStep(file, type, value, rect, nullptr); });
    if (!SwapInSpare(size > 0)) return false;
  } else if (!AppendStep(type, value, rect, &offset, &size, nullptr)) {
    return false;
  }
  Record(kind, type, value, offset, size);
  return true;
}

const wchar_t* CMaskHistory::RestartFile() {
  if (!m_szSpareName[0] && !g_Data.GetTempFileName(m_szSpareName, 1024, L"mhis")) return nullptr;
  return m_szSpareName;
}

namespace {
// A full step from a channel block made elsewhere and the image: its bytes, 0 on failure.
uint64_t WriteFullStep(FILE* file, const std::vector<uint8_t>& channels, const CTarnholtImage16& image) {
  return WriteThrough(file, [&](CRecordWriter* writer) -> uint64_t {
    const uint64_t start = writer->Written();
    if (!writer->Write(channels.data(), channels.size()) || !WriteWholeImage(image, writer)) return 0;
    return writer->Written() - start;
  });
}
}  // namespace

uint64_t CMaskHistory::WriteRestartFile(const wchar_t* path, const std::vector<uint8_t>& channels,
                                        const CTarnholtImage16& image) {
  if (!path || channels.empty() || !image.m_pBuffer) return 0;
  return RewriteFile(path, [&](FILE* file) { return WriteFullStep(file, channels, image); });
}

const wchar_t* CMaskHistory::SideFile() {
  if (!m_szSideName[0] && !g_Data.GetTempFileName(m_szSideName, 1024, L"mhis")) return nullptr;
  return m_szSideName;
}

uint64_t CMaskHistory::AppendFullStep(const wchar_t* path, const std::vector<uint8_t>& channels,
                                      const CTarnholtImage16& image, uint64_t* pOffset) {
  if (!path || channels.empty() || !image.m_pBuffer) return 0;
  return AppendToFile(path, [&](FILE* file) { return WriteFullStep(file, channels, image); }, pOffset);
}

bool CMaskHistory::TakeAppended(uint64_t offset, uint64_t size, unsigned int value) {
  if (size == 0 || !m_szSideName[0] || !m_pDoc || !m_pDoc->m_Image.m_pBuffer) return false;
  Record(kFull, kFull, value, offset, size);
  m_rgIndex.back().bSide = true;
  return true;
}

void CMaskHistory::DropAppended(uint64_t offset) {
  struct stat st;
  const std::string name = WideToUtf8(m_szSideName);
  // Never past the end: truncate would lengthen the file.
  if (m_szSideName[0] && stat(name.c_str(), &st) == 0 && offset < uint64_t(st.st_size)) truncate(name.c_str(), off_t(offset));
}

bool CMaskHistory::TakeRestart(uint64_t size, unsigned int value) {
  if (!m_pDoc || !m_pDoc->m_Image.m_pBuffer || !m_szSpareName[0] || !SwapInSpare(size > 0)) return false;
  Record(kRestart, kFull, value, 0, size);
  return true;
}

bool CMaskHistory::SwapInSpare(bool written) {
  if (written) std::swap(m_szFileName, m_szSpareName);
  // The file that is left over gives its space back at once.
  truncate(WideToUtf8(m_szSpareName).c_str(), 0);
  return written;
}

void CMaskHistory::Record(int kind, uint8_t type, unsigned int value, uint64_t offset, uint64_t size) {
  const bool empty = m_rgIndex.empty();
  if (kind == kRestart || kind == kStart) {
    m_rgIndex.clear();
    // No step lies in the side file any more; its writer, a run of the page, has ended.
    if (m_szSideName[0]) truncate(WideToUtf8(m_szSideName).c_str(), 0);
  } else {
    m_rgIndex.resize(size_t(m_nCurStep + 1));
  }
  INDEX record;
  record.nType = type;
  record.nValue = value;
  record.nOffset = offset;
  record.nSize = size;
  // A step after the first that holds the image records a change of the mask.
  if (kind != kChannel && !empty) m_pDoc->m_bModified = true;
  record.bModified = m_pDoc->m_bModified;
  m_pDoc->NoteEdit();
  m_rgIndex.push_back(record);
  m_nCurStep = GetTotalStep() - 1;
  switch (type) {
    case kFull:
    case kSource: m_nPartialSteps = m_nImageSteps = 0; break;
    case kWholeImage: m_nPartialSteps = 0; ++m_nImageSteps; break;
    default: ++m_nPartialSteps; break;
  }
  UpdateToolPanel();
}

uint64_t CMaskHistory::BackupAll(CRecordWriter* file, bool withPixels) {
  const uint64_t start = file->Written();
  if (!WriteChannels(ChannelsOf(*m_pDoc), 0, m_pDoc->m_rgpChannels.size(), file)) return 0;
  const CTarnholtImage16& image = m_pDoc->m_Image;
  const RECT_HEAD whole{0, 0, int32_t(image.m_nWidth), int32_t(image.m_nHeight)};
  if (withPixels ? !WriteWholeImage(image, file) : !file->WriteValue(whole)) return 0;
  return file->Written() - start;
}

uint64_t CMaskHistory::BackupImage(Rect rect, CRecordWriter* file) {
  const CTarnholtImage16& image = m_pDoc->m_Image;
  const Rect whole(0, 0, int(image.m_nWidth), int(image.m_nHeight));
  if (rect.width == 0 || rect.height == 0) {
    rect = whole;
  } else {
    NormalizeRect(rect);
    CorrectRect(&rect, whole);
    if (rect.IsEmpty()) rect = Rect();  // wholly outside: the step restores nothing
  }
  const uint64_t start = file->Written();
  const RECT_HEAD head{rect.x, rect.y, rect.width, rect.height};
  if (!file->WriteValue(head)) return 0;
  // The whole image goes through the payload codec, banded on the helper pool as the photo
  // history's steps are; a smaller rectangle, often a stroke's, through the history's own bands.
  const bool ok = rect == whole ? CLosslessCodec().Encode(&image, file) : WritePixels(image, rect, file);
  return ok ? file->Written() - start : 0;
}

uint64_t CMaskHistory::BackupMask(unsigned int index, CRecordWriter* file) {
  const size_t count = m_pDoc->m_rgpChannels.size();
  const uint64_t start = file->Written();
  if (count == 0) return 0;
  const std::vector<const CChannel8*> channels = ChannelsOf(*m_pDoc);
  const bool ok = index < count ? WriteChannels(channels, index, 1, file) : WriteChannels(channels, 0, count, file);
  return ok ? file->Written() - start : 0;
}

uint64_t CMaskHistory::WriteStep(FILE* file, uint8_t type, unsigned int value, const Rect* rect,
                                 const std::vector<uint8_t>* block) {
  return WriteThrough(file, [&](CRecordWriter* writer) -> uint64_t {
    if (block) return writer->Write(block->data(), block->size()) ? block->size() : 0;
    switch (type) {
      case kFull: return BackupAll(writer, true);
      case kSource: return BackupAll(writer, false);
      case kImageRect: return BackupImage(*rect, writer);
      case kWholeImage: return BackupImage(Rect(), writer);
      case kChannel: return BackupMask(value, writer);
    }
    return 0;
  });
}

bool CMaskHistory::AppendStep(uint8_t type, unsigned int value, const Rect* rect, uint64_t* offset, uint64_t* size,
                              const std::vector<uint8_t>* block) {
  *size = AppendToFile(m_szFileName, [&](FILE* file) { return WriteStep(file, type, value, rect, block); }, offset);
  return *size > 0;
}

bool CMaskHistory::EncodeChannels(const std::vector<const CChannel8*>& channels, std::vector<uint8_t>* block) {
  block->clear();
  CRecordWriter writer(block);
  if (WriteChannels(channels, 0, channels.size(), &writer) && writer.Flush()) return true;
  block->clear();
  return false;
}

bool CMaskHistory::Amend(const std::vector<uint8_t>* block) {
  if (!m_pDoc || m_nCurStep <= 0 || m_pDoc->m_rgpChannels.empty()) return false;
  INDEX& record = m_rgIndex[size_t(m_nCurStep)];
  if (record.nType != kFull && record.nType != kChannel) return false;
  // A channel step holds every channel now: the one it held may not be the only one changed.
  const unsigned int every = unsigned(m_pDoc->m_rgpChannels.size());
  // A block made elsewhere serves a channel step of as many channels; a full step holds the
  // image too.
  CHANNEL_BLOCK_HEAD head;
  if (block && (record.nType != kChannel || block->size() < sizeof(head))) block = nullptr;
  if (block) std::memcpy(&head, block->data(), sizeof(head));
  if (block && (head.nFirst != 0 || head.nCount != every)) block = nullptr;
  uint64_t offset = 0, size = 0;
  if (!AppendStep(record.nType, every, nullptr, &offset, &size, block)) return false;
  record.nOffset = offset;
  record.nSize = size;
  record.nValue = every;
  record.bSide = false;
  m_pDoc->NoteEdit();
  return true;
}

bool CMaskHistory::GotoStep(int n) {
  if (!m_pDoc || n < 0 || n >= GetTotalStep()) return false;
  // The image replays from the nearest full, whole-image or source step, the channels from the
  // nearest full or source step (or, with none, from the first step: the channels as they were
  // then were never recorded).
  int start = n;
  while (start >= 0 && !HoldsWholeImage(m_rgIndex[size_t(start)].nType)) --start;
  if (start < 0) return false;
  int channelStart = start;
  while (channelStart >= 0 && !HoldsEveryChannel(m_rgIndex[size_t(channelStart)].nType)) --channelStart;
  channelStart = std::max(channelStart, 0);

  FilePtr file = OpenExistingFile(WideToUtf8(m_szFileName), false), side;
  if (!file) return false;
  MASK_REPLAY replay;
  replay.channels.resize(m_pDoc->m_rgpChannels.size());
  for (int i = std::min(start, channelStart); i <= n; ++i) {
    FILE* from = file.get();
    if (m_rgIndex[size_t(i)].bSide) {
      if (!side) side = OpenExistingFile(WideToUtf8(m_szSideName), false);
      if (!side) return false;
      from = side.get();
    }
    if (!RecoverStep(from, i, &replay, i >= start, i >= channelStart)) return false;
  }

  m_pDoc->m_Image.Swap(replay.image);
  for (size_t i = 0; i < replay.channels.size(); ++i) {
    if (!replay.channels[i]) continue;
    if (m_pDoc->m_rgpChannels[i]) {
      m_pDoc->m_rgpChannels[i]->Swap(*replay.channels[i]);
    } else {
      m_pDoc->m_rgpChannels[i] = wxSharedPtr<CChannel8>(replay.channels[i].release());
    }
  }
  m_pDoc->m_bModified = m_rgIndex[size_t(n)].bModified;
  m_pDoc->NoteEdit();
  m_nCurStep = n;
  CountSteps(n);
  return true;
}

bool CMaskHistory::RecoverStep(FILE* file, int i, MASK_REPLAY* replay, bool image, bool channels) {
  const INDEX& record = m_rgIndex[size_t(i)];
  const bool hasImage = record.nType != kChannel;
  const bool hasChannels = HoldsEveryChannel(record.nType) || record.nType == kChannel;
  if (!(image && hasImage) && !(channels && hasChannels)) return true;
  if (fseeko(file, off_t(record.nOffset), SEEK_SET) != 0) return false;
  CRecordReader reader(file, record.nSize);
  switch (record.nType) {
    case kFull: return RecoverAll(&reader, replay, image, false);
    case kImageRect: return RecoverImage(&reader, replay, false, false);
    case kWholeImage: return RecoverImage(&reader, replay, true, false);
    case kSource: return RecoverAll(&reader, replay, image, true);
    case kChannel: return RecoverMask(&reader, replay);
  }
  return false;
}

bool CMaskHistory::RecoverAll(CRecordReader* file, MASK_REPLAY* replay, bool withImage, bool fromSource) {
  return RecoverMask(file, replay) && (!withImage || RecoverImage(file, replay, true, fromSource));
}

bool CMaskHistory::RecoverImage(CRecordReader* file, MASK_REPLAY* replay, bool whole, bool fromSource) {
  RECT_HEAD head;
  if (!file->ReadValue(&head)) return false;
  if (fromSource) {
    // A source the job has let go of, or one of another size, is not the image the step stood for.
    const CTarnholtImage16& source = m_pDoc->m_OrgImage;
    return head.x == 0 && head.y == 0 && uint32_t(head.width) == source.m_nWidth &&
           uint32_t(head.height) == source.m_nHeight && replay->image.DuplicateFrom(&source);
  }
  // The step a replay starts from gives the image its size and every pixel; a rectangle lies
  // inside the image replayed so far.
  if (whole ? head.x != 0 || head.y != 0 || head.width <= 0 || head.height <= 0
            : !replay->image.m_pBuffer || !RectInside(replay->image, head)) {
    return false;
  }
  if (whole || (uint32_t(head.width) == replay->image.m_nWidth && uint32_t(head.height) == replay->image.m_nHeight)) {
    CTarnholtImage16 decoded;
    if (!CLosslessCodec().Decode(file, &decoded) || decoded.m_nWidth != uint32_t(head.width) ||
        decoded.m_nHeight != uint32_t(head.height)) {
      return false;
    }
    replay->image.Swap(decoded);
    return true;
  }
  return ReadPixels(file, &replay->image, Rect(head.x, head.y, head.width, head.height));
}

bool CMaskHistory::RecoverMask(CRecordReader* file, MASK_REPLAY* replay) {
  CHANNEL_BLOCK_HEAD head;
  if (!file->ReadValue(&head) || uint64_t(head.nCount) * 4 > file->Remaining()) return false;
  CLosslessCodec codec;
  // One channel after another, each decompressed on every processor.
  for (size_t i = head.nFirst; i < size_t(head.nFirst) + head.nCount; ++i) {
    std::unique_ptr<CChannel8> channel(new (std::nothrow) CChannel8);
    if (!channel || !codec.DecodeChannel(file, channel.get())) return false;
    // A channel the document no longer has is read past.
    if (i < replay->channels.size()) replay->channels[i] = std::move(channel);
  }
  return true;
}

void CMaskHistory::Undo() {
  if (CanUndo() && GotoStep(m_nCurStep - 1)) {
    m_pDoc->SetContentChangedFlag();
    UpdateToolPanel();
  }
}

void CMaskHistory::Redo() {
  if (CanRedo() && GotoStep(m_nCurStep + 1)) {
    m_pDoc->SetContentChangedFlag();
    UpdateToolPanel();
  }
}

void CMaskHistory::CountSteps(int n) {
  m_nPartialSteps = m_nImageSteps = 0;
  bool whole = false;
  for (int i = n; i >= 0 && !HoldsEveryChannel(m_rgIndex[size_t(i)].nType); --i) {
    if (m_rgIndex[size_t(i)].nType == kWholeImage) {
      whole = true;
      ++m_nImageSteps;
    } else if (!whole) {
      ++m_nPartialSteps;
    }
  }
}

void CMaskHistory::UpdateToolPanel() {
  if (m_pPage) m_pPage->UpdatePanels();
}
