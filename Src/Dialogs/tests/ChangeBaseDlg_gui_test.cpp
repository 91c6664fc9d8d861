// The change-background dialog in the real window: a small extraction on a layer above the
// sample photo, the photo chosen through the chooser's hook, on the screen. The picture goes
// into the folder VELMORA_CHANGEBASE_DOCS names (docs/ when it is made for it).
#include "ChangeBaseDlg.h"

#include <gtest/gtest.h>

#include <vector>

#include <wx/filename.h>

#include "BVDoc.h"
#include "BVLayer.h"
#include "RenderWindowHooks.h"
#include "support/DialogWindowFixture.h"

namespace {

class ChangeBaseDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    // A small extraction: a disc cut from the photo's middle, on a layer of its own.
    const CTarnholtImage16& photo = m_doc.GetLayer(0)->m_Bmp;
    CTarnholtImage16 object;
    const int side = int(std::min(photo.m_nWidth, photo.m_nHeight)) / 2;
    ASSERT_TRUE(object.Create(uint32_t(side), uint32_t(side)));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const int dx = 2 * x - side, dy = 2 * y - side;
        CPixel16 p = photo.GetPixel(uint32_t(x + side / 2), uint32_t(y + side / 2));
        p.a = dx * dx + dy * dy < side * side ? 65535 : 0;
        *object.GetBuffer(uint32_t(x), uint32_t(y)) = p;
      }
    }
    ASSERT_GT(m_doc.AddImageLayer(&object, L"object", -1), 1);
    m_services.m_pDoc = &m_doc;
    const std::wstring sample = std::wstring(g_App.m_szAppPath) + L"samples/sample.jpg";
    RenderWindowHooks().ChooseFile = [this, sample](const CFileChooserRequest& request,
                                                    std::vector<std::wstring>& paths) {
      m_rgRequests.push_back(request);
      paths = {sample};
      return true;
    };
  }
  void TearDown() override {
    RenderWindowHooks().ChooseFile = nullptr;
    DialogWindowFixture::TearDown();
  }
  CBVDoc m_doc;
  std::vector<CFileChooserRequest> m_rgRequests;
};

TEST_F(ChangeBaseDlgGuiTest, ThePhotoShowsInThePreview) {
  CChangeBaseDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CHANGEBASE", Rect()));
  dialog.m_pDoc = &m_doc;
  CTarnholtImage8 shot;
  Rect frame;  // the dialog is freed when its run ends
  // The pixels of the preview's middle row that show the photo, not the black of an empty frame.
  const auto lit = [&] {
    int n = 0;
    for (int x = frame.x + 10; x < frame.GetRight() - 10; ++x)
      n += shot.GetPixel(uint32_t(x), uint32_t(frame.y + frame.height / 2)).GetGray2() > 20;
    return n;
  };
  When(
      [&] {
        if (!Up(dialog)) return false;
        frame = dialog.GetCtrlInfo(CChangeBaseDlg::kPreviewId)->rect;
        return ShootSettled(dialog, "VELMORA_CHANGEBASE_DOCS", "change-background-dialog.png", &shot) &&
               lit() > (frame.width - 20) / 2;
      },
      [&] { Keys("Escape"); });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_GT(lit(), (frame.width - 20) / 2);
}

// The chooser starts in the photo's folder, when the dialog opens and when another photo is
// asked for through its button.
TEST_F(ChangeBaseDlgGuiTest, TheChooserStartsInThePhotosFolder) {
  CChangeBaseDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CHANGEBASE", Rect()));
  dialog.m_pDoc = &m_doc;
  When([&] { return Up(dialog); }, [&] {
    Click(*dialog.GetDlgItem(CChangeBaseDlg::kBrowseId));
    When([&] { return m_rgRequests.size() >= 2; }, [&] { Keys("Escape"); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  const std::wstring folder = wxFileName(m_doc.m_szFileName).GetPath().ToStdWstring();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(m_rgRequests.size(), 2u);
  for (const CFileChooserRequest& request : m_rgRequests) EXPECT_EQ(request.folder, folder);
}

}  // namespace
