#pragma once
// A whole copy of a document taken before an operation that may fail half-way, and put back
// when it does: the same pixels, selections, canvas, current layer and changed mark, and the
// same layer ids, which the undo history finds its layers by.
#include <cstdint>
#include <vector>

#include "BVDoc.h"

class CDocumentBackup {
 public:
  // False when memory runs out; the document is untouched either way.
  bool Take(CBVDoc* doc);
  // Puts the copy back, once; it cannot fail, since it only exchanges what Take made.
  void Restore(CBVDoc* doc);

 private:
  CBVDoc m_Copy;
  std::vector<int32_t> m_rgLayerIDs;
  bool m_bChanged = false;
};
