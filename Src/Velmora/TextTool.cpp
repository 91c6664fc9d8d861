/*
 * Creates, picks, drags and restyles text layers on the picture. A click without a layer in hand
 * picks a text layer or inserts a new one; m_pTextLayer and m_pTextSet then point to it and to the
 * style inside it until the tool lets go. Panel and menu messages change that style and have the
 * text redone, OnRender draws the frame, caret and confirm button, and the hit rectangles it
 * leaves steer the mouse handlers. ConfirmTextLayer records a step and keeps the style for the
 * next new layer. Nested locks are taken in the order render window, view, document, layer.
 */
#include "TextTool.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "Application.h"
#include "BVDoc.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "DialogSprite.h"
#include "GlobalData.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {

constexpr int kPanelWidth = 400;
constexpr int kMenuZOrder = 201;
constexpr CPixel8 kFrameColour(230, 230, 230, 255);
constexpr int kOneLine = 10;  // one pixel, in the primitives' tenths
constexpr int kSwatchSide = 24;
constexpr int kFaceShown = 16, kFaceWidth = 80;
const wchar_t* const kSection = L"TextTool";
const wchar_t* const kDefaultFace = L"DejaVu Sans";

int Setting(const wchar_t* key, int nDefault) { return g_Data.GetProfileInt(kSection, key, nDefault, true); }

// A face of a style, which a foreign layer may store without its terminator.
std::wstring FaceOf(const TEXT_SET& style) {
  return std::wstring(style.szFaceName, wcsnlen(style.szFaceName, std::size(style.szFaceName)));
}

}  // namespace

// The font thread is handed this object's pointer, so its end is seen to before the members go.
CTextTool::~CTextTool() { EndFontThread(); }

// ---- Creation

bool CTextTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  // Lets Create be called again: the earlier font thread, menus and font list go before new ones
  // are made.
  Free();
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  m_ImageList.Free();
  const std::wstring strip = g_App.m_ImageRes.GetSkinPath(L"texttool.png");
  // Later code indexes the list with the ICON_ constants, so a strip with too few frames is
  // refused here.
  if (!m_ImageList.Create(strip.c_str(), 24) || m_ImageList.Size() < ICON_COUNT) return false;
  // Each item begins where the one before it ends: 0 + 90 = 90, 90 + 40 = 130, and so on to 310 +
  // 30 = 340, within the panel's 400. The three items given 2 are those UpdatePanel checks;
  // antialiasing shows its state by changing its icon instead.
  const PANEL_ITEM items[] = {
      {ID_FONT, Rect(0, 4, 90, 32), 1, nullptr, Str(L"textFont"), nullptr},
      {kSizeItem, Rect(90, 4, 40, 32), 1, nullptr, Str(L"textSize"), nullptr},
      {kColorItem, Rect(130, 4, 30, 32), 1, nullptr, Str(L"textColor"), nullptr},
      {kUnderlineItem, Rect(160, 4, 30, 32), 2, nullptr, Str(L"textUnderline"), m_ImageList[ICON_UNDERLINE]},
      {kItalicItem, Rect(190, 4, 30, 32), 2, nullptr, Str(L"textItalic"), m_ImageList[ICON_ITALIC]},
      {kBoldItem, Rect(220, 4, 30, 32), 2, nullptr, Str(L"textBold"), m_ImageList[ICON_BOLD]},
      {kAlignItem, Rect(250, 4, 30, 32), 1, nullptr, Str(L"textAlign"), m_ImageList[ICON_LEFT]},
      {kSpaceItem, Rect(280, 4, 30, 32), 1, nullptr, Str(L"textLinespace"), m_ImageList[ICON_SPACE]},
      {kAntialiasItem, Rect(310, 4, 30, 32), 1, nullptr, Str(L"textAias"), m_ImageList[ICON_AA_ON]},
  };
  if (!CreateOptionsPanel(&m_Panel, kPanelWidth, items)) return false;
  // Set before the first menu is created, so that Free also clears up when only one of the two
  // succeeds.
  m_bMenusMade = true;
  if (!m_menuSpace.Create(nullptr, g_pMainWindow, kSpaceMenuID, Rect(0, 0, 100, 100), kMenuZOrder) ||
      !m_menuFont.Create(nullptr, g_pMainWindow, kFontMenuID, Rect(0, 0, 100, 100), kMenuZOrder)) {
    return false;
  }
  if (m_bListFonts) {
    auto* thread = new (std::nothrow) CTextToolHelpThread(this, g_pMainWindow);
    if (!thread || thread->Create() != wxTHREAD_NO_ERROR) {
      delete thread;
      return false;
    }
    // Registered before it runs, so that a close right after the start still ends it.
    if (g_pMainWindow) g_pMainWindow->RegisterThread(thread);
    {
      wxMutexLocker lock(m_mutex);
      m_pThread = thread;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
      // A thread that did not start is taken out of the window's list and out of m_pThread before
      // it is deleted, so that neither keeps a dangling pointer.
      if (g_pMainWindow) g_pMainWindow->UnRegisterThread(thread);
      {
        wxMutexLocker lock(m_mutex);
        m_pThread = nullptr;
      }
      delete thread;
      return false;
    }
  }
  HookWriteLog(L"Create Text Tool - OK");
  return true;
}

void CTextTool::Free() {
  EndFontThread();
  // Once only: a freed sprite still names the window it was made in, which may be gone.
  if (m_bMenusMade) {
    m_menuFont.Free(true);
    m_menuSpace.Free(true);
    m_bMenusMade = false;
  }
  m_rgpFonts.clear();
}

// Neither wait is done under m_mutex: a thread that needs the mutex on its way out could otherwise
// never finish.
void CTextTool::EndFontThread() {
  CTextToolHelpThread* running = nullptr;
  bool ours = false;
  {
    wxMutexLocker lock(m_mutex);
    running = m_pThread;
    // Taken out of the window's list here, the thread is ours to end; otherwise the window's
    // close has it and deletes it.
    if (running) ours = !running->m_pWnd || running->m_pWnd->TakeBackThread(running);
  }
  if (running && ours) {
    // Delete asks the thread to stop and blocks until it has; the object must live until then and
    // is freed afterwards.
    running->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
    delete running;
  }
  // Read only after the wait above, so that a thread noted here while that wait lasted is found as
  // well.
  CTextToolHelpThread* ended = nullptr;
  {
    wxMutexLocker lock(m_mutex);
    ended = m_pEndedThread;
    m_pEndedThread = nullptr;
  }
  // The thread handled above may also be the one noted as ended. The comparison keeps it from
  // being waited for and deleted twice, or deleted here when it belongs to the window.
  if (ended && ended != running) {
    ended->Wait(wxTHREAD_WAIT_BLOCK);
    delete ended;
  }
}

// ---- Entering and leaving

bool CTextTool::OnEnterTool() {
  if (!CTool::OnEnterTool()) return false;
  m_pDoc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  {
    CViewLock lock(this);
    m_pTextLayer = nullptr;
    m_pTextSet = nullptr;
    m_nHitType = kHitNone;
    m_bDragging = m_bModified = m_bUnconfirmed = false;
  }
  if (!m_pDoc) return false;
  UpdatePanel();
  return true;
}

void CTextTool::OnLeaveTool() {
  // Yes records a step. No removes a layer that was new and puts a picked one back from its
  // backup. Picking sets m_bModified, so a picked layer brings up the question even when nothing
  // was altered; a new layer that was not modified goes without one.
  if (m_bModified) {
    if (TarnholtMessageBox(Str(L"textConfirm"), MessageIcon::Question, MessageButtons::YesNo) ==
        CDialogSprite::kIdYes) {
      ConfirmTextLayer();
    } else if (m_bNewLayer) {
      RemoveTextLayer();
    } else {
      RestoreLayer();
    }
  } else if (m_pTextLayer && m_bUnconfirmed) {
    RemoveTextLayer();
  }
  m_bModified = m_bUnconfirmed = false;
  if (IsMouseCapture()) ReleaseMouseCapture();
  m_bDragging = false;
  DropTextLayer();
}

void CTextTool::DropTextLayer() {
  {
    // Only the tool's hold on the layer ends here; the layer stays in the document. Pointers,
    // characters and lines are cleared under one lock, so that code holding it does not meet some
    // without the others.
    CViewLock lock(this);
    m_rgpChars.clear();
    m_rgLines.clear();
    m_nPos = 0;
    m_pTextLayer = nullptr;
    m_pTextSet = nullptr;
  }
  m_BackupImage.Free();
  UpdatePanel();
  SetRedrawFlag();
}

void CTextTool::RemoveTextLayer() {
  if (!m_pDoc || !m_pTextLayer) return;
  // Looked up while m_pTextLayer is still set, since the layer is found by the address of its
  // image.
  const int index = m_pDoc->GetLayerIndexByImage(&m_pTextLayer->m_Bmp);
  {
    // The render thread takes the window's lock before any sprite's.
    CRenderLock render(g_pMainWindow);
    CViewLock view(this);
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    // The pointers go before the layer does: DeleteLayer may free it, and m_pTextSet points inside
    // it.
    m_pTextLayer = nullptr;
    m_pTextSet = nullptr;
    m_rgpChars.clear();
    m_rgLines.clear();
    m_nPos = 0;
    // Layer 0 is left alone, as it is in GetLayerUnderPoint.
    if (index > 0) m_pDoc->DeleteLayer(index);
  }
  m_pDoc->SetContentChangedFlag();
}

// ---- The mouse

bool CTextTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft || !m_pDoc) return true;
  const Point p = ScreenToLogic(pt);
  if (m_pTextLayer) {
    // The click acts on what OnMouseMove last found under the pointer; there is no hit test of its
    // own here.
    switch (m_nHitType) {
      case kHitConfirm:
        // Confirming comes before the tool is deselected: with the flags cleared, OnLeaveTool has
        // nothing to ask about.
        ConfirmTextLayer();
        if (m_pEditView) m_pEditView->SelectTool(nullptr);
        break;
      case kHitDrag:
        if (!m_bDragging) {
          m_bDragging = true;
          SetMouseCapture();
          m_ptDown = p;
          m_ptLayerStart = m_pTextLayer->m_ptOffset;
        }
        break;
      case kHitText:
        if (!m_rgLines.empty()) ChangeCursorPosByPoint(p);
        break;
      default: break;
    }
    return true;
  }
  // The cast turns both no layer and a layer of another type into null, and either leads to a new
  // text layer at the point.
  if (auto* picked = dynamic_cast<CTextLayer*>(GetLayerUnderPoint(p))) {
    {
      CViewLock lock(this);
      m_pTextLayer = picked;
      m_pTextSet = &picked->m_TextSet;
    }
    m_bNewLayer = m_bUnconfirmed = false;
    // Taken before any edit, as this is the state RestoreLayer returns to when the user declines
    // the changes.
    BackupLayer();
    CopyAllChars();
    m_bModified = true;
  } else {
    if (!CreateNewTextLayer(p)) return true;
    m_bNewLayer = m_bUnconfirmed = true;
  }
  m_pDoc->SetCurLayer(m_pDoc->GetLayerIndexByImage(&m_pTextLayer->m_Bmp));
  UpdatePanel();
  return true;
}

bool CTextTool::OnButtonUp(bool, Point, MouseEvent&) {
  if (m_bDragging) {
    // Cleared before the capture is released, so that an OnLossCapture arising from the release
    // returns at once.
    m_bDragging = false;
    ReleaseMouseCapture();
    SetRedrawFlag();
  }
  return true;
}

void CTextTool::OnLossCapture() {
  if (!m_bDragging) return;
  m_bDragging = false;
  SetRedrawFlag();
}

bool CTextTool::OnDbClick(bool, Point, MouseEvent&) {
  if (m_pTextLayer) ConfirmTextLayer();
  if (m_pEditView) m_pEditView->SelectTool(nullptr);
  return true;
}

bool CTextTool::OnMouseMove(MouseEvent&, bool, Point, Point pt) {
  if (m_bDragging && m_pTextLayer && m_pDoc) {
    {
      CViewLock view(this);
      wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
      // Computed from where the drag began and not from the last move, so rounding does not add
      // up. A layer at (100, 50), grabbed at (120, 60) with the pointer now at (125, 58), goes to
      // (105, 48).
      m_pTextLayer->m_ptOffset = m_ptLayerStart + (ScreenToLogic(pt) - m_ptDown);
    }
    m_bModified = true;
    m_pDoc->SetContentChangedFlag();
    SetRedrawFlag();
    return true;
  }
  int cursor = kCursorText;
  {
    CViewLock lock(this);
    // OnRender leaves m_rcConfirm in screen coordinates and m_rcText in picture coordinates, hence
    // the two forms of the point. The button lies in a corner of the text box and is therefore
    // tested first; anywhere outside both, a press drags the layer.
    if (!m_pTextLayer) {
      m_nHitType = kHitNone;
    } else if (m_rcConfirm.Contains(pt)) {
      m_nHitType = kHitConfirm;
      cursor = kCursorHand;
    } else if (m_rcText.Contains(ScreenToLogic(pt))) {
      m_nHitType = kHitText;
    } else {
      m_nHitType = kHitDrag;
      cursor = kCursorMove;
    }
  }
  SetCursor(cursor, pt);
  return true;
}

CBVLayer* CTextTool::GetLayerUnderPoint(Point p) {
  if (!m_pDoc) return nullptr;
  // Goes from the highest index down to 1, so where layers overlap the one later in the list wins,
  // and layer 0 is not a candidate.
  for (int i = m_pDoc->GetLayerCount() - 1; i >= 1; --i) {
    CBVLayer* layer = m_pDoc->GetLayer(i).get();
    if (layer && (layer->m_nClassID & 1) && layer->GetRangeRect().Contains(p)) return layer;
  }
  return nullptr;
}

// ---- Layers

CTextLayer* CTextTool::CreateNewTextLayer(Point p) {
  if (!m_pDoc) return nullptr;
  wxSharedPtr<CBVLayer> shared(new (std::nothrow) CTextLayer);
  auto* layer = static_cast<CTextLayer*>(shared.get());
  // A small transparent image gives the layer valid pixels from its insertion below until
  // UpdateText has run.
  if (!layer || !layer->m_Bmp.Create(8, 8)) return nullptr;
  std::fill_n(layer->m_Bmp.m_pBuffer, layer->m_Bmp.m_nTotalPixel, CPixel16(0, 0, 0, 0));
  sscpy(layer->m_szName, std::size(layer->m_szName), Str(L"text"));
  layer->m_ptOffset = p;

  TEXT_SET& style = layer->m_TextSet;
  style.nAlignment = uint8_t(Setting(L"Alignment", 0));
  wxString face;
  g_Data.GetProfileString(kSection, L"Font", kDefaultFace, face, true);
  const std::wstring wide = face.ToStdWstring();
  // A name as long as the field or longer fills it without a terminator, which is why FaceOf reads
  // with a bound.
  std::copy_n(wide.c_str(), std::min(wide.size(), std::size(style.szFaceName)), style.szFaceName);
  style.nSize = Setting(L"Size", 20);
  // Clamped before the cast: a stored 65536 would otherwise wrap to 0, and -1 to 65535.
  const auto channel = [](const wchar_t* key) { return uint16_t(std::clamp(Setting(key, 0), 0, 65535)); };
  style.color.r = channel(L"R");
  style.color.g = channel(L"G");
  style.color.b = channel(L"B");
  style.color.a = 65535;
  style.bUnderline = uint8_t(Setting(L"Underline", 0));
  style.bItalic = uint8_t(Setting(L"Italic", 0));
  style.bBold = uint8_t(Setting(L"Bold", 0));
  style.bAntialias = uint8_t(Setting(L"Antialias", 1));
  style.nLineSpacing = Setting(L"Linespace", 20);

  {
    CRenderLock render(g_pMainWindow);
    CViewLock view(this);
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    // Goes right after the current layer, held to valid insert positions: with three layers and
    // layer 2 current it is 3, the end of the list, and a current index of -1 gives 0.
    const int at = std::clamp(m_pDoc->m_nCurLayer + 1, 0, m_pDoc->GetLayerCount());
    // The document's shared pointer keeps the layer alive once the local one is gone; m_pTextLayer
    // is a plain pointer and owns nothing.
    m_pDoc->m_rgpLayers.insert(m_pDoc->m_rgpLayers.begin() + at, shared);
    m_pTextLayer = layer;
    m_pTextSet = &layer->m_TextSet;
    m_rgpChars.clear();
    m_rgLines.clear();
    m_nPos = 0;
  }
  m_pDoc->SetContentChangedFlag();
  OnFontChanged();
  UpdateText(false);
  return layer;
}

void CTextTool::BackupLayer() {
  if (!m_pTextLayer) return;
  // A layer without pixels leaves the backup image empty, and RestoreLayer then does nothing.
  m_BackupImage.Free();
  if (m_pTextLayer->m_Bmp.m_pBuffer) m_BackupImage.DuplicateFrom(&m_pTextLayer->m_Bmp);
  m_ptBackupOffset = m_pTextLayer->m_ptOffset;
  std::memcpy(m_szBackupText, m_pTextLayer->m_szText, sizeof(m_szBackupText));
  m_BackupSet = m_pTextLayer->m_TextSet;
}

void CTextTool::RestoreLayer() {
  if (!m_BackupImage.m_pBuffer || m_bNewLayer || !m_pTextLayer || !m_pDoc) return;
  {
    CViewLock view(this);
    wxCriticalSectionLocker docLock(m_pDoc->m_csDoc);
    wxCriticalSectionLocker layerLock(m_pTextLayer->m_csLayer);
    // The swap hands the edited picture to m_BackupImage, so the exchange under the locks is short
    // and the memory is freed after they are released.
    m_pTextLayer->m_Bmp.Swap(m_BackupImage);
    m_pTextLayer->m_ptOffset = m_ptBackupOffset;
    std::memcpy(m_pTextLayer->m_szText, m_szBackupText, sizeof(m_szBackupText));
    m_pTextLayer->m_TextSet = m_BackupSet;
  }
  m_BackupImage.Free();
  m_pDoc->SetContentChangedFlag();
}

void CTextTool::ConfirmTextLayer() {
  m_bModified = m_bUnconfirmed = false;
  if (!m_pTextLayer || !m_pDoc) return;
  const int index = m_pDoc->GetLayerIndexByImage(&m_pTextLayer->m_Bmp);
  // Copied because RemoveTextLayer below can free the layer that m_pTextSet points into, while the
  // style is still needed for the settings.
  const TEXT_SET style = *m_pTextSet;
  const wchar_t* const label = Str(L"hisText");
  if (m_rgpChars.empty()) {
    const bool picked = !m_bNewLayer && index > 0;
    RemoveTextLayer();
    // A picked layer was in the last step: its removal is a step of its own, so that undo
    // brings it back.
    if (picked && m_pEditView) m_pEditView->Backup(255, 0, label, false, 0, nullptr, 0);
  } else if (m_pEditView) {
    // A new layer is recorded with the same arguments as a removed one, a picked layer with its
    // own index.
    if (m_bNewLayer) {
      m_pEditView->Backup(255, 0, label, false, 0, nullptr, 0);
    } else if (index > 0) {
      m_pEditView->Backup(12, index, label, false, 0, nullptr, 0);
    }
  }
  // A style from another source may hold values the tool never writes.
  if (style.nAlignment > 4 || style.bBold > 1) return;
  // These are the keys CreateNewTextLayer reads, so the next new layer starts with this style.
  // Alpha is not stored, as a new layer's colour is made opaque.
  g_Data.WriteProfileString(kSection, L"Font", FaceOf(style), true);
  g_Data.WriteProfileInt(kSection, L"Size", style.nSize, true);
  g_Data.WriteProfileInt(kSection, L"R", style.color.r, true);
  g_Data.WriteProfileInt(kSection, L"G", style.color.g, true);
  g_Data.WriteProfileInt(kSection, L"B", style.color.b, true);
  g_Data.WriteProfileInt(kSection, L"Underline", style.bUnderline, true);
  g_Data.WriteProfileInt(kSection, L"Italic", style.bItalic, true);
  g_Data.WriteProfileInt(kSection, L"Bold", style.bBold, true);
  g_Data.WriteProfileInt(kSection, L"Antialias", style.bAntialias, true);
  g_Data.WriteProfileInt(kSection, L"Alignment", style.nAlignment, true);
  g_Data.WriteProfileInt(kSection, L"Linespace", style.nLineSpacing, true);
}

// ---- Panel and menus

Point CTextTool::ItemCorner(unsigned int id) const {
  // Gives the item's lower right corner in the coordinates that popups are placed in, or a default
  // point when the panel has no such item.
  const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(id);
  return item ? m_Panel.ClientToTop(Point(item->rect.GetRight(), item->rect.GetBottom())) : Point();
}

void CTextTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // With no layer in hand there is no style to change, so a menu command that arrives late is
  // dropped as well.
  if (!pMes || !m_pTextSet) return;
  const unsigned long long id = pMes->wParam;
  TEXT_SET& style = *m_pTextSet;
  if (pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    switch (id) {
      case ID_FONT: PopupFontMenu(); break;
      case kSizeItem: {
        wchar_t buffer[8] = {};
        std::swprintf(buffer, std::size(buffer), L"%d", style.nSize);
        if (!GetStringFromUser(buffer, 6, Str(L"textSize"), Str(L"textSizeTip"), ItemCorner(kSizeItem))) break;
        // Text that does not start with a number reads as 0, which is ignored with the rest
        // below 1.
        const long size = std::wcstol(buffer, nullptr, 10);
        if (size < kMinSize) break;
        {
          CViewLock lock(this);
          // The limit is applied to the long before it is narrowed, so a large entry becomes
          // kMaxSize and does not wrap.
          style.nSize = int(std::min<long>(size, kMaxSize));
        }
        UpdatePanel();
        OnFontChanged();
        UpdateText(true);
        break;
      }
      case kColorItem: {
        const CPixel16 chosen = TarnholtPickAColor(style.color);
        // A cancelled picker answers with alpha 0 and keeps the colour.
        if (chosen.a != 0) style.color = chosen;
        // Colour, alignment and line spacing do without OnFontChanged, which the size and the four
        // flags below call before the text is redone.
        UpdatePanel();
        UpdateText(false);
        break;
      }
      case kUnderlineItem:
      case kItalicItem:
      case kBoldItem:
      case kAntialiasItem: {
        uint8_t& flag = id == kUnderlineItem ? style.bUnderline
                        : id == kItalicItem  ? style.bItalic
                        : id == kBoldItem    ? style.bBold
                                             : style.bAntialias;
        // Whatever is not zero counts as on, so a flag of 2 from a foreign layer turns to 0 and
        // from then on alternates between 0 and 1.
        flag = flag ? 0 : 1;
        UpdatePanel();
        OnFontChanged();
        UpdateText(true);
        break;
      }
      case kAlignItem:
        {
          CViewLock lock(this);
          // Steps through 0, 1, 2 and back to 0; a foreign value of 4 becomes 5 % 3 = 2 and joins
          // the cycle.
          style.nAlignment = uint8_t((style.nAlignment + 1) % 3);
        }
        UpdatePanel();
        UpdateText(false);
        break;
      case kSpaceItem:
        PopupSpaceMenu();
        UpdateText(false);
        break;
      default: break;
    }
  } else if (pMes->nMsg == SPM_MENU_COMMAND) {
    if (id >= kSpaceCommandBegin && id < kSpaceCommandEnd) {
      {
        CViewLock lock(this);
        // The reverse of the check mark in PopupSpaceMenu: a spacing of 20 checks
        // kFirstSpaceCommand + 2, and that command gives 2 * 10 = 20. The casts to int let an id
        // below kFirstSpaceCommand give a negative spacing.
        style.nLineSpacing = (int(id) - int(kFirstSpaceCommand)) * 10;
      }
      UpdateText(false);
    } else if (id >= kFontCommandBegin && id < kFontCommandEnd) {
      OnFontCommand(unsigned(id));
    }
  }
}

void CTextTool::UpdatePanel() {
  if (!m_pPanel) return;
  static constexpr unsigned int kItems[] = {ID_FONT,    kSizeItem,  kColorItem, kUnderlineItem, kItalicItem,
                                            kBoldItem, kAlignItem, kSpaceItem, kAntialiasItem};
  const bool shown = m_pTextSet != nullptr;
  for (unsigned int id : kItems) m_Panel.ShowItem(id, shown);
  if (!shown) {
    m_Panel.SetRedrawFlag();
    return;
  }
  const TEXT_SET& style = *m_pTextSet;
  CBasicImageResource& res = g_App.m_ImageRes;
  m_Panel.CheckItem(kUnderlineItem, style.bUnderline != 0);
  m_Panel.CheckItem(kItalicItem, style.bItalic != 0);
  m_Panel.CheckItem(kBoldItem, style.bBold != 0);

  const std::wstring face = FaceOf(style);
  wchar_t shortFace[kFaceShown];
  sscpy(shortFace, std::size(shortFace), face.c_str());
  CTarnholtImage8 faceText;
  res.StringToBitmap(face.c_str(), &faceText, nullptr, 0, kFaceWidth, nullptr, false);
  if (const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(ID_FONT)) {
    // The text image was rendered before the lock is taken, so the panel is held only for a short
    // copy and a swap.
    CSpriteLock lock(&m_Panel);
    sscpy(item->szText, std::size(item->szText), shortFace);
    item->imgText.Swap(faceText);
  }

  wchar_t size[16];
  std::swprintf(size, std::size(size), L"%dpx", style.nSize);
  CTarnholtImage8 sizeText;
  if (res.StringToBitmap(size, &sizeText)) m_Panel.SetItemIcon(kSizeItem, &sizeText);

  CTarnholtImage8 swatch;
  if (swatch.Create(kSwatchSide, kSwatchSide)) {
    CPixel8 colour;
    CColorSpace::PixelToSRGB8(&style.color, &colour, 1);
    // The swatch shows the colour itself, so it is opaque whatever alpha the style holds.
    colour.a = 255;
    std::fill_n(swatch.m_pBuffer, swatch.m_nTotalPixel, colour);
    res.Rectangle(&swatch, Rect(0, 0, kSwatchSide, kSwatchSide), kFrameColour, 255);
    m_Panel.SetItemIcon(kColorItem, &swatch);
  }
  // A layer from elsewhere may hold a larger value, which would pick an icon beyond the three for
  // alignment; 4 shows the third.
  const int align = std::min<int>(style.nAlignment, 2);
  m_Panel.SetItemIcon(kAlignItem, m_ImageList[unsigned(ICON_LEFT + align)]);
  m_Panel.SetItemIcon(kAntialiasItem, m_ImageList[style.bAntialias ? ICON_AA_ON : ICON_AA_OFF]);
  m_Panel.SetRedrawFlag();
}

void CTextTool::PopupSpaceMenu() {
  if (!m_pTextSet || !m_pEditView) return;
  static constexpr const wchar_t* kTexts[] = {L"-10%", L"0%",  L"10%", L"20%", L"30%",
                                              L"40%",  L"50%", L"60%", L"70%"};
  // Emptied and filled again at each opening, so that items do not pile up and the only mark is
  // that of the current spacing.
  m_menuSpace.Free(false);
  for (unsigned int i = 0; i < std::size(kTexts); ++i) {
    m_menuSpace.AddMenuItem(nullptr, kSpaceCommandBegin + i, kTexts[i], nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  m_menuSpace.CheckItem(unsigned(m_pTextSet->nLineSpacing / 10 + int(kFirstSpaceCommand)), true);
  if (g_pMainWindow) {
    g_pMainWindow->PopupMenu(&m_menuSpace, ItemCorner(kSpaceItem), true, true, m_pEditView->GetViewSprite());
  }
}

// ---- The overlay

void CTextTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  // The overlay is drawn anew each time, so the old one is wiped even when there is no layer to
  // draw.
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8());
  if (!m_pTextLayer || !m_pTextSet) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The size may come from a foreign layer; the clamp keeps the margin around the text within
  // bounds.
  const int size = std::clamp(int(m_pTextSet->nSize), kMinSize, kMaxSize);
  Rect text = m_pTextLayer->GetRangeRect();
  // The margin on each side equals the font size: a layer of 100 x 30 with size 20 gets a box of
  // 140 x 70.
  text.Inflate(size, size);
  m_rcText = text;
  const Point tl = LogicToScreen(text.GetTopLeft()), br = LogicToScreen(Point(text.GetRight(), text.GetBottom()));
  const Rect box(tl.x, tl.y, br.x - tl.x, br.y - tl.y);
  // Laid out after the conversion to screen coordinates, so the button keeps its size at every
  // zoom.
  m_rcConfirm = Rect(box.GetRight() - kConfirmSide, box.GetBottom() - kConfirmSide, kConfirmSide, kConfirmSide);
  res.RectangleFrame(pCanvas, box, kFrameColour, kOneLine, 0, 255);
  if (m_rgpChars.empty() || m_nPos < 0) return;

  Rect caret = GetCaretRect();
  // The caret rectangle is relative to the layer, so the layer's offset is added before the
  // conversion.
  caret.Offset(m_pTextLayer->m_ptOffset);
  const Point c0 = LogicToScreen(caret.GetTopLeft()), c1 = LogicToScreen(Point(caret.GetRight(), caret.GetBottom()));
  // When zoomed out, both edges of the caret can fall on the same pixel; the minimum of 1 keeps it
  // visible.
  res.FillSolidRect(pCanvas, Rect(c0.x, c0.y, std::max(c1.x - c0.x, 1), std::max(c1.y - c0.y, 1)),
                    CPixel8(255, 255, 255, 255), 255);
  res.FillSolidRect(pCanvas, m_rcConfirm, CPixel8(0, 0, 0, 255), 255);
  if (m_ImageList.Size() > ICON_CONFIRM) {
    res.BlendImage(pCanvas, m_ImageList[ICON_CONFIRM], m_rcConfirm.GetRight() - 20, m_rcConfirm.GetBottom() - 20,
                   true);
  }
}
