#pragma once
// The edit view at the centre of the edit page, in its first, minimal form: it shows the whole
// document fitted into its area, hosts one object (a tool) at a time and runs the page's save.
// Zoom, the selection outline, panels, the histogram and the tool input routing come later.
#include "MessageSprite.h"
#include "Tool.h"

class CBVDoc;
class CSEditPage;

class CSEditView : public CMessageSprite {
 public:
  // A new size composes the picture again for it.
  void MoveSprite(const Rect& rect) override;
  void MoveSprite(int x, int y, int cx, int cy) override { MoveSprite(Rect(x, y, cx, cy)); }
  void Free(bool bFlag) override;
  bool RenderBaseLayer(unsigned int tick) override;
  // A key event handed on by the page: the installed object hears it as a key-down code.
  void OnChar(KeyEvent& event) override;

  // The document shown, borrowed from the page; composed at once.
  void SetDoc(CBVDoc* doc) {
    m_pDoc = doc;
    UpdateView();
  }
  CBVDoc* GetDoc() const { return m_pDoc; }
  void UpdateHistogram() {}
  // Composes the document again into the view image.
  void UpdateView();
  // The page's save command: the save hook writes the document, and a save that happened
  // marks the history's current step as the saved one.
  void OnSave();

  // The hosted object, or null; set by the tool page.
  void SetObject(CPreviewObject* object) { m_pObject = object; }
  CPreviewObject* GetObject() const { return m_pObject; }

  CSEditPage* m_pPage = nullptr;  // the owning page, set before creation
  // The whole document fitted into the view, 8-bit; read by the render thread under the
  // sprite lock.
  CTarnholtImage8 m_BmpView;

 private:
  CBVDoc* m_pDoc = nullptr;
  CPreviewObject* m_pObject = nullptr;
};
