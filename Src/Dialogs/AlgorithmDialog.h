#pragma once
// The base of every dialog that runs an image algorithm on the algorithm thread while it stays
// open: binds the current document and history, restarts the preview when a control changes,
// turns the thread's progress into a bar and its end into OnStepEnd, reports failed runs and
// stops or awaits the thread before it closes. User-interface thread, apart from the render
// step.
#include <atomic>

#include "Algorithm.h"
#include "DialogSprite.h"

class CBVDoc;
class IDocumentHistory;

class CAlgorithmDialog : public CDialogSprite {
 public:
  CAlgorithmDialog();
  ~CAlgorithmDialog() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Abort the running preview and wait for it; the dialog closes with 5101.
  void OnCancel() override;
  // Let the running preview, and one asked for meanwhile, run to their end, finish that run
  // here, then close as the dialog does.
  void OnOK() override;
  // Binds m_pDoc, and m_pHistory when m_bRecordHistory; both may be null.
  bool OnInitDialog() override;

  // Starts the dialog's algorithm for a preview, through StartAlgorithm.
  virtual void OnPreview();
  // Once per finished run: the error box for a run that failed by itself, then a restart
  // asked for meanwhile (left to the end of a newer run when one has started, so that
  // OnPreview never runs beside a run), then a redraw.
  virtual void OnStepEnd(int nRequestID, int nResult);
  // Paints the bar into m_rectProgress of the canvas. Render thread.
  virtual void DrawProgress();
  // The main window's current editing document.
  virtual CBVDoc* GetDocument();

  // A new preview with the controls' values: started at once when the thread is idle, else
  // the running one is aborted and the preview starts again at its end.
  void Preview();
  // 0..100; a change is drawn at the next frame.
  void SetProgress(int nPercent);
  // Covers the page area of the main window, less nMargin at the sides and half of it at the
  // top and bottom, with the close button at the top left.
  void MovMax(int nMargin);

  // Runs pAlgorithm on the algorithm thread as one of the dialog's runs; every run of a dialog
  // starts here, so that OK can finish a run itself and its queued end does nothing later.
  void StartAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam,
                      int nRequestID);

  // Enables or disables a control of the layout; a button through its own look.
  void EnableControl(unsigned int id, bool bEnable);
  // The title as shown, in bold, shrunk or shortened to nMaxWidth (0: as wide as it is).
  // False when it cannot be rendered.
  bool SetBoldTitle(const wchar_t* text, int nMaxWidth);

  // Held by a run for as long as it writes its destination: a picture view that shows the
  // destination draws under it (CSPicView::SetPictureLock).
  wxCriticalSection& OutputLock() { return m_run.m_csOutput; }

  bool m_bRestart = false;
  int m_nProgress = 0;                // written under the sprite lock, read by the render step
  bool m_bProgressChanged = false;    // likewise
  CBVDoc* m_pDoc = nullptr;           // borrowed from the edit page
  IDocumentHistory* m_pHistory = nullptr;  // borrowed
  Rect m_rectProgress;                // in the canvas; width 0 means no bar
  bool m_bRecordHistory = true;

 protected:
  // Waits for the thread; with a restart pending runs that preview to its end as well. The
  // aborted run is dropped unfinished; the last run, if its end has not been heard yet, is
  // finished here.
  void FinishRuns();
  // While OnStepEnd runs: whether a run started after the one that ended. That run is writing
  // the dialog's buffers now, and its own end follows.
  bool IsSuperseded() const { return m_nEndingSerial < m_nRunSerial; }

 private:
  // Stands for the dialog's algorithm on the thread and keeps what its run returned.
  class CRun : public CAlgorithm {
   public:
    bool DoAlgorithm() override;
    CAlgorithm* m_pAlgorithm = nullptr;
    int m_nRequestID = 0;
    std::atomic<int> m_nResult{0};
    wxCriticalSection m_csOutput;
  };

  // No queued end of a run started so far does anything any more.
  void SettleRuns() { m_nSettledSerial = m_nRunSerial; }

  CRun m_run;
  // Runs are numbered as they start; ends arrive in the same order, so the n-th end heard is
  // run n. Ends of runs up to m_nSettledSerial were dealt with by OK or Cancel.
  unsigned int m_nRunSerial = 0;
  unsigned int m_nEndSerial = 0;
  unsigned int m_nSettledSerial = 0;
  unsigned int m_nEndingSerial = 0;  // the run whose end OnStepEnd is handling
};

// The preview rule of the dialogs and pages that compute on the algorithm thread: while the
// thread is busy the running job is asked to abort and *pRestart is set, so that the job's end
// starts one fresh run on the latest inputs; otherwise the caller becomes the thread's call
// sprite. True when the caller may queue its job now; false too without a thread.
bool ClaimAlgorithmThread(CMessageSprite* pCaller, bool* pRestart);
