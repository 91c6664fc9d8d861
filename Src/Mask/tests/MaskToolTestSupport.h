#pragma once
// What the mask tools' tests share: the mask view's fixture with a private home for the
// profile and the history file, a history on the document, and a tool selected as the page
// selects one.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "MaskHistory.h"
#include "MaskViewTestSupport.h"

class MaskToolTest : public MaskViewTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-masktool-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    MaskViewTest::SetUp();
  }
  void TearDown() override {
    view.SelectTool(nullptr);
    MaskViewTest::TearDown();
    std::filesystem::remove_all(m_root);
  }
  // The history on the document made by Make, given to the view.
  void MakeHistory() {
    ASSERT_TRUE(history.Create(&doc));
    view.m_pHistory = &history;
  }
  // As the page does: the tool gets the document and the view, then enters.
  bool Select(CMaskTool* tool) {
    tool->m_pDoc = &doc;
    tool->m_pView = &view;
    view.SelectTool(tool);
    return tool->OnEnterTool();
  }
  // The view point over a document pixel.
  Point V(Point q) const { return view.SrcToClient(q); }
  // The pointer over a document pixel, no button held.
  void Move(Point q) { view.OnMouseMove(V(q), mouse); }
  // A left click on a document pixel.
  void Click(Point q) {
    view.OnLButtonDown(V(q), mouse);
    view.OnLButtonUp(V(q), mouse);
  }
  // A key pressed or let go as the window's key state alone, as while the view does not hear it.
  void KeyState(int code, bool down) {
    KeyEvent key;
    key.keyCode = code;
    if (down) wnd.OnKeyDown(key);
    else wnd.OnKeyUp(key);
  }
  // The window's key state, then the view as the focused sprite hears it.
  void KeyToView(int code, bool down) {
    KeyState(code, down);
    KeyEvent key;
    key.keyCode = code;
    if (down) view.OnKeyDown(key);
    else view.OnKeyUp(key);
  }
  // The kinds of the recorded steps, oldest first, as digits.
  std::string Kinds() const {
    std::string kinds;
    for (const CMaskHistory::INDEX& step : history.m_rgIndex) kinds += std::to_string(step.nType) + " ";
    return kinds;
  }

  std::string m_root;
  CMaskHistory history;
};
