#pragma once
// The layer page in the right-hand frames, in its first, minimal form: it knows its document
// and history, is told when they changed and exports the current layer. The layer list and
// its other commands come later.
#include "STabFrame.h"

class CBVDoc;
class CBVHistory;

class CSLayerPage : public CSTabPage {
 public:
  CSLayerPage() : CSTabPage(L"") {}

  void SetDoc(CBVDoc* doc, CBVHistory* history) {
    m_pDoc = doc;
    m_pHistory = history;
  }
  void UpdateList() {}
  void UpdateInterface() {}
  // The layer commands of the extraction menu; they come with the layer commands.
  void OnLoadLayer() {}
  void OnDuplicateLayer() {}
  void OnChangeBase() {}
  // Writes the current layer's own image, named after the layer, as a PNG or PSD file the
  // user chooses; the document and its history stay as they are.
  void OnExportLayer();

  CBVDoc* m_pDoc = nullptr;
  CBVHistory* m_pHistory = nullptr;
};
