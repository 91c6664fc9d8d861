// The text tool's engine and its font thread. One keystroke into a text of 1,024 characters
// (the new character's glyph, the layout and the layer image; target under 16 ms) and a style
// change that renders every glyph again, each beside one Pango layout of the same text drawn
// into a surface of the same size in the same binary. And the font thread's enumeration with
// a sample of every installed face, its count printed beside fontconfig's own
// (`fc-list : family | sort -u | wc -l`).
//
//   build/bench/text_tool_bench
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>

#include "Application.h"
#include "BVDoc.h"
#include "BenchFolder.h"
#include "BenchToolView.h"
#include "RatioReporter.h"
#include "TextTool.h"
#include "WideString.h"

namespace {

constexpr int kChars = 1024;

// Lines of about 60 characters, as a caption would be.
std::wstring Caption(int n) {
  static const wchar_t kWords[] = L"The keeper of the old lighthouse counted ships by night ";
  std::wstring text;
  for (int i = 0; int(text.size()) < n; ++i) {
    text += kWords[size_t(i) % (std::size(kWords) - 1)];
    if (i % 60 == 59) text += L'\n';
  }
  text.resize(size_t(n));
  return text;
}

// A text tool editing a new layer of the bench view's document, its style the defaults.
struct TEXT_SETUP {
  CBenchView view;
  CTextTool tool;
  TEXT_SETUP(int chars, int antialias) {
    static const bool s_bResources = g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str());
    (void)s_bResources;
    CTarnholtImage16 base;
    base.Create(1600, 1000);
    view.m_Doc.AddImageLayer(&base, L"base", -1);
    tool.m_pEditView = &view;
    tool.m_pDoc = &view.m_Doc;
    tool.CreateNewTextLayer({10, 10});
    tool.m_pTextSet->bAntialias = uint8_t(antialias);
    tool.OnFontChanged();
    for (wchar_t c : Caption(chars)) tool.AddChar(c);
  }
};

void BM_KeystrokeAt1024(benchmark::State& state) {
  TEXT_SETUP setup(kChars - 1, int(state.range(0)));
  CTextTool& tool = setup.tool;
  for (auto _ : state) {
    tool.AddChar(L'e');
    state.PauseTiming();
    tool.m_nPos = int(tool.m_rgpChars.size());
    tool.DeleteChar(tool.m_nPos - 1);
    tool.m_nPos = int(tool.m_rgpChars.size());
    state.ResumeTiming();
  }
  state.counters["width"] = tool.m_pTextLayer->m_Bmp.m_nWidth;
  state.counters["height"] = tool.m_pTextLayer->m_Bmp.m_nHeight;
}
BENCHMARK(BM_KeystrokeAt1024)->Arg(0)->Arg(1)->ArgName("antialias")->Unit(benchmark::kMillisecond);

void BM_StyleChangeAt1024(benchmark::State& state) {
  TEXT_SETUP setup(kChars, int(state.range(0)));
  for (auto _ : state) setup.tool.UpdateText(true);
}
BENCHMARK(BM_StyleChangeAt1024)->Arg(0)->Arg(1)->ArgName("antialias")->Unit(benchmark::kMillisecond);

// One layout of the whole text, its lines in one Pango layout, drawn into an image of the
// same size as the tool's.
void BM_PeerPangoLayoutAt1024(benchmark::State& state) {
  TEXT_SETUP setup(kChars, 0);
  const CTarnholtImage16& made = setup.tool.m_pTextLayer->m_Bmp;
  const std::string text = WideToUtf8(Caption(kChars));
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 18px");
  pango_layout_set_font_description(layout, desc);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(made.m_nWidth), int(made.m_nHeight));
  for (auto _ : state) {
    pango_layout_set_text(layout, text.data(), int(text.size()));
    cairo_t* cr = cairo_create(surface);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
}
BENCHMARK(BM_PeerPangoLayoutAt1024)->Unit(benchmark::kMillisecond);

// The font thread's work from start to end: every installed family with its sample, sorted,
// and the menu built.
void BM_EnumerateFonts(benchmark::State& state) {
  size_t faces = 0;
  for (auto _ : state) {
    CTextTool tool;
    for (const std::wstring& face : ListFontFamilies()) tool.AddFont(face);
    tool.SortFont();
    tool.PrepareFontMenu();
    faces = tool.m_rgpFonts.size();
  }
  state.counters["faces"] = double(faces);
  FILE* list = popen("fc-list : family | sort -u | wc -l", "r");
  int fontconfig = 0;
  if (list && std::fscanf(list, "%d", &fontconfig) == 1) state.counters["fc-list"] = fontconfig;
  if (list) pclose(list);
}
BENCHMARK(BM_EnumerateFonts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The program's per-user folders, made at its start, go in a folder of the run's own.
  static const CBenchFolder folder;
  folder.HoldProgramData();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_KeystrokeAt1024", "BM_PeerPangoLayoutAt1024"},
                          {"BM_StyleChangeAt1024", "BM_PeerPangoLayoutAt1024"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  return 0;
}
