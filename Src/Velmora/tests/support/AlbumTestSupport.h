#pragma once
// The album page on a fake main window for headless tests: a private home (so the profile is
// the test's own), the shipped resources, a tab frame holding the page, and a main window
// that records the pages it was asked to open and the projects it was asked to load, with the
// dialogs' main-window services watching one album folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "FakeMainWindow.h"
#include "FakeRenderWindow.h"
#include "MainWindowPageServices.h"
#include "PrivateHome.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "STabFrame.h"
#include "STip.h"
#include "TestPaths.h"
#include "WideString.h"

class CAlbumMainWindow : public CFakeRenderWindow, public CMainWindowServices {
 public:
  struct OPENED {
    std::wstring path;
    int kind = 0;
    int layers = -1;  // of the document handed over; -1 for none
    unsigned action = 0;
  };

  CSEditPage* DevelopFile(const wchar_t* path, int kind, CBVDoc* doc, unsigned action) override {
    m_rgOpened.push_back({path ? path : L"", kind, doc ? doc->GetLayerCount() : -1, action});
    m_LastPicture.Free();
    if (doc && doc->GetLayerCount() > 0) m_LastPicture.DuplicateFrom(&doc->m_rgpLayers[0]->m_Bmp);
    return nullptr;
  }
  bool LoadProject(const wxString& path) override {
    m_rgProjects.push_back(path.ToStdWstring());
    return true;
  }
  bool OnClosePage(CSTabPage*) override { return true; }
  void OnEditPageChanged() override {}

  std::vector<OPENED> m_rgOpened;
  // The first layer of the last document handed over.
  CTarnholtImage16 m_LastPicture;
  std::vector<std::wstring> m_rgProjects;
};

// The preview decodes through decoder for as long as it lives.
class CPreviewDecoderOverride {
 public:
  explicit CPreviewDecoderOverride(std::function<bool(const wchar_t*, CTarnholtImage8*)> decoder)
      : m_Saved(CSAlbumPreview::PreviewDecoder()) {
    CSAlbumPreview::PreviewDecoder() = std::move(decoder);
  }
  ~CPreviewDecoderOverride() { CSAlbumPreview::PreviewDecoder() = m_Saved; }
  CPreviewDecoderOverride(const CPreviewDecoderOverride&) = delete;
  CPreviewDecoderOverride& operator=(const CPreviewDecoderOverride&) = delete;

 private:
  std::function<bool(const wchar_t*, CTarnholtImage8*)> m_Saved;
};

class AlbumTest : public ::testing::Test {
 protected:
  static constexpr Rect kFrameRect{0, 0, 1200, 700};

  void SetUp() override {
    m_home = MakePrivateHome("velmora-album");
    ASSERT_FALSE(m_home.empty());
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MakeTip = [] { return new CSTip; };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return CDialogSprite::kIdOK;
    };
    m_pPreviousServices = MainWindowServices();
    SetMainWindowServices(&m_Services);
    ASSERT_TRUE(wnd.Create());
    wnd.ActivateWindow(true);
    wnd.SetClientSizeCache(Size(kFrameRect.width, kFrameRect.height));
    ASSERT_TRUE(frame.Create(nullptr, &wnd, 1, kFrameRect, 2));
    wnd.AddTopSprite(&frame);
    frame.MoveSprite(kFrameRect);
  }
  void TearDown() override {
    frame.Free(true);
    page.reset();
    SetMainWindowServices(m_pPreviousServices);
    RenderWindowHooks() = m_SavedHooks;
    if (!m_home.empty()) std::filesystem::remove_all(m_home);
  }
  // The page as the main window makes it: created by the frame it is added to.
  void CreatePage() {
    page = std::make_unique<CSAlbumPage>(L"Album");
    ASSERT_GE(frame.AddPage(page.get()), 0);
    wnd.SortChildByZOrder();
  }
  // A folder of the private home, made with its parents; the path ends in "/".
  std::string Folder(const std::string& relative) {
    const std::string path = m_home + "/" + relative + "/";
    std::filesystem::create_directories(path);
    return path;
  }

  std::string m_home;
  CAlbumMainWindow wnd;
  CSTabFrame frame;
  std::unique_ptr<CSAlbumPage> page;
  CFakeMainWindow m_Services;
  std::vector<std::wstring> m_rgBoxes;

 private:
  CRenderWindowHooks m_SavedHooks;
  IMainWindowServices* m_pPreviousServices = nullptr;
};
