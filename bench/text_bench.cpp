// Text rendering: a wrapped paragraph, and the labels of a long list. The peer is Pango's own
// word wrapping of the same paragraph into a surface of the same kind, which breaks by its own
// rules; the ratio shows what wrapping by ours costs.
#include <benchmark/benchmark.h>

#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "BasicImageResource.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {
// Times three jobs: wrapping a 200-word paragraph into a bitmap, Pango doing the same into a cairo
// surface, and drawing 1000 short labels one by one. Both wrapping benchmarks take their text from
// the same seeded generator and the same wrap width, and each reports the height of its last
// result, so a difference in line breaking shows beside the times.
constexpr int kWrapWidth = 400;

std::wstring Paragraph(int words) {
  static const wchar_t* kWords[] = {L"object", L"mask",    L"keep",  L"drop",  L"layer", L"soft",
                                    L"edge",   L"photo",   L"hair",  L"green", L"screen", L"matte",
                                    L"refine", L"outline", L"brush", L"a",     L"of",     L"the"};
  std::wstring text;
  // Reseeding on each call makes equal word counts give equal text, which keeps the two wrapping
  // benchmarks comparable.
  TarnholtSeed(7);
  for (int i = 0; i < words; ++i) {
    if (i) text += L' ';
    // The cast to unsigned keeps the remainder from being negative, so the index stays within the
    // 18 words.
    text += kWords[unsigned(TarnholtRand()) % (sizeof(kWords) / sizeof(kWords[0]))];
  }
  return text;
}

void BM_WrapParagraph(benchmark::State& state) {
  CBasicImageResource res;
  const std::wstring text = Paragraph(200);
  CTarnholtImage8 bmp;
  for (auto _ : state) {
    res.MultiLineStringToBitmap(&bmp, text.c_str(), kWrapWidth);
    benchmark::DoNotOptimize(bmp.m_pBuffer);
  }
  state.counters["height"] = bmp.m_nHeight;
}
BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMillisecond);

void BM_PeerPangoWrapParagraph(benchmark::State& state) {
  const std::string text = WideToUtf8(Paragraph(200));
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans Bold 11px");
  pango_layout_set_font_description(layout, desc);
  // Pango measures width in units of 1/1024 pixel, so 400 pixels become 409600.
  pango_layout_set_width(layout, kWrapWidth * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  int height = 0;
  for (auto _ : state) {
    // Setting the text again discards the lines Pango has cached. Without it, only the first
    // iteration would pay for the wrapping.
    pango_layout_set_text(layout, text.c_str(), -1);
    int w = 0;
    // Asking for the size forces the layout, and the surface below needs that size before it can
    // be created.
    pango_layout_get_pixel_size(layout, &w, &height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  state.counters["height"] = height;
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
}
BENCHMARK(BM_PeerPangoWrapParagraph)->Unit(benchmark::kMillisecond);

void BM_ThousandListLabels(benchmark::State& state) {
  CBasicImageResource res;
  std::vector<std::wstring> labels;
  for (int i = 0; i < 1000; ++i) labels.push_back(L"IMG_" + std::to_wstring(4000 + i) + L".JPG  2.4 MB");
  CTarnholtImage8 bmp;
  for (auto _ : state) {
    // One bitmap serves all the labels, each drawn over the last.
    for (const std::wstring& label : labels) {
      res.StringToBitmap(label.c_str(), &bmp, nullptr, 13, 120);
      benchmark::DoNotOptimize(bmp.m_pBuffer);
    }
  }
  // Counts labels, not passes, so the reported rate is labels per second: 5 iterations count as
  // 5000 items.
  state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_ThousandListLabels)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
