#pragma once
// What the dialog tests share: the shipped skin and layouts loaded into g_App, a fake window
// whose modal loop runs the test's answer on every pass, layouts of the test's own written to
// a private program folder, and a way to click a dialog's controls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "Application.h"
#include "DialogSprite.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "TestPaths.h"
#include "WideString.h"

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    std::wcscpy(m_szShippedPath, g_App.m_szAppPath);
    m_SavedHooks = RenderWindowHooks();
    wnd.SetClientSizeCache(Size(1200, 800));
    g_App.m_ImageRes.m_rectDesktop = Rect(0, 0, 1920, 1080);
  }
  void TearDown() override {
    RenderWindowHooks() = m_SavedHooks;
    std::wcscpy(g_App.m_szAppPath, m_szShippedPath);
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
  }

  // Writes rc/NAME.xrc holding one dialog of that name, client size 300 x 200, with the
  // given objects, and has Create read layouts from there.
  void WriteLayout(const std::string& name, const std::string& objects) {
    if (m_Folder.empty()) {
      m_Folder = std::filesystem::temp_directory_path() / ("velmora-dialog-" + std::to_string(getpid()));
      std::filesystem::create_directories(m_Folder / "rc");
      const std::wstring path = Utf8ToWide((m_Folder.string() + "/"));
      std::wcscpy(g_App.m_szAppPath, path.c_str());
    }
    std::ofstream(m_Folder / "rc" / (name + ".xrc"))
        << "<?xml version=\"1.0\"?>\n<resource>\n<object class=\"wxDialog\" name=\"" << name
        << "\"><title>t</title><size>300,200</size>\n"
        << objects << "</object>\n</resource>\n";
  }
  static std::string Control(const std::string& cls, const std::string& name, const std::string& geometry,
                             const std::string& inner = "") {
    return "<object class=\"" + cls + "\" name=\"" + name + "\"><pos>" +
           geometry.substr(0, geometry.find(' ')) + "</pos><size>" + geometry.substr(geometry.find(' ') + 1) +
           "</size>" + inner + "</object>\n";
  }

  // A click on a dialog's control as its parent hears it.
  static void Press(CDialogSprite& dialog, unsigned int id) {
    dialog.SendMessage(SPM_BTNCLICKED, id, 0, nullptr);
  }
  static void Key(CMessageSprite& target, int code) {
    KeyEvent key;
    key.keyCode = code;
    target.OnKeyDown(key);
  }

  CFakeRenderWindow wnd;
  CFakeFrameClock clock{wnd};
  CRenderWindowHooks m_SavedHooks;
  std::filesystem::path m_Folder;
  wchar_t m_szShippedPath[1024] = {};
};
