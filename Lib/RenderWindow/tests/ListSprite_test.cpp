// List view: layout per mode, scrolling, selection by code, mouse and keys, the hover fade,
// gliding cells, thumbnails and the drawing of cells cut off at the canvas edges.
#include "ListSprite.h"

#include <string>

#include "PhotoList.h"
#include "STabFrame.h"
#include "TarnholtRandom.h"
#include "WidgetTestSupport.h"

namespace {
class ListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Make(460, 260);
  }
  void Make(int w, int h) {
    ASSERT_TRUE(list.Create(&parent, nullptr, 12, Rect(0, 0, w, h), 2));
    list.MoveSprite(0, 0, w, h);
    Adopt(&list);
  }
  // n items named "item 0", "item 1"... with a small grey picture each, laid out at once.
  void Fill(int n, int mode = CListSprite::kThumbs) {
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(60, 40));
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, CPixel8(150, 120, 90, 255));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(list.AddItem((L"item " + std::to_wstring(i)).c_str(), &picture, unsigned(i)), i);
    }
    list.SetShowMode(mode);
    list.CaculateItemSize(true);
  }
  std::string Selected() const {
    std::string s;
    for (int i = 0; i < list.GetItemCount(); ++i) s += list.GetItem(i)->m_bSelected ? '1' : '0';
    return s;
  }
  std::vector<long long> SelMessages() const {
    std::vector<long long> indices;
    for (const SPRITE_MES& m : Sent(SPM_LIST_SELCHANGE)) indices.push_back(static_cast<long long>(m.wParam));
    return indices;
  }
  KeyEvent Key(int code, bool ctrl = false, bool shift = false) {
    KeyEvent k;
    k.keyCode = code;
    k.modifiers.control = ctrl;
    k.modifiers.shift = shift;
    return k;
  }
  // The middle of cell i on the canvas.
  Point CellPoint(int i) const {
    const Rect cell = list.GetItem(i)->GetItemRect().Offset(Point() - list.m_ptOrigin);
    return RectCenterPoint(cell);
  }

  CListSprite list;
};

TEST_F(ListTest, CellSizeAndColumnsPerMode) {
  Fill(9);
  const struct {
    int mode;
    Size cell;
    int columns;
  } cases[] = {
      {CListSprite::kRows, {458, 20}, 1},
      {CListSprite::kSmallThumbs, {240, 60}, 1},
      {CListSprite::kThumbs, {110, 130}, 4},  // (460 + 10) / 110
      {CListSprite::kBigThumbs, {210, 230}, 2},
      {5, {210, 230}, 2},  // another mode keeps the cell size
  };
  for (const auto& c : cases) {
    list.SetShowMode(c.mode);
    EXPECT_EQ(list.m_sizeItem, c.cell) << c.mode;
    EXPECT_EQ(list.m_nColumns, c.columns) << c.mode;
    EXPECT_EQ(list.m_nTotalHeight, (9 + c.columns - 1) / c.columns * c.cell.height) << c.mode;
    EXPECT_EQ(list.GetItem(5)->m_ptTarget, Point(5 % c.columns * c.cell.width, 5 / c.columns * c.cell.height))
        << c.mode;
    EXPECT_EQ(list.GetItem(5)->m_size, c.cell) << c.mode;
  }
  // A list narrower than a cell still has one column.
  list.MoveSprite(0, 0, 50, 260);
  list.SetShowMode(CListSprite::kThumbs);
  EXPECT_EQ(list.m_nColumns, 1);
}

TEST_F(ListTest, ScrollBarShowsOnlyWhenTheContentIsTaller) {
  // Two rows of 130 fill the 260 pixels exactly.
  Fill(8);
  EXPECT_FALSE(list.m_ScrollBar.IsVisible(false));
  list.MoveSprite(0, 0, 460, 259);
  EXPECT_TRUE(list.m_ScrollBar.IsVisible(false));
  EXPECT_EQ(list.m_ScrollBar.m_nPage, 259);
  EXPECT_EQ(list.m_ScrollBar.m_nMax, 260);
  EXPECT_EQ(list.m_ScrollBar.m_rectInParent, Rect(443, 0, 17, 259));
  // The wheel scrolls by its delta, clamped to the content.
  clock.Render(parent);
  list.OnMouseWheel(Point(), -120);
  EXPECT_EQ(list.m_ptOrigin.y, 1);
  list.OnMouseWheel(Point(), 120);
  EXPECT_EQ(list.m_ptOrigin.y, 0);
  // The bar's arrows repeat by four pixels.
  list.MoveSprite(0, 0, 460, 200);
  for (int i = 0; i < 20; ++i) {
    list.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, &list, SPM_SCROLL_REPEAT_INC, 0, 0, 0}));
  }
  EXPECT_EQ(list.m_ptOrigin.y, 60);
  list.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, &list, SPM_SCROLL_REPEAT_DEC, 0, 0, 0}));
  EXPECT_EQ(list.m_ptOrigin.y, 56);
}

TEST_F(ListTest, AnEmptyListDrawsItsBackgroundOnly) {
  clock.Render(parent);
  EXPECT_EQ(At(list, 10, 10), g_App.m_Skin.m_Palette[5]);
  KeyEvent down = Key(317);
  list.OnKeyDown(down);
  EXPECT_EQ(list.GetHoverItem(), -1);
  EXPECT_EQ(list.GetFirstSel(), -1);
  EXPECT_FALSE(list.m_ScrollBar.IsVisible(false));
}

TEST_F(ListTest, SelectionByMode) {
  const struct {
    const char* before;
    int index;
    int mode;
    const char* after;
  } cases[] = {
      {"000000", 3, CListSprite::kPlainClick, "000100"},
      {"010010", -1, CListSprite::kPlainClick, "000000"},
      {"010000", 4, CListSprite::kShiftClick, "011110"},   // from the first selected below
      {"000010", 1, CListSprite::kShiftClick, "011110"},   // up to just before the one above
      {"000000", 2, CListSprite::kShiftClick, "001000"},   // none: only the clicked one
      {"001000", 2, CListSprite::kCtrlClick, "000000"},
      {"001000", 4, CListSprite::kCtrlClick, "001010"},
      {"011000", 2, CListSprite::kSelectOnly, "001000"},
      {"011000", 9, CListSprite::kCtrlClick, "011000"},    // outside the list
  };
  Fill(6);
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) list.GetItem(i)->m_bSelected = c.before[i] == '1';
    list.SelectItem(c.index, c.mode);
    EXPECT_EQ(Selected(), c.after) << c.before << " " << c.index << " mode " << c.mode;
  }
  // Every call reports, with 0 for an index that is no item.
  const auto told = Sent(SPM_LIST_SELCHANGE);
  ASSERT_EQ(told.size(), std::size(cases));
  EXPECT_EQ(told[1].lParam, 0);
  EXPECT_EQ(static_cast<long long>(told[1].wParam), -1);
  EXPECT_EQ(told[0].lParam, reinterpret_cast<long long>(list.GetItem(3)));
  // A plain click on a selected item changes nothing and says nothing.
  list.SelectItem(2, CListSprite::kPlainClick);
  EXPECT_EQ(Sent(SPM_LIST_SELCHANGE).size(), std::size(cases));
  // Without multiple selection every mode is a plain click.
  list.DisableMultipleSelection();
  list.SelectItem(4, CListSprite::kCtrlClick);
  EXPECT_EQ(Selected(), "000010");
  list.SelectItem(1, CListSprite::kShiftClick);
  EXPECT_EQ(Selected(), "010000");
  EXPECT_EQ(list.GetFirstSel(), 1);
  EXPECT_EQ(list.GetNextSelItem(nullptr), list.GetItem(1));
  EXPECT_EQ(list.GetNextSelItem(list.GetItem(1)), nullptr);
}

TEST_F(ListTest, KeysMoveTheCursorWithoutSelecting) {
  Fill(10);  // 4 columns; a page is 4 x 260 / 130 = 8 items
  const struct {
    int start;
    int key;
    int cursor;
  } cases[] = {
      {-1, 314, 9}, {-1, 315, 9}, {-1, 366, 9}, {-1, 312, 9}, {-1, 316, 0}, {-1, 317, 0},
      {-1, 367, 0}, {-1, 313, 0}, {5, 314, 4},  {0, 314, 0},  {5, 315, 1},  {2, 315, 0},
      {5, 316, 6},  {9, 316, 9},  {5, 317, 9},  {9, 366, 1},  {3, 366, 0},  {1, 367, 9},
      {4, 313, 0},  {4, 312, 9},  {4, 65, 4},
  };
  for (const auto& c : cases) {
    list.m_nHoverItem = c.start;
    KeyEvent key = Key(c.key);
    list.OnKeyDown(key);
    EXPECT_EQ(list.GetHoverItem(), c.cursor) << c.start << " key " << c.key;
  }
  EXPECT_EQ(list.GetFirstSel(), -1);
  // Home on the first item and End on the last do nothing at all.
  clock.Render(parent);
  list.m_nHoverItem = 0;
  KeyEvent home = Key(313), end = Key(312);
  list.OnKeyDown(home);
  list.m_nHoverItem = 9;
  list.OnKeyDown(end);
  EXPECT_FALSE(list.m_bRedraw);
  // Moving down to the third row scrolls it into view.
  list.m_ptOrigin.y = 0;
  list.m_nHoverItem = 5;
  KeyEvent down = Key(317);
  list.OnKeyDown(down);
  EXPECT_EQ(list.m_ptOrigin.y, 130);
  // A part row counts by its share: 4 x 300 / 130 = 9 items, not 4 x 2.
  list.MoveSprite(0, 0, 460, 300);
  list.m_nHoverItem = 0;
  KeyEvent pageDown = Key(367);
  list.OnKeyDown(pageDown);
  EXPECT_EQ(list.GetHoverItem(), 9);
}

TEST_F(ListTest, SpaceAndEnterSelectAndOnlyAPlainEnterActivates) {
  Fill(6);
  KeyEvent enter = Key(13), space = Key(32), ctrlEnter = Key(13, true), shiftSpace = Key(32, false, true);
  list.OnKeyDown(enter);
  EXPECT_TRUE(Sent(SPM_LIST_ACTIVATE).empty());
  list.m_nHoverItem = 1;
  list.OnKeyDown(space);
  list.m_nHoverItem = 3;
  list.OnKeyDown(shiftSpace);
  EXPECT_EQ(Selected(), "011100");
  list.m_nHoverItem = 2;
  list.OnKeyDown(ctrlEnter);
  EXPECT_EQ(Selected(), "010100");
  EXPECT_TRUE(Sent(SPM_LIST_ACTIVATE).empty());
  list.OnKeyDown(enter);
  EXPECT_EQ(Selected(), "001000");
  const auto activated = Sent(SPM_LIST_ACTIVATE);
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0].wParam, 2u);
}

TEST_F(ListTest, MouseClicksDragsAndTheRubberBand) {
  Fill(10);
  list.MoveSprite(0, 0, 460, 200);
  list.CaculateItemSize(true);
  MouseEvent plain, ctrl, shift;
  ctrl.modifiers.control = true;
  shift.modifiers.shift = true;
  const auto click = [&](Point p, MouseEvent& e) {
    list.OnLButtonDown(p, e);
    list.OnLButtonUp(p + Point(2, 3), e);
  };
  click(CellPoint(1), plain);
  click(CellPoint(3), ctrl);
  click(CellPoint(6), shift);
  EXPECT_EQ(Selected(), "0111111000");
  EXPECT_EQ(list.m_nAnchorItem, 1);
  // A gutter between cells is no item: the selection is cleared.
  click(Point(110, 60), plain);
  EXPECT_EQ(Selected(), "0000000000");
  EXPECT_EQ(SelMessages().back(), -1);
  // A vertical drag scrolls the content.
  list.OnLButtonDown(Point(50, 150), plain);
  list.OnMouseMove(Point(52, 100), plain);
  EXPECT_EQ(list.m_ptOrigin.y, 50);
  list.OnLButtonUp(Point(52, 100), plain);
  EXPECT_EQ(list.m_nDragState, 0);
  // Sideways by 50 it becomes a band, and stays one when the pointer comes back.
  list.OnLButtonDown(Point(10, 20), plain);
  list.OnMouseMove(Point(60, 20), plain);
  EXPECT_EQ(list.m_nDragState, 2);
  list.OnMouseMove(Point(250, 150), plain);
  EXPECT_EQ(list.m_nDragState, 2);
  EXPECT_EQ(list.m_rcBand, Rect(10, 20, 240, 130));
  // Cells whose centres lie in the band: the first two of the second row (scrolled by 50).
  EXPECT_EQ(Selected(), "0000110000");
  clock.Render(parent);
  list.OnLButtonUp(Point(250, 150), plain);
  EXPECT_EQ(list.m_rcBand, Rect());
  // A double-click activates the cell under it.
  list.OnLButtonDbClk(CellPoint(2), plain);
  ASSERT_EQ(Sent(SPM_LIST_ACTIVATE).size(), 1u);
  EXPECT_EQ(Sent(SPM_LIST_ACTIVATE)[0].wParam, 2u);
}

// The pointer may leave the list and come back while the button is held: the drag goes on
// and the release outside ends it.
TEST_F(ListTest, DragsKeepTheCaptureOutsideTheList) {
  Fill(30);
  list.MoveSprite(0, 0, 460, 200);
  list.CaculateItemSize(true);
  MouseEvent plain;
  const auto captured = [&] { return wnd.GetMouseCaptures() == std::vector<CMessageSprite*>{&list}; };
  // A content drag: out below the list, back in, released outside.
  list.OnMouseMove(Point(50, 150), plain);
  list.OnLButtonDown(Point(50, 150), plain);
  list.OnMouseMove(Point(52, 260), plain);
  EXPECT_TRUE(captured());
  list.OnMouseMove(Point(52, 100), plain);
  EXPECT_EQ(list.m_ptOrigin.y, 50);
  list.OnMouseMove(Point(52, -20), plain);
  EXPECT_EQ(list.m_ptOrigin.y, 170);
  EXPECT_EQ(list.m_nDragState, 1);
  list.OnLButtonUp(Point(52, -20), plain);
  EXPECT_EQ(list.m_nDragState, 0);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  // A band drawn out past the right edge still selects and ends with the release there.
  list.OnMouseMove(Point(10, 20), plain);
  list.OnLButtonDown(Point(10, 20), plain);
  list.OnMouseMove(Point(600, 20), plain);
  EXPECT_TRUE(captured());
  list.OnMouseMove(Point(250, 150), plain);
  EXPECT_EQ(list.m_nDragState, 2);
  EXPECT_EQ(list.m_rcBand, Rect(10, 20, 240, 130));
  list.OnMouseMove(Point(600, 150), plain);
  EXPECT_EQ(list.m_rcBand, Rect(10, 20, 590, 130));
  list.OnLButtonUp(Point(600, 150), plain);
  EXPECT_EQ(list.m_rcBand, Rect());
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

TEST_F(ListTest, HoverFadesInToFullAndOutByHalves) {
  Fill(2);
  clock.Render(parent);
  list.m_nHoverItem = 0;
  std::vector<int> steps;
  for (int i = 0; i < 14; ++i) {
    clock.Advance(50);
    clock.Render(parent);
    steps.push_back(list.GetItem(0)->m_nHoverAlpha);
  }
  EXPECT_EQ(steps, (std::vector<int>{64, 78, 92, 106, 120, 134, 148, 162, 176, 190, 204, 218, 220, 220}));
  auto hover = wnd.PostedTo(&list, SPM_LIST_HOVER);
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].wParam, 1u);
  EXPECT_EQ(hover[0].lParam, reinterpret_cast<long long>(list.GetItem(0)));
  list.m_nHoverItem = 1;
  steps.clear();
  for (int i = 0; i < 3; ++i) {
    clock.Advance(50);
    clock.Render(parent);
    steps.push_back(list.GetItem(0)->m_nHoverAlpha);
  }
  EXPECT_EQ(steps, (std::vector<int>{110, 55, 27}));
  hover = wnd.PostedTo(&list, SPM_LIST_HOVER);
  ASSERT_EQ(hover.size(), 2u);
  EXPECT_EQ(hover[1].wParam, 0u);
}

TEST_F(ListTest, NewCellsGlideInUnlessAnimationIsOff) {
  TarnholtSeed(7);
  Fill(3);
  list.AddItem(L"late", nullptr, 0);
  list.CaculateItemSize(false);
  CListItem* const late = list.GetItem(3);
  const Point target = late->m_ptTarget;
  EXPECT_EQ(late->m_ptCur, Point(-100, -100));
  Point last = late->m_ptCur;
  for (int i = 0; i < 40 && late->m_ptCur != target; ++i) {
    clock.Render(parent);
    EXPECT_GT(late->m_ptCur.x, last.x);
    last = late->m_ptCur;
  }
  EXPECT_EQ(late->m_ptCur, target);
  list.DisablePosAnimation();
  list.SetShowMode(CListSprite::kBigThumbs);
  clock.Render(parent);
  EXPECT_EQ(late->m_ptCur, late->m_ptTarget);
}

TEST_F(ListTest, ThumbnailsAreCroppedScaledAndRimmed) {
  CListItem item;
  ASSERT_TRUE(item.m_bmp.Create(300, 200));
  std::fill_n(item.m_bmp.m_pBuffer, item.m_bmp.m_nTotalPixel, CPixel8(100, 100, 100, 255));
  EXPECT_EQ(item.GetThumbnail(0, true), nullptr);
  const struct {
    int size;
    bool crop;
    Size result;
  } cases[] = {{100, true, {100, 100}}, {100, false, {100, 66}}, {250, true, {250, 166}}, {400, true, {300, 200}}};
  for (const auto& c : cases) {
    item.m_bmpCache.Free();
    const CTarnholtImage8* t = item.GetThumbnail(c.size, c.crop);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Size(int(t->m_nWidth), int(t->m_nHeight)), c.result) << c.size;
    // The rim is lightened, the inside is not.
    EXPECT_EQ(t->GetPixel(0, 5).r, (3 * 100 + 256) >> 2);
    EXPECT_EQ(t->GetPixel(5, 5).r, 100);
  }
  // The default picture is drawn as it is.
  CListItem empty;
  EXPECT_EQ(empty.GetThumbnail(100, true), nullptr);
  CTarnholtImage8 folder;
  ASSERT_TRUE(folder.Create(50, 50));
  std::fill_n(folder.m_pBuffer, folder.m_nTotalPixel, CPixel8(100, 100, 100, 255));
  empty.m_pDefaultBmp = &folder;
  ASSERT_NE(empty.GetThumbnail(100, true), nullptr);
  EXPECT_EQ(empty.m_bmpCache.GetPixel(0, 5).r, 100);
}

TEST_F(ListTest, ReflectionFadesTheMirroredThumbnailIntoTheCell) {
  Fill(1);
  list.GetItem(0)->m_szText[0] = 0;  // no text over the reflection
  clock.Render(parent);
  const Rect R = list.GetItem(0)->GetItemRect();
  const CPixel8 B = At(list, R.x + 1, R.LastRow() - 1);
  const int A = list.GetItem(0)->GetItemAlpha();
  for (int i = 1; i < 15; ++i) {
    const int t = (160 - i * 160 / 15) * A / 255;
    const CPixel8 src = At(list, R.x + 40, R.LastRow() - 20 - i);
    const CPixel8 dst = At(list, R.x + 40, R.LastRow() - 20 + i);
    EXPECT_EQ(dst.r, (src.r * t + B.r * (256 - t)) >> 8) << i;
    EXPECT_EQ(dst.a, 255);
  }
}

TEST_F(ListTest, CellsCutByTheCanvasEdgesDrawAndCellsOutsideDropTheirPictures) {
  Fill(12);  // three rows of 130 in a 260-pixel view
  list.SetShowMode(CListSprite::kThumbs);
  list.CaculateItemSize(true);
  clock.Render(parent);
  CListItem* const bottom = list.GetItem(8);
  EXPECT_FALSE(bottom->m_bShown);  // the third row starts at the canvas's bottom edge
  // Scroll by half a row: the first row is cut at the top, the third at the bottom.
  list.m_ptOrigin.y = 65;
  list.SetRedrawFlag();
  clock.Render(parent);
  EXPECT_TRUE(list.GetItem(0)->m_bShown);
  EXPECT_TRUE(list.GetItem(8)->m_bShown);
  EXPECT_NE(list.GetItem(0)->m_bmpText.m_pBuffer, nullptr);
  // Scrolled a whole row further, the first row is out of view and drops its pictures.
  list.m_ptOrigin.y = 130;
  list.SetRedrawFlag();
  clock.Render(parent);
  EXPECT_FALSE(list.GetItem(0)->m_bShown);
  EXPECT_EQ(list.GetItem(0)->m_bmpText.m_pBuffer, nullptr);
  EXPECT_EQ(list.GetItem(0)->m_bmpCache.m_pBuffer, nullptr);
  // A cell that reaches past the top by all but a row of pixels still draws.
  list.m_ptOrigin.y = 129;
  list.SetRedrawFlag();
  clock.Render(parent);
  EXPECT_TRUE(list.GetItem(0)->m_bShown);
}

TEST_F(ListTest, LongTextsAreCutAndRowModeDrawsTheText) {
  Fill(1, CListSprite::kRows);
  list.AddItem(L"a text much too long to fit in any cell of the thumbnail modes", nullptr, 0);
  list.SetShowMode(CListSprite::kThumbs);
  list.CaculateItemSize(true);
  clock.Render(parent);
  EXPECT_TRUE(list.GetItem(1)->m_bTextCut);
  EXPECT_FALSE(list.GetItem(0)->m_bTextCut);
  // In rows the text is the cell's content: some pixel of the row is light.
  list.SetShowMode(CListSprite::kRows);
  list.CaculateItemSize(true);
  clock.Render(parent);
  int light = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 20; ++y) light += At(list, x, y).r > 150;
  }
  EXPECT_GT(light, 10);
}

TEST_F(ListTest, ResetListEmptiesEverything) {
  Fill(5);
  list.m_ptOrigin.y = 40;
  list.m_nHoverItem = 3;
  list.ResetList();
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.m_ptOrigin, Point());
  EXPECT_EQ(list.GetHoverItem(), -1);
  EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST_F(ListTest, SortIgnoresCase) {
  for (const wchar_t* text : {L"beta", L"Alpha", L"gamma", L"alpha2"}) list.AddItem(text, nullptr, 0);
  list.Sort();
  std::wstring order;
  for (int i = 0; i < list.GetItemCount(); ++i) order += std::wstring(list.GetItem(i)->m_szText) + L",";
  EXPECT_EQ(order, L"Alpha,alpha2,beta,gamma,");
  EXPECT_EQ(list.GetItem(3)->m_ptCur, list.GetItem(3)->m_ptTarget);
}
}  // namespace

namespace {
// A tab frame whose page holds a photo list in the thumbnail mode, composed as the window composes
// it. With VELMORA_LIST_PNG set the picture is also written there (the one under docs/ is made
// so).
TEST_F(WidgetTest, TabFrameWithAListComposes) {
  constexpr int W = 600, H = 420;
  CSTabFrame tabs;
  ASSERT_TRUE(tabs.Create(nullptr, &wnd, 2, Rect(0, 0, W, H), 1));
  tabs.MoveSprite(0, 0, W, H);
  CSTabPage photos(L"Photos"), folders(L"Folders"), search(L"icon:[add.png]Search");
  for (CSTabPage* page : {&photos, &folders, &search}) ASSERT_GE(tabs.AddPage(page), 0);
  CSPhotoList list;
  const Rect area = tabs.m_rcPage;
  ASSERT_TRUE(list.Create(&photos, nullptr, 3, Rect(8, 0, area.width - 16, area.height - 8), 2));
  photos.m_rgpChild.push_back(&list);
  list.MoveSprite(8, 0, area.width - 16, area.height - 8);
  ASSERT_NE(list.AddPhotoItem(CPhotoItem::kFolder, L"/photos/Holidays/"), nullptr);
  // Pictures of a few colour ramps, some wider, some taller.
  for (int i = 0; i < 13; ++i) {
    CTarnholtImage8 picture;
    const int w = i % 3 == 0 ? 120 : 160, h = i % 3 == 0 ? 160 : 110;
    ASSERT_TRUE(picture.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        picture.PutPixel(uint32_t(x), uint32_t(y),
                         CPixel8(uint8_t(std::min(40 + 12 * i + x / 2, 255)), uint8_t(std::min(60 + y, 255)),
                                 uint8_t(200 - 12 * i), 255));
      }
    }
    const std::wstring name = i == 4 ? L"A name far too long for its cell" : L"Photo " + std::to_wstring(i + 1);
    CPhotoItem* item = list.AddPhotoItem(i % 4 == 3 ? 4 : 1, (L"/photos/" + name + L".jpg").c_str());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->m_bmp.DuplicateFrom(&picture));
    if (i % 2 == 0) item->m_ExifInfo.m_FNumber = RATIONAL{28, 10};
  }
  list.CaculateItemSize(true);
  list.SelectItem(1, CListSprite::kPlainClick);
  list.SelectItem(5, CListSprite::kCtrlClick);
  list.m_nHoverItem = 3;
  CTarnholtImage8 canvas;
  Compose(tabs, 16, &canvas);
  // The selected cell carries the accent frame, the others do not.
  const CPixel8 accent = g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent];
  const Rect sel = list.GetItem(1)->GetItemRect();
  int framed = 0;
  for (int x = sel.x; x < sel.GetRight(); ++x) {
    const CPixel8 p = list.m_BmpBase.GetPixel(uint32_t(x), uint32_t(sel.y + 2));
    framed += p.b > p.r + 60;
  }
  EXPECT_GT(framed, 20);
  EXPECT_GT(accent.b, accent.r);
  SavePicture(canvas, "VELMORA_LIST_PNG", "list-view.png");
  for (CSTabPage* page : {&search, &folders}) tabs.RemovePage(page);
}
}  // namespace
