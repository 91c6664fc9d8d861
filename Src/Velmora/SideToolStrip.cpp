/*
 * Builds a page's tool strip from a table of items, stopping at the first item that fails, and
 * splits the page's width between strip and list.
 */
#include "SideToolStrip.h"

#include <algorithm>

#include "Application.h"
#include "ImageList.h"

bool CreateSideToolStrip(CSprite* page, CPanelSprite& strip, unsigned int id, int width,
                         const CTarnholtImageList& icons, std::span<const SIDE_TOOL_ITEM> items) {
  if (!strip.Create(page, nullptr, id, Rect(0, 0, width, page->m_rectInParent.height), 2)) return false;
  strip.SetBackground(0);
  const CTarnholtImage8& frame = g_App.m_ImageRes.m_imgRoundFrame;
  // Pixel (10, 10) is read only when the frame image reaches past it; otherwise the light limit
  // stays unset.
  if (frame.m_nWidth > 10 && frame.m_nHeight > 10) strip.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  for (const SIDE_TOOL_ITEM& item : items) {
    if (item.icon < 0 || item.icon >= icons.Size()) return false;
    if (!strip.AddItem(item.id, item.rect, 1, nullptr, Str(item.tip), icons[item.icon])) return false;
  }
  return true;
}

void PlaceSideToolStrip(CSprite& strip, CSprite& list, int width, int cx, int cy) {
  // A 30 wide page with a 40 wide strip gives max(-10, 1) = 1, so the list's width never reaches
  // zero.
  list.MoveSprite(width, 0, std::max(cx - width, 1), cy);
  strip.MoveSprite(0, 0, width, cy);
}
