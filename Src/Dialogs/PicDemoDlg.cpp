#include "PicDemoDlg.h"

#include <cwchar>

#include "Application.h"

namespace {
constexpr int kSideMargin = 10;
constexpr int kPictureTop = 40;
// The title band above the picture and the OK strip below it.
constexpr int kFrameHeight = 80;
constexpr int kCaptionHeight = 20;
// The caption's top, above the bottom.
constexpr int kCaptionRise = 50;
constexpr size_t kPathChars = 1024;
}  // namespace

CPicDemoDlg::~CPicDemoDlg() = default;

bool CPicDemoDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  if (!m_pszPicPath || !m_imgPic.LoadFile(m_pszPicPath)) return false;
  // Without a title the layout's own is not shown either.
  if (!SetTitle(m_pszTitle ? m_pszTitle : L"", false)) return false;
  if (m_pszCaption) {
    if (!m_textCaption.Create(this, nullptr, kCaptionID, Rect(0, 0, 1000, 100), 2, m_pszCaption, 0, 0)) return false;
    m_rgpChild.push_back(&m_textCaption);
  }
  MoveDlg();
  return true;
}

void CPicDemoDlg::MoveDlg() {
  const int w = int(m_imgPic.m_nWidth) + 2 * kSideMargin;
  const int h = int(m_imgPic.m_nHeight) + kFrameHeight + (m_pszCaption ? kCaptionHeight : 0);
  const Rect old = m_rectInParent;
  MoveSprite(old.x + old.width / 2 - w / 2, old.y + old.height / 2 - h / 2, w, h);
  m_btnClose.MoveSprite(w - kCloseSide - 1, 1, kCloseSide, kCloseSide);
  if (CDialogControl* ok = GetDlgItem(kIdOK)) ok->MoveSprite(GetBottomButtonArea());
  if (m_pszCaption) {
    m_textCaption.MoveSprite(kSideMargin, h - kCaptionRise, w - 2 * kSideMargin, kCaptionHeight);
    // Wrapped again at the width it now has.
    m_textCaption.SetText(m_pszCaption);
  }
}

bool CPicDemoDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  // Over the frame's translucency: the picture is shown opaque.
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgPic, kSideMargin, kPictureTop, true);
  return true;
}

int ShowPicDemo(const wchar_t* pszPath, const wchar_t* pszTitle, bool, const wchar_t* pszCaption) {
  // A path is never shortened to fit.
  if (!pszPath || std::wcslen(pszPath) >= kPathChars) return 0;
  wchar_t szPath[kPathChars];
  std::wcscpy(szPath, pszPath);
  CPicDemoDlg dlg;
  dlg.m_pszPicPath = szPath;
  dlg.m_pszTitle = pszTitle;
  dlg.m_pszCaption = pszCaption;
  if (!dlg.Create(L"IDD_DLG_DEMO", Rect())) return 0;
  return dlg.DoModal();
}
