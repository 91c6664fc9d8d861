#pragma once
// The general tool panel at the foot of every mask page's right-hand column: one icon panel
// with the source-picture button and the four show modes, the five edit tools both kinds of
// mask page share, undo and redo, and the item that sends the photo to the masking service. It owns those tools and keeps its items, and the page's
// apply button, in step with the view, the history and the mask. The page's shortcut keys
// reach it as the same panel messages as clicks. User-interface thread.
#include "ImageList.h"
#include "MaskDesatTool.h"
#include "MaskFeatherTool.h"
#include "MaskFreePaint.h"
#include "MaskReMatte.h"
#include "MaskTool.h"
#include "ModifySelectTool.h"
#include "PanelSprite.h"
#include "STabFrame.h"

class CMaskPage;

class CMaskToolPage : public CSTabPage {
 public:
  static constexpr unsigned int kPanelID = 1;
  // Item ids: hold for the source picture, then show modes 1 to 4 at kShowSource + mode.
  static constexpr unsigned int kShowSource = 3000, kShowBackdrop = 3004;
  static constexpr unsigned int kModifyTool = 3020, kPaintTool = 3021, kMatteTool = 3022, kDesatTool = 3023,
                                kFeatherTool = 3024;
  static constexpr unsigned int kUndo = 3101, kRedo = 3102, kSubmitTask = 3103;
  // The frame of "masktool.png" whose opaque black takes the backdrop colour.
  static constexpr int kSwatchFrame = 4;
  static constexpr int kIconWidth = 24, kItemSide = 35;

  explicit CMaskToolPage(const wchar_t* name);
  ~CMaskToolPage() override;

  // Needs m_pPage; the page's view, history and apply button exist by then.
  bool OnCreate() override;
  // The task submission dialog for the page's photo, modal; an upload that goes on after it
  // closes reports its end to this panel.
  void SubmitTask();
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Show-mode checks, the source button, the swatch, undo and redo, and the apply button once
  // the mask has changed. Nothing before the page is known.
  void UpdateInterface();

  CPanelSprite m_Panel;
  CMaskPage* m_pPage = nullptr;  // borrowed; set by the page before creation
  // The shared edit tools.
  CModifySelectTool m_ModifyTool;
  CMaskFreePaint m_PaintTool;
  CMaskReMatte m_MatteTool;
  CMaskDesatTool m_DesatTool;
  CMaskFeatherTool m_FeatherTool;
  CTarnholtImageList m_Icons;
  // A press of the source button (or of the A key) holds the source picture up.
  bool m_bSourceHeld = false;
};

// The swatch icon: a copy of frame with every opaque black pixel in colour, alpha kept.
// False, with *out empty, when the copy cannot be made.
bool MakeBackdropSwatch(const CTarnholtImage8* frame, CPixel8 colour, CTarnholtImage8* out);
