// Composition of a sprite tree into the window canvas block by block, and the registry
// lookups it makes for every child in every block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "Sprite.h"

namespace {
constexpr int kWidth = 2560, kHeight = 1440;

// A full-window page with a grid of 200 x 120 children, each fully opaque or half
// transparent.
struct Scene {
  explicit Scene(uint8_t childAlpha) {
    page.Create(nullptr, &wnd, 0, Rect(0, 0, kWidth, kHeight), 0);
    std::fill_n(page.m_BmpBase.m_pBuffer, page.m_BmpBase.m_nTotalPixel, CPixel8(40, 40, 40, 255));
    for (int y = 0; y + 120 <= kHeight; y += 140) {
      for (int x = 0; x + 200 <= kWidth; x += 220) {
        auto child = std::make_unique<CSprite>();
        child->Create(&page, nullptr, 0, Rect(x, y, 200, 120), 0);
        std::fill_n(child->m_BmpBase.m_pBuffer, child->m_BmpBase.m_nTotalPixel, CPixel8(200, 100, 50, childAlpha));
        page.m_rgpChild.push_back(child.get());
        children.push_back(std::move(child));
      }
    }
    canvas.Create(kWidth, kHeight);
  }
  CFakeRenderWindow wnd;
  CSprite page;
  std::vector<std::unique_ptr<CSprite>> children;
  CTarnholtImage8 canvas;
};

void ComposeFrame(benchmark::State& state) {
  Scene scene(uint8_t(state.range(0)));
  for (auto _ : state) {
    for (int y = 0; y < kHeight; y += 64) {
      for (int x = 0; x < kWidth; x += 64) {
        scene.page.MergeBlock(&scene.canvas, x, y, std::min(x + 64, kWidth), std::min(y + 64, kHeight), true, Rect());
      }
    }
    benchmark::DoNotOptimize(scene.canvas.m_pBuffer);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(ComposeFrame)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

void RegistryLookup(benchmark::State& state) {
  CMemIDList list;
  std::vector<int> objects(size_t(state.range(0)));
  for (int& o : objects) list.RegisterMemory(&o);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.IsMemValid(static_cast<const void*>(&objects[i])));
    i = (i + 7919) % objects.size();
  }
}
BENCHMARK(RegistryLookup)->Arg(100)->Arg(100000);
}  // namespace

BENCHMARK_MAIN();
