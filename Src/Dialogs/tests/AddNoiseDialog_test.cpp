// The old-photo dialog on its shipped layout over a small photo: it opens without a preview,
// the small picture fits the frame between black bands, clicks on it place the dark corners'
// centre under the marker, the base restarts the preview, Apply keeps base and centre, OK
// records every byte even before any preview, and Apply runs clean beside the picture's
// drawing on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AddNoiseDialog.h"
#include "support/PatternedObject.h"
#include "support/ToneDialogFixture.h"

namespace {

using NoiseDlg = CAddNoiseDialog;

class AddNoiseDialogTest : public ToneDialogFixture {
 protected:
  // Sets the check state first and then sends the toggle message itself, since SetCheck is not
  // relied on to notify the dialog. Drain lets the resulting work finish before the caller looks.
  void Toggle(NoiseDlg& dialog, unsigned int id) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetCheck(true);
    dialog.SendMessage(SPM_CHECK_TOGGLED, id, 1, box);
    Drain();
  }
  void Click(NoiseDlg& dialog, Point pt) {
    MouseEvent event;
    dialog.OnLButtonDown(pt, event);
    Drain();
  }
  static Rect Frame(const NoiseDlg& dialog) { return dialog.GetCtrlInfo(NoiseDlg::kPictureID)->rect; }
  // A missing Apply button counts as not offered, so a false result alone doesn't prove that the
  // button is there.
  static bool ApplyOffered(const NoiseDlg& dialog) {
    auto* apply = dynamic_cast<CMessageSprite*>(dialog.GetDlgItem(CFilterDialog::kApplyId));
    return apply && apply->m_bEnable;
  }
  // A working copy of another shape, as the picture reads it.
  static void Reshape(NoiseDlg& dialog, int w, int h) {
    // The buffer is replaced and refilled under the dialog's lock, so that a drawing that takes
    // the same lock can't see it half done.
    CSpriteLock lock(&dialog);
    ASSERT_TRUE(dialog.m_imgOrg.Create(uint32_t(w), uint32_t(h)));
    std::fill_n(dialog.m_imgOrg.m_pBuffer, dialog.m_imgOrg.m_nTotalPixel, CPixel16(50000, 40000, 30000, 65535));
  }
  static CPixel8 CanvasAt(const NoiseDlg& dialog, int x, int y) {
    return dialog.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y));
  }
};

// Both directions drop fractions. A click at 107, 333 is 67 of 135 across and 33 of 67 down, which
// gives 49 and 49 percent. Going back, 49 percent is 66 and 32 pixels, and the marker starts 5 up
// and left of that, at 101, 327. A round trip can therefore land a pixel short of the click.
TEST(DarkCornerGeometryTest, CentreAndMarkerInPercentOfThePicture) {
  const Rect picture(40, 300, 135, 67);
  const struct {
    Point click, centre, marker;
  } kCases[] = {
      {{40, 300}, {0, 0}, {35, 295}},
      {{107, 333}, {49, 49}, {101, 327}},
      {{174, 366}, {99, 98}, {168, 360}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DarkCornerCenter(picture, c.click), c.centre) << c.click.x << "," << c.click.y;
    EXPECT_EQ(DarkCornerMarker(picture, c.centre), c.marker) << c.centre.x << "," << c.centre.y;
  }
  // Half of 135 by 67 is cut to 67 and 33.
  EXPECT_EQ(DarkCornerMarker(picture, Point(50, 50)), Point(40 + 67 - 5, 300 + 33 - 5));
}

TEST_F(AddNoiseDialogTest, OpensOnPhotoPaperWithoutAPreview) {
  NoiseDlg dialog;
  Open(dialog, L"IDD_DLG_ADDNOICE");
  for (const unsigned int id : {NoiseDlg::kFadeID, NoiseDlg::kGrainID, NoiseDlg::kScratchID, NoiseDlg::kDarkCornerID})
    EXPECT_EQ(SliderValue(dialog, id), 0) << id;
  EXPECT_FALSE(dialog.m_film->IsCheck());
  EXPECT_TRUE(dialog.m_photo->IsCheck());
  EXPECT_EQ(dialog.m_ptCenter, Point(50, 50));
  EXPECT_TRUE(LayerUnchanged());
  EXPECT_FALSE(ApplyOffered(dialog));
  // Before the first drawing there is no picture to click on.
  const Rect frame = Frame(dialog);
  // The middle of the frame would hit the picture once drawn, so an unmoved centre here alone
  // proves little; the Apply button must stay off as well.
  Click(dialog, Point(frame.x + frame.width / 2, frame.y + frame.height / 2));
  EXPECT_EQ(dialog.m_ptCenter, Point(50, 50));
  EXPECT_FALSE(ApplyOffered(dialog));
  // Drawn, the square photo fills the frame's width with the marker in its middle.
  DrawDialog(dialog);
  const Rect picture = dialog.m_rectPicture;
  EXPECT_EQ(picture.width, frame.width);
  const Point marker = DarkCornerMarker(picture, Point(50, 50));
  EXPECT_TRUE(picture.Contains(marker));
  // A point 3 pixels into the marker must differ from bare picture near the corner, which shows
  // that the marker was really painted.
  EXPECT_NE(CanvasAt(dialog, marker.x + 3, marker.y + 3), CanvasAt(dialog, picture.x + 2, picture.y + 2));
  dialog.OnCancel();
}

TEST_F(AddNoiseDialogTest, ThePictureFitsBetweenBandsThatTakeNoClicks) {
  // Halving one side of the working copy forces bands on one axis at a time.
  const struct {
    const char* what;
    int w, h;
    bool bBandsAboveAndBelow;
  } kCases[] = {{"landscape", 64, 32, true}, {"portrait", 32, 64, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    NoiseDlg dialog;
    Open(dialog, L"IDD_DLG_ADDNOICE");
    Reshape(dialog, c.w, c.h);
    DrawDialog(dialog);
    const Rect frame = Frame(dialog), picture = dialog.m_rectPicture;
    // The long side fills the frame; the bands on the short side are equal.
    if (c.bBandsAboveAndBelow) {
      EXPECT_EQ(picture.x, frame.x);
      EXPECT_EQ(picture.width, frame.width);
      // In a frame of 200 by 200, a 64 by 32 picture would become 200 by 100 and leave a band of
      // 50 above it.
      EXPECT_EQ(picture.y - frame.y, (frame.height - frame.width * c.h / c.w) / 2);
      // An odd remainder can't be split evenly, so the far band may differ by one pixel.
      EXPECT_NEAR(frame.GetBottom() - picture.GetBottom(), picture.y - frame.y, 1);
    } else {
      EXPECT_EQ(picture.y, frame.y);
      EXPECT_EQ(picture.height, frame.height);
      EXPECT_EQ(picture.x - frame.x, (frame.width - frame.height * c.w / c.h) / 2);
      EXPECT_NEAR(frame.GetRight() - picture.GetRight(), picture.x - frame.x, 1);
    }
    // Rounding to whole pixels shifts the ratio slightly, hence the tolerance.
    EXPECT_NEAR(double(picture.width) / picture.height, double(c.w) / c.h, 0.05);
    // A point of each band: black, and a click there moves nothing.
    const Point bands[] = {c.bBandsAboveAndBelow ? Point(frame.x + 4, frame.y + 2) : Point(frame.x + 2, frame.y + 4),
                           Point(frame.GetRight() - 2, frame.GetBottom() - 2)};
    // The second point, near the frame's bottom right corner, lies in the far band for both
    // shapes.
    for (const Point p : bands) {
      EXPECT_EQ(CanvasAt(dialog, p.x, p.y), CPixel8(0, 0, 0, 255)) << p.x << "," << p.y;
      Click(dialog, p);
      EXPECT_EQ(dialog.m_ptCenter, Point(50, 50));
      EXPECT_FALSE(ApplyOffered(dialog));
    }
    // The working copy was filled with a light colour, so a black pixel here would mean that the
    // picture itself was not drawn.
    EXPECT_NE(CanvasAt(dialog, picture.x + 20, picture.y + 20), CPixel8(0, 0, 0, 255));
    dialog.OnCancel();
  }
}

TEST_F(AddNoiseDialogTest, AClickOnTheCornerMovesTheCentreAndTheMarker) {
  NoiseDlg dialog;
  Open(dialog, L"IDD_DLG_ADDNOICE");
  DrawDialog(dialog);
  const Rect picture = dialog.m_rectPicture;
  // The cross over the picture only.
  ASSERT_TRUE(dialog.OnSetCursor(Point(picture.x + 1, picture.y + 1)));
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Cross);
  dialog.OnSetCursor(Point(picture.x - 1, picture.y - 1));
  EXPECT_NE(wnd.GetCursorKind(), CursorKind::Cross);
  // The top left pixel belongs to the picture and maps to 0 percent on both axes.
  Click(dialog, picture.GetPosition());
  EXPECT_EQ(dialog.m_ptCenter, Point(0, 0));
  // The dialog's own centre and the one in the effect's parameters are separate values and must
  // move together.
  EXPECT_EQ(dialog.m_param.m_ptCenter.x, 0);
  EXPECT_EQ(dialog.m_param.m_ptCenter.y, 0);
  EXPECT_TRUE(ApplyOffered(dialog));
  // The click only changes the centre; the canvas has to be drawn again before its pixels can be
  // checked.
  DrawDialog(dialog);
  // The marker's opaque pixels, drawn from 5 up and left of the corner.
  const CTarnholtImage8& marker = *dialog.m_listIndicator[0];
  int opaque = 0;
  for (int y = 0; y < int(marker.m_nHeight); ++y) {
    for (int x = 0; x < int(marker.m_nWidth); ++x) {
      const CPixel8 m = marker.GetPixel(uint32_t(x), uint32_t(y));
      // Partly transparent pixels mix with what lies beneath and can't be compared exactly.
      if (m.a != 255) continue;
      ++opaque;
      // With the centre at 0, 0 the marker begins 5 pixels outside the picture, so this also
      // checks that it isn't cut off at the picture's edge.
      EXPECT_EQ(CanvasAt(dialog, picture.x - 5 + x, picture.y - 5 + y), m) << x << "," << y;
    }
  }
  // Guards against a marker with hardly any opaque pixels, for which the loop would compare next
  // to nothing.
  EXPECT_GT(opaque, 10);
  dialog.OnCancel();
}

TEST_F(AddNoiseDialogTest, TheBaseRestartsThePreviewAndApplyKeepsBaseAndCentre) {
  NoiseDlg dialog;
  Open(dialog, L"IDD_DLG_ADDNOICE");
  Toggle(dialog, NoiseDlg::kFilmID);
  EXPECT_TRUE(dialog.m_bFilm);
  EXPECT_TRUE(dialog.m_film->IsCheck());
  EXPECT_FALSE(dialog.m_photo->IsCheck());
  // The check boxes, the dialog's flag and the effect's parameters must agree after each switch.
  EXPECT_TRUE(dialog.m_param.m_bFilm);
  EXPECT_TRUE(ApplyOffered(dialog));
  Toggle(dialog, NoiseDlg::kPhotoID);
  EXPECT_FALSE(dialog.m_bFilm);
  EXPECT_FALSE(dialog.m_param.m_bFilm);
  Toggle(dialog, NoiseDlg::kFilmID);
  // The picture's rectangle is set by drawing, so this has to come before the click.
  DrawDialog(dialog);
  const Rect picture = dialog.m_rectPicture;
  Click(dialog, Point(picture.x + picture.width / 4, picture.y + picture.height * 3 / 4));
  // Kept as the dialog computed it, so that the later comparison doesn't depend on how the
  // percentages were rounded.
  const Point centre = dialog.m_ptCenter;
  Slide(dialog, NoiseDlg::kDarkCornerID, 60);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_TRUE(dialog.m_bFilm);
  EXPECT_TRUE(dialog.m_film->IsCheck());
  EXPECT_EQ(dialog.m_ptCenter, centre);
  EXPECT_EQ(SliderValue(dialog, NoiseDlg::kDarkCornerID), 60);
  dialog.OnCancel();
}

TEST_F(AddNoiseDialogTest, OKRecordsEveryByteWithOrWithoutAPreview) {
  {
    CPatternedObject<NoiseDlg> dialog;
    Open(*dialog, L"IDD_DLG_ADDNOICE");
    dialog->OnOK();
    EXPECT_TRUE(LayerUnchanged());
    // With the sliders untouched, only the centre is recorded: 50 and 50 at offsets 24 and 28.
    ExpectOneStep(L"hisAddNoise", 39, Golden(32, {{24, 50}, {28, 50}}));
  }
  // Drops the first dialog's step, so the next check finds only the second one's.
  m_history.m_rgSteps.clear();
  CPatternedObject<NoiseDlg> dialog;
  Open(*dialog, L"IDD_DLG_ADDNOICE");
  Toggle(*dialog, NoiseDlg::kFilmID);
  const struct {
    unsigned int id;
    double value;
  } kSliders[] = {{NoiseDlg::kFadeID, 20}, {NoiseDlg::kGrainID, 30}, {NoiseDlg::kScratchID, 40}, {NoiseDlg::kDarkCornerID, 70}};
  for (const auto& s : kSliders) Slide(*dialog, s.id, s.value);
  DrawDialog(*dialog);
  Click(*dialog, dialog->m_rectPicture.GetPosition());
  dialog->OnOK();
  // Grain is at offset 4, fade at 8, scratches at 16 and dark corners at 20. The click on the
  // picture's corner made the centre 0, 0, so offsets 24 and 28 have no entries here.
  std::vector<unsigned char> golden = Golden(32, {{4, 30}, {8, 20}, {16, 40}, {20, 70}});
  // The film flag fills a single byte, so it is set on its own instead of through the list of
  // values.
  golden[12] = 1;
  ExpectOneStep(L"hisAddNoise", 39, golden);
}

TEST_F(AddNoiseDialogTest, ApplyWhileThePictureRedrawsRunsClean) {
  NoiseDlg dialog;
  Open(dialog, L"IDD_DLG_ADDNOICE");
  // The render thread calls the base layer's drawing directly, so the canvas is made before it
  // starts.
  ASSERT_TRUE(dialog.RecreateCavas());
  std::atomic<bool> stop = false;
  // The render thread's part: the dialog's drawing under its lock.
  std::thread render([&] {
    while (!stop) {
      CSpriteLock lock(&dialog);
      // Asks for a fresh drawing on every turn, so the thread keeps reading the picture while
      // Apply changes it.
      dialog.SetRedrawFlag();
      dialog.RenderBaseLayer(0);
    }
  });
  // Grain goes from 10 to 50 in steps of 10, so each Apply has a new value to work with.
  for (int i = 0; i < 5; ++i) {
    Slide(dialog, NoiseDlg::kGrainID, 10 + 10 * i);
    Press(dialog, CFilterDialog::kApplyId);
    Drain();
  }
  stop = true;
  // The thread holds a reference to the dialog and must end before the dialog is closed and
  // destroyed.
  render.join();
  EXPECT_FALSE(LayerUnchanged());
  dialog.OnCancel();
}

}  // namespace
