#pragma once
// The layered document an edit page works on: layers from the bottom (index 0, the base
// layer that defines the canvas) to the top, the current selection, the saved selections,
// and flattening. Operations that change the layer list take no lock unless noted: callers
// that share a document with another thread hold m_csDoc around them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "BVLayer.h"
#include "Channel.h"
#include "Folders.h"
#include "Rect.h"
#include "TarnholtImage.h"

// A saved selection: the mask cropped to its non-zero bytes and where it sat on the canvas.
struct SEL_MASK {
  CChannel8 m_Mask;
  wchar_t m_szName[32] = {};
  Point m_ptOffset;            // canvas position of the mask's top-left byte
  CTarnholtImage8 m_Thumb;     // drawn by the saved-selections list; copied, never stored
  Size m_sizeCanvas;           // the canvas size when it was saved
};

// What the undo history needs of a saved selection beyond its record: the canvas generation
// (CBVDoc::m_nCanvasGeneration) its mask is for, and its masks on the canvases of the other
// generations it has been on.
struct SEL_MASK_CANVASES {
  struct FORM {
    uint64_t nGeneration = 0;
    CChannel8 mask;
    Point offset;
    Size canvas;
  };
  // The record's name and its place among the records of that name, letter case aside: the
  // page keeps names unique, but a file or a caller may repeat one.
  std::wstring name;
  size_t nOrdinal = 0;
  uint64_t nGeneration = 0;
  std::vector<std::unique_ptr<FORM>> forms;
};

class CRecordReader;
class CRecordWriter;

class CBVDoc {
 public:
  CBVDoc() = default;
  virtual ~CBVDoc();
  CBVDoc(const CBVDoc&) = delete;
  CBVDoc& operator=(const CBVDoc&) = delete;

  // The document record (DocumentRecord.h/.cpp), all under the document lock. Writing leaves
  // the document as it is and refuses, before writing anything, a document the record cannot
  // hold; all adds the selection and the saved selections. Reading with all replaces the whole
  // document; without all it replaces the layers, and the selection only when the record holds
  // one, and keeps the document's saved selections. A failed read leaves the document empty.
  struct _BV_HEAD_;
  virtual bool Serialize(CRecordWriter* file, bool all);
  virtual bool Serialize(CRecordReader* file, bool all);

  // Enters or leaves m_csDoc; prefer a wxCriticalSectionLocker on it.
  void Lock(bool enter);
  // Both under the document lock: Free empties everything but what the undo history needs of
  // the saved selections (BeginCanvasChange), FreeLayers keeps the selection and the saved
  // selections. The removed layers' pixels are released. m_nCurLayer stays.
  void Free();
  void FreeLayers();

  int GetLayerCount() const { return int(m_rgpLayers.size()); }
  // Empty pointers out of range.
  wxSharedPtr<CBVLayer> GetLayer(int i) const;
  wxSharedPtr<CBVLayer> GetCurLayer() const;
  CTarnholtImage16* GetCurImage() const;
  // Clamps to the layers there are (-1 when there are none); a change sets the changed flag.
  void SetCurLayer(int i);
  // Null when there is no selection.
  CChannel8* GetCurSelection();
  void SetContentChangedFlag() { m_bChanged = true; }
  // The index of the layer whose m_Bmp is that very image, or -1.
  int GetLayerIndexByImage(const CTarnholtImage16* image) const;
  bool IsValidLayer(const CBVLayer* layer) const;

  // Adds a copy of image as a bitmap layer directly above layer after (-1: on top) and makes
  // it current; the first layer of an empty document becomes its base layer and sets the
  // canvas. Returns the new layer's 1-based position, or 0 (document unchanged) when the copy
  // fails or after is neither -1 nor a layer index.
  int AddImageLayer(const CTarnholtImage16* image, const wchar_t* name, int after);
  // The same, the layer taking image's pixels instead of a copy (image is left empty).
  int AddImageLayer(CTarnholtImage16&& image, const wchar_t* name, int after);
  // Removes layer i and releases its pixels; out of range does nothing.
  void DeleteLayer(int i);
  // Merges layer i into layer i - 1; the merged layer keeps the lower layer's id, settings
  // and place. True and nothing changed when i is not 1..count-1; false, document unchanged,
  // when memory runs out.
  bool MergeDownLayer(int i);
  // out becomes the canvas filled with background (alpha included) with the layers drawn
  // over it; only colour is composited.
  bool GetFlatImage(CTarnholtImage16* out, bool visibleOnly, CPixel16 background);
  // out becomes the visible layers drawn over a transparent canvas with the alpha of the
  // result: a cut-out stays cut out. Under the document's lock.
  bool FlattenWithAlpha(CTarnholtImage16* out);
  // Whether FlattenWithAlpha's picture would leave some canvas pixel less than opaque, found
  // from the layers' alpha alone. Under the document's lock.
  bool HasTransparency();
  // Draws one layer onto a canvas-sized image; pixels outside the canvas are skipped.
  void MergeLayerToBitmap(CTarnholtImage16* canvas, CBVLayer* layer);
  // A deep copy of other; its layers get new ids. False when a copy fails, keeping what was
  // copied so far. Takes no lock on other.
  bool DuplicateFrom(CBVDoc* other);
  // Takes over other's layers, selections, canvas, current layer and file name, leaving other
  // empty; what this document held is released. Cannot fail, so a document built aside
  // replaces this one whole or not at all. Under both documents' locks.
  void MoveFrom(CBVDoc* other);

  // The saved selections across changes of the canvas's geometry (turns, flips, crops, canvas
  // and image size), for the undo history. Every such change puts the canvas in a new
  // generation; the saved selections that fit the canvas keep their form for the one before
  // and follow the change, and a history step that gives the document a generation back gives
  // every saved selection its form for it. One without a form for the canvas as it is stays
  // for the canvas it was saved on and waits. Kept by name beside the records, not freed
  // with them, so that the page's swap file, which holds the records alone, loses none of it.
  //
  // Before a change of the canvas's geometry: the saved selections of the canvas's generation
  // that follows (when given) accepts, which the change is to take along; they and the
  // document are in a new generation. The others stay as they are.
  std::vector<wxSharedPtr<SEL_MASK>> BeginCanvasChange(const std::function<bool(const SEL_MASK&)>& follows = {});
  // Whether the saved selection fits the canvas as it is.
  bool IsOnCanvas(const SEL_MASK& saved) const;
  // The saved selections take their forms for the generation, those that have one.
  void SetCanvasGeneration(uint64_t generation);
  // A selection stored anew under a name is for the canvas as it is, with no other forms.
  void SavedSelectionStored(const SEL_MASK& saved);
  // Only the forms for these generations stay.
  void KeepCanvasGenerations(const std::vector<uint64_t>& generations);

  // Loading an image file as a one-layer document (LoadDocument.cpp). 0 failure (document
  // unchanged), 1 loaded, 2 loaded from a JPEG whose metadata names no colour space.
  int LoadFromFlatFile(const wchar_t* path);
  // Smooths the chroma of 2 x 2 blocks, undoing blocky JPEG chroma on photos.
  static void UVSmooth(CTarnholtImage8* image);

  wchar_t m_szFileName[1024] = {};  // the image file the document came from, or empty
  // That file as it was when the document was read from it or the program last wrote it: a
  // save over it can tell that another program changed it meanwhile. Not known otherwise.
  FILE_STAMP m_FileStamp;
  // Set by every change of what the document shows; the edit view clears it once it has
  // rebuilt its composite, on the render thread, hence atomic.
  std::atomic<bool> m_bChanged{false};
  CChannel8 m_Selection;            // canvas-sized, 255 selected; empty: no selection
  std::vector<wxSharedPtr<CBVLayer>> m_rgpLayers;
  std::vector<wxSharedPtr<SEL_MASK>> m_rgpSelMasks;
  Size m_sizeCavas;
  int32_t m_nCurLayer = -1;
  uint64_t m_nCanvasGeneration = 0;
  std::vector<SEL_MASK_CANVASES> m_rgSavedCanvases;
  // Guards the lists, the selection and the layers' place in the document. Taken before any
  // layer's lock.
  wxCriticalSection m_csDoc;

 private:
  // The entry of the saved selection, made for the canvas as it is when there is none.
  SEL_MASK_CANVASES& CanvasesOf(const SEL_MASK& saved);
  size_t OrdinalOf(const SEL_MASK& saved) const;
  bool IsOfThisGeneration(const SEL_MASK& saved) const;
  // Draws the part of layer that falls on canvas rows top..bottom - 1.
  void DrawLayerRows(CTarnholtImage16* canvas, const CBVLayer* layer, int64_t top, int64_t bottom) const;
};

// Rebuilds a full width x height selection in target from a saved one; bytes outside the
// saved mask are 0. False only when target cannot be created.
bool RecoverFromMaskList(CChannel8* target, int width, int height, const SEL_MASK* saved);
