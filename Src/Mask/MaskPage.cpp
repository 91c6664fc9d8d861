#include "MaskPage.h"

#include <wx/defs.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "AlgorithmDialog.h"
#include "AlgorithmThread.h"
#include "Application.h"
#include "DialogSprite.h"
#include "MaskPageHost.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

namespace {
// The keys without a modifier, in the order they are registered.
constexpr unsigned int kPlainKeys[] = {WXK_SPACE, 'A', 'S', 'D', 'F', 'G', 'Z', 'X', 'C', 'V', 'B', WXK_ESCAPE};
}  // namespace

CMaskPage::CMaskPage(const wchar_t* name) : CSTabPage(name), m_ToolPage(L"") { m_nClassID |= SPRITE_KIND_MASK_PAGE; }

CMaskPage::~CMaskPage() { AwaitCopies(); }

bool CMaskPage::PreCreate(const CTarnholtImage16* pSource, EndCallback pfnCallBack) {
  m_pfnCallBack = pfnCallBack;
  const bool behind = pSource && pSource->m_pBuffer && pSource->m_nBufferSize >= s_nCopyBehindBytes;
  if (!(behind ? m_Doc.Prepare(pSource) : m_Doc.Create(pSource)) || !m_History.Create(&m_Doc)) return false;
  m_History.m_pPage = this;
  return true;
}

void CMaskPage::LinkChild(CSprite* parent, CSprite* child) {
  CRenderLock render(parent->m_pTopWnd);
  wxCriticalSectionLocker lock(parent->m_csSprite);
  parent->m_rgpChild.push_back(child);
}

bool CMaskPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  m_View.SetInterface(&m_Doc, &m_History);
  m_View.m_pPage = this;
  if (!m_View.Create(this, nullptr, kViewID, Rect(0, 0, w - kColumnWidth, h - kStatusHeight), 2)) return false;
  LinkChild(this, &m_View);
  m_View.FindBestFit();
  if (!m_Frames.Create(this, nullptr, kFramesID, Rect(w - kColumnWidth, 0, kColumnWidth, h - kStatusHeight), 2)) {
    return false;
  }
  LinkChild(this, &m_Frames);
  if (!OnAddPage()) return false;
  m_ToolPage.m_pPage = this;
  m_ToolPage.SetName(Str(L"pagemaskgeneraltool"));
  if (m_Frames.AddPage(&m_ToolPage, 5, 100) < 0) return false;

  // Laid out below; any rectangle does to create them.
  const Rect start(0, 0, 100, 80);
  if (!m_btnReturn.Create(this, nullptr, kApplyID, start, 2, Str(L"maskreturn"), L"ok.png", false)) {
    return false;
  }
  LinkChild(this, &m_btnReturn);
  if (!m_btnCancel.Create(this, nullptr, kCancelID, start, 2, Str(L"Cancel"), nullptr, false)) return false;
  LinkChild(this, &m_btnCancel);
  if (!m_txtStatus.Create(this, nullptr, kStatusID, start, 2, L"", 0, 24)) return false;
  m_txtStatus.ShowSprite(true);
  LinkChild(this, &m_txtStatus);
  MoveSprite(m_rectInParent);

  if (CRenderWindow* wnd = GetTopWnd()) {
    for (const unsigned int key : {'Z', 'Y'}) wnd->RegisterHotkey(this, key, false, false, true);
    for (const unsigned int key : kPlainKeys) wnd->RegisterHotkey(this, key, false, false, false);
  }
  // Without it there is just nothing to undo. The working image is still the source's copy,
  // so the step stores none of its pixels.
  m_History.Backup(254, L"start", 0, nullptr);
  return true;
}

bool CMaskPage::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) {
  if (!CSTabPage::Create(parent, wnd, id, rect, z)) return false;
  // Registered only now, the page can hear the end of its copies and of the work its first
  // tool begins.
  if (m_Doc.IsCopying()) {
    BeginOpening();
  } else {
    OnOpened();
  }
  return true;
}

void CMaskPage::BeginOpening() {
  CRenderWindow* const wnd = GetTopWnd();
  m_bOpening = true;
  if (wnd) {
    const Rect& view = m_View.m_rectInParent;
    wnd->BeginWaitCursor(ClientToTop(Rect(view.x + view.width / 2 - 45, view.y + view.height / 2 - 45, 90, 90)));
    m_bOpeningRing = true;
  }
  // Made here: the copier touches nothing of the page but the document.
  wxSharedPtr<SPRITE_MES> done(new SPRITE_MES{nullptr, this, SPM_MASK_COPIED, 0, 0, m_nMemID});
  m_Doc.BeginCopy([wnd, done] {
    if (wnd) wnd->PostSpriteMessage(done);
  });
}

void CMaskPage::AwaitCopies() {
  m_Doc.AwaitCopy();
  m_pSourceHold.reset();
  if (!std::exchange(m_bOpeningRing, false)) return;
  // A window that is closing has no ring left to take down.
  if (CRenderWindow* wnd = GetTopWnd(); wnd && wnd == g_pMainWindow) wnd->EndWaitCursor();
}

void CMaskPage::EndOpening() {
  if (!m_bOpening) return;
  AwaitCopies();
  m_bOpening = false;
  m_Doc.SetContentChangedFlag();
  SetRedrawFlag();
  // The keys went to the page meanwhile; the view takes them now, as on a click.
  if (CRenderWindow* wnd = GetTopWnd(); wnd && wnd->GetFocus() == this) wnd->Focus(&m_View, false);
  OnOpened();
}

void CMaskPage::OnMouseMove(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnMouseMove(pt, event);
}
void CMaskPage::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnLButtonDown(pt, event);
}
void CMaskPage::OnLButtonUp(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnLButtonUp(pt, event);
}
void CMaskPage::OnLButtonDbClk(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnLButtonDbClk(pt, event);
}
void CMaskPage::OnRButtonDown(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnRButtonDown(pt, event);
}
void CMaskPage::OnRButtonUp(Point pt, MouseEvent& event) {
  if (!m_bOpening) CSTabPage::OnRButtonUp(pt, event);
}
void CMaskPage::OnMouseWheel(Point pt, short delta) {
  if (!m_bOpening) CSTabPage::OnMouseWheel(pt, delta);
}
void CMaskPage::OnHorizontalWheel(Point pt, short delta) {
  if (!m_bOpening) CSTabPage::OnHorizontalWheel(pt, delta);
}
void CMaskPage::OnTrackZoom(Point pt, double magnification) {
  if (!m_bOpening) CSTabPage::OnTrackZoom(pt, magnification);
}
void CMaskPage::OnChar(KeyEvent& event) {
  if (!m_bOpening) CSTabPage::OnChar(event);
}
bool CMaskPage::OnDropFile(Point pt, const wxArrayString& files) {
  return !m_bOpening && CSTabPage::OnDropFile(pt, files);
}

void CMaskPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  m_View.MoveSprite(0, 0, cx - kColumnWidth, cy - kStatusHeight);
  m_txtStatus.MoveSprite(0, cy - kStatusHeight, cx - kColumnWidth, kStatusHeight);
  m_Frames.MoveSprite(cx - kColumnWidth, 0, kColumnWidth, cy - 100);
  m_btnReturn.MoveSprite(cx - 245, cy - 85, 154, 80);
  m_btnCancel.MoveSprite(cx - 84, cy - 85, 75, 80);
}

bool CMaskPage::RenderBaseLayer(unsigned int tick) {
  const bool drawn = CSTabPage::RenderBaseLayer(tick);
  if (!m_BmpBase.m_pBuffer) return drawn;
  if (m_bRedraw) {
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, g_App.m_Skin.m_Palette[5]);
    UpdateRectangle(Rect(), true);
    // The fill covered the bar; it shows again once there has been a progress to show.
    if (m_bProgressShown) DrawProgress();
    return true;
  }
  if (m_bProgressChanged) {
    DrawProgress();
    return true;
  }
  return drawn;
}

void CMaskPage::DrawProgress() {
  m_bProgressChanged = false;
  m_bProgressShown = true;
  CTarnholtImage8& canvas = m_BmpBase;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  const Rect bar(w - kBarLeft, h - kBarTop, kBarWidth, kBarHeight);
  if (bar.x < 0 || bar.y < 0) return;
  UpdateRectangle(bar, true);
  CPixel8 back = g_App.m_Skin.m_Palette[5], lit = g_App.m_Skin.m_Palette[2];
  back.a = lit.a = 255;
  for (int y = bar.y; y < bar.GetBottom(); ++y) std::fill_n(canvas.GetBuffer(uint32_t(bar.x), uint32_t(y)), bar.width, back);
  const int progress = m_nProgress;
  if (progress <= 0 || progress > 100) return;
  // The last lit column is included; the bottom row stays dark.
  const int end = std::min(bar.x + kBarWidth * progress / 100, bar.GetRight() - 1);
  for (int y = bar.y; y < bar.GetBottom() - 1; ++y) {
    for (int x = bar.x; x <= end; ++x) {
      if (x % kSegment < kSegmentOn) canvas.PutPixel(uint32_t(x), uint32_t(y), lit);
    }
  }
}

void CMaskPage::Free(bool bFlag) {
  if (bFlag) {
    for (CMaskTool* tool : m_rgpTools) {
      if (tool->m_pOptionPanel) tool->m_pOptionPanel->Free(true);
    }
    m_rgpTools.clear();
  }
  CSTabPage::Free(bFlag);
}

void CMaskPage::PostToToolPage(unsigned int nMsg, unsigned int nItem, long long lParam) {
  m_ToolPage.PostMessage(nMsg, nItem, lParam, this);
}

void CMaskPage::OnKeyDown(KeyEvent& event) {
  if (m_bOpening) return;
  const int code = event.GetKeyCode();
  if (event.ControlDown()) {
    if (code == 'Z') StepHistory(false);
    if (code == 'Y') StepHistory(true);
    return;
  }
  switch (code) {
    case WXK_ESCAPE:
      SelectTool(nullptr);
      break;
    case WXK_SPACE:
      OnDefaultProcess();
      break;
    case 'A':
      PostToToolPage(SPM_PANEL_ITEM_PRESS, CMaskToolPage::kShowSource, 1);
      break;
    case 'S':
    case 'D':
    case 'F':
    case 'G': {
      static constexpr char kModes[] = "SDFG";
      const auto mode = unsigned(std::strchr(kModes, code) - kModes) + 1;
      PostToToolPage(SPM_PANEL_ITEM_CLICKED, CMaskToolPage::kShowSource + mode, 0);
      break;
    }
    case 'Z':
    case 'X':
    case 'C':
    case 'V':
    case 'B': {
      static constexpr char kTools[] = "ZXCVB";
      const auto tool = unsigned(std::strchr(kTools, code) - kTools);
      PostToToolPage(SPM_PANEL_ITEM_CLICKED, CMaskToolPage::kModifyTool + tool, 0);
      break;
    }
    default:
      break;
  }
}

void CMaskPage::OnKeyUp(KeyEvent& event) {
  if (m_bOpening) return;
  if (event.GetKeyCode() == 'A' && !event.ControlDown()) PostToToolPage(SPM_PANEL_ITEM_PRESS, CMaskToolPage::kShowSource, 0);
}

bool CMaskPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes->nMsg == SPM_MASK_COPIED) {
    EndOpening();
  } else if (pMes->nMsg == SPM_ALGORITHM_PROGRESS) {
    if (pMes->wParam >= unsigned(ALGORITHM_END_OFFSET)) {
      if (m_nRunsQueued > 0) --m_nRunsQueued;
      m_bJobStale = m_nJobEdits != m_Doc.m_nEdits;
      OnStepEnd(int(pMes->wParam - ALGORITHM_END_OFFSET), int(pMes->lParam));
      SetProgress(0);
      m_View.SetOrgOpacity(0);
    } else {
      SetProgress(int(pMes->wParam));
    }
  } else if (pMes->nMsg == SPM_FOCUS && pMes->wParam == 1 && !m_bOpening) {
    // The window serves a focused hotkey owner each key twice (as its hotkey, then as the
    // focus), which would switch a tool on and straight off again: the view takes the keys.
    if (CRenderWindow* wnd = GetTopWnd(); wnd && wnd->GetFocus() == this) wnd->Focus(&m_View, false);
  } else if (pMes->nMsg == SPM_BTNCLICKED && m_pfnCallBack) {
    bool end = false;
    if (pMes->wParam == kApplyID) {
      end = m_pfnCallBack(this);
    } else if (TarnholtMessageBox(Str(L"cancelmatwar"), MessageIcon::Question, MessageButtons::YesNo) ==
               CDialogSprite::kIdYes) {
      end = m_pfnCallBack(nullptr);
    }
    if (end) {
      m_bEnded = true;
      // Closing deletes the page: nothing of it may be touched after.
      if (MaskPageHost() && MaskPageHost()->OnClosePage(this)) return false;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CMaskPage::Preview() {
  if (m_nRunsQueued > 0) {
    // The end still to come restarts.
    m_bRestart = true;
    if (CAlgorithmThread* thread = g_AThread; thread && thread->IsBusy() && thread->GetCallSprite() == this) {
      thread->Abort();
    }
    return;
  }
  if (!ClaimAlgorithmThread(this, &m_bRestart)) return;
  m_nJobEdits = m_Doc.m_nEdits;
  m_bJobStale = false;
  OnPreview();
}

bool CMaskPage::QueueRun(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam,
                         int nRequestID) {
  CAlgorithmThread* thread = g_AThread;
  if (!thread || !thread->DoAlgorithm(pAlgorithm, pSrc, pDst, pParam, nRequestID)) return false;
  ++m_nRunsQueued;
  return true;
}

void CMaskPage::StepHistory(bool bForward) {
  if (bForward ? !m_History.CanRedo() : !m_History.CanUndo()) return;
  m_bRestart = false;
  if (CAlgorithmThread* thread = g_AThread; thread && thread->IsBusy() && thread->GetCallSprite() == this) {
    thread->Abort();
  }
  if (bForward) {
    m_History.Redo();
  } else {
    m_History.Undo();
  }
}

bool CMaskPage::TakeJobImage() {
  if (m_bJobStale || !m_JobImage.m_pBuffer || m_JobImage.m_nWidth != m_Doc.m_Image.m_nWidth ||
      m_JobImage.m_nHeight != m_Doc.m_Image.m_nHeight) {
    return false;
  }
  m_Doc.m_Image.Swap(m_JobImage);
  m_Doc.NoteEdit();
  m_Doc.SetContentChangedFlag();
  return true;
}

void CMaskPage::OnStepEnd(int, int nResult) {
  // Whatever the end, the run's image is done with; a restart below writes it afresh.
  m_JobImage.Free();
  // A run this page aborted for a restart ends as a cancel, not as a failure; so does one
  // whose document moved on.
  if (nResult == 0 && !m_bRestart && !m_bJobStale) {
    ShowOkBox(Str(L"algorithmerror"), MessageIcon::Notice);
  }
  if (m_bRestart) {
    m_bRestart = false;
    Preview();
  }
  m_Doc.SetContentChangedFlag();
  SetRedrawFlag();
}

bool CMaskPage::HaveModified() const {
  const CTarnholtImage16& image = m_Doc.m_Image;
  const CTarnholtImage16& source = m_Doc.m_OrgImage;
  if (!image.m_pBuffer) return false;
  if (!source.m_pBuffer || source.m_nTotalPixel != image.m_nTotalPixel) return true;
  return m_Doc.m_bModified;
}

void CMaskPage::SetProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (m_nProgress.exchange(percent) != percent) m_bProgressChanged = true;
}

bool CMaskPage::BuildMatteAreaMap(CChannel8* pMap) {
  if (!pMap || !pMap->Create(m_Doc.m_Image.m_nWidth, m_Doc.m_Image.m_nHeight)) return false;
  std::memset(pMap->m_pBuffer, 255, pMap->m_nBufferSize);
  return true;
}

bool CMaskPage::SelectTool(CMaskTool* pTool) {
  if (!OnSelectTool(pTool)) return false;
  if (pTool && pTool == m_View.m_pTool) return SelectTool(nullptr);
  // The render thread draws the tool as soon as the view holds it.
  if (pTool) {
    pTool->m_pDoc = &m_Doc;
    pTool->m_pView = &m_View;
  }
  if (!m_View.SelectTool(pTool)) return false;
  for (CMaskTool* tool : m_rgpTools) tool->CheckTool(false);
  if (!pTool) {
    m_txtStatus.SetText(L"");
    return true;
  }
  if (!pTool->OnEnterTool()) {
    SelectTool(nullptr);
    m_txtStatus.SetText(L"");
    return false;
  }
  pTool->CheckTool(true);
  wchar_t status[kStatusLength];
  RemoveLines(pTool->m_strHint.empty() ? pTool->m_szToolName : pTool->m_strHint.c_str(), status, kStatusLength);
  m_txtStatus.SetText(status);
  return true;
}

void CMaskPage::RemoveLines(const wchar_t* pSource, wchar_t* pTarget, size_t length) {
  if (!pTarget || length == 0) return;
  size_t n = 0;
  for (const wchar_t* p = pSource; p && *p && n + 1 < length; ++p) {
    if (*p != L'\\') {
      pTarget[n++] = *p;
    } else if (p[1]) {
      pTarget[n++] = L' ';
      ++p;
    }
  }
  pTarget[n] = 0;
}

bool CMaskPage::OnClose() {
  // Closed from outside (the program's end) with a matte made: the page's own question, as its
  // cancel button asks it; No keeps the page.
  if (!m_bEnded && m_pfnCallBack && HaveModified() &&
      TarnholtMessageBox(Str(L"cancelmatwar"), MessageIcon::Question, MessageButtons::YesNo) != CDialogSprite::kIdYes) {
    return false;
  }
  // The source may go once the page has: it is not left half copied.
  AwaitCopies();
  if (CRenderWindow* wnd = GetTopWnd()) wnd->UnRegisterHotkey(this);
  SelectTool(nullptr);
  if (CAlgorithmThread* thread = g_AThread) {
    // Nothing more reaches a page that is going.
    if (thread->GetCallSprite() == this) thread->SetCallSprite(nullptr, 0);
    thread->Abort();
    thread->WaitWhileBusy();
  }
  return true;
}
