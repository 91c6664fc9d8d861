#pragma once
// The toolkit's file drop target for the render window: files dragged over or dropped on the
// window go to the sprite under the point. Installed by the window, then owned by the toolkit.
#include <wx/dnd.h>

class CRenderWindow;

class CRWDropTarget : public wxFileDropTarget {
 public:
  explicit CRWDropTarget(CRenderWindow* window) : m_pWnd(window) {}
  ~CRWDropTarget() override = default;

  // The sprite is asked, but the toolkit's suggestion is what the user sees.
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  // True when the sprite under the point took the files.
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

 private:
  CRenderWindow* m_pWnd;
};
