/*
 * Gives tools their view services, set-up of icon and panel, and pixel copies between layer and
 * canvas. An object reaches its view through m_pEditView, and the services that need a view check
 * that pointer first. The copying functions share one scheme: a zeroed target, bounds clipped to
 * the overlap of both images, then one memcpy per row. An edit can go to canvas size with
 * CreateMappedLayerImage and back with CopyMappedImageToLayer, which swaps the result in under the
 * layer's lock.
 */
#include "Tool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "Channel.h"
#include "PanelSprite.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "TarnholtImage.h"

void CPreviewObject::SetMouseCapture() {
  // Only a hosted object may hold the pointer: no view would ever give it back.
  TARNHOLT_ASSERT(m_pEditView);
  if (!m_pEditView) return;
  m_bCapture = true;
  m_pEditView->CaptureMouseForObject(true);
}

void CPreviewObject::ReleaseMouseCapture() {
  m_bCapture = false;
  if (m_pEditView) m_pEditView->CaptureMouseForObject(false);
}

void CPreviewObject::SetRedrawFlag() {
  if (m_pEditView) m_pEditView->RedrawOverlay();
}

Point CPreviewObject::ScreenToLogic(Point pt) const {
  if (!m_pEditView) return pt;
  // The view converts client points, so the picture's corner is added first: with GetRectShow at
  // (100, 40), tool point (5, 5) is client point (105, 45). LogicToScreen subtracts the same
  // corner last.
  return m_pEditView->ClientToImage(pt + m_pEditView->GetRectShow().GetTopLeft());
}

Point CPreviewObject::LogicToScreen(Point pt) const {
  if (!m_pEditView) return pt;
  return m_pEditView->ImageToClient(pt) - m_pEditView->GetRectShow().GetTopLeft();
}

void CPreviewObject::SetCursor(int nCursor, Point) { ToolSetCursor(nCursor); }

CViewLock::CViewLock(const CPreviewObject* object) {
  if (object->m_pEditView) m_Lock.emplace(object->m_pEditView->GetViewSprite());
}

bool CTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!pIcon || !pIcon->m_pBuffer) return false;
  m_nID = nID;
  m_pIcon = pIcon;
  const wchar_t* name = pszName ? pszName : L"";
  // One element is kept for the terminator: a 200-character name is cut to 127.
  const size_t n = std::min(std::wcslen(name), std::size(m_szName) - 1);
  std::wmemcpy(m_szName, name, n);
  m_szName[n] = 0;
  return true;
}

int CTool::HandleAt(Point p, const Point* handles, int count, double zoom) {
  // The reach grows as the zoom falls: 6 / 0.5 gives 12 image pixels, while 6 / 4 truncates to 1
  // and is raised to 3. The test below is strict, so a reach of 3 hits up to 2 pixels away on both
  // axes. Where handles overlap, the lowest index wins.
  const int reach = std::max(3, int(6 / zoom));
  for (int i = 0; i < count; ++i) {
    if (std::abs(p.x - handles[i].x) < reach && std::abs(p.y - handles[i].y) < reach) return i;
  }
  return -1;
}

bool CTool::CreateOptionsPanel(CPanelSprite* panel, int width, std::span<const PANEL_ITEM> items) {
  if (!panel->Create(nullptr, g_pMainWindow, kPanelBase + m_nID, Rect(0, 0, width, kPanelHeight), kPanelZOrder)) {
    return false;
  }
  panel->SetBackground(0);
  panel->SetMinBackgroundLight(g_App.m_Skin.m_Palette[5].GetGray2());
  for (const PANEL_ITEM& item : items) {
    if (!panel->AddItem(item.nID, item.rect, item.type, item.pszText, item.pszTip, item.pIcon)) return false;
  }
  m_pPanel = panel;
  return true;
}

bool CTool::MapMaskToLayer(wxSharedPtr<CBVLayer> layer, CChannel8* out, CChannel8* in) {
  const CTarnholtImage16& bmp = layer->m_Bmp;
  const int w = int(bmp.m_nWidth), h = int(bmp.m_nHeight);
  if (!out->Create(uint32_t(w), uint32_t(h))) return false;
  std::memset(out->m_pBuffer, 0, size_t(out->m_nWidth) * out->m_nHeight);
  if (!in || !in->m_pBuffer) return true;
  // Only the columns and rows whose canvas position lies inside the input are copied.
  const Point o = layer->m_ptOffset;
  // For a 100-pixel layer at offset -10 and a 50-pixel mask, x0 is 10 and x1 is 60: mask columns 0
  // to 49 land in layer columns 10 to 59.
  const int x0 = std::max(0, -o.x), x1 = std::min(w, int(in->m_nWidth) - o.x);
  const int y0 = std::max(0, -o.y), y1 = std::min(h, int(in->m_nHeight) - o.y);
  // Without overlap x1 can be below x0; testing x0 < x1 keeps a negative width from becoming a
  // huge size_t in memcpy.
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    std::memcpy(out->GetBuffer(uint32_t(x0), uint32_t(y)), in->GetBuffer(uint32_t(x0 + o.x), uint32_t(y + o.y)),
                size_t(x1 - x0));
  }
  return true;
}

bool CTool::CreateMappedLayerImage(wxSharedPtr<CBVLayer> layer, CTarnholtImage16* out) {
  CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc || !layer || doc->GetLayerIndexByImage(&layer->m_Bmp) < 0) return false;
  const Size canvas = doc->m_sizeCavas;
  if (!out->Create(uint32_t(canvas.width), uint32_t(canvas.height))) return false;
  std::memset(static_cast<void*>(out->m_pBuffer), 0, out->m_nBufferSize);
  const CTarnholtImage16& bmp = layer->m_Bmp;
  const Point o = layer->m_ptOffset;
  // The opposite direction: a 100-pixel layer at offset 30 on an 80-pixel canvas fills canvas
  // columns 30 to 79 from layer columns 0 to 49.
  const int x0 = std::max(0, o.x), x1 = std::min(int(out->m_nWidth), o.x + int(bmp.m_nWidth));
  const int y0 = std::max(0, o.y), y1 = std::min(int(out->m_nHeight), o.y + int(bmp.m_nHeight));
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    std::memcpy(static_cast<void*>(out->GetBuffer(uint32_t(x0), uint32_t(y))),
                bmp.GetBuffer(uint32_t(x0 - o.x), uint32_t(y - o.y)), size_t(x1 - x0) * sizeof(CPixel16));
  }
  return true;
}

bool CTool::CopyMappedImageToLayer(wxSharedPtr<CBVLayer> layer, CTarnholtImage16* image) {
  Rect found;
  for (uint32_t y = 0; y < image->m_nHeight; ++y) {
    const CPixel16* row = image->GetBuffer(0, y);
    for (uint32_t x = 0; x < image->m_nWidth; ++x) {
      if (row[x].a == 0) continue;
      if (found.IsEmpty()) {
        found = Rect(int(x), int(y), 1, 1);
      } else {
        EnlargeRect(&found, int(x), int(y), int(x) + 1, int(y) + 1);
      }
    }
  }
  // The layer never shrinks below what it covered: a fully transparent image keeps it.
  const Rect range = found.Union(layer->GetRangeRect());
  if (range.IsEmpty()) return true;

  // Built aside, so that the lock is held only for the exchange and a failure leaves the
  // layer as it was.
  CTarnholtImage16 fresh;
  if (!fresh.Create(uint32_t(range.width), uint32_t(range.height))) return false;
  std::memset(static_cast<void*>(fresh.m_pBuffer), 0, fresh.m_nBufferSize);
  // The range can reach beyond the image where the layer overhangs the canvas; that part of fresh
  // stays transparent black. With range.x at -10, image column 0 goes to column 10 of fresh.
  const int x0 = std::max(range.x, 0), x1 = std::min(range.GetRight(), int(image->m_nWidth));
  const int y0 = std::max(range.y, 0), y1 = std::min(range.GetBottom(), int(image->m_nHeight));
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    std::memcpy(static_cast<void*>(fresh.GetBuffer(uint32_t(x0 - range.x), uint32_t(y - range.y))),
                image->GetBuffer(uint32_t(x0), uint32_t(y)), size_t(x1 - x0) * sizeof(CPixel16));
  }
  // Image and offset change under one lock, so a reader holding it never sees new pixels at the
  // old position. The lock, declared after fresh, is released before fresh is destroyed with the
  // old pixels.
  wxCriticalSectionLocker lock(layer->m_csLayer);
  layer->m_Bmp.Swap(fresh);
  layer->m_ptOffset = range.GetTopLeft();
  return true;
}

Rect CTool::MapRectToLayer(wxSharedPtr<CBVLayer> layer, Rect rect) {
  rect.Offset(-layer->m_ptOffset.x, -layer->m_ptOffset.y);
  CorrectRect(&rect, 0, 0, int(layer->m_Bmp.m_nWidth), int(layer->m_Bmp.m_nHeight));
  // Whatever the clipping leaves, the caller gets no negative width or height.
  if (rect.width < 0) rect.width = 0;
  if (rect.height < 0) rect.height = 0;
  return rect;
}
