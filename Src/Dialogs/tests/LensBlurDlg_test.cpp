// The lens blur and the star light: the depth mask's worked numbers, the depth picture's
// overlays, the shape strips a broken installation might hold, the depth clicks and modes,
// the panel items the dialogs take, the colour radios, Apply's reset and the plain step OK
// records.
#include "LensBlurDlg.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateHome.h"
#include "ShapeStrip.h"
#include "StarlightDlg.h"
#include "support/ToneDialogFixture.h"

namespace {

namespace fs = std::filesystem;

// GetBuffer is called on a non-const channel, so the cast lets helpers and tests read through a
// const reference; the byte is only copied out. Coordinates are not checked here, so callers must
// stay inside the plane.
uint8_t At(const CChannel8& c, int x, int y) { return *const_cast<CChannel8&>(c).GetBuffer(uint32_t(x), uint32_t(y)); }

// Positions are in thousandths of the size, so x = 1999 of 2000 becomes 999, which is 499 past the
// centre at 500. The far side divides by 501 and the near side by 500, so only the near edge
// reaches 255.
TEST(DepthMask, TheTunnelsDepthRunsFromTheCentreToTheEdges) {
  DEPTH_LAYOUT layout;
  layout.nMode = DEPTH_TUNNEL;
  CChannel8 depth;
  ASSERT_TRUE(CreateDepthPlane(&depth, Size(2000, 1000), layout));
  EXPECT_EQ(At(depth, 0, 0), 255);          // 500 / 500
  EXPECT_EQ(At(depth, 1999, 999), 253);     // int(255 x 499 / 501)
  EXPECT_EQ(At(depth, 1000, 500), 0);       // u = v = 500
  // The larger of the two ratios decides: 255 x 250 / 501 = 127.2, cut to 127. A mean of across
  // and down would give 63.
  EXPECT_EQ(At(depth, 1500, 500), 127);     // 250 / 501 across, 0 down
  // The horizon: nothing above it, then growing to the bottom.
  layout.nMode = DEPTH_HORIZON;
  ASSERT_TRUE(CreateDepthPlane(&depth, Size(2000, 1000), layout));
  EXPECT_EQ(At(depth, 700, 499), 0);
  EXPECT_EQ(At(depth, 700, 500), 0);
  // Row 999 of 1000 is 499 below the horizon, so 255 x 499 / 501 = 253.98 is cut to 253, as in the
  // tunnel's far corner.
  EXPECT_EQ(At(depth, 1999, 999), 253);
}

// Focus 100 keeps depth 0 sharp and focus 0 keeps depth 253 sharp. The level tops out at twice the
// radius, 16 for radius 8 and 128 for 64. The 13 comes from 12.65 + 0.5 = 13.15, cut to a whole
// number.
TEST(DepthMask, TheFocusChoosesTheSharpDepth) {
  const struct {
    double focus, radius;
    int depth, level;
  } kCases[] = {
      {100, 8, 0, 0},    {100, 8, 253, 13},  // int(16 x 0.790625 + 0.5)
      {0, 8, 0, 14},     {0, 8, 253, 0},     //
      {-10, 8, 255, 8},  {-10, 8, 0, 16},    // f = -25: q = 6 at the edge, capped at the centre
      {-10, 64, 0, 128},                     // up to 2 x 64
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DepthBlurLevel(c.depth, c.focus, c.radius), c.level) << c.focus << " " << c.depth;
  }
  // The mask is the level of the depth at every pixel.
  DEPTH_LAYOUT layout;
  layout.nMode = DEPTH_HORIZON;
  layout.dFocus = 100;
  CChannel8 mask;
  ASSERT_TRUE(CreateDepthMask(&mask, Size(2000, 1000), layout));
  EXPECT_EQ(At(mask, 5, 100), 0);
  // Row 999 has depth 253 under the horizon, and the table above gives 13 for that depth at focus
  // 100 and radius 8. Row 100 lies above the horizon, so its depth and level are both 0.
  EXPECT_EQ(At(mask, 5, 999), 13);
}

// The 24 lines are five rings of four sides, outermost first, then the four light rays. The centre
// is given in thousandths of the frame, so (500, 500) lands on pixel (510, 520) once the frame's
// origin is added.
TEST(DepthOverlay, TheTunnelHasFiveRingsAndFourRays) {
  const Rect frame(10, 20, 1000, 1000);
  const std::vector<DEPTH_LINE> lines = TunnelLines(frame, Point(500, 500));
  ASSERT_EQ(lines.size(), 24u);
  for (size_t i = 0; i < 20; ++i) EXPECT_FALSE(lines[i].bLight) << i;
  // The outer ring, s = 0.6, corner by corner; the innermost, s = 0.07776.
  EXPECT_EQ(lines[0].from, Point(210, 220));
  EXPECT_EQ(lines[0].to, Point(810, 220));
  EXPECT_EQ(lines[1].to, Point(810, 820));
  EXPECT_EQ(lines[3].to, Point(210, 220));
  EXPECT_EQ(lines[16].from, Point(471, 481));
  // The rays from the centre to the frame's corners, its last column and row.
  const Point centre(510, 520);
  const Point corners[] = {{10, 20}, {1009, 1019}, {1009, 20}, {10, 1019}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(lines[20 + k].bLight);
    EXPECT_EQ(lines[20 + k].from, centre);
    EXPECT_EQ(lines[20 + k].to, corners[k]);
  }
}

TEST(DepthOverlay, TheHorizonHasSixLinesAndTwoRays) {
  const Rect frame(0, 0, 1000, 1000);
  const std::vector<DEPTH_LINE> lines = HorizonLines(frame, 500);
  ASSERT_EQ(lines.size(), 8u);
  // The distance below the horizon shrinks by 0.6 a line: 500 + 300, 180, 108, 64.8 and 38.88,
  // with fractions cut off. The sixth line is the horizon itself.
  const int ys[] = {800, 680, 608, 564, 538, 500};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(lines[size_t(i)].bLight);
    EXPECT_EQ(lines[size_t(i)].from, Point(0, ys[i])) << i;
    EXPECT_EQ(lines[size_t(i)].to, Point(999, ys[i])) << i;
  }
  EXPECT_EQ(lines[6].from, Point(500, 500));
  EXPECT_EQ(lines[6].to, Point(0, 999));
  EXPECT_EQ(lines[7].to, Point(999, 999));
  // The plain grid: five lines each way inside a 2-pixel margin.
  const std::vector<DEPTH_LINE> grid = PlaneLines(Rect(0, 0, 604, 304));
  ASSERT_EQ(grid.size(), 10u);
  // Inside the margin 600 x 300 pixels remain, and five lines split them into sixths: 2 + 100 =
  // 102 across and 2 + 50 = 52 down. Vertical and horizontal lines alternate in the list.
  EXPECT_EQ(grid[0].from, Point(102, 2));
  EXPECT_EQ(grid[0].to, Point(102, 301));
  EXPECT_EQ(grid[1].from, Point(2, 52));
}

class ShapeDialogsTest : public ToneDialogFixture {
 protected:
  // The global skin path outlives the test, so it is put back before the temporary folder it names
  // is deleted. Tests that never called UseStrip leave m_skin empty and skip this.
  void TearDown() override {
    if (!m_skin.empty()) {
      std::wcsncpy(g_App.m_Skin.m_szSkinPath, m_saved.c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
      fs::remove_all(m_skin);
    }
    ToneDialogFixture::TearDown();
  }
  // The skin folder with the named strip cut to nFrames frames of side x side.
  void UseStrip(const char* name, int nFrames, int side) {
    // The original path is saved on the first call only; by the second call the global already
    // points at the temporary folder. The process id keeps parallel test runs out of each other's
    // folder.
    if (m_skin.empty()) {
      m_saved = g_App.m_Skin.m_szSkinPath;
      m_skin = fs::temp_directory_path() / ("velmora-shapes-" + std::to_string(getpid()));
    }
    // Every call rebuilds the folder from the saved skin, so a strip cut by an earlier call does
    // not carry over.
    fs::remove_all(m_skin);
    fs::create_directories(m_skin);
    for (const auto& entry : fs::directory_iterator(fs::path(m_saved)))
      fs::copy(entry.path(), m_skin / entry.path().filename(), fs::copy_options::recursive);
    CTarnholtImage8 shipped, cut;
    ASSERT_TRUE(shipped.LoadFile(wxString((m_skin / name).wstring())));
    ASSERT_TRUE(cut.Create(uint32_t(nFrames * side), uint32_t(side)));
    // Every pixel comes from the top left 128 x 128 of the strip, so all frames hold the same
    // picture and a side of 130 wraps round. Only the strip's dimensions matter to the tests that
    // use it.
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < nFrames * side; ++x)
        cut.PutPixel(x, y, shipped.GetPixel(x % 128, y % 128));
    ASSERT_TRUE(cut.SaveToFile((m_skin / name).wstring().c_str(), true));
    const std::wstring folder = m_skin.wstring() + L"/";
    std::wcsncpy(g_App.m_Skin.m_szSkinPath, folder.c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
  }
  // Unlike Item and Click, this does not drain, so the caller has to call Drain before checking
  // the result.
  static void Toggle(CFilterDialog& d, unsigned int id, bool checked) {
    d.SendMessage(SPM_CHECK_TOGGLED, id, checked ? 1 : 0, nullptr);
  }
  void Item(CFilterDialog& d, unsigned int id) {
    d.SendMessage(SPM_PANEL_ITEM_CLICKED, id, 0, nullptr);
    Drain();
  }
  // Comparing the whole list with a single id proves both that this item is checked and that no
  // other one is.
  static std::vector<unsigned int> Checked(const CPanelSprite& panel) {
    std::vector<unsigned int> out;
    for (const auto& item : panel.m_rgItems)
      if (item->bChecked) out.push_back(item->nID);
    return out;
  }
  void Click(CLensBlurDlg& d, Point pt) {
    MouseEvent event;
    d.OnLButtonDown(pt, event);
    d.OnLButtonUp(pt, event);
    Drain();
  }
  // Both callers press Apply and then OK, and the pair must leave exactly one step, with no
  // parameters recorded in it. The size is asserted first because the next line indexes the list.
  void ExpectPlainStep(const wchar_t* label) {
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(label));
    EXPECT_FALSE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, 0);
    EXPECT_TRUE(step.rgParam.empty());
  }

  fs::path m_skin;
  std::wstring m_saved;
};

// Each case breaks one thing: a frame too few at the right side length, or the right count at the
// wrong side length. OnInitDialog is called directly so that its false result can be checked.
TEST_F(ShapeDialogsTest, AShortOrWronglySizedStripKeepsTheDialogShut) {
  const struct {
    const char* file;
    int frames, side;
  } kCases[] = {{"aperture.png", 11, 128}, {"aperture.png", 12, 120}, {"starlight.png", 5, 128},
                {"starlight.png", 6, 130}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.frames) + " x " + std::to_string(c.side));
    ASSERT_NO_FATAL_FAILURE(UseStrip(c.file, c.frames, c.side));
    CLensBlurDlg lens;
    CStarlightDlg star;
    CFilterDialog& dialog = std::string(c.file) == "aperture.png" ? static_cast<CFilterDialog&>(lens) : star;
    ASSERT_TRUE(dialog.Create(std::string(c.file) == "aperture.png" ? L"IDD_DLG_LENBLUR" : L"IDD_DLG_STARLIGHT",
                              Rect()));
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_TRUE(LayerUnchanged());
  }
  // Whole strips open.
  ASSERT_NO_FATAL_FAILURE(UseStrip("aperture.png", 12, 128));
  // This strip went through the same cutting and saving as the refused ones, so the refusals above
  // come from the dimensions and not from the replaced folder.
  CLensBlurDlg lens;
  ASSERT_NO_FATAL_FAILURE(Open(lens, L"IDD_DLG_LENBLUR"));
  lens.OnCancel();
}

TEST_F(ShapeDialogsTest, LensBlurDepthModesAndClicks) {
  CLensBlurDlg d;
  ASSERT_NO_FATAL_FAILURE(Open(d, L"IDD_DLG_LENBLUR"));
  EXPECT_EQ(Checked(d.m_panelAperture), std::vector<unsigned int>{0});
  EXPECT_EQ(d.m_nCellSize, ShapeCellSize(d.m_panelAperture.m_rectInParent, 6, 2));
  EXPECT_EQ(d.m_listApertureSmall[11]->m_nWidth, uint32_t(d.m_nCellSize - 4));
  EXPECT_EQ(d.m_imgDepthPreview.m_nWidth, uint32_t(d.m_rectDepth.width));
  EXPECT_EQ(d.m_param.m_pDepth, nullptr);
  EXPECT_DOUBLE_EQ(d.m_param.m_dRadius, 8);
  const Rect r = d.m_rectDepth;
  // A point away from the middle, since a click at the centre would leave the starting value of
  // 500 and prove nothing.
  const Point quarter(r.x + r.width / 4, r.y + r.height / 4);
  // Plain: a click changes nothing and the focus slider is off.
  EXPECT_FALSE(SliderEnabled(d, CLensBlurDlg::kFocusID));
  Click(d, quarter);
  EXPECT_EQ(d.m_ptTunnel, Point(500, 500));
  EXPECT_EQ(d.m_nHorizon, 500);
  d.OnSetCursor(quarter);
  EXPECT_NE(wnd.GetCursorKind(), CursorKind::Hand);
  // Tunnel: the click is the centre, in thousandths.
  d.SendMessage(SPM_MENU_COMMAND, 201, 0, nullptr);
  Drain();
  EXPECT_EQ(std::wstring(d.m_depth->GetText()), Str(L"depthTunnel"));
  EXPECT_TRUE(SliderEnabled(d, CLensBlurDlg::kFocusID));
  EXPECT_EQ(d.m_param.m_pDepth, &d.m_chnDepth);
  Click(d, quarter);
  // Multiplying before dividing keeps the thousandths: with a width of 202 the offset is 50, and
  // 50 x 1000 / 202 gives 247.
  EXPECT_EQ(d.m_ptTunnel, Point((quarter.x - r.x) * 1000 / r.width, (quarter.y - r.y) * 1000 / r.height));
  EXPECT_TRUE(d.OnSetCursor(quarter));
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
  // The mask is made at the layer's size.
  EXPECT_EQ(d.m_chnDepth.m_nWidth, uint32_t(kSide));
  // Horizon: the click's height.
  d.SendMessage(SPM_MENU_COMMAND, 202, 0, nullptr);
  Drain();
  Click(d, Point(r.x + 3, r.y + r.height * 3 / 4));
  EXPECT_EQ(d.m_nHorizon, r.height * 3 / 4 * 1000 / r.height);
  d.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(ShapeDialogsTest, LensBlurShapesApplyAndItsPlainStep) {
  CLensBlurDlg d;
  ASSERT_NO_FATAL_FAILURE(Open(d, L"IDD_DLG_LENBLUR"));
  Item(d, 7);
  EXPECT_EQ(d.m_nAperture, 7);
  EXPECT_EQ(Checked(d.m_panelAperture), std::vector<unsigned int>{7});
  // The shape of frame 7, green channel.
  EXPECT_EQ(At(d.m_chnAperture, 64, 64), d.m_listAperture[7]->GetPixel(64, 64).g);
  // The strip has twelve frames, ids 0 to 11, so 12 is the first id past the end. Such ids must
  // leave the chosen shape alone.
  for (const unsigned int id : {12u, 13u, 10001u}) {
    Item(d, id);
    EXPECT_EQ(d.m_nAperture, 7) << id;
  }
  Slide(d, CLensBlurDlg::kRadiusID, 20);
  Slide(d, CLensBlurDlg::kRotateID, 90);
  Slide(d, CLensBlurDlg::kHighlightID, 40);
  EXPECT_DOUBLE_EQ(d.m_param.m_dAngle, ShapeAngle(90));
  EXPECT_EQ(d.m_param.m_nHighlight, 40);
  Press(d, CFilterDialog::kApplyId);
  Drain();
  // Apply resets the radius to 1, not to the 8 the dialog opens with, and the parameters follow
  // the sliders. The chosen shape is kept.
  EXPECT_DOUBLE_EQ(SliderValue(d, CLensBlurDlg::kRadiusID), 1);
  EXPECT_DOUBLE_EQ(SliderValue(d, CLensBlurDlg::kRotateID), 0);
  EXPECT_DOUBLE_EQ(SliderValue(d, CLensBlurDlg::kHighlightID), 0);
  EXPECT_DOUBLE_EQ(d.m_param.m_dRadius, 1);
  EXPECT_EQ(d.m_nAperture, 7);
  d.OnOK();
  ExpectPlainStep(L"hisLensBlur");
}

TEST_F(ShapeDialogsTest, StarLightShapesRadiosApplyAndItsPlainStep) {
  CStarlightDlg d;
  ASSERT_NO_FATAL_FAILURE(Open(d, L"IDD_DLG_STARLIGHT"));
  EXPECT_EQ(Checked(d.m_panelAperture), std::vector<unsigned int>{4});
  EXPECT_EQ(d.m_nCellSize, ShapeCellSize(d.m_panelAperture.m_rectInParent, 6, 1));
  EXPECT_EQ(d.m_param.m_nRadius, 32);
  EXPECT_EQ(d.m_param.m_nHighlight, 50);
  EXPECT_EQ(d.m_param.m_nAmount, 50);
  EXPECT_EQ(d.m_param.m_pShape, &d.m_chnAperture);
  const auto radio = [&](unsigned int id) { return dynamic_cast<CSCheckBox*>(d.GetDlgItem(id))->IsCheck(); };
  EXPECT_TRUE(radio(CStarlightDlg::kOriginalID));
  // A toggle stands for its radio's mode whatever its flag says.
  Toggle(d, CStarlightDlg::kColorfulID, false);
  Drain();
  EXPECT_TRUE(d.m_bColorful);
  EXPECT_TRUE(d.m_param.m_bColorful);
  EXPECT_TRUE(radio(CStarlightDlg::kColorfulID));
  EXPECT_FALSE(radio(CStarlightDlg::kOriginalID));
  Toggle(d, CStarlightDlg::kOriginalID, false);
  Drain();
  EXPECT_FALSE(d.m_bColorful);
  EXPECT_TRUE(radio(CStarlightDlg::kOriginalID));
  Item(d, 1);
  EXPECT_EQ(Checked(d.m_panelAperture), std::vector<unsigned int>{1});
  // Six shapes have ids 0 to 5, so 6 is the first one to be ignored.
  for (const unsigned int id : {6u, 7u}) {
    Item(d, id);
    EXPECT_EQ(d.m_nAperture, 1) << id;
  }
  Slide(d, CStarlightDlg::kRotateID, 180);
  // The slider's 180 stands for a full turn of 6.2831853072 radians. The comparison allows only a
  // few units in the last place, so the ten-decimal constant has to match the one used in the
  // code.
  EXPECT_DOUBLE_EQ(d.m_param.m_dAngle, 3.1415926536 * 2);
  Slide(d, CStarlightDlg::kRadiusID, 10);
  Slide(d, CStarlightDlg::kAmountID, 80);
  Press(d, CFilterDialog::kApplyId);
  Drain();
  // Here Apply returns to the opening values, 32 for the radius and 50 for highlight and amount,
  // while shape 1 stays chosen.
  EXPECT_DOUBLE_EQ(SliderValue(d, CStarlightDlg::kRadiusID), 32);
  EXPECT_DOUBLE_EQ(SliderValue(d, CStarlightDlg::kRotateID), 0);
  EXPECT_DOUBLE_EQ(SliderValue(d, CStarlightDlg::kHighlightID), 50);
  EXPECT_DOUBLE_EQ(SliderValue(d, CStarlightDlg::kAmountID), 50);
  EXPECT_EQ(d.m_param.m_nAmount, 50);
  EXPECT_EQ(d.m_nAperture, 1);
  d.OnOK();
  ExpectPlainStep(L"hisStarlight");
}

}  // namespace
