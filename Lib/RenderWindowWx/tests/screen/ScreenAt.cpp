// Kept out of the support header: Xlib's macros (None, Bool, Status, ...) would reach every
// display test, and break headers included after it.
#include "GuiTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

wxColour ScreenAt(CRenderWindowFrame* frame, Point logical) {
  static Display* const display = XOpenDisplay(nullptr);
  const Point device = frame->iCT(logical);
  const wxPoint at = frame->ClientToScreen(wxPoint(device.x, device.y));
  if (!display) return wxColour();
  XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return wxColour();
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return wxColour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}
