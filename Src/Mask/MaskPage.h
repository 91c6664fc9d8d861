#pragma once
// The workspace page of one masking job: the source picture, the mask being made for it, the
// view in the middle, a column of panels on the right (the derived page's settings, then the
// general tool panel), the apply and cancel buttons and a status line. At most one mask tool
// is active. The derived pages (chroma key, keep/drop) add their panels, their computation on
// the algorithm thread and their tool vetoes through the hooks. The job ends through the end
// callback: apply passes the page, a confirmed cancel passes null, and true has the main window
// close the page. User-interface thread, except RenderBaseLayer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Channel.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "MaskToolPage.h"
#include "MaskView.h"
#include "SButton.h"
#include "SStaticText.h"
#include "STabFrame.h"
#include "SVerticalFrames.h"

class CAlgorithm;
class CMaskTool;

// The page's copies of its source have been made: to the page itself.
inline constexpr unsigned int SPM_MASK_COPIED = 11043;

class CMaskPage : public CSTabPage {
 public:
  // Told the page when the user applies, null when the user confirmed cancelling; true
  // closes the page.
  using EndCallback = bool (*)(void*);

  static constexpr unsigned int kFramesID = 1, kApplyID = 2, kViewID = 3, kCancelID = 100, kStatusID = 101;
  static constexpr int kColumnWidth = 250, kStatusHeight = 40;
  // The progress bar: from the canvas's right and bottom edges, its size, and its segments
  // of kSegmentOn pixels lit before a dark one.
  static constexpr int kBarLeft = 245, kBarTop = 97, kBarWidth = 240, kBarHeight = 8, kSegment = 5, kSegmentOn = 4;
  // The status text's buffer.
  static constexpr size_t kStatusLength = 1024;

  explicit CMaskPage(const wchar_t* name);
  ~CMaskPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool OnCreate() override;
  // Created, the page opens: at once, or once its copies made behind its busy ring are there.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) override;
  // A full redraw fills the page with the skin's sixth grey; the progress bar is drawn over it
  // whenever it changed or the page was redrawn.
  bool RenderBaseLayer(unsigned int tick) override;
  // With bFlag, also the options panels of every tool, and the tool list.
  void Free(bool bFlag) override;
  void OnKeyDown(KeyEvent& event) override;
  void OnKeyUp(KeyEvent& event) override;
  // While the page opens its input is held for it: its pictures are still being copied.
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonUp(Point pt, MouseEvent& event) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnHorizontalWheel(Point pt, short delta) override;
  void OnTrackZoom(Point pt, double magnification) override;
  void OnChar(KeyEvent& event) override;
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  bool AcceptFocus() override { return true; }
  bool ShowFocus() override { return false; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The derived pages' hooks.
  // Adds the settings panels to m_Frames, above the tool panel; false fails the creation.
  virtual bool OnAddPage() { return true; }
  // The end of computation nRequestID with its result (0 failed): the common part reports a
  // failure the page did not cause, runs a pending restart and redraws.
  virtual void OnStepEnd(int nRequestID, int nResult);
  // Queues the page's computation on the algorithm thread. A page's job writes m_JobImage,
  // never the document, and its end takes the result with TakeJobImage.
  virtual void OnPreview() {}
  // The page's pictures are there: it takes its first tool.
  virtual void OnOpened() {}
  // False refuses the tool.
  virtual bool OnSelectTool(CMaskTool*) { return true; }
  // The Space key.
  virtual void OnDefaultProcess() {}
  // Where the re-matte tool may work: here every pixel (255). False when the map cannot be
  // sized to the working image.
  virtual bool BuildMatteAreaMap(CChannel8* pMap);
  // After each recorded step, undo and redo: the panels show what the document now allows.
  virtual void UpdatePanels() { m_ToolPage.UpdateInterface(); }

  // Before creation, once: the callback, then the document from the source and the history's
  // file. False at the first step that fails; the callback stays. A source of
  // s_nCopyBehindBytes or more is only sized here: the page, once created, copies it on a
  // thread behind its busy ring, and the source, with m_pSourceHold, must stay as it is until
  // the page has opened or closed.
  bool PreCreate(const CTarnholtImage16* pSource, EndCallback pfnCallBack);
  // The page's copies are there: the input held meanwhile is taken in its order, and what
  // follows as it comes. Called when the copier's message arrives; at once, waiting for the
  // copier, by whoever cannot wait for that message.
  void EndOpening();
  bool IsOpening() const { return m_bOpening; }
  // The tool becomes the active one (null: none); the active tool again switches it off.
  // False when the derived page refuses it (nothing changes) or the tool refuses to be
  // entered (no tool then).
  bool SelectTool(CMaskTool* pTool);
  // Starts the computation, or, while the algorithm thread is busy, aborts the running one and
  // remembers to start afresh once its end arrives.
  void Preview();
  // Undo (false) or redo (true) when there is a step to go to. A run of the page's stands for
  // the step being left: it is stopped, and neither its result nor a restart follows.
  virtual void StepHistory(bool bForward);
  // At the end of a run that succeeded: its image becomes the working image, unless the
  // document was edited after the run was queued. False, the document as it was, then.
  bool TakeJobImage();
  // Whether the mask differs from the source's own alpha: the document's flag, no pixel read.
  bool HaveModified() const;
  void SetProgress(int percent);
  void SetShowMode(int mode) { m_View.SetShowMode(mode); }
  // Leaving the page: no shortcuts, no tool, and no computation left running on the document.
  // A page closed from outside with a matte made asks "cancelmatwar" first; No keeps it (false).
  bool OnClose();
  // The name for the status line: a backslash and the character after it become one blank; a
  // lone backslash at the end is dropped. Cut to fit length characters with the terminator.
  static void RemoveLines(const wchar_t* pSource, wchar_t* pTarget, size_t length);
  // Appends child to parent's children under the render lock, which every frame walks them
  // under; the page, its view and its panels link theirs this way.
  static void LinkChild(CSprite* parent, CSprite* child);
  // Queues a run of the page's on the algorithm thread; its end comes to OnStepEnd.
  bool QueueRun(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam, int nRequestID);

  EndCallback m_pfnCallBack = nullptr;
  CSVerticalFrames m_Frames;
  CSButton m_btnCancel;
  CSStaticText m_txtStatus;
  bool m_bRestart = false;
  std::atomic<int> m_nProgress{1};  // 0 to 100; drawn by the render thread
  std::atomic<bool> m_bProgressChanged{false};
  CSButton m_btnReturn;
  CSTabPage* m_pOwnerPage = nullptr;  // the opener's, for its end callback
  CMaskDoc m_Doc;
  CMaskHistory m_History;
  CMaskView m_View;
  CMaskToolPage m_ToolPage;
  std::vector<CMaskTool*> m_rgpTools;  // the panels own the tools
  // What a run of the page's writes while it runs; the user-interface thread leaves it alone
  // until the run's end.
  CTarnholtImage16 m_JobImage;
  unsigned int m_nJobEdits = 0;  // the document's edit count when the run was queued
  // Runs queued whose end has not been handled yet. The algorithm thread is idle before its
  // end message arrives, but the run's images stay its own until then: no other run starts.
  int m_nRunsQueued = 0;
  bool m_bJobStale = false;      // at a run's end: the document was edited meanwhile
  bool m_bEnded = false;         // applied or cancelled by the user: it closes without a question
  // A copy of this size or more (about 8 megapixels) takes longer than the interface thread may
  // be held; tests lower it.
  static inline uint64_t s_nCopyBehindBytes = 64ull << 20;
  // What keeps the source as it is while the page copies it, given up once the copies are made.
  std::shared_ptr<void> m_pSourceHold;

 protected:
  // Render thread: the bar into the canvas.
  void DrawProgress();

 private:
  std::atomic<bool> m_bProgressShown{false};  // render thread
  bool m_bOpening = false;      // the copies are on their way
  bool m_bOpeningRing = false;  // the busy ring shown meanwhile
  // Keys and pointer input that came while the copies were on their way: a stroke begun as
  // soon as the page shows is the user's first mark.
  std::vector<std::function<void()>> m_rgHeldInput;

  void Hold(std::function<void()> input) { m_rgHeldInput.push_back(std::move(input)); }

  // Starts the copies behind the busy ring.
  void BeginOpening();
  // Waits for the copies, then gives up the source and the ring.
  void AwaitCopies();

  void PostToToolPage(unsigned int nMsg, unsigned int nItem, long long lParam);
};
