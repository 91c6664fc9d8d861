// The render thread draws the edit view frame after frame, reading the content-changed mark and
// drawing the outline, while this thread changes the selection and a layer, recomposes, zooms,
// scrolls and resizes the view as the user-interface thread does. Run under ThreadSanitizer
// (tools/dev tsan), any state the two threads share without its lock shows. And compositions
// take the layers' locks in one order however the layers move, while another thread takes two
// of them in that order.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "support/EditViewTestSupport.h"

namespace {
// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class EditViewThreads : public EditViewTest {};

TEST_F(EditViewThreads, RenderPassesRaceNoRecompositionOrSelectionChange) {
  constexpr int kRounds = 30;
  AddLayer(80, 60, [](uint32_t x, uint32_t y) { return CPixel16(uint16_t(x * 400), uint16_t(y * 500), 30000, 65535); });
  CBVLayer* top = AddLayer(30, 20, [](uint32_t x, uint32_t) { return CPixel16(60000, 20000, uint16_t(x * 1000), 40000); },
                           Point(15, 10), 5, 180);
  Select([](uint32_t x, uint32_t y) { return uint8_t(x > 10 && x < 45 && y > 5 && y < 35 ? 255 : 0); });
  Make(160, 140, true);
  wnd.SetClientSizeCache(Size(400, 300));

  std::atomic<bool> stop = false;
  std::atomic<int> frames = 0;
  std::thread render([&] {
    // A tick a little over a second per frame: every frame is also an outline step.
    for (unsigned int tick = 1; !stop; tick += 1010) {
      wnd.RenderOneTime(tick);
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const double ratios[] = {0.5, 1.0, 2.0, 0.333333};
  // The changes go on until the render thread has passed a few frames among them: on a busy
  // machine it may not have run at all in the first rounds.
  for (int round = 0; round < kRounds || frames.load() < 3; ++round) {
    {
      wxCriticalSectionLocker lock(doc.m_csDoc);
      if (round % 5 == 4) {
        doc.m_Selection.Free();
      } else {
        const uint8_t most = uint8_t(round % 3 == 0 ? 1 : 255);
        Select([round, most](uint32_t x, uint32_t y) { return uint8_t((x + y + uint32_t(round)) % 25 < 15 ? most : 0); });
      }
    }
    {
      wxCriticalSectionLocker lock(top->m_csLayer);
      top->m_ptOffset = Point(round % 20, 10);
      top->m_Bmp.PutPixel(uint32_t(round % 30), 0, CPixel16(0, 0, 0, 65535));
    }
    doc.SetContentChangedFlag();
    wnd.DeliverQueued();
    view.SetRatio(ratios[round % 4]);
    view.CaculateRect(Point(round * 3 % 50, round % 30));
    if (round % 10 == 0) view.MoveSprite(0, 0, 160 - round % 100, 140);
  }
  stop = true;
  render.join();
  wnd.DeliverAll();
  EXPECT_GE(frames.load(), 3);
}

TEST_F(EditViewThreads, CompositionsLockTheLayersInOneOrderAsTheyMove) {
  AddLayer(60, 40, Solid(CPixel16(10000, 20000, 30000, 65535)));
  CBVLayer* a = AddLayer(20, 20, Solid(CPixel16(60000, 0, 0, 40000)), Point(5, 5));
  CBVLayer* b = AddLayer(20, 20, Solid(CPixel16(0, 60000, 0, 40000)), Point(15, 10));
  Make(160, 140);
  CBVLayer* const first = std::min(a, b, std::less<>());
  CBVLayer* const second = std::max(a, b, std::less<>());

  std::atomic<bool> stop = false;
  std::thread other([&] {
    while (!stop) {
      {
        wxCriticalSectionLocker lockFirst(first->m_csLayer);
        wxCriticalSectionLocker lockSecond(second->m_csLayer);
        first->m_Bmp.PutPixel(0, 0, second->m_Bmp.GetPixel(0, 0));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 6; ++round) {
    {
      wxCriticalSectionLocker lock(doc.m_csDoc);
      std::swap(doc.m_rgpLayers[1], doc.m_rgpLayers[2]);
    }
    doc.SetContentChangedFlag();
    view.UpdateView();
  }
  stop = true;
  other.join();
  EXPECT_TRUE(view.m_BmpView.m_pBuffer);
}

}  // namespace
