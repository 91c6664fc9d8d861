// The album preview on a fake window, its photos made up by the decoder: where a photo shows,
// the pointer zones, stepping by clicks, swipes, keys and the wheel, the cross-fade's frames,
// the pop-up's steps on the window's timer and the closing.
#include "SAlbumPreview.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cstdio>
#include <map>

#include "support/AlbumTestSupport.h"

namespace {
// The preview and the pop-up's area are both this rectangle, so the expected numbers below derive
// from it: its centre is (500, 350) and a fifth of its width is 200.
constexpr Rect kArea{0, 0, 1000, 700};

// "/p/WxH-G.jpg" decodes to a W x H photo of grey G; a path without a size fails.
bool MadeUpPhoto(const wchar_t* path, CTarnholtImage8* image) {
  int w = 0, h = 0, grey = 0;
  const wchar_t* name = std::wcsrchr(path, L'/');
  // A name that does not begin with the three numbers, such as broken.jpg, stops here before
  // Create, so the image is left as it was given.
  if (!name || std::swscanf(name + 1, L"%dx%d-%d", &w, &h, &grey) != 3 || !image->Create(uint32_t(w), uint32_t(h))) {
    return false;
  }
  std::fill_n(image->m_pBuffer, image->m_nTotalPixel, CPixel8(uint8_t(grey), uint8_t(grey), uint8_t(grey), 255));
  return true;
}

// Each test gets a fresh preview on the fake window. Input goes straight to the preview's
// handlers, while time passes only when a test advances the window's timers or renders a frame.
class AlbumPreviewTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    // A failure here is fatal in SetUp, so the test body does not run on a preview that was never
    // created.
    ASSERT_TRUE(preview.Create(nullptr, &wnd, CSAlbumPage::kPreviewID, kArea, 4));
    preview.ShowSprite(false);
    wnd.AddTopSprite(&preview);
  }
  void TearDown() override {
    // Freed ahead of the base fixture's teardown, the reverse of the order in SetUp.
    preview.Free(true);
    AlbumTest::TearDown();
  }
  // The photos in the list, the one at current popped up and ready for input.
  void Open(std::initializer_list<const wchar_t*> photos, int current) {
    // Emptying the list first lets one test call Open several times. The current photo is then set
    // by its path, and the position is not checked, so it must lie within the list.
    preview.ResetItems();
    for (const wchar_t* photo : photos) preview.AddItem(photo);
    preview.SetCurItem(photos.begin()[current]);
    preview.PopupAnimation(Rect(10, 10, 20, 20), preview.CaculateBestFitRect(kArea), kArea);
    // PopupAnimation itself shows step 0. Eight ticks reach steps 1 to 8, and the ninth ends the
    // pop-up and lets input in.
    for (int i = 0; i < CSAlbumPreview::kPopupSteps; ++i) wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
    // A failed assertion returns from Open only; the calling test carries on.
    ASSERT_TRUE(preview.IsInteractive());
  }
  void Move(Point p) { preview.OnMouseMove(p, m_Event); }
  void Press(Point p) { preview.OnLButtonDown(p, m_Event); }
  void Release(Point p) { preview.OnLButtonUp(p, m_Event); }
  void Key(int code) {
    KeyEvent event;
    event.keyCode = code;
    preview.OnKeyDown(event);
  }
  // The grey the canvas shows at a point after the next frame.
  int FrameGrey(Point p) {
    // The tick grows with each call, so no two frames of a test share one. Reading green alone is
    // enough, because the made-up photos have equal red, green and blue.
    preview.OnRender(++m_nTick);
    return preview.m_BmpBase.GetPixel(uint32_t(p.x), uint32_t(p.y)).g;
  }

  // Declared before the preview, so it is in place when the preview is constructed and outlives it
  // on destruction.
  CPreviewDecoderOverride m_Decoder{&MadeUpPhoto};
  CSAlbumPreview preview;
  MouseEvent m_Event;
  unsigned int m_nTick = 0;
};

TEST_F(AlbumPreviewTest, TheBestFitKeepsSmallPhotosAtTheirSizeAndFitsTheOthers) {
  // One pixel stays free at each edge, leaving 998 x 698 to fit into. The 2000 x 500 photo gets
  // 998 * 500 / 2000 = 249.5, shown as 250, with its top at (700 - 250) / 2 = 225. The 500 x 2000
  // one gets 698 * 500 / 2000 = 174.5, shown as 174, with its left at (1000 - 174) / 2 = 413.
  const struct {
    const wchar_t* photo;
    Rect fit;
  } cases[] = {
      {L"/p/none.jpg", Rect(180, 150, 640, 400)},      // unreadable: the picture saying so, centred
      {L"/p/200x100-9.jpg", Rect(400, 300, 200, 100)},  // smaller: own size, centred
      {L"/p/2000x500-9.jpg", Rect(1, 225, 998, 250)},   // wider
      {L"/p/500x2000-9.jpg", Rect(413, 1, 174, 698)},   // taller
      {L"/p/998x100-9.jpg", Rect(1, 300, 998, 100)},    // as wide as the area: fitted
  };
  for (const auto& c : cases) {
    // Dropping the decoded photo as well as the list keeps the size of one case out of the next.
    preview.m_Photo.Free();
    preview.ResetItems();
    preview.AddItem(c.photo);
    preview.SetCurItem(c.photo);
    EXPECT_EQ(preview.CaculateBestFitRect(kArea), c.fit) << WideToUtf8(c.photo);
  }
}

TEST_F(AlbumPreviewTest, TheSideZonesNeedTwoPhotosAndAPhotoWiderThanThreeFifthsOfTheView) {
  struct Case {
    // An initializer_list only points at its elements. The arrays behind these live as long as the
    // cases do, because the cases are aggregates initialised directly with braces.
    std::initializer_list<const wchar_t*> photos;
    Point at;
    int zone;
  };
  // The borders lie at x = 200 and x = 800: 199 is still previous and 200 is not, while 799 is
  // still whole and 800 is next. The photo starts at (100, 50), so x = 50 and y = 20 both miss it.
  const Case cases[] = {
      // 800 x 600 at (100, 50): the side zones are the outer fifths of the view.
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {150, 300}, CSAlbumPreview::kZonePrevious},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {199, 300}, CSAlbumPreview::kZonePrevious},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {200, 300}, CSAlbumPreview::kZoneWhole},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {799, 300}, CSAlbumPreview::kZoneWhole},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {800, 300}, CSAlbumPreview::kZoneNext},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {50, 300}, CSAlbumPreview::kZoneOutside},
      {{L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, {500, 20}, CSAlbumPreview::kZoneOutside},
      // One photo: no sides.
      {{L"/p/800x600-9.jpg"}, {150, 300}, CSAlbumPreview::kZoneWhole},
      // 500 wide at 250: the zone width is the margin, so nothing of the photo is a side.
      {{L"/p/500x400-9.jpg", L"/p/8x6-9.jpg"}, {251, 300}, CSAlbumPreview::kZoneWhole},
      {{L"/p/500x400-9.jpg", L"/p/8x6-9.jpg"}, {749, 300}, CSAlbumPreview::kZoneWhole},
  };
  for (const Case& c : cases) {
    Open(c.photos, 0);
    // Opening leaves the zone unknown; the first pointer move decides it.
    EXPECT_EQ(preview.GetZone(), CSAlbumPreview::kZoneUnknown);
    Move(c.at);
    EXPECT_EQ(preview.GetZone(), c.zone) << c.at.x << "," << c.at.y << " of " << c.photos.size();
    preview.HideMe();
    // Closing finishes on the timer, so this tick lets the next case open from a hidden preview.
    wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  }
}

TEST_F(AlbumPreviewTest, AClickBeforeAnyMoveDoesNothingAndAClickOnTheWholePhotoCloses) {
  // The first click falls on the photo but has no zone yet, so it neither closes nor steps.
  Open({L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, 0);
  Press({500, 300});
  Release({500, 300});
  EXPECT_TRUE(preview.IsInteractive());
  EXPECT_EQ(preview.GetCurIndex(), 0);
  Move({500, 300});
  Press({500, 300});
  // Two pixels of travel between press and release still make a click.
  Release({502, 300});
  EXPECT_FALSE(preview.IsInteractive());
  wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  EXPECT_FALSE(preview.IsVisible(false));
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

TEST_F(AlbumPreviewTest, SteppingWrapsBothWaysAndGoesOnPastAPhotoThatCannotBeRead) {
  Open({L"/p/80x60-1.jpg", L"/p/80x60-2.jpg", L"/p/80x60-3.jpg"}, 2);
  EXPECT_EQ(preview.GetCurIndex(), 2);
  // No frame is rendered between these steps, so a step has to count even though the cross-fade of
  // the one before has not run.
  preview.ChangePhoto(true);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  preview.ChangePhoto(false);
  EXPECT_EQ(preview.GetCurIndex(), 2);
  Key(WXK_RIGHT);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  Key(WXK_LEFT);
  EXPECT_EQ(preview.GetCurIndex(), 2);
  preview.OnHorizontalWheel(Point(5, 5), 120);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  preview.OnHorizontalWheel(Point(5, 5), -120);
  EXPECT_EQ(preview.GetCurIndex(), 2);
  Key('A');
  EXPECT_EQ(preview.GetCurIndex(), 2);

  // A damaged photo is shown as such, never as the photo before it, and the next step goes on.
  Open({L"/p/80x60-1.jpg", L"/p/broken.jpg", L"/p/80x60-3.jpg"}, 0);
  preview.ChangePhoto(true);
  EXPECT_EQ(preview.GetCurIndex(), 1);
  EXPECT_TRUE(preview.m_bUnreadable);
  // The grey tells the photos apart: 1 here would mean that the first photo was still held.
  EXPECT_NE(preview.m_Photo.GetPixel(0, 0).g, 1);
  Key(WXK_RIGHT);
  EXPECT_EQ(preview.GetCurIndex(), 2);
  EXPECT_FALSE(preview.m_bUnreadable);
  EXPECT_EQ(preview.m_Photo.GetPixel(0, 0).g, 3);

  // A single photo has nowhere to go.
  Open({L"/p/80x60-1.jpg"}, 0);
  Key(WXK_RIGHT);
  preview.ChangePhoto(false);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  // Still showing rather than fading, so no cross-fade was started from the photo to itself.
  EXPECT_EQ(preview.GetState(), CSAlbumPreview::kShowing);
}

TEST_F(AlbumPreviewTest, ASwipeOfMoreThanEightyPixelsSteps) {
  // A swipe to the left goes forward, 0 to 1, and one to the right goes back, wrapping from 0 to
  // 2. At exactly 80 nothing happens, and from 5 to 80 pixels the movement is too long for a click
  // as well, so the preview stays open.
  const struct {
    int dx;
    int index;
  } cases[] = {{-81, 1}, {81, 2}, {-80, 0}, {80, 0}, {-5, 0}, {5, 0}, {-200, 1}};
  for (const auto& c : cases) {
    Open({L"/p/800x600-1.jpg", L"/p/800x600-2.jpg", L"/p/800x600-3.jpg"}, 0);
    Move({500, 300});
    Press({500, 300});
    Release({500 + c.dx, 300});
    EXPECT_EQ(preview.GetCurIndex(), c.index) << c.dx;
    EXPECT_TRUE(preview.IsInteractive()) << c.dx;
  }
}

TEST_F(AlbumPreviewTest, TheCrossFadeShowsTheOldFrameThreeMixesAndTheNewFrame) {
  Open({L"/p/800x600-200.jpg", L"/p/800x600-40.jpg"}, 0);
  const Point inside(500, 300), outside(20, 20);
  EXPECT_EQ(FrameGrey(inside), 200);
  // Read after a frame was rendered, at a point left of and above the photo at (100, 50), so this
  // is the backdrop alone.
  const CPixel8 backdrop = preview.m_BmpBase.GetPixel(20, 20);
  EXPECT_EQ(backdrop.a, 192);
  preview.ChangePhoto(true);
  EXPECT_EQ(preview.GetState(), CSAlbumPreview::kFading);
  std::vector<int> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(FrameGrey(inside));
  // The greys differ by 160, so each frame moves a quarter of that, 40, from the old photo towards
  // the new.
  EXPECT_EQ(frames, (std::vector<int>{200, 160, 120, 80, 40}));
  EXPECT_EQ(preview.GetState(), CSAlbumPreview::kShowing);
  EXPECT_FALSE(preview.m_OldFrame.m_pBuffer);
  EXPECT_FALSE(preview.m_NewFrame.m_pBuffer);
  // The frame after the fade is drawn without the two stored frames and has to match the last one
  // of the fade, or the picture would jump.
  EXPECT_EQ(FrameGrey(inside), 40);
  const CPixel8 after = preview.m_BmpBase.GetPixel(uint32_t(outside.x), uint32_t(outside.y));
  EXPECT_EQ(after.a, backdrop.a);
  EXPECT_EQ(after.g, backdrop.g);
}

TEST_F(AlbumPreviewTest, ThePopupsNineStepsRunOnTheTimerAndEndExactlyOnTheTarget) {
  const Rect from(100, 400, 96, 96), to(50, 20, 900, 660);
  // One more than the starting left edge, so that step 0 passes the check too. From there the left
  // edge may only fall or stay, from 100 down to 50.
  int previousLeft = from.x + 1, strength = -1;
  for (int i = 0; i < CSAlbumPreview::kPopupSteps; ++i) {
    const Rect r = CSAlbumPreview::PopupStepRect(from, to, i, &strength);
    EXPECT_LE(r.x, previousLeft) << i;
    previousLeft = r.x;
    if (i == 0) {
      EXPECT_EQ(r, from);
    }
    if (i == 4) {
      // Step 4 of 8 is halfway: 255 / 8 = 31.875, rounded to 32.
      EXPECT_EQ(strength, 32);  // (1/2) cubed
    }
    if (i == 8) {
      EXPECT_EQ(r, to);
      EXPECT_EQ(strength, 255);
    }
  }

  preview.AddItem(L"/p/800x600-9.jpg");
  preview.SetCurItem(L"/p/800x600-9.jpg");
  preview.PopupAnimation(from, to, kArea);
  EXPECT_TRUE(preview.IsVisible(false));
  EXPECT_EQ(preview.m_rcPopup, from);
  Key(WXK_ESCAPE);  // no input while it grows
  // Starts at 1 because the call above already placed step 0. The states checked here also show
  // that Escape was ignored.
  for (int i = 1; i < CSAlbumPreview::kPopupSteps; ++i) {
    wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
    EXPECT_EQ(preview.GetState(), CSAlbumPreview::kPopping);
    EXPECT_EQ(preview.m_rcPopup, CSAlbumPreview::PopupStepRect(from, to, i, nullptr));
  }
  // The last rectangle is reached while the preview is still popping; it takes one more tick to
  // become interactive.
  EXPECT_EQ(preview.m_rcPopup, to);
  EXPECT_FALSE(preview.IsInteractive());
  wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  EXPECT_EQ(preview.GetState(), CSAlbumPreview::kShowing);
  EXPECT_TRUE(preview.IsInteractive());
  EXPECT_EQ(wnd.GetFocus(), &preview);
  EXPECT_EQ(wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{&preview});
  // The target and the area share the centre (500, 350), and the photo fits at its own size, which
  // puts its corner at (100, 50).
  EXPECT_EQ(preview.GetRectDraw(), Rect(100, 50, 800, 600));

  Key(WXK_ESCAPE);
  EXPECT_TRUE(preview.IsVisible(false));
  wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  EXPECT_FALSE(preview.IsVisible(false));
}

TEST_F(AlbumPreviewTest, APhotoThatCannotBeReadShowsAPictureSayingSoAndCloses) {
  Open({L"/p/broken.jpg", L"/p/800x600-9.jpg"}, 0);
  EXPECT_TRUE(preview.m_bUnreadable);
  EXPECT_EQ(FrameGrey(Point(190, 160)), 48);  // inside the picture, away from its text
  EXPECT_EQ(FrameGrey(Point(100, 100)), 0);   // the backdrop round it
  // No pointer move came before, so the right button closes without a known zone, unlike the left
  // one.
  preview.OnRButtonDown(Point(500, 300), m_Event);
  EXPECT_FALSE(preview.IsInteractive());
}

TEST_F(AlbumPreviewTest, PathsMatchExactlyAndPathsThatDoNotFitAreRefused) {
  // Its name starts with a letter, so the decoder cannot read it; it serves only as the entry at
  // index 0.
  preview.AddItem(L"/p/A-80x60-1.jpg");
  preview.AddItem(L"/p/80x60-2.jpg");
  // As many characters as the path length leaves no room for the terminating zero.
  preview.AddItem(std::wstring(CSAlbumPreview::kPathLength, L'x').c_str());
  EXPECT_EQ(preview.GetItems().size(), 2u);
  // Differs from the second path only in the capital X, so it is not found and the index stays at
  // 0.
  preview.SetCurItem(L"/p/80X60-2.jpg");
  EXPECT_EQ(preview.GetCurIndex(), 0);
  preview.SetCurItem(L"/p/80x60-2.jpg");
  EXPECT_EQ(preview.GetCurIndex(), 1);
  EXPECT_EQ(preview.m_Photo.m_nWidth, 80u);
}

TEST_F(AlbumPreviewTest, ZoomingInAllowsADragAndZoomingOutStopsAtTheWholePhoto) {
  Open({L"/p/800x600-9.jpg", L"/p/8x6-9.jpg"}, 0);
  EXPECT_DOUBLE_EQ(preview.GetRatio(), 1.0);
  EXPECT_FALSE(preview.ZoomCheck());
  preview.Zoom(false, Point(400, 300));
  EXPECT_DOUBLE_EQ(preview.GetRatio(), 1.0);
  preview.Zoom(true, Point(400, 300));
  EXPECT_DOUBLE_EQ(preview.GetRatio(), 2.0);
  EXPECT_TRUE(preview.ZoomCheck());
  // The drag zone too is set by a move, so the pointer has to move after the zoom and before the
  // press.
  Move({500, 350});
  EXPECT_EQ(preview.GetZone(), CSAlbumPreview::kZoneDrag);
  const Rect before = preview.GetRectSrc();
  Press({500, 350});
  Move({540, 350});
  // 40 pixels on the screen are 40 / 2 = 20 in the photo at ratio 2. The source moves left as the
  // photo is pulled right.
  EXPECT_EQ(preview.GetRectSrc().x, before.x - 20);
  Release({540, 350});
  // With the button up, a move must leave the source rectangle alone.
  Move({600, 350});
  EXPECT_EQ(preview.GetRectSrc().x, before.x - 20);
  preview.Zoom(false, Point(400, 300));
  EXPECT_DOUBLE_EQ(preview.GetRatio(), 1.0);
  preview.Zoom(false, Point(400, 300));
  EXPECT_DOUBLE_EQ(preview.GetRatio(), 1.0);
}
}  // namespace
