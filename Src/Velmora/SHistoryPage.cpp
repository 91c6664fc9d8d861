#include "SHistoryPage.h"

#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "BatchDlg.h"
#include "DialogSprite.h"
#include "MakeBatchDlg.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "Tool.h"
#include "ToolManagement.h"
#include "WideString.h"

namespace {
constexpr int kButtonSide = 30;
// Where a row's label starts, right of its indentation.
constexpr int kTextIndent = 20;
}  // namespace

// ---- The list

int CSHistoryList::AddBoldItem(const wchar_t* text) {
  auto* node = new CTreeNode;
  node->m_strName = text;
  // Rendered here, so the table keeps this bold bitmap rather than making a plain one.
  g_App.m_ImageRes.StringToBitmap(node->m_strName.c_str(), &node->m_bmpName, nullptr, 0, 0, nullptr, true);
  {
    CSpriteLock lock(this);
    m_Root.m_rgpChildren.push_back(node);
  }
  if (m_pRoot) {
    UpdateTable();
  } else {
    SetRoot(&m_Root);
  }
  return int(m_Root.m_rgpChildren.size()) - 1;
}

bool CSHistoryList::DrawItem(int nRow) {
  const CTarnholtImage8& name = m_rgItems[size_t(nRow)].pNode->m_bmpName;
  if (!name.m_pBuffer) return false;
  const int y = GetItemYPos(nRow);
  const int h = int(m_BmpBase.m_nHeight);
  const int top = y + (m_nItemHeight - int(name.m_nHeight)) / 2;
  if (top >= h) return true;
  if (top + int(name.m_nHeight) <= 0) return false;
  // The steps after the current one are the ones a redo would bring back.
  const bool bLater = m_nCurSel >= 0 && nRow > m_nCurSel;
  const int grey = g_App.m_Skin.m_Palette[bLater ? 2 : 0].GetGray2();
  const int x = m_rgItems[size_t(nRow)].nLevel * kIndent + kTextIndent;
  TREE_ITEM_FLAT& row = m_rgItems[size_t(nRow)];
  row.nIconX = row.nExpanderX = row.nTextX = x;
  row.nTextY = std::max(top, 0);
  row.bIcon = row.bExpander = false;
  g_App.m_ImageRes.BlendText(&m_BmpBase, &name, x, top, CPixel8(uint8_t(grey), uint8_t(grey), uint8_t(grey), 255),
                             Rect(0, 0, int(m_BmpBase.m_nWidth), h));
  return false;
}

// ---- The page

bool CSHistoryPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  m_icons.Free();
  if (!m_icons.Create(res.GetSkinPath(L"history.png"), kIconFrame) || m_icons.Size() < 3) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  if (!m_list.Create(this, nullptr, kListID, Rect(kStripWidth, 0, std::max(w - kStripWidth, 1), h), 2)) return false;
  m_rgpChild.push_back(&m_list);
  if (!m_panel.Create(this, nullptr, kStripID, Rect(0, 0, kStripWidth, h), 2)) return false;
  m_panel.SetBackground(0);
  CTarnholtImage8 frame;
  if (res.LoadIcon(L"roundframe.png", &frame) && frame.m_nWidth > 10 && frame.m_nHeight > 10)
    m_panel.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  const struct {
    unsigned int id;
    const wchar_t* tip;
  } kButtons[] = {{kUndoButton, Str(L"hisundo")}, {kRedoButton, Str(L"hisredo")},
                  {kBatchButton, Str(L"dlgMakeBatch")}};
  for (int i = 0; i < 3; ++i) {
    if (!m_panel.AddItem(kButtons[i].id, Rect(0, i * kButtonSide, kButtonSide, kButtonSide), 1, L"", kButtons[i].tip,
                         m_icons[i])) {
      return false;
    }
  }
  m_rgpChild.push_back(&m_panel);
  UpdateList();
  return true;
}

void CSHistoryPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  m_list.MoveSprite(Rect(kStripWidth, 0, std::max(cx - kStripWidth, 1), cy));
  m_panel.MoveSprite(Rect(0, 0, kStripWidth, cy));
  SetRedrawFlag();
}

void CSHistoryPage::UpdateList() {
  if (!m_pHistory || !m_list.GetTopWnd()) return;
  m_list.ResetContents();
  bool bAutomation = false;
  for (const HIS_HEAD& step : m_pHistory->m_rgSteps) {
    m_list.AddBoldItem(step.Label().c_str());
    bAutomation = bAutomation || step.bAutomation;
  }
  m_list.SelectItem(m_pHistory->m_nCurStep, true, false);
  m_panel.EnableItem(kBatchButton, bAutomation);
}

void CSHistoryPage::StepsDropped(int nFirst) {
  if (m_pEditPage) m_pEditPage->OnHistoryStepsDropped(nFirst);
}

void CSHistoryPage::OldestStepsDropped(int nCount) {
  if (m_pEditPage) m_pEditPage->OnHistoryOldestDropped(nCount);
}

void CSHistoryPage::ChangeNotRecorded() {
  if (m_pEditPage) m_pEditPage->OnChangeNotRecorded();
}

void CSHistoryPage::ResetTool() {
  if (m_pEditPage) m_pEditPage->m_ToolPage.SelectTool(nullptr);
}

bool CSHistoryPage::IsToolsHistory(int i) {
  if (i < 0 || !m_pHistory || size_t(i) >= m_pHistory->m_rgSteps.size() || !m_pEditPage) return false;
  auto* tool = dynamic_cast<CTool*>(m_pEditPage->m_View.GetObject());
  // The text tool never stays: the text it types lives in a layer the step may replace.
  return tool && tool != &g_Tools.m_TextTool && tool->GetToolType() >= CPreviewObject::kTool &&
         tool->m_nID == m_pHistory->m_rgSteps[size_t(i)].nKind;
}

bool CSHistoryPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && m_pHistory) {
    const int current = m_pHistory->m_nCurStep;
    if (pMes->nMsg == SPM_TREE_SELCHANGE) {
      const int row = m_list.GetCurSelIndex();
      if (row >= 0 && row != current) {
        // As with the buttons, the tool is put down first; a step that records ends the choice,
        // as the rows have changed under it.
        const uint64_t recorded = m_pHistory->m_nStepsRecorded;
        if (!IsToolsHistory(row)) ResetTool();
        if (m_pHistory->m_nStepsRecorded == recorded) m_pHistory->Restore(row, true);
      }
    } else if (pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
      // The tool is put down before the document moves: what it edits (a text being typed)
      // may be a layer the step takes out. A step that putting it down recorded is the one
      // the next press takes back, as with the key.
      const uint64_t recorded = m_pHistory->m_nStepsRecorded;
      ResetTool();
      const bool moved = m_pHistory->m_nStepsRecorded != recorded;
      const int now = m_pHistory->m_nCurStep;
      switch (pMes->wParam) {
        case kUndoButton:
          if (!moved && now > 0) m_pHistory->Restore(now - 1, true);
          break;
        case kRedoButton:
          if (!moved && now + 1 < int(m_pHistory->m_rgSteps.size())) m_pHistory->Restore(now + 1, true);
          break;
        case kBatchButton:
          OnMakingBatch();
          break;
        default: break;
      }
    }
  }
  return CMessageSprite::ProcessMessage(pMes);
}

// ---- Batch from history

bool CSHistoryPage::OnSetAmbientImageSize(HIS_HEAD* step) { return AskImageSizeType(step) == CDialogSprite::kIdOK; }

void CSHistoryPage::OnMakingBatch() {
  if (!m_pHistory || !m_pDoc) return;
  CMakeBatchDlg recorder;
  if (!recorder.Create(L"IDD_DLG_MAKEBATCH", Rect())) return;
  bool bWarn = false;
  for (const HIS_HEAD& step : m_pHistory->m_rgSteps) {
    if (!step.bAutomation) {
      bWarn = bWarn || !recorder.m_rgSteps.empty();
      continue;
    }
    // A step claiming bytes it does not hold is left out; they are never read.
    if (!CMakeBatchDlg::StepParam(step)) continue;
    recorder.m_rgSteps.push_back(step);
    if (step.nKind == 12 && !OnSetAmbientImageSize(&recorder.m_rgSteps.back())) return;
  }
  if (recorder.m_rgSteps.empty()) {
    ShowOkBox(Str(L"NoAutomation"), MessageIcon::Notice);
    return;
  }
  if (bWarn && TarnholtMessageBox(Str(L"NoAutomationwarning"), MessageIcon::Question, MessageButtons::YesNo) !=
                   CDialogSprite::kIdYes) {
    return;
  }
  if (recorder.DoModal() != CDialogSprite::kIdOK) return;

  CBatchDlg batch;
  batch.m_Steps = recorder.CreateScheme();
  if (!batch.m_Steps) return;
  CTarnholtImage16 flat;
  if (!m_pDoc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535, 65535))) return;
  const std::wstring path = m_pDoc->m_szFileName;
  // An unnamed document has nowhere to be saved: the batch only runs over the photos added.
  if (!path.empty()) {
    const size_t slash = path.find_last_of(L'/');
    if (slash != std::wstring::npos) batch.m_strSavePath = path.substr(0, slash + 1).c_str();
    BATCH_FILE current;
    sscpy(current.m_szName, std::size(current.m_szName), Str(L"CurrentPhoto"));
    std::wmemcpy(current.m_szPath, m_pDoc->m_szFileName, std::size(current.m_szPath));
    current.m_pImage = &flat;
    current.m_bProcessed = true;
    batch.m_rgFiles.push_back(std::move(current));
  }
  if (!batch.Create(L"IDD_DLG_BATCH", Rect())) return;
  batch.DoModal();
}
