// The picture view: best fit and its label, the zoom steps and the menu, real size, arrow
// steps, the navigator's size and clicks, click against drag, two views in step.
#include "SPicView.h"

#include "ColorSpace.h"
#include "WidgetTestSupport.h"

namespace {
class PicViewTest : public WidgetTest {
 protected:
  // A view whose display area is (4, 35, w - 8, h - 39).
  void Make(CSPicView& view, int w = 608, int h = 439) {
    ASSERT_TRUE(view.Create(&parent, nullptr, 3, Rect(0, 0, w, h), 2));
    Adopt(&view);
    view.MoveSprite(Rect(0, 0, w, h));
  }
  static CTarnholtImage8* Picture(CTarnholtImage8& image, uint32_t w, uint32_t h) {
    EXPECT_TRUE(image.Create(w, h));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel8(uint8_t(i), 90, 160, 255);
    return &image;
  }
  std::vector<SPRITE_MES> Status() const { return Sent(SPM_PICVIEW_STATUS); }
  std::wstring Label(CSPicView& view) {
    clock.Render(view);
    wchar_t text[16];
    std::swprintf(text, 16, L"%d%%", int(view.GetRatio() * 100 + 0.5));
    return text;
  }
};

TEST_F(PicViewTest, BestFitCapsAtOneAndAlwaysReports) {
  const struct {
    int viewW, viewH;
    uint32_t w, h;
    double ratio;
    const wchar_t* label;
  } cases[] = {
      {608, 439, 300, 200, 1.0, L"100%"},
      {608, 439, 4000, 3000, 390.0 / 3000, L"13%"},
      // Below a tenth the views still hear of it, so paired previews stay in step.
      {308, 239, 4000, 3000, 190.0 / 3000, L"6%"},
  };
  for (const auto& c : cases) {
    CSPicView view;
    Make(view, c.viewW, c.viewH);
    CTarnholtImage8 image;
    const size_t before = Status().size();
    view.SetBitmap(Picture(image, c.w, c.h), L"photo", true);
    EXPECT_DOUBLE_EQ(view.GetRatio(), c.ratio) << c.w;
    EXPECT_EQ(Label(view), c.label);
    EXPECT_EQ(Status().size(), before + 1) << c.w;
    view.SetBitmap((CTarnholtImage8*)nullptr, nullptr, true);
  }
  // A small picture sits in the middle, whole: no navigator, no panning, no hand cursor.
  CSPicView view;
  Make(view);
  CTarnholtImage8 small;
  view.SetBitmap(Picture(small, 300, 200), L"small", true);
  clock.Render(view);
  EXPECT_EQ(view.GetRectDraw(), Rect(4 + (600 - 300) / 2, 35 + (400 - 200) / 2, 300, 200));
  EXPECT_TRUE(view.GetRectNav().IsEmpty());
  view.OnSetCursor(Point(300, 200));
  EXPECT_NE(wnd.CursorKinds().back(), CursorKind::HandMove);
}

TEST_F(PicViewTest, ZoomStepsTheMenuAndRealSize) {
  CSPicView view;
  Make(view);
  CTarnholtImage8 image;
  view.SetBitmap(Picture(image, 4000, 3000), L"photo", true);
  view.PostMessage(SPM_BTNCLICKED, 65537, 0, &view.m_toolBar);
  wnd.DeliverAll();
  EXPECT_DOUBLE_EQ(view.GetRatio(), 0.25);
  // The ends of the ladder change nothing and post nothing.
  view.SetRatio(20);
  size_t before = Status().size();
  EXPECT_FALSE(view.Zoom(true, Point(0, 0)));
  view.SetRatio(0.1);
  before = Status().size();
  EXPECT_FALSE(view.Zoom(false, Point(0, 0)));
  EXPECT_EQ(Status().size(), before);
  // "67%" from the zoom menu.
  view.PostMessage(SPM_MENU_COMMAND, 6, 0, &view.m_menuZoom);
  wnd.DeliverAll();
  EXPECT_DOUBLE_EQ(view.GetRatio(), 0.666667);
  EXPECT_EQ(Label(view), L"67%");
  view.PostMessage(SPM_BTNCLICKED, 65540, 0, &view.m_toolBar);
  wnd.DeliverAll();
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(0, 0));
  // Ctrl and keypad plus zoom in around the middle.
  KeyEvent plus;
  plus.keyCode = 335;
  plus.modifiers.control = true;
  view.OnKeyDown(plus);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 2.0);
}

TEST_F(PicViewTest, ArrowKeysStepFiftyViewPixels) {
  const struct {
    double ratio;
    int step;
  } cases[] = {{2.0, 25}, {0.25, 200}};
  for (const auto& c : cases) {
    CSPicView view;
    Make(view);
    CTarnholtImage8 image;
    view.SetBitmap(Picture(image, 4000, 3000), L"photo", true);
    view.SetRatio(c.ratio);
    view.CaculateRect(Point(1000, 1000));
    KeyEvent right;
    right.keyCode = 316;
    const Point before = view.GetRectSrc().GetTopLeft();
    view.OnKeyDown(right);
    EXPECT_EQ(view.GetRectSrc().x, before.x + c.step) << c.ratio;
    EXPECT_EQ(view.GetRectSrc().y, before.y);
  }
}

TEST_F(PicViewTest, TheNavigatorShowsOnlyInALargeEnoughArea) {
  CSPicView view;
  Make(view, 608, 439);
  CTarnholtImage8 image;
  view.SetBitmap(Picture(image, 3000, 2000), L"photo", true);
  view.SetRatio(1.0);
  clock.Render(view);
  const Rect nav = view.GetRectNav();
  EXPECT_EQ(nav.width, 151);
  EXPECT_EQ(nav.height, 101);
  EXPECT_EQ(nav.LastCol(), view.GetRectShow().LastCol() - 1);
  EXPECT_EQ(nav.y, 36);
  // A click in the navigator's middle centres the view on the picture's middle.
  MouseEvent mouse;
  view.OnLButtonDown(Point(nav.x + 75, nav.y + 50), mouse);
  view.OnLButtonUp(Point(nav.x + 75, nav.y + 50), mouse);
  const Rect src = view.GetRectSrc();
  EXPECT_NEAR(src.x + src.width / 2, 1500, 20);
  EXPECT_NEAR(src.y + src.height / 2, 1000, 20);
  // 299 pixels high: no navigator, and its corner belongs to the picture.
  CSPicView low;
  Make(low, 608, 299 + 39);
  low.SetBitmap(Picture(image, 3000, 2000), L"photo", true);
  low.SetRatio(1.0);
  clock.Render(low);
  EXPECT_TRUE(low.GetRectNav().IsEmpty());
}

TEST_F(PicViewTest, ASmallMoveIsAClickAndALongerOneADrag) {
  CSPicView view;
  Make(view);
  CTarnholtImage8 image;
  view.SetBitmap(Picture(image, 4000, 3000), L"photo", true);
  view.SetRatio(1.0);
  view.SetClickFeedbackMode(true);
  MouseEvent mouse;
  const Point p(200, 200);
  view.OnLButtonDown(p, mouse);
  view.OnMouseMove(Point(203, 200), mouse);
  view.OnLButtonUp(Point(203, 200), mouse);
  auto status = Status();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back().wParam, CSPicView::kStatusClick);
  const Point src = view.ClientToSrc(Point(203, 200), true);
  EXPECT_EQ(status.back().lParam, src.x + src.y * 65536LL);
  view.OnLButtonDown(p, mouse);
  view.OnMouseMove(Point(260, 230), mouse);
  view.OnLButtonUp(Point(260, 230), mouse);
  EXPECT_EQ(Status().back().wParam, CSPicView::kStatusDragEnd);
}

TEST_F(PicViewTest, ViewsInStepDoNotEcho) {
  CSPicView a, b;
  Make(a);
  Make(b);
  CTarnholtImage8 image;
  a.SetBitmap(Picture(image, 4000, 3000), L"before", true);
  b.SetBitmap(&image, L"after", true);
  a.SetRatio(2.0);
  a.CaculateRect(Point(700, 500));
  const size_t before = Status().size();
  b.CopyStatusFromOtherView(&a);
  EXPECT_EQ(Status().size(), before);
  EXPECT_DOUBLE_EQ(b.GetRatio(), 2.0);
  EXPECT_EQ(b.GetRectSrc(), a.GetRectSrc());
  b.CopyStatusFromOtherView(&b);
  // A null 8-bit picture leaves a 16-bit one shown.
  CTarnholtImage16 deep;
  ASSERT_TRUE(deep.Create(50, 40));
  b.SetBitmap(&deep, L"deep", true);
  b.SetBitmap((CTarnholtImage8*)nullptr, nullptr, true);
  EXPECT_TRUE(b.HasBitmap());
  EXPECT_EQ(b.m_pBitmap16, &deep);
}
}  // namespace
