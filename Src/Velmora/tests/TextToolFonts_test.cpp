// The text tool's fonts on a real edit page of the fake window: the faces skipped, the order
// and ids of the font menu, the check mark whatever the case, the font thread's list against
// fontconfig's own, the menu waited for while the thread runs, the cap, and a close during the
// enumeration, which ends the thread after the face in hand.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "GlobalData.h"
#include "TextTool.h"
#include "WideString.h"
#include "support/ToolHarness.h"

namespace {
using namespace std::chrono_literals;

class TextToolFontsTest : public ToolHarness {
 protected:
  CTextTool& tool = g_Tools.m_TextTool;

  void SetUp() override {
    ToolHarness::SetUp();
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(200, 100));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(0, 0, 0, 65535));
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"base", -1), 0);
    FitView();
  }
  void TearDown() override {
    ToolHarness::TearDown();
    tool.m_bListFonts = false;
    tool.m_fnNextFace = nullptr;
  }
  // The tools made again with the font thread on faces from next (null: fontconfig's).
  void StartThread(std::function<bool(std::wstring*)> next) {
    // Threads need the library started, which a headless test program does not do itself.
    static const bool s_bStarted = wxAppConsole::GetInstance() || wxInitialize();
    ASSERT_TRUE(s_bStarted);
    g_Tools.Free();
    tool.m_bListFonts = true;
    tool.m_fnNextFace = std::move(next);
    ASSERT_TRUE(g_Tools.Create());
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& f : tool.m_rgpFonts) names.push_back(f->szFaceName);
    return names;
  }
  // The text tool with a new text layer in the face given.
  void EditText(const wchar_t* face) {
    g_Data.WriteProfileString(L"TextTool", L"Font", face, true);
    view->SelectTool(&tool);
    Press(tool.LogicToScreen({20, 20}));
    Release(tool.LogicToScreen({20, 20}));
    ASSERT_TRUE(tool.m_pTextSet);
  }
  void ClickFontItem() {
    tool.ProcessMessage(
        wxSharedPtr<SPRITE_MES>(new SPRITE_MES{&tool.m_Panel, nullptr, SPM_PANEL_ITEM_CLICKED, CTextTool::ID_FONT, 0, 0}));
  }
  bool MenuShown() const {
    return std::find(wnd.GetPopups().begin(), wnd.GetPopups().end(), &tool.m_menuFont) != wnd.GetPopups().end();
  }
  void HideMenu() {
    tool.m_menuFont.HideMenu();
    wnd.RemovePopup(&tool.m_menuFont);
  }
  bool ThreadGone() {
    wxMutexLocker lock(tool.m_mutex);
    return !tool.m_pThread && !tool.m_pEndedThread;
  }
};

// The cases where the font thread runs beside the interface, which the thread checker runs.
class TextToolFontsThreads : public TextToolFontsTest {};

// Faces from a list, each after a pause.
std::function<bool(std::wstring*)> SlowFaces(std::vector<std::wstring> faces, std::chrono::milliseconds pause) {
  auto at = std::make_shared<size_t>(0);
  return [faces = std::move(faces), pause, at](std::wstring* face) {
    if (*at >= faces.size()) return false;
    std::this_thread::sleep_for(pause);
    *face = faces[(*at)++];
    return true;
  };
}

TEST_F(TextToolFontsTest, SkipsHiddenAndVerticalFacesAndNumbersTheMenuInCodePointOrder) {
  const struct {
    const wchar_t* face;
    bool added;
  } cases[] = {{L"Zeta", true},         {L"@Vertical", false}, {L".Hidden", false},
               {L"", false},            {L"apple", true},      {L"DejaVu Sans", true},
               {L"\u00dfeta", true},    {L"Liberation Serif", true}};
  for (const auto& c : cases) EXPECT_EQ(tool.AddFont(c.face), c.added) << WideToUtf8(c.face);
  ASSERT_TRUE(tool.SortFont());
  const std::vector<std::wstring> sorted = {L"DejaVu Sans", L"Liberation Serif", L"Zeta", L"apple", L"\u00dfeta"};
  EXPECT_EQ(Names(), sorted);
  tool.PrepareFontMenu();
  ASSERT_EQ(tool.m_menuFont.GetItemCount(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const SPRITE_MENU_ITEM* item = tool.m_menuFont.GetItem(int(i));
    EXPECT_EQ(item->nID, CTextTool::kFontCommandBegin + i);
    EXPECT_EQ(std::wstring(item->szText), sorted[i]);
    // The sample is black ink with its coverage as alpha, 16 to 20 rows high.
    const CTarnholtImage8& preview = tool.m_rgpFonts[i]->preview;
    EXPECT_GE(preview.m_nWidth, 16u);
    EXPECT_GE(preview.m_nHeight, 16u);
    EXPECT_LE(preview.m_nHeight, 20u);
    EXPECT_TRUE(std::all_of(preview.m_pBuffer, preview.m_pBuffer + preview.m_nTotalPixel,
                            [](CPixel8 p) { return p.r == 0 && p.g == 0 && p.b == 0; }));
    EXPECT_TRUE(std::any_of(preview.m_pBuffer, preview.m_pBuffer + preview.m_nTotalPixel,
                            [](CPixel8 p) { return p.a > 128; }));
  }
  EXPECT_FALSE(CTextTool().SortFont());

  // The current face is checked whatever its case; a font command takes its entry's face.
  EditText(L"dejavu SANS");
  ClickFontItem();
  ASSERT_TRUE(MenuShown());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(tool.m_menuFont.GetItem(int(i))->bChecked, i == 0) << i;
  HideMenu();
  tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(
      new SPRITE_MES{nullptr, nullptr, SPM_MENU_COMMAND, CTextTool::kFontCommandBegin + 1, 0, 0}));
  EXPECT_EQ(std::wstring(tool.m_pTextSet->szFaceName), L"Liberation Serif");
  EXPECT_EQ(tool.m_Font.strFace, L"Liberation Serif");
  tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(
      new SPRITE_MES{nullptr, nullptr, SPM_MENU_COMMAND, CTextTool::kFontCommandBegin + 7, 0, 0}));
  EXPECT_EQ(std::wstring(tool.m_pTextSet->szFaceName), L"Liberation Serif");
}

TEST_F(TextToolFontsTest, TheThreadListsFontconfigsFamiliesLessTheSkippedOnes) {
  StartThread(nullptr);
  tool.WaitEnumFonts();
  EXPECT_TRUE(ThreadGone());
  // fontconfig's own listing, each family by its first name.
  std::set<std::wstring> families;
  FILE* list = popen("fc-list : family", "r");
  ASSERT_TRUE(list);
  char line[1024];
  while (std::fgets(line, sizeof line, list)) {
    std::string name(line);
    name = name.substr(0, name.find_first_of(",\n"));
    if (!name.empty() && name[0] != '@' && name[0] != '.') families.insert(Utf8ToWide(name));
  }
  pclose(list);
  ASSERT_FALSE(families.empty());
  const std::vector<std::wstring> want(families.begin(), families.end());  // code-point order
  EXPECT_EQ(Names(), want);
  EXPECT_EQ(tool.m_menuFont.GetItemCount(), want.size());
  EXPECT_TRUE(tool.m_menuFont.IsPrepared());
}

TEST_F(TextToolFontsThreads, TheFontItemWaitsForTheThreadAndThenShowsTheMenu) {
  StartThread(SlowFaces({L"Zeta", L"Alpha", L"DejaVu Sans", L"Mono", L"Beta"}, 30ms));
  EditText(L"DejaVu Sans");
  ClickFontItem();
  EXPECT_TRUE(ThreadGone());
  ASSERT_TRUE(MenuShown());
  ASSERT_EQ(tool.m_menuFont.GetItemCount(), 5u);
  EXPECT_EQ(std::wstring(tool.m_menuFont.GetItem(0)->szText), L"Alpha");
  EXPECT_TRUE(tool.m_menuFont.GetItem(2)->bChecked);
  HideMenu();
}

TEST_F(TextToolFontsTest, AtMostAThousandFacesGetEntries) {
  std::vector<std::wstring> faces;
  for (int i = 0; i < 1005; ++i) faces.push_back(L"Face " + std::to_wstring(10000 + i));
  StartThread(SlowFaces(faces, 0ms));
  tool.WaitEnumFonts();
  ASSERT_EQ(tool.m_rgpFonts.size(), 1000u);
  ASSERT_EQ(tool.m_menuFont.GetItemCount(), 1000u);
  EXPECT_EQ(tool.m_menuFont.GetItem(999)->nID, CTextTool::kFontCommandEnd - 1);
}

// The close comes while the third face is in hand: the window's (the fake's) or the tools' own
// free. Either ends the thread once that face is done, without sorting or building the menu.
TEST_F(TextToolFontsThreads, ClosingDuringTheEnumerationEndsTheThreadAfterTheFaceInHand) {
  for (bool byWindow : {true, false}) {
    SCOPED_TRACE(byWindow ? "window" : "tools");
    std::atomic<int> handed{0}, afterStop{0};
    std::atomic<bool> inHand{false};
    StartThread([&](std::wstring* face) {
      if (wxThread::This()->TestDestroy()) ++afterStop;
      *face = L"Face " + std::to_wstring(++handed);
      if (handed == 3) {
        inHand = true;
        for (int i = 0; i < 10000 && !wxThread::This()->TestDestroy(); ++i) std::this_thread::sleep_for(1ms);
      }
      return handed < 100;
    });
    for (int i = 0; i < 10000 && !inHand; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inHand);
    if (byWindow) {
      wnd.EndRegisteredThreads();
    } else {
      g_Tools.Free();
    }
    EXPECT_TRUE(ThreadGone());
    EXPECT_EQ(afterStop, 0);
    EXPECT_EQ(handed, 3);
    if (byWindow) {
      // The face in hand was rendered, nothing after it.
      EXPECT_EQ(tool.m_rgpFonts.size(), 3u);
      EXPECT_FALSE(tool.m_menuFont.IsPrepared());
      g_Tools.Free();
    }
  }
}

}  // namespace
