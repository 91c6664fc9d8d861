/*
 * Builds the panel of show modes, shared edit tools, history steps and task submission, and turns
 * its messages into calls on the mask page and its view. OnCreate fills the panel and hands the
 * tools to the page; afterwards ProcessMessage acts on an item and calls UpdateInterface, which
 * reads the state back from the view and the history instead of keeping a copy. The held source
 * button is remembered here. The item ids carry meaning: show modes and tools are found by
 * subtracting the first id of their run.
 */
#include "MaskToolPage.h"

#include "Application.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "GlobalData.h"
#include "MaskPage.h"
#include "SubmitTaskDlg.h"

// Copies the frame first and recolours the copy, so the shared icon stays black for the next
// colour. Only exact opaque black matches: a soft edge pixel such as (0, 0, 0, 200) keeps its own
// value.
bool MakeBackdropSwatch(const CTarnholtImage8* frame, CPixel8 colour, CTarnholtImage8* out) {
  if (!out->DuplicateFrom(frame)) {
    out->Free();
    return false;
  }
  for (uint32_t i = 0; i < out->m_nTotalPixel; ++i) {
    CPixel8& p = out->m_pBuffer[i];
    if (p == CPixel8(0, 0, 0, 255)) p = CPixel8(colour.r, colour.g, colour.b, 255);
  }
  return true;
}

CMaskToolPage::CMaskToolPage(const wchar_t* name) : CSTabPage(name) {}

CMaskToolPage::~CMaskToolPage() = default;

bool CMaskToolPage::OnCreate() {
  if (!CSTabPage::OnCreate() || !m_pPage) return false;
  // The tables below use frames 0 to 12, so a strip with fewer than 13 icons is refused here
  // before any of them is indexed.
  if (!m_Icons.Create(g_App.m_ImageRes.GetSkinPath(L"masktool.png"), kIconWidth) || m_Icons.Size() < 13) return false;
  if (!m_Panel.Create(this, nullptr, kPanelID, Rect(10, 10, 230, 110), 2)) return false;
  m_Panel.SetBackground(0);
  const CTarnholtImage8& frame = g_App.m_ImageRes.m_imgFrame;
  if (frame.m_nWidth > 10 && frame.m_nHeight > 10) m_Panel.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  const struct {
    unsigned int id;
    int x, y;
    uint8_t type;
    const wchar_t* tip;
    int frame;
  } items[] = {
      {kShowSource, 0, 0, 2, L"maskviewOrginal", 0},   {kShowSource + 1, 35, 0, 2, L"maskviewNormal", 1},
      {kShowSource + 2, 70, 0, 2, L"maskviewBW", 2},   {kShowSource + 3, 105, 0, 2, L"maskviewMask", 3},
      {kShowBackdrop, 140, 0, 2, L"maskviewColor", 4}, {kModifyTool, 0, 35, 2, L"maskPolygonTool", 5},
      {kPaintTool, 35, 35, 2, L"maskPaintTool", 6},    {kMatteTool, 70, 35, 2, L"maskMattingTool", 7},
      {kDesatTool, 105, 35, 2, L"maskDesatTool", 10},  {kFeatherTool, 140, 35, 2, L"maskFeatherTool", 11},
      {kUndo, 0, 70, 1, L"hisundo", 8},                {kRedo, 35, 70, 1, L"hisredo", 9},
      {kSubmitTask, 140, 70, 1, L"maskSubmitTask", 12},
  };
  for (const auto& item : items) {
    if (!m_Panel.AddItem(item.id, Rect(item.x, item.y, kItemSide, kItemSide), item.type, nullptr, Str(item.tip),
                         m_Icons[item.frame])) {
      return false;
    }
  }
  CMaskPage::LinkChild(this, &m_Panel);
  const struct {
    CMaskTool* tool;
    unsigned int id;
    int frame;
    const wchar_t* name;
  } tools[] = {{&m_ModifyTool, kModifyTool, 5, L"maskModify"},
               {&m_PaintTool, kPaintTool, 6, L"maskPaintTool"},
               {&m_MatteTool, kMatteTool, 7, L"maskMattingTool"},
               {&m_DesatTool, kDesatTool, 10, L"maskDesatTool"},
               {&m_FeatherTool, kFeatherTool, 11, L"maskFeatherTool"}};
  for (const auto& t : tools) {
    t.tool->m_pButtonHost = &m_Panel;
    t.tool->m_nButtonHostType = 2;
    if (!t.tool->Create(t.id, m_Icons[t.frame], Str(t.name))) return false;
    m_pPage->m_rgpTools.push_back(t.tool);
  }
  // The outline tool takes a drag as well as clicks; its hint says both.
  m_ModifyTool.m_strHint = Str(L"maskModifyHint");
  UpdateInterface();
  return true;
}

void CMaskToolPage::UpdateInterface() {
  if (!m_pPage || m_Icons.Size() <= kSwatchFrame) return;
  CMaskView& view = m_pPage->m_View;
  // All five are cleared first, so a change of mode leaves one check: mode 4 checks 3000 + 4, the
  // backdrop item, and a mode outside 1 to 4 checks none.
  for (unsigned int id = kShowSource; id <= kShowBackdrop; ++id) m_Panel.CheckItem(id, false);
  const int mode = view.GetShowMode();
  if (mode >= 1 && mode <= 4) m_Panel.CheckItem(kShowSource + unsigned(mode), true);
  // Lit only while the button is held and the view has the source at full weight; a source that a
  // tool fades in does not light it.
  m_Panel.CheckItem(kShowSource, m_bSourceHeld && view.GetOrgOpacity() == 256);

  CPixel8 backdrop;
  CColorSpace::PixelToSRGB8(&view.m_BkColor, &backdrop, 1);
  CTarnholtImage8 swatch;
  MakeBackdropSwatch(m_Icons[kSwatchFrame], backdrop, &swatch);
  m_Panel.SetItemIcon(kShowBackdrop, &swatch);

  m_Panel.EnableItem(kUndo, m_pPage->m_History.CanUndo());
  m_Panel.EnableItem(kRedo, m_pPage->m_History.CanRedo());
  // Once the mask has changed the apply button stays lit, even when undo brings it back.
  if (m_pPage->HaveModified()) {
    m_pPage->m_btnReturn.EnableButton(true);
    m_pPage->m_btnReturn.Check(true);
  }
  m_Panel.SetRedrawFlag();
}

void CMaskToolPage::SubmitTask() {
  CSubmitTaskDlg dialog;
  if (!dialog.Create(L"IDD_DLG_TASK", Rect())) return;
  // The photo as it came, not the mask being made of it.
  dialog.m_pImage = &m_pPage->m_Doc.m_OrgImage;
  dialog.m_pReportTo = this;
  dialog.DoModal();
}

bool CMaskToolPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (m_pPage) {
    CMaskView& view = m_pPage->m_View;
    const unsigned int id = unsigned(pMes->wParam);
    switch (pMes->nMsg) {
      case SPM_PANEL_ITEM_CLICKED:
        if (id == kShowSource) {
          // A click on the source item ends the hold that its press began.
          m_bSourceHeld = false;
          view.SetOrgOpacity(0);
        } else if (id > kShowSource && id <= kShowSource + 9) {
          view.SetShowMode(int(id - kShowSource));
        } else if (id == kUndo || id == kRedo) {
          m_pPage->StepHistory(id == kRedo);
        } else if (id == kSubmitTask) {
          SubmitTask();
        } else {
          CMaskTool* const tools[] = {&m_ModifyTool, &m_PaintTool, &m_MatteTool, &m_DesatTool, &m_FeatherTool};
          // The array follows the order of the ids: kMatteTool, 3022, less kModifyTool, 3020,
          // gives index 2, the matte tool. Another tool needs its place in both.
          if (id >= kModifyTool && id <= kFeatherTool) m_pPage->SelectTool(tools[id - kModifyTool]);
        }
        UpdateInterface();
        break;
      case SPM_PANEL_ITEM_DBLCLK:
        if (id == kShowBackdrop) {
          const CPixel16 picked = TarnholtPickAColor(view.m_BkColor);
          // A cancelled picker comes back transparent and changes nothing.
          if (picked.a != 0) {
            view.m_BkColor = CPixel16(picked.r, picked.g, picked.b, 65535);
            view.SetShowMode(CMaskView::MV_SM_COLOR);
            // CMaskView::OnCreate reads these three keys back, so the colour chosen here is the
            // backdrop of the next view; alpha is not stored, as it is 65535 in both places.
            g_Data.WriteProfileInt(L"Mask", L"BkColorR", picked.r, true);
            g_Data.WriteProfileInt(L"Mask", L"BkColorG", picked.g, true);
            g_Data.WriteProfileInt(L"Mask", L"BkColorB", picked.b, true);
            UpdateInterface();
          }
        }
        break;
      case SPM_TASK_OUTCOME:
        ShowTaskOutcome(*pMes);
        break;
      case SPM_PANEL_ITEM_PRESS:
        if (id == kShowSource) {
          m_bSourceHeld = pMes->lParam != 0;
          // A nonzero lParam shows the source at its full weight, 256, and zero takes it away
          // again.
          view.SetOrgOpacity(m_bSourceHeld ? 256 : 0);
          UpdateInterface();
        }
        break;
      default:
        break;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}
