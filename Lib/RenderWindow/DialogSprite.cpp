/*
 * Builds a modal dialog from an XRC layout, runs it and paints it. Create turns the layout into
 * control records and each record into a child sprite; DoModal shows the dialog and loops until an
 * answer makes m_nResult nonzero, after which TearDown drops the controls. Clicks, Return and
 * Escape meet in OnOK and OnCancel, and OnOK lets UpdateData refuse the close. The render thread
 * fades and paints through RenderBaseLayer, so SetTitle and DoModal change the title picture,
 * alpha and animation under CSpriteLock.
 */
#include "DialogSprite.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>

#include <wx/defs.h>
#include <wx/filename.h>

#include "Application.h"
#include "BlendTable.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "MemIDList.h"
#include "RenderThread.h"
#include "RenderWindow.h"
#include "SCheckBox.h"
#include "SStaticText.h"
#include "SliderSprite.h"
#include "TarnholtAssert.h"
#include "WideString.h"

// Stacking order the next Create takes. DoModal raises it for the length of its loop, so a box
// opened from a dialog at 160 gets 161 and lies above it.
int g_nCurDlgZOrder = 160;

namespace {
// Labels are never asked for by their own id: GetDlgItem finds them through their record.
constexpr unsigned int kStaticTextID = 0xFFFF;
constexpr int kControlZ = 2;
constexpr int kTitleTop = 9;
constexpr int kTitleMargin = 40;
// The title band is lifted towards the palette's light grey by up to this much of 256.
constexpr int kTitleLift = 120;
constexpr int kTitleRows = 32;

// Windows that hold controls without being controls themselves; what they hold is not read.
bool IsPlainWindow(const wxString& xrcClass) {
  return xrcClass == "wxPanel" || xrcClass == "wxScrolledWindow" || xrcClass == "wxWindow";
}
}  // namespace

uint8_t CDialogSprite::CtrlTypeOf(const wxString& xrcClass) {
  static const struct {
    const char* name;
    uint8_t type;
  } kMap[] = {
      {"wxStaticText", CTRL_TYPE_STATIC}, {"wxButton", CTRL_TYPE_BUTTON},     {"wxTextCtrl", CTRL_TYPE_EDIT},
      {"wxListBox", CTRL_TYPE_LIST},      {"wxSlider", CTRL_TYPE_SLIDER},     {"wxRadioBox", CTRL_TYPE_RADIO},
      {"wxRadioButton", CTRL_TYPE_RADIO}, {"wxCheckBox", CTRL_TYPE_CHECK},
  };
  for (const auto& entry : kMap) {
    if (xrcClass == entry.name) return entry.type;
  }
  return CTRL_TYPE_UNKNOWN;
}

CDialogSprite::CDialogSprite() {
  m_nClassID |= SPRITE_KIND_DIALOG;
  // Invisible until DoModal shows it.
  m_nAlpha = 0;
}

CDialogSprite::~CDialogSprite() = default;

// ---- Building from the layout

bool CDialogSprite::EnumEachCtrl(const std::vector<XRC_OBJECT>& children) {
  for (const XRC_OBJECT& child : children) {
    // A record for one of these would be of unknown type, and CreateEachCtrl would then fail the
    // whole dialog.
    if (IsPlainWindow(child.strClass)) continue;
    // Children are recorded before their parent, and CreateEachCtrl keeps that order in the child
    // list.
    if (!EnumEachCtrl(child.rgChildren)) return false;
    _CTRL_INFO_ info;
    info.type = CtrlTypeOf(child.strClass);
    info.rect = child.rect;
    info.rect.Offset(0, kControlOffset);
    info.id = child.nID;
    const size_t n = std::min(child.strLabel.length(), std::size(info.szText) - 1);
    std::wmemcpy(info.szText, child.strLabel.wc_str(), n);
    info.szText[n] = 0;
    m_rgCtrlInfo.push_back(info);
  }
  return true;
}

Rect CDialogSprite::CentredRect() const {
  CRenderWindow* const wnd = g_pMainWindow;
  const Rect window = wnd->GetToolkitWindowRect();
  Rect area = window;
  // Without a known desktop the whole window counts.
  if (!g_App.m_ImageRes.m_rectDesktop.IsEmpty()) area.Intersect(g_App.m_ImageRes.m_rectDesktop);
  // From screen to window coordinates. With a window 1600 wide at x = -400 and a desktop starting
  // at 0, the visible part runs from 400 for 1200; at scale 2 that is 200 for 600, and a dialog
  // 400 wide lands at x = 300, centred in what can be seen.
  area.Offset(-window.x, -window.y);
  // The screen counts device pixels, the window's sprites logical ones.
  const double scale = wnd->GetDisplayScale();
  area = Rect(int(area.x / scale), int(area.y / scale), int(area.width / scale), int(area.height / scale));
  return Rect(area.x + (area.width - m_sizeDialog.width) / 2, area.y + (area.height - m_sizeDialog.height) / 2,
              m_sizeDialog.width, m_sizeDialog.height);
}

bool CDialogSprite::Create(const wxString& name, Rect rect) {
  TARNHOLT_ASSERT(g_pMainWindow);
  if (!g_pMainWindow) return false;
  const wxString path = wxString(g_App.m_szAppPath) + "rc/" + name + ".xrc";
  XRC_DIALOG layout;
  if (!LoadXrcDialog(path, name, &layout)) return false;
  // AddUpdateDataPair keeps pointers to these records, so variables can be bound only after Create
  // has filled the list.
  m_rgCtrlInfo.clear();
  if (!EnumEachCtrl(layout.rgChildren)) return false;
  m_sizeDialog = Size(layout.size.width, layout.size.height + kTitleBand);
  sscpy(m_szTitle, std::size(m_szTitle), layout.strTitle.wc_str());
  // A rectangle of width 0 asks for the centred place, which needs m_sizeDialog from the lines
  // above.
  if (rect.width == 0) rect = CentredRect();
  const unsigned int id = layout.nID < 0 ? 0 : unsigned(layout.nID);
  if (!CSprite::Create(nullptr, g_pMainWindow, id, rect, g_nCurDlgZOrder)) return false;
  if (!SetTitle(m_szTitle, true)) return false;
  if (!m_icon.LoadFile(g_App.m_ImageRes.GetResourcePath(L"defwndicon.png"))) return false;
  if (!m_imgFrame.LoadFile(g_App.m_ImageRes.GetResourcePath(L"dialogframe.png"))) return false;
  if (!CreateEachCtrl()) return false;
  // The close box carries the Cancel id, so OnBtnClicked treats it as Cancel. It is a member
  // without a control record: GetDlgItem(kIdCancel) finds the layout's own button, and Free does
  // not mark this one for deletion.
  if (!m_btnClose.Create(this, nullptr, kIdCancel, Rect(m_rectInParent.width - kCloseSide - 1, 1, kCloseSide, kCloseSide),
                         kControlZ, nullptr, L"close.png", false)) {
    return false;
  }
  m_rgpChild.push_back(&m_btnClose);
  if (CDialogControl* ok = GetDlgItem(kIdOK)) g_pMainWindow->Focus(ok, false);
  ShowSprite(false);
  return true;
}

bool CDialogSprite::SetTitle(const wchar_t* title, bool translate) {
  const CStringTab& tab = g_App.m_StringTab;
  const wchar_t* shown = translate && tab.HaveString(title) ? Str(title) : title;
  // A local copy, because Create passes m_szTitle itself as the title. The member and the picture
  // change together, and only once the new picture has been made; on failure the old title stays.
  wchar_t text[kTitleChars];
  sscpy(text, kTitleChars, shown);
  CTarnholtImage8 bitmap;
  const int maxWidth = std::max(m_rectInParent.width - kTitleMargin, 1);
  if (!g_App.m_ImageRes.StringToBitmap(text, &bitmap, nullptr, 0, maxWidth)) return false;
  CSpriteLock lock(this);
  std::wmemcpy(m_szTitle, text, kTitleChars);
  m_imgTitle.Swap(bitmap);
  m_bRedraw = true;
  return true;
}

bool CDialogSprite::CreateEachCtrl() {
  const CStringTab& tab = g_App.m_StringTab;
  for (_CTRL_INFO_& info : m_rgCtrlInfo) {
    const wchar_t* label = info.szText[0] && tab.HaveString(info.szText) ? Str(info.szText) : info.szText;
    const unsigned int id = unsigned(info.id);
    // Owns the control until it is complete, so a failed Create deletes it on return. Controls
    // finished earlier are already in the child list and stay there.
    std::unique_ptr<CDialogControl> sprite;
    bool made = false;
    switch (info.type) {
      case CTRL_TYPE_STATIC: {
        auto* text = new (std::nothrow) CSStaticText;
        sprite.reset(text);
        made = text && text->Create(this, nullptr, kStaticTextID, info.rect, kControlZ, label, 0, 0);
        break;
      }
      case CTRL_TYPE_BUTTON: {
        auto* button = new (std::nothrow) CSButton;
        sprite.reset(button);
        made = button && button->Create(this, nullptr, id, info.rect, kControlZ, label, nullptr, false);
        break;
      }
      case CTRL_TYPE_EDIT: {
        auto* edit = new (std::nothrow) CEditSprite;
        sprite.reset(edit);
        made = edit && edit->Create(this, nullptr, id, info.rect, kControlZ, label);
        break;
      }
      case CTRL_TYPE_LIST: {
        auto* list = new (std::nothrow) CFlatSimpleList;
        sprite.reset(list);
        // Moved once more, so that it lays its rows out for the rectangle.
        made = list && list->CSprite::Create(this, nullptr, id, info.rect, kControlZ);
        if (made) list->MoveSprite(info.rect);
        break;
      }
      case CTRL_TYPE_CHECK:
      case CTRL_TYPE_RADIO: {
        CSCheckBox* box = info.type == CTRL_TYPE_CHECK ? new (std::nothrow) CSCheckBox : new (std::nothrow) CSRatioButton;
        sprite.reset(box);
        made = box && box->Create(this, nullptr, id, info.rect, kControlZ, label);
        break;
      }
      case CTRL_TYPE_SLIDER: {
        auto* slider = new (std::nothrow) CSliderSprite;
        sprite.reset(slider);
        made = slider && slider->CSprite::Create(this, nullptr, id, info.rect, kControlZ);
        break;
      }
      default:
        // A class the dialogs do not map.
        TARNHOLT_ASSERT(info.type != CTRL_TYPE_UNKNOWN);
        return false;
    }
    if (!made) return false;
    // Ownership passes to the child list here; the record keeps a plain pointer, through which
    // GetDlgItem and the data exchange reach the control.
    sprite->m_bAutoDelete = true;
    info.pSprite = sprite.get();
    m_rgpChild.push_back(sprite.release());
  }
  return true;
}

CDialogControl* CDialogSprite::GetDlgItem(unsigned int id) const {
  const _CTRL_INFO_* info = GetCtrlInfo(id);
  return info ? info->pSprite : nullptr;
}

// The first record with the id wins. The pointer is good only until Create or Free clears the
// records.
const CDialogSprite::_CTRL_INFO_* CDialogSprite::GetCtrlInfo(unsigned int id) const {
  for (const _CTRL_INFO_& info : m_rgCtrlInfo) {
    if (info.id == int(id)) return &info;
  }
  return nullptr;
}

// ---- The modal run

int CDialogSprite::DoModal() {
  CRenderWindow* const wnd = m_pTopWnd;
  TARNHOLT_ASSERT(wnd && g_MemID.IsMemValid(m_nMemID));
  if (!wnd || !g_MemID.IsMemValid(m_nMemID)) return 0;
  // A refusal comes before the popup, the hotkey and the raised stacking order, so only TearDown
  // is needed to undo the dialog.
  if (!OnInitDialog()) {
    TearDown();
    return 0;
  }
  wnd->HideMenuBar();
  wnd->Popup(this);
  ++g_nCurDlgZOrder;
  wnd->RegisterHotkey(this, WXK_ESCAPE, false, false, false);
  OnSetDefaultFocus();
  {
    // The render thread reads these fields in ProcessAnimation, so it must not see a type without
    // its times.
    CSpriteLock lock(this);
    if (g_bAnimation) {
      m_Animation.nType = 1;
      m_Animation.dwStart = GetRenderTick();
      m_Animation.dwEnd = m_Animation.dwStart + kFadeInMs;
    } else {
      m_Animation.nType = 0;
      m_nAlpha = 255;
      m_bRedraw = true;
    }
  }
  // Zero means still open, so each answer must be nonzero. It is cleared after OnInitDialog, so an
  // answer set there is lost; returning false is the way to refuse.
  m_nResult = 0;
  // A modal box waits for the user, not for work: the busy ring and the wait cursor step aside
  // for its run, and come back for the work still going after it.
  wnd->SuspendWaitCursor();
  wnd->RunModalLoop([this] { return m_nResult != 0; });
  wnd->ResumeWaitCursor();
  if (m_bFadeOut && g_bAnimation) wnd->AddFadeEffect(ClientToTop(Rect(0, 0, m_rectInParent.width, m_rectInParent.height)), nullptr);
  wnd->ShowMenuBar();
  UpdateRectangle(Rect(), true);
  ShowSprite(false);
  // Balances the increment above; both early returns lie before it.
  --g_nCurDlgZOrder;
  TearDown();
  return m_nResult;
}

void CDialogSprite::TearDown() {
  CRenderWindow* const wnd = m_pTopWnd;
  // Keeps the render thread from drawing the dialog while its controls are being dropped.
  CSpriteLock lock(this);
  // A dialog whose initialisation refused was never shown.
  const auto& popups = wnd->GetPopups();
  if (std::find(popups.begin(), popups.end(), this) != popups.end()) wnd->RemovePopup(this);
  wnd->UnRegisterHotkey(this);
  // Messages still queued for the dialog are dropped from now on.
  g_MemID.InvalidMemory(m_nMemID);
  Free(false);
}

void CDialogSprite::Free(bool bFlag) {
  for (_CTRL_INFO_& info : m_rgCtrlInfo) {
    // The flags are set while the pSprite pointers are still good, before the base class's Free
    // runs. The data pairs go before the records, since they point into them.
    if (info.pSprite) info.pSprite->m_bAutoDelete = info.pSprite->m_bDeleteMe = true;
  }
  m_rgDataPairs.clear();
  CPopupSprite::Free(bFlag);
  m_rgCtrlInfo.clear();
}

// ---- Drawing (render thread)

void CDialogSprite::ProcessAnimation(unsigned int tick) {
  // 0 until the start (the render thread's tick may be older), 256 from the end.
  const int progress = GetCurretAlpha(tick);
  if (progress >= 256) {
    // Still open, so this was the fade-in: the type goes to 0 and later frames skip the animation.
    // With an answer already given the dialog ends invisible instead.
    if (m_nResult == 0) {
      m_Animation.nType = 0;
      m_nAlpha = 255;
      m_bRedraw = true;
    } else {
      m_nAlpha = 0;
    }
    return;
  }
  // Scales 0..255 to 0..254, so full opacity comes only from the branch above. Halfway, at 128, v
  // is 127: alpha 127 when fading in, 128 when fading out.
  const int v = progress * 255 / 256;
  m_nAlpha = m_Animation.nType == 1 ? v : 255 - v;
  m_bRedraw = true;
}

bool CDialogSprite::RenderBaseLayer(unsigned int tick) {
  if (m_Animation.nType != 0) ProcessAnimation(tick);
  // Counts calls, not milliseconds: a period of 5 posts on every fifth. It stands before the
  // redraw test so that ticks go on while nothing changes, and it posts because this is the render
  // thread.
  if (m_nTickPeriod != 0 && ++m_nTickCount % m_nTickPeriod == 0) {
    PostMessage(SPM_DIALOG_TICK, unsigned(m_nTickPeriod), 0, nullptr);
  }
  if (!m_bRedraw) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!res.ExpandImage(&m_BmpBase, &m_imgFrame, 0, 0)) return false;
  // SetTitle asks for a picture at least 40 narrower than the dialog, which leaves 20 on either
  // side: (400 - 360) / 2 = 20.
  const int x = int((m_BmpBase.m_nWidth - m_imgTitle.m_nWidth) / 2);
  res.BlendText(&m_BmpBase, &m_imgTitle, x, kTitleTop, g_App.m_Skin.m_Palette[0]);
  // Darker pixels of the title band are lifted towards the palette's light grey.
  const int grey = g_App.m_Skin.m_Palette[4].GetGray2();
  const uint32_t rows = std::min<uint32_t>(m_BmpBase.m_nHeight, kTitleRows);
  // Runs after BlendText, so title text within these rows is lifted along with the frame.
  for (uint32_t y = 0; y < rows; ++y) {
    CPixel8* p = m_BmpBase.GetBuffer(0, y);
    for (uint32_t i = 0; i < m_BmpBase.m_nWidth; ++i, ++p) {
      if (p->a == 0) continue;
      // Green alone stands for the darkness, weighted by the alpha. Green 55 at alpha 255 gives
      // 199, then e = 199 x 120 / 256 = 93; with a grey of 200 the green becomes 73 + 35 = 108.
      const int e = (((255 - p->g) * p->a) >> 8) * kTitleLift >> 8;
      if (e == 0) continue;
      const unsigned char* fwd = g_pFwdBlendTab + e * 256;
      const unsigned char* bk = g_pBkBlendTab + e * 256;
      p->r = uint8_t(fwd[grey] + bk[p->r]);
      p->g = uint8_t(fwd[grey] + bk[p->g]);
      p->b = uint8_t(fwd[grey] + bk[p->b]);
    }
  }
  UpdateRectangle(Rect(), true);
  return true;
}

// ---- Answers

void CDialogSprite::OnCancel() { m_nResult = kIdCancel; }

void CDialogSprite::OnOK() {
  // A refused value leaves the result at 0 and the loop running. UpdateData stops at the first
  // refusal, so variables bound earlier have already taken their new values.
  if (UpdateData(true)) m_nResult = kIdOK;
}

void CDialogSprite::OnBtnClicked(unsigned int id) {
  if (id == kIdOK) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  }
}

void CDialogSprite::OnSetDefaultFocus() {
  if (CDialogControl* ok = GetDlgItem(kIdOK)) m_pTopWnd->Focus(ok, false);
}

bool CDialogSprite::OnInitDialog() { return true; }

bool CDialogSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The click is handled first and the message still goes on to the base class, as does a null
  // one.
  if (pMes && pMes->nMsg == SPM_BTNCLICKED) OnBtnClicked(unsigned(pMes->wParam));
  return CPopupSprite::ProcessMessage(pMes);
}

void CDialogSprite::OnKeyDown(KeyEvent& event) {
  if (event.GetKeyCode() == WXK_RETURN) {
    OnOK();
  } else if (event.GetKeyCode() == WXK_ESCAPE) {
    OnCancel();
  }
}

// ---- Placement and the title-band drag

Rect CDialogSprite::GetBottomButtonArea() const {
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  // Leaves one pixel free at the left, right and bottom edges.
  return Rect(1, h - 30, w - 2, 29);
}

void CDialogSprite::ArrangeOKCancel() {
  CDialogControl* ok = GetDlgItem(kIdOK);
  CDialogControl* cancel = GetDlgItem(kIdCancel);
  TARNHOLT_ASSERT(ok && cancel);
  if (!ok || !cancel) return;
  const Rect band = GetBottomButtonArea();
  // Two equal halves with a one-pixel gap. A dialog 301 wide has a band of 299, so e = 149: OK
  // covers 1 to 149 and Cancel 151 to 299. An even width leaves one column over at the right.
  const int e = (band.width - 1) / 2;
  ok->MoveSprite(band.x, band.y, e, band.height);
  cancel->MoveSprite(band.x + e + 1, band.y, e, band.height);
}

void CDialogSprite::OnLButtonDown(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    // Children come first, so a drag starts only on a bare part of the title band.
    child->OnLButtonDown(child->ParentToClient(pt), event);
  } else if (pt.y < kDragBand && PointIn(pt)) {
    SetMouseCapture();
    m_bDragging = true;
    // In the dialog's own coordinates, so it stays valid while the dialog moves.
    m_ptGrab = pt;
  }
}

void CDialogSprite::OnMouseMove(Point pt, MouseEvent& event) {
  if (m_bDragging) {
    const Point p = ClientToTop(pt);
    const Size client = m_pTopWnd->GetClientLogicalSize();
    // A pointer outside the window moves nothing, so the grabbed point stays within reach. Grabbed
    // at (50, 10) with the pointer at (300, 200), the dialog goes to (250, 190).
    if (Rect(0, 0, client.width, client.height).Contains(p)) {
      // Announces the old place before MoveSprite changes it.
      UpdateRectangle(Rect(), true);
      MoveSprite(p.x - m_ptGrab.x, p.y - m_ptGrab.y, m_rectInParent.width, m_rectInParent.height);
    }
  } else if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnMouseMove(child->ParentToClient(pt), event);
  } else {
    m_pTopWnd->SetCursorKind(CursorKind::Arrow);
  }
}

void CDialogSprite::OnLButtonUp(Point pt, MouseEvent& event) {
  // The release that ends a drag is not passed to a child under the pointer.
  if (m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
  } else if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonUp(child->ParentToClient(pt), event);
  }
}
