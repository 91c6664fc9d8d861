// The layer page of a three-layer document in the running program on a real display: the rows
// drawn by the render thread, top layer first, with their eye, blend mode, opacity and name
// (VELMORA_LAYER_PAGE_DOCS names the folder the docs/ picture goes to); a picture added as a
// layer through the new-layer menu, clicked.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "BVHistory.h"
#include "BVLayer.h"
#include "CommandIDs.h"
#include "CropTool.h"
#include "DialogSprite.h"
#include "SMessageDlg.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, TheLayerPageListsThreeLayersTopFirst) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CBVDoc& doc = page->m_Doc;

  // A warm disc, half transparent at its rim, and a cool band, over the photo.
  const Size canvas = doc.m_sizeCavas;
  CTarnholtImage16 disc, band;
  const int d = std::min(canvas.width, canvas.height) / 2;
  ASSERT_TRUE(disc.Create(uint32_t(d), uint32_t(d)));
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      const int dx = 2 * x - d, dy = 2 * y - d, r2 = dx * dx + dy * dy;
      const uint16_t a = r2 < d * d * 9 / 16 ? 65535 : r2 < d * d ? 32768 : 0;
      *disc.GetBuffer(uint32_t(x), uint32_t(y)) = CPixel16(60000, 30000, 5000, a);
    }
  }
  ASSERT_TRUE(band.Create(uint32_t(canvas.width), uint32_t(canvas.height / 4)));
  std::fill_n(band.m_pBuffer, band.m_nTotalPixel, CPixel16(8000, 30000, 60000, 65535));
  {
    CRenderLock render(m_pWnd);
    ASSERT_GT(doc.AddImageLayer(&disc, L"Sun", -1), 0);
    ASSERT_GT(doc.AddImageLayer(&band, L"Sky band", -1), 0);
    doc.GetLayer(2)->m_nBlendMode = 5;
    doc.GetLayer(2)->m_nOpacity = 160;
    doc.GetLayer(1)->m_ptOffset = Point(canvas.width / 8, canvas.height / 8);
    doc.SetCurLayer(1);
  }
  doc.SetContentChangedFlag();
  CSLayerPage& layers = page->m_LayerPage;
  ASSERT_TRUE(Pump([&] { return layers.m_List.GetRowCount() == 3; }));
  EXPECT_EQ(layers.m_List.GetCurSelIndex(), 1);
  EXPECT_TRUE(layers.m_Tools.GetItem(CSLayerPage::kUpItem)->bEnabled);
  EXPECT_FALSE(layers.m_Tools.GetItem(CSLayerPage::kDownItem)->bEnabled);
  // Every row's thumbnail is made by the render thread once it draws the rows.
  ASSERT_TRUE(Pump([&] {
    CSpriteLock lock(&layers.m_List);
    for (int row = 0; row < 3; ++row) {
      if (!layers.m_List.Node(row)->m_Thumb.m_pBuffer) return false;
    }
    return true;
  }));
  if (const char* out = std::getenv("VELMORA_LAYER_PAGE_DOCS")) {
    SaveSettledScreen((std::filesystem::path(out) / "layer-page.png").string(),
                      ScreenGeometry(m_pWnd, layers.ClientToTop(Rect(0, -26, 220, 226))));
  }
}

// A row chosen while the crop tool holds a box: leaving the tool asks first, and while the
// question is up the rows are rebuilt for a change of the document. The layer chosen still
// becomes the current one.
TEST_F(SamplePageTest, ARowChosenWhileLeavingTheToolAsksStillTakesItsLayer) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CBVDoc& doc = page->m_Doc;
  const Size canvas = doc.m_sizeCavas;
  CTarnholtImage16 pasted;
  ASSERT_TRUE(pasted.Create(uint32_t(canvas.width / 2), uint32_t(canvas.height / 2)));
  std::fill_n(pasted.m_pBuffer, pasted.m_nTotalPixel, CPixel16(60000, 1000, 1000, 65535));
  {
    CRenderLock render(m_pWnd);
    ASSERT_GT(doc.AddImageLayer(&pasted, L"Pasted", 0), 0);
  }
  doc.SetContentChangedFlag();
  CSLayerList& list = page->m_LayerPage.m_List;
  ASSERT_TRUE(Pump([&] { return list.GetRowCount() == 2 && list.GetCurSelIndex() == 0; }));

  CCropTool& crop = g_Tools.m_CropTool;
  page->m_ToolPage.SelectTool(&crop);
  ASSERT_EQ(page->m_View.GetObject(), &crop);
  crop.m_nState = CCropTool::kStateNewBox;
  ASSERT_TRUE(crop.UpdateCropRect(Point(canvas.width / 5, canvas.height / 5),
                                  Point(canvas.width * 4 / 5, canvas.height * 4 / 5), false, 0, 0, false));
  crop.m_bHaveBox = true;
  crop.m_nState = CCropTool::kStateNone;

  // The crop question, answered No once it is up and some time has passed.
  std::vector<std::wstring> asked;
  const auto ask = RenderWindowHooks().MessageBox;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool check) {
    asked.push_back(text);
    m_pWnd->CallAfterDelay(600, [this] {
      for (CPopupSprite* popup : m_pWnd->GetPopups()) {
        if (auto* box = dynamic_cast<CSMessageDlg*>(popup)) box->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdNo, 0, nullptr);
      }
    });
    return ask(text, icon, buttons, check);
  };
  // A change the rows follow while the question is up.
  doc.SetContentChangedFlag();
  list.SelectItem(1, true, true);
  ASSERT_TRUE(Pump([&] { return !asked.empty() && m_pWnd->GetPopups().empty() && doc.m_nCurLayer == 0; }));
  EXPECT_EQ(asked, std::vector<std::wstring>{Str(L"Cropwarning")});
  EXPECT_EQ(page->m_View.GetObject(), nullptr);
  EXPECT_EQ(doc.m_sizeCavas, canvas);
  EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisLayerChange"));
}

// The picture to add as a layer is chosen starting in the photo's folder.
TEST_F(SamplePageTest, AddingAPictureAsALayerStartsInThePhotosFolder) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  std::vector<CFileChooserRequest> requests;
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest& request, std::vector<std::wstring>&) {
    requests.push_back(request);
    return false;
  };
  const auto click = [&](const CSprite& sprite, Point at) {
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, sprite.ClientToTop(at)) + " click 1");
  };
  CSLayerPage& layers = page->m_LayerPage;
  const Rect item = layers.m_Tools.GetItem(CSLayerPage::kNewItem)->rect;
  ASSERT_TRUE(click(layers.m_Tools, Point(item.x + item.width / 2, item.y + item.height / 2)));
  CSMenu& menu = layers.m_NewMenu;
  ASSERT_TRUE(Pump([&] { return menu.IsVisible(false); }));
  // Its items fly in first.
  Pause(std::chrono::milliseconds(600));
  const SPRITE_MENU_ITEM* load = menu.GetItem(menu.FindItem(nullptr, cmd::kLoadLayer));
  ASSERT_TRUE(load);
  ASSERT_TRUE(click(menu, Point(menu.m_rectInParent.width / 2, load->nY + load->nItemHeight / 2)));
  ASSERT_TRUE(Pump([&] { return !requests.empty(); }));
  EXPECT_EQ(requests[0].folder, Utf8ToWide(m_program + "/samples"));
}

}  // namespace
