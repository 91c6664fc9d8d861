#pragma once
// What every dialog test of this folder starts from: the shipped skin, layouts and texts over
// the fake window (DialogTest), a small document (two layers, the upper one offset, a
// selection and a saved selection), the fake main-window services handing out that document,
// a history that keeps every step and a tab frame, message boxes answered and counted, and on
// request a real algorithm thread that posts through the fake window.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "BVDoc.h"
#include "DialogTestSupport.h"
#include "FakeMainWindow.h"

class CAlgorithmThread;

// The topmost shown dialog of that class, or null.
template <class Dialog>
Dialog* TopDialog(CRenderWindow& wnd) {
  const auto& popups = wnd.GetPopups();
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if (auto* dialog = dynamic_cast<Dialog*>(*it)) return dialog;
  }
  return nullptr;
}

// Watches a save's progress box through the modal passes of wnd while it lives: the box's
// caption and the most progress it showed; with cancel, the first pass aborts the run and
// presses the box's Cancel.
class CProgressBoxWatch {
 public:
  CProgressBoxWatch(CFakeRenderWindow& wnd, bool cancel);
  ~CProgressBoxWatch();

  const wchar_t* m_pszCaption = nullptr;
  int m_nProgress = 0;
  std::atomic<bool> m_bAborted{false}, m_bShown{false};

 private:
  CFakeRenderWindow& m_wnd;
};

class DialogFixture : public DialogTest {
 protected:
  static constexpr int kCanvasWidth = 8, kCanvasHeight = 6;
  // The upper layer: 4 x 3 at (2, 1).
  static constexpr Rect kUpperLayer{2, 1, 4, 3};
  // The saved selection: a 3 x 2 mask at (1, 2).
  static constexpr Rect kSavedSelection{1, 2, 3, 2};
  // The page area of the main window.
  static constexpr Rect kTabFrame{0, 60, 1200, 740};

  void SetUp() override;
  void TearDown() override;

  // The algorithm thread with one helper, as g_AThread until the test ends.
  void StartAlgorithmThread();
  // Until the algorithm thread is idle and every message it posted is delivered.
  void Drain();
  // Runs the dialog modally: pass i of the modal loop runs steps[i] (then the queued messages
  // are delivered); once they are used up the loop only delivers. The dialog's result.
  int RunModal(CDialogSprite& dialog, std::vector<std::function<void()>> steps);
  // Pixel value of the base layer at (x, y): every channel a different function of x and y.
  static CPixel16 BasePixel(int x, int y);
  // The picture of a one-layer document without a selection, by pixel.
  using PHOTO = CPixel16 (*)(int x, int y);
  // doc becomes a side x side photo and the edit document, and the algorithm thread starts.
  void OpenPhoto(CBVDoc* doc, int side, PHOTO photo);
  // The document's current image still shows the photo.
  static bool ShowsPhoto(const CBVDoc& doc, int side, PHOTO photo);

  CBVDoc m_doc;
  CFakeHistory m_history;
  CFakeMainWindow m_services;
  CSprite m_tabFrame;
  // The texts of the message boxes shown, in order; each is answered with OK.
  std::vector<std::wstring> m_rgBoxes;
  CAlgorithmThread* m_pThread = nullptr;
};
