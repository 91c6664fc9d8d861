#pragma once
// The edit view as a tool sees it, without a display: a fake view on the fake window that hosts
// one CPreviewObject and drives it exactly as the edit view does, with a recording undo history
// and a fake tool page. Tool tests install a tool through SelectTool and feed the window mouse
// and key events (ToolHarness.h has the fixture that does so). The contract it carries out:
//
// Installing (SetObject): the object becomes the overlay's draw interface and gets
// m_pEditView; the previous tool's panel stops being a child of the view; the overlay (103) and
// the drawn cursor (104) show while an object is installed. Only a registered tool
// (g_Tools.IsTool) with a panel gets its panel made a child of the view at
// (kPanelX, 0, kPanelWidth x 40); any other object gets no panel and no messages.
//
// Tool points: client points less GetRectShow()'s top-left corner. ScreenToLogic and
// LogicToScreen of the object go through ClientToImage / ImageToClient below: the image pixel
// m_ptSrcOrigin sits at the show rectangle's corner and m_dRatio view pixels make one image
// pixel, rounded to the nearest, never clamped.
//
// Mouse: a left press, a left release and moves reach the object only while Space is not held
// and either the object holds the capture (m_bCapture) or no child sprite (the panel) lies
// under the pointer; right presses and releases (OnButtonDown/Up(false, ...)) and left double
// clicks (OnDbClick(true, ...), answer unused) under the same rule without the Space test. A
// forwarded left press sets the left-button flag and the previous point; a release, and a move
// that reports the left button up, clear the flag; each forwarded move passes (event, flag,
// previous, current) and then makes current the previous point. A true answer ends the event;
// otherwise the view handles it itself (counted in m_nOwnMouse; a left drag with Space held
// pans, counted in m_nPans) and passes it to the child under the pointer. While the object
// holds the capture or no child is under the pointer, the cursor is the object's business.
//
// Keys: Shift and Control, down or up, call OnKeyStateChanged. Escape deselects through the
// tool page and goes no further. Other codes below 32, Delete, End, Home, the arrows (312 to
// 317) and Insert (322) call OnChar(code, true); typed characters above 31 call
// OnChar(code, false), except Space and Delete, which come as keys. An unhandled Delete (no
// object, or false) posts menu command 16009 to the view. Space never reaches OnChar; its
// press and release update the cursor (m_nSpaceCursorUpdates).
//
// Capture loss calls OnLossCapture.
//
// Messages, only for a registered tool: those whose sender is the tool's panel or a
// descendant of it, and SPM_ALGORITHM_PROGRESS without a sender, go to the tool's
// ProcessMessage and then to the view's base handling. SPM_MENU_COMMAND goes to the tool
// unless the view handles the command itself (1 to 10 zoom, 16001 to 16010 the selection
// operations, 22004 copy; recorded in m_rgViewCommands).
//
// Drawing: RenderOverlay clears the overlay, which covers the show rectangle, and has the object
// draw into it, as the render thread does.
//
// SelectTool (the tool page's sequence): an installed object that is InDisable stays and the
// call ends; otherwise an installed tool (GetToolType from 10000) gets OnLeaveTool. The new
// tool is installed, every tool button unchecked; a tool whose OnEnterTool refuses is
// deselected at once (and so gets OnLeaveTool), else its button (item id = tool id) is checked.
// The deselect button (99999) is enabled exactly while a tool is installed.
#include <string>
#include <vector>

#include "BVDoc.h"
#include "MessageSprite.h"
#include "OverlaySprite.h"
#include "PanelSprite.h"
#include "Tool.h"
#include "ToolServices.h"

class CFakeEditView;

// One Backup call as the history received it.
struct BACKUP_RECORD {
  int nType = 0;
  int nLayer = 0;
  std::wstring label;
  bool bAutomation = false;
  unsigned short nKind = 0;
  Rect rect;  // the layer rectangle of a type-13 step; empty for the others
};

// The undo history of the page: it starts with the opening step "hisopen" as step 0. Backup
// cuts the redo tail and appends; Restore moves the current step.
class CRecordingHistory {
 public:
  bool Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
              const unsigned char* param);
  bool Restore(int index, bool bSkipCurrent);
  bool RestoreTop();

  std::vector<BACKUP_RECORD> m_rgSteps{BACKUP_RECORD{255, -1, L"hisopen", false, 0, Rect()}};
  int m_nCurStep = 0;
  // Every Backup call in order, those of cut steps included.
  std::vector<BACKUP_RECORD> m_rgBackups;
  // Every Restore call's index, and the number of RestoreTop calls.
  std::vector<int> m_rgRestores;
  int m_nRestoreTops = 0;
};

// The tool page: a panel with the tools' buttons at their cells (item id = tool id; the red-eye tool
// has none) and the deselect button.
class CFakeToolPage {
 public:
  static constexpr unsigned int kDeselectButton = 99999;

  bool Create(CRenderWindow* wnd, CFakeEditView* view);
  void SelectTool(CTool* tool);
  bool IsChecked(unsigned int id) const;
  bool IsDeselectEnabled() const;

  CPanelSprite m_Panel;
  // How often the view was told to place its selection-operations panel again.
  int m_nSelectionPanelUpdates = 0;

 private:
  CFakeEditView* m_pView = nullptr;
};

class CFakeEditView : public CMessageSprite, public IToolServices {
 public:
  static constexpr unsigned int kOverlayID = 103, kCursorID = 104;
  static constexpr int kPanelX = 300, kPanelWidth = 400;
  static constexpr unsigned int kDeleteCommand = 16009;

  ~CFakeEditView() override;

  // A top-level sprite of the window at rect, its picture shown at show (client coordinates).
  bool Create(CRenderWindow* wnd, Rect rect, Rect show);
  void SetObject(CPreviewObject* object);
  CPreviewObject* GetObject() const { return m_pObject; }
  // Moves the show rectangle, and the overlay with it.
  void SetRectShow(Rect show);
  // The overlay as the next frame draws it: cleared, then drawn by the object.
  const CTarnholtImage8& RenderOverlay();
  // Whether the sprite is a child of the view.
  bool HasChild(const CSprite* sprite) const;
  // True for the commands the view handles itself.
  static bool IsViewCommand(unsigned long long id);

  // ---- The input the window hands the view.
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnKeyDown(KeyEvent& event) override;
  void OnKeyUp(KeyEvent& event) override;
  void OnChar(KeyEvent& event) override;
  void OnLossMouseCapture() override;
  bool AcceptFocus() override { return true; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // ---- IToolServices.
  CMessageSprite* GetViewSprite() override { return this; }
  CBVDoc* GetDoc() override { return m_pDoc; }
  bool PtInScrollBar(Point pt) override;
  void ClearSelection() override;
  void SetWheelZoomLock(bool lock) override { m_bWheelZoomLock = lock; }
  void TryMoveViewByOutsidePoint(Point pt) override { m_rgOutsidePoints.push_back(pt); }
  void UpdateTaskbarMenu() override { ++m_nTaskbarMenuUpdates; }
  void UpdateView() override { ++m_nViewUpdates; }
  double GetRatio() const override { return m_dRatio; }
  Rect GetRectShow() const override { return m_rectShow; }
  bool FindBestFit() override;
  void CaptureMouseForObject(bool capture) override;
  void RedrawOverlay() override;
  Point ClientToImage(Point client) const override;
  Point ImageToClient(Point image) const override;
  bool Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
              const unsigned char* param, int size) override;
  bool Restore(int index, bool bSkipCurrent) override { return m_History.Restore(index, bSkipCurrent); }
  bool RestoreTop() override { return m_History.RestoreTop(); }
  int GetCurStep() const override { return m_History.m_nCurStep; }
  void SelectTool(CTool* tool) override { m_ToolPage.SelectTool(tool); }

  // What the tests set.
  CBVDoc m_Doc;
  CBVDoc* m_pDoc = &m_Doc;  // null: a view without a document
  double m_dRatio = 1.0;
  Point m_ptSrcOrigin;            // the image pixel at the show rectangle's corner
  std::vector<Rect> m_rgScrollBars;  // client rectangles of the visible scroll bars

  // What the view recorded.
  CRecordingHistory m_History;
  CFakeToolPage m_ToolPage;
  CSOverlay m_Overlay;
  CCursorSprite m_Cursor;
  bool m_bWheelZoomLock = false;
  std::vector<Point> m_rgOutsidePoints;
  std::vector<unsigned long long> m_rgViewCommands;
  int m_nTaskbarMenuUpdates = 0, m_nViewUpdates = 0, m_nBestFits = 0, m_nOverlayRedraws = 0;
  int m_nSelectionsCleared = 0;
  int m_nOwnMouse = 0, m_nPans = 0, m_nSpaceCursorUpdates = 0;
  bool m_bLButton = false;
  Point m_ptPrev;

 private:
  // The object when the rule lets the pointer's events reach it, else null.
  CPreviewObject* MouseTarget(Point pt, bool spaceMatters) const;
  // The installed object when it is a registered tool, else null.
  CTool* RegisteredTool() const;
  void AttachPanel(CPanelSprite* panel);
  void DetachPanel();
  Point ToolPoint(Point client) const { return client - m_rectShow.GetTopLeft(); }

  CPreviewObject* m_pObject = nullptr;
  CPanelSprite* m_pAttachedPanel = nullptr;
  Rect m_rectShow;
};
