#pragma once
// A headless 1920 x 1080 window with a top sprite that a mask page opens in, for benchmarks of
// the pages over a real algorithm thread: the history's file and the cache go to a folder of the
// run's own; the texts and skin come from the program folder (VELMORA_PROGRAM_DIR, which the
// benchmark's build defines), after the window, which makes their cursors.
#include <stdlib.h>

#include "Application.h"
#include "BenchFolder.h"
#include "FakeRenderWindow.h"
#include "MessageSprite.h"
#include "WideString.h"

struct PAGE_WINDOW {
  PAGE_WINDOW() {
    bReady = folder.Ready() && setenv("XDG_CACHE_HOME", folder.Path("cache").c_str(), 1) == 0 &&
             g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str());
    if (!bReady) return;
    wnd.SetClientSizeCache(Size(1920, 1080));
    parent.Create(nullptr, &wnd, 1, Rect(0, 0, 1920, 1080), 1);
    wnd.AddTopSprite(&parent);
  }

  CBenchFolder folder;
  CFakeRenderWindow wnd;
  CMessageSprite parent;
  bool bReady = false;
};
