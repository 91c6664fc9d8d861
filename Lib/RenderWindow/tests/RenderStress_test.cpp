// The render thread composes frames without pause while this thread works the widgets as a
// user would: lists and trees scroll and change size, vertical frames fold, menus, popups and
// dialogs open and close, an edit field is typed into, tabs switch and visible sprites are
// deleted. Run under ThreadSanitizer, any field the two threads share without its lock shows.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Application.h"
#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "ListSprite.h"
#include "ProbeDialog.h"
#include "SMenu.h"
#include "STabFrame.h"
#include "STree.h"
#include "SVerticalFrames.h"
#include "SolidSprite.h"
#include "TreeTestSupport.h"

namespace {
class CStressParent : public CMessageSprite {};

class RenderStressTest : public DialogTest {
 protected:
  static constexpr int kRounds = 60;

  void SetUp() override {
    DialogTest::SetUp();
    WriteLayout("TWO", Control("wxButton", "wxID_OK", "10,150 100,30") +
                           Control("wxButton", "wxID_CANCEL", "120,150 100,30"));
    g_bAnimation = true;
    wnd.ActivateWindow(true);
    ASSERT_TRUE(parent.Create(nullptr, &wnd, 1, Rect(0, 0, 1200, 800), 1));
    wnd.AddTopSprite(&parent);
    Build();
  }
  void TearDown() override {
    g_bAnimation = false;
    DialogTest::TearDown();
  }

  // Every widget is the parent's child, made before the render thread starts.
  void Build() {
    list = Child<CListSprite>(Rect(0, 0, 300, 200));
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(40, 30));
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, CPixel8(150, 120, 90, 255));
    for (int i = 0; i < 60; ++i) list->AddItem((L"item " + std::to_wstring(i)).c_str(), &picture, unsigned(i));
    list->SetShowMode(CListSprite::kRows);
    list->CaculateItemSize(true);

    tree = Child<CSTree>(Rect(310, 0, 200, 200));
    for (int i = 0; i < 12; ++i) {
      CTreeNode* const folder = AddTreeNode(&root, (L"folder " + std::to_wstring(i)).c_str(), true);
      for (int j = 0; j < 4; ++j) AddTreeNode(folder, (L"leaf " + std::to_wstring(j)).c_str());
    }
    tree->SetRoot(&root);
    tree->UpdateTable();

    frames = Child<CSVerticalFrames>(Rect(520, 0, 200, 500));
    for (int i = 0; i < 4; ++i) {
      pages.push_back(std::make_unique<CSTabPage>(std::to_wstring(i).c_str()));
      frames->AddPage(pages.back().get(), 4 - i, 150);
    }

    tabs = Child<CSTabFrame>(Rect(730, 0, 300, 300));
    for (int i = 0; i < 3; ++i) {
      tabPages.push_back(std::make_unique<CSTabPage>((L"tab " + std::to_wstring(i)).c_str()));
      tabs->AddPage(tabPages.back().get());
    }

    edit = Child<CEditSprite>(Rect(0, 520, 300, 24), L"typed: ");
    for (int i = 0; i < 8; ++i) {
      const std::wstring text = L"Command " + std::to_wstring(i);
      ASSERT_TRUE(menu.AddMenuItemI(nullptr, 101 + i, text.c_str(), &none, nullptr, nullptr, wxITEM_NORMAL));
    }
    ASSERT_TRUE(menu.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 201));
    ASSERT_TRUE(popup.Create(nullptr, &wnd, 0, Rect(400, 600, 120, 80), 150));
  }
  template <class T, class... Extra>
  T* Child(Rect rect, Extra... extra) {
    auto* const sprite = new T;
    sprite->m_bAutoDelete = true;
    EXPECT_TRUE(sprite->Create(&parent, nullptr, unsigned(parent.m_rgpChild.size() + 10), rect, 2, extra...));
    sprite->MoveSprite(rect);
    CRenderLock lock(&wnd);
    parent.m_rgpChild.push_back(sprite);
    return sprite;
  }

  // One round of what a user does; each step in turn.
  void Round(int round) {
    MouseEvent mouse;
    list->OnMouseWheel(Point(10, 10), round % 3 == 0 ? 120 : -120);
    list->MoveSprite(0, 0, 300, round % 2 ? 200 : 2000);
    tree->OnMouseWheel(Point(10, 10), round % 4 < 2 ? -120 : 120);
    tree->MoveSprite(310, 0, 200, round % 2 ? 200 : 2000);
    frames->MoveSprite(520, 0, 200, 200 + (round % 5) * 80);
    tabs->SetCurPage(tabPages[size_t(round % 3)].get(), false);

    KeyEvent key;
    key.keyCode = 'a' + round % 26;
    key.unicodeKey = wchar_t(key.keyCode);
    edit->OnChar(key);
    if (round % 7 == 0) {
      key.keyCode = 8;
      key.unicodeKey = 0;
      edit->OnKeyDown(key);
    }

    wnd.PopupMenu(&menu, Point(100 + round, 100), true, true, &parent);
    if (round % 2) {
      menu.OnLButtonDown(Point(30, menu.GetItem(1)->nY + 10), mouse);
    } else {
      Key(menu, 27);
    }

    wnd.Popup(&popup);
    wnd.RemovePopup(&popup);

    if (round % 10 == 0) {
      CProbeDialog dialog;
      ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
      int pass = 0;
      wnd.m_fnModalPass = [&] {
        if (++pass == 3) Key(dialog, 27);
      };
      dialog.DoModal();
      wnd.m_fnModalPass = nullptr;
    }

    // A visible sprite deleted while frames are composed.
    delete doomed;
    doomed = new CSolid(CPixel8(40, 80, 120, 255));
    ASSERT_TRUE(doomed->Create(&parent, nullptr, 99, Rect(round % 400, 600, 80, 80), 3));
    {
      CRenderLock lock(&wnd);
      parent.m_rgpChild.push_back(doomed);
    }
    wnd.DeliverQueued();
  }

  CStressParent parent;
  CTreeNode root;
  CListSprite* list = nullptr;
  CSTree* tree = nullptr;
  CSVerticalFrames* frames = nullptr;
  std::vector<std::unique_ptr<CSTabPage>> pages;
  CSTabFrame* tabs = nullptr;
  std::vector<std::unique_ptr<CSTabPage>> tabPages;
  CEditSprite* edit = nullptr;
  CSMenu menu;
  CTarnholtImage8 none;
  CPopupSprite popup;
  CSolid* doomed = nullptr;
};

TEST_F(RenderStressTest, FramesComposeWhileTheWidgetsChange) {
  std::atomic<bool> stop = false;
  std::atomic<int> frames = 0;
  wnd.SetClientSizeCache(Size(1200, 800));
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 16) {
      wnd.RenderOneTime(tick);
      ++frames;
      // A short pause, as the real thread makes, so that the rounds get the lock too.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) Round(round);
  stop = true;
  render.join();
  wnd.DeliverAll();
  EXPECT_GT(frames.load(), 0);
  delete doomed;
  // The tree's rows point into the nodes, which go with the fixture.
  tree->ClearTable();
}
}  // namespace
