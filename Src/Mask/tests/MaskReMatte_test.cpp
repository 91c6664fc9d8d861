// The re-matte brush: the colour lists (six at most, near colours refused with a message),
// the mode table with the M gating, the right click and the reset, the swatches with the colour
// dialog, and the dab: background colours turned transparent under full and partial coverage,
// strokes with only foreground colours leaving the alpha.
#include <vector>

#include "ColorHelpers.h"
#include "ColorPickerDlg.h"
#include "MaskFreePaint.h"
#include "MaskReMatte.h"
#include "MaskToolTestSupport.h"
#include "RenderWindowHooks.h"

namespace {
// Six clearly different columns of colour, ten pixels wide each.
CPixel16 Columns(uint32_t x, uint32_t) {
  static const CPixel16 kColours[] = {{60000, 0, 0, 65535},     {0, 60000, 0, 65535}, {0, 0, 60000, 65535},
                                      {60000, 60000, 0, 65535}, {0, 60000, 60000, 65535}, {60000, 0, 60000, 65535},
                                      {20000, 20000, 20000, 65535}};
  return kColours[std::min<uint32_t>(x / 10, 6)];
}

class MaskReMatteTest : public MaskToolTest {
 protected:
  void Enter() {
    Make(70, 20, Columns, 300, 260);
    MakeHistory();
    ASSERT_TRUE(tool.Create(3022, nullptr, L"Matte again"));
    ASSERT_TRUE(Select(&tool));
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      boxes.push_back(text);
      return 0;
    };
  }
  // A click on a column in a picking mode.
  void Pick(int column) {
    const Point at = view.SrcToClient(Point(column * 10 + 5, 10));
    view.OnLButtonDown(at, mouse);
    view.OnLButtonUp(at, mouse);
  }
  void Click(unsigned int id) {
    wxSharedPtr<SPRITE_MES> m(new SPRITE_MES);
    m->nMsg = SPM_PANEL_ITEM_CLICKED;
    m->wParam = id;
    tool.ProcessMessage(m);
  }
  void Char(char c) { tool.OnChar(static_cast<unsigned short>(c)); }

  CMaskReMatte tool;
  std::vector<std::wstring> boxes;
};

TEST_F(MaskReMatteTest, ListsHoldSixDistinctColours) {
  Enter();
  EXPECT_EQ(tool.m_nMode, 2);
  for (int k = 0; k < 6; ++k) Pick(k);
  ASSERT_EQ(tool.m_rgBack.size(), 6u);
  EXPECT_TRUE(boxes.empty());
  // A seventh, new colour: refused without a word.
  Pick(6);
  EXPECT_EQ(tool.m_rgBack.size(), 6u);
  EXPECT_TRUE(boxes.empty());
  // A listed colour, in either list, is refused with the message.
  tool.ResetColor();
  Pick(0);
  Char('F');
  Pick(0);
  EXPECT_TRUE(tool.m_rgFore.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Str(L"similarcolor"));
  EXPECT_TRUE(tool.IsColorExist(tool.m_rgBack[0]));
  EXPECT_FALSE(tool.IsColorExist(CPixel16(0, 0, 0, 65535)));
}

TEST_F(MaskReMatteTest, TheModeTableAndTheMGating) {
  Enter();
  const auto matte = [&]() -> const _PANEL_ITEM_& { return *tool.m_OptionPanel.GetItem(CMaskReMatte::kMatteItem); };
  // Both lists empty: background picking, no matting.
  Char('M');
  EXPECT_EQ(tool.m_nMode, 2);
  EXPECT_FALSE(matte().bEnabled);
  Char('f');
  EXPECT_EQ(tool.m_nMode, 1);
  Pick(1);
  Char('M');
  EXPECT_EQ(tool.m_nMode, 1) << "foreground colours alone do not matte";
  Char('b');
  Pick(0);
  EXPECT_EQ(tool.m_nMode, 2) << "picking keeps the mode";
  EXPECT_TRUE(matte().bEnabled);
  Char('m');
  EXPECT_EQ(tool.m_nMode, 0);
  EXPECT_TRUE(matte().bChecked);
  EXPECT_EQ(view.m_nOrgOpacity.load(), 0);
  Click(CMaskReMatte::kForeItem);
  EXPECT_EQ(tool.m_nMode, 1);
  EXPECT_EQ(view.m_nOrgOpacity.load(), 256);
  Click(CMaskReMatte::kMatteItem);
  EXPECT_EQ(tool.m_nMode, 0);
  // Re-entering with colours listed paints at once.
  view.SelectTool(nullptr);
  ASSERT_TRUE(Select(&tool));
  EXPECT_EQ(tool.m_nMode, 0);
  // The right button empties both lists, whatever the mode.
  view.OnRButtonDown(view.SrcToClient(Point(5, 5)), mouse);
  EXPECT_TRUE(tool.m_rgFore.empty());
  EXPECT_TRUE(tool.m_rgBack.empty());
  EXPECT_EQ(tool.m_nMode, 2);
  Char('f');
  Pick(2);
  Click(CMaskReMatte::kResetItem);
  EXPECT_TRUE(tool.m_rgFore.empty());
  EXPECT_EQ(tool.m_nMode, 2);
}

TEST_F(MaskReMatteTest, TheNextToolSeesTheMaskWhateverModeThisOneWasLeftIn) {
  Enter();
  Pick(0);
  CMaskFreePaint next;
  // Left while picking background or foreground colours (the plain source showing), or
  // while painting; for another tool or for none.
  const struct {
    char mode;
    CMaskTool* then;
  } cases[] = {{'b', &next}, {'f', &next}, {'m', &next}, {'b', nullptr}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Select(&tool));
    Char(c.mode);
    if (c.then) {
      ASSERT_TRUE(Select(c.then));
    } else {
      view.SelectTool(nullptr);
    }
    EXPECT_EQ(view.GetOrgOpacity(), 0) << c.mode;
  }
  view.SelectTool(nullptr);
}

TEST_F(MaskReMatteTest, SwatchClicksRemoveColoursOrAskForOne) {
  Enter();
  Pick(0);
  Pick(1);
  Click(CMaskReMatte::kFirstBackSwatch);
  ASSERT_EQ(tool.m_rgBack.size(), 1u);
  EXPECT_EQ(tool.m_rgBack[0], GetSample(&doc.m_OrgImage, Point(15, 10), 1));
  // An empty slot opens the colour dialog: a cancel adds nothing, a choice is appended.
  const CPixel16 chosen(1000, 40000, 20000, 65535);
  for (const unsigned int button : {unsigned(CDialogSprite::kIdCancel), unsigned(CDialogSprite::kIdOK)}) {
    wnd.m_fnModalPass = [&] {
      auto* dialog = static_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      dialog->m_pxColor = chosen;
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
    Click(CMaskReMatte::kFirstBackSwatch + 3);
    wnd.m_fnModalPass = nullptr;
  }
  ASSERT_EQ(tool.m_rgBack.size(), 2u);
  EXPECT_EQ(tool.m_rgBack[1], chosen);
}

TEST_F(MaskReMatteTest, ABackgroundColourTurnsTransparentByCoverage) {
  Enter();
  Pick(0);
  std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(0));
  const struct {
    uint8_t m;
    uint32_t x;
    uint16_t expected;
  } cases[] = {
      {255, 3, 0},                                    // the background colour itself
      {100, 4, uint16_t(155 * 65535 / 255)},          // blended by coverage with the stroke's start
      {255, 55, 65535},                               // far from it: the source's own alpha
  };
  tool.StartPaint();
  for (const auto& c : cases) tool.m_StrokeMask.Set(c.x, 5, c.m);
  tool.m_rcStroke = Rect(0, 0, 70, 20);
  tool.OnUpdateImage();
  for (const auto& c : cases) EXPECT_EQ(doc.m_Image.GetPixel(c.x, 5).a, c.expected) << c.x;
  tool.m_bRecordHistory = false;
  // Only foreground colours: the stroke leaves the alpha.
  *doc.m_Image.GetBuffer(3, 5) = doc.m_OrgImage.GetPixel(3, 5);
  tool.ResetColor();
  Char('f');
  Pick(0);
  tool.OnUpdateImage();
  EXPECT_EQ(doc.m_Image.GetPixel(3, 5).a, 65535);
}

TEST(MattePixelTest, PairsOfBackgroundColoursDropTheLineBetweenThem) {
  InitImageCore();
  // Greys all lie on the line between black and white.
  const CPixel16 back[] = {{2000, 2000, 2000, 65535}, {60000, 60000, 60000, 65535}};
  const struct {
    CPixel16 pixel;
    uint16_t alpha, expected;
  } cases[] = {
      {{2000, 2000, 2000, 40000}, 65535, 0},       // on a background colour
      {{20000, 20000, 20000, 40000}, 65535, 0},    // between the two
      {{0, 60000, 0, 40000}, 65535, 40000},        // far from both: the source's alpha
      {{0, 60000, 0, 40000}, 30000, 30000},        // and never above the working alpha
  };
  for (const auto& c : cases) {
    CPixel16 result = c.pixel;
    result.a = c.alpha;
    ASSERT_TRUE(MattePixel(&c.pixel, back, 2, &result));
    EXPECT_NEAR(result.a, c.expected, 1) << c.pixel.r << "," << c.pixel.g << "," << c.pixel.b;
  }
}
}  // namespace

namespace {
// The options bar as the view shows it, with two colours in each row (VELMORA_MASK_TOOLS_DOCS
// names the folder the picture is kept in).
TEST_F(MaskReMatteTest, TheOptionsBarShowsTheSwatches) {
  Enter();
  for (const int k : {0, 2}) Pick(k);
  Char('f');
  for (const int k : {1, 4}) Pick(k);
  CTarnholtImage8 canvas;
  // Composed from the window's corner, where its own pixels start.
  tool.m_OptionPanel.MoveSprite(0, 0, 600, 40);
  Compose(tool.m_OptionPanel, 3, &canvas);
  // The first background swatch's middle is its colour in 8-bit sRGB, as lit as the panel
  // draws its icons.
  CPixel8 expected;
  CColorSpace::PixelToSRGB8(&tool.m_rgBack[0], &expected, 1);
  const _PANEL_ITEM_& item = *tool.m_OptionPanel.GetItem(CMaskReMatte::kFirstBackSwatch);
  const CPixel8 shown = canvas.GetPixel(uint32_t(item.rect.x + item.rect.width / 2), uint32_t(item.rect.y + item.rect.height / 2));
  EXPECT_NEAR(shown.r, expected.r, 40);
  EXPECT_NEAR(shown.g, expected.g, 40);
  EXPECT_NEAR(shown.b, expected.b, 40);
  if (const char* folder = std::getenv("VELMORA_MASK_TOOLS_DOCS")) {
    EXPECT_TRUE(canvas.SaveToFile(Utf8ToWide(std::string(folder) + "/mask-rematte-options.png").c_str(), false));
  }
}
}  // namespace

namespace {
TEST_F(MaskReMatteTest, ThePointerOutsideTheImageLetsGoAndHidesTheBrush) {
  Enter();
  const Point inside = view.SrcToClient(Point(30, 10)), outside = view.SrcToClient(Point(90, 10));
  view.OnMouseMove(inside, mouse);
  EXPECT_TRUE(tool.IsMouseCapture());
  EXPECT_EQ(tool.m_ptCursor, tool.LogicToScreen(Point(30, 10)));
  view.OnMouseMove(outside, mouse);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_EQ(tool.m_ptCursor, Point(-1, -1));
  // A full list shows the refusing cursor.
  for (int k = 0; k < 6; ++k) Pick(k);
  ASSERT_FALSE(wnd.CursorKinds().empty());
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Erase);
}
}  // namespace
