// The save dialog in the real window over the sample photo: the five tiles with their pictures
// and the preset list, on the screen; the layer tile's proposed name and save back over a JPEG,
// each clicked through the X server. The picture goes where VELMORA_SAVE_DIALOG_DOCS says.
#include "SaveDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BVDoc.h"
#include "CxImageJPG.h"
#include "FlatSimpleList.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

class SaveDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    m_services.m_pDoc = &m_doc;
    m_folder = fs::path(::testing::TempDir()) / ("velmora-save-gui-" + std::to_string(getpid()));
    fs::create_directories(m_folder);
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>&) {
      m_rgRequests.push_back(request);
      return false;
    };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdYes);
    };
  }
  void TearDown() override {
    DialogWindowFixture::TearDown();
    fs::remove_all(m_folder);
  }
  // A click at the middle of one of the dialog's tiles.
  void ClickTile(CSaveDlg& dialog, unsigned int tile) {
    const Rect r = dialog.m_panel.GetItem(tile)->rect;
    const Point at = dialog.m_panel.ClientToTop(Point(r.x + r.width / 2, r.y + r.height / 2));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1"));
  }
  // The document named as if opened from name in the test's folder.
  std::wstring Rename(const std::string& name) {
    const std::wstring path = (m_folder / name).wstring();
    std::wcsncpy(m_doc.m_szFileName, path.c_str(), std::size(m_doc.m_szFileName) - 1);
    return path;
  }

  CBVDoc m_doc;
  fs::path m_folder;
  std::vector<CFileChooserRequest> m_rgRequests;
  std::vector<std::wstring> m_rgBoxes;
};

TEST_F(SaveDlgGuiTest, TheTilesAndThePresetsShow) {
  CSaveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
  CTarnholtImage8 shot;
  int rows = 0;
  // The project tile's title is drawn in the palette's light grey over the darker tile.
  const auto title = [&] {
    const Rect panel = dialog.m_panel.m_rectInParent;
    int light = 0;
    for (int y = panel.y; y < panel.y + 40; ++y) {
      for (int x = panel.x + 60; x < panel.x + 200; ++x) light += shot.GetPixel(x, y).GetGray2() > 180;
    }
    return light;
  };
  When(
      [&] {
        return Up(dialog) && ShootSettled(dialog, "VELMORA_SAVE_DIALOG_DOCS", "save-dialog.png", &shot) &&
               title() > 40;
      },
      [&] {
        rows = dialog.m_pPresetList->GetRowCount();
        Keys("Escape");
      });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  const int light = title();
  EXPECT_GT(light, 40);
  EXPECT_GT(rows, 0);
}

// Beside a PNG photo of its own name, the layer's file is named by the layer's size, which is
// what it holds.
TEST_F(SaveDlgGuiTest, TheLayerTileNamesItsFileByTheLayersOwnSize) {
  g_Data.WriteProfileString(L"Last Path", L"SavePNG", wxString(), true);
  Rename("chelsea.png");
  CTarnholtImage16 object;
  ASSERT_TRUE(object.Create(412, 300));
  std::fill_n(object.m_pBuffer, object.m_nTotalPixel, CPixel16(30000, 20000, 10000, 65535));
  const int added = m_doc.AddImageLayer(&object, L"object", -1);
  ASSERT_GT(added, 1);
  m_doc.SetCurLayer(added - 1);
  CSaveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
  When([&] { return Up(dialog); }, [&] {
    ClickTile(dialog, CSaveDlg::kTilePNG);
    When([&] { return !m_rgRequests.empty(); }, [&] { Keys("Escape"); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_EQ(m_rgRequests.size(), 1u);
  EXPECT_EQ(m_rgRequests[0].folder, m_folder.wstring());
  EXPECT_EQ(m_rgRequests[0].name, L"chelsea-412x300.png");
}

// Saving back over a quality-90 JPEG keeps its quality and chroma and ends saying where the
// photo went, as the other saves do.
TEST_F(SaveDlgGuiTest, SavingBackOverAJpegKeepsItsQualityAndSaysSo) {
  StartAlgorithmThread();
  CTarnholtImage8 picture;
  ASSERT_TRUE(m_doc.GetCurImage()->To8BitWithDither(&picture, 1));
  const std::wstring path = (m_folder / "chelsea.jpg").wstring();
  ASSERT_TRUE(CImageCodec().SaveJpegFile(path.c_str(), &picture, 90, 72));
  ASSERT_NE(m_doc.LoadFromFlatFile(path.c_str()), 0);
  CSaveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
  When([&] { return Up(dialog); }, [&] { ClickTile(dialog, CSaveDlg::kTileSaveBack); });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  const std::wstring saved = wxString::Format(wxString(Str(L"savedfileat")), wxString(path)).ToStdWstring();
  EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{Str(L"Askoverwriteorg"), saved}));
  int quality = 0;
  bool halfChroma = false;
  ASSERT_TRUE(CxImageJPG::DecodeQuality(WideToUtf8(path).c_str(), &quality, &halfChroma));
  EXPECT_EQ(quality, 90);
  EXPECT_TRUE(halfChroma);
}

}  // namespace
