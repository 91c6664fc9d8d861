#pragma once
// What the mask page's and tool panel's tests share: the shipped skin, texts and layouts over
// the fake window, a private home for the history file and the profile, a derived page whose
// computation is the dialog tests' blocking algorithm on a real algorithm thread, an end
// callback the test decides, message boxes answered and recorded, and a fake main window that
// closes pages as the real one does.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "BlockingAlgorithm.h"
#include "ColorSpace.h"
#include "DialogTestSupport.h"
#include "MaskPage.h"
#include "MaskPageHost.h"
#include "RenderWindow.h"
#include "TestAlgorithmThread.h"
#include "WaitUntil.h"

// A tool that says whether it lets itself be entered, and counts.
class CEnterTool : public CMaskTool {
 public:
  bool OnEnterTool() override {
    ++m_nEntered;
    return m_bAccept;
  }
  void OnLeaveTool() override { ++m_nLeft; }
  bool m_bAccept = true;
  int m_nEntered = 0;
  int m_nLeft = 0;
};

// Computes with the blocking algorithm, vetoes one tool and counts its hooks.
class CTestMaskPage : public CMaskPage {
 public:
  explicit CTestMaskPage(const wchar_t* name) : CMaskPage(name) {}

  void OnPreview() override {
    ++m_nPreviews;
    g_AThread->DoAlgorithm(&m_Algorithm, &m_Doc.m_OrgImage, &m_Result, nullptr, m_nPreviews);
  }
  void OnStepEnd(int nRequestID, int nResult) override {
    m_rgEnds.push_back({nRequestID, nResult});
    CMaskPage::OnStepEnd(nRequestID, nResult);
  }
  bool OnSelectTool(CMaskTool* pTool) override { return pTool == nullptr || pTool != m_pVetoed; }
  void OnDefaultProcess() override { ++m_nDefaults; }

  CBlockingAlgorithm m_Algorithm;
  CTarnholtImage16 m_Result;
  int m_nPreviews = 0;
  std::vector<std::pair<int, int>> m_rgEnds;  // request id, result
  CMaskTool* m_pVetoed = nullptr;
  int m_nDefaults = 0;
};

// Closes as the main window does: the page's OnClose, out of its frame, freed and deleted.
class CFakeMaskPageHost : public IMaskPageHost {
 public:
  bool OnClosePage(CSTabPage* page) override {
    m_rgClosed.push_back(page);
    auto* mask = static_cast<CMaskPage*>(page);
    mask->OnClose();
    if (mask->m_pParent) {
      CRenderLock lock(mask->m_pTopWnd);
      std::erase(mask->m_pParent->m_rgpChild, page);
    }
    mask->Free(true);
    delete mask;
    return true;
  }
  std::vector<CSTabPage*> m_rgClosed;
};

// The fixture for one kind of page.
template <class Page>
class MaskPageFixture : public DialogTest {
 protected:
  static constexpr int kWidth = 1000, kHeight = 700;
  static constexpr uint32_t kImageW = 8, kImageH = 6;

  static void SetUpTestSuite() { InitImageCore(); }
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-maskpage-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    DialogTest::SetUp();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
      m_rgBoxes.push_back(text);
      m_rgBoxKinds.emplace_back(icon, buttons);
      return m_nAnswer;
    };
    SetMaskPageHost(&m_host);
    s_fnEnd = nullptr;
    ASSERT_TRUE(m_parent.Create(nullptr, &wnd, 1, Rect(0, 0, kWidth + 100, kHeight + 100), 1));
    wnd.AddTopSprite(&m_parent);
    // The left half already transparent in part: the source's own alpha is not a change.
    ASSERT_TRUE(m_source.Create(kImageW, kImageH));
    for (uint32_t y = 0; y < kImageH; ++y)
      for (uint32_t x = 0; x < kImageW; ++x)
        m_source.PutPixel(x, y, CPixel16(uint16_t(x * 8000), uint16_t(y * 9000), 30000, x < 4 ? 20000 : 65535));
  }
  void TearDown() override {
    if (m_pPage) Close();
    StopTestAlgorithmThread(m_pThread);
    SetMaskPageHost(nullptr);
    s_fnEnd = nullptr;
    std::filesystem::remove_all(m_root);
    DialogTest::TearDown();
  }

  static bool EndThunk(void* arg) { return s_fnEnd ? s_fnEnd(arg) : false; }

  // A page prepared and created in the parent, as the main tab frame would; before its
  // creation it goes through prepare.
  void Open(bool withCallback = true, const std::function<void(Page*)>& prepare = nullptr) {
    m_pPage = new Page(L"Cut-out");
    if (prepare) prepare(m_pPage);
    ASSERT_TRUE(m_pPage->PreCreate(&m_source, withCallback ? &MaskPageFixture::EndThunk : nullptr));
    ASSERT_TRUE(m_pPage->Create(&m_parent, nullptr, 7, Rect(0, 0, kWidth, kHeight), 2));
    CMaskPage::LinkChild(&m_parent, m_pPage);
  }
  void Close() {
    m_host.OnClosePage(m_pPage);
    m_pPage = nullptr;
  }
  void StartThread() {
    m_pThread = StartTestAlgorithmThread(wnd);
    ASSERT_NE(m_pThread, nullptr);
  }
  // Waits until n run ends have been posted to the page, then delivers everything queued.
  void DeliverEnds(size_t n) {
    ASSERT_TRUE(WaitUntil([&] {
      size_t ends = 0;
      for (const SPRITE_MES& m : wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS)) ends += m.wParam >= 1000;
      return ends >= n;
    }));
    wnd.DeliverAll();
  }
  void Message(CMessageSprite& target, unsigned int msg, unsigned long long wParam, long long lParam = 0) {
    target.SendMessage(msg, wParam, lParam, nullptr);
  }
  void KeyDown(int code, bool ctrl = false) {
    KeyEvent key;
    key.keyCode = code;
    key.modifiers.control = ctrl;
    m_pPage->OnKeyDown(key);
  }
  void KeyUp(int code) {
    KeyEvent key;
    key.keyCode = code;
    m_pPage->OnKeyUp(key);
  }
  // Changes one pixel's mask and records it.
  void ChangeMask(uint16_t alpha = 1234) {
    m_pPage->m_Doc.m_Image.GetBuffer(5, 2)->a = alpha;
    const Rect r(5, 2, 1, 1);
    ASSERT_TRUE(m_pPage->m_History.Backup(1, L"paint", 0, &r));
  }
  const _PANEL_ITEM_& Item(unsigned int id) const { return *m_pPage->m_ToolPage.m_Panel.GetItem(id); }

  static inline std::function<bool(void*)> s_fnEnd;
  std::string m_root;
  CFakeMaskPageHost m_host;
  CMessageSprite m_parent;
  CTarnholtImage16 m_source;
  Page* m_pPage = nullptr;
  CAlgorithmThread* m_pThread = nullptr;
  std::vector<std::wstring> m_rgBoxes;
  std::vector<std::pair<MessageIcon, MessageButtons>> m_rgBoxKinds;
  int m_nAnswer = CDialogSprite::kIdOK;
};

using MaskPageTest = MaskPageFixture<CTestMaskPage>;
