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

// The program's data and cache in a folder of the run's own (once), its skin pictures, string
// table and tools.
inline bool StartBenchProgram() {
  static const CBenchFolder folder;
  static const bool held = [] {
    if (!folder.Ready()) return false;
    folder.HoldProgramData();
    std::atexit([] { g_Data.Free(); });
    return true;
  }();
  g_bAnimation = false;
  return held && g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()) && g_Tools.Create();
}

// A tab frame on a top sprite over the window, as the main window has it.
inline bool PlaceTabFrame(CRenderWindow* wnd, CMessageSprite* top, CSTabFrame* frame) {
  if (!top->Create(nullptr, wnd, 1, Rect(0, 0, 1400, 900), 1)) return false;
  wnd->AddTopSprite(top);
  if (!frame->Create(top, nullptr, 7, Rect(0, 0, 1400, 900), 2)) return false;
  top->m_rgpChild.push_back(frame);
  frame->MoveSprite(Rect(0, 0, 1400, 900));
  return true;
}

// As the main window opens a photo: the page made, its document filled, the page added and
// current, its first step (of firstStep's type) recorded; null when any of it fails.
inline CSEditPage* OpenEditPage(CSTabFrame* frame, const wchar_t* name, const std::function<void(CBVDoc&)>& fill,
                                int firstStep = HIS_HEAD::kDocument) {
  auto page = std::make_unique<CSEditPage>(name);
  fill(page->m_Doc);
  if (page->m_Doc.GetLayerCount() == 0 || frame->AddPage(page.get()) < 0) return nullptr;
  CSEditPage* const added = page.release();
  added->m_bAutoDelete = true;
  if (!frame->SetCurPage(added, false) ||
      !added->m_History.Backup(firstStep, -1, Str(L"hisopen"), false, 0, nullptr, 0)) {
    return nullptr;
  }
  return added;
}

struct BENCH_WINDOW {
  BENCH_WINDOW() { bReady = StartBenchProgram() && PlaceTabFrame(&wnd, &top, &frame); }
  ~BENCH_WINDOW() {
    frame.Free(true);
    g_Tools.Free();
  }
  CSEditPage* Open(const wchar_t* name, const std::function<void(CBVDoc&)>& fill, int firstStep = HIS_HEAD::kDocument) {
    return OpenEditPage(&frame, name, fill, firstStep);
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
  // What is queued for the user-interface thread, delivered.
  void DeliverAll() { wnd.DeliverAll(); }

  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
  bool bReady = false;
};
