#pragma once
// The running program on a real display with the sample photo open in its one edit page, the
// pointer away from it: where the tools' display checks start.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../StartUpTestSupport.h"
#include "SEditPage.h"

class SamplePageTest : public StartUpTest {
 protected:
  // The page, shown and composed; null when the program did not get there.
  CSEditPage* OpenSample() {
    if (!Start(10, m_program + "/samples/sample.jpg", true) || !LogHas("Tools Init OK")) return nullptr;
    const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    if (pages.size() != 1) return nullptr;
    CSEditPage* page = pages[0];
    if (!Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; })) return nullptr;
    return RunTool("xdotool mousemove --sync 5 900") ? page : nullptr;
  }
  // The X screen point of the image point at the fractions fx, fy of the page's canvas.
  std::string ImageOnScreen(CSEditPage* page, double fx, double fy) {
    const Size canvas = page->m_Doc.m_sizeCavas;
    const Point image(int(canvas.width * fx), int(canvas.height * fy));
    return ScreenPoint(m_pWnd, page->m_View.ClientToTop(page->m_View.ImageToClient(image)));
  }
  // Each pointer event is let through before the next, as a hand would be slower.
  static void Settle() { Pause(std::chrono::milliseconds(150)); }
  // A pixel of the photo changed, under the layer's lock as an edit changes it, and recorded as a
  // step, which undo can take back.
  static bool RecordAnEdit(CSEditPage* page) {
    {
      const wxSharedPtr<CBVLayer> layer = page->m_Doc.GetLayer(0);
      wxCriticalSectionLocker lock(layer->m_csLayer);
      layer->m_Bmp.m_pBuffer[0] = CPixel16(1, 2, 3, 65535);
    }
    return page->m_History.Backup(255, -1, L"edit", false, 0, nullptr, 0);
  }
  // The user's stored brush choice: red, 40 pixels.
  static void ChooseRedBrush() {
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"R", 60000, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"G", 4000, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"B", 2000, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSize_FreePaintTool", 40, true));
  }
  // Once the tool's overlay has drawn, the screen is let settle and kept in the file the
  // environment variable names, if it names one. A fixed while: the overlays animate, so the
  // screen never stops changing, and nothing checks the picture.
  bool Shoot(const char* variable) {
    Pause(std::chrono::milliseconds(800));
    const char* shot = std::getenv(variable);
    return !shot || RunTool(std::string("import -window root ") + shot);
  }
  // Leaves the page's tool, answering every question No; the questions asked.
  std::vector<std::wstring> LeaveAnsweringNo(CSEditPage* page) {
    std::vector<std::wstring> asked;
    RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      asked.push_back(text);
      return CDialogSprite::kIdNo;
    };
    page->m_ToolPage.SelectTool(nullptr);
    return asked;
  }
};
