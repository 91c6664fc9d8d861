/*
 * Builds the document, fake services and message box answers that dialog tests start from, and
 * drives modal loops from inside the test. SetUp fills m_doc and installs the services; OpenPhoto
 * then swaps another document into them and starts the algorithm thread, which Drain needs.
 * RunModal and CProgressBoxWatch both occupy the single wnd.m_fnModalPass slot and clear it when
 * done, so one must not be used during the other.
 */
#include "DialogFixture.h"

#include <algorithm>

#include "AlgorithmThread.h"
#include "MainWindowServices.h"
#include "ProgDlg.h"
#include "TestAlgorithmThread.h"
#include "WaitUntil.h"

// On the 8 x 6 canvas the largest values, at (7, 5), are 7007, 10011 and 3613, so the 16-bit casts
// lose nothing.
CPixel16 DialogFixture::BasePixel(int x, int y) {
  return CPixel16(uint16_t(1000 * x + 7), uint16_t(2000 * y + 11), uint16_t(300 * (x + y) + 13), 65535);
}

void DialogFixture::SetUp() {
  DialogTest::SetUp();
  CTarnholtImage16 base, upper;
  ASSERT_TRUE(base.Create(kCanvasWidth, kCanvasHeight));
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) *base.GetBuffer(x, y) = BasePixel(x, y);
  }
  ASSERT_TRUE(upper.Create(kUpperLayer.width, kUpperLayer.height));
  for (uint32_t i = 0; i < upper.m_nTotalPixel; ++i) upper.m_pBuffer[i] = CPixel16(40000, 20000, 10000, 32768);
  ASSERT_EQ(m_doc.AddImageLayer(&base, L"base", -1), 1);
  ASSERT_EQ(m_doc.AddImageLayer(&upper, L"upper", -1), 2);
  m_doc.GetLayer(1)->m_ptOffset = Point(kUpperLayer.x, kUpperLayer.y);
  ASSERT_TRUE(m_doc.m_Selection.Create(kCanvasWidth, kCanvasHeight));
  // Pixels 0, 3, 6, 9 and so on stay unselected; as 8 is no multiple of 3, the pattern shifts from
  // row to row.
  for (uint32_t i = 0; i < m_doc.m_Selection.m_nTotalPixel; ++i) m_doc.m_Selection.m_pBuffer[i] = i % 3 ? 255 : 0;
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(kSavedSelection.width, kSavedSelection.height));
  for (uint32_t i = 0; i < saved->m_Mask.m_nTotalPixel; ++i) saved->m_Mask.m_pBuffer[i] = 255;
  saved->m_ptOffset = Point(kSavedSelection.x, kSavedSelection.y);
  saved->m_sizeCanvas = Size(kCanvasWidth, kCanvasHeight);
  std::wcscpy(saved->m_szName, L"saved");
  m_doc.m_rgpSelMasks.push_back(saved);

  ASSERT_TRUE(m_tabFrame.Create(nullptr, &wnd, 1, kTabFrame, 1));
  m_services.m_pDoc = &m_doc;
  m_services.m_pHistory = &m_history;
  m_services.m_pTabFrame = &m_tabFrame;
  SetMainWindowServices(&m_services);
  RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    m_rgBoxes.push_back(text);
    return int(CDialogSprite::kIdOK);
  };
}

void DialogFixture::TearDown() {
  // The thread goes first because it posts through wnd and works with the services; a test that
  // started none passes null, which is accepted.
  StopTestAlgorithmThread(m_pThread);
  SetMainWindowServices(nullptr);
  DialogTest::TearDown();
}

// The document must come without layers, since the photo has to be layer number 1.
void DialogFixture::OpenPhoto(CBVDoc* doc, int side, PHOTO photo) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(uint32_t(side), uint32_t(side)));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) *image.GetBuffer(uint32_t(x), uint32_t(y)) = photo(x, y);
  }
  ASSERT_EQ(doc->AddImageLayer(&image, L"photo", -1), 1);
  m_services.m_pDoc = doc;
  StartAlgorithmThread();
}

bool DialogFixture::ShowsPhoto(const CBVDoc& doc, int side, PHOTO photo) {
  const CTarnholtImage16* image = doc.GetCurImage();
  // The size is checked first, so the pixel loop stays inside the image.
  if (!image || image->m_nWidth != uint32_t(side) || image->m_nHeight != uint32_t(side)) return false;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (image->GetPixel(uint32_t(x), uint32_t(y)) != photo(x, y)) return false;
    }
  }
  return true;
}

void DialogFixture::StartAlgorithmThread() {
  m_pThread = StartTestAlgorithmThread(wnd);
  ASSERT_NE(m_pThread, nullptr);
}

void DialogFixture::Drain() {
  // Delivering a message may start new work, so only a pass that finds the thread idle and then
  // the queue empty ends the loop.
  for (;;) {
    m_pThread->WaitWhileBusy();
    if (wnd.PendingCount() == 0) return;
    wnd.DeliverAll();
  }
}

int DialogFixture::RunModal(CDialogSprite& dialog, std::vector<std::function<void()>> steps) {
  size_t next = 0;
  wnd.m_fnModalPass = [&] {
    // The index advances before the step runs, so a pass entered from within a step takes the next
    // one.
    if (next < steps.size()) steps[next++]();
  };
  const int result = dialog.DoModal();
  // The hook refers to locals of this call and must not outlive it.
  wnd.m_fnModalPass = nullptr;
  return result;
}

CProgressBoxWatch::CProgressBoxWatch(CFakeRenderWindow& wnd, bool cancel) : m_wnd(wnd) {
  wnd.m_fnModalPass = [this, cancel] {
    CProgDlg* box = TopDialog<CProgDlg>(m_wnd);
    ASSERT_NE(box, nullptr);
    m_pszCaption = box->m_pszTitle;
    m_nProgress = std::max(m_nProgress, box->m_nProgress);
    if (m_nProgress > 0) m_bShown = true;
    // Cancelling happens once; later passes fall through to the wait.
    if (cancel && !m_bAborted) {
      g_AThread->Abort();
      m_bAborted = true;
      box->OnCancel();
      return;
    }
    // Holds the pass until a message is queued, so the modal loop has something to deliver instead
    // of spinning.
    WaitUntil([&] { return m_wnd.PendingCount() != 0; });
  };
}

CProgressBoxWatch::~CProgressBoxWatch() { m_wnd.m_fnModalPass = nullptr; }
