#pragma once
// The history page in the right-hand frames: the undo steps of the page's document, oldest
// first, with the current one selected and the later ones greyed, beside a strip with undo,
// redo and "apply to other photos". A click on a row moves the document to that step. The
// batch button turns the steps a scheme can replay into a batch run over other photos through
// the scheme recorder. User-interface thread, apart from the render step.
#include "BVHistory.h"
#include "FlatSimpleList.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "STabFrame.h"

class CBVDoc;
class CSEditPage;

// The step list: bold labels, the steps after the current one in a dimmer grey.
class CSHistoryList : public CFlatSimpleList {
 public:
  // Appends a row whose bold label is rendered at once.
  int AddBoldItem(const wchar_t* text);
  bool DrawItem(int nRow) override;
};

class CSHistoryPage : public CSTabPage, public IHistoryPage {
 public:
  static constexpr unsigned int kListID = 1, kStripID = 2;
  // The strip's buttons.
  static constexpr unsigned int kUndoButton = 1, kRedoButton = 2, kBatchButton = 3;
  static constexpr int kStripWidth = 30, kIconFrame = 28;

  CSHistoryPage() : CSTabPage(L"") {}

  void SetDoc(CBVDoc* doc, CBVHistory* history) {
    m_pDoc = doc;
    m_pHistory = history;
  }
  bool OnCreate() override;
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The rows again from the history, the current step selected; the batch button only while
  // a step can be replayed by a scheme.
  void UpdateList() override;
  void StepsDropped(int nFirst) override;
  void OldestStepsDropped(int nCount) override;
  void ChangeNotRecorded() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // Whether step i was recorded by the tool active in the edit page.
  bool IsToolsHistory(int i);
  // The steps a scheme can replay, applied through the recorder and the batch dialog to the
  // photos the user chooses there.
  void OnMakingBatch();
  // How a recorded resize step applies to photos of other sizes, asked once for its copy;
  // false when the question was cancelled.
  bool OnSetAmbientImageSize(HIS_HEAD* step);

  CSHistoryList m_list;
  CPanelSprite m_panel;
  CTarnholtImageList m_icons;
  CBVDoc* m_pDoc = nullptr;
  CBVHistory* m_pHistory = nullptr;
  CSEditPage* m_pEditPage = nullptr;  // set by the page before creation

 private:
  // The edit page's tool is put down.
  void ResetTool();
};
