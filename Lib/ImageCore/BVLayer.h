#pragma once
// One layer of a document: a 16-bit image placed on the canvas with its opacity, blend mode
// and visibility. Layers are shared through wxSharedPtr; their pixels live only while they
// belong to a document (removing or merging a layer releases them).
#include <atomic>
#include <cstdint>

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

// Source of layer ids, unique within a run; the undo history names layers by them. Atomic
// because layers may be made on the algorithm thread while the interface makes others.
extern std::atomic<int32_t> g_LayerID;

class CRecordReader;
class CRecordWriter;

class CBVLayer {
 public:
  CBVLayer();
  virtual ~CBVLayer();
  CBVLayer(const CBVLayer&) = delete;
  CBVLayer& operator=(const CBVLayer&) = delete;

  // The layer record (DocumentRecord.h/.cpp), under the layer lock: the 144-byte head, then
  // the pixels. Reading raises g_LayerID above the stored id; a failed read leaves the layer
  // without pixels.
  struct _HEAD_;
  virtual bool Serialize(CRecordWriter* file);
  virtual bool Serialize(CRecordReader* file);

  // Makes this layer a copy of other's pixels, mask and settings. The class id and the
  // layer id stay this layer's own. False when a copy fails (other without pixels too).
  virtual bool DuplicateFrom(CBVLayer* other);

  // Enters or leaves m_csLayer; prefer a wxCriticalSectionLocker on it.
  void Lock(bool enter);
  // Releases the pixels and the mask, under the layer lock.
  void Free();

  // The canvas area the image covers; (0, 0, 0, 0) without pixels.
  Rect GetRangeRect() const;
  // The smallest rectangle, in the layer's own pixels, holding every pixel whose alpha is not
  // 0. A layer of only transparent pixels gives (width, height, -width, -height), which is
  // empty; one without pixels gives (0, 0, 0, 0).
  Rect GetBoundingBox() const { return m_Bmp.m_pBuffer ? VisibleBounds(m_Bmp) : Rect(); }
  // The same of any image with pixels, scanned in bands on the helper pool.
  static Rect VisibleBounds(const CTarnholtImage16& image);
  // The pixels of image inside box, which lies inside it, into a fresh *to, in bands on the
  // helper pool. False when memory runs out.
  static bool CopyArea(const CTarnholtImage16& image, const Rect& box, CTarnholtImage16* to);
  // Trims a floating layer to its non-transparent pixels, moving the offset so they stay
  // where they were on the canvas. A fully transparent or non-floating layer is left alone.
  bool OptimizeFloat();

  Point m_ptOffset;          // canvas position of the image's top-left pixel
  CChannel8 m_Mask;          // empty unless set; not stored in records
  wchar_t m_szName[32] = {};
  uint8_t m_nOpacity = 255;  // 255 opaque
  uint8_t m_nBlendMode = 0;  // BLEND_NORMAL and the others of BlendPixel.h
  bool m_bVisible = true;
  bool m_bFloat = true;      // false only for the base layer, which defines the canvas
  uint32_t m_nClassID = 0;   // 0 bitmap layer, bit 0 text layer
  int32_t m_nLayerID;
  // Guards m_Bmp and m_Mask across threads: taken alone or inside the document's lock, never the
  // other way round; several at once by the layers' addresses, lowest first, not in document order.
  wxCriticalSection m_csLayer;
  CTarnholtImage16 m_Bmp;    // linear light; alpha is coverage
};

// 0 makes a CBVLayer, 1 a CTextLayer; any other id gives an empty pointer, so that a record
// with an unknown layer class does not load.
wxSharedPtr<CBVLayer> CreateLayerByClassID(unsigned classId);
