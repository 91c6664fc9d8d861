#pragma once
// The object an edit view hosts, one at a time: it hears the view's mouse, keys and messages
// and draws the view's overlay (CPreviewObject), and the editing tool built on it, with its
// options panel and the functions that move pixels between canvas and layer coordinates
// (CTool). How the view calls them is written out in SEditView.h (CSEditView's input and
// hosting).
//
// Points handed to an object are tool points: view client points less the top-left corner of
// the view's GetRectShow(). An input handler answers true when it handled the event, and the
// view then skips its own handling.
#include <cstdint>
#include <optional>
#include <span>

#include <wx/sharedptr.h>

#include "InputEvent.h"
#include "OverlaySprite.h"
#include "Rect.h"
#include "Sprite.h"
#include "SpriteMessage.h"
#include "ToolServices.h"

class CBVLayer;
class CChannel8;
class CPanelSprite;
class CTarnholtImage8;
class CTarnholtImage16;

class CPreviewObject : public ISOverlayDraw {
 public:
  // What GetToolType answers; the tool page and the history page take every value from
  // kTool up as a tool.
  static constexpr int kPlainObject = 0, kTool = 10000, kSelectTool = 11000;

  // Render thread, under the view's sprite lock: state read here changes under that lock.
  void OnRender(CTarnholtImage8*, unsigned int) override {}
  bool OnButtonDown(bool, Point, MouseEvent&) override { return false; }
  virtual bool OnButtonUp(bool, Point, MouseEvent&) { return false; }
  // The view does not look at the answer.
  virtual bool OnDbClick(bool, Point, MouseEvent&) { return false; }
  virtual bool OnMouseMove(MouseEvent&, bool /*bLButton*/, Point /*ptPrev*/, Point /*pt*/) { return false; }
  // Shift or Control went down or up.
  virtual bool OnKeyStateChanged(KeyEvent&) { return false; }
  // bKeyDown: the code comes from a key-down (control codes, Delete, the navigation keys),
  // else from a typed character.
  virtual bool OnChar(unsigned short /*nCode*/, bool /*bKeyDown*/, KeyEvent&) { return false; }
  // A disabled object cannot be left: the tool page keeps it installed.
  virtual bool InDisable() { return m_bDisable; }
  // Part of the interface; the edit view calls neither.
  virtual bool OnEnter() { return true; }
  virtual void OnLeave() {}
  virtual void OnLossCapture() {}
  virtual int GetToolType() { return kPlainObject; }

  // The view's services for its object. Without a view the capture is a programming error
  // (asserted, nothing happens), the release only clears the flag, the conversions give the
  // point back and the redraw does nothing.
  void SetMouseCapture();
  // Losing the capture to the window does not clear the flag; only this does.
  void ReleaseMouseCapture();
  bool IsMouseCapture() const { return m_bCapture; }
  void SetRedrawFlag();
  // Tool point to image pixel and back.
  Point ScreenToLogic(Point pt) const;
  Point LogicToScreen(Point pt) const;
  // The window's cursor for a tool cursor id (ToolSetCursor); the point is not used.
  void SetCursor(int nCursor, Point pt);

  bool m_bDisable = false;
  bool m_bCapture = false;
  // Set by the view that installs the object; null until then.
  IToolServices* m_pEditView = nullptr;
};

// For a scope, the sprite lock of the object's view, under which the render thread runs
// OnRender: what OnRender reads changes under it. Nothing without a view. Never held across a
// modal box, whose loop waits for frames.
class CViewLock {
 public:
  explicit CViewLock(const CPreviewObject* object);

 private:
  std::optional<CSpriteLock> m_Lock;
};

class CTool : public CPreviewObject {
 public:
  // The options panel: sprite id kPanelBase + tool id, (0, 0, width, kPanelHeight), its items
  // numbered from kFirstPanelItem.
  static constexpr unsigned int kPanelBase = 30000, kFirstPanelItem = 30001;
  static constexpr int kPanelHeight = 40, kPanelZOrder = 5;

  int GetToolType() override { return kTool; }
  // False refuses the activation; the tool page then leaves the tool again at once.
  virtual bool OnEnterTool() { return true; }
  virtual void OnLeaveTool() {}
  // Throws away what the user began and leaving would ask about or apply (a crop box, an
  // outline being clicked, a pending transform), without a question or a step; the tool stays.
  // False when there was none.
  virtual bool DropUnfinishedWork() { return false; }
  // False for a null icon or one without pixels; otherwise keeps id and icon (not owned) and
  // at most 127 characters of the name. Tools with a panel build it after this succeeded.
  virtual bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName);
  // Messages of the tool's panel, end reports of its algorithm runs and the menu commands the
  // view leaves to its tool.
  virtual void ProcessMessage(wxSharedPtr<SPRITE_MES>) {}

  // The layer-sized copy of a canvas-sized mask: layer pixel (x, y) takes canvas pixel
  // (x + offset x, y + offset y), 0 where that lies outside in. An in without pixels gives an
  // all-zero mask. False when out cannot be made.
  static bool MapMaskToLayer(wxSharedPtr<CBVLayer> layer, CChannel8* out, CChannel8* in);
  // A canvas-sized copy of the layer at its offset, transparent black elsewhere. False
  // without a view document, for a layer not in it, or when out cannot be made.
  bool CreateMappedLayerImage(wxSharedPtr<CBVLayer> layer, CTarnholtImage16* out);
  // Writes a canvas-sized image back into the layer. The layer grows to cover the image's
  // pixels whose alpha is not 0 and never shrinks; its image and offset are replaced under
  // the layer's lock, which the view's compositing takes too. False, layer unchanged, when
  // memory runs out.
  static bool CopyMappedImageToLayer(wxSharedPtr<CBVLayer> layer, CTarnholtImage16* image);
  // A canvas rectangle in the layer's pixels, clipped to the layer image; one wholly outside
  // comes back with a zero width or height.
  static Rect MapRectToLayer(wxSharedPtr<CBVLayer> layer, Rect rect);

  unsigned int m_nID = 0;
  CTarnholtImage8* m_pIcon = nullptr;  // a frame of the registry's tool strip
  wchar_t m_szName[128] = {};
  // The options panel, a member of the concrete tool; null for tools without one. The view
  // makes it its child while the tool is installed.
  CPanelSprite* m_pPanel = nullptr;

 protected:
  struct PANEL_ITEM {
    unsigned int nID;
    Rect rect;
    uint8_t type;
    const wchar_t* pszText;  // each of the three may be null
    const wchar_t* pszTip;
    const CTarnholtImage8* pIcon;
  };
  // The first of count handles (image points) within a few screen pixels of image point p at
  // the view's zoom (at least 3 image pixels), or -1.
  static int HandleAt(Point p, const Point* handles, int count, double zoom);
  // Builds the options panel the way every tool's is built: a sprite of the main window
  // without parent, no background drawing, the skin's minimum light, then the items in
  // order. m_pPanel is set only when every item was added.
  bool CreateOptionsPanel(CPanelSprite* panel, int width, std::span<const PANEL_ITEM> items);
};
