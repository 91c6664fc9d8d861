#pragma once
// What the mask tools ask of the mask pages and their settings panels, until those exist: each
// stand-in is called with the view's m_pPage where the page's own call belongs. All are empty
// by default, so a tool also works in a view without a page. User-interface thread.
#include <functional>

class CMaskPage;

// Posts a message to the page, without a sender (the page's PostMessage).
std::function<void(CMaskPage*, unsigned int nMsg, unsigned long long wParam, long long lParam)>& MaskPagePostStandIn();
// The show mode the chroma-key settings panel saved when its picker was chosen; negative when
// there is none (the view keeps its mode then).
std::function<int(CMaskPage*)>& ChromaKeySavedShowModeStandIn();
// The keep/drop settings panel's UpdateInterface.
std::function<void(CMaskPage*)>& KeepDropPanelUpdateStandIn();
// The keep/drop page's OnMatting(bAuto).
std::function<void(CMaskPage*, bool bAuto)>& KeepDropMattingStandIn();
