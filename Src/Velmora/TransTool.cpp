#include "TransTool.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "ProgDlg.h"
#include "RenderWindowHooks.h"

namespace {
// Asks for a fresh block in huge pages: a preview reads the source along curves across hundreds
// of rows, and with small pages nearly every read misses the processor's address cache. Only
// for the source copy, made once on entering: a fresh huge page may first have to be compacted,
// which no move of a drag should wait for.
void AdviseHugePages(CTarnholtImage16& image) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  const auto mem = reinterpret_cast<uintptr_t>(image.m_pMem);
  const uintptr_t start = (mem + page - 1) & ~(page - 1), end = (mem + malloc_usable_size(image.m_pMem)) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Makes image w x h in the block it already owns when that is large enough: a drag changes the
// preview's size at every move, and a fresh block for a large layer costs more in page faults
// than the preview itself. A fresh block gets an eighth more rows, so that the next moves of
// a drag fit it too. The pixels are left as they were.
bool ReshapeInBlock(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  const uint64_t bytes = uint64_t(w) * h * sizeof(CPixel16);
  if (bytes >= 0x80000000ull) return false;
  const auto fits = [&] {
    // The allocator's count of the block's bytes, less those skipped to align the pixels.
    const auto skipped = uint64_t(reinterpret_cast<unsigned char*>(image.m_pBuffer) - image.m_pMem);
    return image.m_pMem && image.m_pBuffer && bytes + skipped <= malloc_usable_size(image.m_pMem);
  };
  if (!fits() && !image.Create(w, h + h / 8 + 1) && !image.Create(w, h)) return false;
  image.m_nWidth = w;
  image.m_nHeight = h;
  image.m_nTotalPixel = w * h;
  image.m_nBufferSize = uint32_t(bytes);
  return true;
}
}  // namespace

CTransTool::CTransTool() {
  m_bLimit = false;
  m_bAlwaysRotate = true;
  m_bVeil = false;
  m_bGuides = false;
}

bool CTransTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  m_ImageList.Free();
  // Frames 0, 1 and 3 are the modes; frame 2, the apply tick, is the box's OK button.
  const std::wstring strip = g_App.m_ImageRes.GetSkinPath(L"freetrans.png");
  if (!m_ImageList.Create(strip.c_str(), 24) || m_ImageList.Size() < 4) return false;
  const PANEL_ITEM items[] = {
      {kKeepRatioItem, Rect(0, 5, 30, 30), 2, nullptr, Str(L"transkeepratio"), m_ImageList[0]},
      {kKeepShapeItem, Rect(30, 5, 30, 30), 2, nullptr, Str(L"transkeepshape"), m_ImageList[1]},
      {kFreeItem, Rect(60, 5, 30, 30), 2, nullptr, Str(L"transfree"), m_ImageList[3]},
  };
  return CreateOptionsPanel(&m_Panel, 100, items);
}

bool CTransTool::CopySource(const CTarnholtImage16& image) {
  if (!image.m_pBuffer || !m_imgSource.Create(image.m_nWidth, image.m_nHeight)) return false;
  AdviseHugePages(m_imgSource);
  std::memcpy(static_cast<void*>(m_imgSource.m_pBuffer), image.m_pBuffer, image.m_nBufferSize);
  return true;
}

bool CTransTool::OnEnterTool() {
  CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  const wxSharedPtr<CBVLayer> layer = doc ? doc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  if (!layer || !layer->m_bFloat) {
    ShowOkBox(Str(L"toolCannotTrans"), MessageIcon::Notice);
    return false;
  }
  if (!CCropTool::OnEnterTool()) return false;
  m_pDoc = doc;
  m_pLayer = layer;
  m_ptStartOffset = layer->m_ptOffset;
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    if (!CopySource(layer->m_Bmp)) return false;
  }
  {
    // The render thread draws the handles by these, from the box's first frame on.
    CViewLock lock(this);
    m_bLock = true;
    m_dRatio = double(m_imgSource.m_nWidth) / std::max(m_imgSource.m_nHeight, 1u);
    m_bFreeCorner = false;
  }
  InitBox();
  CheckMode();
  return true;
}

void CTransTool::InitBox() {
  const Point at = m_pLayer->m_ptOffset;
  const int w = int(m_pLayer->m_Bmp.m_nWidth), h = int(m_pLayer->m_Bmp.m_nHeight);
  UpdateCropRect(at, at + Point(w, h), false, 0, 0, false);
  // The render thread draws the box once it is there.
  CViewLock lock(this);
  m_bHaveBox = true;
  m_rectStart = Rect(at.x, at.y, w, h);
}

void CTransTool::CheckMode() {
  const unsigned int checked = m_bLock ? kKeepRatioItem : m_bFreeCorner ? kFreeItem : kKeepShapeItem;
  for (const unsigned int item : {kKeepRatioItem, kKeepShapeItem, kFreeItem}) m_Panel.CheckItem(item, item == checked);
}

void CTransTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    const unsigned long long item = pMes->wParam;
    {
      // Read by the render thread as it draws the handles.
      CViewLock lock(this);
      if (item == kFreeItem) {
        m_bLock = false;
        m_bFreeCorner = true;
      } else if (item == kKeepShapeItem) {
        m_bLock = m_bFreeCorner = false;
      } else if (item == kKeepRatioItem) {
        m_bLock = true;
        m_dRatio = double(m_imgSource.m_nWidth) / std::max(m_imgSource.m_nHeight, 1u);
        m_bFreeCorner = false;
      }
    }
    if (item >= kKeepRatioItem && item <= kFreeItem) {
      CheckMode();
      SetRedrawFlag();
    }
  }
  CCropTool::ProcessMessage(pMes);
}

double CTransTool::GetCtrlDistange(int a, int b) const { return Distance(m_rgCtrlPt[a], m_rgCtrlPt[b]); }

bool CTransTool::IsAdjusted() const {
  if (m_rectStart.IsEmpty()) return false;
  const Point* c = m_rgCtrlPt;
  const Rect& r = m_rectStart;
  return !(c[TL].x == r.GetLeft() && c[BL].x == r.GetLeft() && c[TL].y == r.GetTop() && c[TR].y == r.GetTop() &&
           c[TR].x == r.GetRight() && c[BR].x == r.GetRight() && c[BL].y == r.GetBottom() &&
           c[BR].y == r.GetBottom());
}

bool CTransTool::FillParam(bool bFinal, Rect* bounds) {
  const Point* c = m_rgCtrlPt;
  int minX = 65535, minY = 65535, maxX = -65535, maxY = -65535;
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, c[i].x);
    minY = std::min(minY, c[i].y);
    maxX = std::max(maxX, c[i].x);
    maxY = std::max(maxY, c[i].y);
  }
  // The corners are exclusive edges: an untouched box around w x h pixels renders w x h.
  if (maxX - minX < 1 || maxY - minY < 1) return false;
  const Point origin(minX, minY);
  CShapeTransform::_PARAM_ param;
  for (int i = 0; i < 4; ++i) param.m_rgptCtrl[i] = c[i] - origin;
  param.m_rgptCtrl[4] = Point((c[BR].x + c[BL].x) / 2, (c[BR].y + c[BL].y) / 2) - origin;
  param.m_rgptCtrl[5] = Point((c[BR].x + c[TR].x) / 2, (c[BR].y + c[TR].y) / 2) - origin;
  const double d01 = GetCtrlDistange(TL, TR), d32 = GetCtrlDistange(BR, BL);
  const double d31 = GetCtrlDistange(BR, TR), d02 = GetCtrlDistange(TL, BL);
  // Opposite edges both of no length share the distance evenly.
  const double across = d01 + d32 > 0 ? d32 / (d01 + d32) : 0.5;
  const double down = d31 + d02 > 0 ? d31 / (d31 + d02) : 0.5;
  const double ratios[12] = {0, 1, 0, 1, across, 1, 0, 0, 1, 1, 1, down};
  std::copy(std::begin(ratios), std::end(ratios), param.m_rgdEdgeRatio);
  param.m_nDstWidth = maxX - minX;
  param.m_nDstHeight = maxY - minY;
  const double zoom = m_pEditView ? m_pEditView->GetRatio() : 1.0;
  param.m_nStep = uint8_t(bFinal ? 1 : std::clamp(int(1 / zoom), 2, 255));
  m_Param = param;
  *bounds = Rect(minX, minY, maxX - minX, maxY - minY);
  return true;
}

bool CTransTool::DoTransform(bool bFinal) {
  if (!m_pLayer || !m_imgSource.m_pBuffer) return false;
  Rect bounds;
  if (!FillParam(bFinal, &bounds)) return false;
  bool done = false;
  if (!bFinal) {
    // The preview runs here, between two moves; nothing may be told of it.
    if (g_AThread) g_AThread->SetCallSprite(nullptr, 0);
    // The layer's image before the last preview is this one's block.
    if (ReshapeInBlock(m_imgPreview, uint32_t(bounds.width), uint32_t(bounds.height)) &&
        m_Transform.Transform(&m_imgSource, &m_imgPreview, &m_Param, false)) {
      wxCriticalSectionLocker lock(m_pLayer->m_csLayer);
      m_pLayer->m_Bmp.Swap(m_imgPreview);
      m_pLayer->m_ptOffset = bounds.GetTopLeft();
      done = true;
    }
  } else {
    // The source copy is no layer's image: the result is never confined to a selection.
    const FinalRunner run = m_fnFinalRun ? m_fnFinalRun : FinalRunner(ProgressBox);
    const bool ran = run(&m_Transform, &m_Param, Str(L"histrans"), &m_imgSource, nullptr, true);
    if (ran) {
      // The result goes to the layer as it is, not copied: applying ends the tool, and nothing
      // reads the source copy again.
      wxCriticalSectionLocker lock(m_pLayer->m_csLayer);
      m_pLayer->m_Bmp.Swap(m_imgSource);
      m_pLayer->m_ptOffset = bounds.GetTopLeft();
      done = true;
    }
  }
  if (done && m_pDoc) m_pDoc->SetContentChangedFlag();
  return done;
}

bool CTransTool::Crop() {
  m_rectStart = Rect();
  if (!DoTransform(true)) {
    RestoreLayer();
    return false;
  }
  if (m_pEditView && m_pDoc) {
    m_pEditView->Backup(12, m_pDoc->m_nCurLayer, Str(L"histrans"), false, 0, nullptr, 0);
  }
  return true;
}

bool CTransTool::DropUnfinishedWork() {
  if (!IsAdjusted()) return false;
  RestoreLayer();
  if (m_pDoc) m_pDoc->SetContentChangedFlag();
  {
    CViewLock lock(this);
    m_bDragging = false;
    m_nState = kStateNone;
    m_dAngle = 0;
  }
  InitBox();
  SetRedrawFlag();
  return true;
}

void CTransTool::RestoreLayer() {
  if (!m_pLayer) return;
  wxCriticalSectionLocker lock(m_pLayer->m_csLayer);
  m_pLayer->m_ptOffset = m_ptStartOffset;
  m_pLayer->m_Bmp.DuplicateFrom(&m_imgSource);
}

void CTransTool::OnLeaveTool() {
  if (IsAdjusted()) {
    if (TarnholtMessageBox(Str(L"confirmtrans"), MessageIcon::Question, MessageButtons::YesNo) ==
        CDialogSprite::kIdYes) {
      Crop();
    } else {
      RestoreLayer();
      if (m_pDoc) m_pDoc->SetContentChangedFlag();
    }
  } else if (!m_rectStart.IsEmpty()) {
    // A click inside renders a preview of the untouched box: it must not stay behind.
    RestoreLayer();
  }
  m_rectStart = Rect();
  {
    CViewLock lock(this);
    m_bHaveBox = m_bDragging = false;
    m_nState = kStateNone;
  }
  m_pLayer.reset();
  m_pDoc = nullptr;
  m_imgSource.Free();
  m_imgPreview.Free();
}
