// The batch print dialog in the real window over an A4 set-up at 150 pixels per inch: its
// picture with photos, copies and arranged pages, and its first page drawn onto a memory page
// from prepared files, each copy's halves where its rectangle says (a portrait photo on a
// landscape print turned), white around; then a prepared file gone, which fails the page once
// and closes the dialog as cancelled. The picture goes into the file VELMORA_BATCH_PRINT_DOCS
// names (docs/ when it is made for it).
#include "BatchPrintDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "PrivateHome.h"
#include "support/DialogScreenTest.h"
#include "support/PageSetup.h"

namespace fs = std::filesystem;

namespace {

// Two colours, the first on the top half of the photo, the second on the bottom half.
struct Halves {
  CPixel8 top, bottom;
};
constexpr Halves kLandscape{{220, 30, 30, 255}, {240, 220, 40, 255}};
constexpr Halves kPortrait{{30, 60, 220, 255}, {40, 180, 60, 255}};

void Paint(CTarnholtImage8* image, int w, int h, const Halves& halves) {
  ASSERT_TRUE(image->Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) std::fill_n(image->GetBuffer(0, y), w, y < h / 2 ? halves.top : halves.bottom);
}

using CTestBatchPrintDlg = CTestPrintJob<CBatchPrintDlg>;

class BatchPrintDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-batchprint-gui");
    ASSERT_FALSE(m_root.empty());
    DialogScreenTest::SetUp();
    AnswerA4PageSetup(wxPRINT_QUALITY_DRAFT);
  }
  void TearDown() override {
    ClearPageSetup();
    DialogScreenTest::TearDown();
    fs::remove_all(m_root);
  }
  std::wstring WritePhoto(const std::string& name, int w, int h, const Halves& halves) {
    CTarnholtImage8 picture;
    Paint(&picture, w, h, halves);
    const std::wstring path = Utf8ToWide(m_root + "/" + name);
    EXPECT_TRUE(picture.SaveToFile(path.c_str(), false));
    return path;
  }
  // What the preparation would write: every task's file, the photo's halves in its own
  // orientation at the task's size.
  static void WritePreparedFiles(CBatchPrintDlg& dialog) {
    ASSERT_TRUE(dialog.BuildTasks());
    for (const CPrintPrepare::PRINT_TASK& task : dialog.m_Algorithm.m_rgPrintTasks) {
      const bool portrait = task.m_nSourceID == 1;
      const int w = portrait ? std::min(task.m_nWidth, task.m_nHeight) : std::max(task.m_nWidth, task.m_nHeight);
      const int h = task.m_nWidth + task.m_nHeight - w;
      CTarnholtImage8 prepared;
      Paint(&prepared, w, h, portrait ? kPortrait : kLandscape);
      ASSERT_TRUE(prepared.SaveAsData(task.m_szCacheFile));
    }
  }
  // Photo 0 landscape, photo 1 portrait, both at 6 x 4 inches; photo 0 twice at 3.5 x 5.
  void Fill(CBatchPrintDlg& dialog) {
    dialog.m_preset->SelectItem(0, false, false);
    dialog.m_width->SetText(L"6", false);
    dialog.m_height->SetText(L"4", false);
    dialog.AddCopy(true);
    dialog.m_preset->SelectItem(2, false, false);
    dialog.m_list->SelectItem(0, false, false);
    dialog.AddCopy(false);
    dialog.AddCopy(false);
    dialog.Arrange();
  }
  static wxImage PrintPage(CBatchPrintDlg& dialog, int page, bool* printed) {
    const Size size = dialog.m_PrintManage.GetPagePixels();
    wxBitmap bitmap(size.width, size.height, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      *printed = dialog.OnPrintPage(page, &dc);
    }
    return bitmap.ConvertToImage();
  }
  static bool Near(const wxImage& image, int x, int y, CPixel8 c) {
    return std::abs(image.GetRed(x, y) - c.r) <= 10 && std::abs(image.GetGreen(x, y) - c.g) <= 10 &&
           std::abs(image.GetBlue(x, y) - c.b) <= 10;
  }

  std::string m_root;
};

TEST_F(BatchPrintDlgGuiTest, ThePageHoldsEachCopyInItsRectangle) {
  CTestBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("harbour.png", 60, 40, kLandscape).c_str()));
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("tower.png", 40, 60, kPortrait).c_str()));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH_PRINT", Rect()));
  CTarnholtImage8 shot;
  wxImage page;
  bool printed = false;
  // Page 0's print rectangles, and whether each is of the portrait photo.
  std::vector<std::pair<Rect, bool>> placed;
  Later([&] {
    Fill(dialog);
    // The picture once the lists and the strip have been drawn.
    Later([&] {
      EXPECT_TRUE(Shoot(dialog, "VELMORA_BATCH_PRINT_DOCS", "batch-print-dialog.png", &shot));
      WritePreparedFiles(dialog);
      page = PrintPage(dialog, 0, &printed);
      for (const ONE_COPY* copy : dialog.m_Layout.m_rgCopies) {
        Rect rc;
        if (copy->m_nPage == 0 && CBatchPrintLayout::GetPrintRect(*copy, rc))
          placed.push_back({rc, copy->m_pPhoto == dialog.m_rgPhotos[1].get()});
      }
      Keys("Escape");
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_TRUE(printed);
  ASSERT_TRUE(page.IsOk());
  EXPECT_EQ(page.GetWidth(), 1240);
  ASSERT_GE(placed.size(), 2u);
  bool turned = false;
  for (const auto& [rc, portraitPhoto] : placed) {
    // 150 pixels per inch on 254 paper units per inch.
    const Rect r(rc.x * 150 / 254, rc.y * 150 / 254, rc.width * 150 / 254, rc.height * 150 / 254);
    const Halves& halves = portraitPhoto ? kPortrait : kLandscape;
    // A photo whose shape is not its print's lies turned a quarter counter-clockwise: its top
    // on the left.
    const bool turn = CBatchPrintLayout::NeedsTurn(portraitPhoto ? 40 : 60, portraitPhoto ? 60 : 40, rc);
    turned |= turn;
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height << (turn ? " turned" : ""));
    const wxPoint first = turn ? wxPoint(r.x + r.width / 4, r.y + r.height / 2) : wxPoint(r.x + r.width / 2, r.y + r.height / 4);
    const wxPoint second =
        turn ? wxPoint(r.x + 3 * r.width / 4, r.y + r.height / 2) : wxPoint(r.x + r.width / 2, r.y + 3 * r.height / 4);
    EXPECT_TRUE(Near(page, first.x, first.y, halves.top));
    EXPECT_TRUE(Near(page, second.x, second.y, halves.bottom));
    for (const wxPoint& w : {wxPoint(r.x - 3, r.y + r.height / 2), wxPoint(r.GetRight() + 3, r.y + r.height / 2),
                             wxPoint(r.x + r.width / 2, r.y - 3), wxPoint(r.x + r.width / 2, r.GetBottom() + 3)}) {
      if (w.x < 0 || w.y < 0 || w.x >= page.GetWidth() || w.y >= page.GetHeight()) continue;
      EXPECT_TRUE(Near(page, w.x, w.y, CPixel8(255, 255, 255, 255))) << w.x << "," << w.y;
    }
  }
  EXPECT_TRUE(turned);
}

TEST_F(BatchPrintDlgGuiTest, AMissingPreparedFileFailsThePageOnceAndCloses) {
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&boxes](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    boxes.push_back(text);
    return int(CDialogSprite::kIdOK);
  };
  // On the heap, as every sprite the render thread reaches: a stack slot the thread's start
  // read reads as racing with the dialog's fields under ThreadSanitizer.
  const auto owned = std::make_unique<CTestBatchPrintDlg>();
  CTestBatchPrintDlg& dialog = *owned;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("harbour.png", 60, 40, kLandscape).c_str()));
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("tower.png", 40, 60, kPortrait).c_str()));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH_PRINT", Rect()));
  bool printed = true;
  dialog.m_fnJob = [&] {
    PrintPage(dialog, 0, &printed);
    return wxPRINTER_ERROR;
  };
  Later([&] {
    Fill(dialog);
    WritePreparedFiles(dialog);
    fs::remove(WideToUtf8(dialog.m_Algorithm.m_rgPrintTasks[0].m_szCacheFile));
    // As the preparation's end would: the job runs and fails.
    {
      CSpriteLock lock(&dialog);
      dialog.m_nState = CBatchPrintDlg::STATE_PREPARING;
    }
    dialog.OnStepEnd(0, 1);
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_FALSE(printed);
  EXPECT_EQ(boxes, std::vector<std::wstring>{Str(L"unexpect")});
}

}  // namespace
