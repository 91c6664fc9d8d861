/*
 * Runs a change on a whole document so that it either completes and is recorded, or is undone.
 * ChangeWholeDocument takes a CDocumentBackup, runs the caller's change, then records the step; a
 * failure of either sends the document through Restore. Restore gives the copied layers their old
 * ids, and PutLayersInPlace pours their content into the layer objects that were there at Take, so
 * pointers held elsewhere still reach the live layers.
 */
#include "DocumentBackup.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "RenderWindow.h"
#include "TextLayer.h"
#include "ToolServices.h"

// The bitmaps are swapped, not copied, so from ends up with layer's former pixels and mask. The
// layer id isn't touched, and only layer's lock is taken. Text goes across only when both are text
// layers.
void TakeLayerContent(CBVLayer& layer, CBVLayer& from) {
  wxCriticalSectionLocker lock(layer.m_csLayer);
  layer.m_Bmp.Swap(from.m_Bmp);
  layer.m_Mask.Swap(from.m_Mask);
  layer.m_ptOffset = from.m_ptOffset;
  std::memcpy(layer.m_szName, from.m_szName, sizeof(layer.m_szName));
  layer.m_nOpacity = from.m_nOpacity;
  layer.m_nBlendMode = from.m_nBlendMode;
  layer.m_bVisible = from.m_bVisible;
  layer.m_bFloat = from.m_bFloat;
  CTextLayer* text = dynamic_cast<CTextLayer*>(&layer);
  const CTextLayer* fromText = dynamic_cast<const CTextLayer*>(&from);
  if (text && fromText) {
    std::memcpy(text->m_szText, fromText->m_szText, sizeof(text->m_szText));
    text->m_TextSet = fromText->m_TextSet;
  }
}

void PutLayersInPlace(CBVDoc* doc, std::vector<wxSharedPtr<CBVLayer>> layers, std::vector<wxSharedPtr<CBVLayer>> held) {
  for (wxSharedPtr<CBVLayer>& layer : layers) {
    const auto same = std::find_if(held.begin(), held.end(), [&](const wxSharedPtr<CBVLayer>& candidate) {
      // The class must match too: a text layer's content can't go whole into a plain layer of the
      // same id. A layer without a match enters the document as its own object.
      return candidate && candidate->m_nLayerID == layer->m_nLayerID && candidate->m_nClassID == layer->m_nClassID;
    });
    if (same == held.end()) continue;
    TakeLayerContent(**same, *layer);
    layer = *same;
    // Taken off the list so that no object is used for two layers; what remains at the end is
    // freed.
    held.erase(same);
  }
  for (const wxSharedPtr<CBVLayer>& gone : held) gone->Free();
  doc->m_rgpLayers.swap(layers);
}

bool CDocumentBackup::Take(CBVDoc* doc) {
  m_rgLayerIDs.clear();
  m_rgHeld.clear();
  if (!doc || !m_Copy.DuplicateFrom(doc)) return false;
  for (const wxSharedPtr<CBVLayer>& layer : doc->m_rgpLayers) m_rgLayerIDs.push_back(layer->m_nLayerID);
  m_rgHeld = doc->m_rgpLayers;
  m_bChanged = doc->m_bChanged;
  return true;
}

void CDocumentBackup::Restore(CBVDoc* doc) {
  wxCriticalSectionLocker lock(doc->m_csDoc);
  // The copies were made with fresh ids.
  for (size_t i = 0; i < m_Copy.m_rgpLayers.size() && i < m_rgLayerIDs.size(); ++i) {
    // Must precede PutLayersInPlace, which pairs copies with the document's layers by id.
    m_Copy.m_rgpLayers[i]->m_nLayerID = m_rgLayerIDs[i];
  }
  // The layers Take saw first: a layer the change made in their place, under the same id, goes.
  std::vector<wxSharedPtr<CBVLayer>> held = std::move(m_rgHeld);
  for (const wxSharedPtr<CBVLayer>& layer : doc->m_rgpLayers) {
    if (std::find(held.begin(), held.end(), layer) == held.end()) held.push_back(layer);
  }
  PutLayersInPlace(doc, std::move(m_Copy.m_rgpLayers), std::move(held));
  m_Copy.m_rgpLayers.clear();
  doc->m_rgpSelMasks.swap(m_Copy.m_rgpSelMasks);
  doc->m_rgSavedCanvases.swap(m_Copy.m_rgSavedCanvases);
  std::swap(doc->m_nCanvasGeneration, m_Copy.m_nCanvasGeneration);
  doc->m_Selection.Swap(m_Copy.m_Selection);
  std::swap(doc->m_sizeCavas, m_Copy.m_sizeCavas);
  std::swap(doc->m_nCurLayer, m_Copy.m_nCurLayer);
  std::memcpy(doc->m_szFileName, m_Copy.m_szFileName, sizeof(doc->m_szFileName));
  // The mark from Take, since the change may have set it before the recording failed.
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
      // The lock covers the change alone; Restore takes it again for itself.
      wxCriticalSectionLocker lock(doc->m_csDoc);
      changed = change(doc);
    }
    if (changed) {
      doc->SetContentChangedFlag();
      // The history takes back a change whose step it cannot write, but not the selections.
      changed = view->Backup(255, 0, label, false, 0, nullptr, 0);
    }
    if (!changed) backup.Restore(doc);
    view->UpdateView();
  }
  if (g_pMainWindow) g_pMainWindow->EndWaitCursor();
  return changed;
}
