#pragma once
// An edit view for tool benchmarks: it owns the document and a bare view sprite, shows the
// picture with its top-left corner at the view's (tool points are image points at 100 %),
// reports the zoom it is given and records nothing.
#include "BVDoc.h"
#include "MessageSprite.h"
#include "ToolServices.h"

class CBenchView : public IToolServices {
 public:
  CMessageSprite* GetViewSprite() override { return &m_Sprite; }
  CBVDoc* GetDoc() override { return &m_Doc; }
  bool PtInScrollBar(Point) override { return false; }
  void ClearSelection() override {}
  void SetWheelZoomLock(bool) override {}
  void TryMoveViewByOutsidePoint(Point) override {}
  void UpdateTaskbarMenu() override {}
  void UpdateView() override {}
  double GetRatio() const override { return m_dRatio; }
  Rect GetRectShow() const override { return m_rectShow; }
  bool FindBestFit() override { return true; }
  void CaptureMouseForObject(bool) override {}
  void RedrawOverlay() override {}
  Point ClientToImage(Point client) const override { return client; }
  Point ImageToClient(Point image) const override { return image; }
  bool Backup(int, int, const wchar_t*, bool, unsigned short, const unsigned char*, int) override { return true; }
  bool Restore(int, bool) override { return true; }
  bool RestoreTop() override { return true; }
  int GetCurStep() const override { return 0; }
  void SelectTool(CTool*) override {}

  CMessageSprite m_Sprite;
  CBVDoc m_Doc;
  double m_dRatio = 1.0;
  Rect m_rectShow{0, 0, 2560, 1440};
};
