#pragma once
// What an installed tool asks of the edit view that hosts it: the document, the view's zoom and
// geometry, its mouse capture and overlay, and, through the view, the undo history and the tool
// page of the edit page that owns it. The edit view (CSEditView) implements it. User-interface
// thread, like every tool call.
#include "Rect.h"

class CBVDoc;
class CMessageSprite;
class CTool;

class IToolServices {
 public:
  virtual ~IToolServices() = default;

  // ---- The view.

  // The view as a sprite: what tools post to, open menus over and hand to the algorithm thread.
  virtual CMessageSprite* GetViewSprite() = 0;
  // The document shown; null when there is none.
  virtual CBVDoc* GetDoc() = 0;
  // pt in the view's client coordinates: true on one of its visible scroll bars.
  virtual bool PtInScrollBar(Point pt) = 0;
  // Keeps the current selection among the page's saved ones ("Lastarea") and drops it from
  // the document, marking it changed; nothing without a selection.
  virtual void ClearSelection() = 0;
  // True stops the wheel from zooming over the view until false allows it again.
  virtual void SetWheelZoomLock(bool lock) = 0;
  // Scrolls toward a client point beyond the shown area, when the picture does not fit.
  virtual void TryMoveViewByOutsidePoint(Point pt) = 0;
  // The photo menu follows the document's state (a selection, the current layer).
  virtual void UpdateTaskbarMenu() = 0;
  // Composes the visible part of the document again.
  virtual void UpdateView() = 0;
  // View pixels per image pixel.
  virtual double GetRatio() const = 0;
  // Where the view shows the picture, in client coordinates; its top-left corner is the
  // origin of tool points.
  virtual Rect GetRectShow() const = 0;
  virtual bool FindBestFit() = 0;

  // ---- What CPreviewObject's own services are made of.

  // The view takes (true) or gives up the window's mouse capture for its object.
  virtual void CaptureMouseForObject(bool capture) = 0;
  // The overlay draws again on the next frame.
  virtual void RedrawOverlay() = 0;
  // Client point to image pixel and back, at the view's zoom, rounded to the nearest pixel and
  // never clamped.
  virtual Point ClientToImage(Point client) const = 0;
  virtual Point ImageToClient(Point image) const = 0;

  // ---- The edit page's undo history.

  // Appends a step after cutting the redo tail: record type 255 the whole document, 12 one
  // layer (-1 the current one), 13 a rectangle of a layer (the Rect, in layer coordinates,
  // passed through param; kind is the step kind, a tool's id), 32 the properties of every
  // layer. label is the string-table key the history list shows. False when nothing could
  // be recorded.
  virtual bool Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
                      const unsigned char* param, int size) = 0;
  // The document goes back to step index, which becomes the current one; with bSkipCurrent
  // nothing happens when it already is.
  virtual bool Restore(int index, bool bSkipCurrent) = 0;
  // The current step again, dropping what was not recorded.
  virtual bool RestoreTop() = 0;
  virtual int GetCurStep() const = 0;

  // ---- The edit page's tool page.

  // Activates a tool, or none with null, by the tool page's sequence (CSToolPage::SelectTool).
  virtual void SelectTool(CTool* tool) = 0;
};
