// Every widget of this folder in each of its states on one panel, composed as the window
// composes it. With VELMORA_PANEL_PNG set the picture is also written there (the one under
// docs/ is made so).
#include <memory>

#include "SButton.h"
#include "SCheckBox.h"
#include "SProgress.h"
#include "SScrollBar.h"
#include "SStaticText.h"
#include "STip.h"
#include "WidgetTestSupport.h"

namespace {
class CPanel : public CMessageSprite {
 public:
  bool RenderBaseLayer(unsigned int) override {
    if (!m_bRedraw) return false;
    std::fill(m_BmpBase.m_pBuffer, m_BmpBase.m_pBuffer + m_BmpBase.m_nTotalPixel, CPixel8(48, 48, 52, 255));
    UpdateRectangle(Rect(), true);
    return true;
  }
};

TEST_F(WidgetTest, PanelOfEveryStateComposes) {
  constexpr int W = 560, H = 330;
  CPanel panel;
  ASSERT_TRUE(panel.Create(nullptr, &wnd, 2, Rect(0, 0, W, H), 1));
  std::vector<std::unique_ptr<CSprite>> owned;
  auto add = [&](CSprite* s) {
    owned.emplace_back(s);
    panel.m_rgpChild.push_back(s);
  };
  MouseEvent mouse;
  // Buttons: at rest, hovered, pressed, checked, disabled, combo, icon only.
  const wchar_t* captions[] = {L"Normal", L"Hover", L"Pressed", L"Checked", L"Disabled", L"Combo"};
  std::vector<CSButton*> buttons;
  for (int i = 0; i < 6; ++i) {
    auto* b = new CSButton;
    ASSERT_TRUE(b->Create(&panel, nullptr, 100 + i, Rect(10 + 90 * i, 10, 84, 26), 2, captions[i], nullptr, false));
    add(b);
    buttons.push_back(b);
  }
  buttons[1]->OnMouseMove(Point(5, 5), mouse);
  buttons[2]->OnMouseMove(Point(5, 5), mouse);
  buttons[2]->OnLButtonDown(Point(5, 5), mouse);
  buttons[3]->SetAutoCheckButton();
  buttons[3]->Check(true);
  buttons[4]->EnableButton(false);
  buttons[5]->SetComboMode();
  auto* icon = new CSButton;
  ASSERT_TRUE(icon->Create(&panel, nullptr, 110, Rect(10, 44, 70, 46), 2, L"Close", L"close.png", true));
  add(icon);
  auto* bare = new CSButton;
  ASSERT_TRUE(bare->Create(&panel, nullptr, 111, Rect(90, 48, 40, 40), 2, nullptr, L"close.png", false));
  bare->SetTransparent();
  add(bare);
  // Check boxes and radio buttons: off, on, disabled off, disabled on.
  for (int i = 0; i < 4; ++i) {
    auto* c = new CSCheckBox;
    ASSERT_TRUE(c->Create(&panel, nullptr, 200 + i, Rect(10 + 130 * i, 96, 125, 24), 2, L"Check box"));
    c->SetCheck(i & 1);
    c->Enable(!(i & 2));
    add(c);
    auto* r = new CSRatioButton;
    ASSERT_TRUE(r->Create(&panel, nullptr, 210 + i, Rect(10 + 130 * i, 126, 125, 24), 2, L"Radio"));
    r->SetCheck(i & 1);
    r->Enable(!(i & 2));
    add(r);
  }
  // Labels and separators.
  auto* label = new CSStaticText;
  ASSERT_TRUE(label->Create(&panel, nullptr, 300, Rect(10, 160, 240, 40), 2, L"Static text,\\nwrapped on two lines", 0, 0));
  add(label);
  auto* line = new CSStaticText;
  ASSERT_TRUE(line->Create(&panel, nullptr, 301, Rect(10, 206, 240, 2), 2, nullptr, 0, 0));
  add(line);
  auto* bar = new CSStaticText;
  ASSERT_TRUE(bar->Create(&panel, nullptr, 302, Rect(258, 160, 2, 90), 2, nullptr, 0, 0));
  add(bar);
  // The busy ring with a percentage.
  auto* ring = new CSProgress;
  ASSERT_TRUE(ring->Create(&panel, nullptr, 400, Rect(270, 160, 90, 90), 2));
  add(ring);
  ring->SetProgress(42);
  auto* busy = new CSProgress;
  ASSERT_TRUE(busy->Create(&panel, nullptr, 401, Rect(370, 175, 60, 60), 2));
  add(busy);
  // Scroll bars: vertical at rest, vertical hovered with a held arrow, horizontal.
  auto* v1 = new CSScrollBar;
  ASSERT_TRUE(v1->Create(&panel, nullptr, 500, Rect(450, 160, 17, 150), 2));
  v1->UpdateScrollBar(200, 0, 1000, 250);
  add(v1);
  auto* v2 = new CSScrollBar;
  ASSERT_TRUE(v2->Create(&panel, nullptr, 501, Rect(480, 160, 17, 150), 2));
  v2->UpdateScrollBar(600, 0, 1000, 150);
  add(v2);
  v2->OnMouseMove(Point(8, 5), mouse);
  v2->OnLButtonDown(Point(8, 5), mouse);
  auto* h = new CSScrollBar;
  ASSERT_TRUE(h->Create(&panel, nullptr, 502, Rect(10, 300, 420, 17), 2));
  h->UpdateScrollBar(300, 0, 1000, 300);
  add(h);
  // Tips, plain and with the pointer, as the window shows them.
  auto* tip = new CSTip;
  ASSERT_TRUE(tip->Create(&panel, nullptr, 600, Rect(0, 0, 64, 16), 3));
  add(tip);
  ASSERT_TRUE(tip->CreateFromText(L"A plain tip\nwith two lines", false));
  tip->MoveSprite(Rect(120, 222, tip->GetTextSize().width + 8, tip->GetTextSize().height + 8));
  auto* pointer = new CSTip;
  ASSERT_TRUE(pointer->Create(&panel, nullptr, 601, Rect(0, 0, 64, 16), 3));
  add(pointer);
  ASSERT_TRUE(pointer->CreateFromText(L"Pointer tip", true));
  pointer->m_bOpaque = true;
  pointer->MoveSprite(Rect(287, 258, pointer->GetTextSize().width + 8, pointer->GetTextSize().height + 14));

  CTarnholtImage8 canvas;
  Compose(panel, 12, &canvas);
  // Each widget left its mark over the panel's background.
  for (CSprite* s : panel.m_rgpChild) {
    const Rect r = s->m_rectInParent;
    int changed = 0;
    for (int y = r.y; y < r.GetBottom(); ++y) {
      for (int x = r.x; x < r.GetRight(); ++x) changed += canvas.GetPixel(uint32_t(x), uint32_t(y)) != CPixel8(48, 48, 52, 255);
    }
    EXPECT_GT(changed, 0) << s->m_nID;
  }
  SavePicture(canvas, "VELMORA_PANEL_PNG", "widget-panel.png");
}
}  // namespace
