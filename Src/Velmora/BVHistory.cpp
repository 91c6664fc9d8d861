#include "BVHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <future>
#include <new>
#include <type_traits>

#include <wx/filename.h>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "CrashTrace.h"
#include "DocumentBackup.h"
#include "DocumentRecord.h"
#include "Folders.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "LosslessCodec.h"
#include "PathNames.h"
#include "RecordStream.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "WideString.h"

// A type-13 step's parameter is the caller's Rect, stored as four i32.
static_assert(sizeof(Rect) == 16 && std::is_trivially_copyable_v<Rect>);

namespace {

// The history's own file, made once by the temporary-file service: it is opened, never made
// anew by name, and a link put in its place is refused.
FilePtr OpenStepFile(const wchar_t* path, bool write) {
  return path && path[0] ? OpenExistingFile(WideToUtf8(path), write) : nullptr;
}

// The rectangle with inverted edges turned round and cut to the image, in 64-bit arithmetic
// so that no value from a caller or a file can overflow; empty when nothing is left.
Rect ClipToImage(const Rect& rect, const CTarnholtImage16& image) {
  int64_t left = rect.x, top = rect.y;
  int64_t right = left + rect.width, bottom = top + rect.height;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image.m_pBuffer ? image.m_nWidth : 0);
  bottom = std::min<int64_t>(bottom, image.m_pBuffer ? image.m_nHeight : 0);
  if (right <= left || bottom <= top) return Rect();
  return Rect(int(left), int(top), int(right - left), int(bottom - top));
}

int64_t Area(const Rect& rect) { return int64_t(rect.width) * rect.height; }

// A photo file step's parameter: the file's size and modification time and a digest of its
// bytes (0 until known), then the path of the file the step reads, a zero byte and the photo's
// own path, which names what that file reads as. The file read is one beside the history: a
// second link to the photo's file where the file system allows it, a copy once the first edit is
// recorded, which takes the photo's stamp; until then, or without one, the photo itself.
constexpr size_t kStampBytes = sizeof(uint64_t) + sizeof(int64_t) + sizeof(uint64_t);

// The path a photo file step's parameter names, "" when it holds none.
std::string NamedPhotoPath(const HIS_HEAD& step) {
  if (step.pParam || step.nParamLength <= int32_t(kStampBytes) || step.nParamLength > HIS_HEAD::kParamBlock) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(step.byParam) + kStampBytes,
                     size_t(step.nParamLength) - kStampBytes);
}

// The file a photo file step reads and the photo's own path: the same path but for a file
// beside the history.
struct PHOTO_PATHS {
  std::string file, photo;
};
PHOTO_PATHS SplitPhotoPath(const std::string& named) {
  const size_t zero = named.find('\0');
  if (zero == std::string::npos) return {named, named};
  return {named.substr(0, zero), named.substr(zero + 1)};
}

FILE_STAMP StepStamp(const HIS_HEAD& step) {
  FILE_STAMP stamp;
  stamp.bKnown = true;
  std::memcpy(&stamp.nSize, step.byParam, sizeof(stamp.nSize));
  std::memcpy(&stamp.nModified, step.byParam + sizeof(stamp.nSize), sizeof(stamp.nModified));
  return stamp;
}

constexpr size_t kDigestAt = sizeof(uint64_t) + sizeof(int64_t);

uint64_t StepDigest(const HIS_HEAD& step) {
  uint64_t digest = 0;
  std::memcpy(&digest, step.byParam + kDigestAt, sizeof(digest));
  return digest;
}

// The parameter of a photo file step reading path, stamped.
void SetPhotoFileParam(HIS_HEAD& step, const FILE_STAMP& stamp, uint64_t digest, const std::string& path) {
  std::memcpy(step.byParam, &stamp.nSize, sizeof(stamp.nSize));
  std::memcpy(step.byParam + sizeof(stamp.nSize), &stamp.nModified, sizeof(stamp.nModified));
  std::memcpy(step.byParam + kDigestAt, &digest, sizeof(digest));
  std::memcpy(step.byParam + kStampBytes, path.data(), path.size());
  step.nParamLength = int32_t(kStampBytes + path.size());
}

// A digest of the file's bytes, never 0; 0 when it cannot be read whole. Tells a file only
// touched (a new stamp, the same bytes) from one written again.
uint64_t FileDigest(const std::string& path) {
  FilePtr file = OpenRegularFile(path);
  if (!file) return 0;
  uint64_t digest = 0x9E3779B97F4A7C15ull, length = 0;
  std::vector<uint64_t> words(1 << 15);
  for (;;) {
    const size_t got = std::fread(words.data(), 1, words.size() * sizeof(uint64_t), file.get());
    if (got == 0) break;
    // The tail of a short read is zero, and the length goes in at the end.
    std::memset(reinterpret_cast<uint8_t*>(words.data()) + got, 0, words.size() * sizeof(uint64_t) - got);
    for (size_t i = 0; i < (got + 7) / 8; ++i) {
      digest = (digest ^ words[i]) * 0x100000001B3ull;
      digest ^= digest >> 29;
    }
    length += got;
  }
  if (std::ferror(file.get())) return 0;
  digest = (digest ^ length) * 0xBF58476D1CE4E5B9ull;
  digest ^= digest >> 31;
  return digest != 0 ? digest : 1;
}

// Whether the file at path holds the photo as the step recorded it: its stamp, or the same
// size and the recorded digest of its bytes.
bool HoldsRecordedPhoto(const std::string& path, const FILE_STAMP& stamp, uint64_t digest) {
  const FILE_STAMP now = ReadFileStamp(path);
  if (!now.bKnown || now.nSize != stamp.nSize) return false;
  return now == stamp || (digest != 0 && FileDigest(path) == digest);
}

// Copies the first of the candidates that holds the photo as recorded into part, then puts it
// in kept's place with the recorded stamp; a source that changed while it was read is no copy.
// Runs on a thread of its own.
bool CopyPhotoAside(const std::vector<std::string>& candidates, const std::string& part, const std::string& kept,
                    FILE_STAMP stamp, uint64_t digest) {
  for (const std::string& source : candidates) {
    if (!HoldsRecordedPhoto(source, stamp, digest)) continue;
    const FILE_STAMP before = ReadFileStamp(source);
    if (!CImageCodec::CopyFile(Utf8ToWide(source).c_str(), Utf8ToWide(part).c_str())) continue;
    if (ReadFileStamp(source) != before && (digest == 0 || FileDigest(part) != digest)) continue;
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {time_t(stamp.nModified / 1000000000), long(stamp.nModified % 1000000000)}};
    if (utimensat(AT_FDCWD, part.c_str(), times, 0) != 0 || ReadFileStamp(part) != stamp) continue;
    return rename(part.c_str(), kept.c_str()) == 0;
  }
  unlink(part.c_str());
  return false;
}

bool FitsInt16(int v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }
}  // namespace

std::function<void()>& EditPageChangedHook() {
  static std::function<void()> hook;
  return hook;
}

Rect HIS_HEAD::GetRect() const {
  int32_t v[4];
  std::memcpy(v, byParam, sizeof(v));
  return Rect(v[0], v[1], v[2], v[3]);
}

CBVHistory::~CBVHistory() {
  JoinWriter();
  AwaitPhotoCopy();
  Free();
}

bool CBVHistory::Create(CBVDoc* doc) {
  m_pDoc = doc;
  if (!g_Data.GetTempFileName(m_szTempFile, int(std::size(m_szTempFile)), L"his")) return false;
  return bool(OpenStepFile(m_szTempFile, true));
}

bool CBVHistory::Backup(int nType, int nLayer, const wchar_t* pLabel, bool bAutomation, unsigned short nKind,
                        const unsigned char* pParam, int nParamLength) {
  if (!m_pDoc) return false;
  AwaitStep();
  const Recorded recorded = Record(nType, nLayer, pLabel, bAutomation, nKind, pParam, nParamLength);
  if (recorded == Recorded::kFailed) TakeBackUnrecordedChange();
  return recorded == Recorded::kYes;
}

void CBVHistory::TakeBackUnrecordedChange() {
  // The document as its current step holds it is the document before the change.
  const bool takenBack = m_nCurStep >= 0 && RestoreTop();
  if (!takenBack && m_pHistoryPage) m_pHistoryPage->ChangeNotRecorded();
  // The history lives in the private temporary folder, which may fill up without the photo's.
  const wxString folder = wxFileName(wxString(m_szTempFile)).GetPath();
  if (FilledTempFolder(folder.utf8_string(), m_nWriteError)) {
    ShowOkBox(wxString::Format(wxString(Str(L"hisnotrecordedtempfull")), folder).ToStdWstring(), MessageIcon::Error);
  } else {
    ShowOkBox(Str(L"hisnotrecorded"), MessageIcon::Error);
  }
}

uint64_t CBVHistory::WriteHead() const {
  if (m_rgSteps.empty()) return 0;
  return uint64_t(m_rgSteps.back().nOffset) + m_rgSteps.back().nSize;
}

size_t CBVHistory::StepsOverlapping(uint64_t offset, uint64_t size) const {
  // Data are written round the file in the list's order, so the steps a write reaches are
  // always the oldest ones.
  size_t count = 0;
  for (size_t i = 0; i < m_rgSteps.size(); ++i) {
    const HIS_HEAD& step = m_rgSteps[i];
    if (offset < uint64_t(step.nOffset) + step.nSize && uint64_t(step.nOffset) < offset + size) count = i + 1;
  }
  return count;
}

uint64_t CBVHistory::WriteStep(FILE* file, uint64_t offset, int nLayer, HIS_HEAD& step, double& changedArea,
                               size_t& reached) {
  if (fseeko(file, off_t(offset), SEEK_SET) != 0) return 0;
  uint64_t size = 0;
  changedArea = m_dChangedArea;
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  CRecordWriter writer(file);
  const Size canvas = m_pDoc->m_sizeCavas;
  const double canvasArea = std::max(double(canvas.width) * double(canvas.height), 1.0);
  // By the full index: the 8-bit field cannot name layers past 255.
  wxSharedPtr<CBVLayer> layer = m_pDoc->GetLayer(nLayer);
  step.nLayerID = -1;
  switch (step.nType) {
    case HIS_HEAD::kDocument:
      size = BackupAll(&writer);
      changedArea = 0;
      break;
    case HIS_HEAD::kLayer:
      if (layer) {
        step.nLayerID = layer->m_nLayerID;
        size = BackupLayer(&writer, layer, Rect());
        changedArea += double(layer->m_Bmp.m_nTotalPixel) / canvasArea;
      }
      break;
    case HIS_HEAD::kLayerRect: {
      Rect rect = step.GetRect();
      if (layer) {
        // The step keeps what it stores: the rectangle cut to the layer image.
        rect = ClipToImage(rect, layer->m_Bmp);
        const int32_t stored[4] = {rect.x, rect.y, rect.width, rect.height};
        std::memcpy(step.byParam, stored, sizeof(stored));
        step.nLayerID = layer->m_nLayerID;
        if (!rect.IsEmpty()) size = BackupLayer(&writer, layer, rect);
        changedArea += double(Area(rect)) / canvasArea;
      }
      break;
    }
    case HIS_HEAD::kProperties:
      size = BackupProperties(&writer);
      break;
  }
  if (size != 0 && InjectedWriteFailure(size_t(size))) {
    size = 0;
    m_nWriteError = errno;
  } else if (size == 0) {
    m_nWriteError = writer.Error();
  }
  // The steps whose data this write reached, whether or not it succeeded.
  reached = std::max(reached, StepsOverlapping(offset, writer.Written()));
  return size;
}

CBVHistory::Recorded CBVHistory::Record(int nType, int nLayer, const wchar_t* pLabel, bool bAutomation,
                                        unsigned short nKind, const unsigned char* pParam, int nParamLength) {
  PENDING_STEP pending;
  if (const std::optional<Recorded> ended =
          BeginStep(nType, nLayer, pLabel, bAutomation, nKind, pParam, nParamLength, pending)) {
    return *ended;
  }
  {
    // The main window's busy state, when there is one.
    CWaitCursor busy(g_pMainWindow);
    WriteData(pending);
  }
  return EndStep(pending);
}

bool CBVHistory::BackupBehind(int nType, int nLayer, const wchar_t* pLabel, std::function<void()> fnWritten) {
  if (!m_pDoc) return false;
  AwaitStep();
  m_BehindStep = PENDING_STEP();
  if (const std::optional<Recorded> ended =
          BeginStep(nType, nLayer, pLabel, false, 0, nullptr, 0, m_BehindStep)) {
    if (*ended == Recorded::kFailed) TakeBackUnrecordedChange();
    return *ended == Recorded::kYes;
  }
  m_Behind = std::thread([this, fnWritten = std::move(fnWritten)] {
    const CThreadSignalStack signalStack;
    WriteData(m_BehindStep);
    if (fnWritten) fnWritten();
  });
  return true;
}

bool CBVHistory::AwaitStep() {
  if (!m_Behind.joinable()) return true;
  m_Behind.join();
  PENDING_STEP pending = std::move(m_BehindStep);
  const Recorded recorded = EndStep(pending);
  if (recorded == Recorded::kFailed) TakeBackUnrecordedChange();
  return recorded == Recorded::kYes;
}

void CBVHistory::JoinWriter() {
  if (!m_Behind.joinable()) return;
  m_Behind.join();
  m_BehindStep = PENDING_STEP();
}

std::optional<CBVHistory::Recorded> CBVHistory::BeginStep(int nType, int nLayer, const wchar_t* pLabel,
                                                          bool bAutomation, unsigned short nKind,
                                                          const unsigned char* pParam, int nParamLength,
                                                          PENDING_STEP& pending) {
  m_nWriteError = 0;
  // The step before nothing (the first, or after a recovery list was dropped) must stand alone.
  if ((m_rgSteps.empty() || m_nCurStep < 0) && nType != HIS_HEAD::kPhotoFile) nType = HIS_HEAD::kDocument;
  if (nType == HIS_HEAD::kLayer && (m_pDoc->GetLayerCount() == 1 || m_dChangedArea > kPromoteArea)) {
    nType = HIS_HEAD::kDocument;
  }
  if (nType != HIS_HEAD::kDocument && nType != HIS_HEAD::kLayer && nType != HIS_HEAD::kLayerRect &&
      nType != HIS_HEAD::kProperties && nType != HIS_HEAD::kPhotoFile) {
    return Recorded::kFailed;
  }
  if (nType == HIS_HEAD::kLayerRect) {
    if (!pParam) return Recorded::kFailed;
    Rect rect;
    std::memcpy(&rect, pParam, sizeof(rect));
    // A rectangle wholly off its layer changed nothing there: there is nothing to record.
    wxSharedPtr<CBVLayer> layer = m_pDoc->GetLayer(nLayer == -1 ? m_pDoc->m_nCurLayer : nLayer);
    if (layer && ClipToImage(rect, layer->m_Bmp).IsEmpty()) return Recorded::kNothing;
  }

  HIS_HEAD& step = pending.step;
  std::unique_ptr<uint8_t[]>& heapParam = pending.heapParam;
  if (bAutomation && nType != HIS_HEAD::kLayerRect) {
    step.bAutomation = 1;
    step.nKind = nKind;
    const int length = pParam ? std::max(nParamLength, 0) : 0;
    step.nParamLength = length;
    if (length <= HIS_HEAD::kParamBlock) {
      if (length > 0) std::memcpy(step.byParam, pParam, size_t(length));
    } else {
      heapParam.reset(new (std::nothrow) uint8_t[size_t(length)]);
      if (!heapParam) return Recorded::kFailed;
      std::memcpy(heapParam.get(), pParam, size_t(length));
    }
  }
  if (nType == HIS_HEAD::kLayerRect) {
    // The writer reads the rectangle from the record and stores it there cut to the layer.
    step.nKind = nKind;
    Rect rect;
    std::memcpy(&rect, pParam, sizeof(rect));
    const int32_t asked[4] = {rect.x, rect.y, rect.width, rect.height};
    std::memcpy(step.byParam, asked, sizeof(asked));
  }
  sscpy(step.szLabel, std::size(step.szLabel), pLabel);
  if (nLayer == -1) nLayer = m_pDoc->m_nCurLayer;
  pending.nLayer = nLayer;
  // Only a photo just opened, exactly as its file gives it, has its step in the file.
  if (nType == HIS_HEAD::kPhotoFile && (!m_rgSteps.empty() || !NamePhotoFile(step))) nType = HIS_HEAD::kDocument;
  step.nType = uint8_t(nType);
  step.nLayer = uint8_t(nLayer);

  if (step.nType == HIS_HEAD::kPhotoFile) {
    // Nothing to write: the file holds the picture.
    AppendStep(step, std::move(heapParam), WriteHead(), 0, 0, 0);
    SetAsidePhoto();
    return Recorded::kYes;
  }
  return std::nullopt;
}

void CBVHistory::WriteData(PENDING_STEP& pending) {
  HIS_HEAD& step = pending.step;
  pending.size = 0;
  FilePtr file = OpenStepFile(m_szTempFile, true);
  if (!file) {
    m_nWriteError = errno;
    return;
  }
  // The new data go after the newest, over no step in the list: until they are whole, undo and
  // redo keep every step they had.
  uint64_t offset = WriteHead();
  uint64_t size = WriteStep(file.get(), offset, pending.nLayer, step, pending.changedArea, pending.reached);
  // The base of the current step, which a step that does not stand alone is replayed on.
  int base = std::max(m_nCurStep, 0);
  while (base > 0 && !m_rgSteps[size_t(base)].StandsAlone()) --base;
  for (int attempt = 0; attempt < 2 && size != 0; ++attempt) {
    const bool wraps = offset + size > m_nFileLimit;
    // Whatever must go to make room: the steps the data reach, then those that would no longer
    // start at a whole-document step.
    if (!wraps && (step.nType == HIS_HEAD::kDocument || pending.reached <= size_t(base))) break;
    // What could never fit spoils nothing at the start.
    if (wraps && (offset == 0 || size > m_nFileLimit)) break;
    // Past the file's end the oldest steps make room at its start; a step there, or one whose
    // base is written over, must stand alone.
    if (step.nType == HIS_HEAD::kLayerRect) {
      step.nKind = 0;
      std::memset(step.byParam, 0, sizeof(step.byParam));
    }
    step.nType = HIS_HEAD::kDocument;
    if (wraps) offset = 0;
    size = WriteStep(file.get(), offset, pending.nLayer, step, pending.changedArea, pending.reached);
  }
  if (std::fclose(file.release()) != 0 && size != 0) {
    size = 0;
    m_nWriteError = errno;
  }
  pending.offset = offset;
  pending.size = offset + size > m_nFileLimit ? 0 : size;
}

CBVHistory::Recorded CBVHistory::EndStep(PENDING_STEP& pending) {
  if (pending.size == 0) {
    // A failed write may have spoilt the oldest steps' data; those steps go, the rest stay.
    DropOldestSteps(pending.reached);
    // What the failed write took is given back, or a full temporary folder stays full until
    // the page closes: the file ends where the kept steps' data end.
    uint64_t end = 0;
    for (const HIS_HEAD& kept : m_rgSteps) end = std::max(end, uint64_t(kept.nOffset) + kept.nSize);
    if (FilePtr back = OpenStepFile(m_szTempFile, true); !back || ftruncate(fileno(back.get()), off_t(end)) != 0) {
      g_App.WriteLog("The undo history kept the room of a step it could not write");
    }
    return Recorded::kFailed;
  }
  AppendStep(pending.step, std::move(pending.heapParam), pending.offset, pending.size, pending.changedArea,
             pending.reached);
  return Recorded::kYes;
}

void CBVHistory::AppendStep(HIS_HEAD& step, std::unique_ptr<uint8_t[]> heapParam, uint64_t offset, uint64_t size,
                            double changedArea, size_t reached) {
  // Only now that the step is whole: the redo tail, and the oldest steps written over.
  DropRedoTail();
  DropOldestSteps(std::min(reached, m_rgSteps.size()));
  if (step.StandsAlone()) changedArea = 0;
  step.nOffset = uint32_t(offset);
  step.nSize = uint32_t(size);
  step.pParam = heapParam.release();
  m_rgSteps.push_back(step);
  m_rgCanvasGenerations.resize(m_rgSteps.size() - 1);
  m_rgCanvasGenerations.push_back(m_pDoc->m_nCanvasGeneration);
  m_pDoc->KeepCanvasGenerations(m_rgCanvasGenerations);
  m_dChangedArea = changedArea;
  m_nCurStep = int32_t(m_rgSteps.size()) - 1;
  ++m_nStepsRecorded;
  // The first edit of a photo makes a copy of its file beside the history: undo and a recovery
  // read it whatever becomes of the photo's file.
  if (m_nCurStep == 1) StartPhotoCopy();
  if (m_nCurStep > 0 && EditPageChangedHook()) EditPageChangedHook()();
  if (m_pHistoryPage) m_pHistoryPage->UpdateList();
}

void CBVHistory::DropOldestSteps(size_t count) {
  // The list must start at a step that stands alone.
  while (count < m_rgSteps.size() && count > 0 && !m_rgSteps[count].StandsAlone()) ++count;
  if (count == 0) return;
  for (size_t i = 0; i < count; ++i) delete[] m_rgSteps[i].pParam;
  m_rgSteps.erase(m_rgSteps.begin(), m_rgSteps.begin() + ptrdiff_t(count));
  m_rgCanvasGenerations.erase(m_rgCanvasGenerations.begin(),
                              m_rgCanvasGenerations.begin() + ptrdiff_t(std::min(count, m_rgCanvasGenerations.size())));
  m_nCurStep = std::max(m_nCurStep - int32_t(count), int32_t(-1));
  if (m_pHistoryPage) m_pHistoryPage->OldestStepsDropped(int(count));
}

void CBVHistory::DropRedoTail() {
  const size_t keep = size_t(m_nCurStep + 1);
  if (keep >= m_rgSteps.size()) return;
  for (size_t i = keep; i < m_rgSteps.size(); ++i) delete[] m_rgSteps[i].pParam;
  m_rgSteps.resize(keep);
  if (m_rgCanvasGenerations.size() > keep) m_rgCanvasGenerations.resize(keep);
  if (m_pHistoryPage) m_pHistoryPage->StepsDropped(int(keep));
}

bool CBVHistory::Restore(int nIndex, bool bSkipCurrent) {
  AwaitStep();
  if (!m_pDoc || nIndex < 0 || size_t(nIndex) >= m_rgSteps.size()) return false;
  const Size canvas = m_pDoc->m_sizeCavas;
  if (nIndex == m_nCurStep && bSkipCurrent) return true;
  // A photo-sized step is read back and unpacked for most of a second.
  CWaitCursor busy(g_pMainWindow);
  int first = nIndex;
  if (m_nCurStep >= 0 && nIndex > m_nCurStep) {
    first = m_nCurStep + 1;
  } else {
    // Also from nothing (crash recovery): the steps before a whole-document one change
    // nothing it does not set again.
    while (first > 0 && !m_rgSteps[size_t(first)].StandsAlone()) --first;
  }
  const int before = m_nCurStep;
  bool replayed = true;
  for (int i = first; i <= nIndex && replayed; ++i) replayed = RestoreStep(i);
  // A crash from here on must bring back the step now shown.
  if (m_nCurStep != before && EditPageChangedHook()) EditPageChangedHook()();
  // The saved selections as they were at the step shown, also after a failure.
  if (m_nCurStep >= 0 && size_t(m_nCurStep) < m_rgCanvasGenerations.size()) {
    m_pDoc->SetCanvasGeneration(m_rgCanvasGenerations[size_t(m_nCurStep)]);
  }
  // Also after a failure: tools index the selection by canvas pixel.
  if (m_pDoc->m_sizeCavas != canvas) {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    m_pDoc->m_Selection.Free();
  }
  m_pDoc->SetContentChangedFlag();
  if (m_pHistoryPage) m_pHistoryPage->UpdateList();
  return replayed;
}

bool CBVHistory::RestoreStep(int nIndex) {
  if (!m_pDoc || nIndex < 0 || size_t(nIndex) >= m_rgSteps.size()) return false;
  const HIS_HEAD& step = m_rgSteps[size_t(nIndex)];
  if (step.nType == HIS_HEAD::kSavedSelections) {
    // The document stands without them when their file cannot be read.
    ReadSavedSelections(step);
    m_nCurStep = nIndex;
    return true;
  }
  if (step.nType == HIS_HEAD::kPhotoFile) {
    ++m_nStepsReplayed;
    // Read before the render lock: the frames go on while the photo is decoded.
    CBVDoc read;
    if (!ReadPhotoFile(step, &read)) {
      ShowOkBox(Str(L"hisphotochanged"), MessageIcon::Error);
      return false;
    }
    {
      CRenderLock lock(g_pMainWindow);
      TakeDocument(read);
    }
    m_nCurStep = nIndex;
    return true;
  }
  FilePtr file = OpenStepFile(m_szTempFile, false);
  if (!file || fseeko(file.get(), off_t(step.nOffset), SEEK_SET) != 0) return false;
  ++m_nStepsReplayed;
  // Bounded by the step's own data: a damaged size cannot reach past the file's end or into
  // a neighbour's data unnoticed.
  CRecordReader reader(file.get(), step.nSize);
  bool restored = false;
  {
    CRenderLock lock(g_pMainWindow);
    switch (step.nType) {
      case HIS_HEAD::kDocument: restored = RestoreAll(&reader); break;
      case HIS_HEAD::kLayer: restored = RestoreLayer(&reader, step.nLayerID, Rect()); break;
      case HIS_HEAD::kLayerRect: {
        const Rect rect = step.GetRect();
        // A rectangle step always has one; an empty one would read a whole layer record.
        restored = !rect.IsEmpty() && RestoreLayer(&reader, step.nLayerID, rect);
        break;
      }
      case HIS_HEAD::kProperties: restored = RestoreProperties(&reader); break;
      default: break;
    }
  }
  if (restored) m_nCurStep = nIndex;
  return restored;
}

bool CBVHistory::RestoreTop() {
  AwaitStep();
  return Restore(m_nCurStep, false);
}

void CBVHistory::SetAsidePhoto() {
  HIS_HEAD& step = m_rgSteps[0];
  const std::string photo = NamedPhotoPath(step);
  const std::wstring wide = Utf8ToWide(photo);
  const wchar_t* const extension = CImageCodec::FindExtension(wide.c_str(), 2048, true);
  wchar_t asidePath[512];
  // Beside the history file, with the photo's extension, which tells how it reads.
  if (!extension ||
      !g_Data.GetTempFileName(asidePath, int(std::size(asidePath)), L"photo", ("." + WideToUtf8(extension)).c_str())) {
    return;
  }
  const std::string aside = WideToUtf8(asidePath);
  const std::string named = aside + '\0' + photo;
  if (kStampBytes + named.size() > size_t(HIS_HEAD::kParamBlock)) {
    unlink(aside.c_str());
    return;
  }
  // A second link costs no room and keeps the bytes through a removal or a replacement of the
  // photo's name; the empty file stays where the file system has no links.
  const std::string linking = aside + ".link";
  if (link(photo.c_str(), linking.c_str()) == 0 && rename(linking.c_str(), aside.c_str()) != 0) unlink(linking.c_str());
  SetPhotoFileParam(step, StepStamp(step), 0, named);
  m_strKeptPhoto = aside;
  // Read while the file is fresh from the open, so that later a touched file can be told from
  // a changed one.
  const FILE_STAMP stamp = StepStamp(step);
  m_Digest = std::async(std::launch::async, [photo, stamp] {
    const uint64_t digest = FileDigest(photo);
    return ReadFileStamp(photo) == stamp ? digest : 0;
  });
}

void CBVHistory::StartPhotoCopy() {
  if (m_rgSteps.empty() || m_rgSteps[0].nType != HIS_HEAD::kPhotoFile || m_strKeptPhoto.empty() || m_bPhotoKept ||
      m_Copy.valid()) {
    return;
  }
  HIS_HEAD& step = m_rgSteps[0];
  const PHOTO_PATHS paths = SplitPhotoPath(NamedPhotoPath(step));
  if (m_Digest.valid()) SetPhotoFileParam(step, StepStamp(step), m_Digest.get(), paths.file + '\0' + paths.photo);
  const std::wstring wide = Utf8ToWide(paths.photo);
  const wchar_t* const extension = CImageCodec::FindExtension(wide.c_str(), 2048, true);
  wchar_t partPath[512];
  if (!extension ||
      !g_Data.GetTempFileName(partPath, int(std::size(partPath)), L"photo", ("." + WideToUtf8(extension)).c_str())) {
    return;
  }
  m_Copy = std::async(std::launch::async, CopyPhotoAside, std::vector<std::string>{paths.file, paths.photo},
                      WideToUtf8(partPath), paths.file, StepStamp(step), StepDigest(step));
}

bool CBVHistory::AwaitPhotoCopy() {
  if (m_Copy.valid()) m_bPhotoKept = m_Copy.get();
  return m_bPhotoKept;
}

bool CBVHistory::StorePhotoFile() {
  AwaitStep();
  if (m_rgSteps.empty() || m_rgSteps[0].nType != HIS_HEAD::kPhotoFile || m_strKeptPhoto.empty()) {
    return PhotoFilePath().empty();
  }
  StartPhotoCopy();
  return AwaitPhotoCopy();
}

std::string CBVHistory::PhotoFilePath() const {
  if (m_rgSteps.empty() || m_rgSteps[0].nType != HIS_HEAD::kPhotoFile || m_bPhotoKept) return std::string();
  return SplitPhotoPath(NamedPhotoPath(m_rgSteps[0])).photo;
}

bool CBVHistory::NamePhotoFile(HIS_HEAD& step) const {
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  const std::string path = WideToUtf8(m_pDoc->m_szFileName);
  if (path.empty() || path.size() > HIS_HEAD::kParamBlock - kStampBytes || m_pDoc->m_bChanged ||
      m_pDoc->GetLayerCount() != 1 || !m_pDoc->m_FileStamp.bKnown ||
      CImageCodec::GetImageType(m_pDoc->m_szFileName) == IMAGE_TYPE_RAW) {
    return false;
  }
  const CBVLayer& layer = *m_pDoc->m_rgpLayers[0];
  // As the open makes it: one layer of the canvas's size at its corner, no mask.
  if (layer.m_nClassID != 0 || layer.m_ptOffset != Point() || layer.m_Mask.m_pBuffer ||
      m_pDoc->m_sizeCavas != Size(int(layer.m_Bmp.m_nWidth), int(layer.m_Bmp.m_nHeight))) {
    return false;
  }
  // A file changed since it was read no longer gives this picture.
  const FILE_STAMP stamp = m_pDoc->m_FileStamp;
  if (ReadFileStamp(path) != stamp) return false;
  SetPhotoFileParam(step, stamp, 0, path);
  step.nLayerID = layer.m_nLayerID;
  return true;
}

bool CBVHistory::ReadPhotoFile(const HIS_HEAD& step, CBVDoc* read) {
  const PHOTO_PATHS paths = SplitPhotoPath(NamedPhotoPath(step));
  const FILE_STAMP stamp = StepStamp(step);
  if (paths.file.empty() || paths.photo.empty() || paths.photo.find('\0') != std::string::npos) return false;
  // The file beside the history first; the photo itself when that holds nothing yet.
  std::vector<std::string> candidates = {paths.file};
  if (paths.photo != paths.file) candidates.push_back(paths.photo);
  for (const std::string& path : candidates) {
    if (!HoldsRecordedPhoto(path, stamp, StepDigest(step))) continue;
    // The open takes the stamp before it reads; one taken after shows a change while it read.
    const FILE_STAMP now = ReadFileStamp(path);
    read->Free();
    if (!read->LoadFromFlatFile(Utf8ToWide(path).c_str()) || read->m_FileStamp != now || ReadFileStamp(path) != now ||
        read->GetLayerCount() != 1) {
      continue;
    }
    CBVLayer& layer = *read->m_rgpLayers[0];
    layer.m_nLayerID = step.nLayerID;
    // Read from beside the history, the picture goes by the photo's names, as the open gave them.
    const std::wstring photo = Utf8ToWide(paths.photo);
    CutCopy(read->m_szFileName, photo.c_str());
    CutCopy(layer.m_szName, LastPathComponent(photo).c_str());
    return true;
  }
  return false;
}

void CBVHistory::TakeDocument(CBVDoc& read) {
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  // A layer the step shares with the document is read into the object the document has: the
  // view, the tools and the layer page hold it, and go on with the layer the document shows.
  PutLayersInPlace(m_pDoc, std::move(read.m_rgpLayers), m_pDoc->m_rgpLayers);
  read.m_rgpLayers.clear();
  m_pDoc->m_sizeCavas = read.m_sizeCavas;
  m_pDoc->m_nCurLayer = read.m_nCurLayer;
  std::memcpy(m_pDoc->m_szFileName, read.m_szFileName, sizeof(m_pDoc->m_szFileName));
  m_pDoc->SetContentChangedFlag();
}

bool CBVHistory::RetoreLastToDoc(CBVDoc* doc) {
  m_pDoc = doc;
  m_nCurStep = -1;
  // The records came from a file: whatever pointer or text they carry means nothing here.
  for (HIS_HEAD& step : m_rgSteps) step = StoredRecord(step);
  if (m_rgSteps.empty()) return false;
  return Restore(int(m_rgSteps.size()) - 1, false);
}

bool CBVHistory::KeepSavedSelections() {
  if (!m_pDoc) return false;
  // A page swapped out holds no layer and no saved selection: the file keeps them meanwhile.
  if (m_pDoc->GetLayerCount() == 0) return true;
  std::vector<uintptr_t> held;
  CBVDoc record;
  {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    for (const wxSharedPtr<SEL_MASK>& saved : m_pDoc->m_rgpSelMasks) {
      held.insert(held.end(), {uintptr_t(saved.get()), uintptr_t(saved->m_Mask.m_pBuffer), uintptr_t(saved->m_ptOffset.x),
                               uintptr_t(saved->m_ptOffset.y), uintptr_t(saved->m_sizeCanvas.width),
                               uintptr_t(saved->m_sizeCanvas.height)});
    }
    if (held == m_rgKeptSelections) return true;
    if (held.empty()) {
      m_rgKeptSelections.clear();
      return true;
    }
    // The records themselves, shared: the record holds no layer.
    record.m_rgpSelMasks = m_pDoc->m_rgpSelMasks;
    record.m_sizeCavas = m_pDoc->m_sizeCavas;
  }
  m_rgKeptSelections.clear();
  if (m_strSavedSelections.empty()) {
    wchar_t path[512];
    if (!g_Data.GetTempFileName(path, int(std::size(path)), L"sel")) return false;
    m_strSavedSelections = WideToUtf8(path);
  }
  std::vector<uint8_t> bytes;
  CRecordWriter writer(&bytes);
  const bool written = record.Serialize(&writer, true);
  record.m_rgpSelMasks.clear();
  CSafeFileWriter file;
  if (!written || !file.Open(m_strSavedSelections) || !file.Write(bytes.data(), bytes.size()) || !file.Commit() ||
      chmod(m_strSavedSelections.c_str(), S_IRUSR | S_IWUSR) != 0) {
    return false;
  }
  m_rgKeptSelections = std::move(held);
  return true;
}

bool CBVHistory::SavedSelectionsStep(HIS_HEAD* step) const {
  if (m_rgKeptSelections.empty() || m_strSavedSelections.size() > size_t(HIS_HEAD::kParamBlock)) return false;
  *step = HIS_HEAD();
  step->nType = HIS_HEAD::kSavedSelections;
  std::memcpy(step->byParam, m_strSavedSelections.data(), m_strSavedSelections.size());
  step->nParamLength = int32_t(m_strSavedSelections.size());
  return true;
}

void CBVHistory::ReadSavedSelections(const HIS_HEAD& step) {
  if (step.pParam || step.nParamLength <= 0 || step.nParamLength > HIS_HEAD::kParamBlock) return;
  const std::string path(reinterpret_cast<const char*>(step.byParam), size_t(step.nParamLength));
  FilePtr file = OpenExistingFile(path, false);
  CBVDoc read;
  if (!file) return;
  CRecordReader reader(file.get());
  if (!read.Serialize(&reader, true) || read.GetLayerCount() != 0) return;
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  m_pDoc->m_rgpSelMasks.swap(read.m_rgpSelMasks);
  for (const wxSharedPtr<SEL_MASK>& saved : m_pDoc->m_rgpSelMasks) m_pDoc->SavedSelectionStored(*saved);
}

void CBVHistory::Free() {
  JoinWriter();
  for (HIS_HEAD& step : m_rgSteps) delete[] step.pParam;
  m_rgSteps.clear();
  m_rgCanvasGenerations.clear();
}

HIS_HEAD CBVHistory::StoredRecord(const HIS_HEAD& step) {
  HIS_HEAD stored;
  std::memcpy(stored.szLabel, step.szLabel, sizeof(stored.szLabel));
  stored.szLabel[std::size(stored.szLabel) - 1] = 0;
  stored.nOffset = step.nOffset;
  stored.nSize = step.nSize;
  stored.nType = step.nType;
  stored.nLayer = step.nLayer;
  stored.nLayerID = step.nLayerID;
  stored.bAutomation = step.bAutomation;
  stored.nKind = step.nKind;
  std::memcpy(stored.byParam, step.byParam, sizeof(stored.byParam));
  // Without its heap copy a long parameter has only the block left.
  stored.nParamLength = std::clamp(step.nParamLength, 0, HIS_HEAD::kParamBlock);
  return stored;
}

void CBVHistory::AppendStoredStep(const HIS_HEAD& stored) { m_rgSteps.push_back(StoredRecord(stored)); }

uint64_t CBVHistory::BackupAll(CRecordWriter* file) {
  if (!file || !m_pDoc) return 0;
  const uint64_t start = file->Written();
  if (!m_pDoc->Serialize(file, false) || !file->Flush()) return 0;
  return file->Written() - start;
}

uint64_t CBVHistory::BackupLayer(CRecordWriter* file, wxSharedPtr<CBVLayer> layer, Rect rect) {
  if (!file || !layer) return 0;
  const uint64_t start = file->Written();
  if (rect.width != 0 && rect.height != 0) {
    CTarnholtImage16 part;
    {
      wxCriticalSectionLocker lock(layer->m_csLayer);
      rect = ClipToImage(rect, layer->m_Bmp);
      if (rect.IsEmpty() || !part.Create(uint32_t(rect.width), uint32_t(rect.height))) return 0;
      for (int y = 0; y < rect.height; ++y) {
        std::memcpy(part.GetBuffer(0, uint32_t(y)), layer->m_Bmp.GetBuffer(uint32_t(rect.x), uint32_t(rect.y + y)),
                    size_t(rect.width) * sizeof(CPixel16));
      }
    }
    if (!CLosslessCodec().Encode(&part, file)) return 0;
  } else if (!layer->Serialize(file)) {
    return 0;
  }
  if (!file->Flush()) return 0;
  return file->Written() - start;
}

uint64_t CBVHistory::BackupProperties(CRecordWriter* file) {
  if (!file || !m_pDoc) return 0;
  const uint64_t start = file->Written();
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  const int count = m_pDoc->GetLayerCount();
  if (count > std::numeric_limits<uint16_t>::max()) return 0;
  if (!file->WriteValue(uint16_t(count)) || !file->WriteValue(uint16_t(m_pDoc->m_nCurLayer))) return 0;
  for (const wxSharedPtr<CBVLayer>& layer : m_pDoc->m_rgpLayers) {
    // The head holds 16-bit offsets; a layer further out could not come back where it was.
    if (!FitsInt16(layer->m_ptOffset.x) || !FitsInt16(layer->m_ptOffset.y)) return 0;
    CBVLayer::_HEAD_ head;
    head.nOffsetX = int16_t(layer->m_ptOffset.x);
    head.nOffsetY = int16_t(layer->m_ptOffset.y);
    head.bHasMask = layer->m_Mask.m_pBuffer ? 1 : 0;
    sscpy(head.szName, std::size(head.szName), layer->m_szName);
    head.nOpacity = layer->m_nOpacity;
    head.nBlendMode = layer->m_nBlendMode;
    head.bVisible = layer->m_bVisible ? 1 : 0;
    head.bFloat = layer->m_bFloat ? 1 : 0;
    head.nLayerID = layer->m_nLayerID;
    if (!file->WriteValue(head)) return 0;
  }
  if (!file->Flush()) return 0;
  return file->Written() - start;
}

bool CBVHistory::RestoreAll(CRecordReader* file) {
  if (!file || !m_pDoc) return false;
  // A failed read empties its target; the document keeps everything until the record is whole.
  CBVDoc read;
  if (!read.Serialize(file, false)) return false;
  TakeDocument(read);
  return true;
}

bool CBVHistory::RestoreLayer(CRecordReader* file, int nLayerID, Rect rect) {
  if (!file || !m_pDoc) return false;
  wxSharedPtr<CBVLayer> layer;
  for (const wxSharedPtr<CBVLayer>& candidate : m_pDoc->m_rgpLayers) {
    if (candidate && candidate->m_nLayerID == nLayerID) {
      layer = candidate;
      break;
    }
  }
  if (!layer) return false;
  if (rect.width != 0 && rect.height != 0) {
    CTarnholtImage16 part;
    if (!CLosslessCodec().Decode(file, &part) || !part.m_pBuffer) return false;
    wxCriticalSectionLocker lock(layer->m_csLayer);
    const Rect area = ClipToImage(rect, layer->m_Bmp);
    // The step's rectangle lies inside the layer and its pixels fill it exactly.
    if (area.IsEmpty() || Area(area) != std::abs(int64_t(rect.width) * rect.height) ||
        part.m_nWidth != uint32_t(area.width) || part.m_nHeight != uint32_t(area.height)) {
      return false;
    }
    for (int y = 0; y < area.height; ++y) {
      std::memcpy(layer->m_Bmp.GetBuffer(uint32_t(area.x), uint32_t(area.y + y)), part.GetBuffer(0, uint32_t(y)),
                  size_t(area.width) * sizeof(CPixel16));
    }
    return true;
  }
  // A failed read empties its target: the layer keeps its pixels until the record is whole.
  wxSharedPtr<CBVLayer> read = CreateLayerByClassID(layer->m_nClassID);
  if (!read || !read->Serialize(file) || read->m_nLayerID != nLayerID) return false;
  TakeLayerContent(*layer, *read);
  return true;
}

bool CBVHistory::RestoreProperties(CRecordReader* file) {
  if (!file || !m_pDoc) return false;
  uint16_t count = 0, current = 0;
  if (!file->ReadValue(&count) || !file->ReadValue(&current)) return false;
  if (count != m_pDoc->GetLayerCount() || current >= count) return false;
  if (file->Remaining() < uint64_t(count) * sizeof(CBVLayer::_HEAD_)) return false;
  // Every head is read before any layer changes, so a short record touches none.
  std::vector<CBVLayer::_HEAD_> heads(count);
  for (CBVLayer::_HEAD_& head : heads) {
    if (!file->ReadValue(&head) || head.nMark != CBVLayer::_HEAD_().nMark || head.nSize != CBVLayer::_HEAD_().nSize) {
      return false;
    }
  }
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  m_pDoc->SetCurLayer(current);
  for (size_t i = 0; i < heads.size(); ++i) {
    CBVLayer& layer = *m_pDoc->m_rgpLayers[i];
    const CBVLayer::_HEAD_& head = heads[i];
    layer.m_bFloat = head.bFloat != 0;
    layer.m_bVisible = head.bVisible != 0;
    layer.m_nOpacity = head.nOpacity;
    layer.m_nBlendMode = head.nBlendMode;
    layer.m_ptOffset = Point(head.nOffsetX, head.nOffsetY);
    std::memcpy(layer.m_szName, head.szName, sizeof(layer.m_szName));
    layer.m_szName[std::size(layer.m_szName) - 1] = 0;
  }
  m_pDoc->SetContentChangedFlag();
  return true;
}
