// Listing a big folder, 5,000 sub-folders and 20,000 photos: the folder tree's one level
// (SearchNode(node, 1)), the photo list's fill from scratch (UpdateList(true), no
// thumbnails loaded) and its refresh in place after a change (UpdateList(false)), each beside `find DIR -mindepth 1 -maxdepth 1 -printf '%y %p\n'` over the
// same folder. The target is under 200 ms:
//   build/bench/folder_listing_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Application.h"
#include "FakeRenderWindow.h"
#include "FolderNode.h"
#include "RunCommand.h"
#include "SAlbumPhotoList.h"
#include "SFolderPage.h"
#include "WideString.h"

namespace {
constexpr int kFolders = 5000, kPhotos = 20000;

const std::string& BigFolder() {
  static std::string folder;
  if (folder.empty()) {
    folder = (std::filesystem::temp_directory_path() / ("velmora_listing_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFolders; ++i) std::filesystem::create_directory(folder + "/album " + std::to_string(i));
    for (int i = 0; i < kPhotos; ++i) std::ofstream(folder + "/IMG_" + std::to_string(10000 + i) + ".JPG");
    std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

// find's best of three, in seconds; negative when it does not run.
double FindSeconds() {
  static double best = -2;
  if (best > -2) return best;
  best = -1;
  for (int run = 0; run < 3; ++run) {
    const double s = RunSeconds({"find", BigFolder(), "-mindepth", "1", "-maxdepth", "1", "-printf", "%y %p\n"});
    if (s < 0) break;
    best = best < 0 ? s : std::min(best, s);
  }
  return best;
}

void ReportPeer(benchmark::State& state, double seconds) {
  const double find = FindSeconds();
  if (find < 0) {
    state.SetLabel("find not run");
    return;
  }
  state.counters["find_ms"] = find * 1000;
  state.counters["ours/find"] = seconds / find;
}

void BM_SearchNodeOneLevel(benchmark::State& state) {
  CTarnholtImageList images;
  if (!images.Create(Utf8ToWide(std::string(VELMORA_PROGRAM_DIR) + "/skin/foldertree.png").c_str(), 16)) {
    state.SkipWithError("no foldertree.png");
    return;
  }
  CFolderNode node;
  node.m_nType = CFolderNode::kFolderType;
  node.m_strPathPart = Utf8ToWide(BigFolder() + "/").c_str();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SearchNode(&node, 1, &images);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (node.m_rgpChildren.size() != size_t(kFolders) || node.m_nImageCount != kPhotos) state.SkipWithError("wrong listing");
  ReportPeer(state, total / double(state.iterations()));
}
BENCHMARK(BM_SearchNodeOneLevel)->Unit(benchmark::kMillisecond)->Iterations(10);

// A fill of the big folder, from scratch or as the refresh after a change in it.
void UpdateListOfBigFolder(benchmark::State& state, bool reset) {
  CFakeRenderWindow wnd;
  if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) {
    state.SkipWithError("no resources");
    return;
  }
  CSAlbumPhotoList list;
  if (!list.Create(nullptr, &wnd, 102, Rect(0, 0, 1600, 900), 2)) {
    state.SkipWithError("no list");
    return;
  }
  CFolderNode node;
  node.m_nType = CFolderNode::kFolderType;
  node.m_strPathPart = Utf8ToWide(BigFolder() + "/").c_str();
  CSFolderPage page;
  page.SetPhotoList(&list);
  page.m_pCurFolder = &node;
  if (!reset) page.UpdateList(true);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    page.UpdateList(reset);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (list.GetItemCount() != kFolders + kPhotos) state.SkipWithError("wrong list");
  page.m_pCurFolder = nullptr;
  list.Free(true);
  ReportPeer(state, total / double(state.iterations()));
}

void BM_UpdateListFromScratch(benchmark::State& state) { UpdateListOfBigFolder(state, true); }
BENCHMARK(BM_UpdateListFromScratch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateListRefresh(benchmark::State& state) { UpdateListOfBigFolder(state, false); }
BENCHMARK(BM_UpdateListRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
