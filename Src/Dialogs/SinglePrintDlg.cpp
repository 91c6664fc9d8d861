/*
 * Places one picture on a sheet of paper, previews it and prints it. Sizes are held in inches,
 * always in the picture's proportions, and limited to the largest size that fits the paper. Typing
 * and the alignment menus change the size and alignment members under the dialog's lock and ask
 * for a redraw; the preview and the print rectangle both derive from those members, so they agree.
 * OK starts the printing, which calls back into OnPrintPage to resample the picture and draw the
 * page.
 */
#include "SinglePrintDlg.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "Application.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "ImageSize.h"
#include "PaperSize.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SButton.h"

namespace {
constexpr int kSRGB = 1;
constexpr CPixel8 kSheetColour(230, 230, 230, 255);
constexpr unsigned int kMenuID = 9998;
// The index in these tables is also the menu item's offset and the alignment value, so the order
// of the three entries must not change on its own.
constexpr const wchar_t* kAlignHKeys[3] = {L"Left", L"Center", L"Right"};
constexpr const wchar_t* kAlignVKeys[3] = {L"Top", L"Center", L"Bottom"};

// The position of a side of length `size` on a paper side of length `paper`.
double Aligned(int align, double paper, double size) {
  // On an 8.5 inch side, a 6 inch picture starts at 0, at 2.5 or, centred, at 1.25. A value that
  // is neither start nor end is centred.
  switch (align) {
    case CSinglePrintDlg::ALIGN_START: return 0;
    case CSinglePrintDlg::ALIGN_END: return paper - size;
    default: return (paper - size) / 2;
  }
}

double ReadSize(CEditSprite* edit) { return ParseInches(edit->GetString()); }

void ShowSize(CEditSprite* edit, double value) { edit->SetText(FormatInches(value).c_str(), false); }
}  // namespace

CSinglePrintDlg::CSinglePrintDlg() : m_PrintManage(this) { m_bRecordHistory = false; }

CSinglePrintDlg::~CSinglePrintDlg() = default;

// The lower limit of 1 keeps the proportions below from dividing by zero when the image has no
// pixels.
double CSinglePrintDlg::ImageWidth() const { return std::max<double>(m_Image.m_nWidth, 1); }
double CSinglePrintDlg::ImageHeight() const { return std::max<double>(m_Image.m_nHeight, 1); }

bool CSinglePrintDlg::OnInitDialog() {
  // Both images are needed: m_Image is what the preview and the printer draw, m_pImage is the
  // source that printing resamples.
  if (!m_pImage || !m_Image.m_pBuffer) return false;
  // The printer is chosen first because the paper size read below comes from it; without one the
  // dialog does not open.
  if (!m_PrintManage.SetPrinter() || !CDialogSprite::OnInitDialog()) return false;
  m_alignH = dynamic_cast<CSButton*>(GetDlgItem(kAlignHButton));
  m_alignV = dynamic_cast<CSButton*>(GetDlgItem(kAlignVButton));
  m_width = dynamic_cast<CEditSprite*>(GetDlgItem(kWidthEdit));
  m_height = dynamic_cast<CEditSprite*>(GetDlgItem(kHeightEdit));
  const _CTRL_INFO_* preview = GetCtrlInfo(kPreviewFrame);
  if (!m_alignH || !m_alignV || !m_width || !m_height || !preview) return false;
  m_alignH->SetComboMode();
  m_alignV->SetComboMode();
  LimitToInches(m_width);
  LimitToInches(m_height);
  if (!m_Menu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_rcPreview = preview->rect;

  m_PrintManage.GetPaperSize(m_dPaperW, m_dPaperH);
  const double iw = ImageWidth(), ih = ImageHeight();
  // Compares the proportions by cross-multiplying. A 3000 x 2000 picture on 8.5 x 11 paper gives
  // 33000 > 17000, so the width is the tight side and the size becomes 8.5 x 5.67.
  if (m_dPaperH * iw > m_dPaperW * ih) {
    m_dWidth = m_dPaperW;
    m_dHeight = m_dPaperW * ih / iw;
  } else {
    m_dHeight = m_dPaperH;
    m_dWidth = m_dPaperH * iw / ih;
  }
  // The fitted size becomes the upper limit for whatever is typed later.
  m_dMaxWidth = m_dWidth;
  m_dMaxHeight = m_dHeight;
  CheckAndUpdateSize(2);
  UpdateInterface();
  ArrangeOKCancel();
  return true;
}

void CSinglePrintDlg::OnSetDefaultFocus() {
  if (m_width && m_pTopWnd) m_pTopWnd->Focus(m_width, false);
}

// Makes the size valid and shows it. In mode 0 the height leads and the width edit is rewritten;
// in mode 1 the width leads and the height edit is rewritten; mode 2 also follows the width but
// fills both edits. Modes 0 and 1 thus leave the leading side's edit alone, so a user typing there
// is not interrupted.
void CSinglePrintDlg::CheckAndUpdateSize(int nMode) {
  const double iw = ImageWidth(), ih = ImageHeight();
  {
    // Both sides change under one lock, so that a holder of the lock never sees a new width beside
    // an old height.
    CSpriteLock lock(this);
    if (nMode != 0) {
      m_dWidth = std::min(m_dWidth, m_dMaxWidth);
      m_dHeight = m_dWidth * ih / iw;
    } else {
      m_dHeight = std::min(m_dHeight, m_dMaxHeight);
      m_dWidth = m_dHeight * iw / ih;
    }
    RestrictSize();
  }
  if (nMode != 1 && m_width) ShowSize(m_width, m_dWidth);
  if (nMode != 0 && m_height) ShowSize(m_height, m_dHeight);
  SetRedrawFlag();
}

void CSinglePrintDlg::RestrictSize() {
  // Cuts to hundredths instead of rounding, so the size cannot climb above its limit: 5.6667
  // becomes 5.66, where rounding would give 5.67.
  m_dWidth = int(m_dWidth * 100) / 100.0;
  m_dHeight = int(m_dHeight * 100) / 100.0;
}

void CSinglePrintDlg::OnWidthTyped() {
  const double value = std::min(ReadSize(m_width), m_dMaxWidth);
  // A value this small is ignored and the last size stays, which covers an entry that is still
  // being typed.
  if (value <= kMinTyped) return;
  {
    CSpriteLock lock(this);
    m_dWidth = value;
    m_dHeight = value * ImageHeight() / ImageWidth();
  }
  CheckAndUpdateSize(1);
}

void CSinglePrintDlg::OnHeightTyped() {
  const double typed = ReadSize(m_height);
  const double value = std::min(typed, m_dMaxHeight);
  if (value <= kMinTyped) return;
  {
    CSpriteLock lock(this);
    m_dHeight = value;
    m_dWidth = value * ImageWidth() / ImageHeight();
  }
  // Above the maximum the height edit shows the limit; otherwise it keeps what was typed.
  CheckAndUpdateSize(typed > m_dMaxHeight ? 1 : 0);
}

void CSinglePrintDlg::UpdateInterface() {
  if (m_alignH) m_alignH->SetText(Str(kAlignHKeys[std::clamp(m_nAlignH, 0, 2)]));
  if (m_alignV) m_alignV->SetText(Str(kAlignVKeys[std::clamp(m_nAlignV, 0, 2)]));
}

void CSinglePrintDlg::PopAlignMenu(CSButton* button, unsigned int first, const wchar_t* const (&keys)[3]) {
  if (!button || !m_pTopWnd) return;
  // The two alignment buttons share this menu, so the items of the previous use are removed first.
  m_Menu.Free(false);
  for (unsigned int i = 0; i < 3; ++i) {
    m_Menu.AddMenuItem(nullptr, first + i, Str(keys[i]), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  const Point corner = button->ClientToTop(Point(button->m_rectInParent.width, 0));
  m_pTopWnd->PopupMenu(&m_Menu, corner, true, true, this);
}

void CSinglePrintDlg::PopHAlignMenu() { PopAlignMenu(m_alignH, kAlignHCommand, kAlignHKeys); }

void CSinglePrintDlg::PopVAlignMenu() { PopAlignMenu(m_alignV, kAlignVCommand, kAlignVKeys); }

bool CSinglePrintDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_EDIT_CHANGED:
        if (m_width && pMes->pSender == m_width) OnWidthTyped();
        if (m_height && pMes->pSender == m_height) OnHeightTyped();
        break;
      case SPM_MENU_COMMAND:
        // Other menus may send the same message, so the sender is checked before the command is
        // read. The command's distance from the first one of its group is the alignment itself.
        if (pMes->pSender == &m_Menu) {
          const unsigned long long command = pMes->wParam;
          {
            CSpriteLock lock(this);
            if (command >= kAlignHCommand && command < kAlignHCommand + 3) m_nAlignH = int(command - kAlignHCommand);
            if (command >= kAlignVCommand && command < kAlignVCommand + 3) m_nAlignV = int(command - kAlignVCommand);
          }
          UpdateInterface();
          SetRedrawFlag();
        }
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kAlignHButton) PopHAlignMenu();
        if (pMes->wParam == kAlignVButton) PopVAlignMenu();
        break;
      default: break;
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CSinglePrintDlg::GetPaperPosition(double* x, double* y) const {
  *x = Aligned(m_nAlignH, m_dPaperW, m_dWidth);
  *y = Aligned(m_nAlignV, m_dPaperH, m_dHeight);
}

// Converts the layout from inches to page pixels, each axis with its own resolution. On a page of
// 2550 x 3300 pixels for 8.5 x 11 inches, both are 300, and a centred 8 x 5 picture gives (75,
// 900) with 2400 x 1500. Without a paper size the result is empty, which also avoids dividing by
// zero.
Rect CSinglePrintDlg::GetPrintRect() const {
  if (m_dPaperW <= 0 || m_dPaperH <= 0) return Rect();
  double x = 0, y = 0;
  GetPaperPosition(&x, &y);
  const Size page = m_PrintManage.GetPagePixels();
  const double ppiX = page.width / m_dPaperW, ppiY = page.height / m_dPaperH;
  return Rect(int(x * ppiX), int(y * ppiY), int(m_dWidth * ppiX), int(m_dHeight * ppiY));
}

bool CSinglePrintDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CDialogSprite::RenderBaseLayer(tick);
  // The base class draws first, since the preview goes on top of what it leaves in m_BmpBase.
  if (bDrawn && m_BmpBase.m_pBuffer) {
    DrawPreview();
    UpdateRectangle(Rect(), true);
  }
  return bDrawn;
}

void CSinglePrintDlg::DrawPreview() {
  if (m_dPaperW <= 0 || m_dPaperH <= 0 || m_rcPreview.width <= 0 || m_rcPreview.height <= 0) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  Rect sheet = m_rcPreview;
  // Shrinks the frame to the paper's proportions, trimming both ends of the longer direction
  // equally. In a 400 x 400 frame, 8.5 x 11 paper loses 45 pixels left and right, leaving a sheet
  // of 310 x 400.
  if (m_dPaperW * sheet.height > m_dPaperH * sheet.width) {
    const int d = int((sheet.height - sheet.width * m_dPaperH / m_dPaperW) / 2);
    sheet.Inflate(0, -d);
  } else {
    const int d = int((sheet.width - sheet.height * m_dPaperW / m_dPaperH) / 2);
    sheet.Inflate(-d, 0);
  }
  res.FillSolidRect(&m_BmpBase, sheet, kSheetColour, 255);
  double x = 0, y = 0;
  GetPaperPosition(&x, &y);
  const int left = sheet.x + int(x * sheet.width / m_dPaperW);
  const int top = sheet.y + int(y * sheet.height / m_dPaperH);
  const int w = int(0.5 + m_dWidth * sheet.width / m_dPaperW);
  const int h = int(0.5 + m_dHeight * sheet.height / m_dPaperH);
  // A picture this small is not drawn, and the empty sheet remains.
  if (w <= 1 || h <= 1) return;
  CTarnholtImage8 shown;
  if (!FastSubSampleResize(&m_Image, &shown, w, h, 2, Rect())) return;
  res.BlendImage(&m_BmpBase, &shown, left, top, false, m_rcPreview, 256);
}

wxPrinterError CSinglePrintDlg::PrintNow() { return m_PrintManage.OnPrint(); }

void CSinglePrintDlg::OnOK() {
  // A second OK that arrives while printing is still under way is ignored, so one job cannot start
  // inside another.
  if (m_bPrinting) return;
  m_bPrinting = true;
  const wxPrinterError printed = PrintNow();
  m_bPrinting = false;
  // Just wxPRINTER_ERROR takes this path, which sets the result to cancel and skips the base's
  // OnOK. A cancelled print goes on to the base like a successful one.
  if (printed == wxPRINTER_ERROR) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    m_nResult = kIdCancel;
    return;
  }
  CDialogSprite::OnOK();
}

bool CSinglePrintDlg::OnPrintPage(int nPage, wxDC* pDC) {
  if (nPage != 0 || !pDC || !m_pImage) return false;
  const int W = int(m_dWidth * kPrintPpi), H = int(m_dHeight * kPrintPpi);
  // Resampling is skipped when the source already has the printed width. It starts from m_pImage
  // and not from m_Image, so printing again does not resample an earlier result.
  if (W != int(m_pImage->m_nWidth)) {
    if (W < 1 || H < 1) return false;
    if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
    CImageSize resizer;
    resizer.m_param.bClearEdge = 1;
    resizer.m_param.nDetail = 90;
    resizer.m_param.nSharpen = 100;
    CTarnholtImage16 sized;
    CTarnholtImage8 out;
    // The resize works on 16-bit data and the conversion to 8 bits comes last, so rounding to 8
    // bits happens once.
    const bool bResized = resizer.AdvancedResize(m_pImage, &sized, W, H) && sized.To8Bit(&out, kSRGB);
    // Ends the wait cursor before the result is tested, so that a failed resize does not leave it
    // showing.
    if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
    if (!bResized) return false;
    // DrawPreview reads m_Image too, so the exchange is made under the dialog's lock, after the
    // slow work is done.
    CSpriteLock lock(this);
    m_Image.Swap(out);
  }
  // The rectangle comes from the size in inches, so it does not depend on how many pixels the
  // resampled image has.
  m_rcPrint = GetPrintRect();
  m_PrintManage.PrintPhotoByBitmap(&m_Image, m_rcPrint, pDC);
  return true;
}
