// A filter dialog in the real window over the sample photo, limited to an elliptic selection:
// after, side by side and one above the other, then with the blend options open; the pictures
// go where VELMORA_FILTER_DIALOG_DOCS says (docs/ keeps them at half size, in 256 colours).
#include "FilterDialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AlgorithmThread.h"
#include "BVDoc.h"
#include "ColorSpace.h"
#include "FilterBlendDlg.h"
#include "WideString.h"
#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

// A warm, brighter look that shows plainly on any photo.
class CWarmAlgorithm : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight))
      return false;
    for (uint32_t i = 0; i < m_pSrcImage->m_nTotalPixel; ++i) {
      const CPixel16 s = m_pSrcImage->m_pBuffer[i];
      m_pDstImage->m_pBuffer[i] = CPixel16(uint16_t(std::min(65535, s.r * 2)), uint16_t(std::min(65535, s.g * 3 / 2)),
                                           uint16_t(s.b / 2), s.a);
    }
    return true;
  }
};

class CShownFilterDialog : public CFilterDialog {
 public:
  bool OnInitDialog() override {
    if (!CFilterDialog::OnInitDialog()) return false;
    Preview();
    return true;
  }
  void OnPreview() override { RunPreview(&m_warm, nullptr); }

  CWarmAlgorithm m_warm;
};

class FilterDialogGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    if (HasFatalFailure()) return;
    const std::wstring program = g_App.m_szAppPath;
    const Size canvas = m_doc.m_sizeCavas;
    ASSERT_TRUE(m_doc.m_Selection.Create(canvas.width, canvas.height));
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const double dx = (x - canvas.width / 2.0) / (canvas.width * 0.35);
        const double dy = (y - canvas.height / 2.0) / (canvas.height * 0.35);
        m_doc.m_Selection.Set(x, y, dx * dx + dy * dy <= 1 ? 255 : 0);
      }
    }
    m_services.m_pDoc = &m_doc;
    m_services.m_pHistory = &m_history;
    m_services.m_rgMenuCommands = {23000, 23001, 23005};

    // A layout of its own: a label, a slider, OK, Cancel and Apply; the blend layout beside it.
    m_folder = fs::temp_directory_path() / ("velmora-filter-gui-" + std::to_string(getpid()));
    fs::create_directories(m_folder / "rc");
    fs::copy_file(fs::path(WideToUtf8(program)) / "rc" / "IDD_DLG_BLEND.xrc", m_folder / "rc" / "IDD_DLG_BLEND.xrc");
    std::ofstream(m_folder / "rc" / "IDD_TEST_FILTER.xrc")
        << "<?xml version=\"1.0\"?>\n<resource>\n<object class=\"wxDialog\" name=\"IDD_TEST_FILTER\">"
           "<title>Dialog</title><size>240,360</size>\n"
           "<object class=\"wxStaticText\"><label>dlgAmount/Opacity</label><pos>12,12</pos><size>200,20</size></object>\n"
           "<object class=\"wxSlider\" name=\"1100\"><pos>12,40</pos><size>210,20</size></object>\n"
           "<object class=\"wxButton\" name=\"wxID_OK\"><label>btnOK</label><pos>10,320</pos><size>60,22</size></object>\n"
           "<object class=\"wxButton\" name=\"wxID_CANCEL\"><label>btnCancel</label><pos>80,320</pos>"
           "<size>60,22</size></object>\n"
           "<object class=\"wxButton\" name=\"1049\"><label>btnApply</label><pos>150,320</pos><size>60,22</size></object>\n"
           "</object>\n</resource>\n";
    std::wcscpy(m_szShipped, g_App.m_szAppPath);
    std::wcscpy(g_App.m_szAppPath, Utf8ToWide(m_folder.string() + "/").c_str());
    StartAlgorithmThread();
  }
  void TearDown() override {
    if (m_szShipped[0]) std::wcscpy(g_App.m_szAppPath, m_szShipped);
    if (!m_folder.empty()) fs::remove_all(m_folder);
    DialogWindowFixture::TearDown();
  }
  static fs::path Folder() {
    const char* docs = std::getenv("VELMORA_FILTER_DIALOG_DOCS");
    return docs ? fs::path(docs) : fs::path(::testing::TempDir());
  }
  // Inside the selection the result is warmer than the photo.
  static bool Warmer(CPixel8 after, CPixel8 before) {
    return int(after.r) - int(after.b) > int(before.r) - int(before.b) + 20;
  }
  // The screen under a sprite's client point, in a grab of rect; black outside the grab.
  static CPixel8 At(const CTarnholtImage8& shot, Rect rect, const CSprite& sprite, Point client) {
    const Point p = sprite.ClientToTop(client) - rect.GetTopLeft();
    return shot.IsInside(p.x, p.y) ? shot.GetPixel(uint32_t(p.x), uint32_t(p.y)) : CPixel8(0, 0, 0, 255);
  }

  CBVDoc m_doc;
  CFakeHistory m_history;
  fs::path m_folder;
  wchar_t m_szShipped[1024] = {};
};

TEST_F(FilterDialogGuiTest, TheViewsAndTheBlendOptionsOnTheScreen) {
  CShownFilterDialog dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_TEST_FILTER", Rect()));
  const fs::path folder = Folder();
  std::function<void(int)> show;
  CPixel8 beforeCentre, afterCentre;
  int shots = 0;
  CTarnholtImage8 shot;
  Rect r;
  show = [&](int mode) {
    r = dialog.ClientToTop(Rect(0, 0, dialog.m_rectInParent.width, dialog.m_rectInParent.height));
    if (mode > CFilterDialog::VIEW_STACKED) {
      // The blend options over the dialog, then Cancel on both.
      When([&] { return TopUp() && m_pWnd->GetPopups().back() != &dialog &&
                        GrabSettled(r, (folder / "filter-dialog-blend.png").string(), &shot); },
           [&] {
             ++shots;
             Keys("Escape");
           });
      dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, CFilterDialog::kItemBlend, 0, &dialog.m_panelView);
      Keys("Escape");
      return;
    }
    dialog.SetViewMode(mode);
    // Side by side, until the screen shows the views' centres as the check wants them.
    When([&, mode] {
      if (!GrabSettled(r, (folder / ("filter-dialog-mode-" + std::to_string(mode) + ".png")).string(), &shot))
        return false;
      if (mode != CFilterDialog::VIEW_SIDE_BY_SIDE) return true;
      const auto centre = [](const CSPicView& v) {
        return Point(v.m_rectInParent.width / 2, CSPicView::kHead + (v.m_rectInParent.height - CSPicView::kHead) / 2);
      };
      beforeCentre = At(shot, r, dialog.m_viewBefore, centre(dialog.m_viewBefore));
      afterCentre = At(shot, r, dialog.m_viewAfter, centre(dialog.m_viewAfter));
      return Warmer(afterCentre, beforeCentre);
    }, [&, mode] {
      ++shots;
      show(mode + 1);
    });
  };
  // Once the first preview has run.
  When([&] { return Up(dialog) && !m_pThread->IsBusy(); },
       [&] { show(CFilterDialog::VIEW_AFTER); });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_EQ(shots, 4);
  EXPECT_TRUE(Warmer(afterCentre, beforeCentre));
  EXPECT_EQ(dialog.m_nBlendMode, 0);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

}  // namespace
