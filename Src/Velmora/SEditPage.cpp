#include "SEditPage.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/defs.h>

#include <algorithm>
#include <utility>

#include <wx/filename.h>

#include "Application.h"
#include "CommandIDs.h"
#include "CrashTrace.h"
#include "DialogSprite.h"
#include "DocumentRecord.h"
#include "EditSprite.h"
#include "GlobalData.h"
#include "MemIDList.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "ToolManagement.h"
#include "WideString.h"

namespace {
// The close question: Yes or No close the page; its Cancel, close button or Escape keep it open.
int AskBeforeClose(const wchar_t* text) {
  return TarnholtMessageBox(text, MessageIcon::Warning, MessageButtons::YesNoCancel);
}

// Removes a file of the page's own; never what a link put in its place points to.
void RemoveOwnFile(const std::wstring& name) {
  const std::string path = WideToUtf8(name);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}
}  // namespace

CEditPageHooks& EditPageHooks() {
  static CEditPageHooks hooks;
  return hooks;
}

CSEditPage::CSEditPage(const wchar_t* name) : CSTabPage(name) { m_nClassID |= SPRITE_KIND_EDIT_PAGE; }

CSEditPage::~CSEditPage() {
  // The writer reads the document, which goes with the page; the reader writes its own.
  StopSwapWriter();
  if (m_SwapReader.joinable()) m_SwapReader.join();
}

void CSEditPage::LinkChild(CSprite* child) {
  CRenderLock render(GetTopWnd());
  wxCriticalSectionLocker lock(m_csSprite);
  m_rgpChild.push_back(child);
}

bool CSEditPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;

  // Children start at this size and are laid out once made.
  const Rect start(0, 0, 100, 100);
  m_View.m_pPage = this;
  if (!m_View.Create(this, nullptr, kViewID, start, 2)) return false;
  LinkChild(&m_View);
  m_View.MoveSprite(kAdjustWidth, 0, w - kAdjustWidth - kFramesWidth, h);
  m_View.SetDoc(&m_Doc);
  m_View.UpdateHistogram();

  m_AdjustPage.SetName(Str(L"touchup"));
  m_AdjustPage.m_pEditPage = this;
  if (!m_AdjustPage.Create(this, nullptr, kAdjustID, start, 2)) return false;
  LinkChild(&m_AdjustPage);
  m_AdjustPage.MoveSprite(0, 0, kAdjustWidth, h);

  if (!m_Frames.Create(this, nullptr, kFramesID, start, 2)) return false;
  LinkChild(&m_Frames);
  // Each side page under its title, with its priority and content height.
  auto add = [this](CSTabPage& page, const wchar_t* title, int priority, int height) {
    page.SetName(title);
    return m_Frames.AddPage(&page, priority, height) >= 0;
  };
  m_ToolPage.m_pView = &m_View;
  if (!add(m_ToolPage, Str(L"tools"), 5, 90)) return false;
  // The host editor gets one picture back: no layers to manage in the plug-in modes.
  if (!m_bPluginPage) {
    m_LayerPage.SetDoc(&m_Doc, &m_History);
    m_LayerPage.m_pEditPage = this;
    if (!add(m_LayerPage, Str(L"layers"), 3, 200)) return false;
    m_LayerPage.UpdateList();
  }
  m_MaskPage.SetDoc(&m_Doc);
  if (!add(m_MaskPage, Str(L"masks"), 2, 120)) return false;
  m_MaskPage.UpdateList();
  if (!m_History.Create(&m_Doc)) return false;
  m_HistoryPage.SetDoc(&m_Doc, &m_History);
  m_HistoryPage.m_pEditPage = this;
  m_History.m_pHistoryPage = &m_HistoryPage;
  if (!add(m_HistoryPage, Str(L"history"), 4, 180)) return false;
  m_Frames.MoveSprite(w - kFramesWidth, 0, kFramesWidth, h);

  if (CRenderWindow* wnd = GetTopWnd()) {
    for (const SHORTCUT& key : Shortcuts()) wnd->RegisterHotkey(this, key.nKey, key.bShift, false, key.bCtrl);
  }
  return true;
}

const std::vector<CSEditPage::SHORTCUT>& CSEditPage::Shortcuts() {
  using P = CSEditPage;
  // The selection keys leave the tool first.
  static constexpr auto select = [](P& p, unsigned int id) {
    p.m_ToolPage.SelectTool(nullptr);
    p.OnSelOP(int(id));
  };
  // The selection menu shows Delete: it works wherever the keyboard focus is. The view has the
  // key itself when it holds the focus; an edit field keeps it for its text.
  static constexpr auto erase = [](P& p, KeyEvent& event) {
    const CMessageSprite* focus = p.GetTopWnd() ? p.GetTopWnd()->GetFocus() : nullptr;
    if (focus != &p.m_View && !dynamic_cast<const CEditSprite*>(focus)) p.m_View.OnKeyDown(event);
  };
  static const std::vector<SHORTCUT> keys = {
      {'A', true, false, cmd::kSelectAll, [](P& p, KeyEvent&) { select(p, cmd::kSelectAll); }},
      {'D', true, false, cmd::kDeselect, [](P& p, KeyEvent&) { select(p, cmd::kDeselect); }},
      {'I', true, false, cmd::kInvertSelection, [](P& p, KeyEvent&) { select(p, cmd::kInvertSelection); }},
      {'C', true, false, cmd::kCopy, [](P& p, KeyEvent&) { p.Copy(); }},
      {'V', true, false, cmd::kPaste,
       [](P& p, KeyEvent& event) {
         // The text tool pastes text into its box.
         if (p.m_View.GetObject() == &g_Tools.m_TextTool) {
           g_Tools.m_TextTool.OnChar('V', true, event);
         } else {
           p.m_ToolPage.SelectTool(nullptr);
           p.Paste();
         }
       }},
      {'Z', true, false, cmd::kUndo, [](P& p, KeyEvent&) { p.StepHistory(-1); }},
      {'Y', true, false, cmd::kRedo, [](P& p, KeyEvent&) { p.StepHistory(1); }},
      {WXK_F2, true, true, cmd::kDeblur, [](P& p, KeyEvent&) { p.RunTestFunction(); }},
      {WXK_DELETE, false, false, cmd::kDeleteSelected, erase},
      {WXK_NUMPAD_DELETE, false, false, cmd::kDeleteSelected, erase},
  };
  return keys;
}

void CSEditPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  m_View.MoveSprite(kAdjustWidth, 0, cx - kAdjustWidth - kFramesWidth, cy);
  m_AdjustPage.MoveSprite(0, 0, kAdjustWidth, cy);
  m_Frames.MoveSprite(cx - kFramesWidth, 0, kFramesWidth, cy);
}

bool CSEditPage::RenderBaseLayer(unsigned int tick) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return CSTabPage::RenderBaseLayer(tick);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, g_App.m_Skin.m_Palette[5]);
  UpdateRectangle(Rect(), true);
  return true;
}

void CSEditPage::Free(bool bFlag) {
  if (m_History.IsWritingBehind()) EndStepBehind();
  StopSwapWriter();
  if (m_SwapReader.joinable()) m_SwapReader.join();
  m_pSwapIn.reset();
  m_bSwapInWanted = false;
  ShowBusyRing(false);
  m_Doc.Free();
  m_View.Free(bFlag);
  CSTabPage::Free(bFlag);
}

void CSEditPage::AfterChangeToCurPage() { m_AdjustPage.AfterChangeToCurPage(); }

void CSEditPage::OnKeyDown(KeyEvent& event) {
  AwaitDocument();
  const auto& keys = Shortcuts();
  const auto key = std::find_if(keys.begin(), keys.end(), [&](const SHORTCUT& k) {
    return int(k.nKey) == event.GetKeyCode() && k.bCtrl == event.ControlDown() && k.bShift == event.ShiftDown() &&
           !event.AltDown();
  });
  if (key != keys.end()) key->fnRun(*this, event);
}

void CSEditPage::OnLButtonDown(Point pt, MouseEvent& event) {
  AwaitDocument();
  CSTabPage::OnLButtonDown(pt, event);
}

void CSEditPage::OnLButtonDbClk(Point pt, MouseEvent& event) {
  AwaitDocument();
  CSTabPage::OnLButtonDbClk(pt, event);
}

void CSEditPage::OnRButtonDown(Point pt, MouseEvent& event) {
  AwaitDocument();
  CSTabPage::OnRButtonDown(pt, event);
}

void CSEditPage::OnMouseWheel(Point pt, short delta) {
  AwaitDocument();
  CSTabPage::OnMouseWheel(pt, delta);
}

void CSEditPage::OnHorizontalWheel(Point pt, short delta) {
  AwaitDocument();
  CSTabPage::OnHorizontalWheel(pt, delta);
}

void CSEditPage::OnTrackZoom(Point pt, double magnification) {
  AwaitDocument();
  CSTabPage::OnTrackZoom(pt, magnification);
}

void CSEditPage::OnChar(KeyEvent& event) {
  AwaitDocument();
  CSTabPage::OnChar(event);
}

bool CSEditPage::OnDropFile(Point pt, const wxArrayString& files) {
  AwaitDocument();
  return CSTabPage::OnDropFile(pt, files);
}

void CSEditPage::StepHistory(int by) {
  CPreviewObject* const object = m_View.GetObject();
  CTool* tool = nullptr;
  if (object) {
    if (m_View.m_bLButton || object->GetToolType() < CPreviewObject::kTool || object == &g_Tools.m_TextTool) return;
    tool = static_cast<CTool*>(object);
    // What the tool has begun is all the key takes back.
    if (tool->DropUnfinishedWork()) return;
    const uint64_t recorded = m_History.m_nStepsRecorded;
    m_ToolPage.SelectTool(nullptr);
    if (m_View.GetObject()) return;
    // A step that leaving recorded (a move, a warp) is the one the next press undoes.
    if (m_History.m_nStepsRecorded != recorded) {
      m_ToolPage.SelectTool(tool);
      return;
    }
  }
  m_History.Restore(m_History.m_nCurStep + by, true);
  if (tool) m_ToolPage.SelectTool(tool);
}

void CSEditPage::OnDocumentChanged() {
  m_MaskPage.UpdateList();
  m_MaskPage.UpdateInterface();
  m_LayerPage.UpdateList();
  m_LayerPage.UpdateInterface();
}

void CSEditPage::OnHistoryStepsDropped(int nFirst) {
  for (int32_t* step : {&m_nSavedStep, &m_nFileStep}) {
    if (*step >= nFirst) *step = kNoSavedStep;
  }
}

void CSEditPage::OnHistoryOldestDropped(int nCount) {
  for (int32_t* step : {&m_nSavedStep, &m_nFileStep}) {
    if (*step != kNoSavedStep) *step = *step >= nCount ? *step - nCount : kNoSavedStep;
  }
}

bool CSEditPage::OnClose() {
  // Whether the page is saved is a question about the document's steps: all of them.
  if (m_History.IsWritingBehind()) EndStepBehind();
  // The rest of a swap file still being written is not wanted: the writer, which holds the
  // document, ends at its next band. A page that stays writes its file anew once hidden.
  if (IsSwapWriting()) m_bSwapStop = true;
  // Whatever the answer, no tool may stay on a document that is about to go.
  m_ToolPage.SelectTool(nullptr, true);
  bool close = true;
  if (!IsSaved() && m_bPluginPage) {
    const int answer = AskBeforeClose(Str(L"pluginapplyask"));
    // Yes lets the page go only with its picture in the host's hands.
    close = answer == CDialogSprite::kIdYes ? OnPluginApply() : answer == CDialogSprite::kIdNo;
  } else if (!IsSaved()) {
    // The question is about this page's picture, so it is shown first; a page that cannot be
    // shown stays open, and nothing is saved in its name.
    auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
    if (frame && frame->GetCurPage() != this && !frame->SetCurPage(this, false)) return false;
    const int answer = AskBeforeClose(CloseQuestion(GetName()).c_str());
    if (answer == CDialogSprite::kIdYes) {
      AwaitDocument();
      m_View.OnSave();
      close = IsSaved();
    } else {
      close = answer == CDialogSprite::kIdNo;
    }
  }
  // A page that stays open keeps its shortcuts.
  if (close && GetTopWnd()) GetTopWnd()->UnRegisterHotkey(this);
  return close;
}

std::wstring CSEditPage::CloseQuestion(const wchar_t* name) {
  return wxString::Format(Str(L"onclosesave"), name).ToStdWstring();
}

bool CSEditPage::OnPluginApply() {
  if (!EditPageHooks().SaveResultToPlugin) return false;
  if (m_Doc.GetLayerCount() > 1) {
    CTarnholtImage16 flat;
    if (!m_Doc.FlattenWithAlpha(&flat)) {
      ShowOkBox(Str(L"errmem"), MessageIcon::Error);
      return false;
    }
    return EditPageHooks().SaveResultToPlugin(&flat);
  }
  const wxSharedPtr<CBVLayer> base = m_Doc.GetLayer(0);
  return base && EditPageHooks().SaveResultToPlugin(&base->m_Bmp);
}

void CSEditPage::RunTestFunction() { OnDeblurring(); }

Rect CSEditPage::BusyRing() const {
  const Rect& view = m_View.m_rectInParent;
  return ClientToTop(Rect(view.x + view.width / 2 - 45, view.y + view.height / 2 - 45, 90, 90));
}

void CSEditPage::SaveMemory() {
  // The writer's end reaches the page through its window.
  CRenderWindow* const wnd = GetTopWnd();
  // The document is freed once in the swap file: no step may still be reading it.
  if (m_History.IsWritingBehind()) EndStepBehind();
  // Left while its document was still being read: the file still holds it.
  m_bSwapInWanted = false;
  ShowBusyRing(false);
  // A writer still at work: the page was shown and left again; the stopped write's end begins
  // it anew, with what input did to the document meanwhile.
  if (m_bSwappedOut || IsSwapWriting() || !wnd) return;
  m_ToolPage.SelectTool(nullptr, true);
  if (!m_szMemFile[0] && !g_Data.GetTempFileName(m_szMemFile, int(std::size(m_szMemFile)), L"pagemem")) return;
  const unsigned long long serial = ++m_nSwapWrite;
  m_bSwapStop = false;
  // Made here: the writer touches nothing of the page but the document and the flags.
  wxSharedPtr<SPRITE_MES> done(new SPRITE_MES{nullptr, this, SPM_SWAP_WRITTEN, serial, 0, m_nMemID});
  m_bSwapInDocument = true;
  m_SwapWriter = std::thread([this, wnd, done, path = std::wstring(m_szMemFile)] {
    const CThreadSignalStack signalStack;
    const bool written =
        WritePageSwapFile(path.c_str(), &m_Doc, [this] { return m_bSwapStop.load(); }, &m_nSwapError);
    m_bSwapWritten = written;
    m_bSwapInDocument = false;
    m_bSwapInDocument.notify_all();
    // Stopped or failed part of the way: never left as if it held the document. Removed here,
    // as the file's pages take a while to go, and input waits only for the document.
    if (!written) RemoveOwnFile(path);
    done->lParam = written ? 1 : 0;
    wnd->PostSpriteMessage(done);
  });
}

bool CSEditPage::JoinSwapWriter() {
  if (!m_SwapWriter.joinable()) return false;
  m_SwapWriter.join();
  if (!m_bSwapWritten) m_szMemFile[0] = 0;
  return m_bSwapWritten;
}

void CSEditPage::StopSwapWriter() {
  m_bSwapStop = true;
  JoinSwapWriter();
}

void CSEditPage::OnSwapWritten(unsigned long long serial, bool written) {
  // A page freed since has waited for its writer already.
  if (serial != m_nSwapWrite || !IsSwapWriting()) return;
  const bool stopped = m_bSwapStop;
  // The file's name goes with a failed write.
  const wxString folder = wxFileName(wxString(m_szMemFile)).GetPath();
  JoinSwapWriter();
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const bool shown = frame && frame->GetCurPage() == this;
  // Stopped: the page was shown since, and input may have changed the document once the writer
  // left it, so even a whole file is not its copy. Left again meanwhile, it goes out once more.
  if (stopped) {
    if (!shown) SaveMemory();
    return;
  }
  if (!written) {
    if (shown) return;
    // The swap file lives in the private temporary folder, which may fill up without the photo's.
    if (FilledTempFolder(folder.utf8_string(), m_nSwapError)) {
      ShowOkBox(wxString::Format(wxString(Str(L"pagememtempfull")), folder).ToStdWstring(), MessageIcon::Warning);
    } else {
      ShowOkBox(Str(L"pagememkept"), MessageIcon::Warning);
    }
    return;
  }
  if (shown || m_bSwappedOut) return;
  if (m_nDocumentHolds > 0) {
    m_bFreeWhenReleased = true;
    return;
  }
  FreeSwappedDocument();
}

std::shared_ptr<void> CSEditPage::HoldDocument() {
  ++m_nDocumentHolds;
  return std::shared_ptr<void>(this, [](void* page) {
    // A page gone since took its document with it.
    if (g_MemID.IsMemValid(page)) static_cast<CSEditPage*>(page)->ReleaseDocument();
  });
}

void CSEditPage::ReleaseDocument() {
  if (--m_nDocumentHolds > 0 || !std::exchange(m_bFreeWhenReleased, false)) return;
  // Shown since, the page took the document up again (and a later leave writes it anew).
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  if ((frame && frame->GetCurPage() == this) || m_bSwappedOut || IsSwapWriting() || !m_szMemFile[0]) return;
  FreeSwappedDocument();
}

void CSEditPage::FreeSwappedDocument() {
  // The render thread must never compose from buffers freed under it.
  CRenderLock render(GetTopWnd());
  m_Doc.Free();
  {
    wxCriticalSectionLocker lock(m_View.m_csSprite);
    m_View.m_BmpView.Free();
  }
  FreeBaseCache();
  m_bSwappedOut = true;
}

void CSEditPage::ShowBusyRing(bool show) {
  CRenderWindow* const wnd = GetTopWnd();
  if (show == m_bBusyRing || !wnd) return;
  m_bBusyRing = show;
  if (show) {
    wnd->BeginWaitCursor(BusyRing());
  } else {
    wnd->EndWaitCursor();
  }
}

bool CSEditPage::RecoverMemory() {
  // Written while held, the document never left: shown, it stays.
  m_bFreeWhenReleased = false;
  if (IsSwapWriting()) {
    // Back before the swap file was written: the document never left, and the rest of the
    // file is not wanted.
    m_bSwapStop = true;
    return true;
  }
  if (!m_bSwappedOut) return true;
  // The reader's end reaches the page through its window.
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) return false;
  m_bSwapInWanted = true;
  ShowBusyRing(true);
  // Left and shown again while the read goes on: its end is wanted again.
  if (IsSwapReading()) return true;
  const unsigned long long serial = ++m_nSwapRead;
  m_pSwapIn = std::make_unique<CBVDoc>();
  // Made here: the reader touches nothing of the page but its own document and the flag.
  wxSharedPtr<SPRITE_MES> done(new SPRITE_MES{nullptr, this, SPM_SWAP_READ, serial, 0, m_nMemID});
  m_SwapReader = std::thread([this, wnd, done, doc = m_pSwapIn.get(), path = std::wstring(m_szMemFile)] {
    const CThreadSignalStack signalStack;
    m_bSwapRead = ReadPageSwapFile(path.c_str(), doc);
    wnd->PostSpriteMessage(done);
  });
  return true;
}

void CSEditPage::AwaitDocument() {
  if (m_History.IsWritingBehind()) EndStepBehind();
  if (m_bSwapStop && IsSwapWriting()) m_bSwapInDocument.wait(true);
  if (m_bSwapInWanted && IsSwapReading()) EndSwapIn();
}

void CSEditPage::BackupDocumentBehind(const wchar_t* label) {
  CRenderWindow* const wnd = GetTopWnd();
  // Made here: the writer touches nothing of the page but its history and the document.
  wxSharedPtr<SPRITE_MES> done(new SPRITE_MES{nullptr, this, SPM_STEP_WRITTEN, 0, 0, m_nMemID});
  m_History.BackupBehind(HIS_HEAD::kDocument, -1, label, [wnd, done] {
    if (wnd) wnd->PostSpriteMessage(done);
  });
  if (m_History.IsWritingBehind()) ShowBusyRing(true);
}

void CSEditPage::EndStepBehind() {
  m_History.AwaitStep();
  ShowBusyRing(false);
}

void CSEditPage::OnSwapRead(unsigned long long serial) {
  if (serial == m_nSwapRead && IsSwapReading()) EndSwapIn();
}

void CSEditPage::EndSwapIn() {
  if (m_SwapReader.joinable()) m_SwapReader.join();
  const std::unique_ptr<CBVDoc> incoming = std::move(m_pSwapIn);
  if (!m_bSwapInWanted) return;
  m_bSwapInWanted = false;
  if (m_bSwapRead && incoming) {
    // What the swap file does not hold stays the page's: the saved selections' forms for the
    // canvas's other generations, and the stamp of the photo's file.
    incoming->m_rgSavedCanvases.swap(m_Doc.m_rgSavedCanvases);
    incoming->m_nCanvasGeneration = m_Doc.m_nCanvasGeneration;
    incoming->m_FileStamp = m_Doc.m_FileStamp;
    CRenderLock render(GetTopWnd());
    m_Doc.MoveFrom(incoming.get());
  } else if (m_History.Restore(m_History.m_nCurStep, false)) {
    // The swap file is gone or damaged: the history still holds every step.
    ShowBusyRing(false);
    ShowOkBox(Str(L"pagememrebuilt"), MessageIcon::Warning);
  } else {
    ShowBusyRing(false);
    ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
    // A page that cannot be shown is not left current.
    auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
    if (frame && frame->GetCurPage() == this && frame->m_nLastPage >= 0 &&
        frame->m_nLastPage < frame->GetPageCount()) {
      frame->SetCurPage(frame->m_rgpPages[size_t(frame->m_nLastPage)], true);
    }
    return;
  }
  m_bSwappedOut = false;
  m_View.UpdateView();
  ShowBusyRing(false);
}
