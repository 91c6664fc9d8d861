// The keep/drop road on a camera's photo (24 and 45 megapixels, 16 bits), as a user takes it,
// each step timed from the button's release to its result on screen, with the time the
// interface thread spent in it (total and its longest single hold: nothing else may run on it
// meanwhile) beside the wall time. The page lives in a headless window over a real algorithm
// thread and helper pool; the photo is a textured disc on a textured ground.
//
//   open_s       the page opened in the stroke mode, ready for the first gesture (its copies,
//                made behind its busy ring, panels, tool and first view);
//   map_s        from the opening until the region map Drop grows by has arrived (behind the
//                busy ring);
//   drop_s       a drop stroke round the border drawn at once after the opening, from its
//                release to its proposal on screen: the region map's build included;
//   drop2_s      one more drop stroke, the map there;
//   keep_s       a keep stroke across the disc: the stroke network's proposal, fully trained;
//   *_first_s    the step's first proposal on screen: a coarse one where a fully trained one
//                follows;
//   matte_s      Space: the matte from the marks on screen, with its history step;
//   apply_s      the cut-out handed to the photo's document as a layer of its own (the mask kept
//                as the selection unasked), until its whole-document step is in the history
//                (written behind);
//   apply_full_s the same for an object that fills the whole frame;
//   *_ui_s, *_ui_max_s  the interface thread's time in the step, all of it and its longest hold;
//   page_mb      the process's peak above what the photo and its document held before the page
//                opened (the edit page's share); *_mb the same peak within each step;
//   program_mb   the same peak in the program's own order (the third argument 1): the edit page,
//                left for the cut-out page, puts its document in its swap file and frees it once
//                the page's copies are made, and reads it back for Apply (back_mb);
//   object_lost, ground_kept  the matte's share of the disc below half alpha and of the ground
//                above it.
// After the table each figure is printed beside its goal.
//
//   taskset -c 0-7 build/bench/keepdrop_road_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "BVHistory.h"
#include "BenchPageWindow.h"
#include "BenchPool.h"
#include "DocumentRecord.h"
#include "ExtractionHandOver.h"
#include "FakeRenderWindow.h"
#include "InOutMaskPage.h"
#include "TestAlgorithmThread.h"
#include "WideString.h"

namespace {
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's resident memory now and at its peak since the last reset, in megabytes.
double ResidentMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  return -1;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

Size SizeFor(int megapixels) { return megapixels == 45 ? Size(8256, 5504) : Size(6000, 4000); }

bool InDisc(int x, int y, Size size) {
  const double dx = (x - size.width / 2.0) / (size.width * 0.3), dy = (y - size.height / 2.0) / (size.height * 0.3);
  return dx * dx + dy * dy < 1;
}

void MakePhoto(CTarnholtImage16& image, Size size) {
  image.Create(uint32_t(size.width), uint32_t(size.height));
  uint32_t state = 2463534242u;
  for (int y = 0; y < size.height; ++y) {
    CPixel16* row = image.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < size.width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int n = int(state % 3000);
      const int ripple = int(4000 * std::sin(x * 0.02) * std::cos(y * 0.015));
      row[x] = InDisc(x, y, size) ? CPixel16(uint16_t(42000 + n + ripple), uint16_t(20000 + n), 9000, 65535)
                                  : CPixel16(uint16_t(9000 + n), uint16_t(20000 + ripple), uint16_t(30000 + n), 65535);
    }
  }
}

// One step's clocks: the interface thread's calls go through Ui.
struct STEP {
  double ui = 0, uiMax = 0;
  template <class F>
  void Ui(F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    const double s = Since(start);
    ui += s;
    uiMax = std::max(uiMax, s);
  }
};

// The figures of every road run, for the goals printed after the table.
std::map<std::string, double>& Figures() {
  static std::map<std::string, double> figures;
  return figures;
}

void Road(benchmark::State& state) {
  const int megapixels = int(state.range(0));
  const bool aside = state.range(2) != 0;
  const std::filesystem::path swapFile = std::filesystem::temp_directory_path() / "velmora-road-pagemem";
  const Size size = SizeFor(megapixels);
  PAGE_WINDOW window;
  if (!window.bReady) {
    state.SkipWithError("no program folder");
    return;
  }
  CAlgorithmThread* thread = StartTestAlgorithmThread(window.wnd, int(state.range(1)));

  // The photo's own edit page: its document holds the photo as a layer.
  CBVDoc doc;
  {
    CTarnholtImage16 photo;
    MakePhoto(photo, size);
    if (doc.AddImageLayer(&photo, L"photo", -1) <= 0) {
      state.SkipWithError("no document");
      return;
    }
    doc.SetCurLayer(0);
  }
  // Its history, whose whole-document step Apply records.
  CBVHistory history;
  if (!history.Create(&doc) || !history.Backup(HIS_HEAD::kDocument, -1, L"open", false, 0, nullptr, 0)) {
    state.SkipWithError("no history");
    return;
  }
  const CTarnholtImage16* photo = &doc.GetCurLayer()->m_Bmp;
  std::map<std::string, double> f;
  for (auto _ : state) {
    const double before = ResidentMegabytes("VmRSS:");
    ResetPeakMemory();
    auto* page = new CInOutMaskPage(L"Cut out");
    page->m_bStartWithStrokes = true;
    const Clock::time_point opened = Clock::now();
    STEP open;
    bool made = false;
    open.Ui([&] {
      made = page->PreCreate(photo, nullptr) && page->Create(&window.parent, nullptr, 7, Rect(0, 0, 1920, 1040), 2);
      if (made) window.parent.m_rgpChild.push_back(page);
    });
    // The copies come behind the busy ring: the page is ready once they are there.
    while (made && page->IsOpening()) {
      open.Ui([&] { window.wnd.DeliverAll(); });
      if (page->IsOpening()) std::this_thread::yield();
    }
    if (made) open.Ui([&] { page->m_View.UpdateView(); });
    // The peak of each step above the edit page's share; the page's is the highest of them.
    double pagePeak = 0;
    const auto peak = [&](const std::string& name) {
      const double mb = ResidentMegabytes("VmHWM:") - before;
      f[name + "_mb"] = mb;
      pagePeak = std::max(pagePeak, mb);
      ResetPeakMemory();
    };
    f["open_s"] = Since(opened);
    if (made && aside) {
      // As the edit page does once the page no longer reads its photo.
      std::ofstream(swapFile).close();
      if (WritePageSwapFile(swapFile.wstring().c_str(), &doc)) {
        doc.Free();
      } else {
        state.SkipWithError("the swap file could not be written");
      }
    }
    peak("open");
    f["open_ui_max_s"] = open.uiMax;
    CInOutParamPage& panel = page->m_ParamPage;
    // Pumps the interface thread until done() holds, then draws the view once.
    const auto until = [&](STEP& step, const std::function<bool()>& done) {
      while (true) {
        step.Ui([&] { window.wnd.DeliverAll(); });
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      step.Ui([&] { page->m_View.UpdateView(); });
    };
    const auto stroke = [&](CStrokeTool& tool, const std::vector<Point>& path, const std::string& name) {
      STEP step;
      step.Ui([&] {
        if (page->m_View.m_pTool != &tool) page->SelectTool(&tool);
        tool.StartPaint();
        for (size_t i = 1; i < path.size(); ++i) tool.UpdateMask(path[i - 1], path[i], true);
      });
      const Clock::time_point released = Clock::now();
      step = STEP();
      step.Ui([&] { tool.EndPaint(); });
      // The first proposal on screen (a coarse one when a fully trained one follows).
      const CChannel8* keep = page->m_Doc.m_rgpChannels[0].get();
      const uint8_t* shown = keep ? keep->m_pBuffer : nullptr;
      double first = -1;
      until(step, [&] {
        if (first < 0 && keep && keep->m_pBuffer != shown) first = Since(released);
        return !page->m_bProposalPending && !page->m_bSegmentsPending;
      });
      f[name + "_s"] = Since(released);
      f[name + "_first_s"] = first < 0 ? f[name + "_s"] : first;
      peak(name);
      f[name + "_ui_s"] = step.ui;
      f[name + "_ui_max_s"] = step.uiMax;
    };
    if (made && page->m_View.m_pTool == &panel.m_StrokeOut && !state.error_occurred()) {
      const int w = size.width, h = size.height, m = w / 40;
      const std::vector<Point> border = {Point(m, m), Point(w - m, m), Point(w - m, h - m), Point(m, h - m), Point(m, m)};
      // The map is still on its way: the drop stroke waits for it.
      const bool mapPending = page->m_bSegmentsPending;
      stroke(panel.m_StrokeOut, border, "drop");
      f["map_s"] = mapPending ? Since(opened) - f["drop_s"] : 0;
      const int n = w / 20;
      stroke(panel.m_StrokeOut, {Point(2 * n, 2 * n), Point(w / 3, 2 * n)}, "drop2");
      stroke(panel.m_StrokeIn, {Point(w / 2 - w / 8, h / 2), Point(w / 2 + w / 8, h / 2)}, "keep");

      STEP matte;
      const int steps = page->m_History.GetTotalStep();
      const Clock::time_point pressed = Clock::now();
      matte.Ui([&] { page->OnDefaultProcess(); });
      until(matte, [&] { return page->m_nRunsQueued == 0 && page->m_History.GetTotalStep() != steps; });
      f["matte_s"] = Since(pressed);
      peak("matte");
      f["matte_ui_s"] = matte.ui;
      f["matte_ui_max_s"] = matte.uiMax;
      double lost = 0, kept = 0, inside = 0;
      const CTarnholtImage16& result = page->m_Doc.m_Image;
      for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
          const bool in = InDisc(x, y, size), opaque = result.GetPixel(uint32_t(x), uint32_t(y)).a >= 32768;
          inside += in;
          lost += in && !opaque;
          kept += !in && opaque;
        }
      f["object_lost"] = lost / inside;
      f["ground_kept"] = kept / (double(w / 4 + 1) * (h / 4 + 1) - inside);

      // Back on the edit page the program reads its document again, the page still there.
      if (aside) {
        if (!ReadPageSwapFile(swapFile.wstring().c_str(), &doc)) state.SkipWithError("the swap file could not be read");
        peak("back");
      }
      f[aside ? "program_mb" : "page_mb"] = pagePeak;
      // What Apply does once its dialog is answered: the layer on the interface thread, its
      // whole-document step written behind and taken into the history at the writer's end.
      const auto handOver = [&](const CTarnholtImage16* image, STEP& step) {
        std::atomic<bool> written{false};
        bool ok = false;
        step.Ui([&] {
          ok = bool(OnSplitToLayer(&doc, image, false)) &&
               history.BackupBehind(HIS_HEAD::kDocument, -1, L"apply", [&written] { written = true; });
        });
        while (ok && history.IsWritingBehind() && !written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step.Ui([&] { ok = history.AwaitStep() && ok; });
        return ok;
      };
      STEP apply;
      const Clock::time_point applied = Clock::now();
      if (!handOver(&page->m_Doc.m_Image, apply)) state.SkipWithError("the cut-out was not applied");
      f["apply_s"] = Since(applied);
      f["apply_ui_max_s"] = apply.uiMax;
      // The layer it adds is the edit page's.
      peak("apply");
      // An object that fills the frame, applied to the photo's layer again: its layer is a
      // copy of the whole photo.
      while (doc.GetLayerCount() > 1) doc.DeleteLayer(doc.GetLayerCount() - 1);
      doc.SetCurLayer(0);
      CTarnholtImage16& whole = page->m_Doc.m_Image;
      for (uint32_t i = 0; i < whole.m_nTotalPixel; ++i) whole.m_pBuffer[i].a = 65535;
      STEP full;
      const Clock::time_point fullApplied = Clock::now();
      if (!handOver(&whole, full)) state.SkipWithError("the whole frame was not applied");
      f["apply_full_s"] = Since(fullApplied);
      f["apply_full_ui_max_s"] = full.uiMax;
      peak("apply_full");
    } else if (!state.error_occurred()) {
      state.SkipWithError("the page did not open in the stroke mode");
    }
    if (made) {
      page->OnClose();
      std::erase(window.parent.m_rgpChild, page);
      page->Free(true);
    }
    delete page;
    // The layer the apply added.
    while (doc.GetLayerCount() > 1) doc.DeleteLayer(doc.GetLayerCount() - 1);
  }
  StopTestAlgorithmThread(thread);
  std::filesystem::remove(swapFile);
  for (const auto& [name, value] : f) {
    state.counters[name] = value;
    // The run in the program's order gives only its memory figure: its times are the other's.
    if (!aside || name == "program_mb") Figures()[std::to_string(megapixels) + "MP " + name] = value;
  }
}
// Arguments: megapixels, helpers, the edit page's document put aside.
BENCHMARK(Road)
    ->Args({24, 8, 0})->Args({45, 8, 0})->Args({24, 8, 1})->Args({45, 8, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Each figure beside its goal (seconds unless named otherwise).
void PrintGoals() {
  struct GOAL {
    const char* name;
    double at24, at45;
  } const goals[] = {
      {"open_s", 0.5, 0.5},        {"open_ui_max_s", 0.05, 0.05}, {"drop_s", 0.5, 1.0},
      {"drop_ui_max_s", 0.05, 0.05}, {"drop2_s", 0.5, 1.0},       {"drop2_ui_max_s", 0.05, 0.05},
      {"keep_first_s", 0.5, 1.0},  {"keep_s", 0.5, 1.0},         {"keep_ui_max_s", 0.05, 0.05},
      {"drop_first_s", 0.5, 1.0}, {"matte_s", 0.5, 1.0},
      {"matte_ui_max_s", 0.05, 0.05}, {"apply_s", 0.5, 0.5},      {"apply_ui_max_s", 0.05, 0.05},
      {"apply_full_s", 0.5, 0.5},
      {"apply_full_ui_max_s", 0.05, 0.05}, {"page_mb", 1200, 1200},
      {"program_mb", 1200, 1200},
  };
  std::printf("\n%-22s %10s %10s\n", "figure", "measured", "goal");
  for (const int mp : {24, 45})
    for (const GOAL& g : goals) {
      const auto it = Figures().find(std::to_string(mp) + "MP " + g.name);
      if (it == Figures().end()) continue;
      std::printf("%-22s %10.3f %10.3f%s\n", it->first.c_str(), it->second, mp == 24 ? g.at24 : g.at45,
                  it->second <= (mp == 24 ? g.at24 : g.at45) ? "" : "  over");
    }
}

}  // namespace

int main(int argc, char** argv) {
  const int result = RunPoolBenchmarks(argc, argv, {});
  PrintGoals();
  return result;
}
