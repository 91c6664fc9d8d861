/*
 * Warps a picture by pushing it with a brush. A drag adds offsets to a grid of nodes, the
 * algorithm thread renders m_LastImage through that grid into m_Result, and the result is swapped
 * into the layer. Each run starts from the picture as it was when the button went down, so the
 * grid holds the whole drag and not just its latest step. One run goes at a time: movement during
 * a run sets m_bPending, and the message of its end starts the next. OnButtonDown and the panel
 * commands call FinishRuns before they touch the grid or the pictures.
 */
#include "ShapeChangeTool.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "MessageSprite.h"

namespace {
}  // namespace

bool CShapeChangeTool::CWarpTransform::DoAlgorithm() {
  const bool done = CMeshTransform::DoAlgorithm();
  // Published after the rendering, with release order, so that whoever reads the state with
  // acquire order also sees the finished picture. Success and failure both leave kQueued, which
  // tells a run that is over from one under way.
  m_nState.store(done ? kSucceeded : kFailed, std::memory_order_release);
  return done;
}

CBVDoc* CShapeChangeTool::Doc() const { return m_pEditView ? m_pEditView->GetDoc() : nullptr; }

int CShapeChangeTool::BrushSizeFor(Size canvas) {
  // The second term keeps the brush usable on long, narrow pictures: 4000 x 3000 gives 1000 from
  // the short side, 6000 x 600 gives 600 from the long side instead of 200.
  return std::max(std::min(canvas.width, canvas.height) / 3, std::max(canvas.width, canvas.height) / 10);
}

// About four nodes span the brush: size 1000 gives a step of 250. The floor of 4 limits the number
// of nodes, so size 10 gives 4 and not 2.
int CShapeChangeTool::GridStepFor(int nBrushSize) { return std::max(nBrushSize / 2 / 2, 4); }

Size CShapeChangeTool::GridSizeFor(Size image, int nStep) {
  // Cells are rounded up and one node is added to close the last cell. With a step of 250, a width
  // of 1000 needs 5 nodes, the last at 1000; a width of 1001 needs 6. The step must be above 0.
  return Size((image.width + nStep - 1) / nStep + 1, (image.height + nStep - 1) / nStep + 1);
}

int CShapeChangeTool::GetMaxBrushSize() const {
  CBVDoc* doc = Doc();
  if (!doc) return 1;
  const int w = doc->m_sizeCavas.width, h = doc->m_sizeCavas.height;
  // The same pattern as BrushSizeFor with larger shares: 4000 x 3000 allows 1500. Without a
  // document the limit is 1.
  return std::max(std::min(w, h) / 2, std::max(w, h) / 5);
}

bool CShapeChangeTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  m_ImageList.Free();
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"undoreset.png"), kFrameWidth) || m_ImageList.Size() < 2) {
    return false;
  }
  // The panel items take the address of this icon and of the two frames, so all must exist before
  // the array is built.
  m_Brush.BuildIcon(kIconSize);
  const PANEL_ITEM items[] = {
      {kBrushItem, Rect(0, 5, 120, 30), 1, Str(L"setbrushshort"), Str(L"setbrush"), &m_Brush.m_bmpIcon},
      {kUndoItem, Rect(120, 5, 35, 30), 1, nullptr, Str(L"undoredo"), m_ImageList[0]},
      {kResetItem, Rect(155, 5, 30, 30), 1, nullptr, Str(L"resetorg"), m_ImageList[1]},
  };
  return CreateOptionsPanel(&m_Panel, kPanelWidth, items);
}

bool CShapeChangeTool::OnEnterTool() {
  CBVDoc* doc = Doc();
  m_pWarpImage = nullptr;
  m_pWarpLayer.reset();
  m_bRunning = m_bPending = m_bChanged = false;
  if (!doc) return true;
  // Not kept between activations: the brush fits whatever canvas the tool meets.
  m_Brush.m_nSize = BrushSizeFor(doc->m_sizeCavas);
  m_Brush.m_nSoftness = 50;
  m_Brush.m_nOpacity = 100;
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
  // Has to come before OnBrushChanged, which sizes the grid by the source picture and makes none
  // without it.
  UpdateSrcImage();
  OnBrushChanged();
  return true;
}

void CShapeChangeTool::OnLeaveTool() {
  // A run reads m_LastImage and writes m_Result, both freed below, and its last result still
  // belongs in the layer that is backed up.
  FinishRuns();
  m_pGrid.reset();
  // The tool takes the pointer whenever it is over the canvas; the view does not take it back.
  if (IsMouseCapture()) ReleaseMouseCapture();
  {
    // OnRender reads the outline, the drag flag and the cursor point, so they change together
    // under the view's lock.
    CViewLock lock(this);
    m_Outline.Free();
    m_bDragging = false;
    m_ptCursor = Point(-1, -1);
  }
  m_LastImage.Free();
  m_Result.Free();
  m_MappedImage.Free();
  m_pWarpImage = nullptr;
  m_pWarpLayer.reset();
  CBVDoc* doc = Doc();
  // m_bChanged is set once a result has been taken, so a visit to the tool without one makes no
  // backup.
  if (m_bChanged && doc && m_pEditView) {
    m_pEditView->Backup(12, doc->m_nCurLayer, Str(L"hisShape"), false, 0, nullptr, 0);
  }
  m_bChanged = false;
  // The thread's receiver is cleared only if it is still this view; one set by somebody else
  // stays.
  if (CAlgorithmThread* thread = g_AThread; thread && m_pEditView &&
                                             thread->GetCallSprite() == m_pEditView->GetViewSprite()) {
    thread->SetCallSprite(nullptr, 0);
  }
}

void CShapeChangeTool::UpdateSrcImage() {
  CBVDoc* doc = Doc();
  if (!doc) return;
  const wxSharedPtr<CBVLayer> current = doc->GetCurLayer();
  // A floating layer is warped through a mapped copy, which PutIntoLayer writes back. Otherwise
  // layer 0 is the source, whichever layer is current, and its bitmap is used directly.
  if (current && current->m_bFloat) {
    // Without memory for the copy the previous source stays.
    if (CreateMappedLayerImage(current, &m_MappedImage)) {
      // Layer and picture are set together, after the copy has succeeded, so they never refer to
      // different sources.
      m_pWarpLayer = current;
      m_pWarpImage = &m_MappedImage;
    }
    return;
  }
  m_pWarpLayer = doc->GetLayer(0);
  // A plain pointer into the layer; m_pWarpLayer keeps that layer alive as long as the pointer is
  // used.
  m_pWarpImage = m_pWarpLayer ? &m_pWarpLayer->m_Bmp : nullptr;
}

void CShapeChangeTool::ShowBrushIcon() {
  m_Brush.BuildIcon(kIconSize);
  m_Panel.SetItemIcon(kBrushItem, &m_Brush.m_bmpIcon);
}

void CShapeChangeTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  m_Outline.Render(pCanvas, m_Brush.m_Mask, *this, m_ptCursor, m_bDragging ? kDragOutline : kHoverOutline);
}

void CShapeChangeTool::OnBrushChanged() {
  m_pGrid.reset();
  // The counts stay 0 until a grid exists, so they never describe one that was dropped.
  m_nGridCols = m_nGridRows = 0;
  if (!m_pWarpImage) return;
  m_nGridStep = GridStepFor(m_Brush.m_nSize);
  const Size nodes = GridSizeFor(Size(int(m_pWarpImage->m_nWidth), int(m_pWarpImage->m_nHeight)), m_nGridStep);
  // Allocated without throwing: when memory runs out, the tool is deselected.
  m_pGrid.reset(new (std::nothrow) GRID_POINT[size_t(nodes.width) * size_t(nodes.height)]);
  if (!m_pGrid) {
    if (m_pEditView) m_pEditView->SelectTool(nullptr);
    return;
  }
  m_nGridCols = nodes.width;
  m_nGridRows = nodes.height;
}

void CShapeChangeTool::SetCursorPoint(Point pt) {
  CViewLock lock(this);
  m_ptCursor = pt;
}

void CShapeChangeTool::SetDragging(bool bDragging) {
  CViewLock lock(this);
  m_bDragging = bDragging;
}

bool CShapeChangeTool::OnButtonDown(bool, Point, MouseEvent&) {
  // The previous drag's last runs first: this drag starts from what they render.
  FinishRuns();
  // The copy serves twice: as the source of each run in this drag and as the picture RestoreLast
  // brings back. If it cannot be made, no drag starts.
  if (!m_pWarpImage || !m_pGrid || !m_LastImage.DuplicateFrom(m_pWarpImage)) return true;
  // Offsets are relative to m_LastImage, which already contains the earlier drags; keeping old
  // ones would apply them twice.
  std::fill_n(m_pGrid.get(), size_t(m_nGridCols) * size_t(m_nGridRows), GRID_POINT());
  SetDragging(true);
  return true;
}

bool CShapeChangeTool::OnButtonUp(bool, Point, MouseEvent&) {
  // Runs still going are not waited for; ProcessMessage or the next FinishRuns takes their
  // results.
  SetDragging(false);
  return true;
}

void CShapeChangeTool::OnLossCapture() {
  SetDragging(false);
  SetCursorPoint(Point(-1, -1));
}

bool CShapeChangeTool::OnMouseMove(MouseEvent&, bool bLButton, Point ptPrev, Point pt) {
  CBVDoc* doc = Doc();
  if (!doc || !m_pEditView) return true;
  const Point q = ScreenToLogic(pt);
  const Rect canvas(Point(0, 0), doc->m_sizeCavas);
  const Rect show = m_pEditView->GetRectShow();
  if (!canvas.Contains(q) || pt.y < 0 || pt.y >= show.height || m_pEditView->PtInScrollBar(pt + show.GetTopLeft())) {
    SetCursor(kArrowCursor, pt);
    // An x of -1 means that the pointer is off the canvas. The test avoids taking the lock again
    // on each move outside.
    if (m_ptCursor.x >= 0) SetCursorPoint(Point(-1, -1));
    ReleaseMouseCapture();
  } else {
    SetCursor(kCrossCursor, pt);
    // Capture is taken on the first move inside, so this test must precede SetCursorPoint, which
    // overwrites the -1.
    if (m_ptCursor.x == -1) SetMouseCapture();
    SetCursorPoint(pt);
  }
  SetRedrawFlag();
  // The button went up where the view could not hear it.
  if (m_bDragging && !bLButton) SetDragging(false);
  if (m_bDragging) MoveSegment(ptPrev, pt);
  return true;
}

void CShapeChangeTool::MoveSegment(Point a, Point b) {
  // Equal points would make D zero, and the direction below divides by it.
  if (a == b || !m_pEditView) return;
  const double D = Distance(a, b);
  const double ratio = m_pEditView->GetRatio();
  const double ux = (b.x - a.x) / D, uy = (b.y - a.y) / D;
  // One sample per view pixel of the segment, each pushing by its share of the motion.
  for (int t = 0; t < D; ++t) {
    const Point s(int(a.x + ux * t + 0.5), int(a.y + uy * t + 0.5));
    const Point q = ScreenToLogic(s);
    // The last sample gets the remainder, so the shares add up to D. From (0, 0) to (1, 1), D is
    // about 1.414 and the shares are 1 and 0.414.
    const double share = std::min(D, t + 1.0) - t;
    // Dividing by the ratio turns view distance into picture distance: at a ratio of 2, ten view
    // pixels push by five.
    AddOffsetToPoint(q.x, q.y, ux * share / ratio, uy * share / ratio);
  }
  // One request for the whole segment, after all its samples are in the grid.
  Preview();
}

void CShapeChangeTool::AddOffsetToPoint(int x, int y, double dx, double dy) {
  const CChannel8& mask = m_Brush.m_Mask;
  if (!m_pGrid || !mask.m_pBuffer || m_nGridStep < 1) return;
  const int wb = int(mask.m_nWidth), hb = int(mask.m_nHeight), step = m_nGridStep;
  // The brush's top-left pixel; node (i, j) lies under it when 0 <= i * step - left < wb.
  const int left = x - (wb >> 1), top = y - (hb >> 1);
  // Computed in floating point because integer division rounds towards zero, which is wrong for a
  // brush that starts left of the picture. With x 30, a brush width of 100 and a step of 25, left
  // is -20, and nodes 0 to 3 fall on brush columns 20, 45, 70 and 95.
  const int i0 = std::max(0, int(std::ceil(double(left) / step)));
  const int i1 = std::min(m_nGridCols - 1, int(std::floor(double(left + wb - 1) / step)));
  const int j0 = std::max(0, int(std::ceil(double(top) / step)));
  const int j1 = std::min(m_nGridRows - 1, int(std::floor(double(top + hb - 1) / step)));
  for (int j = j0; j <= j1; ++j) {
    // The limits of j keep this row number between 0 and hb - 1.
    const uint8_t* row = mask.GetBuffer(0, uint32_t(j * step - top));
    GRID_POINT* nodes = &m_pGrid[size_t(j) * size_t(m_nGridCols)];
    for (int i = i0; i <= i1; ++i) {
      // Halving caps the weight at 127, so one sample moves a node by a little under half its
      // motion. A mask value of 200 gives 100, and a motion of 1 then changes the offset by 100 /
      // 256, about 0.39.
      const int g = row[i * step - left] / 2;
      if (g == 0) continue;
      // Subtracted: the offset runs against the motion of the brush.
      nodes[i].dx -= dx * g / 256;
      nodes[i].dy -= dy * g / 256;
    }
  }
}

void CShapeChangeTool::Preview() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread || !m_pEditView || !m_pGrid || !m_LastImage.m_pBuffer) return;
  // One flag is enough however many segments arrive meanwhile, since the grid has gathered them
  // all. The thread may also be busy with a job of another owner.
  if (m_bRunning || thread->IsBusy()) {
    m_bPending = true;
    return;
  }
  CMessageSprite* view = m_pEditView->GetViewSprite();
  thread->SetCallSprite(view, view->m_nMemID);
  if (!m_Transform.SetMesh(m_pGrid.get(), m_nGridStep, m_nGridCols, m_nGridRows)) return;
  // Set before the job is handed over: the thread may finish before DoAlgorithm returns, and a
  // later write would wipe out its result.
  m_Transform.m_nState = CWarpTransform::kQueued;
  m_bRunning = thread->DoAlgorithm(&m_Transform, &m_LastImage, &m_Result, nullptr, kRequestID);
}

void CShapeChangeTool::EndRun() {
  // Cleared after a failed run too, so that the next can start; the layer then keeps its picture.
  m_bRunning = false;
  if (m_Transform.m_nState.load(std::memory_order_acquire) == CWarpTransform::kSucceeded) {
    // m_Result keeps the picture the layer had, memory the next run renders into.
    PutIntoLayer(&m_Result);
    m_bChanged = true;
  }
}

void CShapeChangeTool::FinishRuns() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread) return;
  for (;;) {
    // With one run going and more movement pending, the first pass takes that run and starts
    // another; the second pass takes its result, finds nothing pending and returns.
    thread->WaitWhileBusy();
    if (m_bRunning) EndRun();
    if (!m_bPending) return;
    // Cleared before the call, because Preview sets it again when the thread is busy.
    m_bPending = false;
    Preview();
    if (!m_bRunning) return;
  }
}

void CShapeChangeTool::PutIntoLayer(CTarnholtImage16* pImage) {
  CBVDoc* doc = Doc();
  const wxSharedPtr<CBVLayer> layer = m_pWarpLayer;
  // After Reset the source is null, so a picture that arrives then is not put anywhere.
  if (!doc || !layer || !m_pWarpImage || !pImage->m_pBuffer) return;
  if (m_pWarpImage == &m_MappedImage) {
    // Swapping hands the former picture back through pImage; RestoreLast relies on this.
    m_MappedImage.Swap(*pImage);
    CopyMappedImageToLayer(layer, &m_MappedImage);
  } else {
    // Here m_pWarpImage is the layer's own bitmap, so the swap is made under the layer's lock.
    wxCriticalSectionLocker lock(layer->m_csLayer);
    m_pWarpImage->Swap(*pImage);
  }
  doc->SetContentChangedFlag();
}

void CShapeChangeTool::RestoreLast() {
  // A result taken later would cover the restored picture. Since the two pictures change places, a
  // second call brings the warp back.
  FinishRuns();
  // The warped image and the one before the last drag change places.
  if (m_LastImage.m_pBuffer) PutIntoLayer(&m_LastImage);
}

void CShapeChangeTool::OnSetBrush() {
  // OnBrushChanged drops the grid whose address m_Transform was given, so no run may be left.
  FinishRuns();
  const Point at = m_Panel.ClientToTop(Point(0, 35));
  if (!m_Brush.SetBrush(GetMaxBrushSize(), at, false)) return;
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
  OnBrushChanged();
}

bool CShapeChangeTool::OnChar(unsigned short nCode, bool, KeyEvent&) {
  if (nCode == '+' || nCode == '=' || nCode == 'A' || nCode == 'a') ShortCutChangeBrush(1, 0, 0);
  if (nCode == '-' || nCode == 'Z' || nCode == 'z') ShortCutChangeBrush(-1, 0, 0);
  // False is returned even for the keys handled above.
  return false;
}

void CShapeChangeTool::ShortCutChangeBrush(int nStep, int, int) {
  if (nStep == 0) return;
  // The size stays within both the canvas limit and the largest size of the brush dialog.
  m_Brush.m_nSize = StepBrushSize(m_Brush.m_nSize, nStep, std::min(GetMaxBrushSize(), CPaintBrush::MAX_DIALOG_SIZE));
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
  SetRedrawFlag();
}

void CShapeChangeTool::Reset() {
  if (!m_pEditView) return;
  m_pEditView->RestoreTop();
  // Nothing is warped until the source is taken again.
  m_pWarpImage = nullptr;
  m_pWarpLayer.reset();
  // Posted, not called: the source is taken again when ProcessMessage receives this item, handled
  // like a click in the panel.
  m_pEditView->GetViewSprite()->PostMessage(SPM_PANEL_ITEM_CLICKED, kResetDoneItem, 0, &m_Panel);
}

bool CShapeChangeTool::DropUnfinishedWork() {
  if (!m_bChanged || !m_pEditView) return false;
  FinishRuns();
  Reset();
  // Cleared last, since FinishRuns may set it, so that OnLeaveTool makes no backup of dropped
  // work.
  m_bChanged = false;
  return true;
}

void CShapeChangeTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return;
  if (pMes->nMsg == SPM_ALGORITHM_PROGRESS) {
    // Values below the offset report progress within a run and need no action.
    if (pMes->wParam < unsigned(ALGORITHM_END_OFFSET)) return;
    // A run's end heard after FinishRuns took its result, or another job's end, finds no run
    // of ours over and changes nothing; the pending grid starts either way.
    if (m_bRunning && m_Transform.m_nState.load(std::memory_order_acquire) != CWarpTransform::kQueued) EndRun();
    // Tested after EndRun, which clears m_bRunning; otherwise Preview would only set the pending
    // flag again.
    if (m_bPending && !m_bRunning) {
      m_bPending = false;
      Preview();
    }
    return;
  }
  if (pMes->nMsg != SPM_PANEL_ITEM_CLICKED) return;
  // Each panel command then works on the finished picture, with no result still to come.
  FinishRuns();
  switch (pMes->wParam) {
    case kBrushItem: OnSetBrush(); break;
    case kUndoItem: RestoreLast(); break;
    case kResetItem: Reset(); break;
    case kResetDoneItem: UpdateSrcImage(); break;
    default: break;
  }
}
