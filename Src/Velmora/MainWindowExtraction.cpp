// The main window's extractions and its exchange with a host editor's plug-in.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <utility>
#include <new>

#include "Application.h"
#include "BlueMaskPage.h"
#include "BrenvikDlg.h"
#include "InOutMaskPage.h"
#include "PSDWriter.h"
#include "PluginExchange.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"

namespace {

CMaskPage* MakeMaskPage(int mode) {
  if (mode == 0) return new (std::nothrow) CBlueMaskPage(Str(L"pageBluescreen"));
  if (mode != 1 && mode != 2) return nullptr;
  auto* const page = new (std::nothrow) CInOutMaskPage(Str(L"pageInout"));
  if (page) page->m_bStartWithStrokes = mode == 2;
  return page;
}
}  // namespace

bool CBrenvikDlg::MaskImage(CTarnholtImage16* image, int mode, CMaskPage::EndCallback callback,
                            const wchar_t* name, std::shared_ptr<void> sourceHold) {
  CMaskPage* const page = MakeMaskPage(mode);
  if (!page) return false;
  // A big photo is copied behind the page as it opens: the edit page it comes from keeps its
  // document meanwhile, whatever its swap does once the page has left it.
  auto* const owner = dynamic_cast<CSEditPage*>(m_TabFrame.GetCurPage());
  page->m_pSourceHold = sourceHold ? std::move(sourceHold) : owner ? owner->HoldDocument() : nullptr;
  bool created = page->PreCreate(image, callback) && m_TabFrame.AddPage(page) >= 0;
  if (!created) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    delete page;
    return false;
  }
  // A name that does not fit is no name: a path is never shortened.
  wchar_t* const target = page->m_Doc.m_szName;
  const size_t length = name ? std::wcslen(name) : 0;
  target[0] = 0;
  if (length < std::size(page->m_Doc.m_szName)) std::wmemcpy(target, name ? name : L"", length + 1);
  page->m_pOwnerPage = m_TabFrame.GetCurPage();
  m_TabFrame.SetCurPage(page, false);
  m_TabFrame.EnableSwitch(false);
  page->m_bAutoDelete = true;
  return true;
}

bool CBrenvikDlg::LoadPluginTemp(CTarnholtImage16* image) {
  int channels = 0;
  if (!LoadExchangeFile(m_strInputFile.utf8_string(), image, &channels)) return false;
  if (channels == 3 && (m_nMode == kModePluginChromaKey || m_nMode == kModePluginKeepDrop)) {
    m_bThreeChannelInput = true;
  }
  return true;
}

void CBrenvikDlg::OnEditPlugin() {
  CTarnholtImage16 image;
  if (!LoadPluginTemp(&image)) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  CBVDoc doc;
  if (doc.AddImageLayer(&image, Str(L"pluginLayer"), -1) <= 0) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  doc.SetCurLayer(0);
  const std::wstring path(m_strInputFile.wc_str());
  if (path.size() < std::size(doc.m_szFileName)) std::wmemcpy(doc.m_szFileName, path.c_str(), path.size() + 1);
  // The host keeps the picture it handed over: only an edit makes the page worth a question.
  if (CSEditPage* page = DevelopFile(path.c_str(), 1, &doc, 0)) page->MarkSaved();
}

void CBrenvikDlg::OnMaskPlugin() {
  // The page copies it as it opens, and holds it until then.
  auto image = std::make_shared<CTarnholtImage16>();
  if (!LoadPluginTemp(image.get())) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  MaskImage(image.get(), m_nMode - kModePluginChromaKey, &PluginMaskCallBack, nullptr, image);
}

bool CBrenvikDlg::SaveResultToPlugin(CTarnholtImage16* image) {
  if (!SaveExchangeFile(m_strInputFile.utf8_string(), image)) {
    g_App.WriteLog("The result could not be written to the exchange file");
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return false;
  }
  g_App.WriteLog("Result written to the exchange file");
  Close(true);
  return true;
}

void CBrenvikDlg::SaveResultToPSD(CTarnholtImage16* image) {
  const std::wstring path = std::wstring(m_strInputFile.wc_str()) + L".24bit.psd";
  CPSDLayerSave writer;
  if (!writer.Save(path.c_str(), image)) {
    g_App.WriteLog("The result could not be written to the PSD file");
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  g_App.WriteLog("Result written to the PSD file");
  Close(true);
}

bool PluginMaskCallBack(void* pPage) {
  auto* const wnd = dynamic_cast<CBrenvikDlg*>(g_pMainWindow);
  if (!wnd) return true;
  wnd->Raise();
  auto* const page = static_cast<CMaskPage*>(pPage);
  CTarnholtImage16* const image = page ? &page->m_Doc.m_Image : nullptr;
  const bool masked = image && image->m_pBuffer && !image->IsOpaque();
  if (!masked) {
    g_App.WriteLog("Nothing was masked: no result for the host");
    wnd->Close(true);
  } else if (wnd->m_bThreeChannelInput) {
    wnd->SaveResultToPSD(image);
  } else {
    wnd->SaveResultToPlugin(image);
  }
  return true;
}
