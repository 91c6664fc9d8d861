// The demonstration picture dialog on the fake window: its size and layout around the picture,
// the title line, and the pictures and paths it refuses.
#include "PicDemoDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/DialogFixture.h"
#include "WideString.h"

namespace {

// SetUp writes one plain 400 x 300 picture, which the tests show in two ways. The layout tests
// create the dialog themselves and call OnInitDialog, so they can compare its state before and
// after that call. The others go through ShowPicDemo and use the window's modal pass hook to
// answer the dialog, or to prove that it never ran.
class PicDemoDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // The process id keeps test processes running side by side out of each other's folder, which
    // TearDown deletes whole.
    m_Pictures = std::filesystem::path(::testing::TempDir()) / ("velmora-demo-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_Pictures);
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(400, 300));
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, CPixel8(200, 120, 40, 255));
    m_strPicture = (m_Pictures / "demo.png").wstring();
    ASSERT_TRUE(picture.SaveToFile(m_strPicture.c_str(), false));
  }
  void TearDown() override {
    std::filesystem::remove_all(m_Pictures);
    DialogFixture::TearDown();
  }
  // One pixel with a non-zero alpha is enough; an image without pixels has no ink.
  static bool HasInk(const CTarnholtImage8& text) {
    return std::any_of(text.m_pBuffer, text.m_pBuffer + text.m_nTotalPixel, [](const CPixel8& p) { return p.a != 0; });
  }

  std::filesystem::path m_Pictures;
  std::wstring m_strPicture;
};

TEST_F(PicDemoDlgTest, SizesItselfToThePictureAboutItsCentre) {
  // Both sizes follow from the 400 x 300 picture: 400 + 20 = 420 wide and 300 + 80 = 380 high. A
  // caption adds its 20 rows, so the height becomes 400 and the OK button moves from 350 to 370,
  // just where the caption ends.
  const struct {
    const wchar_t* caption;
    Size size;
    Rect ok;
  } kCases[] = {
      {nullptr, Size(420, 380), Rect(1, 350, 418, 29)},
      {L"Mark what to keep, then what to drop.", Size(420, 400), Rect(1, 370, 418, 29)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.caption ? "caption" : "no caption");
    CPicDemoDlg dlg;
    dlg.m_pszPicPath = m_strPicture.c_str();
    dlg.m_pszTitle = L"How it works";
    dlg.m_pszCaption = c.caption;
    ASSERT_TRUE(dlg.Create(L"IDD_DLG_DEMO", Rect()));
    // Taken between Create and OnInitDialog, because OnInitDialog replaces this rectangle and its
    // centre is what the new one must keep.
    const Rect laidOut = dlg.m_rectInParent;
    ASSERT_TRUE(dlg.OnInitDialog());
    const Rect r = dlg.m_rectInParent;
    EXPECT_EQ(Size(r.width, r.height), c.size);
    EXPECT_EQ(r.x, laidOut.x + laidOut.width / 2 - c.size.width / 2);
    EXPECT_EQ(r.y, laidOut.y + laidOut.height / 2 - c.size.height / 2);
    EXPECT_EQ(dlg.m_btnClose.m_rectInParent, Rect(388, 1, 31, 31));
    EXPECT_EQ(dlg.GetDlgItem(CDialogSprite::kIdOK)->m_rectInParent, c.ok);
    CSprite* caption = dlg.GetChildById(CPicDemoDlg::kCaptionID);
    EXPECT_EQ(caption != nullptr, c.caption != nullptr);
    if (caption) {
      EXPECT_EQ(caption->m_rectInParent, Rect(10, 350, 400, 20));
    }
  }
}

TEST_F(PicDemoDlgTest, ANullTitleShowsNoTitleLine) {
  // The cast gives both list entries one type; a bare nullptr would leave the loop's list without
  // a common type.
  for (const wchar_t* title : {L"How it works", static_cast<const wchar_t*>(nullptr)}) {
    SCOPED_TRACE(title ? "title" : "null");
    CPicDemoDlg dlg;
    dlg.m_pszPicPath = m_strPicture.c_str();
    dlg.m_pszTitle = title;
    ASSERT_TRUE(dlg.Create(L"IDD_DLG_DEMO", Rect()));
    // The layout's own title is drawn until then.
    ASSERT_TRUE(HasInk(dlg.m_imgTitle));
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(HasInk(dlg.m_imgTitle), title != nullptr);
  }
}

TEST_F(PicDemoDlgTest, ShowsOnEveryCallAndReturnsTheAnswer) {
  // The second call would catch a dialog that shows itself only once.
  for (int call = 0; call < 2; ++call) {
    int passes = 0;
    wnd.m_fnModalPass = [&] {
      ++passes;
      ASSERT_EQ(wnd.GetPopups().size(), 1u);
      // Key 13 is Enter. It must end the dialog within its first pass, hence the single pass
      // expected below.
      Key(*wnd.GetPopups().back(), 13);
    };
    EXPECT_EQ(ShowPicDemo(m_strPicture.c_str(), L"How it works", false, nullptr), CDialogSprite::kIdOK);
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(wnd.GetPopups().empty());
  }
}

TEST_F(PicDemoDlgTest, RefusedPicturesAndPathsShowNothing) {
  const std::filesystem::path broken = m_Pictures / "broken.jpg";
  std::ofstream(broken) << "not a picture at all";
  // A path that would need the whole buffer and its terminator.
  const std::wstring tooLong = m_Pictures.wstring() + L"/" + std::wstring(1023 - m_Pictures.wstring().size(), L'x');
  ASSERT_EQ(tooLong.size(), 1024u);
  const struct {
    const char* name;
    std::wstring path;
  } kCases[] = {
      {"missing", (m_Pictures / "missing.png").wstring()},
      {"undecodable", broken.wstring()},
      {"too long", tooLong},
      {"empty", L""},
  };
  int passes = 0;
  wnd.m_fnModalPass = [&] { ++passes; };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowPicDemo(c.path.c_str(), L"How it works", false, nullptr), 0);
    EXPECT_TRUE(wnd.GetPopups().empty());
  }
  // Null is tried outside the table because a std::wstring cannot be built from it.
  EXPECT_EQ(ShowPicDemo(nullptr, L"How it works", false, nullptr), 0);
  EXPECT_EQ(passes, 0);
}

}  // namespace
