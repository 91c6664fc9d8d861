// A full redraw of the album's photo list at 1920 x 1080 with 1000 photos whose thumbnails are
// loaded and reduced already, as after scrolling back to a page seen before:
//   build/bench/photo_list_bench
// A frame has 50 ms; the figure shows how much of it a full redraw takes. The second figure
// includes reducing the visible thumbnails again, as after a change of show mode.
#include <benchmark/benchmark.h>

#include <string>

#include "Application.h"
#include "FakeRenderWindow.h"
#include "PhotoList.h"
#include "WideString.h"

namespace {
struct ALBUM {
  CFakeRenderWindow wnd;
  CSPhotoList list;
  bool ready = false;

  explicit ALBUM(int mode) {
    if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) return;
    if (!list.Create(nullptr, &wnd, 1, Rect(0, 0, 1920, 1080), 1)) return;
    list.MoveSprite(0, 0, 1920, 1080);
    CTarnholtImage8 photo;
    if (!photo.Create(200, 150)) return;
    for (int i = 0; i < 1000; ++i) {
      for (uint32_t p = 0; p < photo.m_nTotalPixel; ++p) {
        photo.m_pBuffer[p] = CPixel8(uint8_t(i + p), uint8_t(p / 200), uint8_t(3 * i), 255);
      }
      const std::wstring path = L"/photos/IMG_" + std::to_wstring(1000 + i) + L".JPG";
      CPhotoItem* item = list.AddPhotoItem(1, path.c_str());
      if (!item || !item->m_bmp.DuplicateFrom(&photo)) return;
      item->m_ExifInfo.m_FNumber = RATIONAL{28, 10};
    }
    list.SetShowMode(mode);
    list.DisablePosAnimation();
    list.Sort();
    ready = true;
  }
  bool Frame(unsigned int tick) {
    list.SetRedrawFlag();
    CRenderLock lock(&wnd);
    return list.OnRender(tick);
  }
};

void BM_PhotoListFullRedraw(benchmark::State& state) {
  ALBUM album(int(state.range(0)));
  if (!album.ready) {
    state.SkipWithError("no list");
    return;
  }
  unsigned int tick = 1000;
  album.Frame(tick);
  for (auto _ : state) benchmark::DoNotOptimize(album.Frame(tick += 50));
}
BENCHMARK(BM_PhotoListFullRedraw)->Arg(CListSprite::kThumbs)->Arg(CListSprite::kBigThumbs)->Arg(CListSprite::kSmallThumbs)
    ->Unit(benchmark::kMillisecond);

void BM_PhotoListRedrawWithNewThumbnails(benchmark::State& state) {
  ALBUM album(CListSprite::kThumbs);
  if (!album.ready) {
    state.SkipWithError("no list");
    return;
  }
  unsigned int tick = 1000;
  for (auto _ : state) {
    for (int i = 0; i < album.list.GetItemCount(); ++i) album.list.GetItem(i)->m_bmpCache.Free();
    benchmark::DoNotOptimize(album.Frame(tick += 50));
  }
}
BENCHMARK(BM_PhotoListRedrawWithNewThumbnails)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
