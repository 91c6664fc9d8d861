// The edit field's copy and paste through the desktop clipboard of the X server the tests run
// against.
#include "EditSprite.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "Application.h"
#include "Clipboard.h"
#include "FakeRenderWindow.h"
#include "ToolkitClipboard.h"
#include "WideString.h"

namespace {
class EditClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    SetClipboardBackend(&ToolkitClipboard());
    ASSERT_TRUE(from.Create(nullptr, &wnd, 1, Rect(0, 0, 200, 24), 2, L"Zwölf Boxkämpfer"));
    ASSERT_TRUE(to.Create(nullptr, &wnd, 2, Rect(0, 30, 200, 24), 2, nullptr));
  }
  void TearDown() override {
    ToolkitClipboard().Clear();
    SetClipboardBackend(nullptr);
  }
  static void Ctrl(CEditSprite& edit, char letter) {
    KeyEvent e;
    e.keyCode = letter - 'A' + 1;
    e.modifiers.control = true;
    edit.OnChar(e);
  }

  CFakeRenderWindow wnd;
  CEditSprite from, to;
};

TEST_F(EditClipboardTest, CopyAndPasteGoThroughTheDesktopClipboard) {
  from.m_nSelStart = 6;
  from.m_nSelEnd = 16;
  Ctrl(from, 'C');
  {
    wxClipboardLocker lock;
    ASSERT_TRUE(!!lock);
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_EQ(data.GetText(), wxString(L"Boxkämpfer"));
  }
  Ctrl(to, 'V');
  EXPECT_EQ(std::wstring(to.GetString()), L"Boxkämpfer");

  // A text another program put there, with a line break the field leaves out.
  {
    wxClipboardLocker lock;
    ASSERT_TRUE(!!lock);
    ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(wxString(L"größer\nals"))));
  }
  ASSERT_TRUE(to.SetText(L"", false));
  Ctrl(to, 'V');
  EXPECT_EQ(std::wstring(to.GetString()), L"größerals");
}
}  // namespace
