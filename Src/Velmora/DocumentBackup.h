#pragma once
// A whole copy of a document taken before an operation that may fail half-way, and put back
// when it does: the same pixels, selections, canvas, current layer and changed mark, and the
// same layer ids, which the undo history finds its layers by.
#include <cstdint>
#include <functional>
#include <vector>

#include "BVDoc.h"

class IToolServices;

// Moves from's pixels, mask, settings and text into layer, which stays the same object: the view,
// the tools and the panels hold it. Both are of one class.
void TakeLayerContent(CBVLayer& layer, CBVLayer& from);
// Puts layers, read or copied aside, in the document's place of its layers. Each one with the id
// and class of a layer in held goes into that object (TakeLayerContent). A held layer left over keeps no pixels, as
// FreeLayers leaves it. Under the document's lock.
void PutLayersInPlace(CBVDoc* doc, std::vector<wxSharedPtr<CBVLayer>> layers, std::vector<wxSharedPtr<CBVLayer>> held);

class CDocumentBackup {
 public:
  // False when memory runs out; the document is untouched either way.
  bool Take(CBVDoc* doc);
  // Puts the copy back, once, into the layer objects the document had at Take; it cannot fail,
  // since it only exchanges what Take made.
  void Restore(CBVDoc* doc);

 private:
  CBVDoc m_Copy;
  std::vector<wxSharedPtr<CBVLayer>> m_rgHeld;  // the document's layers at Take
  std::vector<int32_t> m_rgLayerIDs;
  bool m_bChanged = false;
};

// A change of the view's whole document under the wait cursor, with the document's lock held:
// one that succeeds marks the document changed and is recorded as one whole-document step
// under the label (a string-table text); one that fails, even half-way, leaves the document
// exactly as it was and records nothing. False then, and without a document.
bool ChangeWholeDocument(IToolServices* view, const wchar_t* label, const std::function<bool(CBVDoc*)>& change);
