// The Windows main window's own steps: the question before a very large image and the manual.
#include <gtest/gtest.h>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "TestPaths.h"
#include "WindowsBrenvikDlg.h"
#include "WindowsGlobalData.h"

using namespace win;

// Exercises the main window's steps that need no real window: AskBeforeOpening for a large image,
// and the help command's way from OnCommand through OnHelpInfo to the opened manual. The message
// box hook is replaced by one that records each box and returns m_answer, so a test sets the
// answer before the call and reads m_boxes after it. SetUp loads the text table from which Str
// takes the expected texts. TearDown puts back the hooks and the language, which are shared by the
// whole process.
class WindowsBrenvikDlgTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    // The shipped texts are all these steps show.
    g_App.m_StringTab.Clear();
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(ProgramDir() + "/basic/resource.txt"));
    g_App.m_StringTab.Sort();
    WindowsPlatformTest::SetUp();
    // The whole set of hooks is kept before one is replaced: the new lambda captures this fixture
    // and must not stay behind once the fixture is gone.
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
      m_boxes.push_back({text, icon, buttons});
      return m_answer;
    };
    std::wcscpy(win::g_Data.m_szProgramFolder, L"/opt/Velmora/");
    m_savedLanguage = win::g_Data.m_Localize.m_strLanguage;
  }
  void TearDown() override {
    RenderWindowHooks() = m_SavedHooks;
    win::g_Data.m_Localize.m_strLanguage = m_savedLanguage;
    WindowsPlatformTest::TearDown();
  }
  struct Box {
    std::wstring text;
    MessageIcon icon;
    MessageButtons buttons;
    bool operator==(const Box&) const = default;
  };
  CRenderWindowHooks m_SavedHooks;
  std::vector<Box> m_boxes;
  int m_answer = CDialogSprite::kIdYes;
  wxString m_savedLanguage;
};

TEST_F(WindowsBrenvikDlgTest, AnImageAboveThirtyMillionPixelsIsAskedAbout) {
  const std::wstring question = Str(L"memlimit32");
  // 6000 x 5000 is exactly 30,000,000 and is not asked about, so it opens even though the prepared
  // answer is No; 6000 x 5001 is 30,006,000 and is. 50000 x 50000 is 2,500,000,000, which a signed
  // 32-bit product would turn negative and so put below the limit.
  struct Case {
    int width, height, answer;
    bool asked, opens;
  } cases[] = {
      {6000, 5000, CDialogSprite::kIdNo, false, true},
      {6000, 5001, CDialogSprite::kIdYes, true, true},
      {6000, 5001, CDialogSprite::kIdNo, true, false},
      // Past 2^31 pixels the product is no smaller for it.
      {50000, 50000, CDialogSprite::kIdNo, true, false},
  };
  for (const Case& c : cases) {
    m_boxes.clear();
    m_answer = c.answer;
    CBVDoc doc;
    // Only the size is set and no picture is loaded, so the decision rests on width and height
    // alone.
    doc.m_sizeCavas = Size(c.width, c.height);
    EXPECT_EQ(CBrenvikDlg::AskBeforeOpening(doc), c.opens) << c.width << "x" << c.height;
    const std::vector<Box> asked = {{question, MessageIcon::Question, MessageButtons::YesNo}};
    EXPECT_EQ(m_boxes, c.asked ? asked : std::vector<Box>()) << c.width << "x" << c.height;
  }
}

TEST_F(WindowsBrenvikDlgTest, TheManualIsNamedByLanguage) {
  // An empty language and English in any letter case give the plain name; another language goes in
  // before the extension, spelled as it was given.
  struct Case {
    const char* language;
    const char* manual;
  } cases[] = {
      {"", "/opt/Velmora/Velmora.pdf"},
      {"english", "/opt/Velmora/Velmora.pdf"},
      {"ENGLISH", "/opt/Velmora/Velmora.pdf"},
      {"Deutsch", "/opt/Velmora/Velmora.Deutsch.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ManualPath(c.language, "/opt/Velmora/"), c.manual) << c.language;

  win::g_Data.m_Localize.m_strLanguage = "Deutsch";
  CBrenvikDlg dlg;
  // The button and the command both lead to the manual, hence the same path twice in m_opened; an
  // id the dialog does not handle returns false and opens nothing.
  EXPECT_TRUE(dlg.OnCommand(CBrenvikDlg::kHelpButtonID));
  EXPECT_TRUE(dlg.OnCommand(CBrenvikDlg::kHelpCommand));
  EXPECT_FALSE(dlg.OnCommand(5100));
  EXPECT_EQ(m_opened, (std::vector<std::string>{"/opt/Velmora/Velmora.Deutsch.pdf", "/opt/Velmora/Velmora.Deutsch.pdf"}));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(WindowsBrenvikDlgTest, AFailedOpenIsToldAndTheProgramGoesOn) {
  // 31 is the shell's code for a file type with no program to open it, so it gets the text about a
  // PDF reader. The other failures quote the number, and 0 counts as a failure too.
  struct Case {
    int result;
    std::wstring text;
  } cases[] = {
      {31, Str(L"PDFreader")},
      {2, L"ShellExecute returns error: 2"},
      {0, L"ShellExecute returns error: 0"},
  };
  CBrenvikDlg dlg;
  for (const Case& c : cases) {
    m_boxes.clear();
    m_shellResult = c.result;
    dlg.OnHelpInfo();
    EXPECT_EQ(m_boxes, (std::vector<Box>{{c.text, MessageIcon::Notice, MessageButtons::Ok}})) << c.result;
  }
  // The same dialog has just failed three times, so a quiet open here shows that a failure leaves
  // nothing behind in it.
  m_boxes.clear();
  m_shellResult = 32;
  dlg.OnHelpInfo();
  EXPECT_TRUE(m_boxes.empty());
}
