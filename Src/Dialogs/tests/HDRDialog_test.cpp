// The exposure merge dialog on the fake window with a real algorithm thread: the photos it
// takes, the reference it builds its document on whatever the order, the linked detail
// sliders, the shares it hands the merge, no run while every detail is 0, and the album's run
// of it that opens the merged document after OK only.
#include "HDRDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../Algorithm/tests/support/TestScene.h"
#include "Application.h"
#include "BVLayer.h"
#include "WideString.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

using HdrDlg = CHDRDialog;

class HDRDialogThreads : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    std::string tmpl = (fs::temp_directory_path() / "velmora-hdr-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    StartAlgorithmThread();
    // Three exposures of one scene, darkest first.
    const int brighten[3] = {-40, 0, 40};
    for (int i = 0; i < 3; ++i) {
      CTarnholtImage8 photo;
      CTestScene().Render(photo, 64, 48, SHAKE_MAP(), brighten[i]);
      m_paths[i] = Utf8ToWide((m_dir / ("exposure" + std::to_string(i) + ".png")).string());
      ASSERT_TRUE(photo.SaveToFile(m_paths[i].c_str(), false));
    }
  }
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    DialogFixture::TearDown();
    fs::remove_all(m_dir);
  }
  HDR_PHOTO Photo(int i) const {
    static const wchar_t* kNames[3] = {L"dark", L"a middle exposure with a name longer than a layer's", L"bright"};
    return HDR_PHOTO{m_paths[i].c_str(), kNames[i], uint8_t(60 * (i + 1)), SHAKE_MAP()};
  }
  // Photos given by index in the order added, then opened as DoModal opens.
  void Open(HdrDlg& dialog, std::vector<int> order) {
    for (int i : order) {
      const HDR_PHOTO p = Photo(i);
      ASSERT_TRUE(dialog.AddPhoto(p.path, p.name, p.gray, p.map));
    }
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_HDR", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    Drain();
  }
  void Slide(HdrDlg& dialog, unsigned int id, int value) {
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(value, true);
    Drain();
  }
  static std::array<int, 3> Details(const HdrDlg& d) {
    return {int(d.m_shadow->GetValue()), int(d.m_mid->GetValue()), int(d.m_high->GetValue())};
  }

  fs::path m_dir;
  std::wstring m_paths[3];
};

TEST_F(HDRDialogThreads, TwoPhotosKeepShadowAndHighlightAtOneHundred) {
  HdrDlg dialog;
  Open(dialog, {2, 0});
  EXPECT_FALSE(dialog.m_mid->m_bEnable);
  EXPECT_EQ(Details(dialog), (std::array<int, 3>{30, 0, 70}));
  Slide(dialog, HdrDlg::kShadowID, 45);
  EXPECT_EQ(Details(dialog), (std::array<int, 3>{45, 0, 55}));
  Slide(dialog, HdrDlg::kHighID, 10);
  EXPECT_EQ(Details(dialog), (std::array<int, 3>{90, 0, 10}));
  // The shares of the last preview, the middle counted as 0.
  EXPECT_EQ(dialog.m_param.m_nShadow, 90 * 256 / 100);
  EXPECT_EQ(dialog.m_param.m_nMid, 0);
  EXPECT_EQ(dialog.m_param.m_nHigh, 10 * 256 / 100);
  dialog.OnCancel();
}

TEST_F(HDRDialogThreads, ThreePhotosShareTheRestInProportion) {
  HdrDlg dialog;
  Open(dialog, {0, 1, 2});
  EXPECT_TRUE(dialog.m_mid->m_bEnable);
  EXPECT_EQ(Details(dialog), (std::array<int, 3>{20, 30, 50}));
  EXPECT_EQ(dialog.m_param.m_nHigh, 128);
  EXPECT_EQ(dialog.m_param.m_nMid, 76);
  EXPECT_EQ(dialog.m_param.m_nShadow, 51);
  EXPECT_EQ(dialog.m_param.m_nEnhance, 25);
  EXPECT_EQ(dialog.m_param.m_nRadius, 10);
  const struct {
    unsigned int id;
    int value;
    std::array<int, 3> details;  // shadow, mid-tone, highlight afterwards
  } kMoves[] = {
      {HdrDlg::kShadowID, 60, {60, 15, 25}},  // 30 x 40 / 80 and 50 x 40 / 80
      {HdrDlg::kHighID, 45, {44, 11, 45}},    // 60 x 55 / 75 and 15 x 55 / 75
      {HdrDlg::kMidID, 0, {49, 0, 50}},       // 44 x 100 / 89 and 45 x 100 / 89
      {HdrDlg::kShadowID, 100, {100, 0, 0}},
      {HdrDlg::kShadowID, 0, {0, 0, 0}},      // nothing left to share out
  };
  for (const auto& move : kMoves) {
    Slide(dialog, move.id, move.value);
    EXPECT_EQ(Details(dialog), move.details) << move.id << " " << move.value;
  }
  // All three at 0 start no run: the shares stay those of the run at (100, 0, 0).
  EXPECT_EQ(dialog.m_param.m_nShadow, 256);
  EXPECT_EQ(dialog.m_param.m_nHigh, 0);
  dialog.OnCancel();
}

// Whatever the order the photos come in, the middle grey one carries the document and steers
// the weights; of two, the darker one carries it and the brighter one steers.
TEST_F(HDRDialogThreads, TheReferenceIsFoundByGrey) {
  const std::vector<std::vector<int>> kOrders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2}, {2, 0}};
  for (const std::vector<int>& order : kOrders) {
    SCOPED_TRACE(testing::PrintToString(order));
    HdrDlg dialog;
    Open(dialog, order);
    const bool bThree = order.size() == 3;
    const int reference = bThree ? 1 : 0;
    EXPECT_EQ(std::wstring(dialog.m_doc.m_szFileName), m_paths[reference]);
    ASSERT_EQ(dialog.m_doc.GetLayerCount(), 1);
    const CBVLayer& layer = *dialog.m_doc.GetLayer(0);
    EXPECT_FALSE(layer.m_bFloat);
    EXPECT_EQ(std::wstring(layer.m_szName), std::wstring(Photo(reference).name).substr(0, 31));
    EXPECT_EQ(dialog.m_doc.m_sizeCavas, Size(64, 48));
    const auto imageOf = [&](int i) {
      for (const HdrDlg::PHOTO_ITEM& item : dialog.m_rgPhotos)
        if (std::wstring(item.m_szPath) == m_paths[i]) return item.m_pImage;
      return static_cast<CTarnholtImage8*>(nullptr);
    };
    EXPECT_EQ(dialog.m_param.m_nCount, int(order.size()));
    EXPECT_EQ(dialog.m_param.m_rgpImages[0], imageOf(0));
    EXPECT_EQ(dialog.m_param.m_rgpImages[1], bThree ? imageOf(1) : nullptr);
    EXPECT_EQ(dialog.m_param.m_rgpImages[2], imageOf(2));
    EXPECT_EQ(dialog.m_param.m_pGrayImage, bThree ? imageOf(1) : imageOf(2));
    // The first merge ran into the document's layer.
    CTarnholtImage16 photo;
    ASSERT_TRUE(photo.From8Bit(imageOf(reference), 1));
    EXPECT_NE(std::memcmp(photo.m_pBuffer, layer.m_Bmp.m_pBuffer, photo.m_nBufferSize), 0);
    dialog.OnCancel();
    // Cancel puts the photo back.
    EXPECT_EQ(std::memcmp(photo.m_pBuffer, layer.m_Bmp.m_pBuffer, photo.m_nBufferSize), 0);
  }
}

TEST_F(HDRDialogThreads, PhotosThatCannotBeTakenAreRefused) {
  const std::wstring broken = Utf8ToWide((m_dir / "broken.png").string());
  std::ofstream(WideToUtf8(broken)) << "not a picture";
  const std::wstring longPath = L"/" + std::wstring(1100, L'a') + L".png";
  for (const std::wstring& path : {broken, longPath, Utf8ToWide((m_dir / "missing.png").string())}) {
    HdrDlg dialog;
    EXPECT_FALSE(dialog.AddPhoto(path.c_str(), L"x", 10, SHAKE_MAP()));
    EXPECT_TRUE(dialog.m_rgPhotos.empty());
  }
  // One photo alone does not open.
  HdrDlg dialog;
  const HDR_PHOTO p = Photo(0);
  ASSERT_TRUE(dialog.AddPhoto(p.path, p.name, p.gray, p.map));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_HDR", Rect()));
  EXPECT_FALSE(dialog.OnInitDialog());
}

TEST(HDRDialogName, TheMergeIsNamedAfterItsPhoto) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } kCases[] = {{L"/Photos/IMG_0001.JPG", L"/Photos/IMG_0001(Merge).JPG"},
                {L"/Photos/noext", L"/Photos/noext(Merge)"},
                {L"/a.b/noext", L"/a.b/noext(Merge)"},
                {L"/Photos/two.dots.tif", L"/Photos/two.dots(Merge).tif"}};
  wchar_t out[HdrDlg::kPathChars];
  for (const auto& c : kCases) {
    ASSERT_TRUE(MergedDocumentName(c.path, L"Merge", out, HdrDlg::kPathChars)) << c.path;
    EXPECT_EQ(std::wstring(out), c.name);
  }
  // A name that would not fit is refused, never cut.
  const std::wstring longest = L"/" + std::wstring(HdrDlg::kPathChars - 12, L'a') + L".jpg";
  EXPECT_FALSE(MergedDocumentName(longest.c_str(), L"Merge", out, HdrDlg::kPathChars));

  // The names of existing files are passed over.
  char folder[] = "/tmp/velmora-merge-name-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string dir = folder;
  const std::wstring photo = Utf8ToWide(dir + "/IMG_0001.JPG");
  ASSERT_TRUE(MergedDocumentName(photo.c_str(), L"Merge", out, HdrDlg::kPathChars));
  EXPECT_EQ(std::wstring(out), Utf8ToWide(dir + "/IMG_0001(Merge).JPG"));
  std::ofstream(dir + "/IMG_0001(Merge).JPG") << "x";
  std::ofstream(dir + "/IMG_0001(Merge) 2.JPG") << "x";
  ASSERT_TRUE(MergedDocumentName(photo.c_str(), L"Merge", out, HdrDlg::kPathChars));
  EXPECT_EQ(std::wstring(out), Utf8ToWide(dir + "/IMG_0001(Merge) 3.JPG"));
  // Beyond a link to itself nothing can be told: refused, as is a name too long to test.
  std::filesystem::create_symlink(dir + "/loop", dir + "/loop");
  EXPECT_FALSE(MergedDocumentName(Utf8ToWide(dir + "/loop/IMG_0001.JPG").c_str(), L"Merge", out, HdrDlg::kPathChars));
  std::filesystem::remove_all(dir);
}

TEST_F(HDRDialogThreads, OKOpensTheMergedDocumentAndCancelNothing) {
  const std::vector<HDR_PHOTO> photos = {Photo(2), Photo(1), Photo(0)};
  for (bool ok : {true, false}) {
    m_services.m_rgDeveloped.clear();
    bool done = false;
    wnd.m_fnModalPass = [&] {
      if (done || wnd.GetPopups().empty()) return;
      auto* dialog = dynamic_cast<HdrDlg*>(wnd.GetPopups().back());
      if (!dialog) return;
      done = true;
      Drain();
      if (ok)
        dialog->OnOK();
      else
        dialog->OnCancel();
    };
    const int result = RunExposureMergeDialog(photos);
    EXPECT_EQ(result, ok ? CDialogSprite::kIdOK : CDialogSprite::kIdCancel);
    if (!ok) {
      EXPECT_TRUE(m_services.m_rgDeveloped.empty());
      continue;
    }
    ASSERT_EQ(m_services.m_rgDeveloped.size(), 1u);
    const CFakeMainWindow::DEVELOPED& page = m_services.m_rgDeveloped[0];
    const std::wstring expected = Utf8ToWide((m_dir / "exposure1(").string()) + Str(L"merge") + L").png";
    EXPECT_EQ(page.strPath, expected);
    EXPECT_EQ(page.nKind, 1);
    EXPECT_EQ(page.strFileName, expected);
    ASSERT_EQ(page.rgLayerNames.size(), 1u);
    EXPECT_EQ(page.rgLayerNames[0], std::wstring(Photo(1).name).substr(0, 31));
  }
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(HDRDialogThreads, APhotoThatCannotBeAddedStopsTheRun) {
  const std::wstring missing = Utf8ToWide((m_dir / "missing.png").string());
  std::vector<HDR_PHOTO> photos = {Photo(0), Photo(1)};
  photos[1].path = missing.c_str();
  EXPECT_EQ(RunExposureMergeDialog(photos), 0);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"unexpect"));
  EXPECT_TRUE(m_services.m_rgDeveloped.empty());
}

}  // namespace
