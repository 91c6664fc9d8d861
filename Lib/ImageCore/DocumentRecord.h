#pragma once
// The document record: one CBVDoc with its selection, saved selections and layers, the form in
// which project files and page swap files hold a document, and the layer record that the undo
// history keeps for layer-property steps. Numbers are little-endian and wide characters 4
// bytes; a text field is its whole array, the text ending at the first zero. Pixels and planes
// inside are CLosslessCodec records.
//
// Document record: the head below, the 1,024-character file name; with has selection the
// selection as a channel record; each saved selection as SEL_MASK_HEAD and its mask as a
// channel record; then each layer from the bottom up as its 32-bit class id and its layer
// record (a text layer's followed by its text block and its TEXT_SET).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "BVDoc.h"
#include "BVLayer.h"
#include "RecordStream.h"
#include "TextLayer.h"

struct CBVDoc::_BV_HEAD_ {
  uint8_t nMark = 1;
  uint8_t nVersion = 8;       // the only version read; other builds' records carry others
  uint8_t nLayerCount = 0;
  uint8_t nSelMaskCount = 0;  // 0 when written without the selections
  uint8_t bHasSelection = 0;  // 1 when a selection record follows the file name
  uint8_t nCurLayer = 0;
  uint16_t nWidth = 0;        // the canvas
  uint16_t nHeight = 0;
};
static_assert(std::is_standard_layout_v<CBVDoc::_BV_HEAD_> && std::is_trivially_copyable_v<CBVDoc::_BV_HEAD_>);
static_assert(sizeof(CBVDoc::_BV_HEAD_) == 10);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nVersion) == 1);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nLayerCount) == 2);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nSelMaskCount) == 3);
static_assert(offsetof(CBVDoc::_BV_HEAD_, bHasSelection) == 4);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nCurLayer) == 5);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nWidth) == 6);
static_assert(offsetof(CBVDoc::_BV_HEAD_, nHeight) == 8);
static_assert(sizeof(CBVDoc::m_szFileName) == 4096);

// One saved selection before its mask. The name is stored twice; the second copy is the one
// read.
struct SEL_MASK_HEAD {
  wchar_t szName[32] = {};
  int32_t nOffsetX = 0;
  int32_t nOffsetY = 0;
  int32_t nCanvasWidth = 0;   // the canvas when the selection was saved
  int32_t nCanvasHeight = 0;
  wchar_t szNameAgain[32] = {};
};
static_assert(std::is_standard_layout_v<SEL_MASK_HEAD> && std::is_trivially_copyable_v<SEL_MASK_HEAD>);
static_assert(sizeof(SEL_MASK_HEAD) == 272);
static_assert(offsetof(SEL_MASK_HEAD, nOffsetX) == 128);
static_assert(offsetof(SEL_MASK_HEAD, nOffsetY) == 132);
static_assert(offsetof(SEL_MASK_HEAD, nCanvasWidth) == 136);
static_assert(offsetof(SEL_MASK_HEAD, nCanvasHeight) == 140);
static_assert(offsetof(SEL_MASK_HEAD, szNameAgain) == 144);

// The layer record's head; the layer's pixels follow as a 16-bit image record.
struct CBVLayer::_HEAD_ {
  uint8_t nMark = 1;
  uint8_t nSize = 142;        // of the head after these two bytes
  int16_t nOffsetX = 0;
  int16_t nOffsetY = 0;
  uint8_t bHasMask = 0;       // the mask itself is not stored; readers ignore this
  uint8_t nPadding = 0;
  wchar_t szName[32] = {};
  uint8_t nOpacity = 0;
  uint8_t nBlendMode = 0;
  uint8_t bVisible = 0;
  uint8_t bFloat = 0;
  int32_t nLayerID = 0;
};
static_assert(std::is_standard_layout_v<CBVLayer::_HEAD_> && std::is_trivially_copyable_v<CBVLayer::_HEAD_>);
static_assert(sizeof(CBVLayer::_HEAD_) == 144);
static_assert(offsetof(CBVLayer::_HEAD_, nSize) == 1);
static_assert(offsetof(CBVLayer::_HEAD_, nOffsetX) == 2);
static_assert(offsetof(CBVLayer::_HEAD_, nOffsetY) == 4);
static_assert(offsetof(CBVLayer::_HEAD_, bHasMask) == 6);
static_assert(offsetof(CBVLayer::_HEAD_, nPadding) == 7);
static_assert(offsetof(CBVLayer::_HEAD_, szName) == 8);
static_assert(offsetof(CBVLayer::_HEAD_, nOpacity) == 136);
static_assert(offsetof(CBVLayer::_HEAD_, nBlendMode) == 137);
static_assert(offsetof(CBVLayer::_HEAD_, bVisible) == 138);
static_assert(offsetof(CBVLayer::_HEAD_, bFloat) == 139);
static_assert(offsetof(CBVLayer::_HEAD_, nLayerID) == 140);

// A text layer's blocks after its layer record: the text, then the style as TEXT_SET lays it
// out (TextLayer.h).
static_assert(sizeof(CTextLayer::m_szText) == 4100);

// The metadata records that end a project file, read to the end of the file. The metadata
// model plugs in here; without it a project is written with an item count of 0 and nothing
// after the document, and read without looking past the document.
class CProjectMetadataRecords {
 public:
  virtual ~CProjectMetadataRecords() = default;
  // The item count stored at the start of the project file.
  virtual uint32_t GetItemCount() const = 0;
  // Writes the items' records after the document; called only when the count is not 0.
  virtual bool WriteRecords(CRecordWriter* file) = 0;
  // Replaces the items by the records from the reader's position to the end of the file;
  // called only when the stored count is not 0. False fails the whole project load.
  virtual bool ReadRecords(CRecordReader* file) = 0;
};

// Project file: the 32-bit item count, the document record with everything, then the metadata
// records. Saving replaces the file only once all of it is written and synced; a failure keeps
// the old file and the document as they were. metadata may be null.
bool SaveProjectFile(const wchar_t* path, CBVDoc* doc, CProjectMetadataRecords* metadata);
// Reading a project; false leaves doc empty.
bool LoadProjectFile(const wchar_t* path, CBVDoc* doc, CProjectMetadataRecords* metadata);

// Page swap file: exactly the document record with everything, written over the existing file
// at path (one the temporary-file service made; a link in its place is refused). The caller
// frees the document only after this succeeded; after a failure the file reads as no record,
// and the document in memory is the only copy. stop, when given, is asked on the writing
// thread before each write of the record, a layer's bands among them; its first true ends the
// write there. error, when given, gets why a write failed (errno), 0 when none did.
bool WritePageSwapFile(const wchar_t* path, CBVDoc* doc, std::function<bool()> stop = {}, int* error = nullptr);
// False leaves doc empty; the file stays for the caller to remove. A link is not read through.
bool ReadPageSwapFile(const wchar_t* path, CBVDoc* doc);
