#pragma once
// The registry of the editing tools: one object of each of the fifteen, made once at start-up
// and shared by every edit page, and the strip their icons are cut from. g_Tools is the one
// instance. User-interface thread.
#include <vector>

#include "CameraTool.h"
#include "ColorRangeTool.h"
#include "CropTool.h"
#include "FreeCropTool.h"
#include "FreePaintTool.h"
#include "FreeSelTool.h"
#include "ImageList.h"
#include "MoveTool.h"
#include "PolygonSelTool.h"
#include "RectSelTool.h"
#include "RedeyeTool.h"
#include "RepairTool.h"
#include "RoundSelTool.h"
#include "ShapeChangeTool.h"
#include "TextTool.h"
#include "TransTool.h"

class CToolManagement {
 public:
  // The frames of "toolbar.png" are this wide.
  static constexpr int kIconWidth = 24;
  static constexpr int kToolCount = 15;

  CToolManagement() { m_rgpTools.reserve(32); }
  ~CToolManagement() { Free(); }
  CToolManagement(const CToolManagement&) = delete;
  CToolManagement& operator=(const CToolManagement&) = delete;

  // Loads the tool strip from the skin folder and creates the tools in the registry's order,
  // logging each step. Stops with false at the first failure: a strip that cannot be read,
  // one with too few frames, a tool that cannot be made. m_rgpTools is filled only once all
  // fifteen were made.
  bool Create();
  // Frees every tool's options panel and empties the list; again at the end of the run.
  void Free();
  // Whether p is one of the registered tools; false for null.
  bool IsTool(const CPreviewObject* p) const;

  CPolygonSelTool m_PolygonSelTool;
  CColorRangeTool m_ColorRangeTool;
  CCropTool m_CropTool;
  CFreeCropTool m_FreeCropTool;
  CShapeChangeTool m_ShapeChangeTool;
  CRepairTool m_RepairTool;
  CRedeyeTool m_RedeyeTool;
  CMoveTool m_MoveTool;
  CTransTool m_TransTool;
  CTextTool m_TextTool;
  CFreeSelTool m_FreeSelTool;
  CRectSelTool m_RectSelTool;
  CRoundSelTool m_RoundSelTool;
  CFreePaintTool m_FreePaintTool;
  CCameraTool m_CameraTool;
  // The tools in the registry's order, once all were made.
  std::vector<CTool*> m_rgpTools;
  CTarnholtImageList m_ImageList;
};

extern CToolManagement g_Tools;
