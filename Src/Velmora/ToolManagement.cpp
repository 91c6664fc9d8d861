/*
 * Sets up the shared tool objects from one table of ids, name keys and icon frames, and tears them
 * down again. Create clears the earlier state, loads the icon strip, makes the tools one by one
 * and registers them last; Free and IsTool work from that registered list. The tools are handed
 * pointers to frames in m_ImageList, so the strip has to stay loaded while they use their icons.
 */
#include "ToolManagement.h"

#include <algorithm>
#include <string>

#include "Application.h"
#include "PanelSprite.h"
#include "RenderWindowHooks.h"

CToolManagement g_Tools;

bool CToolManagement::Create() {
  Free();
  HookWriteLog(L"Create tools");
  const std::wstring strip = g_App.m_ImageRes.GetSkinPath(L"toolbar.png");
  m_ImageList.Free();
  if (!m_ImageList.Create(strip.c_str(), kIconWidth)) return false;
  HookWriteLog(L"Create tools - Image List OK");

  // Creation order, which is also the order of m_rgpTools.
  struct ENTRY {
    CTool* pTool;
    unsigned int nID;
    const wchar_t* pszNameKey;
    int nFrame;
    const wchar_t* pszLog;
  };
  const ENTRY table[kToolCount] = {
      {&m_PolygonSelTool, 1, L"toolPolygon", 0, L"Polygon"},
      {&m_ColorRangeTool, 4, L"toolRange", 3, L"ColorRange"},
      {&m_CropTool, 5, L"toolCrop", 12, L"Crop"},
      {&m_FreeCropTool, 6, L"toolFreeCrop", 13, L"Free Crop"},
      {&m_ShapeChangeTool, 7, L"toolShape", 8, L"Shape Change"},
      {&m_RepairTool, 8, L"toolRepair", 9, L"Repair"},
      {&m_RedeyeTool, 9, L"toolRedeye", 10, L"Redeye"},
      {&m_MoveTool, 10, L"toolMove", 14, L"Move"},
      {&m_TransTool, 11, L"toolTrans", 15, L"Transform"},
      {&m_TextTool, 12, L"toolText", 16, L"Text"},
      {&m_FreeSelTool, 13, L"toolFreeSel", 4, L"Free select"},
      {&m_RectSelTool, 2, L"toolRectSel", 1, L"Rect sel"},
      {&m_RoundSelTool, 15, L"toolRoundSel", 2, L"Round"},
      {&m_FreePaintTool, 16, L"toolFreePaint", 7, L"Free Paint"},
      {&m_CameraTool, 17, L"toolCamera", 6, L"Camera"},
  };
  // Row order decides where a short strip stops the run: with 10 frames, Polygon (0) and
  // ColorRange (3) get icons, then Crop asks for frame 12 and gets null.
  for (const ENTRY& entry : table) {
    // A strip with too few frames gives the tool no icon, which its Create refuses.
    CTarnholtImage8* icon = entry.nFrame < m_ImageList.Size() ? m_ImageList[entry.nFrame] : nullptr;
    if (!entry.pTool->Create(entry.nID, icon, Str(entry.pszNameKey))) return false;
    // Logged after each success, so a tool that failed is the table row after the last one logged.
    HookWriteLog((std::wstring(L"Create tools - ") + entry.pszLog + L" OK").c_str());
  }
  for (const ENTRY& entry : table) m_rgpTools.push_back(entry.pTool);
  return true;
}

void CToolManagement::Free() {
  for (CTool* tool : m_rgpTools) {
    if (tool->m_pPanel) tool->m_pPanel->Free(true);
  }
  // Its font thread, list and menus.
  m_TextTool.Free();
  m_rgpTools.clear();
}

bool CToolManagement::IsTool(const CPreviewObject* p) const {
  // Compares addresses only; the object behind p is not read.
  return p && std::find(m_rgpTools.begin(), m_rgpTools.end(), p) != m_rgpTools.end();
}
