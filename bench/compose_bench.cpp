// Composition of a full 2560 x 1440 window frame from 20 overlapping sprites, half of them
// opaque and half at alpha 160, block by block as the render thread does it; beside it
// pixman's OVER operator on the same 64 x 64 tiles (when pixman is installed), frame for frame
// in turn with ours:
//   build/bench/compose_bench
// ours/pixman = our time for the tiles over pixman's; the label names the blend path this
// processor runs. The frame figure adds the sprites' render step and the copy of the whole
// canvas to the screen copy.
//
// EditView: the edit view composing a 1920 x 1080 display from a 24 MP document (6000 x 4000
// base layer, normal; 4000 x 3000 multiply at opacity 128 and screen at 200 over its middle) at
// ratios 0.1, 0.5, 1 and 4 (x 1000 in the argument), ms per UpdateView (the whole picture again,
// as after any change of the document), which must fit one 60 Hz frame. EditViewScroll: one
// scroll-bar step (16 display pixels, down and up in turn) at the same ratios, where the view
// moves what it shows and composes only the rows that came into sight. Beside EditView, when libvips (libvips-dev) is found at configure time, the
// same display made in process from the same layers: vips_extract_area of each layer's visible
// part, vips_resize by the ratio (nearest above 1, linear below), the opacities as a linear
// scale of alpha, vips_composite over the checkerboard with the matching modes, and the
// conversion to 8-bit sRGB; ours/vips = our time over theirs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "BenchPeer.h"
#include "BlendPixel.h"
#include "BlendRun.h"
#include "ColorSpace.h"
#include "FakeRenderWindow.h"
#include "SEditView.h"
#include "Sprite.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef VELMORA_HAVE_VIPS
#include <vips/vips.h>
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

#endif

// Each of our frames is followed by pixman's on the same tiles, so that both see the same load
// of the machine; the benchmark's time is ours alone.
void ComposeFrameTiles(benchmark::State& state) {
  Scene scene;
#ifdef VELMORA_HAVE_PIXMAN
  CPixmanScene peer(scene);
  double pixman = 0;
#endif
  double ours = 0;
  const auto seconds = [](auto start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ComposeTiles(scene);
    benchmark::ClobberMemory();
    const double frame = seconds(start);
    ours += frame;
    state.SetIterationTime(frame);
#ifdef VELMORA_HAVE_PIXMAN
    const auto peerStart = std::chrono::steady_clock::now();
    peer.ComposeTiles();
    benchmark::ClobberMemory();
    pixman += seconds(peerStart);
#endif
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  const BlendRunFn chosen = ChosenBlendRun();
  const char* const path = chosen == BlendRunAVX2 ? "AVX2" : chosen == BlendRunSSE2 ? "SSE2" : "scalar";
#ifdef VELMORA_HAVE_PIXMAN
  state.counters["pixman_ms"] = pixman * 1000 / double(state.iterations());
  state.counters["ours/pixman"] = ours / pixman;
  state.SetLabel(path);
#else
  (void)ours;
  state.SetLabel(std::string(path) + ", pixman not installed");
#endif
}
BENCHMARK(ComposeFrameTiles)->UseManualTime()->Unit(benchmark::kMillisecond);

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
// ---- The edit view

constexpr int kDisplayW = 1920, kDisplayH = 1080;
constexpr uint32_t kDocW = 6000, kDocH = 4000, kLayerW = 4000, kLayerH = 3000;

struct ViewLayer {
  Point offset;
  int mode;
  uint8_t opacity;
};
constexpr ViewLayer kViewLayers[] = {{Point(0, 0), BLEND_NORMAL, 255},
                                     {Point(1000, 500), BLEND_MULTIPLY, 128},
                                     {Point(1500, 800), BLEND_SCREEN, 200}};

// One document and one view for the whole run: the layers take 384 MB.
struct ViewScene {
  ViewScene() {
    InitImageCore();
    g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str());
    for (size_t i = 0; i < std::size(kViewLayers); ++i) {
      const uint32_t w = i ? kLayerW : kDocW, h = i ? kLayerH : kDocH;
      CTarnholtImage16 image;
      image.Create(w, h);
      for (uint32_t y = 0; y < h; ++y) {
        CPixel16* row = image.GetBuffer(0, y);
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t d = Detail(x, y + uint32_t(i) * 977);
          row[x] = CPixel16(uint16_t(x * 10 + d % 4096), uint16_t(y * 16 + (d >> 8) % 4096), uint16_t(d >> 16),
                            i ? uint16_t(65535 - (d & 0x3FFF)) : 65535);
        }
      }
      const int position = doc.AddImageLayer(&image, L"layer", -1);
      CBVLayer* layer = doc.GetLayer(position - 1).get();
      if (i) layer->m_ptOffset = kViewLayers[i].offset;
      layer->m_nBlendMode = uint8_t(kViewLayers[i].mode);
      layer->m_nOpacity = kViewLayers[i].opacity;
    }
    parent.Create(nullptr, &wnd, 1, Rect(0, 0, kDisplayW + 20, kDisplayH + 60), 1);
    wnd.AddTopSprite(&parent);
    view.Create(&parent, nullptr, 3, Rect(0, 0, kDisplayW + 20, kDisplayH + 60), 2);
    parent.m_rgpChild.push_back(&view);
    view.MoveSprite(0, 0, kDisplayW + 20, kDisplayH + 60);
    view.SetDoc(&doc);
  }
  // The view at a ratio, centred on the canvas.
  void ShowAt(double ratio) {
    view.SetRatio(ratio);
    view.CaculateRect(Point(int(kDocW / 2 - kDisplayW / (2 * ratio)), int(kDocH / 2 - kDisplayH / (2 * ratio))));
  }

  CFakeRenderWindow wnd;
  CMessageSprite parent;
  CBVDoc doc;
  CSEditView view;
};

ViewScene& TheViewScene() {
  static ViewScene scene;
  return scene;
}

#ifdef VELMORA_HAVE_VIPS
// The same display by libvips, from the same layer pixels; seconds per display, best of five.
double VipsViewSeconds(ViewScene& scene, double ratio) {
  static const bool started = VIPS_INIT("compose_bench") == 0;
  if (!started) return -1;
  const Rect src = scene.view.GetRectSrc(), draw = scene.view.GetRectDraw();
  CTarnholtImage16 checker;
  checker.Create(uint32_t(draw.width), uint32_t(draw.height));
  for (uint32_t y = 0; y < checker.m_nHeight; ++y)
    for (uint32_t x = 0; x < checker.m_nWidth; ++x) {
      const uint16_t v = (x / 8 + y / 8) % 2 ? 0xA0A0 : 0xF0F0;
      checker.PutPixel(x, y, CPixel16(v, v, v, 0xFFFF));
    }
  const auto wrap = [](const CTarnholtImage16& image) {
    VipsImage* raw = vips_image_new_from_memory(image.m_pBuffer, size_t(image.m_nTotalPixel) * sizeof(CPixel16),
                                                int(image.m_nWidth), int(image.m_nHeight), 4, VIPS_FORMAT_USHORT);
    VipsImage* typed = nullptr;
    vips_copy(raw, &typed, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr);
    g_object_unref(raw);
    return typed;
  };
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<VipsImage*> owned, in = {wrap(checker)};
    std::vector<int> modes, xs, ys;
    owned.push_back(in[0]);
    for (size_t i = 0; i < std::size(kViewLayers); ++i) {
      const CBVLayer* layer = scene.doc.GetLayer(int(i)).get();
      Rect part = src.Intersection(Rect(layer->m_ptOffset.x, layer->m_ptOffset.y, int(layer->m_Bmp.m_nWidth),
                                        int(layer->m_Bmp.m_nHeight)));
      if (part.IsEmpty()) continue;
      VipsImage *whole = wrap(layer->m_Bmp), *cut = nullptr, *scaled = nullptr, *weighed = nullptr;
      owned.push_back(whole);
      vips_extract_area(whole, &cut, part.x - layer->m_ptOffset.x, part.y - layer->m_ptOffset.y, part.width,
                        part.height, nullptr);
      owned.push_back(cut);
      vips_resize(cut, &scaled, ratio, "kernel", ratio >= 1 ? VIPS_KERNEL_NEAREST : VIPS_KERNEL_LINEAR, nullptr);
      owned.push_back(scaled);
      const double a[] = {1, 1, 1, layer->m_nOpacity / 255.0}, b[] = {0, 0, 0, 0};
      vips_linear(scaled, &weighed, a, b, 4, nullptr);
      owned.push_back(weighed);
      in.push_back(weighed);
      static const int kModes[] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_MULTIPLY, VIPS_BLEND_MODE_SCREEN};
      modes.push_back(kModes[i]);
      xs.push_back(int((part.x - src.x) * ratio));
      ys.push_back(int((part.y - src.y) * ratio));
    }
    VipsArrayInt* x = vips_array_int_new(xs.data(), int(xs.size()));
    VipsArrayInt* y = vips_array_int_new(ys.data(), int(ys.size()));
    VipsImage *composed = nullptr, *shown = nullptr;
    const bool ok = vips_composite(in.data(), &composed, int(in.size()), modes.data(), "x", x, "y", y,
                                   "compositing_space", VIPS_INTERPRETATION_RGB16, nullptr) == 0 &&
                    vips_colourspace(composed, &shown, VIPS_INTERPRETATION_sRGB, nullptr) == 0;
    size_t bytes = 0;
    void* pixels = ok ? vips_image_write_to_memory(shown, &bytes) : nullptr;
    g_free(pixels);
    for (VipsImage* image : {composed, shown})
      if (image) g_object_unref(image);
    vips_area_unref(VIPS_AREA(x));
    vips_area_unref(VIPS_AREA(y));
    for (VipsImage* image : owned)
      if (image) g_object_unref(image);
    if (!pixels) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
#endif

void EditView(benchmark::State& state) {
  ViewScene& scene = TheViewScene();
  const double ratio = double(state.range(0)) / 1000;
  scene.ShowAt(ratio);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.view.UpdateView();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      double(state.iterations());
  const Rect draw = scene.view.GetRectDraw();
  state.SetItemsProcessed(int64_t(state.iterations()) * draw.width * draw.height);
  state.counters["display_w"] = draw.width;
  state.counters["display_h"] = draw.height;
#ifdef VELMORA_HAVE_VIPS
  const double vips = VipsViewSeconds(scene, ratio);
  if (vips > 0) {
    state.counters["vips_ms"] = vips * 1000;
    state.counters["ours/vips"] = ours / vips;
  } else {
    state.SetLabel("vips failed");
  }
#else
  (void)ours;
  state.SetLabel("libvips not found at configure time");
#endif
}
BENCHMARK(EditView)->Arg(100)->Arg(500)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void EditViewScroll(benchmark::State& state) {
  ViewScene& scene = TheViewScene();
  const double ratio = double(state.range(0)) / 1000;
  scene.ShowAt(ratio);
  // The render pass has taken the document's mark: nothing changed since the last picture.
  scene.doc.m_bChanged = false;
  scene.view.UpdateView();
  const int step = int(16 / ratio);
  int sign = 1;
  for (auto _ : state) {
    const Point at = scene.view.GetRectSrc().GetTopLeft();
    scene.view.CaculateRect(Point(at.x, at.y + sign * step));
    sign = -sign;
  }
  const Rect draw = scene.view.GetRectDraw();
  state.SetItemsProcessed(int64_t(state.iterations()) * draw.width * draw.height);
}
BENCHMARK(EditViewScroll)->Arg(100)->Arg(500)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
