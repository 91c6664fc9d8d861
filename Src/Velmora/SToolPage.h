#pragma once
// The tool frame of an edit page: a grid of 30-pixel buttons, one per editing tool of g_Tools,
// and the no-tool button. A click hosts the tool in the page's edit view; SelectTool is how the
// page, the view, the main window and the tools change or drop the hosted tool. The buttons of
// the tools that depend on the document (free crop, move, free transform) follow it by polling:
// every 30th render the page posts itself a refresh.
#include <atomic>

#include "PanelSprite.h"
#include "STabFrame.h"
#include "TarnholtImage.h"
#include "Tool.h"

class CSEditView;

class CSToolPage : public CSTabPage {
 public:
  static constexpr unsigned int kPanelID = 1, kNoToolID = 99999;
  // The refresh the page posts itself; wParam the render count between two.
  static constexpr unsigned int kRefreshMessage = 101;
  static constexpr unsigned int kRenderPeriod = 30;
  static constexpr int kButtonSide = 30;
  static constexpr Rect kPanelRect{0, 0, 200, 90}, kNoToolRect{160, 30, 30, 30};

  CSToolPage() : CSTabPage(L"") {}
  ~CSToolPage() override;

  // The button panel, the no-tool button (disabled) and the tool buttons; the third row
  // (crop, free crop, move, free transform, text) only on a page that is not a plug-in
  // page. False at the first failure.
  bool OnCreate() override;
  // The tool's check button at (column, row) of the grid: its id, name as tip and icon.
  bool AddTool(CTool* tool, int column, int row);
  // Leaves the hosted object and hosts tool (null: none). An object that is InDisable refuses
  // to be left unless bForce: swapping out and closing the page must not leave a tool on a
  // freed document. A tool whose OnEnterTool refuses is left again at once, and no button
  // stays checked.
  void SelectTool(CTool* tool, bool bForce = false);
  // Free crop only for a one-layer document; move and free transform only on a floating
  // current layer.
  void UpdateTools();
  // Render thread: counts renders and posts the refresh every kRenderPeriod-th.
  bool RenderBaseLayer(unsigned int tick) override;
  // Button clicks and the refresh.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  CSEditView* m_pView = nullptr;  // set by the page before creation
  CPanelSprite m_Panel;
  CTarnholtImage8 m_imgNoTool;  // "no.png"
  std::atomic<unsigned int> m_nRenderCount{0};
};
