#pragma once
// The tool page in the right-hand frames, in its first, minimal form: it activates a tool on
// its page's edit view. The tool buttons come later.
#include "STabFrame.h"
#include "Tool.h"

class CSEditView;

class CSToolPage : public CSTabPage {
 public:
  CSToolPage() : CSTabPage(L"") {}

  // Leaves the installed tool and enters tool (null: none). An installed object that is
  // InDisable refuses to be left unless bForce: swapping out and closing the page must not
  // leave a tool on a freed document. A tool whose OnEnterTool refuses is left at once.
  void SelectTool(CTool* tool, bool bForce = false);

  CSEditView* m_pView = nullptr;  // set by the page before creation
};
