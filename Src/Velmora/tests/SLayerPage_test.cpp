// The layer page of an edit page: the thumbnails, the rows' hit areas and the property changes
// made there (eye, opacity, blend mode, the current row), the tool items' enabling, every layer
// command with its history step and its undo, the cancelled dialogs, the new-layer menu, and
// rows drawn on another thread while layers come and go.
#include "SLayerPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BVLayer.h"
#include "ColorSpace.h"
#include "CommandIDs.h"
#include "EditSprite.h"
#include "NewLayerDlg.h"
#include "RecordStream.h"
#include "SafeFile.h"
#include "TextLayer.h"
#include "support/DocumentState.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {
namespace fs = std::filesystem;

// Whole-layer commands (delete, merge, move, add) are expected with type 255, changes of a layer's
// properties or of the current row with 32. The label alone does not tell them apart:
// hisLayerChange is used for a moved layer with 255 and for a chosen row with 32.
constexpr uint8_t kDocumentStep = 255, kPropertiesStep = 32;

// A pixel the history's 16-bit image record gives back exactly: a grey that is a multiple of
// 16, alpha 65535 or a multiple of 256 below 65280.
CPixel16 Fixed(int grey16, uint16_t alpha = 65535) {
  // The cast keeps 16 bits, so grey16 may go up to 4095, which gives 65520; 4096 would wrap to 0.
  // The three layers of MakeThree() use 100, 2000 and 4000, which give 1600, 32000 and 64000.
  const auto g = uint16_t(grey16 * 16);
  return CPixel16(g, g, g, alpha);
}

// A history step reduced to what the tests compare, so that a whole run of steps can be checked as
// one vector, order and count included.
struct STEP {
  uint8_t type;
  std::wstring label;
  bool operator==(const STEP&) const = default;
};

// GoogleTest prints a failed comparison through this. Each wide character is cut down to a char,
// so a label outside ASCII prints wrongly, but the comparison itself still works on the wide text.
std::ostream& operator<<(std::ostream& out, const STEP& s) {
  return out << int(s.type) << " " << std::string(s.label.begin(), s.label.end());
}

// Everything of a document, as its full record and its pixels.
struct DOC_BYTES {
  std::vector<uint8_t> record;
  DOC_STATE state;
  bool operator==(const DOC_BYTES&) const = default;
};

// Taken before a command and again after its undo, two of these must be equal. The expectation
// inside is not fatal, so a failed Serialize still returns what was gathered and the comparison
// goes on.
DOC_BYTES DocBytes(CBVDoc& doc) {
  DOC_BYTES b;
  CRecordWriter writer(&b.record);
  EXPECT_TRUE(doc.Serialize(&writer, true));
  b.state = DocumentState(doc);
  return b;
}

// The tests call the page's handlers directly or post the message a click would send and let
// Deliver() hand it out. The user's answers come from queues that the hooks empty: a typed name or
// a file path for each question, and an empty queue means Cancel.
class LayerPageTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    // Both pointers lead into the harness's page, so they can only be taken after its SetUp has
    // run, and nothing here frees them.
    layers = &page->m_LayerPage;
    list = &layers->m_List;
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title,
                                                   const wchar_t* prompt, Point, bool) {
      // The request is noted before the queue is looked at, so a cancelled prompt is counted too.
      // The buffer still holds the text offered by the caller at this point; the copy below
      // overwrites it.
      m_rgInputs.push_back({buffer, title ? title : L"", prompt ? prompt : L"", maxLen});
      if (m_rgTyped.empty()) return false;
      std::wcsncpy(buffer, m_rgTyped.front().c_str(), size_t(maxLen));
      // wcsncpy writes no terminator when the text fills all maxLen characters, as the
      // 28-character name of the renaming test does. The caller's buffer therefore needs room for
      // maxLen + 1.
      buffer[maxLen] = 0;
      m_rgTyped.pop_front();
      return true;
    };
    // This one hook answers for opening a picture and for choosing the export's target. It notes
    // the request even when it cancels, and gives back one path at a time.
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgChosen.push_back(request);
      if (m_rgFiles.empty()) return false;
      paths = {m_rgFiles.front()};
      m_rgFiles.pop_front();
      return true;
    };
    m_strDir = fs::path(getenv("HOME")).parent_path().string();
  }
  void TearDown() override {
    // The closure holds a pointer to this fixture and acts on popups, so it is dropped before the
    // harness takes the window down.
    wnd.m_fnModalPass = nullptr;
    ToolHarness::TearDown();
  }

  CBVDoc& Doc() { return page->m_Doc; }
  // Adds a w x h layer of one pixel on top at the offset; the first one is the base layer.
  CBVLayer& Add(int w, int h, CPixel16 pixel, Point offset = Point(), const wchar_t* name = L"layer") {
    CTarnholtImage16 image;
    EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, pixel);
    // The position returned counts from 1, so the layer just added has the index position - 1.
    const int position = Doc().AddImageLayer(&image, name, -1);
    EXPECT_GT(position, 0);
    CBVLayer& layer = *Doc().GetLayer(position - 1);
    // An offset passed for the base layer is ignored; only layers above it are moved.
    if (position > 1) layer.m_ptOffset = offset;
    // The reference is to the layer object that the document's shared pointer holds. It stays good
    // while more layers are added, but not once the document lets the layer go.
    return layer;
  }
  // A 40 x 30 canvas with two layers over the base, of fixed-point pixels, the middle one
  // current; recorded as a step and shown in the rows, which are drawn once.
  void MakeThree() {
    Add(40, 30, Fixed(100), Point(), L"base");
    // Alpha 128 * 256 = 32768 keeps to the rule of Fixed(). Opacity 200 and mode 5 differ from the
    // 255 and 0 a new layer gets, so an undo that loses them shows up in DocBytes().
    CBVLayer& middle = Add(20, 10, Fixed(2000, 128 * 256), Point(3, 5), L"middle");
    middle.m_nOpacity = 200;
    middle.m_nBlendMode = 5;
    // At (-2, 12) the layer hangs over the canvas's left edge, so the undo comparisons also cover
    // a negative offset.
    Add(6, 6, Fixed(4000), Point(-2, 12), L"top");
    Doc().SetCurLayer(1);
    Recorded();
    // A failed ASSERT in a helper leaves only the helper; the test that called it runs on and is
    // reported as failed.
    Show();
  }
  // The document as it is becomes a step, so that undo comes back to it.
  void Recorded() { ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0)); }
  // The rows rebuilt from the document and drawn, as after the edit view's refresh.
  void Show() {
    // The list is made tall enough for three rows without a scroll bar; the pointer test shrinks
    // it to 100 to get one.
    layers->MoveSprite(0, 0, 220, 400);
    layers->UpdateList();
    layers->UpdateInterface();
    Deliver();
    // Drawing a row sets the rectangles of its eye, mode box and bar, so the list has to be drawn
    // before the pointer tests aim at them.
    list->OnRender(0);
  }
  // The steps after the fixture's.
  std::vector<STEP> StepsSince(size_t first) const {
    // The argument is a StepCount() taken before the commands under test. Steps already undone are
    // still in the list and are returned too.
    std::vector<STEP> steps;
    const auto& all = page->m_History.m_rgSteps;
    for (size_t i = first; i < all.size(); ++i) steps.push_back({all[i].nType, all[i].Label()});
    return steps;
  }
  size_t StepCount() const { return page->m_History.m_rgSteps.size(); }
  // Goes back one step from the current one. The undone step stays in m_rgSteps, so StepCount()
  // does not fall: tests expect first + 1 even after an undo.
  void Undo() { ASSERT_TRUE(page->m_History.Restore(page->m_History.m_nCurStep - 1, true)); }
  bool Enabled(unsigned int item) const { return layers->m_Tools.GetItem(item)->bEnabled; }
  // Bottom layer first, as the document stores them, which is the reverse of the rows.
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (const auto& layer : Doc().m_rgpLayers) names.emplace_back(layer->m_szName);
    return names;
  }

  // The pointer over the list, at list points.
  void ListMove(Point pt) {
    MouseEvent e;
    // The event carries the point in the window's coordinates while the handler gets it in the
    // list's; both must mean the same place.
    e.position = list->ClientToTop(pt);
    list->OnMouseMove(pt, e);
  }
  void ListClick(Point pt) {
    // The hit area is set by the move, so a press without one would act on whatever the pointer
    // was over before.
    ListMove(pt);
    MouseEvent e;
    e.position = list->ClientToTop(pt);
    e.leftDown = true;
    list->OnLButtonDown(pt, e);
    e.leftDown = false;
    list->OnLButtonUp(pt, e);
    Deliver();
  }
  // The top of row r.
  static int RowTop(int r) { return r * CSLayerList::kRowHeight; }

  // Answers the modal passes of the new-layer dialog: set the name and fill, then press.
  void AnswerNewLayer(const wchar_t* name, CPixel16 fill, unsigned int button) {
    // Has to be called before the command that opens the dialog, as the answer is given from
    // inside its modal pass. The name is copied into the closure because it is used later than
    // this call. The closure stays set until it is replaced or TearDown clears it.
    wnd.m_fnModalPass = [this, name = std::wstring(name), fill, button] {
      auto* dialog = dynamic_cast<CNewLayerDlg*>(wnd.GetPopups().back());
      if (!dialog) return;
      // Read before SetText puts the new name in, so this is the name the dialog came up with.
      m_strOffered = dialog->m_strName.c_str();
      dialog->m_pxFill = fill;
      static_cast<CEditSprite*>(dialog->GetDlgItem(CNewLayerDlg::kNameID))->SetText(name.c_str(), false);
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
  }

  // One call of the name prompt as the page made it. A null title or prompt is kept as an empty
  // string.
  struct INPUT {
    std::wstring offered, title, prompt;
    int maxLen;
  };
  CSLayerPage* layers = nullptr;
  CSLayerList* list = nullptr;
  std::deque<std::wstring> m_rgTyped;
  std::vector<INPUT> m_rgInputs;
  std::deque<std::wstring> m_rgFiles;
  std::vector<CFileChooserRequest> m_rgChosen;
  std::wstring m_strOffered;
  std::string m_strDir;
};

// ---- Thumbnails

TEST_F(LayerPageTest, ThumbnailsKeepTheCanvasShapeAndBlendOverTheChecks) {
  // The longer side becomes 40 and the other follows in proportion: 400 x 100 gives 100 * 40 / 400
  // = 10. For 4000 x 40 that would be 0.4, and the thumbnail still keeps one pixel of height.
  const struct {
    Size canvas, thumb;
  } sizes[] = {{{400, 100}, {40, 10}}, {{100, 400}, {10, 40}}, {{100, 100}, {40, 40}}, {{4000, 40}, {40, 1}}};
  for (const auto& c : sizes) {
    // With the document emptied, the next layer added is a base layer again and sets a new canvas.
    Doc().Free();
    Add(c.canvas.width, c.canvas.height, Fixed(100));
    CTarnholtImage8 thumb;
    ASSERT_TRUE(list->PrepareThumb(Doc().GetLayer(0), &thumb));
    EXPECT_EQ(Size(int(thumb.m_nWidth), int(thumb.m_nHeight)), c.thumb) << c.canvas.width << " x " << c.canvas.height;
  }

  // On a 400 x 100 canvas thumbnail pixel (j, i) samples canvas (10 j, 10 i) and the three
  // pixels right and below it. A 2 x 2 layer at (10, 0) lands on pixel (1, 0) alone; (0, 0) and
  // (6, 0) see nothing of it: the checkerboard's dark and light greys.
  Doc().Free();
  Add(400, 100, Fixed(100));
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(2, 2));
  const CPixel16 four[] = {CPixel16(4000, 8000, 12000, 65535), CPixel16(8000, 8000, 8000, 65535),
                           CPixel16(0, 4000, 0, 65535), CPixel16(12000, 0, 4000, 65535)};
  std::copy(std::begin(four), std::end(four), image.m_pBuffer);
  ASSERT_GT(Doc().AddImageLayer(&image, L"four", -1), 0);
  Doc().GetLayer(1)->m_ptOffset = Point(10, 0);
  // Expected colours are worked out in 16 bits and converted last, through the same conversion
  // call for each. Alpha is set to 255 because the thumbnail is opaque over its checks.
  auto srgb = [](CPixel16 p) {
    CPixel8 out;
    CColorSpace::PixelToSRGB8(&p, &out, 1);
    out.a = 255;
    return out;
  };
  CTarnholtImage8 thumb;
  ASSERT_TRUE(list->PrepareThumb(Doc().GetLayer(1), &thumb));
  EXPECT_EQ(thumb.GetPixel(0, 0), srgb(CPixel16(30000, 30000, 30000, 65535)));
  EXPECT_EQ(thumb.GetPixel(6, 0), srgb(CPixel16(60000, 60000, 60000, 65535)));
  // The mean of the four pixels: red (4000 + 8000 + 0 + 12000) / 4 = 6000, green (8000 + 8000 +
  // 4000 + 0) / 4 = 5000, blue (12000 + 8000 + 0 + 4000) / 4 = 6000.
  EXPECT_EQ(thumb.GetPixel(1, 0), srgb(CPixel16(6000, 5000, 6000, 65535)));
  // Half covered: alpha 32768 is 128 of 256, over the dark grey.
  std::fill_n(image.m_pBuffer, 4, CPixel16(10000, 20000, 40000, 32768));
  ASSERT_GT(Doc().AddImageLayer(&image, L"half", -1), 0);
  Doc().GetLayer(2)->m_ptOffset = Point(0, 0);
  ASSERT_TRUE(list->PrepareThumb(Doc().GetLayer(2), &thumb));
  // Red comes to (1280000 + 3840000) >> 8 = 20000, green to 25000 and blue to 35000, all before
  // the conversion to 8 bits.
  EXPECT_EQ(thumb.GetPixel(0, 0), srgb(CPixel16((128 * 10000 + 128 * 30000) >> 8, (128 * 20000 + 128 * 30000) >> 8,
                                                (128 * 40000 + 128 * 30000) >> 8, 65535)));
}

TEST_F(LayerPageTest, BlendModesWithoutATextOfTheirOwnReadNormal) {
  // Modes 3 and 4 are gaps inside the range, and 11 and 255 lie beyond it; these four fall back to
  // the normal text. The blend menu leaves out the same two gaps.
  const struct {
    int mode;
    const wchar_t* key;
  } cases[] = {{0, L"bmnormal"},   {1, L"bmdarken"},   {2, L"bmlighten"},    {3, L"bmnormal"},
               {4, L"bmnormal"},   {5, L"bmmul"},      {6, L"bmscreen"},     {7, L"bmoverlay"},
               {8, L"bmhardlight"}, {9, L"bmsoftlight"}, {10, L"bmdif"}, {11, L"bmnormal"}, {255, L"bmnormal"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(LayerBlendModeKey(c.mode)), c.key) << c.mode;
    Text(c.key);
  }
}

// ---- Rows

TEST_F(LayerPageTest, RowsShowTheTopLayerFirstWithTheCurrentOneSelected) {
  MakeThree();
  ASSERT_EQ(list->GetRowCount(), 3);
  // Row r shows layer count - 1 - r, so with three layers row 0 is layer 2 and row 2 the base. The
  // middle one has index 1 in both countings.
  EXPECT_EQ(list->Node(0)->m_pLayer, Doc().GetLayer(2));
  EXPECT_EQ(list->Node(2)->m_pLayer, Doc().GetLayer(0));
  EXPECT_EQ(list->GetCurSelIndex(), 1);
  // The base layer's row has no bar and no box.
  EXPECT_EQ(list->Node(2)->m_rectOpacity, Rect());
  EXPECT_EQ(list->Node(2)->m_rectBlendMode, Rect());
  // The bar covers x 50 to 144. Its width of 95 is what the opacity of a click is measured
  // against.
  EXPECT_EQ(list->Node(1)->m_rectOpacity, Rect(50, RowTop(1) + 21, 95, 8));
  EXPECT_EQ(list->Node(1)->m_rectBlendMode, Rect(80, RowTop(1) + 5, 190 - 110, 16));
  EXPECT_EQ(list->Node(1)->m_rectEye, Rect(50, RowTop(1) + 5, 20, 16));
  // A row that no longer matches the document is left alone until the rebuild.
  {
    // Layers are exchanged under the render lock because rows can be drawn on another thread,
    // which reads the same vector.
    CRenderLock render(&wnd);
    std::swap(Doc().m_rgpLayers[1], Doc().m_rgpLayers[2]);
  }
  // The emptied rectangle is a marker: a row that is drawn gets its eye rectangle back, so finding
  // it still empty shows that DrawItem() stopped before touching the row.
  list->Node(0)->m_rectEye = Rect();
  EXPECT_FALSE(list->DrawItem(0));
  EXPECT_EQ(list->Node(0)->m_rectEye, Rect());
}

TEST_F(LayerPageTest, ThePointerFindsTheEyeTheModeBoxAndTheBar) {
  MakeThree();
  const int r = RowTop(1), base = RowTop(2);
  // The points sit on both sides of each edge. The eye takes x 50 to 69. The mode box is 80 wide
  // from x 80, but its arrow counts as well, so hits go on to 175. The bar takes 3 points more at
  // either end, 47 to 147, so that 0 and 255 are easy to reach. The base row answers only at its
  // eye.
  const struct {
    Point at;
    int hit;
  } cases[] = {
      {{50, r + 5}, CSLayerList::kHitEye},          {{69, r + 20}, CSLayerList::kHitEye},
      {{70, r + 5}, CSLayerList::kHitNone},         {{80, r + 5}, CSLayerList::kHitBlendMode},
      {{175, r + 20}, CSLayerList::kHitBlendMode},  {{176, r + 5}, CSLayerList::kHitNone},
      {{47, r + 21}, CSLayerList::kHitOpacity},     {{147, r + 28}, CSLayerList::kHitOpacity},
      {{148, r + 21}, CSLayerList::kHitNone}, {{46, r + 25}, CSLayerList::kHitNone},
      {{100, r + 29}, CSLayerList::kHitNone},       {{20, r + 25}, CSLayerList::kHitNone},
      {{55, base + 10}, CSLayerList::kHitEye},      {{100, base + 10}, CSLayerList::kHitNone},
      {{60, base + 25}, CSLayerList::kHitNone},
  };
  for (const auto& c : cases) {
    ListMove(c.at);
    EXPECT_EQ(list->m_nHitArea, c.hit) << c.at.x << "," << c.at.y;
    // Stops the test here, since back() on an empty container is undefined.
    ASSERT_FALSE(wnd.CursorKinds().empty());
    EXPECT_EQ(wnd.CursorKinds().back(), c.hit == CSLayerList::kHitNone ? CursorKind::Arrow : CursorKind::Hand);
  }
  // From the mode box's arrow onto the scroll bar of a shorter list: nothing there is the row's.
  layers->MoveSprite(0, 0, 220, 100);
  ASSERT_TRUE(list->m_ScrollBar.IsVisible(false));
  ListMove(Point(170, r + 10));
  // This leaves the hit area on the mode box, so the next move has to clear it, not merely find
  // nothing new.
  EXPECT_EQ(list->m_nHitArea, CSLayerList::kHitBlendMode);
  ListMove(Point(185, r + 10));
  EXPECT_EQ(list->m_nHitArea, CSLayerList::kHitNone);
}

TEST_F(LayerPageTest, OpacityFollowsTheClickAlongTheBarAndEveryClickIsAStep) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  const int y = RowTop(1) + 24;
  // The opacity is (x - 50) * 255 / 95, held within 0 and 255: x = 97 gives 47 * 255 / 95 = 126,
  // while 48 falls below the range and 147 above it. The repeated 97 changes nothing in the layer
  // and is still expected to record a step.
  const struct {
    int x, opacity;
  } cases[] = {{48, 0}, {145, 255}, {147, 255}, {97, 126}, {97, 126}, {50, 0}};
  for (const auto& c : cases) {
    ListClick(Point(c.x, y));
    EXPECT_EQ(Doc().GetLayer(1)->m_nOpacity, c.opacity) << c.x;
  }
  EXPECT_EQ(StepsSince(first), std::vector<STEP>(std::size(cases), {kPropertiesStep, Text(L"hisLayerOpacity")}));
  // A click on the bar changes no selection.
  EXPECT_EQ(Doc().m_nCurLayer, 1);
  // Goes back over all six clicks in one jump, to the last step recorded before them.
  ASSERT_TRUE(page->m_History.Restore(int(first) - 1, true));
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, TheEyeHidesAndShowsItsLayer) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  // Row 0 holds layer 2 while layer 1 is current, so this also shows that the eye acts on its own
  // row's layer and not on the current one.
  ListClick(Point(55, RowTop(0) + 10));
  EXPECT_FALSE(Doc().GetLayer(2)->m_bVisible);
  EXPECT_TRUE(Doc().m_bChanged);
  ListClick(Point(55, RowTop(0) + 10));
  EXPECT_TRUE(Doc().GetLayer(2)->m_bVisible);
  EXPECT_EQ(StepsSince(first), std::vector<STEP>(2, {kPropertiesStep, Text(L"hisHideShowLayer")}));
  Undo();
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

// A click whose step cannot be written is taken back into the layers the rows hold: the next
// click reaches the document.
TEST_F(LayerPageTest, AfterAStepThatCannotBeWrittenTheRowsStillReachTheDocumentsLayers) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  // From here on the very first byte written fails, so the click's step cannot be stored.
  CSafeFileWriter::FailAfterBytesForTest(0);
  ListClick(Point(55, RowTop(0) + 10));
  // The switch is static and would outlast this test, so it is turned off before the next click
  // needs to record its step.
  CSafeFileWriter::FailAfterBytesForTest(-1);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"hisnotrecorded"));
  EXPECT_EQ(DocBytes(Doc()), before);
  // Compares the objects, not their contents. If taking the click back had put new layer objects
  // into the document, the rows would hold the old ones and the next click would change a layer
  // nobody sees.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(list->Node(row)->m_pLayer.get(), Doc().GetLayer(2 - row).get());
  ListClick(Point(55, RowTop(0) + 10));
  EXPECT_FALSE(Doc().GetLayer(2)->m_bVisible);
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, TheModeChosenReachesTheRowWhoseMenuWasOpened) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  ListClick(Point(100, RowTop(0) + 10));
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &list->m_BlendMenu);
  // The ids are 23000 plus the blend mode, so 23007 below sets mode 7. 23003 and 23004 are left
  // out.
  EXPECT_EQ(Ids(list->m_BlendMenu),
            (std::vector<unsigned int>{23000, 23001, 23002, 23005, 23006, 23007, 23008, 23009, 23010}));
  // The pointer moves on to the middle row before the choice arrives.
  ListMove(Point(100, RowTop(1) + 10));
  list->PostMessage(SPM_MENU_COMMAND, 23007, 0, &list->m_BlendMenu);
  Deliver();
  EXPECT_EQ(Doc().GetLayer(2)->m_nBlendMode, 7);
  EXPECT_EQ(Doc().GetLayer(1)->m_nBlendMode, 5);
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kPropertiesStep, Text(L"hisChangeBlendMode")}}));
  // The mode the layer has already: nothing.
  list->PostMessage(SPM_MENU_COMMAND, 23007, 0, &list->m_BlendMenu);
  Deliver();
  // One step for the two choices: unlike a click on the opacity bar, choosing the value already
  // set records nothing.
  EXPECT_EQ(StepCount(), first + 1);
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
  // The rows are built again from the restored document before they are clicked.
  Show();
  // A layer gone meanwhile takes no mode.
  ListClick(Point(100, RowTop(0) + 10));
  {
    CRenderLock render(&wnd);
    Doc().DeleteLayer(2);
  }
  Show();
  list->PostMessage(SPM_MENU_COMMAND, 23001, 0, &list->m_BlendMenu);
  Deliver();
  // Row 0, whose menu was opened, now shows the middle layer. Going by the row number would have
  // given that layer mode 1; it keeps its 5.
  EXPECT_EQ(Doc().GetLayer(1)->m_nBlendMode, 5);
  EXPECT_EQ(StepCount(), first + 1);
}

TEST_F(LayerPageTest, ClickingARowMakesItsLayerCurrentAsOneStep) {
  MakeThree();
  FitView();
  // A tool is put in the view so that choosing another layer can be seen to drop it.
  page->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
  ASSERT_EQ(view->GetObject(), &g_Tools.m_CropTool);
  const size_t first = StepCount();
  const DOC_BYTES before = DocBytes(Doc());
  // Over the thumbnail: no hit area.
  ListClick(Point(20, RowTop(0) + 25));
  EXPECT_EQ(Doc().m_nCurLayer, 2);
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kPropertiesStep, Text(L"hisLayerChange")}}));
  // The rows are rebuilt on the change; the current row again records nothing.
  Show();
  ListClick(Point(20, RowTop(0) + 25));
  EXPECT_EQ(StepCount(), first + 1);
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

// ---- The tool strip

TEST_F(LayerPageTest, ToolItemsFollowTheLayersAndTheCurrentOne) {
  // With n layers and index k, delete and merge need k > 0. Up needs k > 0 and k < n - 1. Down
  // needs k > 1, because from index 1 the layer would take the base's place.
  const struct {
    int n, k;
    bool del, merge, up, down;
  } cases[] = {
      {1, 0, false, false, false, false},                                     //
      {2, 0, false, false, false, false}, {2, 1, true, true, false, false},  //
      {3, 0, false, false, false, false}, {3, 1, true, true, true, false},   {3, 2, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " layers, current " + std::to_string(c.k));
    Doc().Free();
    for (int i = 0; i < c.n; ++i) Add(40 - i, 30, Fixed(100 + i));
    Doc().SetCurLayer(c.k);
    layers->UpdateInterface();
    EXPECT_EQ(Enabled(CSLayerPage::kDeleteItem), c.del);
    EXPECT_EQ(Enabled(CSLayerPage::kMergeItem), c.merge);
    EXPECT_EQ(Enabled(CSLayerPage::kUpItem), c.up);
    EXPECT_EQ(Enabled(CSLayerPage::kDownItem), c.down);
    for (unsigned int always : {CSLayerPage::kNewItem, CSLayerPage::kRenameItem, CSLayerPage::kExportItem}) {
      EXPECT_TRUE(Enabled(always)) << always;
    }
  }
  // The tips come from the string table.
  for (const auto& [item, key] : std::vector<std::pair<unsigned int, const wchar_t*>>{
           {1, L"new layer"}, {2, L"del layer"}, {3, L"merge layer"}, {4, L"edit layer"}, {5, L"save layer"},
           {11, L"moveup"}, {12, L"movedown"}}) {
    EXPECT_EQ(std::wstring(layers->m_Tools.GetItem(item)->szTip), Text(key)) << item;
  }
}

TEST_F(LayerPageTest, ToolItemsRunTheirCommandsAndDropTheTool) {
  MakeThree();
  FitView();
  const size_t first = StepCount();
  // The order matters, since each command starts from the layer the last one left current. The
  // middle layer goes from index 1 to 2, back to 1, then merges into the base. Delete then finds
  // the base current and does nothing, hence three steps for four clicks.
  for (unsigned int item : {CSLayerPage::kUpItem, CSLayerPage::kDownItem, CSLayerPage::kMergeItem,
                            CSLayerPage::kDeleteItem}) {
    // Selected again in each round, because the command before has dropped it. Delete drops it
    // too, although it removes no layer.
    page->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
    layers->PostMessage(SPM_PANEL_ITEM_CLICKED, item, 0, &layers->m_Tools);
    Deliver();
    EXPECT_EQ(view->GetObject(), nullptr) << item;
  }
  // Up makes the middle layer the top; down brings it back; merge leaves two, delete one.
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"hisLayerChange")},
                                                   {kDocumentStep, Text(L"hisLayerChange")},
                                                   {kDocumentStep, Text(L"hismergedown")}}));
  EXPECT_EQ(Doc().GetLayerCount(), 2);
  // The merged layer is the base's: it cannot go.
  EXPECT_EQ(Doc().m_nCurLayer, 0);
}

TEST_F(LayerPageTest, TheNewLayerMenuOffersPasteOnlyWithAPicture) {
  MakeThree();
  CFormatClipboard clipboard;
  // The menu is opened twice on the same page, first without a picture, so the Paste item has to
  // be enabled afresh at each opening.
  for (const bool picture : {false, true}) {
    clipboard.m_Formats.clear();
    // Copied file names are enough to offer Paste; no bitmap is needed.
    if (picture) clipboard.m_Formats.insert(ClipboardFormat::FileNames);
    layers->PostMessage(SPM_PANEL_ITEM_CLICKED, CSLayerPage::kNewItem, 0, &layers->m_Tools);
    Deliver();
    ASSERT_FALSE(wnd.GetPopups().empty());
    EXPECT_EQ(wnd.GetPopups().back(), &layers->m_NewMenu);
    std::vector<MENU_ROW> expected = {Row(23011, nullptr, L"menublanklayer"), Row(23012, nullptr, L"menuloadlayer"),
                                      Row(23014, nullptr, L"changebase"), Row(23013, nullptr, L"menuduplayer"),
                                      Row(22005, nullptr, L"menuPaste")};
    expected.back().enabled = picture;
    EXPECT_EQ(Rows(layers->m_NewMenu), expected);
  }
}

// ---- The commands

TEST_F(LayerPageTest, DeletingAMiddleLayerKeepsTheOthersInOrder) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  // Layer ids identify the two survivors even if the document were to hold them in other objects.
  const std::vector<int32_t> ids = {Doc().GetLayer(0)->m_nLayerID, Doc().GetLayer(2)->m_nLayerID};
  const size_t first = StepCount();
  layers->OnDel();
  ASSERT_EQ(Doc().GetLayerCount(), 2);
  EXPECT_EQ((std::vector<int32_t>{Doc().GetLayer(0)->m_nLayerID, Doc().GetLayer(1)->m_nLayerID}), ids);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"delLayer")}}));
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
  // The base layer stays, and so does a single layer.
  Doc().SetCurLayer(0);
  layers->OnDel();
  layers->OnMerge();
  EXPECT_EQ(Doc().GetLayerCount(), 3);
  Doc().Free();
  Add(40, 30, Fixed(100));
  layers->OnDel();
  layers->OnMerge();
  EXPECT_EQ(Doc().GetLayerCount(), 1);
  // The one step is the deletion, which the undo left in the list; the four refused calls added
  // none.
  EXPECT_EQ(StepCount(), first + 1);
}

TEST_F(LayerPageTest, MergeDownBlendsIntoTheLayerBelow) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  Doc().SetCurLayer(2);
  layers->OnMerge();
  ASSERT_EQ(Doc().GetLayerCount(), 2);
  // The merged layer keeps the name of the lower one.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"middle"}));
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"hismergedown")}}));
  Undo();
  // The current layer was set to 2 without a step of its own, so it is put back to 1 by hand
  // before the bytes are compared.
  Doc().SetCurLayer(1);
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, RenamingKeepsTwentyEightCharacters) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  const std::wstring name = L"abcdefghijklmnopqrstuvwxyz01";
  ASSERT_EQ(name.size(), 28u);
  m_rgTyped = {name};
  layers->PostMessage(SPM_PANEL_ITEM_CLICKED, CSLayerPage::kRenameItem, 0, &layers->m_Tools);
  Deliver();
  ASSERT_EQ(m_rgInputs.size(), 1u);
  EXPECT_EQ(m_rgInputs[0].offered, L"middle");
  EXPECT_EQ(m_rgInputs[0].title, Text(L"changelayername"));
  EXPECT_EQ(m_rgInputs[0].prompt, L"");
  EXPECT_EQ(m_rgInputs[0].maxLen, 28);
  EXPECT_EQ(std::wstring(Doc().GetLayer(1)->m_szName), name);
  // The row has its own copy of the name, and it must be up to date without a call of Show().
  EXPECT_EQ(std::wstring(list->Node(1)->m_strName.c_str()), name);
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kPropertiesStep, Text(L"hischangeLayerName")}}));
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
  // Cancelled: nothing.
  layers->OnEditName();
  EXPECT_EQ(DocBytes(Doc()), before);
  EXPECT_EQ(StepCount(), first + 1);
}

TEST_F(LayerPageTest, ADuplicateIsAPlainLayerAtTheCentreWithTheDefaults) {
  Add(40, 30, Fixed(100), Point(), L"base");
  // A text layer moved off the centre, dimmed, blended and hidden.
  wxSharedPtr<CBVLayer> text = CreateLayerByClassID(1);
  ASSERT_TRUE(text->m_Bmp.Create(10, 6));
  // Each of the 60 pixels gets its own grey, so the comparison with the copy also notices pixels
  // in the wrong order.
  for (uint32_t i = 0; i < text->m_Bmp.m_nTotalPixel; ++i) text->m_Bmp.m_pBuffer[i] = Fixed(int(i), 65535);
  text->m_ptOffset = Point(-3, 20);
  text->m_nOpacity = 60;
  text->m_nBlendMode = 6;
  text->m_bVisible = false;
  // Put into the document directly, because AddImageLayer() would not keep it a text layer with
  // these properties.
  Doc().m_rgpLayers.push_back(text);
  Doc().SetCurLayer(1);
  Recorded();
  Show();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  // Cancelled: nothing, with the default name offered.
  layers->PostMessage(SPM_MENU_COMMAND, cmd::kDuplicateLayer, 0, &layers->m_NewMenu);
  Deliver();
  ASSERT_EQ(m_rgInputs.size(), 1u);
  // The number offered is the count of layers before the new one is added: base and text make 2.
  EXPECT_EQ(m_rgInputs[0].offered, Text(L"LayerCount").replace(Text(L"LayerCount").find(L"%d"), 2, L"2"));
  EXPECT_EQ(m_rgInputs[0].title, Text(L"newlayer"));
  EXPECT_EQ(m_rgInputs[0].prompt, Text(L"newLayername"));
  EXPECT_EQ(m_rgInputs[0].maxLen, 28);
  EXPECT_EQ(DocBytes(Doc()), before);

  m_rgTyped = {L"copy"};
  layers->OnDuplicateLayer();
  ASSERT_EQ(Doc().GetLayerCount(), 3);
  const CBVLayer& copy = *Doc().GetLayer(2);
  EXPECT_EQ(Doc().m_nCurLayer, 2);
  EXPECT_EQ(std::wstring(copy.m_szName), L"copy");
  EXPECT_EQ(copy.m_nClassID, 0u);
  // The centre of the canvas for a 10 x 6 picture: (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12. The
  // original's offset of (-3, 20) is not carried over.
  EXPECT_EQ(copy.m_ptOffset, Point(15, 12));
  EXPECT_EQ(copy.m_nOpacity, 255);
  EXPECT_EQ(copy.m_nBlendMode, 0);
  EXPECT_TRUE(copy.m_bVisible);
  EXPECT_TRUE(copy.m_bFloat);
  EXPECT_TRUE(std::equal(copy.m_Bmp.m_pBuffer, copy.m_Bmp.m_pBuffer + 60, text->m_Bmp.m_pBuffer));
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"newlayer")}}));
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, ABlankLayerTakesTheDialogsNameAndColour) {
  Add(40, 30, Fixed(100), Point(), L"base");
  Add(10, 10, Fixed(200), Point(), L"upper");
  Recorded();
  Show();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  const std::wstring two = Text(L"LayerCount").replace(Text(L"LayerCount").find(L"%d"), 2, L"2");
  // The name and colour are filled in before Cancel is pressed, so the dialog has something to
  // throw away.
  AnswerNewLayer(L"ignored", Fixed(7), CDialogSprite::kIdCancel);
  layers->PostMessage(SPM_MENU_COMMAND, cmd::kBlankLayer, 0, &layers->m_NewMenu);
  Deliver();
  EXPECT_EQ(m_strOffered, two);
  EXPECT_EQ(DocBytes(Doc()), before);

  // The colours are multiples of 16 and the alpha is 128 * 256, the values that Fixed() describes
  // as surviving the history's record.
  const CPixel16 fill(4096, 8192, 16384, 32768);
  AnswerNewLayer(L"sky", fill, CDialogSprite::kIdOK);
  layers->NewBlankLayer();
  ASSERT_EQ(Doc().GetLayerCount(), 3);
  const CBVLayer& sky = *Doc().GetLayer(2);
  EXPECT_EQ(std::wstring(sky.m_szName), L"sky");
  // The new layer has the size of the canvas, not that of the 10 x 10 layer.
  EXPECT_EQ(Size(int(sky.m_Bmp.m_nWidth), int(sky.m_Bmp.m_nHeight)), Size(40, 30));
  EXPECT_EQ(sky.m_ptOffset, Point(0, 0));
  EXPECT_TRUE(std::all_of(sky.m_Bmp.m_pBuffer, sky.m_Bmp.m_pBuffer + 1200, [&](CPixel16 p) { return p == fill; }));
  EXPECT_EQ(Doc().m_nCurLayer, 2);
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"newlayer")}}));
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, ALoadedPictureIsNamedAfterItsFile) {
  Add(40, 30, Fixed(100), Point(), L"base");
  // The chooser starts in the photo's folder.
  const std::wstring photo = Utf8ToWide(m_strDir + "/photo.jpg");
  // Only the folder of this path matters here; no photo.jpg is written. The last element of the
  // array is left untouched as the terminator.
  std::wcsncpy(Doc().m_szFileName, photo.c_str(), std::size(Doc().m_szFileName) - 1);
  Recorded();
  Show();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(8, 6));
  std::fill_n(picture.m_pBuffer, 48, CPixel8(200, 100, 50, 255));
  const std::string good = m_strDir + "/holiday-panorama-from-the-north-ridge.jpg";
  ASSERT_TRUE(picture.SaveToFile(Utf8ToWide(good).c_str(), false));
  const std::string damaged = m_strDir + "/damaged.jpg";
  {
    std::ofstream out(damaged, std::ios::binary);
    // The data begins like a JPEG file, so a look at the first bytes does not rule it out, but
    // there is no picture to decode. The block closes the file before it is loaded.
    out << "\xFF\xD8\xFF\xE0 not really a picture";
  }
  // Cancelled, then a damaged file: nothing, and no message.
  layers->OnLoadLayer();
  m_rgFiles = {Utf8ToWide(damaged)};
  layers->OnLoadLayer();
  EXPECT_EQ(DocBytes(Doc()), before);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  ASSERT_EQ(m_rgChosen.size(), 2u);
  EXPECT_EQ(m_rgChosen[0].wildcard, Text(L"AllSupportFile"));
  EXPECT_EQ(m_rgChosen[0].style, CFileChooserRequest::Open | CFileChooserRequest::MustExist);
  EXPECT_EQ(m_rgChosen[0].folder, Utf8ToWide(m_strDir));

  m_rgFiles = {Utf8ToWide(good)};
  layers->PostMessage(SPM_MENU_COMMAND, cmd::kLoadLayer, 0, &layers->m_NewMenu);
  Deliver();
  ASSERT_EQ(Doc().GetLayerCount(), 2);
  const CBVLayer& loaded = *Doc().GetLayer(1);
  // The extension is dropped and the 37 characters left are cut to 29 plus two dots, 31 in all.
  EXPECT_EQ(std::wstring(loaded.m_szName), L"holiday-panorama-from-the-nor..");
  EXPECT_EQ(Size(int(loaded.m_Bmp.m_nWidth), int(loaded.m_Bmp.m_nHeight)), Size(8, 6));
  // Centred like a duplicate: (40 - 8) / 2 = 16 and (30 - 6) / 2 = 12.
  EXPECT_EQ(loaded.m_ptOffset, Point(16, 12));
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"newlayer")}}));
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, ACancelledBackgroundChangeRecordsNothing) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  layers->PostMessage(SPM_MENU_COMMAND, cmd::kChangeBase, 0, &layers->m_NewMenu);
  Deliver();
  // The dialog asked for its photo at once; without one it does not open.
  EXPECT_EQ(m_rgChosen.size(), 1u);
  EXPECT_EQ(DocBytes(Doc()), before);
  EXPECT_EQ(StepCount(), first);
}

TEST_F(LayerPageTest, TheBackgroundChangeIsOneStep) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(40, 30));
  std::fill_n(picture.m_pBuffer, 1200, CPixel8(10, 200, 10, 255));
  const std::string file = m_strDir + "/meadow.png";
  ASSERT_TRUE(picture.SaveToFile(Utf8ToWide(file).c_str(), false));
  m_rgFiles = {Utf8ToWide(file)};
  // Set before OnChangeBase(), as the dialog is answered while that call is still running. The
  // file has to be queued by then too, since the chooser comes before the dialog.
  wnd.m_fnModalPass = [this] {
    if (auto* dialog = dynamic_cast<CDialogSprite*>(wnd.GetPopups().back()))
      dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
  };
  layers->OnChangeBase();
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"hischangebase")}}));
  EXPECT_NE(DocBytes(Doc()), before);
  Undo();
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, LayersMoveUpAndDownButNeverToTheBase) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  // The middle layer (index 1) cannot go down onto the base's place.
  layers->OnLayerSwap(false);
  // The top layer cannot go further up.
  Doc().SetCurLayer(2);
  // True moves the current layer up, false down. At index 2 of 3 there is no place above, so no
  // step is recorded.
  layers->OnLayerSwap(true);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"middle", L"top"}));
  EXPECT_EQ(StepCount(), first);
  // Index 2 of 3 down becomes 1, and current.
  layers->OnLayerSwap(false);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"top", L"middle"}));
  EXPECT_EQ(Doc().m_nCurLayer, 1);
  EXPECT_EQ(StepsSince(first), (std::vector<STEP>{{kDocumentStep, Text(L"hisLayerChange")}}));
  // And up again.
  layers->OnLayerSwap(true);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"base", L"middle", L"top"}));
  EXPECT_EQ(Doc().m_nCurLayer, 2);
  Undo();
  Undo();
  // Index 2 was made current without a step, so the two undos do not answer for it and the first
  // value is put back by hand.
  Doc().SetCurLayer(1);
  EXPECT_EQ(DocBytes(Doc()), before);
}

TEST_F(LayerPageTest, PasteFromTheMenuAddsALayer) {
  MakeThree();
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(4, 4));
  std::fill_n(picture.m_pBuffer, 16, CPixel8(1, 2, 3, 255));
  // Offers a real bitmap besides the list of formats. The picture is only pointed to, so it is
  // declared before the clipboard and outlives it.
  class CPictureClipboard : public CFormatClipboard {
   public:
    bool GetBitmap(CTarnholtImage8* image) override { return image->DuplicateFrom(m_pPicture); }
    const CTarnholtImage8* m_pPicture = nullptr;
  } clipboard;
  clipboard.m_Formats = {ClipboardFormat::Bitmap};
  clipboard.m_pPicture = &picture;
  layers->PostMessage(SPM_MENU_COMMAND, cmd::kPaste, 0, &layers->m_NewMenu);
  Deliver();
  EXPECT_EQ(Doc().GetLayerCount(), 4);
}

TEST_F(LayerPageTest, TheExportWritesTheCurrentLayerAloneAndChangesNothing) {
  MakeThree();
  const DOC_BYTES before = DocBytes(Doc());
  const size_t first = StepCount();
  m_rgFiles = {Utf8ToWide(m_strDir + "/exported.png")};
  layers->PostMessage(SPM_PANEL_ITEM_CLICKED, CSLayerPage::kExportItem, 0, &layers->m_Tools);
  Deliver();
  ASSERT_EQ(m_rgChosen.size(), 1u);
  EXPECT_EQ(m_rgChosen[0].name, L"middle");
  // The only box says where the file went.
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_NE(hooks.m_rgBoxes[0].text.find(L"exported.png"), std::wstring::npos);
  CTarnholtImage8 back;
  ASSERT_TRUE(back.LoadFile(Utf8ToWide(m_strDir + "/exported.png")));
  // The file has the size of the layer itself, not that of the 40 x 30 canvas.
  EXPECT_EQ(Size(int(back.m_nWidth), int(back.m_nHeight)), Size(20, 10));
  // The layer's alpha of 32768 becomes 128. Its opacity of 200 is left out of the file; applied,
  // it would bring the value down to about 100.
  EXPECT_EQ(back.GetPixel(0, 0).a, 128);
  // The layer is not dithered in place.
  EXPECT_EQ(DocBytes(Doc()), before);
  EXPECT_EQ(StepCount(), first);
}

TEST_F(LayerPageTest, WithoutADocumentNothingHappens) {
  // A page that belongs to no edit page: each call has to return before it reaches for a document,
  // and before it asks the user for a name or a file.
  CSLayerPage alone;
  EXPECT_FALSE(alone.UpdateList());
  alone.UpdateInterface();
  alone.OnExportLayer();
  alone.OnDel();
  alone.OnMerge();
  alone.OnEditName();
  alone.OnDuplicateLayer();
  alone.OnLoadLayer();
  alone.OnLayerSwap(true);
  EXPECT_TRUE(m_rgChosen.empty());
  EXPECT_TRUE(m_rgInputs.empty());
}

// ---- Threads

TEST_F(LayerPageTest, RowsDrawnOnAnotherThreadWhileLayersComeAndGo) {
  MakeThree();
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done) {
      {
        // The render lock is taken first and the list's lock inside it. Code that needs both
        // should keep this order, or two threads could each wait for the other.
        CRenderLock lock(&wnd);
        CSpriteLock sprite(list);
        for (int row = 0; row < list->GetRowCount(); ++row) {
          // With its thumbnail gone, a row has to read its layer's pixels again when drawn, which
          // is where a layer removed at the wrong moment would be noticed.
          list->Node(row)->m_Thumb.Free();
          // DrawItem() returns false for a row that no longer matches the document, so the loop
          // passes over such rows and ends the frame at the first one drawn.
          if (list->DrawItem(row)) break;
        }
      }
      // A pause between frames, as the real thread makes: without it the lock is taken again
      // at once and the interface thread may wait for it without end.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 40; ++round) {
    // One name for each round, since the hook takes it from the queue; without it the duplicate
    // would be cancelled.
    m_rgTyped = {L"copy"};
    layers->OnDuplicateLayer();
    // The rows still show the old layers until the rebuild.
    if (round % 3 == 0) layers->UpdateList();
    // Gives an index from 1 to count - 1, never the base. With 4 layers in round 0 it is 1 + 0 % 3
    // = 1. The count is above 1 here, so the remainder is defined.
    Doc().SetCurLayer(1 + round % (Doc().GetLayerCount() - 1));
    layers->OnLayerSwap(round % 2 == 0);
    // Deleting only in odd rounds lets the document grow: 3 layers, 40 duplicates and 20 deletions
    // leave 23.
    if (round % 2) layers->OnDel();
    layers->UpdateList();
  }
  done = true;
  // The thread uses locals of this test by reference, so it must end before they do. Nothing
  // between its start and this line may leave the test early: destroying a thread that was not
  // joined ends the program.
  render.join();
  EXPECT_EQ(list->GetRowCount(), Doc().GetLayerCount());
}

}  // namespace
