#pragma once
// The end of an extraction started from an edit page: the mask page's end callback returns to
// the edit page, asks the after-extraction dialog what to do with the cut-out and applies it to
// the document (the outside deleted, the object cut or copied to a new layer, a new or a
// graphic background, or an effect on the background behind a copy of the object), each
// result one step of the page's undo history. User-interface thread.
#include <functional>

#include <wx/sharedptr.h>

#include "BVDoc.h"
#include "Channel.h"
#include "TarnholtImage.h"

// The edit-page command of a background effect's choice code (102 and 104 to 111; the
// after-extraction dialog's own codes are CAfterMattingDlg's), or 0 for any other code.
unsigned int BackgroundEffectCommand(int code);

// The dialogs the hand-over runs, each modal on the user-interface thread. By default the
// program's own; tests answer for them.
struct CHandOverDialogs {
  // An end code for a dialog that could not be made.
  static constexpr int kNotMade = -1;
  // The after-extraction dialog on the document and the cut-out: true after OK, with its
  // choice code and whether the mask becomes the selection too.
  std::function<bool(CBVDoc* doc, CTarnholtImage16* image, int* code, bool* maskAsSelection)> AfterMatting;
  // The change-background dialog on the document: its end code (5100 OK), or kNotMade.
  std::function<int(CBVDoc* doc)> ChangeBase;
  // The graphic-background dialog on the document placing the cut-out: its end code (5101
  // Cancel), or kNotMade.
  std::function<int(CBVDoc* doc, CTarnholtImage16* image)> GraphicBack;
};
CHandOverDialogs& HandOverDialogs();

// The mask page's end callback for jobs started from an edit page: null is a cancel. True
// lets the page close; false keeps it open (no page to return to, or a new background that
// failed, after "unexpect").
bool OnMaskingOverFromDoc(void* page);

// The image's alpha as an 8-bit mask (alpha / 256); false when the mask cannot be made.
bool StoreMask(const CTarnholtImage16* image, CChannel8* mask);
// The current layer becomes the cut-out (its outside transparent), cropped to what is left.
// False when the current layer has another pixel count than image, or memory runs out.
bool OnDeleteOutSide(CBVDoc* doc, const CTarnholtImage16* image);
// The cut-out as a new top layer named after "matLayer", cropped; with cut, the current
// layer keeps only what the mask leaves (alpha 65535 - the mask). The layer the object came
// from, or empty (nothing changed when the sizes differ).
wxSharedPtr<CBVLayer> OnSplitToLayer(CBVDoc* doc, const CTarnholtImage16* image, bool cut);
// The cut-out above the current layer, then the change-background dialog. 1 done, -1
// cancelled (the added layer removed again), 0 failed. With bMaskAsSelection the selection
// becomes the cut-out's alpha where it lies on the canvas.
int OnChangeBack(CBVDoc* doc, const CTarnholtImage16* image, bool bMaskAsSelection);
// The graphic-background dialog placing the cut-out: 1 done, -1 cancelled.
int OnGraphicBack(CBVDoc* doc, CTarnholtImage16* image, bool bMaskAsSelection);
// Fills the masked area of a layer image, grown by 2 pixels, from its surroundings, so that an
// effect on the background does not spread the object's colours. False, image unchanged, for
// an empty mask or one of another size, or when memory runs out.
bool SmartExtend(CTarnholtImage16* image, CChannel8* mask);
