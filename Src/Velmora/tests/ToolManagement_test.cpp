// The registry: the fifteen tools in order with their ids, names and icons, the log it writes,
// and a creation that stops at the first failure with no tool registered.
#include "ToolManagement.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/ToolHarness.h"

namespace {

// Creation order: the tool, its id, its name key, its frame of the strip, its log line.
struct ROW {
  CTool* tool;
  unsigned int id;
  const wchar_t* key;
  int frame;
  const wchar_t* log;
};
std::vector<ROW> Table() {
  CToolManagement& t = g_Tools;
  return {
      {&t.m_PolygonSelTool, 1, L"toolPolygon", 0, L"Create tools - Polygon OK"},
      {&t.m_ColorRangeTool, 4, L"toolRange", 3, L"Create tools - ColorRange OK"},
      {&t.m_CropTool, 5, L"toolCrop", 12, L"Create tools - Crop OK"},
      {&t.m_FreeCropTool, 6, L"toolFreeCrop", 13, L"Create tools - Free Crop OK"},
      {&t.m_ShapeChangeTool, 7, L"toolShape", 8, L"Create tools - Shape Change OK"},
      {&t.m_RepairTool, 8, L"toolRepair", 9, L"Create tools - Repair OK"},
      {&t.m_RedeyeTool, 9, L"toolRedeye", 10, L"Create tools - Redeye OK"},
      {&t.m_MoveTool, 10, L"toolMove", 14, L"Create tools - Move OK"},
      {&t.m_TransTool, 11, L"toolTrans", 15, L"Create tools - Transform OK"},
      {&t.m_TextTool, 12, L"toolText", 16, L"Create tools - Text OK"},
      {&t.m_FreeSelTool, 13, L"toolFreeSel", 4, L"Create tools - Free select OK"},
      {&t.m_RectSelTool, 2, L"toolRectSel", 1, L"Create tools - Rect sel OK"},
      {&t.m_RoundSelTool, 15, L"toolRoundSel", 2, L"Create tools - Round OK"},
      {&t.m_FreePaintTool, 16, L"toolFreePaint", 7, L"Create tools - Free Paint OK"},
      {&t.m_CameraTool, 17, L"toolCamera", 6, L"Create tools - Camera OK"},
  };
}

class ToolManagementTest : public ToolHarness {
 protected:
  // Points the skin folder at a folder of the test's own, holding a tool strip of the given
  // number of 24-pixel frames, or none for a negative count.
  void UseStrip(int frames) {
    folder = std::filesystem::path(::testing::TempDir()) / ("toolstrip" + std::to_string(frames));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The tools' own skin pictures come along; only the strip is the test's.
    if (skin.empty()) skin = WideToUtf8(g_App.m_Skin.m_szSkinPath);
    for (const auto& entry : std::filesystem::directory_iterator(skin)) {
      if (entry.path().filename() != "toolbar.png") std::filesystem::copy(entry.path(), folder / entry.path().filename());
    }
    if (frames >= 0) {
      CTarnholtImage8 strip;
      ASSERT_TRUE(strip.Create(uint32_t(24 * frames + 10), 24));
      std::fill_n(strip.m_pBuffer, strip.m_nTotalPixel, CPixel8(200, 100, 50, 255));
      ASSERT_TRUE(strip.SaveToFile(Utf8ToWide((folder / "toolbar.png").string()).c_str(), false));
    }
    const std::wstring path = Utf8ToWide(folder.string()) + L"/";
    ASSERT_LT(path.size(), std::size(g_App.m_Skin.m_szSkinPath));
    std::wcscpy(g_App.m_Skin.m_szSkinPath, path.c_str());
    hooks.m_rgLog.clear();
  }
  void TearDown() override {
    ToolHarness::TearDown();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::string skin;  // the shipped skin folder
};

TEST_F(ToolManagementTest, CreatesTheFifteenToolsInOrderWithTheirIdsNamesAndIcons) {
  // SetUp created them from the shipped strip.
  const std::vector<ROW> table = Table();
  ASSERT_EQ(g_Tools.m_rgpTools.size(), table.size());
  ASSERT_GE(g_Tools.m_ImageList.Size(), 17);
  std::vector<std::wstring> log = {L"Create tools", L"Create tools - Image List OK"};
  for (size_t i = 0; i < table.size(); ++i) {
    const ROW& row = table[i];
    SCOPED_TRACE(row.key);
    EXPECT_EQ(g_Tools.m_rgpTools[i], row.tool);
    EXPECT_EQ(row.tool->m_nID, row.id);
    EXPECT_EQ(row.tool->m_pIcon, g_Tools.m_ImageList[row.frame]);
    EXPECT_EQ(row.tool->m_pIcon->m_nWidth, 24u);
    EXPECT_STREQ(row.tool->m_szName, Str(row.key));
    EXPECT_NE(row.tool->m_szName[0], 0);
    EXPECT_TRUE(g_Tools.IsTool(row.tool));
    // The text tool logs its own creation first.
    if (row.tool == &g_Tools.m_TextTool) log.push_back(L"Create Text Tool - OK");
    log.push_back(row.log);
  }
  EXPECT_EQ(hooks.m_rgLog, log);
}

TEST_F(ToolManagementTest, IsToolKnowsOnlyTheRegisteredTools) {
  CTool foreign;
  CPreviewObject plain;
  EXPECT_FALSE(g_Tools.IsTool(nullptr));
  EXPECT_FALSE(g_Tools.IsTool(&foreign));
  EXPECT_FALSE(g_Tools.IsTool(&plain));
  g_Tools.Free();
  EXPECT_TRUE(g_Tools.m_rgpTools.empty());
  EXPECT_FALSE(g_Tools.IsTool(&g_Tools.m_CropTool));
  g_Tools.Free();
}

TEST_F(ToolManagementTest, AStripWithTooFewFramesStopsAtTheFirstToolWithoutAnIcon) {
  // frames in the strip -> the tools created before the one that fails
  const std::pair<int, size_t> cases[] = {{1, 1}, {4, 2}, {13, 3}, {14, 7}, {15, 8}, {16, 9}};
  const std::vector<ROW> table = Table();
  for (const auto& [frames, made] : cases) {
    SCOPED_TRACE(frames);
    UseStrip(frames);
    EXPECT_FALSE(g_Tools.Create());
    EXPECT_TRUE(g_Tools.m_rgpTools.empty());
    EXPECT_FALSE(g_Tools.IsTool(table[0].tool));
    std::vector<std::wstring> log = {L"Create tools", L"Create tools - Image List OK"};
    for (size_t i = 0; i < made; ++i) log.push_back(table[i].log);
    EXPECT_EQ(hooks.m_rgLog, log);
  }
  UseStrip(17);
  EXPECT_TRUE(g_Tools.Create());
  EXPECT_EQ(g_Tools.m_rgpTools.size(), 15u);
}

TEST_F(ToolManagementTest, AMissingStripMakesNoTool) {
  UseStrip(-1);
  EXPECT_FALSE(g_Tools.Create());
  EXPECT_TRUE(g_Tools.m_rgpTools.empty());
  EXPECT_EQ(hooks.m_rgLog, std::vector<std::wstring>{L"Create tools"});
}

}  // namespace
