#pragma once
// The progress box: one algorithm on the algorithm thread under a small modal box that shows
// a caption and a bar, for the jobs that take a while but have no dialog of their own
// (one-click filters, the repair and red-eye tools, smart erase, the free transform, the
// album's merges, the mask tools). The algorithm reads the target and writes an image of the
// box's; only a run that succeeds is put into the target, confined to the edit document's
// selection. A failure or a cancel leaves the target exactly as it was.
#include <optional>

#include "AlgorithmDialog.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CProgDlg : public CAlgorithmDialog {
 public:
  static constexpr int kWidth = 300, kHeight = 70;

  // Lays the box out, chooses the target and starts the run once the algorithm thread is
  // free. False keeps the box from opening: no algorithm, a failed base set-up or caption.
  bool OnInitDialog() override;
  void OnPreview() override;
  // Success puts the result into the target and closes with OK; failure closes with Cancel,
  // with no message.
  void OnStepEnd(int nRequestID, int nResult) override;
  // Enter would mean OK, whose button the box hides: only the end of the run closes it so.
  void OnKeyDown(KeyEvent& event) override;

  // Confines the result to the selection: outside it (s = 0) the target's pixel comes back
  // whole, partly selected pixels blend their colour, alpha stays the result's. Nothing
  // happens after a change of size, for a selection that is not canvas-sized, or on the parts
  // of the image outside the canvas.
  void ApplyMask(CChannel8* selection);

  CAlgorithm* m_pAlgorithm = nullptr;  // borrowed
  void* m_pParam = nullptr;            // borrowed
  const wchar_t* m_pszTitle = nullptr;  // borrowed, may be null
  CTarnholtImage16* m_pImage = nullptr;  // borrowed; null: the document's current image
  // The canvas position of an image that is no layer's; a layer's image uses the layer's.
  std::optional<Point> m_ptCanvasOffset;
  bool m_bWholeResult = false;  // the selection does not confine the result
  // The run itself reported failure; a cancel by the user leaves it false.
  bool m_bFailed = false;
  // What the algorithm writes: the algorithm thread's during a run, the box's once its end
  // is heard (the thread is idle by then), so it needs no lock.
  CTarnholtImage16 m_imgResult;
  CTarnholtImage16* m_pTarget = nullptr;

 private:
  // The target takes the result, under its layer's lock when it is one of the document's;
  // false when the algorithm wrote none (a job that only reads, such as a file write).
  bool CommitResult();
  int TargetLayer() const;
};

// Runs the algorithm (set up by the caller but for its images and parameter) under the box,
// on image or else on the current edit document's current image, or with no images at all
// when there is neither. True exactly when the run succeeded; the target then holds the
// result and the document is marked changed (unless the algorithm wrote no result). The caller records history, refreshes views and
// frees the algorithm. pCanvasOffset places an image that is no layer's on the canvas (a
// snapshot of part of it); bWholeResult keeps the result whole, whatever is selected.
bool ProgressBox(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitle, CTarnholtImage16* pImage,
                 const Point* pCanvasOffset = nullptr, bool bWholeResult = false);

// How a run under the box ended: the box that could not open counts as failed.
enum class ProgressOutcome { Done, Failed, Cancelled };
// ProgressBox, telling a failed run apart from the user's cancel.
ProgressOutcome RunProgressBox(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitle, CTarnholtImage16* pImage,
                               const Point* pCanvasOffset = nullptr, bool bWholeResult = false);
