// The change-background dialog on the fake window: the fitting and preview arithmetic, the
// runs that never open, OK in each fitting mode (canvas, base layer and the other layers'
// move), Cancel, the mode menu and a later browse that fails.
#include "ChangeBaseDlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "BVLayer.h"
#include "PictureFit.h"
#include "PrivateHome.h"
#include "RenderWindowHooks.h"
#include "WideString.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

// Each row gives a mode, a photo size, a canvas size and the fitted size expected. To cover, the
// photo is scaled in proportion by the larger of the two side ratios: 20x4 on 8x6 has 8/20 and
// 6/4, so 1.5 gives 30x6. A fraction is dropped, not rounded: 3x7 at 8/3 is 18.67 high and becomes
// 18.
TEST(ChangeBaseFitSize, CoversTheCanvasOrKeepsThePhoto) {
  const struct {
    const char* name;
    int mode;
    Size photo, canvas, expected;
  } kCases[] = {
      {"smart, larger both ways: kept", CChangeBaseDlg::kSmart, {20, 10}, {8, 6}, {20, 10}},
      {"smart, equal: kept", CChangeBaseDlg::kSmart, {8, 6}, {8, 6}, {8, 6}},
      {"smart, lower than the canvas: covers", CChangeBaseDlg::kSmart, {20, 4}, {8, 6}, {30, 6}},
      {"smart, narrower than the canvas: covers", CChangeBaseDlg::kSmart, {4, 30}, {8, 6}, {8, 60}},
      {"canvas, lower than the canvas", CChangeBaseDlg::kCanvasSize, {20, 4}, {8, 6}, {30, 6}},
      {"canvas, larger photo is reduced", CChangeBaseDlg::kCanvasSize, {16, 12}, {8, 6}, {8, 6}},
      {"canvas, landscape on portrait", CChangeBaseDlg::kCanvasSize, {30, 20}, {6, 8}, {12, 8}},
      {"canvas, truncated toward zero", CChangeBaseDlg::kCanvasSize, {3, 7}, {8, 6}, {8, 18}},
      {"photo, smaller photo kept", CChangeBaseDlg::kPhotoSize, {4, 3}, {8, 6}, {4, 3}},
      {"photo, larger photo kept", CChangeBaseDlg::kPhotoSize, {40, 3}, {8, 6}, {40, 3}},
      {"canvas, large sides do not overflow", CChangeBaseDlg::kCanvasSize, {60000, 40000}, {50000, 30000},
       {50000, 33333}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Size got = ChangeBaseFitSize(c.mode, c.photo, c.canvas);
    EXPECT_EQ(got, c.expected) << got.width << " x " << got.height;
    // Only kCanvasSize promises both properties. kSmart may exceed the canvas on both sides (20x10
    // on 8x6 stays), and kPhotoSize may leave it uncovered (4x3 stays).
    if (c.mode == CChangeBaseDlg::kCanvasSize) {
      // Never leaves the canvas uncovered, one side equal.
      EXPECT_TRUE(got.width >= c.canvas.width && got.height >= c.canvas.height);
      EXPECT_TRUE(got.width == c.canvas.width || got.height == c.canvas.height);
    }
  }
}

// The photo is scaled to fit inside the frame and the spare room is halved with integer division.
// For 200x50 in a 100x50 frame the result is 100x25, and 25 / 2 = 12 puts its top at 20 + 12 = 32.
// For 50x100 the width is 25, and 75 / 2 = 37 puts its left at 47.
TEST(ChangeBasePreview, KeepsThePhotoShapeCentred) {
  const Rect frame(10, 20, 100, 50);
  EXPECT_EQ(FitPictureExactly(frame, Size(200, 50)), Rect(10, 32, 100, 25));
  EXPECT_EQ(FitPictureExactly(frame, Size(50, 100)), Rect(47, 20, 25, 50));
  EXPECT_EQ(FitPictureExactly(frame, Size(400, 200)), frame);
}

// Gives each test a private folder for its photos and replaces the file chooser with a queue of
// prepared answers. A test fills m_rgAnswers before it opens the dialog, because opening already
// asks for the first photo.
class ChangeBaseDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-changebase");
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    // Each chooser takes the next answer; an empty one, or none left, cancels.
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      // Recorded before the answer is looked at, so a cancelled chooser counts as a request too.
      m_rgRequests.push_back(request);
      if (m_rgAnswers.empty()) return false;
      const std::string answer = m_rgAnswers.front();
      m_rgAnswers.pop_front();
      if (answer.empty()) return false;
      paths = {Utf8ToWide(answer)};
      return true;
    };
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be cleared before the fixture is destroyed.
    RenderWindowHooks().ChooseFile = nullptr;
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }
  // A PNG of w x h, its left half one colour and its right half another.
  std::string Photo(const char* name, int w, int h) {
    CTarnholtImage8 image;
    EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y) {
      // The halves split at w / 2 in whole pixels, so an odd width gives the right half the extra
      // column: for w = 5, columns 0 and 1 are the left colour and 2 to 4 the right. Two distinct
      // colours let a test tell the photo's sides apart after a resize.
      for (int x = 0; x < w; ++x)
        *image.GetBuffer(uint32_t(x), uint32_t(y)) = x < w / 2 ? CPixel8(200, 40, 10, 255) : CPixel8(10, 90, 220, 255);
    }
    const std::string path = m_root + "/" + name;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is reported
    // and the path is returned all the same.
    EXPECT_TRUE(image.SaveToFile(Utf8ToWide(path).c_str(), false));
    return path;
  }
  // Initialises the dialog without a modal loop, so a test can send it messages and read its
  // members directly. m_pDoc has to be set before OnInitDialog, which asks for no photo when there
  // is no document.
  bool Open(CChangeBaseDlg& dialog, CBVDoc* doc) {
    if (!dialog.Create(L"IDD_DLG_CHANGEBASE", Rect())) return false;
    dialog.m_pDoc = doc;
    return dialog.OnInitDialog();
  }
  // What OK may change: the canvas, every layer's offset and pixels.
  struct Snapshot {
    Size canvas;
    std::vector<Point> offsets;
    std::vector<std::vector<CPixel16>> pixels;
    // Compares member by member. The vectors also compare their lengths, so an added or removed
    // layer makes two snapshots differ.
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() const {
    Snapshot s{m_doc.m_sizeCavas, {}, {}};
    for (int i = 0; i < m_doc.GetLayerCount(); ++i) {
      const wxSharedPtr<CBVLayer> layer = m_doc.GetLayer(i);
      s.offsets.push_back(layer->m_ptOffset);
      // Copies the pixels out of the layer's buffer, so a later change to the document cannot
      // alter a snapshot already taken.
      s.pixels.emplace_back(layer->m_Bmp.m_pBuffer, layer->m_Bmp.m_pBuffer + layer->m_Bmp.m_nTotalPixel);
    }
    return s;
  }

  std::string m_root;
  // Taken from the front, one for each chooser, in the order the dialog asks.
  std::deque<std::string> m_rgAnswers;
  std::vector<CFileChooserRequest> m_rgRequests;
};

// With no document the dialog gives up before asking for a photo; in the other cases it asks once
// and gives up on the answer. Each time the modal run returns 0 and no message box appears.
TEST_F(ChangeBaseDlgTest, DoesNotOpenWithoutADocumentOrAPhoto) {
  const struct {
    const char* name;
    bool withDoc;
    std::vector<std::string> answers;
    size_t choosers;
  } kCases[] = {
      {"no document", false, {"photo"}, 0},
      {"chooser cancelled", true, {""}, 1},
      {"damaged file", true, {"damaged"}, 1},
      {"missing file", true, {"missing"}, 1},
  };
  const std::string photo = Photo("p.png", 10, 10);
  const std::string damaged = m_root + "/damaged.png";
  { std::FILE* f = std::fopen(damaged.c_str(), "wb"); std::fputs("\x89PNG\r\n\x1a\n not really", f); std::fclose(f); }
  const Snapshot before = Take();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_rgRequests.clear();
    // The case without a document leaves its answer in the queue. Without this clear the next case
    // would receive that photo instead of its cancel.
    m_rgAnswers.clear();
    // The words in the table stand for paths known only at run time; the empty string passes
    // through unchanged and cancels the chooser.
    for (const std::string& a : c.answers)
      m_rgAnswers.push_back(a == "photo" ? photo : a == "damaged" ? damaged : a == "missing" ? m_root + "/none.png" : a);
    CChangeBaseDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_CHANGEBASE", Rect()));
    dialog.m_pDoc = c.withDoc ? &m_doc : nullptr;
    EXPECT_EQ(RunModal(dialog, {}), 0);
    EXPECT_EQ(m_rgRequests.size(), c.choosers);
    EXPECT_TRUE(m_rgBoxes.empty());
  }
  EXPECT_TRUE(Take() == before);
}

TEST_F(ChangeBaseDlgTest, OpensInSmartModeWithThePhotoAndTheFilter) {
  m_rgAnswers = {Photo("p.png", 12, 9)};
  // This file is never created: only the folder part of the document's name matters to the check
  // below.
  const std::wstring photo = Utf8ToWide(m_root + "/photo.jpg");
  std::wcsncpy(m_doc.m_szFileName, photo.c_str(), std::size(m_doc.m_szFileName) - 1);
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  ASSERT_EQ(m_rgRequests.size(), 1u);
  EXPECT_EQ(m_rgRequests[0].wildcard, Str(L"AllSupportFile"));
  // It starts in the photo's folder.
  EXPECT_EQ(m_rgRequests[0].folder, Utf8ToWide(m_root));
  EXPECT_TRUE(m_rgRequests[0].name.empty());
  EXPECT_EQ(m_rgRequests[0].message, Str(L"chooseBackground"));
  EXPECT_EQ(dialog.m_nCanvasType, CChangeBaseDlg::kSmart);
  EXPECT_EQ(std::wstring(dialog.m_pCanvasButton->GetText()), Str(L"cssmart"));
  EXPECT_EQ(dialog.m_Photo.m_nWidth, 12u);
  EXPECT_EQ(dialog.m_Preview.m_nWidth, 12u);
  EXPECT_EQ(dialog.m_Preview.m_nHeight, 9u);
}

// Runs OK in each mode from the same 8x6 document and checks that the canvas and the base layer
// take the fitted size while the upper layer moves with the old canvas.
TEST_F(ChangeBaseDlgTest, OkReplacesTheBaseAndKeepsTheOldCanvasCentred) {
  const struct {
    const char* name;
    Size photo;
    int mode;
    Size canvas;
    bool unchanged;  // the base is the photo itself
  } kCases[] = {
      {"smart, larger photo", {14, 10}, CChangeBaseDlg::kSmart, {14, 10}, true},
      {"smart, lower photo enlarged", {16, 4}, CChangeBaseDlg::kSmart, {24, 6}, false},
      {"canvas size, larger photo reduced", {16, 12}, CChangeBaseDlg::kCanvasSize, {8, 6}, false},
      {"photo size, smaller photo", {4, 2}, CChangeBaseDlg::kPhotoSize, {4, 2}, true},
  };
  const Point upper(kUpperLayer.x, kUpperLayer.y);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CBVDoc saved;
    // OK changes the document itself, so every case works from this copy, put back at the end of
    // the loop. Otherwise the second case would start from a 14x10 canvas.
    ASSERT_TRUE(saved.DuplicateFrom(&m_doc));
    m_rgAnswers = {Photo("p.png", c.photo.width, c.photo.height)};
    CChangeBaseDlg dialog;
    ASSERT_TRUE(Open(dialog, &m_doc));
    // Menu commands count from 1 and modes from 0, hence the added 1.
    dialog.SendMessage(SPM_MENU_COMMAND, unsigned(c.mode + 1), 0, &dialog.m_Menu);
    // Cleared after the set-up, so that a true value below can only come from OK.
    m_doc.m_bChanged = false;
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_TRUE(m_doc.m_bChanged);
    EXPECT_EQ(m_doc.m_sizeCavas, c.canvas);
    const CTarnholtImage16& base = m_doc.GetLayer(0)->m_Bmp;
    EXPECT_EQ(Size(int(base.m_nWidth), int(base.m_nHeight)), c.canvas);
    // Only a photo that was not resized can be compared pixel for pixel; for the others the two
    // top corners are checked.
    if (c.unchanged) {
      EXPECT_TRUE(std::equal(base.m_pBuffer, base.m_pBuffer + base.m_nTotalPixel, dialog.m_Photo.m_pBuffer));
    }
    // The resized photo keeps its two halves.
    EXPECT_EQ(base.GetPixel(0, 0), dialog.m_Photo.GetPixel(0, 0));
    EXPECT_EQ(base.GetPixel(base.m_nWidth - 1, 0), dialog.m_Photo.GetPixel(dialog.m_Photo.m_nWidth - 1, 0));
    // Half the growth on each side keeps the old canvas centred. From 8x6, a 24x6 canvas gives a
    // shift of (8, 0), and a 4x2 canvas gives (-2, -2).
    const Point shift((c.canvas.width - kCanvasWidth) / 2, (c.canvas.height - kCanvasHeight) / 2);
    EXPECT_EQ(m_doc.GetLayer(1)->m_ptOffset, Point(upper.x + shift.x, upper.y + shift.y));
    ASSERT_TRUE(m_doc.DuplicateFrom(&saved));
  }
}

// The saved selections stay, each where it was on the old canvas, now centred on the new one.
TEST_F(ChangeBaseDlgTest, OkKeepsTheSavedSelectionsWithTheOldCanvas) {
  ASSERT_EQ(m_doc.m_rgpSelMasks.size(), 1u);
  const SEL_MASK& saved = *m_doc.m_rgpSelMasks[0];
  // The bytes are copied before OK, and the mask is looked up again afterwards, so the check does
  // not depend on OK keeping the same mask object.
  const std::vector<uint8_t> bytes(saved.m_Mask.m_pBuffer, saved.m_Mask.m_pBuffer + saved.m_Mask.m_nTotalPixel);
  // Larger than 8x6 both ways, so smart mode keeps it at 20x14 and the selection moves by (6, 4).
  m_rgAnswers = {Photo("p.png", 20, 14)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  dialog.OnOK();
  ASSERT_EQ(m_doc.m_sizeCavas, Size(20, 14));
  ASSERT_EQ(m_doc.m_rgpSelMasks.size(), 1u);
  const SEL_MASK& kept = *m_doc.m_rgpSelMasks[0];
  EXPECT_TRUE(m_doc.IsOnCanvas(kept));
  EXPECT_EQ(kept.m_ptOffset,
            Point(kSavedSelection.x + (20 - kCanvasWidth) / 2, kSavedSelection.y + (14 - kCanvasHeight) / 2));
  EXPECT_EQ(std::vector<uint8_t>(kept.m_Mask.m_pBuffer, kept.m_Mask.m_pBuffer + kept.m_Mask.m_nTotalPixel), bytes);
  EXPECT_EQ(std::wstring(kept.m_szName), L"saved");
}

TEST_F(ChangeBaseDlgTest, PhotoSizeSmallerThanTheCanvasMovesTheLayersBack) {
  m_rgAnswers = {Photo("p.png", 2, 2)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  dialog.SendMessage(SPM_MENU_COMMAND, CChangeBaseDlg::kPhotoSize + 1, 0, &dialog.m_Menu);
  dialog.OnOK();
  EXPECT_EQ(m_doc.m_sizeCavas, Size(2, 2));
  // (2 - 8) / 2 and (2 - 6) / 2: the upper layer starts beyond the new canvas's top-left.
  EXPECT_EQ(m_doc.GetLayer(1)->m_ptOffset, Point(kUpperLayer.x - 3, kUpperLayer.y - 2));
}

TEST_F(ChangeBaseDlgTest, CancelLeavesTheDocumentAsItWas) {
  const Snapshot before = Take();
  m_rgAnswers = {Photo("p.png", 20, 20)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CHANGEBASE", Rect()));
  dialog.m_pDoc = &m_doc;
  // The snapshot does not hold this flag, so it is reset here and checked on its own.
  m_doc.m_bChanged = false;
  EXPECT_EQ(RunModal(dialog, {[&] { dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr); }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(Take() == before);
  EXPECT_FALSE(m_doc.m_bChanged);
}

TEST_F(ChangeBaseDlgTest, TheModeMenuChangesOnlyTheModeAndItsText) {
  m_rgAnswers = {Photo("p.png", 12, 9)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  // The order of the rows matters: command 7 follows command 2, so an ignored command must leave
  // kCanvasSize in place. The first row picks a mode other than the kSmart the dialog opens with.
  const struct {
    unsigned command;
    int mode;
    const wchar_t* key;
  } kCases[] = {{3, CChangeBaseDlg::kPhotoSize, L"csasnew"},
                {2, CChangeBaseDlg::kCanvasSize, L"csasoriginal"},
                {7, CChangeBaseDlg::kCanvasSize, L"csasoriginal"},  // not a mode: nothing changes
                {1, CChangeBaseDlg::kSmart, L"cssmart"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    dialog.SendMessage(SPM_MENU_COMMAND, c.command, 0, &dialog.m_Menu);
    EXPECT_EQ(dialog.m_nCanvasType, c.mode);
    EXPECT_EQ(std::wstring(dialog.m_pCanvasButton->GetText()), Str(c.key));
    // The preview holds the photo as chosen, so its size stays the same whatever the mode.
    EXPECT_EQ(dialog.m_Preview.m_nWidth, 12u);
  }
}

TEST_F(ChangeBaseDlgTest, ALaterBrowseThatFailsKeepsThePhoto) {
  // The first answer opens the dialog; the other three serve the browses below: a cancel, a
  // missing file and a good photo. The first two keep the width of 12, the last brings 5, which
  // shows that browsing still works after failures.
  m_rgAnswers = {Photo("p.png", 12, 9), "", m_root + "/none.png", Photo("q.png", 5, 7)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  for (const uint32_t width : {12u, 12u, 5u}) {
    dialog.SendMessage(SPM_BTNCLICKED, CChangeBaseDlg::kBrowseId, 0, nullptr);
    EXPECT_EQ(dialog.m_Photo.m_nWidth, width);
    EXPECT_EQ(dialog.m_Preview.m_nWidth, width);
  }
  EXPECT_EQ(m_rgRequests.size(), 4u);
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(ChangeBaseDlgTest, ThePreviewShowsTheWholePhotoOnBlack) {
  m_rgAnswers = {Photo("p.png", 40, 10)};
  CChangeBaseDlg dialog;
  ASSERT_TRUE(Open(dialog, &m_doc));
  const Rect frame = dialog.GetCtrlInfo(CChangeBaseDlg::kPreviewId)->rect;
  const Rect fit = FitPictureExactly(frame, Size(40, 10));
  // The bands above and below the photo exist only if it is lower than the frame; without them the
  // black samples below would land on the photo.
  ASSERT_LT(fit.height, frame.height);
  dialog.SetRedrawFlag();
  ASSERT_TRUE(clock.Render(dialog));
  // Reads the dialog's rendered picture, in the same coordinates as the control rectangles.
  const auto at = [&](int x, int y) { return dialog.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)); };
  EXPECT_EQ(at(frame.x + 1, frame.y + 1), CPixel8(0, 0, 0, 255));
  EXPECT_EQ(at(frame.x + 1, frame.GetBottom() - 1), CPixel8(0, 0, 0, 255));
  const int mid = fit.y + fit.height / 2;
  // Both samples lie two pixels inside the photo's left and right ends, so finding both colours
  // shows that neither side was cropped away.
  EXPECT_EQ(at(fit.x + 2, mid), CPixel8(200, 40, 10, 255));
  EXPECT_EQ(at(fit.GetRight() - 2, mid), CPixel8(10, 90, 220, 255));
}

}  // namespace
