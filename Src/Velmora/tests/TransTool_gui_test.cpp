// The free transform in the running program on a real display: a floating layer over the
// sample photo distorted with free corners, its preview in the layer and the box over it
// (VELMORA_TRANS_SHOT names the file the screenshot is kept in).
#include "ToolManagement.h"
#include "TransTool.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, AFloatingLayerDistortedWithFreeCorners) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);

  // A sign to put in place: a bordered panel with stripes.
  CTarnholtImage16 sign;
  ASSERT_TRUE(sign.Create(320, 200));
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      const bool border = x < 12 || y < 12 || x >= 308 || y >= 188;
      const bool stripe = (x / 40 + y / 40) % 2 == 0;
      sign.PutPixel(x, y, border ? CPixel16(60000, 60000, 60000, 65535)
                                 : stripe ? CPixel16(52000, 9000, 6000, 65535) : CPixel16(4000, 14000, 40000, 65535));
    }
  {
    wxCriticalSectionLocker lock(page->m_Doc.m_csDoc);
    ASSERT_EQ(page->m_Doc.AddImageLayer(&sign, L"sign", -1), 2);
  }
  page->m_View.UpdateView();
  CTransTool& tool = g_Tools.m_TransTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
  click->pSender = &tool.m_Panel;
  click->nMsg = SPM_PANEL_ITEM_CLICKED;
  click->wParam = CTransTool::kFreeItem;
  tool.ProcessMessage(click);
  ASSERT_TRUE(tool.m_bFreeCorner);

  // The top corners pulled in and the bottom-right one down: a sign seen from the side.
  const Point tr = tool.m_rgCtrlPt[CCropTool::TR], br = tool.m_rgCtrlPt[CCropTool::BR];
  MouseEvent event;
  // The render thread draws the corners by the state: it changes under the view's lock, as a
  // press on a corner changes it.
  auto setState = [&](int state) {
    CViewLock lock(&tool);
    tool.m_nState = state;
  };
  setState(CCropTool::TR);
  ASSERT_TRUE(tool.AdjustPoint(tr + Point(-40, 50), event));
  setState(CCropTool::BR);
  ASSERT_TRUE(tool.AdjustPoint(br + Point(-40, -10), event));
  setState(CCropTool::kStateNone);
  tool.UpdatePreview();
  page->m_View.UpdateView();
  EXPECT_TRUE(tool.IsAdjusted());
  // The layer now holds the preview: narrower on the right, its place the corners' bounds.
  const wxSharedPtr<CBVLayer> layer = page->m_Doc.GetLayer(1);
  EXPECT_EQ(layer->m_Bmp.m_nWidth, 280u);
  ASSERT_TRUE(Pump([&] { return !tool.m_rectOK.IsEmpty(); }));
  ASSERT_TRUE(Shoot("VELMORA_TRANS_SHOT"));
  // Leaving asks, and No puts the sign back as it was.
  EXPECT_EQ(LeaveAnsweringNo(page), std::vector<std::wstring>{Str(L"confirmtrans")});
  EXPECT_EQ(layer->m_Bmp.m_nWidth, 320u);
}
}  // namespace
