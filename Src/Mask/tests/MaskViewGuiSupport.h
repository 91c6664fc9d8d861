#pragma once
// What the mask view's screen tests share: a view on a document as a top sprite of the real
// window, placed and drawn once.
#include <chrono>

#include "GuiTestSupport.h"
#include "MaskView.h"
#include "RenderWindow.h"

// Null when the view cannot be made. The window frees the view.
inline CMaskView* ShowMaskView(CRenderWindow* wnd, CMaskDoc* doc, CMaskHistory* history, KEEPDROP_DISPLAY* keepDrop,
                               const Rect& rect) {
  CMaskView* view = new CMaskView;
  view->m_bAutoDelete = true;
  view->SetInterface(doc, history);
  view->m_pKeepDrop = keepDrop;
  {
    CRenderLock lock(wnd);
    if (!view->Create(nullptr, wnd, 3, rect, 50)) {
      delete view;
      return nullptr;
    }
    wnd->AddTopSprite(view);
  }
  view->MoveSprite(rect);
  Pause(std::chrono::milliseconds(300));
  return view;
}
