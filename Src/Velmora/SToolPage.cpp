/*
 * Fills a button panel with the editing tools and keeps it in step with the tool hosted by the
 * edit view. A button carries its tool's id, so a click message leads through ToolByID to
 * SelectTool, which swaps the view's object and then the checked button. Separately, the render
 * count triggers a posted refresh, and UpdateTools sets the document-dependent buttons when that
 * message is handled.
 */
#include "SToolPage.h"

#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "SEditPage.h"
#include "SEditView.h"
#include "ToolManagement.h"

namespace {
// The tools the grid shows, by cell; row 2 is left out on plug-in pages.
struct CELL {
  CTool* tool;
  int column, row;
};
std::vector<CELL> Grid() {
  CToolManagement& t = g_Tools;
  return {{&t.m_PolygonSelTool, 0, 0}, {&t.m_FreeSelTool, 1, 0},   {&t.m_RectSelTool, 2, 0},
          {&t.m_RoundSelTool, 3, 0},   {&t.m_ColorRangeTool, 4, 0}, {&t.m_FreePaintTool, 0, 1},
          {&t.m_CameraTool, 1, 1},     {&t.m_ShapeChangeTool, 2, 1}, {&t.m_RepairTool, 3, 1},
          {&t.m_RedeyeTool, 4, 1},
          {&t.m_CropTool, 0, 2},       {&t.m_FreeCropTool, 1, 2},   {&t.m_MoveTool, 2, 2},
          {&t.m_TransTool, 3, 2},      {&t.m_TextTool, 4, 2}};
}

// The registered tool with that id.
CTool* ToolByID(unsigned long long id) {
  for (CTool* tool : g_Tools.m_rgpTools) {
    if (tool->m_nID == id) return tool;
  }
  return nullptr;
}
}  // namespace

CSToolPage::~CSToolPage() = default;

bool CSToolPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  if (!m_imgNoTool.LoadFile(g_App.m_ImageRes.GetSkinPath(L"no.png"))) return false;
  if (!m_Panel.Create(this, nullptr, kPanelID, kPanelRect, 2)) return false;
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(&m_Panel);
  }
  m_Panel.SetBackground(0);
  const CTarnholtImage8& frame = g_App.m_ImageRes.m_imgRoundFrame;
  // Pixel (10, 10) exists only in an image at least 11 pixels wide and high; with a smaller frame
  // the panel keeps its own minimum.
  if (frame.m_nWidth > 10 && frame.m_nHeight > 10) m_Panel.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  if (!m_Panel.AddItem(kNoToolID, kNoToolRect, 1, nullptr, Str(L"notool"), &m_imgNoTool)) {
    return false;
  }
  m_Panel.EnableItem(kNoToolID, false);
  const CSEditPage* page = m_pView ? m_pView->GetEditPage() : nullptr;
  // Without a view or page this is false, so the third row is shown.
  const bool plugin = page && page->m_bPluginPage;
  for (const CELL& cell : Grid()) {
    if (cell.row == 2 && plugin) continue;
    if (!AddTool(cell.tool, cell.column, cell.row)) return false;
  }
  m_nRenderCount = 0;
  // The document-dependent buttons are right from the first frame, not only from the first poll.
  UpdateTools();
  return true;
}

bool CSToolPage::AddTool(CTool* tool, int column, int row) {
  if (!tool) return false;
  // Column 4, row 2 gives x 120, y 60, and ends at 150 by 90, the panel's full height; the no-tool
  // button starts to the right of it at x 160.
  const Rect cell(kButtonSide * column, kButtonSide * row, kButtonSide, kButtonSide);
  return m_Panel.AddItem(tool->m_nID, cell, 2, nullptr, tool->m_szName, tool->m_pIcon);
}

void CSToolPage::SelectTool(CTool* tool, bool bForce) {
  if (!m_pView) return;
  if (CPreviewObject* current = m_pView->GetObject()) {
    if (!bForce && current->InDisable()) return;
    // The hosted object need not be a tool, so its type is checked before the cast.
    if (current->GetToolType() >= CPreviewObject::kTool) static_cast<CTool*>(current)->OnLeaveTool();
  }
  m_pView->SetObject(tool);
  m_Panel.ResetCheck();
  if (tool) {
    if (!tool->OnEnterTool()) {
      // The refusing tool is already the view's object here, so this call runs its OnLeaveTool and
      // then hosts null. Forcing it gets past InDisable, and the null tool ends the recursion
      // after one step.
      SelectTool(nullptr, true);
      return;
    }
    m_Panel.CheckItem(tool->m_nID, true);
    g_App.WriteLog(wxString::Format("Tool %u", tool->m_nID));
  }
  m_Panel.EnableItem(kNoToolID, tool != nullptr);
  m_Panel.SetRedrawFlag();
  m_pView->UpdateInterface();
}

void CSToolPage::UpdateTools() {
  CBVDoc* doc = m_pView ? m_pView->GetDoc() : nullptr;
  if (!doc) return;
  bool single = false, floating = false;
  {
    // The document is locked only while the two flags are read; the panel is changed after the
    // lock is released.
    wxCriticalSectionLocker lock(doc->m_csDoc);
    single = doc->GetLayerCount() == 1;
    const wxSharedPtr<CBVLayer> layer = doc->GetCurLayer();
    floating = layer && layer->m_bFloat;
  }
  m_Panel.EnableItem(g_Tools.m_FreeCropTool.m_nID, single);
  m_Panel.EnableItem(g_Tools.m_MoveTool.m_nID, floating);
  m_Panel.EnableItem(g_Tools.m_TransTool.m_nID, floating);
}

bool CSToolPage::RenderBaseLayer(unsigned int tick) {
  // The count rises before the test, so the first post comes at render 30, the next at 60. The
  // buttons are not touched here, only when the message is processed.
  if (++m_nRenderCount % kRenderPeriod == 0) PostMessage(kRefreshMessage, kRenderPeriod, 0, this);
  return CSTabPage::RenderBaseLayer(tick);
}

bool CSToolPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == kRefreshMessage) {
    // A refresh that arrives once the page is hidden waits for nothing: its document may be
    // locked by the page's swap writer for as long as the write takes.
    if (IsVisible(true)) UpdateTools();
  } else if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    const unsigned long long id = pMes->wParam;
    if (id == kNoToolID) {
      SelectTool(nullptr);
    } else if (id == g_Tools.m_ColorRangeTool.m_nID) {
      // Its activation runs the dialog and refuses: the dialog was the whole tool.
      g_Tools.m_ColorRangeTool.OnEnterTool();
      // Unforced, so a hosted object that is InDisable stays in place.
      SelectTool(nullptr);
    } else if (CTool* tool = ToolByID(id)) {
      SelectTool(tool);
    }
  }
  // Messages handled above still go on to the base page.
  return CSTabPage::ProcessMessage(pMes);
}
