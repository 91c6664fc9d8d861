#pragma once
// The fixture every tool test starts from: the shipped resources in g_App, the tools of
// g_Tools created (their panels are real sprites of the fake window), a fake edit view on the
// fake window with the keyboard focus, and the window's hooks recording log lines and message
// boxes. Input goes in as the toolkit would send it, through the window: mouse points are tool
// points (relative to the view's show rectangle), which the helpers turn into window
// coordinates, so captures, the key state (Space, Shift, Control) and focus all take their
// real paths. Cursors asked for are in wnd.CursorKinds(), pop-ups in wnd.GetPopups(), posted
// messages in wnd.Posted() until Deliver() hands them on.
//
//   class CropToolTest : public ToolHarness {};
//   TEST_F(CropToolTest, DragDrawsTheBox) {
//     view.SelectTool(&g_Tools.m_CropTool);
//     Press({10, 10}); Move({60, 40}); Release({60, 40});
//     EXPECT_EQ(view.m_History.m_rgBackups.size(), 0u);
//   }
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "Application.h"
#include "FakeEditView.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "ToolManagement.h"
#include "WideString.h"

// Installs log and message-box hooks that record, for as long as it lives.
class CHookRecorder {
 public:
  struct MESSAGE_BOX {
    std::wstring text;
    int icon = 0;
    int buttons = 0;
  };

  CHookRecorder() : m_Saved(RenderWindowHooks()) {
    RenderWindowHooks().WriteLog = [this](const wchar_t* line) { m_rgLog.emplace_back(line ? line : L""); };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, int icon, int buttons, bool) {
      m_rgBoxes.push_back({text, icon, buttons});
      if (m_rgAnswers.empty()) return 5100;
      const int answer = m_rgAnswers.front();
      m_rgAnswers.pop_front();
      return answer;
    };
  }
  ~CHookRecorder() { RenderWindowHooks() = m_Saved; }
  CHookRecorder(const CHookRecorder&) = delete;
  CHookRecorder& operator=(const CHookRecorder&) = delete;

  std::vector<std::wstring> m_rgLog;
  std::vector<MESSAGE_BOX> m_rgBoxes;
  // The buttons the next boxes answer with, in order; then OK (5100).
  std::deque<int> m_rgAnswers;

 private:
  CRenderWindowHooks m_Saved;
};

// Makes a test's own tool a registered one (IsTool true) for as long as it lives, so that the
// view shows its panel and hands it messages.
class CRegisteredTool {
 public:
  explicit CRegisteredTool(CTool* tool) : m_pTool(tool) { g_Tools.m_rgpTools.push_back(tool); }
  ~CRegisteredTool() { std::erase(g_Tools.m_rgpTools, m_pTool); }
  CRegisteredTool(const CRegisteredTool&) = delete;
  CRegisteredTool& operator=(const CRegisteredTool&) = delete;

 private:
  CTool* m_pTool;
};

class ToolHarness : public ::testing::Test {
 protected:
  static constexpr Rect kViewRect{0, 0, 800, 600};
  static constexpr Rect kShowRect{50, 60, 640, 480};

  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()));
    ASSERT_TRUE(g_Tools.Create());
    wnd.ActivateWindow(true);
    ASSERT_TRUE(view.Create(&wnd, kViewRect, kShowRect));
    // The pointer finds top-level sprites through the z-order list, which frames keep.
    wnd.SortChildByZOrder();
    wnd.Focus(&view, false);
  }
  // Closing the page drops the tool; the tools' panels go with the window.
  void TearDown() override {
    view.SelectTool(nullptr);
    g_Tools.Free();
  }

  // ---- Mouse, at tool points.
  Point WindowPoint(Point tool) const { return tool + view.GetRectShow().GetTopLeft() + kViewRect.GetTopLeft(); }
  MouseEvent Event(Point tool) const {
    MouseEvent e;
    e.position = WindowPoint(tool);
    e.leftDown = m_bLeft;
    e.rightDown = m_bRight;
    e.modifiers = m_Modifiers;
    return e;
  }
  void Press(Point tool) { Button(true, true, tool); }
  void Release(Point tool) { Button(true, false, tool); }
  void RightPress(Point tool) { Button(false, true, tool); }
  void RightRelease(Point tool) { Button(false, false, tool); }
  // A press comes after the pointer moved there.
  void Button(bool left, bool down, Point tool) {
    if (down) Move(tool);
    (left ? m_bLeft : m_bRight) = down;
    MouseEvent e = Event(tool);
    if (left) {
      down ? wnd.OnLButtonDown(e) : wnd.OnLButtonUp(e);
    } else {
      down ? wnd.OnRButtonDown(e) : wnd.OnRButtonUp(e);
    }
  }
  void DoubleClick(Point tool) {
    MouseEvent e = Event(tool);
    e.leftDown = true;
    wnd.OnLButtonDblClk(e);
  }
  // The pointer moves there (with the buttons as pressed); the cursor is asked for first, as
  // the toolkit does.
  void Move(Point tool) {
    wnd.m_ptPointer = WindowPoint(tool);
    wnd.OnSetCursor();
    MouseEvent e = Event(tool);
    wnd.OnMouseMove(e);
  }

  // ---- Keys. Each event gets its own time, so the window's repeat filter lets it through.
  void KeyDown(int code) {
    KeyEvent e = Key(code);
    SetModifier(code, true);
    wnd.OnKeyDown(e);
  }
  void KeyUp(int code) {
    KeyEvent e = Key(code);
    SetModifier(code, false);
    wnd.OnKeyUp(e);
  }
  // A typed character, as the toolkit's character event.
  void Type(wchar_t ch) {
    KeyEvent e = Key(int(ch));
    e.unicodeKey = ch;
    wnd.OnChar(e);
  }
  KeyEvent Key(int code) {
    KeyEvent e;
    e.keyCode = code;
    e.modifiers = m_Modifiers;
    e.timestamp = m_nKeyTime += 1000;
    return e;
  }

  // Hands the queued messages on.
  size_t Deliver() { return wnd.DeliverAll(); }

  CHookRecorder hooks;
  CFakeRenderWindow wnd;
  CFakeEditView view;

 private:
  void SetModifier(int code, bool down) {
    if (code == WXK_SHIFT) m_Modifiers.shift = down;
    if (code == WXK_CONTROL) m_Modifiers.control = down;
  }

  bool m_bLeft = false, m_bRight = false;
  KeyModifiers m_Modifiers;
  long m_nKeyTime = 0;
};
