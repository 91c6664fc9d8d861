#pragma once
// What the mask view's tests share: the widget tests' fake window with the shipped skin, a
// document made from a small image, a view on it inside a stand-in page, and a tool that
// records what the view hands it.
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "MaskDoc.h"
#include "MaskTool.h"
#include "MaskView.h"
#include "WidgetTestSupport.h"

// Takes what its flags say and writes down every call, one word each.
class CRecordingTool : public CMaskTool {
 public:
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent&) override { return Note(bLeft ? "down" : "rdown", pt, m_bTakePress); }
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent&) override { return Note(bLeft ? "up" : "rup", pt, m_bTakePress); }
  bool OnDbClick(bool, Point pt, MouseEvent&) override { return Note("dbl", pt, true); }
  bool OnMouseMove(MouseEvent&, bool, Point, Point pt) override { return Note("move", pt, m_bTakeMove); }
  bool OnKeyStateChanged(KeyEvent& event) override {
    m_rgCalls.push_back("state " + std::to_string(event.GetKeyCode()));
    return true;
  }
  bool OnChar(unsigned short nKey) override {
    m_rgCalls.push_back("char " + std::to_string(nKey));
    return true;
  }
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override { m_rgCalls.push_back("msg " + std::to_string(pMes->nMsg)); }
  void OnLeaveTool() override { m_rgCalls.push_back("leave"); }
  void OnLossCapture() override { m_rgCalls.push_back("loss"); }

  bool m_bTakePress = true;
  bool m_bTakeMove = true;
  std::vector<std::string> m_rgCalls;
  Point m_ptLast;

 private:
  bool Note(const char* what, Point pt, bool taken) {
    m_rgCalls.push_back(what);
    m_ptLast = pt;
    return taken;
  }
};

class MaskViewTest : public WidgetTest {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }

  // A document of w x h pixels from a filler of (x, y), and a view of vw x vh on it whose
  // display area is (0, 40, vw - 20, vh - 60).
  template <typename Fill>
  void Make(uint32_t w, uint32_t h, Fill fill, int vw = 200, int vh = 200) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, fill(x, y));
    ASSERT_TRUE(doc.Create(&image));
    view.SetInterface(&doc, nullptr);
    ASSERT_TRUE(view.Create(&parent, nullptr, 3, Rect(0, 0, vw, vh), 2));
    Adopt(&view);
    view.MoveSprite(0, 0, vw, vh);
  }
  // Gives the document the keep/drop page's three maps, each from a filler of (x, y).
  template <typename Fill>
  void Channels(Fill fill) {
    ASSERT_TRUE(doc.PrepareMask(3));
    for (int k = 0; k < 3; ++k) {
      CChannel8& c = *doc.m_rgpChannels[size_t(k)];
      ASSERT_TRUE(c.Create(doc.m_Image.m_nWidth, doc.m_Image.m_nHeight));
      for (uint32_t y = 0; y < c.m_nHeight; ++y)
        for (uint32_t x = 0; x < c.m_nWidth; ++x) c.Set(x, y, fill(k, x, y));
    }
    view.m_pKeepDrop = &keepDrop;
  }
  CPixel8 Shown(int x, int y) const { return view.m_imgView.GetPixel(uint32_t(x), uint32_t(y)); }
  // The tool, made one that fades the source in as the pointer moves, chosen, and the pointer
  // moved onto the picture at tick 20000.
  void MoveWithAFadingTool(CRecordingTool& tool) {
    tool.m_bShowSourceOnMove = true;
    view.SelectTool(&tool);
    clock.Set(20000);
    const Rect draw = view.GetRectDraw();
    view.OnMouseMove(Point(draw.x + 3, draw.y + 3), mouse);
  }

  CMaskDoc doc;
  CMaskView view;
  KEEPDROP_DISPLAY keepDrop;
};
