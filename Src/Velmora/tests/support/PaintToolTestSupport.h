#pragma once
// The brush tools' fixture: a real edit page of the fake window (ToolHarness) with a small
// document built in code, recorded as the page's opening step, and helpers to reach image
// pixels as tool points, set a brush mask by hand and read the stroke plane and the layers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "BVHistory.h"
#include "BVLayer.h"
#include "ColorSpace.h"
#include "PaintTool.h"
#include "ToolHarness.h"

class PaintToolTest : public ToolHarness {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }

  // A layer of size filled with fill at offset (a floating one unless it is the first), made
  // current.
  void AddLayer(Size size, CPixel16 fill, Point offset = {}) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(uint32_t(size.width), uint32_t(size.height)));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, fill);
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"layer", -1), 0);
    page->m_Doc.GetCurLayer()->m_ptOffset = offset;
  }
  // The document as built becomes the state the history opens with, as a file would.
  void Opened() {
    ASSERT_TRUE(page->m_History.Backup(255, -1, Str(L"hisopen"), false, 0, nullptr, 0));
    FitView();
  }
  bool Enter(CTool& tool) {
    view->SelectTool(&tool);
    return view->GetObject() == &tool;
  }
  void Leave() { view->SelectTool(nullptr); }

  // The tool point over image pixel p.
  Point At(Point p) const { return view->ImageToClient(p) - view->GetRectShow().GetTopLeft(); }
  // A press, moves through the points and a release, in image pixels.
  void Stroke(const std::vector<Point>& points) {
    Press(At(points.front()));
    for (size_t i = 1; i < points.size(); ++i) Move(At(points[i]));
    Release(At(points.back()));
  }

  // The brush mask becomes w x w pixels of value(x, y); the brush's numbers stay.
  static void SetMask(CPaintTool& tool, int w, const std::function<uint8_t(int, int)>& value) {
    CChannel8& mask = tool.m_Brush.m_Mask;
    ASSERT_TRUE(mask.Create(uint32_t(w), uint32_t(w)));
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) mask.Set(uint32_t(x), uint32_t(y), value(x, y));
  }
  static std::vector<uint8_t> Coverage(const CPaintTool& tool) {
    const CChannel8& m = tool.m_StrokeMask;
    return {m.m_pBuffer, m.m_pBuffer + m.m_nTotalPixel};
  }
  CBVLayer& Layer(int i) { return *page->m_Doc.GetLayer(i); }
  CPixel16 Pixel(int layer, int x, int y) { return Layer(layer).m_Bmp.GetPixel(uint32_t(x), uint32_t(y)); }
  static std::vector<CPixel16> Pixels(const CBVLayer& layer) {
    return {layer.m_Bmp.m_pBuffer, layer.m_Bmp.m_pBuffer + layer.m_Bmp.m_nTotalPixel};
  }
  // The largest colour channel difference of two pictures of one size.
  static int MaxDifference(const std::vector<CPixel16>& a, const std::vector<CPixel16>& b) {
    if (a.size() != b.size()) return 65535;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      most = std::max({most, std::abs(int(a[i].r) - int(b[i].r)), std::abs(int(a[i].g) - int(b[i].g)),
                       std::abs(int(a[i].b) - int(b[i].b))});
    }
    return most;
  }
  // What a layer read back from the history may differ by: its records keep 12 bits of luma
  // and 10 of each colour difference.
  static constexpr int kStored = 256;
  const std::vector<HIS_HEAD>& Steps() { return page->m_History.m_rgSteps; }
  // A click on an item of the tool's options panel, as the view hands it on.
  static void PanelClick(CTool& tool, unsigned int id) {
    wxSharedPtr<SPRITE_MES> m(new SPRITE_MES);
    m->nMsg = SPM_PANEL_ITEM_CLICKED;
    m->wParam = id;
    m->pSender = tool.m_pPanel;
    tool.ProcessMessage(m);
  }
};
