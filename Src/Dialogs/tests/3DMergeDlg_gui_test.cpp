// The stereo picture dialog in the real window on a pair made from the sample photo (the
// right view the same scene 3% nearer, as if the camera had moved in, so the views meet at the
// centre and part towards the edges): the anaglyph preview fills its frame, and its picture goes
// under docs/ (VELMORA_STEREO_DOCS=docs).
#include "3DMergeDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WideString.h"
#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

class StereoGuiTest : public DialogWindowFixture {
 protected:
  void TearDown() override {
    if (!m_dir.empty()) fs::remove_all(m_dir);
    DialogWindowFixture::TearDown();
  }
  // The photo as a file of the test's folder, enlarged by scale about its centre.
  std::wstring Zoomed(const CTarnholtImage8& photo, double scale, const std::string& name) {
    CTarnholtImage8 out;
    out.Create(photo.m_nWidth, photo.m_nHeight);
    const double cx = photo.m_nWidth / 2.0, cy = photo.m_nHeight / 2.0;
    for (uint32_t y = 0; y < photo.m_nHeight; ++y)
      for (uint32_t x = 0; x < photo.m_nWidth; ++x) {
        CPixel8 p = photo.GetPixelLiner((x - cx) / scale + cx, (y - cy) / scale + cy);
        p.a = 255;
        out.PutPixel(x, y, p);
      }
    const std::wstring path = Utf8ToWide((m_dir / name).string());
    EXPECT_TRUE(out.SaveToFile(path.c_str(), false));
    return path;
  }
  fs::path m_dir;
};

TEST_F(StereoGuiTest, TheAnaglyphPreviewOnTheScreen) {
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  std::string tmpl = (fs::temp_directory_path() / "velmora-stereo-gui-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  m_dir = tmpl;
  CTarnholtImage8 sample;
  ASSERT_TRUE(sample.LoadFile((std::wstring(g_App.m_szAppPath) + L"samples/sample.jpg").c_str()));
  const std::wstring left = Zoomed(sample, 1.0, "left.png"), right = Zoomed(sample, 1.03, "right.png");

  C3DMergeDlg dialog;
  ASSERT_TRUE(dialog.AddImage(left.c_str(), right.c_str()));
  EXPECT_EQ(dialog.m_ptOffset, Point(0, 0));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_3DMAKER", Rect()));
  CTarnholtImage8 shot;
  Rect display;
  // Whether the picture, not the black of its frame, covers the display area.
  const auto covered = [&] {
    int lit = 0, total = 0;
    for (int y = display.y + 2; y < display.GetBottom() - 2; y += 3)
      for (int x = display.x + 2; x < display.GetRight() - 2; x += 3, ++total)
        lit += shot.GetPixel(uint32_t(x), uint32_t(y)).GetGray2() > 20;
    return lit > total * 9 / 10;
  };
  When(
      [&] {
        if (!Up(dialog)) return false;
        display = dialog.m_rcDisplay;
        return ShootSettled(dialog, "VELMORA_STEREO_DOCS", "stereo-dialog.png", &shot) && covered();
      },
      [&] { Keys("Escape"); });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_TRUE(covered());
  EXPECT_EQ(display.height, dialog.m_rcPreviewFrame.height);
}

}  // namespace
