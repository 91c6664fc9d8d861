#include "BasicImageResource.h"

#include "BlendTable.h"
#include "TextContext.h"

CBasicImageResource::CBasicImageResource() {
  // The primitives blend through the window's tables; a resource used before any window
  // exists builds them itself.
  if (!g_pFwdBlendTab || !g_pBkBlendTab) PrepareBlendingTable();
}

CBasicImageResource::~CBasicImageResource() = default;
