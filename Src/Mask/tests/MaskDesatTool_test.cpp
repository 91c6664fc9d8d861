// The spill brush: the hue band round a spill hue, the dab (target hue and saturation with
// the pixel's own lightness and alpha, blended by coverage, never piling up over one stroke),
// the swatches and the target a spill pick makes, picks from the working image where it is
// opaque, the mode table, the colour dialog on the swatches, and the state right after entry.
#include <cstdlib>
#include <string>
#include <vector>

#include "ColorHelpers.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "MaskDesatTool.h"
#include "MaskToolTestSupport.h"
#include "OverlaySprite.h"
#include "WideString.h"

namespace {

constexpr uint32_t kW = 40, kH = 20;
// A greenish grey (spill), pure green, a red, a blue; ten columns each.
const CPixel16 kColumns[] = {{20000, 34000, 22000, 65535}, {0, 50000, 0, 65535}, {50000, 6000, 6000, 65535},
                             {4000, 6000, 50000, 65535}};

CPixel16 Columns(uint32_t x, uint32_t) { return kColumns[x / 10]; }

CPixel16 HSL(CPixel16 p) {
  CColorSpace::RGBToHSL(&p, 1);
  return p;
}

class MaskDesatToolTest : public MaskToolTest {
 protected:
  void Enter() {
    Make(kW, kH, Columns, 300, 200);
    MakeHistory();
    ASSERT_TRUE(tool.Create(3023, nullptr, L"Spill"));
    ASSERT_TRUE(Select(&tool));
  }
  void ClickPhoto(Point q, bool left = true) {
    const Point at = view.SrcToClient(q);
    if (left) {
      view.OnLButtonDown(at, mouse);
      view.OnLButtonUp(at, mouse);
    } else {
      view.OnRButtonDown(at, mouse);
      view.OnRButtonUp(at, mouse);
    }
  }
  void Item(unsigned int msg, unsigned int id) {
    wxSharedPtr<SPRITE_MES> m(new SPRITE_MES);
    m->nMsg = msg;
    m->wParam = id;
    tool.ProcessMessage(m);
  }
  // Full coverage over the whole document, laid as a stroke's plane.
  void Cover(uint8_t m) {
    tool.StartPaint();
    std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, m);
    tool.m_rcStroke = Rect(0, 0, int(kW), int(kH));
    tool.OnUpdateImage();
  }
  CPixel8 SwatchMiddle(unsigned int id) const { return tool.m_OptionPanel.GetItem(id)->imgIcon.GetPixel(12, 12); }
  bool Checked(unsigned int id) const { return tool.m_OptionPanel.GetItem(id)->bChecked; }

  CMaskDesatTool tool;
};

TEST(SpillHueMapTest, TheBandIsFullNearTheSpillAndFadesOut) {
  static uint8_t map[65536];
  BuildSpillHueMap(0, map);
  const struct {
    int hue, expected;
  } kCases[] = {{0, 255}, {2500, 255}, {65535, 255}, {2502, 254}, {4000, 102}, {4999, 0}, {60000, 0}, {61536, 102}};
  for (const auto& c : kCases) EXPECT_EQ(map[c.hue], c.expected) << c.hue;
  BuildSpillHueMap(-1, map);
  for (const int hue : {0, 100, 65535}) EXPECT_EQ(map[hue], 0) << hue;
}

TEST_F(MaskDesatToolTest, RightAfterEntryTheSpillIsPickedWithABlackSwatch) {
  Enter();
  EXPECT_EQ(tool.m_nMode, CMaskDesatTool::MODE_PICK_SPILL);
  EXPECT_EQ(tool.m_nSrcHue, -1);
  EXPECT_TRUE(Checked(CMaskDesatTool::kSpillItem));
  EXPECT_FALSE(Checked(CMaskDesatTool::kTargetItem));
  EXPECT_EQ(SwatchMiddle(CMaskDesatTool::kSpillItem), CPixel8(0, 0, 0, 255));
  EXPECT_EQ(SwatchMiddle(CMaskDesatTool::kTargetItem), CPixel8(0, 0, 0, 255));
  // A white outline at half opacity round a clear corner.
  EXPECT_EQ(tool.m_OptionPanel.GetItem(CMaskDesatTool::kSpillItem)->imgIcon.GetPixel(0, 0).a, 0);
  EXPECT_NEAR(tool.m_OptionPanel.GetItem(CMaskDesatTool::kSpillItem)->imgIcon.GetPixel(12, 1).r, 128, 2);
  // Painting before a pick changes nothing.
  tool.m_nMode = CMaskDesatTool::MODE_PAINT;
  CTarnholtImage16 before;
  ASSERT_TRUE(before.DuplicateFrom(&doc.m_Image));
  Cover(255);
  EXPECT_TRUE(std::equal(doc.m_Image.m_pBuffer, doc.m_Image.m_pBuffer + doc.m_Image.m_nTotalPixel, before.m_pBuffer));
}

TEST_F(MaskDesatToolTest, AGreenSpillPickGivesAGreenSwatchAndAGreyTarget) {
  Enter();
  ClickPhoto(Point(15, 10));
  EXPECT_EQ(tool.m_nMode, CMaskDesatTool::MODE_PAINT);
  EXPECT_EQ(tool.m_nSrcHue, HSL(kColumns[1]).r);
  const CPixel8 spill = SwatchMiddle(CMaskDesatTool::kSpillItem);
  EXPECT_LT(spill.r, 5);
  EXPECT_GT(spill.g, 250);
  EXPECT_LT(spill.b, 5);
  // The unset target became the grey of the swatch's blue: no saturation, so painting greys.
  EXPECT_EQ(tool.m_DstColor.r, tool.m_SrcColor.b);
  EXPECT_EQ(tool.m_DstColor.g, tool.m_SrcColor.b);
  EXPECT_EQ(tool.m_DstHSL.g, 0);
  EXPECT_FALSE(Checked(CMaskDesatTool::kSpillItem));
  // The green's grey is black, still unset: a blue spill then gives a blue swatch and a white
  // target, which later picks keep.
  Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kSpillItem);
  ClickPhoto(Point(35, 10));
  const CPixel8 blue = SwatchMiddle(CMaskDesatTool::kSpillItem);
  EXPECT_GT(blue.b, 250);
  EXPECT_LT(blue.r, 60);
  EXPECT_GT(SwatchMiddle(CMaskDesatTool::kTargetItem).g, 250);
  EXPECT_EQ(tool.m_DstHSL.g, 0);
  const CPixel16 target = tool.m_DstColor;
  Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kSpillItem);
  ClickPhoto(Point(15, 10));
  EXPECT_EQ(tool.m_DstColor, target);
}

TEST_F(MaskDesatToolTest, ADabGivesTheTargetsHueAndSaturationKeepingLightnessAndAlpha) {
  Enter();
  // Spill hue = the greenish grey's; a saturated orange target, picked from a red column.
  ClickPhoto(Point(5, 10));
  for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) doc.m_Image.m_pBuffer[i].a = uint16_t(1000 + i);
  const CPixel16 target(60000, 30000, 0, 65535);
  tool.m_DstColor = target;
  tool.m_DstHSL = HSL(target);
  CTarnholtImage16 before;
  ASSERT_TRUE(before.DuplicateFrom(&doc.m_Image));
  Cover(255);
  const CPixel16 spilled = doc.m_Image.GetPixel(5, 10);
  const CPixel16 h = HSL(spilled), source = HSL(kColumns[0]);
  EXPECT_NEAR(h.r, tool.m_DstHSL.r, 40);
  EXPECT_NEAR(h.g, tool.m_DstHSL.g, 40);
  EXPECT_NEAR(h.b, source.b, 40);
  EXPECT_EQ(spilled.a, before.GetPixel(5, 10).a);
  // Hues outside the band stay as they were.
  for (const uint32_t x : {25u, 35u}) EXPECT_EQ(doc.m_Image.GetPixel(x, 10), before.GetPixel(x, 10)) << x;
  // Half coverage blends half-way; the stroke starts from its snapshot every time, so dabs
  // over the same plane do not pile up.
  const CPixel16 full = spilled;
  std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(128));
  for (int dab = 0; dab < 3; ++dab) tool.OnUpdateImage();
  const CPixel16 half = doc.m_Image.GetPixel(5, 10);
  const CPixel16 s = kColumns[0];
  EXPECT_EQ(half.r, (128 * full.r + 127 * s.r) / 255);
  EXPECT_EQ(half.g, (128 * full.g + 127 * s.g) / 255);
  EXPECT_EQ(half.b, (128 * full.b + 127 * s.b) / 255);
}

TEST_F(MaskDesatToolTest, AGreyTargetDesaturatesTheSpill) {
  Enter();
  ClickPhoto(Point(15, 10));
  Cover(255);
  const CPixel16 p = doc.m_Image.GetPixel(15, 10);
  EXPECT_EQ(p.r, p.g);
  EXPECT_EQ(p.g, p.b);
  EXPECT_NEAR(p.g, HSL(kColumns[1]).b, 2);
}

TEST_F(MaskDesatToolTest, APickTakesTheWorkingImageWhereItIsOpaque) {
  Enter();
  // The working image corrected to red where the mask is kept; the source stays green.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 10; x < 20; ++x) *doc.m_Image.GetBuffer(x, y) = CPixel16(50000, 0, 0, 65535);
  ClickPhoto(Point(15, 10));
  EXPECT_EQ(tool.m_nSrcHue, 0);
  // Where the mask is transparent, the source counts.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 10; x < 20; ++x) doc.m_Image.GetBuffer(x, y)->a = 16;
  Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kSpillItem);
  ClickPhoto(Point(15, 10));
  EXPECT_EQ(tool.m_nSrcHue, HSL(kColumns[1]).r);
}

TEST_F(MaskDesatToolTest, TheModeTable) {
  Enter();
  const struct {
    const char* step;
    int mode;
    bool spillChecked, targetChecked;
  } kRows[] = {
      {"entry", 1, true, false},           {"left click on the photo", 0, false, false},
      {"right click", 1, true, false},     {"left click again", 0, false, false},
      {"target item", 2, false, true},     {"left click on the photo", 0, false, false},
      {"spill item", 1, true, false},      {"click outside the photo", 1, true, false},
  };
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const auto& row = kRows[i];
    SCOPED_TRACE(row.step);
    switch (i) {
      case 1: ClickPhoto(Point(15, 10)); break;
      case 2: ClickPhoto(Point(15, 10), false); break;
      case 3: ClickPhoto(Point(15, 10)); break;
      case 4: Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kTargetItem); break;
      case 5: ClickPhoto(Point(25, 10)); break;
      case 6: Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kSpillItem); break;
      case 7: ClickPhoto(Point(int(kW) + 5, 10)); break;
      default: break;
    }
    EXPECT_EQ(tool.m_nMode, row.mode);
    // The picking cursor while a colour is picked, the brush's while painting.
    ToolSetCursor(row.mode ? 16 : 19);
    const CursorKind expected = wnd.GetCursorKind();
    ToolSetCursor(row.mode ? 19 : 16);
    tool.OnSetCursor();
    EXPECT_EQ(wnd.GetCursorKind(), expected);
    EXPECT_EQ(Checked(CMaskDesatTool::kSpillItem), row.spillChecked);
    EXPECT_EQ(Checked(CMaskDesatTool::kTargetItem), row.targetChecked);
  }
  // The right click and the spill item forget the spill hue; the target pick kept the red.
  EXPECT_EQ(tool.m_nSrcHue, -1);
  EXPECT_EQ(tool.m_DstColor, GetSample(&doc.m_OrgImage, Point(25, 10), 1));
}

TEST_F(MaskDesatToolTest, TheColourDialogOnTheSwatches) {
  Enter();
  ClickPhoto(Point(15, 10));
  const CPixel16 chosen(1000, 40000, 60000, 65535);
  const auto answer = [&](unsigned int button) {
    wnd.m_fnModalPass = [this, button, chosen] {
      auto* dialog = static_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      dialog->m_pxColor = chosen;
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
  };
  for (const unsigned int id : {CMaskDesatTool::kSpillItem, CMaskDesatTool::kTargetItem}) {
    SCOPED_TRACE(id);
    const int hue = tool.m_nSrcHue;
    const CPixel16 spill = tool.m_SrcColor, target = tool.m_DstColor, targetHSL = tool.m_DstHSL;
    answer(CDialogSprite::kIdCancel);
    Item(SPM_PANEL_ITEM_DBLCLK, id);
    EXPECT_EQ(tool.m_nSrcHue, hue);
    EXPECT_EQ(tool.m_SrcColor, spill);
    EXPECT_EQ(tool.m_DstColor, target);
    EXPECT_EQ(tool.m_DstHSL, targetHSL);
    EXPECT_EQ(tool.m_nMode, CMaskDesatTool::MODE_PAINT);
  }
  answer(CDialogSprite::kIdOK);
  Item(SPM_PANEL_ITEM_DBLCLK, CMaskDesatTool::kTargetItem);
  EXPECT_EQ(tool.m_DstColor, chosen);
  EXPECT_EQ(tool.m_DstHSL, HSL(chosen));
  Item(SPM_PANEL_ITEM_DBLCLK, CMaskDesatTool::kSpillItem);
  wnd.m_fnModalPass = nullptr;
  EXPECT_EQ(tool.m_nSrcHue, HSL(chosen).r);
  EXPECT_EQ(tool.m_nMode, CMaskDesatTool::MODE_PAINT);
  // The chosen target is not black, so the new spill keeps it.
  EXPECT_EQ(tool.m_DstColor, chosen);
}

// The options bar as the view shows it after a green spill pick, the grey target beside it
// (VELMORA_MASK_TOOLS_DOCS names the folder the picture is kept in).
TEST_F(MaskDesatToolTest, TheOptionsBarShowsBothSwatches) {
  Enter();
  ClickPhoto(Point(15, 10));
  Item(SPM_PANEL_ITEM_CLICKED, CMaskDesatTool::kTargetItem);
  ClickPhoto(Point(5, 10));
  CTarnholtImage8 canvas;
  tool.m_OptionPanel.MoveSprite(0, 0, 600, 40);
  Compose(tool.m_OptionPanel, 3, &canvas);
  const auto middle = [&](unsigned int id) {
    const Rect r = tool.m_OptionPanel.GetItem(id)->rect;
    return canvas.GetPixel(uint32_t(r.x + r.width / 2), uint32_t(r.y + r.height / 2));
  };
  const CPixel8 spill = middle(CMaskDesatTool::kSpillItem), target = middle(CMaskDesatTool::kTargetItem);
  EXPECT_GT(spill.g, spill.r + 100);
  CPixel8 expected;
  CColorSpace::PixelToSRGB8(&tool.m_DstColor, &expected, 1);
  EXPECT_NEAR(target.g, expected.g, 40);
  EXPECT_NEAR(target.r, expected.r, 40);
  if (const char* folder = std::getenv("VELMORA_MASK_TOOLS_DOCS")) {
    EXPECT_TRUE(canvas.SaveToFile(Utf8ToWide(std::string(folder) + "/mask-spill-options.png").c_str(), false));
  }
}

}  // namespace
