/*
 * Draws a push button and turns mouse and Enter input into clicks. Create and the setters prepare
 * the text, icon and face bitmaps ahead of time and swap them in under the sprite's lock.
 * RenderBaseLayer moves the highlight step one frame at a time and blends face, icon and text, in
 * that order, into the base layer. The mouse handlers set the flags it reads, and a release that
 * follows a press on the button ends in Click. The text size has to be set before the text, since
 * SetTextSize renders nothing by itself.
 */
#include "SButton.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>

#include <wx/defs.h>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "WideString.h"

wxDEFINE_EVENT(WM_SPM_BTNCLICKED, wxThreadEvent);

namespace {
// Posted by the render thread to the button itself, so the tip is shown on the
// user-interface thread.
constexpr unsigned int SPM_BUTTON_SHOW_TIP = 20101;

// Holds a plain pointer and does not keep the handler alive, so its owner has to set null here
// before it goes.
std::atomic<wxEvtHandler*> g_pButtonEventHandler{nullptr};

CPixel8 Skin(int index) { return g_App.m_Skin.m_Palette[index]; }
}  // namespace

void SetButtonEventHandler(wxEvtHandler* handler) { g_pButtonEventHandler = handler; }
wxEvtHandler* GetButtonEventHandler() { return g_pButtonEventHandler; }

CSButton::CSButton() {
  m_bEnable = true;
  m_nClassID |= SPRITE_KIND_BUTTON;
}

// The base destructor can no longer reach this class's Free, so the button's own bitmaps are
// released here.
CSButton::~CSButton() { CSButton::Free(true); }

void CSButton::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    m_bmpIcon.Free();
    m_bmpText.Free();
    m_bmpBase.Free();
  }
  CDialogControl::Free(bFlag);
}

bool CSButton::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z,
                      const wchar_t* text, const wchar_t* icon, bool vertical) {
  if (!CSprite::Create(parent, wnd, id, rect, z)) return false;
  if (text && text[0]) {
    sscpy(m_szText, std::size(m_szText), text);
    // With clipping on, a 200 pixel wide button gives its text 180 pixels; with clipping off, 0
    // means no limit.
    if (!RenderText(m_bClipText ? rect.width - 20 : 0, true)) return false;
  }
  m_bVertical = vertical;
  if (icon && !g_App.m_ImageRes.LoadIcon(icon, &m_bmpIcon)) return false;
  TARNHOLT_ASSERT(rect.width >= kMinSide);
  TARNHOLT_ASSERT(rect.height >= kMinSide);
  if (!MakeFace(rect.width, rect.height)) return false;
  // Set last, so a SetBkColor made before Create is overwritten.
  m_clrFace = Skin(CTarnholtSkin::kAccent);
  return true;
}

// Renders into a local bitmap and swaps it in under the lock, so a failure leaves the old text
// picture in place and a frame waits only for the swap.
bool CSButton::RenderText(int maxWidth, bool tipWhenCut) {
  CTarnholtImage8 fresh;
  bool cut = false;
  // A limit of 0 or less would mean "unlimited" to the renderer; a button too narrow for any
  // text gets the shortest cut.
  if (m_bClipText) maxWidth = std::max(maxWidth, 1);
  if (!g_App.m_ImageRes.StringToBitmap(m_szText, &fresh, nullptr, m_nTextSize, maxWidth, &cut, true)) return false;
  {
    CSpriteLock lock(this);
    m_bmpText.Swap(fresh);
  }
  if (cut && tipWhenCut) SetTip(m_szText);
  return true;
}

bool CSButton::MakeFace(int w, int h) {
  CTarnholtImage8 face;
  if (!face.Create(uint32_t(std::max(w, 1)), uint32_t(std::max(h, 1)))) return false;
  if (!g_App.m_ImageRes.ExpandImage(&face, &g_App.m_ImageRes.m_imgButton, 0, 0)) return false;
  CSpriteLock lock(this);
  m_bmpBase.Swap(face);
  return true;
}

void CSButton::MoveSprite(int x, int y, int cx, int cy) {
  TARNHOLT_ASSERT(cx >= kMinSide);
  TARNHOLT_ASSERT(cy >= kMinSide);
  const int oldWidth = m_rectInParent.width;
  {
    CSpriteLock lock(this);
    CDialogControl::MoveSprite(Rect(x, y, cx, cy));
  }
  MakeFace(cx, cy);
  // The cut depends on the width alone, so a change of height renders no text. The tip is left as
  // it is, which keeps one set through SetTip.
  if (cx != oldWidth && m_szText[0]) RenderText(m_bClipText ? cx - 10 : 0, false);
}

void CSButton::SetText(const wchar_t* text) {
  if (!text) return;
  // An equal text is only redrawn from the bitmap it already has, not rendered again, even if the
  // text size has changed since.
  if (std::wcscmp(text, m_szText) != 0) {
    sscpy(m_szText, std::size(m_szText), text);
    if (!RenderText(m_bClipText ? m_rectInParent.width - 10 : 0, true)) return;
  }
  m_bRedraw = true;
}

void CSButton::DisableClipText() {
  if (!m_bClipText) return;
  m_bClipText = false;
  if (m_szText[0] && RenderText(0, false)) m_bRedraw = true;
}

void CSButton::SetTip(const wchar_t* tip) { sscpy(m_szTip, std::size(m_szTip), tip); }

bool CSButton::SetIcon(const wchar_t* file) {
  CTarnholtImage8 icon;
  if (!file || !g_App.m_ImageRes.LoadIcon(file, &icon)) return false;
  {
    CSpriteLock lock(this);
    m_bmpIcon.Swap(icon);
  }
  m_bRedraw = true;
  return true;
}

// The button takes a duplicate, so the caller's image is left as it was.
bool CSButton::SetIcon(const CTarnholtImage8* image) {
  TARNHOLT_ASSERT(image && image->m_pBuffer);
  CTarnholtImage8 icon;
  if (!image || !icon.DuplicateFrom(image)) return false;
  {
    CSpriteLock lock(this);
    m_bmpIcon.Swap(icon);
  }
  m_bRedraw = true;
  return true;
}

void CSButton::SetTransparent() {
  CSpriteLock lock(this);
  m_bmpBase.Free();
  m_bRedraw = true;
}

// The state the render thread draws by changes under the sprite's lock, as a frame reads it.
void CSButton::Check(bool checked) {
  CSpriteLock lock(this);
  m_bChecked = checked;
  // RenderBaseLayer raises the step only while this flag is set; without it, a button checked from
  // code would stay at its resting step.
  m_bMouseIn = true;
  m_bRedraw = true;
}

void CSButton::EnableButton(bool enable) {
  CSpriteLock lock(this);
  m_bEnable = enable;
  // The sprite's own opacity; m_nAlpha of this class is the highlight step.
  CSprite::m_nAlpha = enable ? 255 : 100;
  // Dropping the press keeps a later release from clicking if the button is enabled again in
  // between.
  if (!enable) m_bPressed = false;
  m_bRedraw = true;
}

void CSButton::SetAlpha(int step) {
  if (step == m_nAlpha) return;
  m_nAlpha = step;
  m_bRedraw = true;
}

// Does not test m_bEnable itself; the mouse and key handlers do so before calling. The toggle
// comes first, so whoever receives the click reads the new checked state.
void CSButton::Click() {
  if (m_bAutoCheck) Check(!m_bChecked);
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) {
    parent->PostMessage(SPM_BTNCLICKED, m_nID, 0, this);
    return;
  }
  if (!m_pTopWnd) return;
  // Read once into a local, so the null test and the call use the same pointer. QueueEvent takes
  // ownership of the event.
  if (wxEvtHandler* handler = GetButtonEventHandler()) {
    auto* event = new wxThreadEvent(WM_SPM_BTNCLICKED);
    event->SetInt(int(m_nID));
    handler->QueueEvent(event);
  }
}

bool CSButton::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BUTTON_SHOW_TIP) {
    // The mouse may have left while the message waited.
    if (m_bMouseIn && m_szTip[0] && m_pTopWnd) {
      const Point corner = ClientToTop(Point(m_rectInParent.width - 1, m_rectInParent.height - 1));
      m_pTopWnd->ShowTipAt(corner.x, corner.y, m_szTip, false, false, false);
    }
    return true;
  }
  return CDialogControl::ProcessMessage(pMes);
}

// Under the pointer the step climbs by one per frame to 6, or jumps to 14 when pressed or checked;
// away from it, an unchecked button sinks by one per frame to 0. Returns false when there is
// nothing to redraw.
bool CSButton::RenderBaseLayer(unsigned int) {
  int s = m_nAlpha;
  if (m_bMouseIn) {
    s = (m_bPressed || m_bChecked) ? kFullStep : std::min(s, kTipStep);
    if (s < kTipStep) {
      ++s;
      // Asked for once per climb: at step 6 this branch is no longer entered. A button coming down
      // from 14 lands on 6 directly and asks for no tip.
      if (s == kTipStep && m_szTip[0]) PostMessage(SPM_BUTTON_SHOW_TIP, 0, 0, this);
    }
  } else if (s > 0 && !m_bChecked) {
    --s;
  }
  if (!m_bEnable) s = 0;
  SetAlpha(s);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  PrepareBaseLayer(s);
  BlendWithIcon();
  BlendWithText();
  if (m_bComboMode && g_App.m_ImageRes.m_listIcons.Size() > 5) {
    const int h = int(m_BmpBase.m_nHeight), w = int(m_BmpBase.m_nWidth);
    g_App.m_ImageRes.BlendImage(&m_BmpBase, g_App.m_ImageRes.m_listIcons[5], w - 16, (h - 16) / 2, true);
  }
  UpdateRectangle(Rect(), true);
  return true;
}

// The step sets the level: 78 at step 0, 250 at step 6, 478 at step 14. A face pixel with r = 255
// then gets alpha 77, 249 and 255. The part of the alpha above 50 also shifts the colour from grey
// towards m_clrFace.
void CSButton::PrepareBaseLayer(int step) {
  CPixel8* dst = m_BmpBase.m_pBuffer;
  TARNHOLT_ASSERT(nullptr != dst);
  if (!dst) return;
  const int level = (step + 1) * 200 / 7 + 50;
  const CPixel8 grey = Skin(2), face = m_clrFace;
  // One index runs over both bitmaps, so a face of another size is not read. MoveSprite rebuilds
  // the face only after the move, and SetTransparent frees it; the fill is then a flat alpha, 19
  // at step 0.
  const bool hasFace = m_bmpBase.m_pBuffer && m_bmpBase.m_nWidth == m_BmpBase.m_nWidth &&
                       m_bmpBase.m_nHeight == m_BmpBase.m_nHeight;
  for (uint32_t i = 0; i < m_BmpBase.m_nTotalPixel; ++i) {
    const int a = hasFace ? std::min(255, (m_bmpBase.m_pBuffer[i].r * level) >> 8) : level / 4;
    const int t = std::max(0, a - 50);
    dst[i] = CPixel8(uint8_t((grey.r * (256 - t) + face.r * t) >> 8), uint8_t((grey.g * (256 - t) + face.g * t) >> 8),
                     uint8_t((grey.b * (256 - t) + face.b * t) >> 8), uint8_t(a));
  }
}

void CSButton::BlendWithIcon() {
  if (!m_bmpIcon.m_pBuffer) return;
  const int W = int(m_BmpBase.m_nWidth), H = int(m_BmpBase.m_nHeight);
  const int w = int(m_bmpIcon.m_nWidth), h = int(m_bmpIcon.m_nHeight);
  const bool text = m_bmpText.m_pBuffer != nullptr;
  const int tw = int(m_bmpText.m_nWidth), th = int(m_bmpText.m_nHeight);
  // Icon, a gap of 4 and text are centred as one block. With W = 100, a 16 wide icon and a 40 wide
  // text, the icon starts at 20 and BlendWithText starts the text at 40.
  const int x = m_bVertical ? (W - w) / 2 : (W - w - (text ? tw + 4 : 0)) / 2;
  const int y = m_bVertical ? (H - h - (text ? th + 4 : 0)) / 2 : (H - h) / 2;
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_bmpIcon, x, y, true, Rect(), m_bEnable ? 256 : 128);
}

void CSButton::BlendWithText() {
  if (!m_bmpText.m_pBuffer) return;
  const int W = int(m_BmpBase.m_nWidth), H = int(m_BmpBase.m_nHeight);
  const bool icon = m_bmpIcon.m_pBuffer != nullptr;
  const int w = int(m_bmpIcon.m_nWidth), h = int(m_bmpIcon.m_nHeight);
  const int tw = int(m_bmpText.m_nWidth), th = int(m_bmpText.m_nHeight);
  int x, y;
  if (m_bVertical) {
    x = (W - tw) / 2;
    y = (H - th - (icon ? h + 4 : 0)) / 2 + (icon ? h + 4 : 0);
  } else {
    x = (W - tw - (icon ? w + 4 : 0)) / 2 + (icon ? w + 4 : 0);
    y = (H - th) / 2;
  }
  const CPixel8 colour = !m_bEnable ? Skin(2) : m_bPressed ? Skin(4) : m_bMouseIn ? Skin(0) : Skin(1);
  g_App.m_ImageRes.BlendText(&m_BmpBase, &m_bmpText, x, y, colour);
}

// The capture is taken on entry because the window sends moves outside the button to it only while
// it holds one; otherwise it would miss the pointer leaving. A pressed button keeps the capture
// outside, so that it still hears the release.
void CSButton::OnMouseMove(Point pt, MouseEvent&) {
  if (!m_bEnable) {
    ReleaseMouseCapture();
    m_bMouseIn = m_bPressed = false;
    return;
  }
  if (PointIn(pt)) {
    if (!m_bMouseIn) {
      m_bMouseIn = true;
      SetMouseCapture();
    }
  } else {
    m_bMouseIn = false;
    if (m_szTip[0] && m_pTopWnd) m_pTopWnd->HideTip();
    if (!m_bPressed) ReleaseMouseCapture();
  }
  OnSetCursor(pt);
}

void CSButton::OnLButtonDown(Point pt, MouseEvent&) {
  if (PointIn(pt) && m_bEnable) {
    m_bPressed = true;
    m_bRedraw = true;
  }
}

void CSButton::OnLButtonUp(Point pt, MouseEvent&) {
  if (PointIn(pt) && m_bEnable) {
    if (m_bPressed) {
      m_bPressed = false;
      Click();
      TARNHOLT_ASSERT(m_pTopWnd);
      if (m_pTopWnd) m_pTopWnd->AddClickWave();
    }
    ReleaseMouseCapture();
    // Cleared though the pointer is still over the button: the next move then counts as an entry
    // and takes the capture again.
    m_bMouseIn = false;
  } else {
    m_bMouseIn = m_bPressed = false;
    ReleaseMouseCapture();
  }
  m_bRedraw = true;
}

void CSButton::OnKeyDown(KeyEvent& event) {
  if (event.GetKeyCode() == WXK_RETURN && m_bEnable && IsVisible(true)) Click();
}

// True stops the window from asking the other captured sprites. A pressed button keeps the hand
// cursor even with the pointer outside it.
bool CSButton::OnSetCursor(Point pt) {
  if ((m_bPressed || PointIn(pt)) && m_bEnable && g_pMainWindow) {
    g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  return false;
}
