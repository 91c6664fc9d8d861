// The window's layout written to the log: where each visible sprite, panel item and menu item
// is, so that whoever drives the window from outside (a person reading the log, a script at the
// X server) clicks where the program drew, not where a copy of its layout arithmetic thinks.
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "JobWatch.h"
#include "ListSprite.h"
#include "PanelSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SButton.h"
#include "SMenu.h"
#include "SStaticText.h"
#include "STabFrame.h"
#include "STree.h"
#include "WideString.h"
#include "ZoomableView.h"

namespace {

std::string ClassName(const CSprite& sprite) {
  const char* const mangled = typeid(sprite).name();
  int status = 0;
  char* const plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return name;
}

const wchar_t* TextOf(const CSprite& sprite) {
  if (const auto* button = dynamic_cast<const CSButton*>(&sprite)) return button->GetText();
  if (const auto* text = dynamic_cast<const CSStaticText*>(&sprite)) return text->GetText();
  if (const auto* page = dynamic_cast<const CSTabPage*>(&sprite)) return page->GetName();
  return L"";
}

// "Layout DEPTH KIND NAME ID X Y W H ENABLED TEXT", the rectangle in top coordinates; the text
// last, since it may hold spaces.
void AddEntry(std::vector<std::string>& lines, int depth, const char* kind, const std::string& name, unsigned int id,
              const Rect& r, bool enabled, const wchar_t* text) {
  lines.push_back("Layout " + std::to_string(depth) + " " + kind + " " + name + " " + std::to_string(id) + " " +
                  std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                  std::to_string(r.height) + " " + (enabled ? "1 " : "0 ") + WideToUtf8(text));
}

void AddSprite(std::vector<std::string>& lines, const CSprite& sprite, int depth) {
  if (!sprite.m_bVisible) return;
  const CMessageSprite* const interactive = AsMessageSprite(const_cast<CSprite*>(&sprite));
  const bool enabled = !interactive || interactive->IsEnable();
  const Rect box = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
  AddEntry(lines, depth, "sprite", ClassName(sprite), sprite.m_nID, box, enabled, TextOf(sprite));
  if (const auto* panel = dynamic_cast<const CPanelSprite*>(&sprite)) {
    for (const wxSharedPtr<_PANEL_ITEM_>& item : panel->m_rgItems) {
      if (!item->bVisible) continue;
      AddEntry(lines, depth + 1, "item", "-", item->nID, sprite.ClientToTop(item->rect), item->bEnabled, item->szText);
    }
  }
  // A tab's id is its page's index.
  if (const auto* frame = dynamic_cast<const CSTabFrame*>(&sprite)) {
    auto* tabs = const_cast<CSTabFrame*>(frame);
    for (int i = 0; i < tabs->GetPageCount(); ++i)
      AddEntry(lines, depth + 1, "tab", "-", unsigned(i), sprite.ClientToTop(tabs->GetTabRect(i)), true,
               tabs->m_rgpPages[size_t(i)]->GetName());
  }
  if (const auto* menu = dynamic_cast<const CSMenu*>(&sprite)) {
    for (const std::unique_ptr<SPRITE_MENU_ITEM>& item : menu->m_rgpItems) {
      if (item->IsSeparator()) continue;
      const Rect row = sprite.ClientToTop(Rect(0, item->nY, sprite.m_rectInParent.width, item->nItemHeight));
      AddEntry(lines, depth + 1, "menuitem", "-", item->nID, row, item->bEnabled, item->szKey);
    }
  }
  // A list's cells in view (a row's id is its item's index), cut to the list's area.
  if (const auto* list = dynamic_cast<const CListSprite*>(&sprite)) {
    const Rect area(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height);
    for (size_t i = 0; i < list->m_rgpItems.size(); ++i) {
      const CListItem& item = *list->m_rgpItems[i];
      const Rect cell = item.GetItemRect().Offset(Point() - list->m_ptOrigin).Intersect(area);
      if (cell.IsEmpty()) continue;
      AddEntry(lines, depth + 1, "row", "-", unsigned(i), sprite.ClientToTop(cell), true, item.m_szText);
    }
  }
  // A tree's rows in view (a row's id is its index), from where the render step put its icon
  // or name to the rows' right edge: a press left of that is on the expander, which opens the
  // node rather than choosing it.
  if (const auto* tree = dynamic_cast<const CSTree*>(&sprite)) {
    const int right = tree->m_ScrollBar.IsVisible(false) ? tree->m_ScrollBar.m_rectInParent.x
                                                         : sprite.m_rectInParent.width;
    const Rect area(0, 0, right, sprite.m_rectInParent.height);
    for (int i = 0; i < tree->GetRowCount(); ++i) {
      const TREE_ITEM_FLAT& row = tree->m_rgItems[size_t(i)];
      const Rect cell =
          Rect(row.nIconX, tree->GetItemYPos(i), right - row.nIconX, tree->m_nItemHeight).Intersect(area);
      if (cell.IsEmpty()) continue;
      AddEntry(lines, depth + 1, "row", "-", unsigned(i), sprite.ClientToTop(cell), true, row.pNode->m_strName.c_str());
    }
  }
  // The picture's shown part: where it is drawn, and in the text which part of the picture.
  if (const auto* view = dynamic_cast<const CZoomableView*>(&sprite)) {
    const Rect src = view->GetRectSrc();
    const std::wstring shown = Utf8ToWide(std::to_string(src.x) + " " + std::to_string(src.y) + " " +
                                          std::to_string(src.width) + " " + std::to_string(src.height));
    AddEntry(lines, depth + 1, "picture", "-", 0, sprite.ClientToTop(view->GetRectDraw()), true, shown.c_str());
  }
  for (const CSprite* child : sprite.m_rgpChild) AddSprite(lines, *child, depth + 1);
}

}  // namespace

void CRenderWindow::WriteLayoutToLog() {
  // Both pointer readings are of one pointer: screen less canvas is the canvas's origin.
  const Point screen = GetScreenPointer(), canvas = GetPointerPosition();
  const int64_t pass = m_nFramePassMs.load(std::memory_order_relaxed);
  const int64_t frameAge = pass < 0 ? -1 : SteadyMilliseconds() - pass;
  // The work going (the busy ring shown, the algorithm thread's runs) and how long ago any of
  // it last moved: work that still draws but never moves is stuck behind the window.
  const bool ring = IsWaitCursorShown();
  const int runs = g_JobWatch.Runs();
  const int64_t still = ring || runs > 0 ? g_JobWatch.MsSinceMove() : -1;
  std::vector<std::string> lines = {"Layout window " + std::to_string(screen.x - canvas.x) + " " +
                                    std::to_string(screen.y - canvas.y) + " " + std::to_string(GetDisplayScale()) +
                                    " " + std::to_string(frameAge) + " " + (ring ? "1" : "0") + " " +
                                    std::to_string(runs) + " " + std::to_string(still)};
  {
    // Taken together, so no frame moves a sprite half-way through; written after, unlocked.
    CRenderLock lock(this);
    // Bottom first, as they are drawn.
    std::vector<CSprite*> tops = m_rgTopSprite;
    std::stable_sort(tops.begin(), tops.end(), [](CSprite* a, CSprite* b) { return a->m_nZOrder < b->m_nZOrder; });
    for (const CSprite* top : tops) AddSprite(lines, *top, 0);
  }
  lines.push_back("Layout end");
  for (const std::string& line : lines) HookWriteLog(Utf8ToWide(line).c_str());
}
