#pragma once
// What the edit view's tests share: the widget tests' fake window with the shipped skin, a
// layered document built in code, a view on it as the parent's child, the main-panel items the
// view places (histogram 21, zoom label 31), and the 8-bit colour a 16-bit pixel shows as.
#include <functional>

#include "BVDoc.h"
#include "ColorSpace.h"
#include "SEditView.h"
#include "WidgetTestSupport.h"

class EditViewTest : public WidgetTest {
 protected:
  using Fill = std::function<CPixel16(uint32_t x, uint32_t y)>;

  static void SetUpTestSuite() { InitImageCore(); }

  // A layer of w x h from a filler of (x, y), on top of the document; the first one is the
  // base layer and sets the canvas.
  CBVLayer* AddLayer(uint32_t w, uint32_t h, const Fill& fill, Point offset = Point(), int mode = 0,
                     uint8_t opacity = 255) {
    CTarnholtImage16 image;
    EXPECT_TRUE(image.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, fill(x, y));
    const int position = doc.AddImageLayer(&image, L"layer", -1);
    EXPECT_GT(position, 0);
    CBVLayer* layer = doc.GetLayer(position - 1).get();
    if (position > 1) layer->m_ptOffset = offset;
    layer->m_nBlendMode = uint8_t(mode);
    layer->m_nOpacity = opacity;
    return layer;
  }
  static Fill Solid(CPixel16 p) {
    return [p](uint32_t, uint32_t) { return p; };
  }
  // A canvas-sized selection from a filler of (x, y).
  void Select(const std::function<uint8_t(uint32_t, uint32_t)>& fill) {
    CChannel8& sel = doc.m_Selection;
    ASSERT_TRUE(sel.Create(uint32_t(doc.m_sizeCavas.width), uint32_t(doc.m_sizeCavas.height)));
    for (uint32_t y = 0; y < sel.m_nHeight; ++y)
      for (uint32_t x = 0; x < sel.m_nWidth; ++x) sel.Set(x, y, fill(x, y));
  }
  // The view of vw x vh on the document (show area (0, 40, vw - 20, vh - 60)), fitted, with the
  // histogram and zoom items when asked.
  void Make(int vw = 200, int vh = 200, bool items = false) {
    ASSERT_TRUE(view.Create(&parent, nullptr, 3, Rect(0, 0, vw, vh), 2));
    Adopt(&view);
    if (items) {
      ASSERT_TRUE(view.m_Panel.AddItem(CSEditView::kHistogramItem, Rect(0, 0, 130, 38), 1, L"", nullptr, nullptr));
      ASSERT_TRUE(view.m_Panel.AddItem(CSEditView::kZoomItem, Rect(0, 0, 78, 38), 1, L"", nullptr, nullptr));
    }
    view.MoveSprite(0, 0, vw, vh);
    view.SetDoc(&doc);
  }
  // The view's own message, as delivered.
  void Send(unsigned int msg, unsigned long long wParam = 0, CMessageSprite* sender = nullptr) {
    wxSharedPtr<SPRITE_MES> mes(new SPRITE_MES);
    mes->pSender = sender;
    mes->pTarget = &view;
    mes->nMsg = msg;
    mes->wParam = wParam;
    view.ProcessMessage(mes);
  }
  CPixel8 Shown(int x, int y) const { return view.m_BmpView.GetPixel(uint32_t(x), uint32_t(y)); }
  // How a composite pixel shows on screen.
  static CPixel8 Screen(CPixel16 p) {
    CTarnholtImage16 one;
    CTarnholtImage8 out;
    if (!one.Create(1, 1)) return CPixel8();
    one.PutPixel(0, 0, p);
    return one.To8Bit(&out, 1) ? out.GetPixel(0, 0) : CPixel8();
  }

  CBVDoc doc;
  CSEditView view;
};
