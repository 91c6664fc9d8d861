#include "DocumentBackup.h"

#include <cstring>
#include <utility>

#include "RenderWindow.h"
#include "ToolServices.h"

bool CDocumentBackup::Take(CBVDoc* doc) {
  m_rgLayerIDs.clear();
  if (!doc || !m_Copy.DuplicateFrom(doc)) return false;
  for (const wxSharedPtr<CBVLayer>& layer : doc->m_rgpLayers) m_rgLayerIDs.push_back(layer->m_nLayerID);
  m_bChanged = doc->m_bChanged;
  return true;
}

void CDocumentBackup::Restore(CBVDoc* doc) {
  wxCriticalSectionLocker lock(doc->m_csDoc);
  doc->m_rgpLayers.swap(m_Copy.m_rgpLayers);
  doc->m_rgpSelMasks.swap(m_Copy.m_rgpSelMasks);
  doc->m_rgSavedCanvases.swap(m_Copy.m_rgSavedCanvases);
  std::swap(doc->m_nCanvasGeneration, m_Copy.m_nCanvasGeneration);
  doc->m_Selection.Swap(m_Copy.m_Selection);
  std::swap(doc->m_sizeCavas, m_Copy.m_sizeCavas);
  std::swap(doc->m_nCurLayer, m_Copy.m_nCurLayer);
  std::memcpy(doc->m_szFileName, m_Copy.m_szFileName, sizeof(doc->m_szFileName));
  // The copies were made with fresh ids.
  for (size_t i = 0; i < doc->m_rgpLayers.size() && i < m_rgLayerIDs.size(); ++i) {
    doc->m_rgpLayers[i]->m_nLayerID = m_rgLayerIDs[i];
  }
  doc->m_bChanged = m_bChanged;
  m_Copy.Free();
}

bool ChangeWholeDocument(IToolServices* view, const wchar_t* label, const std::function<bool(CBVDoc*)>& change) {
  CBVDoc* doc = view ? view->GetDoc() : nullptr;
  if (!doc) return false;
  if (g_pMainWindow) g_pMainWindow->BeginWaitCursor(Rect());
  CDocumentBackup backup;
  bool changed = backup.Take(doc);
  if (changed) {
    {
      wxCriticalSectionLocker lock(doc->m_csDoc);
      changed = change(doc);
    }
    if (changed) {
      doc->SetContentChangedFlag();
      view->Backup(255, 0, label, false, 0, nullptr, 0);
      view->UpdateView();
    } else {
      backup.Restore(doc);
    }
  }
  if (g_pMainWindow) g_pMainWindow->EndWaitCursor();
  return changed;
}
