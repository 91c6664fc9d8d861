// Arbitrary bytes read as a document record (project files and page swap files hold one).
// A failed read must leave an empty document; whatever loads must write and load again.
// The seeds in corpus/docrecord/ are the golden document of the ImageCore tests, a copy with
// another version byte, and cuts of it (head -c) inside the head, the file name, the
// selection, each layer and the text blocks, all of a packed form; golden_now.bin is that
// document as records are written now (planes, banded selections).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DocumentRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBVDoc doc;
  CRecordReader in(data, size);
  if (!doc.Serialize(&in, true)) {
    if (doc.GetLayerCount() != 0 || !doc.m_rgpSelMasks.empty() || doc.m_Selection.m_pBuffer) std::abort();
    return 0;
  }
  std::vector<uint8_t> bytes;
  CRecordWriter out(&bytes);
  CBVDoc again;
  if (!doc.Serialize(&out, true)) std::abort();
  CRecordReader back(bytes.data(), bytes.size());
  if (!again.Serialize(&back, true) || back.Remaining() != 0 || again.GetLayerCount() != doc.GetLayerCount()) {
    std::abort();
  }
  return 0;
}
