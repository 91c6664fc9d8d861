// The graphic background dialog in the real window: a disc cut from the sample photo on a
// radial background, a real click in the offset box casting its shadow, then OK building the
// two layers. The picture goes into the folder VELMORA_GRAPHICBACK_DOCS names (docs/ when it is
// made for it).
#include "GraphicBackDlg.h"

#include <gtest/gtest.h>

#include "BVLayer.h"
#include "support/DialogWindowFixture.h"

namespace {

class GraphicBackDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    // The extraction, as the masking page hands it over: the photo with a disc in its alpha.
    const CTarnholtImage16& photo = m_doc.GetLayer(0)->m_Bmp;
    ASSERT_TRUE(m_object.DuplicateFrom(&photo));
    const int w = int(photo.m_nWidth), h = int(photo.m_nHeight), r = std::min(w, h) / 3;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int dx = x - w / 2, dy = y - h / 2;
        m_object.GetBuffer(uint32_t(x), uint32_t(y))->a = dx * dx + dy * dy < r * r ? 65535 : 0;
      }
    }
    m_services.m_pDoc = &m_doc;
    StartAlgorithmThread();
  }
  CBVDoc m_doc;
  CTarnholtImage16 m_object;
};

TEST_F(GraphicBackDlgGuiTest, AClickInTheOffsetBoxCastsTheShadowAndOKBuildsTwoLayers) {
  CGraphicBackDlg dialog;
  dialog.m_pLayer = &m_object;
  ASSERT_TRUE(dialog.SetDoc(&m_doc));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_GRAPHBK", Rect()));
  CTarnholtImage8 shot;
  Point offset(-1, -1);
  Later([&] {
    dialog.SetType(kGraphicRadial);
    dialog.m_nShadowBlur = 40;
    dialog.UpdateData(false);
    // Down and right of the box's centre.
    const Rect box = dialog.ClientToTop(dialog.m_rcShadowBox);
    const Point at(box.x + box.width / 2 + 14, box.y + box.height / 2 + 10);
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1"));
    When(
        [&] {
          offset = dialog.m_ptShadowOffset;
          return offset == Point(14, 10) &&
                 PreviewShown(dialog, "VELMORA_GRAPHICBACK_DOCS", "graphic-background-dialog.png", &shot);
        },
        [&] { dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_EQ(offset, Point(14, 10));
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  ASSERT_EQ(m_doc.GetLayerCount(), 2);
  // The object layer holds the shadow too: below and right of the disc, where the object is
  // clear, the layer is not.
  const wxSharedPtr<CBVLayer> top = m_doc.GetLayer(1);
  const int w = int(m_object.m_nWidth), h = int(m_object.m_nHeight), r = std::min(w, h) / 3;
  const Point below(w / 2 + r * 3 / 4 + 6, h / 2 + r * 3 / 4 + 6);
  ASSERT_EQ(m_object.GetPixel(uint32_t(below.x), uint32_t(below.y)).a, 0);
  const Point inLayer = below - top->m_ptOffset;
  EXPECT_GT(top->m_Bmp.GetPixelWithNull(inLayer.x, inLayer.y).a, 0);
}

}  // namespace
