// One render pass of the dialog sprites: the message box's frame rebuilt (nine-slice, title,
// title-band lift and the alpha limit below 200000 pixels), a large dialog above the limit, a
// pass with nothing marked, a panel of twelve items redrawn, and the old-photo dialog's small
// picture rebuilt from a 24-megapixel working copy (2 x 2 point samples per pixel of its
// frame; resample_bench's BM_PicView16 is the same scale-down to a whole view):
//   build/bench/dialogs_bench
// A frame has 50 ms; the figures show how much of it a dialog takes. The modal loop itself is
// not measured: it waits for events instead of sleeping a fixed time after each.
#include <benchmark/benchmark.h>

#include "AddNoiseDialog.h"
#include "Application.h"
#include "DialogSprite.h"
#include "FakeRenderWindow.h"
#include "PanelSprite.h"
#include "WideString.h"

namespace {
bool InitApp() { return g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()); }

void BM_DialogFrame(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CDialogSprite dialog;
  if (!InitApp() || !dialog.Create(L"IDD_DLG_MESSAGE", Rect(0, 0, int(state.range(0)), int(state.range(1))))) {
    state.SkipWithError("no dialog");
    return;
  }
  const bool redraw = state.range(2) != 0;
  unsigned int tick = 1000;
  dialog.OnRender(tick);
  for (auto _ : state) {
    if (redraw) dialog.SetRedrawFlag();
    benchmark::DoNotOptimize(dialog.RenderBaseLayer(tick += 50));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_DialogFrame)
    ->Args({438, 178, 1})
    ->Args({900, 600, 1})
    ->Args({438, 178, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_PanelRedraw(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CMessageSprite parent;
  CPanelSprite panel;
  if (!InitApp() || !parent.Create(nullptr, &wnd, 1, Rect(0, 0, 800, 100), 1) ||
      !panel.Create(&parent, nullptr, 2, Rect(0, 0, 720, 64), 2)) {
    state.SkipWithError("no panel");
    return;
  }
  CTarnholtImage8 icon;
  icon.Create(24, 24);
  for (uint32_t i = 0; i < icon.m_nTotalPixel; ++i) icon.m_pBuffer[i] = CPixel8(200, 120, 40, 255);
  for (int i = 0; i < 12; ++i) panel.AddItem(unsigned(i), Rect(i * 60, 0, 60, 64), 1, L"Tool", nullptr, &icon);
  unsigned int tick = 1000;
  panel.OnRender(tick);
  for (auto _ : state) {
    panel.SetRedrawFlag();
    benchmark::DoNotOptimize(panel.RenderBaseLayer(tick += 50));
  }
}
BENCHMARK(BM_PanelRedraw)->Unit(benchmark::kMicrosecond);

void BM_OldPhotoPicture(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CAddNoiseDialog dialog;
  if (!InitApp() || !dialog.Create(L"IDD_DLG_ADDNOICE", Rect()) || !dialog.RecreateCavas() ||
      !dialog.m_listIndicator.Create(g_App.m_ImageRes.GetResourcePath(L"indicator.png"), CAddNoiseDialog::kMarkerWidth) ||
      !dialog.m_imgOrg.Create(6000, 4000)) {
    state.SkipWithError("no dialog");
    return;
  }
  for (uint32_t i = 0; i < dialog.m_imgOrg.m_nTotalPixel; ++i)
    dialog.m_imgOrg.m_pBuffer[i] = CPixel16(uint16_t(i * 7), uint16_t(i * 13), uint16_t(i * 3), 65535);
  for (auto _ : state) dialog.DrawDrakCornerPicture();
  state.SetItemsProcessed(state.iterations() * dialog.m_rectPicture.width * dialog.m_rectPicture.height);
}
BENCHMARK(BM_OldPhotoPicture)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
