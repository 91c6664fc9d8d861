#include "DocumentRecord.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "Folders.h"
#include "LosslessCodec.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {
constexpr uint8_t kDocVersion = 8;
constexpr uint8_t kLayerHeadSize = 142;
constexpr size_t kMaxCount = 255;
constexpr int kMaxSide = 65535;

// Text from a file ends inside its array, whatever the file holds.
template <size_t N>
void EndText(wchar_t (&text)[N]) {
  text[N - 1] = 0;
}

bool FitsInt16(int v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }

template <class PLANE>
bool FitsSides(const PLANE& plane) {
  return !plane.m_pBuffer || (plane.m_nWidth <= uint32_t(kMaxSide) && plane.m_nHeight <= uint32_t(kMaxSide));
}

// A layer id that g_LayerID can be raised above.
bool UsableLayerID(int32_t id) { return id < std::numeric_limits<int32_t>::max(); }

// Whether the record holds the document faithfully: counts of 8 bits, a canvas of 16, layer
// offsets of signed 16, sides of 16, layer classes the reader can make, and a selection of the
// canvas size. Checked before anything is written, so a refused document leaves no partial
// record behind.
bool CanStore(const CBVDoc& doc, bool all) {
  const Size canvas = doc.m_sizeCavas;
  if (doc.m_rgpLayers.size() > kMaxCount || canvas.width < 0 || canvas.height < 0 || canvas.width > kMaxSide ||
      canvas.height > kMaxSide) {
    return false;
  }
  if (all) {
    const CChannel8& selection = doc.m_Selection;
    if (doc.m_rgpSelMasks.size() > kMaxCount) return false;
    if (selection.m_pBuffer &&
        (selection.m_nWidth != uint32_t(canvas.width) || selection.m_nHeight != uint32_t(canvas.height))) {
      return false;
    }
    for (const wxSharedPtr<SEL_MASK>& saved : doc.m_rgpSelMasks) {
      if (!saved || !FitsSides(saved->m_Mask)) return false;
    }
  }
  for (const wxSharedPtr<CBVLayer>& layer : doc.m_rgpLayers) {
    // Class ids other than these do not load (CreateLayerByClassID).
    if (!layer || layer->m_nClassID > 1 || !FitsInt16(layer->m_ptOffset.x) || !FitsInt16(layer->m_ptOffset.y) ||
        !FitsSides(layer->m_Bmp) || !UsableLayerID(layer->m_nLayerID)) {
      return false;
    }
  }
  return true;
}

bool ReadDocument(CBVDoc& doc, CRecordReader* file, bool all) {
  CBVDoc::_BV_HEAD_ head;
  if (!file->ReadValue(&head) || head.nMark != 1 || head.nVersion != kDocVersion || head.bHasSelection > 1) {
    return false;
  }
  if (!file->Read(doc.m_szFileName, sizeof(doc.m_szFileName))) return false;
  EndText(doc.m_szFileName);
  doc.m_sizeCavas = Size(head.nWidth, head.nHeight);
  CLosslessCodec codec;
  if (head.bHasSelection) {
    CChannel8 selection;
    if (!codec.DecodeChannel(file, &selection)) return false;
    // Tools index the selection by canvas position.
    if (selection.m_pBuffer && (selection.m_nWidth != head.nWidth || selection.m_nHeight != head.nHeight)) {
      return false;
    }
    doc.m_Selection.Swap(selection);
  }
  for (int i = 0; i < head.nSelMaskCount; ++i) {
    SEL_MASK_HEAD stored;
    SEL_MASK* saved = new SEL_MASK;
    wxSharedPtr<SEL_MASK> owner(saved);
    if (!file->ReadValue(&stored) || !codec.DecodeChannel(file, &saved->m_Mask)) return false;
    std::memcpy(saved->m_szName, stored.szNameAgain, sizeof(saved->m_szName));
    EndText(saved->m_szName);
    saved->m_ptOffset = Point(stored.nOffsetX, stored.nOffsetY);
    saved->m_sizeCanvas = Size(stored.nCanvasWidth, stored.nCanvasHeight);
    if (all) doc.m_rgpSelMasks.push_back(owner);
  }
  for (int i = 0; i < head.nLayerCount; ++i) {
    uint32_t classId = 0;
    if (!file->ReadValue(&classId)) return false;
    wxSharedPtr<CBVLayer> layer = CreateLayerByClassID(classId);
    if (!layer || !layer->Serialize(file)) return false;
    doc.m_rgpLayers.push_back(layer);
  }
  if (head.nLayerCount > 0) doc.SetCurLayer(head.nCurLayer);
  doc.m_bChanged = true;
  return true;
}

// Layers made later never reuse a loaded id.
void RaiseLayerID(int32_t id) {
  int32_t next = g_LayerID.load();
  while (next <= id && !g_LayerID.compare_exchange_weak(next, id + 1)) {
  }
}

bool ReadLayer(CBVLayer& layer, CRecordReader* file) {
  CBVLayer::_HEAD_ head;
  if (!file->ReadValue(&head) || head.nMark != 1 || head.nSize != kLayerHeadSize || !UsableLayerID(head.nLayerID)) {
    return false;
  }
  layer.m_bFloat = head.bFloat != 0;
  layer.m_bVisible = head.bVisible != 0;
  layer.m_nOpacity = head.nOpacity;
  layer.m_nBlendMode = head.nBlendMode;
  layer.m_ptOffset = Point(head.nOffsetX, head.nOffsetY);
  layer.m_nLayerID = head.nLayerID;
  RaiseLayerID(head.nLayerID);
  std::memcpy(layer.m_szName, head.szName, sizeof(layer.m_szName));
  EndText(layer.m_szName);
  return CLosslessCodec().Decode(file, &layer.m_Bmp);
}

// As empty as a new document, so that nothing of a damaged record lingers.
void MakeEmpty(CBVDoc& doc) {
  doc.Free();
  doc.m_sizeCavas = Size();
  doc.m_szFileName[0] = 0;
  doc.m_FileStamp = FILE_STAMP();
  doc.m_nCurLayer = -1;
}

FilePtr OpenForReading(const wchar_t* path) { return path ? OpenRegularFile(WideToUtf8(path)) : nullptr; }

// A swap file lives in the temporary folder under a name others can guess: it is the file the
// temporary-file service made, opened again by name, and a link put in its place is refused.
FilePtr OpenSwapFile(const wchar_t* path, bool write) {
  return path && path[0] ? OpenExistingFile(WideToUtf8(path), write) : nullptr;
}
}  // namespace

bool CBVDoc::Serialize(CRecordWriter* file, bool all) {
  if (!file) return false;
  wxCriticalSectionLocker lock(m_csDoc);
  if (!CanStore(*this, all)) return false;
  const int count = GetLayerCount();
  const bool withSelection = all && m_Selection.m_pBuffer;
  _BV_HEAD_ head;
  head.nLayerCount = uint8_t(count);
  head.nSelMaskCount = all ? uint8_t(m_rgpSelMasks.size()) : 0;
  head.bHasSelection = withSelection ? 1 : 0;
  // What the reader's clamp would make of the index anyway.
  head.nCurLayer = uint8_t(count > 0 ? std::clamp(m_nCurLayer, 0, count - 1) : 0);
  head.nWidth = uint16_t(m_sizeCavas.width);
  head.nHeight = uint16_t(m_sizeCavas.height);
  if (!file->WriteValue(head) || !file->Write(m_szFileName, sizeof(m_szFileName))) return false;
  CLosslessCodec codec;
  if (withSelection && !codec.EncodeChannel(&m_Selection, file)) return false;
  if (all) {
    for (const wxSharedPtr<SEL_MASK>& saved : m_rgpSelMasks) {
      SEL_MASK_HEAD stored;
      std::memcpy(stored.szName, saved->m_szName, sizeof(stored.szName));
      stored.nOffsetX = saved->m_ptOffset.x;
      stored.nOffsetY = saved->m_ptOffset.y;
      stored.nCanvasWidth = saved->m_sizeCanvas.width;
      stored.nCanvasHeight = saved->m_sizeCanvas.height;
      std::memcpy(stored.szNameAgain, saved->m_szName, sizeof(stored.szNameAgain));
      if (!file->WriteValue(stored) || !codec.EncodeChannel(&saved->m_Mask, file)) return false;
    }
  }
  for (const wxSharedPtr<CBVLayer>& layer : m_rgpLayers) {
    if (!file->WriteValue(uint32_t(layer->m_nClassID)) || !layer->Serialize(file)) return false;
  }
  return file->Flush();
}

bool CBVDoc::Serialize(CRecordReader* file, bool all) {
  // Held throughout, so that no other thread sees a half-read document.
  wxCriticalSectionLocker lock(m_csDoc);
  if (all) {
    Free();
  } else {
    FreeLayers();
  }
  if (file && ReadDocument(*this, file, all)) return true;
  MakeEmpty(*this);
  return false;
}

bool CBVLayer::Serialize(CRecordWriter* file) {
  if (!file) return false;
  wxCriticalSectionLocker lock(m_csLayer);
  if (!FitsInt16(m_ptOffset.x) || !FitsInt16(m_ptOffset.y) || !UsableLayerID(m_nLayerID)) return false;
  _HEAD_ head;
  head.nOffsetX = int16_t(m_ptOffset.x);
  head.nOffsetY = int16_t(m_ptOffset.y);
  head.bHasMask = m_Mask.m_pBuffer ? 1 : 0;
  std::memcpy(head.szName, m_szName, sizeof(head.szName));
  head.nOpacity = m_nOpacity;
  head.nBlendMode = m_nBlendMode;
  head.bVisible = m_bVisible ? 1 : 0;
  head.bFloat = m_bFloat ? 1 : 0;
  head.nLayerID = m_nLayerID;
  return file->WriteValue(head) && CLosslessCodec().Encode(&m_Bmp, file);
}

bool CBVLayer::Serialize(CRecordReader* file) {
  Free();
  wxCriticalSectionLocker lock(m_csLayer);
  if (file && ReadLayer(*this, file)) return true;
  Free();
  return false;
}

bool CTextLayer::Serialize(CRecordWriter* file) {
  wxCriticalSectionLocker lock(m_csLayer);
  if (!CBVLayer::Serialize(file)) return false;
  TEXT_SET style = m_TextSet;
  std::memset(style.padding, 0, sizeof(style.padding));
  return file->Write(m_szText, sizeof(m_szText)) && file->WriteValue(style);
}

bool CTextLayer::Serialize(CRecordReader* file) {
  wxCriticalSectionLocker lock(m_csLayer);
  if (!CBVLayer::Serialize(file)) return false;
  if (!file->Read(m_szText, sizeof(m_szText)) || !file->ReadValue(&m_TextSet)) {
    Free();
    return false;
  }
  EndText(m_szText);
  EndText(m_TextSet.szFaceName);
  std::memset(m_TextSet.padding, 0, sizeof(m_TextSet.padding));
  return true;
}

bool SaveProjectFile(const wchar_t* path, CBVDoc* doc, CProjectMetadataRecords* metadata) {
  CSafeFileWriter out;
  if (!path || !doc || !out.Open(WideToUtf8(path))) return false;
  CRecordWriter file(out.Stream());
  const uint32_t count = metadata ? metadata->GetItemCount() : 0;
  if (!file.WriteValue(count) || !doc->Serialize(&file, true)) return false;
  if (count != 0 && !metadata->WriteRecords(&file)) return false;
  return file.Flush() && out.Commit();
}

bool LoadProjectFile(const wchar_t* path, CBVDoc* doc, CProjectMetadataRecords* metadata) {
  if (!doc) return false;
  FilePtr f = OpenForReading(path);
  bool ok = false;
  if (f) {
    CRecordReader file(f.get());
    uint32_t count = 0;
    ok = file.ReadValue(&count) && doc->Serialize(&file, true) && (count == 0 || !metadata || metadata->ReadRecords(&file));
  }
  if (!ok) MakeEmpty(*doc);
  return ok;
}

bool WritePageSwapFile(const wchar_t* path, CBVDoc* doc, std::function<bool()> stop, int* error) {
  if (error) *error = 0;
  if (!path || !doc) return false;
  // A plain rewrite: the document in memory stays the master copy until this succeeded, so
  // the file needs neither a sibling nor a sync. What an earlier, longer record left is cut.
  FilePtr f = OpenSwapFile(path, true);
  if (!f) {
    if (error) *error = errno;
    return false;
  }
  CRecordWriter file(f.get());
  file.StopWhen(std::move(stop));
  bool written = doc->Serialize(&file, true) && file.Flush();
  int failure = file.Error();
  if (written && InjectedWriteFailure(size_t(file.Written()))) {
    written = false;
    failure = errno;
  }
  const off_t end = ftello(f.get());
  const bool cut = written && end >= 0 && ftruncate(fileno(f.get()), end) == 0;
  if (written && !cut) failure = errno;
  // A write that stopped or failed spoils the head's mark, so that the part written with what
  // lies beyond it never reads as a record. Not cut: cutting waits for the pages being written
  // out past that point, and the page that stopped the write waits for it.
  if (!written && std::fseek(f.get(), 0, SEEK_SET) == 0) std::fputc(0, f.get());
  const bool closed = std::fclose(f.release()) == 0;
  if (cut && !closed) failure = errno;
  if (error) *error = failure;
  return cut && closed;
}

bool ReadPageSwapFile(const wchar_t* path, CBVDoc* doc) {
  if (!doc) return false;
  FilePtr f = OpenSwapFile(path, false);
  if (!f) {
    MakeEmpty(*doc);
    return false;
  }
  CRecordReader file(f.get());
  return doc->Serialize(&file, true);
}
