#include "InstantFilterDlg.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <set>
#include <system_error>

#include <wx/utils.h>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "HelpLoaderThread.h"
#include "ImageSize.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SchemeFolders.h"
#include "WideString.h"

namespace {
using NODES = std::vector<std::unique_ptr<CAutoSchemeSteps>>;
constexpr int kWholeDocumentStep = 255;

// The entries of one folder appended to nodes, each name at most once over the folders read
// into seen. Hidden names, names that are not UTF-8, paths that do not fit, links and anything
// but regular files and folders are left out unopened; a scheme file that does not read whole
// is left out with a log line. False, with nothing added, when the folder cannot be read.
bool ReadSchemeFolder(const std::wstring& folder, std::set<std::string>& seen, NODES& nodes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(WideToUtf8(folder), ec);
  if (ec) return false;
  const std::string extension = WideToUtf8(SCHEME_EXTENSION);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    const std::wstring wideName = Utf8ToWide(name);
    if (WideToUtf8(wideName) != name) continue;
    std::error_code typeError;
    const fs::file_type type = it->symlink_status(typeError).type();
    const bool bFolder = type == fs::file_type::directory;
    const bool bScheme = type == fs::file_type::regular && name.size() > extension.size() &&
                         name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    if (!bFolder && !bScheme) continue;
    const std::wstring path = folder + wideName + (bFolder ? L"/" : L"");
    if (path.size() >= CInstantFilterDlg::kPathChars || seen.count(name)) continue;
    auto node = std::make_unique<CAutoSchemeSteps>();
    if (bFolder) {
      node->m_bFolder = true;
      CutCopy(node->m_szName, wideName.c_str());
      CopyPath(node->m_szPath, path);
    } else {
      std::string problem;
      if (!node->Load(path.c_str(), &problem) || !problem.empty()) {
        HookWriteLog(Utf8ToWide("Scheme not listed: " + WideToUtf8(path) + " (" + problem + ")").c_str());
        continue;
      }
    }
    seen.insert(name);
    nodes.push_back(std::move(node));
  }
  return true;
}
}  // namespace

std::wstring ParentSchemeFolder(const std::wstring& folder) {
  size_t end = folder.size();
  if (end > 0 && folder[end - 1] == L'/') --end;
  if (end == 0) return folder;
  const size_t slash = folder.rfind(L'/', end - 1);
  return slash == std::wstring::npos ? folder : folder.substr(0, slash + 1);
}

std::vector<unsigned char> NestedSchemeBlock(const std::wstring& path) {
  std::vector<unsigned char> block((path.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(block.data(), path.c_str(), path.size() * sizeof(wchar_t));
  return block;
}

// ---- Opening and closing

bool CInstantFilterDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_amount = SetUpSlider(kAmountID, 1, 100, 100);
  CDialogControl* rule = GetDlgItem(kRuleID);
  if (!m_amount || !rule) return false;
  m_pLayerImage = m_pDst;
  m_rectList = Rect(kListMargin, rule->m_rectInParent.GetBottom() + kListMargin,
                    m_sizeOrg.width - 2 * kListMargin,
                    m_rectInParent.height - kListBottomGap - rule->m_rectInParent.GetBottom() - kListMargin);
  if (!m_list.Create(this, nullptr, kListID, Rect(0, 0, 100, 100), 2)) return false;
  m_rgpChild.push_back(&m_list);
  m_list.DisablePosAnimation();
  m_list.DisableMultipleSelection();

  m_rgRoots = SchemeFolders(g_App.m_szAppPath);
  if (!CopyPath(m_szCurFolder, m_rgRoots.front())) return false;
  m_szChosenPath[0] = m_szChosenName[0] = 0;
  if (!PrepareBitmaps()) return false;
  UpdateList();
  m_list.MoveSprite(m_rectList);
  return true;
}

bool CInstantFilterDlg::PrepareBitmaps() {
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!m_imgFolder.LoadFile(res.GetSkinPath(L"folderthumb.png"))) return false;
  if (!m_imgScheme.LoadFile(res.GetSkinPath(L"unknownthumb.png"))) return false;
  int w = int(m_imgOrg.m_nWidth), h = int(m_imgOrg.m_nHeight);
  if (w <= 0 || h <= 0) return false;
  // A very long, thin layer keeps at least one pixel across.
  if (w > h) {
    h = std::max(h * kThumbSourceSide / w, 1);
    w = kThumbSourceSide;
  } else {
    w = std::max(w * kThumbSourceSide / h, 1);
    h = kThumbSourceSide;
  }
  CImageSize sizer;
  return sizer.BilinearResize(&m_imgOrg, &m_imgThumbSource, w, h);
}

void CInstantFilterDlg::FreeNodes() { m_rgNodes.clear(); }

void CInstantFilterDlg::Free(bool bFlag) {
  FreeNodes();
  m_chosen.Free();
  CFilterDialog::Free(bFlag);
}

// ---- The list

bool CInstantFilterDlg::AtSchemeRoot() const {
  return std::find(m_rgRoots.begin(), m_rgRoots.end(), std::wstring(m_szCurFolder)) != m_rgRoots.end();
}

int CInstantFilterDlg::CompareNode(const CAutoSchemeSteps& a, const CAutoSchemeSteps& b) {
  if (a.m_bFolder != b.m_bFolder) return a.m_bFolder ? -1 : 1;
  if (const int c = wcscasecmp(a.m_szName, b.m_szName)) return c;
  return std::wcscmp(a.m_szName, b.m_szName);
}

bool CInstantFilterDlg::UpdateList() {
  NODES nodes;
  std::set<std::string> seen;
  const bool bRoot = AtSchemeRoot();
  bool bRead = false;
  if (bRoot) {
    // The user's folder first: its entries hide the shipped ones of the same name.
    for (const std::wstring& root : m_rgRoots) bRead = ReadSchemeFolder(root, seen, nodes) || bRead;
  } else {
    bRead = ReadSchemeFolder(m_szCurFolder, seen, nodes);
  }
  if (!bRead) return false;
  if (!bRoot) {
    auto up = std::make_unique<CAutoSchemeSteps>();
    up->m_bFolder = true;
    std::wcscpy(up->m_szName, L"..");
    CopyPath(up->m_szPath, ParentSchemeFolder(m_szCurFolder));
    nodes.push_back(std::move(up));
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const auto& a, const auto& b) { return CompareNode(*a, *b) < 0; });

  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  m_list.ResetList();
  FreeNodes();
  for (std::unique_ptr<CAutoSchemeSteps>& node : nodes) {
    const int i = m_list.AddItem(node->m_szName, nullptr, 0);
    if (i < 0) continue;
    {
      CSpriteLock lock(&m_list);
      m_list.GetItem(i)->m_pDefaultBmp = node->m_bFolder ? &m_imgFolder : &m_imgScheme;
    }
    m_rgNodes.push_back(std::move(node));
  }
  for (int i = 0; i < int(m_rgNodes.size()); ++i) {
    CTarnholtImage8 thumb;
    if (m_rgNodes[size_t(i)]->m_bFolder || !PrepareThumb(i, &thumb)) continue;
    CListItem* item = m_list.GetItem(i);
    // The render thread draws the item, and reads its picture under the loaders' locks.
    CSpriteLock lock(&m_list);
    CHelpLoaderLocks loaders;
    item->m_bmp.Swap(thumb);
    item->m_bmpCache.Free();
    item->m_bRedraw = true;
  }
  m_list.SetShowMode(CListSprite::kThumbs);
  return true;
}

bool CInstantFilterDlg::PrepareThumb(int nIndex, CTarnholtImage8* out) {
  if (nIndex < 0 || size_t(nIndex) >= m_rgNodes.size() || m_rgNodes[size_t(nIndex)]->m_bFolder) return false;
  CAutomationScheme runner;
  runner.m_nOpacity = 100;
  runner.m_bSkipResize = true;
  CTarnholtImage16 result;
  // Outside the thread's job the run posts no progress to any sprite.
  return runner.RunSynchronously(&m_imgThumbSource, &result, m_rgNodes[size_t(nIndex)].get()) &&
         result.To8Bit(out, 1);
}

void CInstantFilterDlg::OnChangeFolder(const wchar_t* folder) {
  const std::wstring previous = m_szCurFolder;
  if (!folder || !CopyPath(m_szCurFolder, std::wstring(folder)) || !UpdateList()) CopyPath(m_szCurFolder, previous);
}

// ---- Messages, preview and OK

bool CInstantFilterDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    const bool bEntry = pMes->pSender == &m_list && pMes->wParam < m_rgNodes.size();
    switch (pMes->nMsg) {
      case SPM_LIST_ACTIVATE:
        if (!bEntry) break;
        if (m_rgNodes[pMes->wParam]->m_bFolder) {
          // The path is copied before the entries are rebuilt.
          OnChangeFolder(std::wstring(m_rgNodes[pMes->wParam]->m_szPath).c_str());
        } else {
          OnPreviewItem(int(pMes->wParam));
        }
        break;
      case SPM_LIST_SELCHANGE:
        if (bEntry && !m_rgNodes[pMes->wParam]->m_bFolder) OnPreviewItem(int(pMes->wParam));
        break;
      case SPM_VALUE_CHANGED:
        if (pMes->pSender == m_amount) Preview();
        break;
      default:
        break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CInstantFilterDlg::OnPreviewItem(int) { Preview(); }

void CInstantFilterDlg::OnPreview() {
  const int index = m_list.GetFirstSel();
  if (index < 0 || size_t(index) >= m_rgNodes.size() || m_rgNodes[size_t(index)]->m_bFolder) return;
  const CAutoSchemeSteps& node = *m_rgNodes[size_t(index)];
  m_chosen.Free();
  m_chosen.m_bFolder = false;
  // The steps are shared: the entry may go with the next folder change while they run.
  m_chosen.m_rgSteps = node.m_rgSteps;
  CopyPath(m_szChosenPath, std::wstring(node.m_szPath));
  CutCopy(m_szChosenName, node.m_szName);
  m_runner.m_nOpacity = int(m_amount->GetValue());
  // Preview runs only on an idle thread, so the target can change here.
  const bool bChangesSize = CAutomationScheme::ChangesSize(m_chosen);
  if (bChangesSize != m_bChangesSize) {
    m_bChangesSize = bChangesSize;
    if (m_bChangesSize) {
      // A layer of another size than the canvas would break the document: the layer shows
      // its working copy again, and the result goes to the dialog's own picture.
      RestoreTarget();
      if (m_pDoc) m_pDoc->SetContentChangedFlag();
      m_pDst = &m_imgSized;
      m_viewAfter.SetBitmap(m_pDst, Str(L"viewAfter"), true);
      if (m_nViewMode == VIEW_IN_PLACE) SetViewMode(VIEW_AFTER);
    } else {
      TargetTheLayer();
    }
  }
  RunPreview(&m_runner, &m_chosen);
}

void CInstantFilterDlg::TargetTheLayer() {
  m_pDst = m_pLayerImage;
  m_viewAfter.SetBitmap(m_pDst, Str(L"viewAfter"), true);
}

void CInstantFilterDlg::OnStepEnd(int nRequestID, int nResult) {
  // Asked before the base, whose end of this run may start the next.
  const bool bSized = m_bChangesSize && nRequestID == 0 && nResult == 1 && !IsSuperseded();
  CFilterDialog::OnStepEnd(nRequestID, nResult);
  // Fitted again: the size is the scheme's.
  if (bSized) m_viewAfter.SetBitmap(&m_imgSized, Str(L"viewAfter"), true);
  if (m_bChangesSize) EnableControl(kApplyId, false);
}

void CInstantFilterDlg::OnApply() {
  if (!m_bChangesSize) CFilterDialog::OnApply();
}

void CInstantFilterDlg::OnCancel() {
  // The base stops the preview before it puts the layer back; the dialog's picture outlives it.
  m_bChangesSize = false;
  TargetTheLayer();
  CFilterDialog::OnCancel();
}

void CInstantFilterDlg::OnOK() {
  if (!m_szChosenPath[0]) return;
  if (m_bChangesSize && m_pDoc) {
    FinishRuns();
    // Built on a copy and swapped in whole, with the layers' ids, which the history finds its
    // layers by.
    CBVDoc changed;
    bool bDone;
    {
      wxBusyCursor wait;
      bDone = changed.DuplicateFrom(m_pDoc) && CAutomationScheme::RunOnDocument(m_chosen, &changed) &&
              changed.m_rgpLayers.size() == m_pDoc->m_rgpLayers.size() && changed.GetCurImage();
    }
    if (!bDone) {
      ShowOkBox(Str(L"algorithmerror"), MessageIcon::Error);
      return;
    }
    for (size_t i = 0; i < changed.m_rgpLayers.size(); ++i)
      changed.m_rgpLayers[i]->m_nLayerID = m_pDoc->m_rgpLayers[i]->m_nLayerID;
    {
      // The after view shows the dialog's picture meanwhile, never the layers that go.
      CRenderLock render(m_pTopWnd);
      m_pDoc->MoveFrom(&changed);
    }
    m_pLayerImage = m_pDoc->GetCurImage();
    TargetTheLayer();
  }
  CFilterDialog::OnOK();
}

void CInstantFilterDlg::RecordHistoryStep() {
  if (!m_bRecordHistory || !m_pHistory || !m_szChosenPath[0]) return;
  std::vector<unsigned char> block = NestedSchemeBlock(m_szChosenPath);
  if (m_bChangesSize) {
    // The whole document at full amount: a replay gives it again unless an Apply came first.
    m_pHistory->Backup(kWholeDocumentStep, -1, m_szChosenName, !m_bApplied, CAutoSchemeSteps::KIND_NESTED,
                       block.data(), int(block.size()));
    return;
  }
  // A replay runs the scheme at full amount, so a blended result cannot be replayed.
  const bool bAutomation = IsAutomatable() && m_runner.m_nOpacity >= 100;
  m_pHistory->Backup(12, -1, m_szChosenName, bAutomation, CAutoSchemeSteps::KIND_NESTED, block.data(),
                     int(block.size()));
}
