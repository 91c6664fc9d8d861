// Composition of a full 2560 x 1440 window frame from 20 overlapping sprites, half of them
// opaque and half at alpha 160, block by block as the render thread does it; beside it
// pixman's OVER operator on the same 64 x 64 tiles (when pixman is installed):
//   build/bench/compose_bench
// ours/pixman = our time for the tiles over pixman's. The frame figure adds the sprites'
// render step and the copy of the whole canvas to the screen copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "FakeRenderWindow.h"
#include "Sprite.h"

#ifdef VELMORA_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {
constexpr int kWidth = 2560, kHeight = 1440, kSprites = 20;

struct Scene {
  Scene() {
    wnd.SetClientSizeCache(Size(kWidth, kHeight));
    wnd.ActivateWindow(true);
    for (int i = 0; i < kSprites; ++i) {
      const Rect rect((i * 397) % 1900, (i * 211) % 900, 640 + (i % 3) * 80, 480);
      auto sprite = std::make_unique<CSprite>();
      sprite->Create(nullptr, &wnd, 0, rect, i);
      const uint8_t alpha = i % 2 ? 160 : 255;
      CTarnholtImage8& bmp = sprite->m_BmpBase;
      for (uint32_t y = 0; y < bmp.m_nHeight; ++y) {
        for (uint32_t x = 0; x < bmp.m_nWidth; ++x) {
          bmp.PutPixel(x, y, CPixel8(uint8_t(x + i * 12), uint8_t(y + i * 7), uint8_t((x ^ y) + i), alpha));
        }
      }
      wnd.AddTopSprite(sprite.get());
      sprites.push_back(std::move(sprite));
    }
    wnd.RenderOneTime(1);  // makes the canvas and sorts the sprites
  }
  CFakeRenderWindow wnd;
  std::vector<std::unique_ptr<CSprite>> sprites;
};

void ComposeTiles(Scene& scene) {
  for (int y = 0; y < kHeight; y += 64) {
    for (int x = 0; x < kWidth; x += 64) scene.wnd.MergeBlock(x, y, std::min(x + 64, kWidth), std::min(y + 64, kHeight));
  }
}

#ifdef VELMORA_HAVE_PIXMAN
// The same scene for pixman: premultiplied copies of the sprites' pictures, composed with OVER
// in z-order into each cleared tile of a canvas of the window's size.
class CPixmanScene {
 public:
  explicit CPixmanScene(const Scene& scene) : m_canvas(size_t(kWidth) * kHeight) {
    m_pCanvas = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, m_canvas.data(), kWidth * 4);
    for (const auto& sprite : scene.sprites) {
      const CTarnholtImage8& bmp = sprite->m_BmpBase;
      auto& pixels = m_pixels.emplace_back(bmp.m_nTotalPixel);
      for (uint32_t i = 0; i < bmp.m_nTotalPixel; ++i) {
        const CPixel8 p = bmp.m_pBuffer[i];
        const auto pre = [&](uint8_t v) { return uint32_t((v * p.a + 127) / 255); };
        pixels[i] = uint32_t(p.a) << 24 | pre(p.r) << 16 | pre(p.g) << 8 | pre(p.b);
      }
      m_rects.push_back(sprite->m_rectInParent);
      m_images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, int(bmp.m_nWidth), int(bmp.m_nHeight),
                                                  pixels.data(), int(bmp.m_nWidth) * 4));
    }
  }
  ~CPixmanScene() {
    for (pixman_image_t* image : m_images) pixman_image_unref(image);
    pixman_image_unref(m_pCanvas);
  }
  void ComposeTiles() {
    for (int y = 0; y < kHeight; y += 64) {
      for (int x = 0; x < kWidth; x += 64) {
        const Rect tile(x, y, std::min(64, kWidth - x), std::min(64, kHeight - y));
        for (int row = tile.GetTop(); row < tile.GetBottom(); ++row) {
          std::fill_n(&m_canvas[size_t(row) * kWidth + size_t(x)], tile.width, 0u);
        }
        for (size_t i = 0; i < m_images.size(); ++i) {
          const Rect part = tile.Intersection(m_rects[i]);
          if (part.IsEmpty()) continue;
          pixman_image_composite32(PIXMAN_OP_OVER, m_images[i], nullptr, m_pCanvas, part.x - m_rects[i].x,
                                   part.y - m_rects[i].y, 0, 0, part.x, part.y, part.width, part.height);
        }
      }
    }
  }

 private:
  std::vector<uint32_t> m_canvas;
  pixman_image_t* m_pCanvas;
  std::vector<std::vector<uint32_t>> m_pixels;
  std::vector<Rect> m_rects;
  std::vector<pixman_image_t*> m_images;
};

// pixman's best of five runs, in seconds.
double PixmanSeconds(const Scene& scene) {
  CPixmanScene peer(scene);
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    peer.ComposeTiles();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
#endif

void ComposeFrameTiles(benchmark::State& state) {
  Scene scene;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ComposeTiles(scene);
    benchmark::ClobberMemory();
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
#ifdef VELMORA_HAVE_PIXMAN
  static const double pixman = PixmanSeconds(scene);
  state.counters["pixman_ms"] = pixman * 1000;
  state.counters["ours/pixman"] = ours / pixman;
#else
  (void)ours;
  state.SetLabel("pixman not installed");
#endif
}
BENCHMARK(ComposeFrameTiles)->Unit(benchmark::kMillisecond);

void ComposeWholeFrame(benchmark::State& state) {
  Scene scene;
  unsigned int tick = 2;
  for (auto _ : state) {
    scene.wnd.ResetUpdate();
    scene.wnd.RenderOneTime(tick++);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(ComposeWholeFrame)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
