/*
 * Shows a modal about box: a picture with a line of text drawn over it, closed by a click or a
 * key. ShowAboutBox creates the sprite on the stack and calls Popup, which runs a modal loop until
 * an input handler sets m_bClose. Popup then takes the sprite out of the window again before the
 * object goes away.
 */
#include "AboutSprite.h"

#include <wx/string.h>
#include <wx/utils.h>

#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "MemIDList.h"
#include "RenderThread.h"
#include "RenderWindow.h"

namespace {
constexpr CPixel8 kTextColour(220, 220, 220, 255);
constexpr size_t kMaxTextChars = 512;
// Time for the fade to reach the screen before the box goes.
constexpr unsigned long kFadeHandOverMs = 50;
}  // namespace

CAboutSprite::CAboutSprite() { m_nClassID |= SPRITE_KIND_ABOUT_BOX; }

bool CAboutSprite::OnCreate() {
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!m_imgAbout.LoadFile(res.GetSkinPath(L"about-matting.png"))) return false;
  m_strText = std::wstring(Str(L"aboutText")) + L"  " +
              wxString::Format(Str(L"aboutVersion"), VELMORA_VERSION).ToStdWstring();
  if (m_strText.size() > kMaxTextChars || !res.StringToBitmap(m_strText.c_str(), &m_imgText)) return false;
  const int w = int(m_imgAbout.m_nWidth), h = int(m_imgAbout.m_nHeight);
  const Size client = m_pTopWnd->GetClientLogicalSize();
  // Centred: a 400 x 300 picture in a 1000 x 700 window goes to (300, 200).
  MoveSprite((client.width - w) / 2, (client.height - h) / 2, w, h);
  return true;
}

bool CAboutSprite::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The picture over a cleared canvas: a copy, so that its soft corners keep their colour.
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  const uint32_t w = std::min(m_BmpBase.m_nWidth, m_imgAbout.m_nWidth);
  for (uint32_t y = 0; y < std::min(m_BmpBase.m_nHeight, m_imgAbout.m_nHeight); ++y) {
    std::copy_n(m_imgAbout.GetBuffer(0, y), w, m_BmpBase.GetBuffer(0, y));
  }
  // The text width is taken off kTextRight, so the line ends there whatever its length.
  res.BlendText(&m_BmpBase, &m_imgText, kTextRight - int(m_imgText.m_nWidth), kTextTop, kTextColour);
  UpdateRectangle(Rect(), true);
  return true;
}

// Input within kGuardMs of showing is ignored; from then on the first click or key ends the loop
// in Popup.
void CAboutSprite::CloseAfterGuard() {
  if (GetRenderTick() - m_nShowTime >= kGuardMs) m_bClose = true;
}

void CAboutSprite::OnLButtonDown(Point, MouseEvent&) { CloseAfterGuard(); }
void CAboutSprite::OnRButtonDown(Point, MouseEvent&) { CloseAfterGuard(); }
void CAboutSprite::OnChar(KeyEvent&) { CloseAfterGuard(); }
void CAboutSprite::OnKeyDown(KeyEvent&) { CloseAfterGuard(); }

void CAboutSprite::Popup() {
  CRenderWindow* const wnd = m_pTopWnd;
  wnd->Popup(this);
  m_nShowTime = GetRenderTick();
  // Cleared before the loop, which would otherwise end at once on a second Popup.
  m_bClose = false;
  wnd->RunModalLoop([this] { return m_bClose; });
  if (g_bAnimation) {
    wnd->AddFadeEffect(ClientToTop(Rect(0, 0, m_rectInParent.width, m_rectInParent.height)), nullptr);
    wxMilliSleep(kFadeHandOverMs);
  }
  ShowSprite(false);
  // The render lock before the sprite's, in the render thread's order.
  CRenderLock render(wnd);
  CSpriteLock lock(this);
  // With both locks held the render thread cannot be drawing the sprite while it leaves the popups
  // and is freed.
  wnd->RemovePopup(this);
  g_MemID.InvalidMemory(m_nMemID);
  Free(false);
}

bool ShowAboutBox() {
  if (!g_pMainWindow) return false;
  CAboutSprite about;
  if (!about.Create(nullptr, g_pMainWindow, CAboutSprite::kID, Rect(), CAboutSprite::kZOrder)) return false;
  about.Popup();
  return true;
}
