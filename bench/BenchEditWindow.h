#pragma once
// A headless window with a tab frame, as the edit page tests have it, for benchmarks of edit
// pages as the main window opens, switches and closes them. The program's data and cache live
// in a folder of the run's own; the skin pictures and string table come from the program folder
// (VELMORA_PROGRAM_DIR, which the benchmark's build defines).
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "Application.h"
#include "BenchFolder.h"
#include "FakeRenderWindow.h"
#include "GlobalData.h"
#include "SEditPage.h"
#include "STabFrame.h"
#include "ToolManagement.h"
#include "WideString.h"

struct BENCH_WINDOW {
  BENCH_WINDOW() {
    UsePrivateFolders();
    g_bAnimation = false;
    bReady = g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()) && g_Tools.Create() &&
             top.Create(nullptr, &wnd, 1, Rect(0, 0, 1400, 900), 1);
    if (!bReady) return;
    wnd.AddTopSprite(&top);
    bReady = frame.Create(&top, nullptr, 7, Rect(0, 0, 1400, 900), 2);
    top.m_rgpChild.push_back(&frame);
    frame.MoveSprite(Rect(0, 0, 1400, 900));
  }
  ~BENCH_WINDOW() {
    frame.Free(true);
    g_Tools.Free();
  }
  // As the main window opens a photo: the page made, its document filled, the page added and
  // current, its first step (of firstStep's type) recorded; null when any of it fails.
  CSEditPage* Open(const wchar_t* name, const std::function<void(CBVDoc&)>& fill, int firstStep = HIS_HEAD::kDocument) {
    auto page = std::make_unique<CSEditPage>(name);
    fill(page->m_Doc);
    if (page->m_Doc.GetLayerCount() == 0 || frame.AddPage(page.get()) < 0) return nullptr;
    CSEditPage* const added = page.release();
    added->m_bAutoDelete = true;
    if (!frame.SetCurPage(added, false) ||
        !added->m_History.Backup(firstStep, -1, g_App.m_StringTab.Str(L"hisopen"), false, 0, nullptr, 0)) {
      return nullptr;
    }
    return added;
  }
  // As the main window closes a page: asked, removed, freed and deleted.
  bool Close(CSEditPage* page) {
    if (!page->OnClose()) return false;
    frame.RemovePage(page);
    page->Free(true);
    delete page;
    return true;
  }
  // Until the page's swap writer or reader has ended and its end was delivered.
  void Settle(CSEditPage* page) {
    while (page->IsSwapWriting() || page->IsSwapReading()) {
      wnd.DeliverAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wnd.DeliverAll();
  }

  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
  bool bReady = false;

 private:
  // The program's data and cache in a folder of the run's own, once.
  static void UsePrivateFolders() {
    static const CBenchFolder folder;
    static const bool held = [] {
      if (!folder.Ready()) return false;
      folder.HoldProgramData();
      std::atexit([] { g_Data.Free(); });
      return true;
    }();
    (void)held;
  }
};
