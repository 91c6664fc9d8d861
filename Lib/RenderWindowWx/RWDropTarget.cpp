/*
 * Relays file drags and drops to the window, refusing both without one.
 */
#include "RWDropTarget.h"

#include "RenderWindow.h"

wxDragResult CRWDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (!m_pWnd) return wxDragNone;
  m_pWnd->OnDragOver(x, y);
  return suggested;
}

bool CRWDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) {
  // The null test must come before the call.
  return m_pWnd && m_pWnd->OnDropFiles(Point(x, y), files);
}
