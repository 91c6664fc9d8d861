#include "StandIns.h"

#include <algorithm>

#include <wx/filename.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"

bool CStandInPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const CTarnholtImage8* const res = frame ? frame->GetResFrame() : nullptr;
  const CPixel8 page = res && res->m_pBuffer ? res->GetPixelSafe(5, 5) : CPixel8(0, 0, 0, 255);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, page);
  UpdateRectangle(Rect(), true);
  return true;
}

void CBrenvikDlg::DevelopFile(const wchar_t* path, int, CBVDoc*, unsigned) {
  auto* page = new (std::nothrow) CSEditPage(wxFileName(path).GetFullName().wc_str());
  if (page) page->m_bPluginPage = m_nMode >= kModePluginEdit && m_nMode <= kModePluginKeepDrop;
  if (!page || !page->m_Doc.LoadFromFlatFile(path) || m_TabFrame.AddPage(page) < 0) {
    delete page;
    TarnholtMessageBox(g_App.m_StringTab.Str(L"Cannotopenfile"), 3, 4, false);
    return;
  }
  page->m_bAutoDelete = true;
  m_TabFrame.SetCurPage(page, false);
  page->m_History.Backup(255, -1, g_App.m_StringTab.Str(L"hisopen"), false, 0, nullptr, 0);
}

bool CBrenvikDlg::OnClosePage(CSTabPage* page) {
  if (!page) return false;
  if (auto* edit = dynamic_cast<CSEditPage*>(page); edit && !edit->OnClose()) return false;
  m_TabFrame.RemovePage(page);
  page->Free(true);
  delete page;
  return true;
}

void CBrenvikDlg::OnEditPageChanged() {}

bool CBrenvikDlg::LoadProject(const wxString&) { return false; }

void CBrenvikDlg::CheckCrushFlags() {}

bool CBrenvikDlg::CreateWatcherIfNecessary() { return false; }

void CBrenvikDlg::OnEditPlugin() {}

void CBrenvikDlg::OnMaskPlugin() {}
