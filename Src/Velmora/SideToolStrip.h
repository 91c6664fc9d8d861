#pragma once
// The narrow strip of tool items down the left edge of the layer and saved-selection pages,
// beside their list. User-interface thread.
#include <span>

#include "PanelSprite.h"

class CTarnholtImageList;

// One item of a strip: its place in the strip, the string-table key of its tip and its frame
// of the page's icon strip.
struct SIDE_TOOL_ITEM {
  unsigned int id;
  Rect rect;
  const wchar_t* tip;
  int icon;
};

// Creates the strip as the page's child along its left edge, width wide and as high as the
// page, without a background of its own and with items no darker than the frames' panel light,
// and adds the items; false when a step fails.
bool CreateSideToolStrip(CSprite* page, CPanelSprite& strip, unsigned int id, int width,
                         const CTarnholtImageList& icons, std::span<const SIDE_TOOL_ITEM> items);
// The strip down the left edge of a page of cx x cy, the list filling the rest.
void PlaceSideToolStrip(CSprite& strip, CSprite& list, int width, int cx, int cy);
