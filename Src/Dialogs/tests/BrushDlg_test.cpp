/*
 * Checks the brush dialog on a fake window, mostly through CPaintBrush::SetBrush: the registered
 * runner opens the dialog, and a callback run on each pass of its loop plays the user. Other tests
 * create and initialise the dialog by hand to look at its sliders and preview. The dialog edits a
 * brush of its own, and the caller's brush takes the slider values after OK. Slider notices are
 * delivered between passes, so the pass a test acts on decides whether the mask and icon have been
 * rebuilt. The application object and the hooks are global, so TearDown puts back what tests
 * change.
 */
#include "BrushDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cwchar>
#include <functional>
#include <vector>

#include "Application.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "SButton.h"
#include "SliderSprite.h"
#include "TarnholtNew.h"
#include "WideString.h"

namespace {

// A copy of the whole buffer, which outlives a rebuild of the plane and lets gtest compare masks
// byte for byte.
std::vector<uint8_t> Bytes(const CChannel8& plane) {
  return std::vector<uint8_t>(plane.m_pBuffer, plane.m_pBuffer + plane.m_nBufferSize);
}
// A brush with these numbers and its mask built.
void Configure(CPaintBrush& brush, int size, int softness, int opacity) {
  brush.m_nSize = size;
  brush.m_nSoftness = softness;
  brush.m_nOpacity = opacity;
  // Setting the numbers does not touch the mask; this call makes it match them.
  brush.UpdateBrush();
}
std::vector<CPixel8> Pixels(const CTarnholtImage8& image) {
  return std::vector<CPixel8>(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel);
}

// The brush dialog on the fake window with the shipped layouts, skin and texts; the runner and
// label painter registered as start-up registers them.
class BrushDlgTest : public ::testing::Test {
 protected:
  // The shipped layout: 249 pixels wide, the separator's top at 163 + 30.
  static constexpr Rect kLayoutSquare{53, 40, 143, 143};

  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    // Kept because one test points the shared application object at a folder that does not exist;
    // TearDown copies the path back.
    std::wcscpy(m_szShippedPath, g_App.m_szAppPath);
    wnd.SetClientSizeCache(Size(1200, 800));
    g_App.m_ImageRes.m_rectDesktop = Rect(0, 0, 1920, 1080);
    InstallBrushDialog();
  }
  void TearDown() override {
    SetBrushDialogRunner(nullptr);
    SetBrushLabelPainter(nullptr);
    // Zero turns the injected failure off. It is repeated here for a test that ends early, whose
    // pending failure would otherwise hit the next test.
    TarnholtFailAllocationForTest(0);
    std::wcscpy(g_App.m_szAppPath, m_szShippedPath);
  }

  // Valid only while a dialog is open, as back() needs a popup in the list.
  CBrushDlg& Shown() { return *static_cast<CBrushDlg*>(wnd.GetPopups().back()); }
  // The cast is unchecked, so the id has to be that of a CSButton.
  static void Press(CDialogSprite& dialog, unsigned int id) { static_cast<CSButton*>(dialog.GetDlgItem(id))->Click(); }
  // Runs the registered dialog through SetBrush; answer(dialog, pass) runs on every pass of its
  // loop. Pass 0 comes before the softness slider's notice is delivered.
  bool Run(CPaintBrush& brush, int maxSize, Point pt, bool sizeOnly,
           const std::function<void(CBrushDlg&, int)>& answer) {
    int pass = 0;
    wnd.m_fnModalPass = [&] { answer(Shown(), pass++); };
    const bool ok = brush.SetBrush(maxSize, pt, sizeOnly);
    // The hook refers to this call's local pass counter and to answer, so it must not outlive the
    // call.
    wnd.m_fnModalPass = nullptr;
    return ok;
  }
  // A dialog made and initialised by hand, as DoModal would before showing it.
  void Open(CBrushDlg& dialog, int size, int softness, int opacity, int maxSize = 256, bool sizeOnly = false) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_BRUSH", Rect()));
    // Set between Create and OnInitDialog, because OnInitDialog puts these numbers on the sliders
    // and takes the size limit from m_nMaxSize.
    dialog.m_brush.m_nSize = size;
    dialog.m_brush.m_nSoftness = softness;
    dialog.m_brush.m_nOpacity = opacity;
    dialog.m_nMaxSize = maxSize;
    dialog.m_bSizeOnly = sizeOnly;
    ASSERT_TRUE(dialog.OnInitDialog());
  }

  CFakeRenderWindow wnd;
  // Declared after wnd, which it is built on, so it is also destroyed before it.
  CFakeFrameClock clock{wnd};
  wchar_t m_szShippedPath[1024] = {};
};

// The longer side gives up half the difference, rounded down, at each end. For 31 x 20 the
// difference is 11 and the half 5: x moves from 10 to 15 and the width falls by 10 to 21, so the
// result is one pixel off square.
TEST(BrushPreviewSquareTest, TheLongerSideShrinksOnBothEnds) {
  const struct {
    Rect area, square;
  } kCases[] = {
      {Rect(10, 40, 30, 20), Rect(15, 40, 20, 20)},
      // An odd difference: the wider side keeps one pixel more.
      {Rect(10, 40, 31, 20), Rect(15, 40, 21, 20)},
      {Rect(10, 40, 20, 30), Rect(10, 45, 20, 20)},
      {Rect(10, 40, 20, 31), Rect(10, 45, 20, 21)},
      {Rect(0, 0, 16, 16), Rect(0, 0, 16, 16)},
      {Rect(10, 40, 229, 143), Rect(53, 40, 143, 143)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BrushPreviewSquare(c.area), c.square) << c.area.width << " x " << c.area.height;
  }
}

// With size only, softness and opacity are disabled but still show the brush's values.
TEST_F(BrushDlgTest, InitialisationShowsTheBrushOnTheSlidersAndSizesThePreview) {
  for (const bool sizeOnly : {false, true}) {
    SCOPED_TRACE(sizeOnly ? "size only" : "all three");
    CBrushDlg dialog;
    Open(dialog, 40, 30, 70, 300, sizeOnly);
    const struct {
      CSliderSprite* slider;
      int min, max, value;
      bool enabled;
    } kSliders[] = {
        {dialog.m_pSizeSlider, 1, 300, 40, true},
        {dialog.m_pSoftSlider, 0, 100, 30, !sizeOnly},
        {dialog.m_pOpacitySlider, 1, 100, 70, !sizeOnly},
    };
    for (const auto& s : kSliders) {
      ASSERT_NE(s.slider, nullptr);
      EXPECT_EQ(s.slider->m_nMin, s.min);
      EXPECT_EQ(s.slider->m_nMax, s.max);
      EXPECT_EQ(s.slider->GetValue(), s.value);
      EXPECT_EQ(s.slider->m_nScale, 1);
      EXPECT_EQ(s.slider->IsEnable(), s.enabled);
    }
    EXPECT_EQ(dialog.m_pSizeSlider, dialog.GetDlgItem(CBrushDlg::kSizeID));
    // The layout leaves an area of 229 x 143 at x = 10. Half of 229 - 143 is 43, so the square
    // starts at 53, and the icon is built to its side of 143.
    EXPECT_EQ(dialog.m_rectPreview, kLayoutSquare);
    EXPECT_EQ(dialog.m_brush.m_bmpIcon.m_nWidth, 143u);
    EXPECT_EQ(dialog.m_brush.m_bmpIcon.m_nHeight, 143u);
  }
}

// The keys go straight to each slider's handler, past any focus, so the slider itself has to
// refuse them. The enabled size slider shows that the same key does work.
TEST_F(BrushDlgTest, DisabledSlidersIgnoreTheKeys) {
  CBrushDlg dialog;
  Open(dialog, 40, 30, 70, 256, true);
  KeyEvent right;
  right.keyCode = WXK_RIGHT;
  dialog.m_pSoftSlider->OnKeyDown(right);
  dialog.m_pOpacitySlider->OnKeyDown(right);
  dialog.m_pSizeSlider->OnKeyDown(right);
  EXPECT_EQ(dialog.m_pSoftSlider->GetValue(), 30);
  EXPECT_EQ(dialog.m_pOpacitySlider->GetValue(), 70);
  EXPECT_GT(dialog.m_pSizeSlider->GetValue(), 40);
}

TEST_F(BrushDlgTest, AChangedValueRebuildsTheMaskAndTheIcon) {
  CBrushDlg dialog;
  Open(dialog, 20, 50, 100);
  // Delivers what initialising left waiting, so the rebuild seen below comes from the two changes.
  wnd.DeliverAll();
  dialog.m_pSizeSlider->SetValue(80, true);
  dialog.m_pOpacitySlider->SetValue(45, true);
  wnd.DeliverAll();
  EXPECT_EQ(dialog.m_brush.m_nSize, 80);
  EXPECT_EQ(dialog.m_brush.m_nSoftness, 50);
  EXPECT_EQ(dialog.m_brush.m_nOpacity, 45);

  // The reference is built on a separate brush from the same three numbers, with an icon of the
  // preview's side; softness stays at 50 because its slider was not moved.
  CPaintBrush expected;
  Configure(expected, 80, 50, 45);
  expected.BuildIcon(143);
  EXPECT_EQ(Bytes(dialog.m_brush.m_Mask), Bytes(expected.m_Mask));
  EXPECT_EQ(Pixels(dialog.m_brush.m_bmpIcon), Pixels(expected.m_bmpIcon));
}

TEST_F(BrushDlgTest, OKWithoutAChangeGivesBackTheBrushAndCancelKeepsIt) {
  const struct {
    const char* what;
    unsigned int button;
    bool result;
  } kCases[] = {{"OK", CDialogSprite::kIdOK, true}, {"Cancel", CDialogSprite::kIdCancel, false}};
  for (const auto& c : kCases) {
    CPaintBrush brush;
    Configure(brush, 40, 30, 70);
    const std::vector<uint8_t> mask = Bytes(brush.m_Mask);
    // Answered once the softness notice has been handled.
    EXPECT_EQ(Run(brush, 256, Point(-1, -1), false, [&](CBrushDlg& d, int pass) {
                if (pass == 2) Press(d, c.button);
              }),
              c.result)
        << c.what;
    EXPECT_EQ(brush.m_nSize, 40) << c.what;
    EXPECT_EQ(brush.m_nSoftness, 30) << c.what;
    EXPECT_EQ(brush.m_nOpacity, 70) << c.what;
    EXPECT_EQ(Bytes(brush.m_Mask), mask) << c.what;
  }
}

// The sliders move on pass 0 and OK comes on pass 2, which leaves a pass for their notices to be
// handled.
TEST_F(BrushDlgTest, OKTakesTheSlidersTheMaskIsBuiltFrom) {
  CPaintBrush brush;
  brush.m_nSize = 20;
  int maxSize = 0;
  EXPECT_TRUE(Run(brush, 2000, Point(-1, -1), false, [&](CBrushDlg& d, int pass) {
    if (pass == 0) {
      maxSize = d.m_pSizeSlider->m_nMax;
      d.m_pSizeSlider->SetValue(60, true);
      d.m_pSoftSlider->SetValue(0, true);
      d.m_pOpacitySlider->SetValue(30, true);
    } else if (pass == 2) {
      Press(d, CDialogSprite::kIdOK);
    }
  }));
  // The caller asked for 2000, but the slider stops at 512.
  EXPECT_EQ(maxSize, 512);
  EXPECT_EQ(brush.m_nSize, 60);
  EXPECT_EQ(brush.m_nSoftness, 0);
  EXPECT_EQ(brush.m_nOpacity, 30);
  brush.UpdateBrush();
  // The mask is one pixel wider than the size: 60 gives 61.
  EXPECT_EQ(brush.m_Mask.m_nWidth, 61u);
}

// With no layout to load, the dialog is never shown: SetBrush returns false before a single pass
// of the loop, and numbers and mask stay as they were.
TEST_F(BrushDlgTest, AMissingLayoutLeavesTheBrushAsItWas) {
  std::wcscpy(g_App.m_szAppPath, L"/nonexistent-velmora-folder/");
  CPaintBrush brush;
  Configure(brush, 25, 10, 90);
  const std::vector<uint8_t> mask = Bytes(brush.m_Mask);
  bool ran = false;
  EXPECT_FALSE(Run(brush, 256, Point(-1, -1), false, [&](CBrushDlg&, int) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(brush.m_nSize, 25);
  EXPECT_EQ(brush.m_nSoftness, 10);
  EXPECT_EQ(brush.m_nOpacity, 90);
  EXPECT_EQ(Bytes(brush.m_Mask), mask);
}

// x alone decides. (-1, 500) is centred and its y ignored, while (0, 0) is a real position. The
// centred position is taken from a dialog created by hand, so no coordinates are written down
// here.
TEST_F(BrushDlgTest, APositionPutsTheTopLeftCornerThereUnlessXIsMinusOne) {
  Point centred;
  {
    CBrushDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_BRUSH", Rect()));
    centred = dialog.m_rectInParent.GetPosition();
  }
  const struct {
    Point pt, expected;
  } kCases[] = {{Point(-1, -1), centred}, {Point(-1, 500), centred}, {Point(100, 50), Point(100, 50)},
                {Point(0, 0), Point(0, 0)}};
  for (const auto& c : kCases) {
    CPaintBrush brush;
    Size size;
    Point at;
    Run(brush, 256, c.pt, false, [&](CBrushDlg& d, int) {
      at = d.m_rectInParent.GetPosition();
      size = d.m_rectInParent.GetSize();
      Press(d, CDialogSprite::kIdCancel);
    });
    EXPECT_EQ(at, c.expected) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(size, Size(249, 350));
  }
}

TEST_F(BrushDlgTest, TheRedrawnPreviewIsTheIconOnOpaqueBlack) {
  CPaintBrush brush;
  brush.m_nSize = 30;
  brush.m_nSoftness = 0;
  Run(brush, 256, Point(-1, -1), false, [&](CBrushDlg& d, int pass) {
    if (pass != 2) return;
    d.SetRedrawFlag();
    ASSERT_TRUE(clock.RenderFrame());
    const CTarnholtImage8& icon = d.m_brush.m_bmpIcon;
    ASSERT_EQ(icon.m_nWidth, 143u);
    int transparent = 0, covered = 0;
    for (uint32_t y = 0; y < icon.m_nHeight; ++y) {
      for (uint32_t x = 0; x < icon.m_nWidth; ++x) {
        const CPixel8 shown = d.m_BmpBase.GetPixel(uint32_t(kLayoutSquare.x) + x, uint32_t(kLayoutSquare.y) + y);
        ASSERT_EQ(shown.a, 255) << x << "," << y;
        const CPixel8 tip = icon.GetPixel(x, y);
        // Fully transparent and fully covered pixels have one exact colour each. The blended ones
        // between them are checked for opacity alone.
        if (tip.a == 0) {
          ASSERT_EQ(shown, CPixel8(0, 0, 0, 255)) << x << "," << y;
          ++transparent;
        } else if (tip.a == 255) {
          ASSERT_EQ(shown, CPixel8(240, 240, 240, 255)) << x << "," << y;
          ++covered;
        }
      }
    }
    // Without these two counts an icon that lacked either kind of pixel would pass unnoticed.
    EXPECT_GT(transparent, 0);
    EXPECT_GT(covered, 0);
    Press(d, CDialogSprite::kIdCancel);
  });
}

TEST_F(BrushDlgTest, OKGivesTheSlidersWhenThePreviewCannotBeRebuilt) {
  // Each run fails one allocation further into the rebuild, through the mask and the icon.
  bool maskKept = false;
  for (int nth = 1; nth <= 12; ++nth) {
    SCOPED_TRACE(nth);
    CPaintBrush brush;
    brush.m_nSize = 20;
    std::vector<uint8_t> before;
    EXPECT_TRUE(Run(brush, 256, Point(-1, -1), false, [&](CBrushDlg& d, int pass) {
      // The failure is set on pass 1, after the first notices, and cleared on pass 2 before
      // anything else allocates, so it can strike just the one rebuild.
      if (pass == 1) {
        before = Bytes(d.m_brush.m_Mask);
        // One notice, so one rebuild; after the slider has drawn its number, so the next
        // allocations are the rebuild's.
        d.m_pSizeSlider->SetValue(90, true);
        TarnholtFailAllocationForTest(nth);
      } else if (pass == 2) {
        TarnholtFailAllocationForTest(0);
        maskKept |= Bytes(d.m_brush.m_Mask) == before;
        Press(d, CDialogSprite::kIdOK);
      }
    }));
    EXPECT_EQ(brush.m_nSize, 90);
    // The test never sets softness or opacity; 50 and 100 are what a new brush starts with.
    EXPECT_EQ(brush.m_nSoftness, 50);
    EXPECT_EQ(brush.m_nOpacity, 100);
  }
  // At least one run has to fail early enough to leave the old mask in place, which proves that
  // the sweep reached the mask and not just the icon.
  EXPECT_TRUE(maskKept);
}

TEST_F(BrushDlgTest, AShrunkIconCarriesItsSizeInSkinColourOne) {
  CPaintBrush labelled, plain;
  Configure(labelled, 60, 50, 100);
  Configure(plain, 60, 50, 100);
  // Built while the label painter is still registered. The painter is then taken off, so the plain
  // icon differs from this one by the label alone.
  labelled.BuildIcon(35);
  SetBrushLabelPainter(nullptr);
  plain.BuildIcon(35);
  CTarnholtImage8 text;
  // The same text is drawn separately to tell which pixels the label may touch; outside it the two
  // icons must be equal.
  ASSERT_TRUE(g_App.m_ImageRes.StringToBitmap(L"60", &text, nullptr, 10, 0, nullptr, true));
  ASSERT_LT(text.m_nWidth, 35u);
  const CPixel8 ink = g_App.m_Skin.m_Palette[1];
  int inked = 0;
  for (uint32_t y = 0; y < 35; ++y) {
    for (uint32_t x = 0; x < 35; ++x) {
      const CPixel8 got = labelled.m_bmpIcon.GetPixel(x, y), bare = plain.m_bmpIcon.GetPixel(x, y);
      const bool inText = x < text.m_nWidth && y < text.m_nHeight && text.GetPixel(x, y).a != 0;
      if (!inText) {
        ASSERT_EQ(got, bare) << x << "," << y;
      } else if (bare.a == 0) {
        // On a transparent pixel the ink keeps its colour and the coverage is the alpha.
        ASSERT_EQ(got, CPixel8(ink.r, ink.g, ink.b, text.GetPixel(x, y).a)) << x << "," << y;
        ++inked;
      }
    }
  }
  // Guards against a label that lies wholly on the tip, where the ink colour is not compared.
  EXPECT_GT(inked, 10);
  EXPECT_FALSE(PaintBrushLabel(nullptr, L"60"));
}

}  // namespace
