// The end of an extraction started from an edit page, on a two-layer document: each choice code
// of the after-extraction dialog with its layers, names, current layer, history labels,
// selection and posted effect command; the mask that did not change, the cancels, the
// change-background cancel that asks again and the failed new background that keeps the page
// and its source; smart extend on a textured background.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "AfterMattingDlg.h"
#include "CommandIDs.h"
#include "DialogSprite.h"
#include "ExtractionHandOver.h"
#include "MaskPage.h"
#include "support/ToolHarness.h"

namespace {

constexpr int kW = 40, kH = 30;
// The object: a rectangle of the current layer.
constexpr Rect kObject{10, 8, 16, 12};

CPixel16 Texture(int x, int y) {
  return CPixel16(uint16_t(20000 + 9000 * std::sin(x * 0.7) * std::cos(y * 0.5)), uint16_t(30000 + 300 * ((x + y) % 7)),
                  uint16_t(25000 + 8000 * std::cos(x * 0.3 + y * 0.9)), 65535);
}

struct DIALOG_ANSWER {
  bool ok = false;
  int code = 0;
  bool maskAsSelection = false;
};

class HandOverTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    m_Saved = HandOverDialogs();
    HandOverDialogs().AfterMatting = [this](CBVDoc* doc, CTarnholtImage16* image, int* code, bool* flag) {
      EXPECT_EQ(doc, &page->m_Doc);
      EXPECT_EQ(image, &m_pMask->m_Doc.m_Image);
      ++m_nAsked;
      if (m_rgAnswers.empty()) return false;
      const DIALOG_ANSWER a = m_rgAnswers.front();
      m_rgAnswers.pop_front();
      *code = a.code;
      *flag = a.maskAsSelection;
      return a.ok;
    };
    HandOverDialogs().ChangeBase = [this](CBVDoc*) {
      ++m_nChangeBase;
      return m_nChangeBaseAnswer;
    };
    HandOverDialogs().GraphicBack = [this](CBVDoc*, CTarnholtImage16* image) {
      EXPECT_EQ(image, &m_pMask->m_Doc.m_Image);
      return m_nGraphicAnswer;
    };
    Reset();
  }
  // The document afresh (base layer: texture; layer 1, current: a picture the object is cut
  // from, transparent at its left edge), a new job on layer 1, and the steps and posts so far
  // set aside.
  void Reset() {
    page->m_ToolPage.SelectTool(nullptr, true);
    page->m_Doc.Free();
    CTarnholtImage16 base, top;
    ASSERT_TRUE(base.Create(kW, kH) && top.Create(kW, kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        base.PutPixel(x, y, Texture(x, y));
        top.PutPixel(x, y, CPixel16(50000, 10000, 5000, x < 4 ? 0 : 65535));
      }
    ASSERT_GT(page->m_Doc.AddImageLayer(&base, L"base", -1), 0);
    ASSERT_GT(page->m_Doc.AddImageLayer(&top, L"photo", -1), 0);
    FitView();
    NewJob(&top);
    m_nSteps = page->m_History.m_rgSteps.size();
    m_nPosts = wnd.PostedTo(page, SPM_MENU_COMMAND).size();
    m_nAsked = m_nChangeBase = 0;
  }
  // A mask page on the layer, with the first step its creation records.
  void NewJob(CTarnholtImage16* layer) {
    m_pMask = std::make_unique<CMaskPage>(L"mask");
    ASSERT_TRUE(m_pMask->PreCreate(layer, nullptr));
    ASSERT_TRUE(m_pMask->m_History.Backup(255, L"start", 0, nullptr));
    m_pMask->m_pOwnerPage = page;
  }
  void TearDown() override {
    m_pMask.reset();
    HandOverDialogs() = m_Saved;
    ToolHarness::TearDown();
  }
  // The job's matte: the object kept, the rest dropped, recorded as a step the way a job's end
  // records it (the page's modified flag follows its history).
  void MatteObject() {
    CTarnholtImage16& image = m_pMask->m_Doc.m_Image;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) image.GetBuffer(x, y)->a = kObject.Contains(Point(x, y)) ? 65535 : 0;
    ASSERT_TRUE(m_pMask->m_History.Backup(0, L"matte", 0, nullptr));
  }
  // The hand-over, its step taken in as the page's next input takes it.
  bool HandOver(CMaskPage* mask) {
    const bool over = OnMaskingOverFromDoc(mask);
    page->AwaitDocument();
    return over;
  }
  // The labels of the steps since the last reset.
  std::vector<std::wstring> Labels() const {
    std::vector<std::wstring> labels;
    const auto& steps = page->m_History.m_rgSteps;
    for (size_t i = m_nSteps; i < steps.size(); ++i) labels.emplace_back(steps[i].szLabel);
    return labels;
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& layer : page->m_Doc.m_rgpLayers) names.emplace_back(layer->m_szName);
    return names;
  }
  // The commands posted to the page since the last reset.
  std::vector<unsigned long long> Commands() const {
    std::vector<unsigned long long> ids;
    const std::vector<SPRITE_MES> posted = wnd.PostedTo(page, SPM_MENU_COMMAND);
    for (size_t i = m_nPosts; i < posted.size(); ++i) ids.push_back(posted[i].wParam);
    return ids;
  }

  CHandOverDialogs m_Saved;
  std::unique_ptr<CMaskPage> m_pMask;
  std::deque<DIALOG_ANSWER> m_rgAnswers;
  size_t m_nSteps = 0, m_nPosts = 0;
  int m_nAsked = 0, m_nChangeBase = 0;
  int m_nChangeBaseAnswer = CDialogSprite::kIdOK, m_nGraphicAnswer = CDialogSprite::kIdOK;
};

TEST_F(HandOverTest, EachChoiceCodeChangesTheDocumentAsOneStep) {
  struct ROW {
    int code;
    std::vector<std::wstring> names;
    int current;
    std::wstring label;  // empty: no step
    unsigned int command;
    bool transformTool;
  };
  const std::wstring ext = Str(L"matLayer");
  const std::vector<ROW> rows = {
      {10, {L"base", L"photo"}, 1, Str(L"matDelete"), 0, false},
      {11, {L"base", L"photo", ext}, 2, Str(L"matSeperate"), 0, false},
      {12, {L"base", L"photo", ext}, 2, Str(L"matduplicate"), 0, false},
      {101, {L"base", L"photo", L"photo"}, 2, Str(L"matChangeBack"), 0, true},
      {103, {L"base", L"photo"}, 1, Str(L"matChangeBack"), 0, true},
      {102, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kLensBlur, false},
      {104, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kAddNoise, false},
      {105, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kInstantFilters, false},
      {106, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kFilm, false},
      {107, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kCurve, false},
      {108, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kColorAdjust, false},
      {109, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kHSBCurve, false},
      {110, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kColorMixer, false},
      {111, {L"base", L"photo", ext}, 1, Str(L"matduplicate"), cmd::kToneMaker, false},
      {99, {L"base", L"photo"}, 1, L"", 0, false},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.code);
    Reset();
    MatteObject();
    m_rgAnswers = {{true, row.code, false}};
    EXPECT_TRUE(HandOver(m_pMask.get()));
    EXPECT_EQ(Names(), row.names);
    EXPECT_EQ(page->m_Doc.m_nCurLayer, row.current);
    EXPECT_EQ(Labels(), row.label.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.label});
    const std::vector<unsigned long long> posted = row.command ? std::vector<unsigned long long>{row.command}
                                                               : std::vector<unsigned long long>{};
    EXPECT_EQ(Commands(), posted);
    EXPECT_EQ(view->GetObject() == &g_Tools.m_TransTool, row.transformTool);
    EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  }
}

TEST_F(HandOverTest, CutAndDeleteLeaveTheRightPixels) {
  MatteObject();
  m_rgAnswers = {{true, CAfterMattingDlg::kSeparate, false}};
  ASSERT_TRUE(HandOver(m_pMask.get()));
  // The photo keeps what the object left, opaque where it had been transparent.
  const CTarnholtImage16& photo = page->m_Doc.GetLayer(1)->m_Bmp;
  EXPECT_EQ(photo.GetPixel(1, 1).a, 65535);
  EXPECT_EQ(photo.GetPixel(20, 10).a, 0);
  // The new layer holds the object alone, cropped to it and in its place.
  const wxSharedPtr<CBVLayer> object = page->m_Doc.GetLayer(2);
  EXPECT_EQ(object->m_Bmp.m_nWidth, uint32_t(kObject.width));
  EXPECT_EQ(object->m_Bmp.m_nHeight, uint32_t(kObject.height));
  EXPECT_EQ(object->m_ptOffset, kObject.GetTopLeft());

  Reset();
  MatteObject();
  m_rgAnswers = {{true, CAfterMattingDlg::kDeleteOutside, true}};
  ASSERT_TRUE(HandOver(m_pMask.get()));
  const wxSharedPtr<CBVLayer> cut = page->m_Doc.GetLayer(1);
  EXPECT_EQ(cut->m_ptOffset, kObject.GetTopLeft());
  EXPECT_EQ(cut->m_Bmp.m_nWidth, uint32_t(kObject.width));
  // Delete outside with the flag: the selection is the matte.
  const CChannel8* selection = page->m_Doc.GetCurSelection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->Get(kObject.x, kObject.y), 255);
  EXPECT_EQ(selection->Get(0, 0), 0);
}

TEST_F(HandOverTest, TheMaskBecomesTheSelectionOnlyWhenCanvasSizedAndNotAfterAnEffect) {
  MatteObject();
  m_rgAnswers = {{true, CAfterMattingDlg::kBackMenu, true}};
  ASSERT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);

  // A change of background makes the selection from the placed layer itself.
  Reset();
  MatteObject();
  m_rgAnswers = {{true, CAfterMattingDlg::kChangeBack, true}};
  ASSERT_TRUE(HandOver(m_pMask.get()));
  ASSERT_NE(page->m_Doc.GetCurSelection(), nullptr);
  EXPECT_EQ(page->m_Doc.m_Selection.Get(kObject.x + 1, kObject.y + 1), 255);
  EXPECT_EQ(page->m_Doc.m_Selection.Get(kObject.GetRight(), kObject.y), 0);

  // A job on a layer smaller than the canvas: no selection.
  Reset();
  CTarnholtImage16 small;
  ASSERT_TRUE(small.Create(20, 10));
  std::fill_n(small.m_pBuffer, small.m_nTotalPixel, CPixel16(1000, 2000, 3000, 65535));
  ASSERT_GT(page->m_Doc.AddImageLayer(&small, L"small", -1), 0);
  NewJob(&small);
  m_pMask->m_Doc.m_Image.GetBuffer(0, 0)->a = 0;
  ASSERT_TRUE(m_pMask->m_History.Backup(0, L"matte", 0, nullptr));
  m_rgAnswers = {{true, CAfterMattingDlg::kDeleteOutside, true}};
  ASSERT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(Labels().back(), Str(L"matDelete"));
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
}

TEST_F(HandOverTest, AnUnchangedMaskOrACancelChangesNothing) {
  // Nothing masked: no dialog, no step.
  EXPECT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(m_nAsked, 0);
  // The page's own cancel.
  EXPECT_TRUE(HandOver(nullptr));
  // The dialog left.
  MatteObject();
  m_rgAnswers = {{false, CAfterMattingDlg::kSeparate, true}};
  EXPECT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(m_nAsked, 1);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"photo"}));
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  // A mask page with no page to return to stays open.
  m_pMask->m_pOwnerPage = nullptr;
  EXPECT_FALSE(HandOver(m_pMask.get()));
}

TEST_F(HandOverTest, CancelInTheNewBackgroundRemovesTheLayerAndAsksAgain) {
  MatteObject();
  m_nChangeBaseAnswer = CDialogSprite::kIdCancel;
  m_rgAnswers = {{true, CAfterMattingDlg::kChangeBack, false}, {false, 0, false}};
  EXPECT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(m_nChangeBase, 1);
  EXPECT_EQ(m_nAsked, 2);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"photo"}));
  EXPECT_EQ(page->m_Doc.m_nCurLayer, 1);
  EXPECT_TRUE(Labels().empty());

  // The graphic background's Cancel asks again too; a second choice then applies.
  Reset();
  MatteObject();
  m_nGraphicAnswer = CDialogSprite::kIdCancel;
  m_rgAnswers = {{true, CAfterMattingDlg::kGraphicBack, false}, {true, CAfterMattingDlg::kDuplicate, false}};
  EXPECT_TRUE(HandOver(m_pMask.get()));
  EXPECT_EQ(m_nAsked, 2);
  EXPECT_EQ(Labels().back(), Str(L"matduplicate"));
}

TEST_F(HandOverTest, AFailedNewBackgroundKeepsThePageAndItsSource) {
  MatteObject();
  CTarnholtImage16 source;
  ASSERT_TRUE(source.DuplicateFrom(&m_pMask->m_Doc.m_OrgImage));
  // A dialog that ends OK with no layer left to make the selection from.
  HandOverDialogs().ChangeBase = [](CBVDoc* doc) {
    doc->FreeLayers();
    return int(CDialogSprite::kIdOK);
  };
  m_rgAnswers = {{true, CAfterMattingDlg::kChangeBack, true}};
  EXPECT_FALSE(HandOver(m_pMask.get()));
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"unexpect"));
  // The re-matte and the view's source blend still read the untouched source.
  const CTarnholtImage16& kept = m_pMask->m_Doc.m_OrgImage;
  ASSERT_TRUE(kept.m_pBuffer);
  ASSERT_EQ(kept.m_nTotalPixel, source.m_nTotalPixel);
  EXPECT_TRUE(std::equal(kept.m_pBuffer, kept.m_pBuffer + kept.m_nTotalPixel, source.m_pBuffer,
                         [](const CPixel16& a, const CPixel16& b) { return a == b; }));
  EXPECT_TRUE(m_pMask->HaveModified());
}

// A red disc over a textured background: smart extend fills the disc and a ring of 2 pixels
// round it from the texture and touches nothing further out.
TEST(SmartExtendTest, FillsTheGrownObjectFromTheSurroundings) {
  constexpr int w = 120, h = 90, cx = 60, cy = 45, r = 14;
  CTarnholtImage16 image;
  CChannel8 mask;
  ASSERT_TRUE(image.Create(w, h) && mask.Create(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      image.PutPixel(x, y, inside ? CPixel16(60000, 0, 0, 65535) : Texture(x, y));
      mask.Set(x, y, inside ? 255 : 0);
    }
  CTarnholtImage16 before;
  ASSERT_TRUE(before.DuplicateFrom(&image));
  ASSERT_TRUE(SmartExtend(&image, &mask));
  int filled = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const CPixel16 p = image.GetPixel(x, y);
      if (d <= r + 2) {
        // No object red is left: the texture's red never exceeds 29000, and green stays high.
        EXPECT_LT(p.r, 40000) << x << "," << y;
        EXPECT_GT(p.g, 20000) << x << "," << y;
        ++filled;
      } else if (d > r + 4) {
        EXPECT_TRUE(p == before.GetPixel(x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(filled, 600);
}

TEST(SmartExtendTest, AnEmptyOrMismatchedMaskChangesNothing) {
  CTarnholtImage16 image;
  CChannel8 mask;
  ASSERT_TRUE(image.Create(20, 20) && mask.Create(20, 20));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(1, 2, 3, 65535));
  std::fill_n(mask.m_pBuffer, mask.m_nTotalPixel, uint8_t(0));
  EXPECT_FALSE(SmartExtend(&image, &mask));
  ASSERT_TRUE(mask.Create(10, 10));
  std::fill_n(mask.m_pBuffer, mask.m_nTotalPixel, uint8_t(255));
  EXPECT_FALSE(SmartExtend(&image, &mask));
  EXPECT_TRUE(image.GetPixel(5, 5) == CPixel16(1, 2, 3, 65535));
}

TEST(StoreMaskTest, TakesTheHighByteOfAlpha) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(3, 1));
  image.PutPixel(0, 0, CPixel16(0, 0, 0, 65535));
  image.PutPixel(1, 0, CPixel16(0, 0, 0, 255));
  image.PutPixel(2, 0, CPixel16(0, 0, 0, 32768));
  CChannel8 mask;
  ASSERT_TRUE(StoreMask(&image, &mask));
  EXPECT_EQ(mask.m_nWidth, 3u);
  EXPECT_EQ(mask.Get(0, 0), 255);
  EXPECT_EQ(mask.Get(1, 0), 0);
  EXPECT_EQ(mask.Get(2, 0), 128);
}

// A frame of many row bands, each pixel's alpha its own: every band lands on its own rows.
uint16_t BandedAlpha(int x, int y) { return uint16_t((x * 7919 + y * 104729) & 0xFFFF); }
constexpr int kTallW = 5, kTallH = 64 * 9 + 7;

TEST(StoreMaskTest, EveryRowOfAFrameOfManyBands) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(kTallW, kTallH));
  for (int y = 0; y < kTallH; ++y)
    for (int x = 0; x < kTallW; ++x) image.PutPixel(x, y, CPixel16(1, 2, 3, BandedAlpha(x, y)));
  CChannel8 mask;
  ASSERT_TRUE(StoreMask(&image, &mask));
  ASSERT_EQ(mask.m_nHeight, uint32_t(kTallH));
  for (int y = 0; y < kTallH; ++y)
    for (int x = 0; x < kTallW; ++x) ASSERT_EQ(mask.Get(x, y), BandedAlpha(x, y) >> 8) << x << "," << y;
}

TEST(ChangeBackTest, TheSelectionIsThePlacedLayersAlphaOnEveryRow) {
  const CHandOverDialogs saved = HandOverDialogs();
  HandOverDialogs().ChangeBase = [](CBVDoc*) { return int(CDialogSprite::kIdOK); };
  CBVDoc doc;
  CTarnholtImage16 photo, cutOut;
  ASSERT_TRUE(photo.Create(kTallW, kTallH) && cutOut.Create(kTallW, kTallH));
  std::fill_n(photo.m_pBuffer, photo.m_nTotalPixel, CPixel16(9, 9, 9, 65535));
  for (int y = 0; y < kTallH; ++y)
    for (int x = 0; x < kTallW; ++x) cutOut.PutPixel(x, y, CPixel16(1, 2, 3, BandedAlpha(x, y)));
  ASSERT_GT(doc.AddImageLayer(&photo, L"photo", -1), 0);
  EXPECT_EQ(OnChangeBack(&doc, &cutOut, true), 1);
  HandOverDialogs() = saved;
  const CChannel8& selection = doc.m_Selection;
  ASSERT_TRUE(selection.m_pBuffer && selection.m_nHeight == uint32_t(kTallH));
  for (int y = 0; y < kTallH; ++y)
    for (int x = 0; x < kTallW; ++x) ASSERT_EQ(selection.Get(x, y), BandedAlpha(x, y) >> 8) << x << "," << y;
}

}  // namespace
