// The text tool's fonts: the font thread that lists the installed faces with a sample of each,
// the font menu, and the font a text style is rendered with.
#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "CrashTrace.h"
#include "RenderWindow.h"
#include "Resample.h"
#include "TextTool.h"
#include "WideString.h"

namespace {
// The sample each face shows in the menu, and the widest it is rendered.
const wchar_t* const kSample = L"ABCdef";
constexpr int kSampleWidth = 200;
}  // namespace

// ---- The font thread

CTextToolHelpThread::CTextToolHelpThread(CTextTool* pTextTool, CRenderWindow* pWnd)
    : wxThread(wxTHREAD_JOINABLE), m_pTextTool(pTextTool), m_pWnd(pWnd) {}

// The tool registered the thread with the window before it ran: registering it here again
// could put it back into a list the window's close has just taken it from.
wxThread::ExitCode CTextToolHelpThread::Entry() {
  const CThreadSignalStack signalStack;
  CTextTool& tool = *m_pTextTool;
  std::function<bool(std::wstring*)> next = tool.m_fnNextFace;
  std::vector<std::wstring> families;
  size_t at = 0;
  if (!next) {
    families = ListFontFamilies();
    next = [&](std::wstring* face) {
      if (at >= families.size()) return false;
      *face = families[at++];
      return true;
    };
  }
  std::wstring face;
  while (!TestDestroy() && int(tool.m_rgpFonts.size()) < CTextTool::kMaxFonts && next(&face)) tool.AddFont(face);
  if (!TestDestroy()) {
    tool.SortFont();
    tool.PrepareFontMenu();
  }
  tool.OnThreadEnded(this);
  return 0;
}

void CTextTool::OnThreadEnded(CTextToolHelpThread* thread) {
  // One step under the mutex, so that the tool's free sees either the running thread or the
  // ended one, never neither.
  wxMutexLocker lock(m_mutex);
  const bool owned = !thread->m_pWnd || thread->m_pWnd->TakeBackThread(thread);
  m_pThread = nullptr;
  if (owned) m_pEndedThread = thread;
}

// ---- The font list

bool CTextTool::AddFont(const wxString& face, uint8_t nCharSet) {
  // Vertical-writing faces begin with '@', hidden system faces with '.'.
  if (face.empty() || face[0] == L'@' || face[0] == L'.') return false;
  TEXT_SET style;
  const std::wstring wide = face.ToStdWstring();
  std::copy_n(wide.c_str(), std::min(wide.size(), std::size(style.szFaceName)), style.szFaceName);
  style.nSize = CBasicImageResource::GetDefaultFontSize();
  style.bAntialias = 1;
  TEXT_FONT font;
  if (!CreateFont(&font, style)) return false;
  CTarnholtImage8 sample;
  if (!g_App.m_ImageRes.StringToBitmapFromFont(font, kSample, &sample, kSampleWidth, nullptr, false)) return false;
  wxSharedPtr<_FONT_> entry(new (std::nothrow) _FONT_);
  if (!entry) return false;
  sscpy(entry->szFaceName, std::size(entry->szFaceName), wide.c_str());
  entry->nCharSet = nCharSet;
  const int w = std::max(16, int(sample.m_nWidth) / 4);
  const int h = std::max(16, std::min(20, int(sample.m_nHeight) / 4));
  if (!FastSubSampleResize(&sample, &entry->preview, w, h, 4, Rect())) return false;
  // Black ink, its coverage as alpha, so the menu shows it on its own background.
  for (uint32_t i = 0; i < entry->preview.m_nTotalPixel; ++i) {
    CPixel8& p = entry->preview.m_pBuffer[i];
    p = CPixel8(0, 0, 0, p.r);
  }
  m_rgpFonts.push_back(entry);
  return true;
}

bool CTextTool::CompareFontsName(const wxSharedPtr<_FONT_>& a, const wxSharedPtr<_FONT_>& b) {
  return std::wcscmp(a->szFaceName, b->szFaceName) < 0;
}

bool CTextTool::SortFont() {
  if (m_rgpFonts.empty()) return false;
  std::sort(m_rgpFonts.begin(), m_rgpFonts.end(), CompareFontsName);
  return true;
}

void CTextTool::PrepareFontMenu() {
  if (m_menuFont.IsPrepared()) return;
  const size_t count = std::min(m_rgpFonts.size(), size_t(kMaxFonts));
  for (size_t i = 0; i < count; ++i) {
    const _FONT_& font = *m_rgpFonts[i];
    if (!font.preview.m_pBuffer) continue;
    m_menuFont.AddMenuItemI(nullptr, kFontCommandBegin + unsigned(i), font.szFaceName, &font.preview, nullptr, nullptr,
                            wxITEM_NORMAL);
  }
  m_menuFont.PrepareItems();
}

void CTextTool::WaitEnumFonts() {
  CTextToolHelpThread* running = nullptr;
  {
    wxMutexLocker lock(m_mutex);
    running = m_pThread;
  }
  // Never under the mutex: the thread takes it in its last step.
  if (running) running->Wait(wxTHREAD_WAIT_BLOCK);
  CTextToolHelpThread* ended = nullptr;
  {
    wxMutexLocker lock(m_mutex);
    ended = m_pEndedThread;
    m_pEndedThread = nullptr;
  }
  if (!ended) return;
  if (ended != running) ended->Wait(wxTHREAD_WAIT_BLOCK);
  delete ended;
}

void CTextTool::PopupFontMenu() {
  WaitEnumFonts();
  if (!m_pTextSet || !m_pEditView) return;
  m_menuFont.ClearCheck();
  const std::wstring face(m_pTextSet->szFaceName, wcsnlen(m_pTextSet->szFaceName, std::size(m_pTextSet->szFaceName)));
  for (size_t i = 0; i < m_rgpFonts.size() && i < size_t(kMaxFonts); ++i) {
    const _FONT_& font = *m_rgpFonts[i];
    if (font.preview.m_pBuffer && wcscasecmp(font.szFaceName, face.c_str()) == 0) {
      m_menuFont.CheckItem(kFontCommandBegin + unsigned(i), true);
    }
  }
  if (g_pMainWindow) g_pMainWindow->PopupMenu(&m_menuFont, ItemCorner(ID_FONT), false, true, m_pEditView->GetViewSprite());
}

void CTextTool::OnFontCommand(unsigned int id) {
  WaitEnumFonts();
  const size_t index = id - kFontCommandBegin;
  if (!m_pTextSet || index >= m_rgpFonts.size()) return;
  {
    CViewLock lock(this);
    TEXT_SET& style = *m_pTextSet;
    std::fill(std::begin(style.szFaceName), std::end(style.szFaceName), L'\0');
    std::wcsncpy(style.szFaceName, m_rgpFonts[index]->szFaceName, std::size(style.szFaceName) - 1);
  }
  UpdatePanel();
  OnFontChanged();
  UpdateText(true);
}

// ---- The font of a style

bool CTextTool::CreateFont(TEXT_FONT* font, TEXT_SET style) {
  const size_t length = wcsnlen(style.szFaceName, std::size(style.szFaceName));
  if (length == 0) return false;
  int size = std::clamp(int(style.nSize), kMinSize, kMaxSize);
  // The glyphs are reduced by the same factor, which smooths small text.
  if (style.bAntialias) size *= size < 25 ? 4 : size < 50 ? 2 : 1;
  font->strFace.assign(style.szFaceName, length);
  font->nPointSize = size;
  font->bBold = style.bBold != 0;
  font->bItalic = style.bItalic != 0;
  font->bAntialias = style.bAntialias != 0;
  return true;
}

void CTextTool::OnFontChanged() {
  if (!m_pTextSet) return;
  m_bFontMade = CreateFont(&m_Font, *m_pTextSet);
}
