// A 24-megapixel photo's page swapped out and in in the running program on a real display: the
// tabs are clicked with the X test tools. While the photo's swap file is still being written the
// window answers the next click (the adjustment column's menu pops and reaches the screen); the
// photo's memory goes once the file is written, and the photo comes back whole. While it is
// read back the window answers a click on another tab at once, and a key for the photo's page
// waits for the photo and is applied to it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {
// A 24-megapixel camera photo, as the benchmark takes.
constexpr uint32_t kPhotoWidth = 6000, kPhotoHeight = 4000;

// Ramps with a little noise, as a camera photo.
bool FillPhoto(CBVDoc& doc) {
  CTarnholtImage16 image;
  if (!image.Create(kPhotoWidth, kPhotoHeight)) return false;
  for (uint32_t y = 0; y < kPhotoHeight; ++y) {
    CPixel16* row = image.GetBuffer(0, y);
    for (uint32_t x = 0; x < kPhotoWidth; ++x) {
      const uint32_t d = (x * 2654435761u) ^ (y * 40503u) ^ (x * y);
      row[x] = CPixel16(uint16_t(x * 16 + (d & 0xFF)), uint16_t(y * 21 + (d >> 8 & 0xFF)), uint16_t((x + y) * 8), 65535);
    }
  }
  std::wcscpy(doc.m_szFileName, L"large.tif");
  return doc.AddImageLayer(&image, L"photo", -1) > 0;
}

// The sample's page and the photo's, the photo's current and drawn with its layer row.
class PageSwapTest : public StartUpTest {
 protected:
  void OpenPhoto() {
    ASSERT_TRUE(Start(10, m_program + "/samples/sample.jpg", true));
    ASSERT_TRUE(LogHas("Tools Init OK"));
    ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
    sample = m_pWnd->EditPages()[0];
    CBVDoc doc;
    ASSERT_TRUE(FillPhoto(doc));
    photo = m_pWnd->DevelopFile(doc.m_szFileName, 1, &doc, 0);
    ASSERT_TRUE(photo);
    doc.Free();
    ASSERT_EQ(m_pWnd->m_TabFrame.GetCurPage(), photo);
    ASSERT_TRUE(Pump([&] { return photo->m_View.m_BmpView.m_pBuffer != nullptr; }));
    // The layer row draws its thumbnail from the layer, under the layer's lock: made before a
    // holder of that lock, or the picture of the outgoing page taken for the switch waits for
    // the holder.
    CSLayerList& rows = photo->m_LayerPage.m_List;
    ASSERT_TRUE(Pump([&] {
      CSpriteLock lock(&rows);
      return rows.GetRowCount() == 1 && rows.Node(0)->m_Thumb.m_pBuffer != nullptr;
    }));
  }
  // The X test tools' command that clicks the page's tab.
  std::string ClickTab(CSTabPage* page) {
    CSMainTabFrame& frame = m_pWnd->m_TabFrame;
    const Rect tab = frame.ClientToTop(frame.GetTabRect(frame.FindPageAt(page)));
    return "xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(tab.x + tab.width / 2, tab.y + 16)) + " click 1";
  }

  CSEditPage* sample = nullptr;
  CSEditPage* photo = nullptr;
};

// The photo's pixels, as a check of every one of them.
uint64_t Fingerprint(const CTarnholtImage16& image) {
  uint64_t hash = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.m_pBuffer);
  for (size_t i = 0; i < size_t(image.m_nTotalPixel) * sizeof(CPixel16); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

TEST_F(PageSwapTest, TheWindowAnswersInputWhileA24MegapixelPhotosSwapIsWritten) {
  ASSERT_NO_FATAL_FAILURE(OpenPhoto());
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  const CPixel16 corner = photo->m_Doc.GetLayer(0)->m_Bmp.GetPixel(kPhotoWidth - 1, kPhotoHeight - 1);
  ASSERT_TRUE(TakeKeyboard("Velmora page swap"));

  // The sample's tab clicked: the switch is over at once, the photo's file still being written.
  // A thread holding the photo's layer from before the click keeps the writer at work while
  // the test looks (at most a minute, times kSlowdown); nothing else needs that layer once the
  // page is hidden.
  std::atomic<bool> hold = true, holding = false;
  std::thread holder([&] {
    wxCriticalSectionLocker lock(photo->m_Doc.GetLayer(0)->m_csLayer);
    holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1) * kSlowdown;
    while (hold && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    holding = false;
  });
  struct RELEASE {
    std::atomic<bool>& hold;
    std::thread& thread;
    ~RELEASE() {
      hold = false;
      thread.join();
    }
  } release{hold, holder};
  ASSERT_TRUE(Pump([&] { return holding.load(); }));
  ASSERT_TRUE(RunTool(ClickTab(sample)));
  ASSERT_TRUE(Pump([&] { return frame.GetCurPage() == sample; }));
  ASSERT_TRUE(photo->IsSwapWriting());

  // The next click does what it does: the adjustment column's menu pops and is drawn.
  CSAdjustPage& adjust = sample->m_AdjustPage;
  const Rect button = adjust.m_Panel.ClientToTop(adjust.m_Panel.GetItem(CSAdjustPage::kMainMenuButton)->rect);
  // The menu opens at the button's right edge, its top beside the button's: a point it covers
  // once it has flown in (the column below the button stays as it was).
  const Point inside(button.GetRight() + 30, button.y + button.height / 2);
  const wxColour before = ScreenAt(m_pWnd, inside);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                      ScreenPoint(m_pWnd, Point(button.x + button.width / 2, button.y + button.height / 2)) +
                      " click 1"));
  EXPECT_TRUE(Pump([&] { return !m_pWnd->GetPopups().empty() && m_pWnd->GetPopups().back() == &adjust.m_EditMenu; }));
  EXPECT_TRUE(Pump([&] { return ScreenAt(m_pWnd, inside) != before; }));
  // All of it while the writer could not have ended.
  EXPECT_TRUE(holding);
  EXPECT_TRUE(photo->IsSwapWriting());
  EXPECT_EQ(photo->m_Doc.GetLayerCount(), 1);
  hold = false;

  // Written: the photo's memory goes; shown again, it is whole.
  ASSERT_TRUE(RunTool("xdotool key Escape"));
  ASSERT_TRUE(Pump([&] { return !photo->IsSwapWriting(); }, std::chrono::milliseconds(60000)));
  EXPECT_EQ(photo->m_Doc.GetLayerCount(), 0);
  ASSERT_TRUE(Pump([&] { return m_pWnd->GetPopups().empty(); }));
  ASSERT_TRUE(frame.SetCurPage(photo, false));
  ASSERT_TRUE(Pump([&] { return photo->m_Doc.GetLayerCount() == 1; }));
  EXPECT_EQ(photo->m_Doc.GetLayer(0)->m_Bmp.GetPixel(kPhotoWidth - 1, kPhotoHeight - 1), corner);
}
TEST_F(PageSwapTest, WhileA24MegapixelPhotoIsReadBackAnotherTabAnswersAndAKeyForItWaitsForThePhoto) {
  ASSERT_NO_FATAL_FAILURE(OpenPhoto());
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  const uint64_t pixels = Fingerprint(photo->m_Doc.GetLayer(0)->m_Bmp);
  ASSERT_TRUE(TakeKeyboard("Velmora page swap in"));
  const auto swappedOut = [&] {
    return frame.GetCurPage() == sample && !photo->IsSwapWriting() && photo->m_Doc.GetLayerCount() == 0;
  };
  ASSERT_TRUE(RunTool(ClickTab(sample)));
  ASSERT_TRUE(Pump(swappedOut, std::chrono::milliseconds(60000)));

  // The photo's tab, and while the photo is still being read the sample's: the window takes the
  // sample back at once and the photo never goes in (a wait for the reader on this thread, or a
  // read that got in first, would have put it in, and leaving it would write its file again);
  // what was read is dropped, the file still holds it. A lease on the file holds the reader at
  // its open (for at most the system's lease break time) however slowly this thread gets to the
  // second click; once the reader waits there the lease reads as the read lease its open asks
  // the holder to step down to.
  const std::string file = WideToUtf8(photo->m_szMemFile);
  const fs::file_time_type written = fs::last_write_time(file);
  struct LEASE {
    int fd;
    ~LEASE() {
      if (fd >= 0) close(fd);
    }
  } lease{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_GE(lease.fd, 0);
  ASSERT_EQ(fcntl(lease.fd, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
  // The kernel tells a lease's owner of a waiting open with SIGIO, which would end this process:
  // the lease has no owner.
  ASSERT_EQ(fcntl(lease.fd, F_SETOWN, 0), 0);
  const auto readerWaits = [&] { return fcntl(lease.fd, F_GETLEASE) == F_RDLCK; };
  ASSERT_TRUE(RunTool(ClickTab(photo)));
  ASSERT_TRUE(Pump([&] { return frame.GetCurPage() == photo && readerWaits(); }));
  ASSERT_TRUE(RunTool(ClickTab(sample)));
  ASSERT_TRUE(Pump([&] { return frame.GetCurPage() == sample; }));
  EXPECT_TRUE(readerWaits());
  EXPECT_TRUE(photo->IsSwapReading());
  EXPECT_EQ(photo->m_Doc.GetLayerCount(), 0);
  ASSERT_EQ(fcntl(lease.fd, F_SETLEASE, F_UNLCK), 0);
  ASSERT_TRUE(Pump([&] { return swappedOut() && !photo->IsSwapReading(); }, std::chrono::milliseconds(60000)));
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_FALSE(m_pWnd->IsWaitCursorShown());

  // The photo's tab and Ctrl+A at once: the key waits for the photo, and selects all of it.
  ASSERT_TRUE(RunTool(ClickTab(photo) + " key ctrl+a"));
  ASSERT_TRUE(Pump([&] { return photo->m_Doc.m_Selection.m_pBuffer != nullptr; }));
  EXPECT_FALSE(photo->IsSwapReading());
  EXPECT_FALSE(m_pWnd->IsWaitCursorShown());
  const CChannel8& selection = photo->m_Doc.m_Selection;
  EXPECT_EQ(selection.m_nWidth, kPhotoWidth);
  EXPECT_EQ(selection.m_nHeight, kPhotoHeight);
  EXPECT_EQ(std::count(selection.m_pBuffer, selection.m_pBuffer + selection.m_nTotalPixel, uint8_t(255)),
            ptrdiff_t(selection.m_nTotalPixel));
  ASSERT_EQ(photo->m_Doc.GetLayerCount(), 1);
  EXPECT_EQ(Fingerprint(photo->m_Doc.GetLayer(0)->m_Bmp), pixels);
  ASSERT_TRUE(Pump([&] { return photo->m_View.m_BmpView.m_pBuffer != nullptr; }));
}
}  // namespace
