// Help in the running program on a real display: the title bar's Help button and the program
// menu's Help item each start the desktop's opener on the manual beside the program, the path
// (with its spaces) as the opener's one argument; when no program takes the manual, a box says
// where it is. The opener here is a script on PATH that writes down the arguments it was given.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandIDs.h"
#include "DialogSprite.h"
#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {

class HelpTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    const std::string bin = m_root + "/bin";
    fs::create_directories(bin);
    m_record = m_root + "/opened.txt";
    // Exits as xdg-open does when no program takes the file, once the test asks for it.
    m_noViewer = m_root + "/no-viewer";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << m_record
                                     << "'\n[ -e '" << m_noViewer << "' ] && exit 3\nexit 0\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + m_path).c_str(), 1);
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_asked.push_back(text);
      return CDialogSprite::kIdOK;
    };
  }
  void TearDown() override {
    setenv("PATH", m_path.c_str(), 1);
    StartUpTest::TearDown();
  }
  // What the opener was given so far, one argument a line.
  std::string Opened() const {
    std::ifstream in(m_record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Click(Point logical) {
    if (!RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, logical))) return false;
    Pause(std::chrono::milliseconds(300));
    return RunTool("xdotool click 1");
  }
  std::string m_record, m_path, m_noViewer;
  std::vector<std::wstring> m_asked;
};

TEST_F(HelpTest, TheHelpButtonAndTheHelpItemOpenTheManualWithTheDesktopsOpener) {
  ASSERT_TRUE(Start(10, m_program + "/samples/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_TRUE(TakeKeyboard("Velmora help"));
  UseProgramCopy();
  const std::string manual = std::string(wxString(g_Data.m_szProgramFolder).utf8_str()) + "/Velmora 8_User_Manual .pdf";
  ASSERT_TRUE(fs::exists(manual));

  const Rect help = m_pWnd->m_btnHelp.ClientToTop(Rect(Point(0, 0), m_pWnd->m_btnHelp.m_rectInParent.GetSize()));
  ASSERT_TRUE(Click(Point(help.x + help.width / 2, help.y + help.height / 2)));
  ASSERT_TRUE(Pump([&] { return !Opened().empty(); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(Opened(), manual + "\n");

  // The program menu of the adjustment column: its Help item, the first of the submenu.
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSAdjustPage& adjust = pages[0]->m_AdjustPage;
  const Rect button = adjust.m_Panel.ClientToTop(adjust.m_Panel.GetItem(CSAdjustPage::kMainMenuButton)->rect);
  ASSERT_TRUE(Click(Point(button.x + button.width / 2, button.y + button.height / 2)));
  CSMenu& menu = adjust.m_EditMenu;
  ASSERT_TRUE(Pump([&] { return !m_pWnd->GetPopups().empty() && m_pWnd->GetPopups().back() == &menu; }));
  Pause(std::chrono::milliseconds(500));
  const Point programItem = menu.ClientToTop(Point(menu.m_rcShow.x + 30, menu.GetItemPos(2) + 10));
  CSMenu& program = adjust.m_SubMenus[CSAdjustPage::kProgramSub];
  for (const int dx : {0, 4}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, programItem + Point(dx, 0))));
    Pause(std::chrono::milliseconds(400));
  }
  ASSERT_EQ(menu.m_pSubMenu, &program);
  Pause(std::chrono::milliseconds(400));
  ASSERT_EQ(program.GetItem(0)->nID, cmd::kHelp);
  const Point helpItem = program.ClientToTop(Point(program.m_rcShow.x + 30, program.GetItemPos(0) + 10));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, helpItem + Point(-4, 0))));
  ASSERT_TRUE(Click(helpItem));
  ASSERT_TRUE(Pump([&] { return Opened() == manual + "\n" + manual + "\n"; }, std::chrono::milliseconds(5000)))
      << Opened();
  EXPECT_TRUE(m_asked.empty());
}

// With no program for PDF files the opener exits with a failure: a box names the manual's path,
// in every skin, also when the skin's table lacks the text (the default table's is read).
class HelpSkinTest : public HelpTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(HelpSkinTest, WithNoViewerForTheManualABoxSaysWhereItIs) {
  const auto [skin, dropKey] = GetParam();
  ASSERT_TRUE(g_Data.WriteProfileString("Program", "Skin", skin, true));
  if (dropKey) {
    const std::string table = m_program + "/basic." + skin + "/resource.txt";
    std::ifstream in(table);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("\"manualnoviewer\"=", 0) != 0) kept += line + "\n";
    }
    in.close();
    std::ofstream(table) << kept;
  }
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_TRUE(TakeKeyboard("Velmora no viewer"));
  UseProgramCopy();
  const std::string manual = std::string(wxString(g_Data.m_szProgramFolder).utf8_str()) + "/Velmora 8_User_Manual .pdf";
  std::ofstream(m_noViewer) << "";
  const Rect help = m_pWnd->m_btnHelp.ClientToTop(Rect(Point(0, 0), m_pWnd->m_btnHelp.m_rectInParent.GetSize()));
  ASSERT_TRUE(Click(Point(help.x + help.width / 2, help.y + help.height / 2)));
  ASSERT_TRUE(Pump([&] { return !m_asked.empty(); }, std::chrono::milliseconds(5000))) << "nothing said";
  EXPECT_EQ(Opened(), manual + "\n");
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_NE(m_asked[0].find(Utf8ToWide(manual)), std::wstring::npos) << WideToUtf8(m_asked[0]);
}

INSTANTIATE_TEST_SUITE_P(Skins, HelpSkinTest,
                         ::testing::Values(std::make_pair("", false), std::make_pair("bright", false),
                                           std::make_pair("bright", true)),
                         [](const auto& info) {
                           return std::string(*info.param.first ? info.param.first : "default") +
                                  (info.param.second ? "WithoutTheText" : "");
                         });
}  // namespace
