// Flattening a layered document: a 24-megapixel canvas (6000 x 4000) with four layers over
// the base in mixed modes and opacities, the way the save, print and batch paths use it; and a
// layer merged down into the base.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BVDoc.h"
#include "BlendPixel.h"
#include "CPU.h"
#include "TarnholtRandom.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

// Random colours with a ramp of coverage, so that every weight from clear to opaque occurs.
bool AddRandomLayer(CBVDoc& doc, int w, int h, Point offset, int mode, int opacity) {
  CTarnholtImage16 image;
  if (!image.Create(uint32_t(w), uint32_t(h))) return false;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const uint32_t v = TarnholtRand();
    image.m_pBuffer[i] = CPixel16(uint16_t(v), uint16_t(v >> 8), uint16_t(v >> 16), uint16_t(i % uint32_t(w) * 65535 / uint32_t(w)));
  }
  const int position = doc.AddImageLayer(&image, L"layer", -1);
  if (position == 0) return false;
  CBVLayer& layer = *doc.GetLayer(position - 1);
  if (position > 1) layer.m_ptOffset = offset;
  layer.m_nBlendMode = uint8_t(mode);
  layer.m_nOpacity = uint8_t(opacity);
  return true;
}

CBVDoc* MixedDocument() {
  static CBVDoc* doc = [] {
    auto* d = new CBVDoc;
    TarnholtSeed(1);
    const bool ok = AddRandomLayer(*d, kWidth, kHeight, Point(), BLEND_NORMAL, 255) &&
                    AddRandomLayer(*d, kWidth, kHeight, Point(), BLEND_MULTIPLY, 200) &&
                    AddRandomLayer(*d, 5000, 3500, Point(-300, 400), BLEND_SCREEN, 128) &&
                    AddRandomLayer(*d, 4000, 3000, Point(1500, 700), BLEND_OVERLAY, 255) &&
                    AddRandomLayer(*d, kWidth, kHeight, Point(), BLEND_NORMAL, 90);
    return ok ? d : nullptr;
  }();
  return doc;
}

void BM_FlattenMixedDocument(benchmark::State& state) {
  CBVDoc* doc = MixedDocument();
  if (!doc) {
    state.SkipWithError("out of memory");
    return;
  }
  // The first pass pays for touching a fresh 192 MB canvas; keep that out of the figure.
  CTarnholtImage16 flat;
  doc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535));
  for (auto _ : state) {
    doc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535));
    benchmark::DoNotOptimize(flat.m_pBuffer);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel("canvas pixels per second, 5 layers");
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_FlattenMixedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// Merging a 24-megapixel layer in multiply mode down into the base, as the layer page's merge
// does, on the cores the run may use (the cores counter): taskset to one core for the figure
// of one band.
void BM_MergeDown24MP(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CBVDoc doc;
    TarnholtSeed(1);
    const bool ok = AddRandomLayer(doc, kWidth, kHeight, Point(), BLEND_NORMAL, 255) &&
                    AddRandomLayer(doc, kWidth, kHeight, Point(), BLEND_MULTIPLY, 200);
    state.ResumeTiming();
    if (!ok || !doc.MergeDownLayer(1) || doc.GetLayerCount() != 1) state.SkipWithError("no merge");
    state.PauseTiming();
    doc.Free();
    state.ResumeTiming();
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_MergeDown24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One full-canvas layer drawn in one mode, to see what each mode costs.
void BM_DrawLayerInMode(benchmark::State& state) {
  CBVDoc* doc = MixedDocument();
  if (!doc) {
    state.SkipWithError("out of memory");
    return;
  }
  CBVLayer& layer = *doc->GetLayer(1);
  const uint8_t oldMode = layer.m_nBlendMode;
  layer.m_nBlendMode = uint8_t(state.range(0));
  CTarnholtImage16 canvas;
  if (!canvas.DuplicateFrom(&doc->GetLayer(0)->m_Bmp)) {
    state.SkipWithError("out of memory");
    return;
  }
  for (auto _ : state) {
    doc->MergeLayerToBitmap(&canvas, &layer);
    benchmark::DoNotOptimize(canvas.m_pBuffer);
  }
  layer.m_nBlendMode = oldMode;
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_DrawLayerInMode)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
