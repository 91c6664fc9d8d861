#pragma once
// The factory through which the edit page's commands run their adjustment and filter dialogs.
// A command names the dialog class, its layout and the few inputs the page gives it; the
// factory finds the class's run among those registered, each of which makes the dialog on its
// own stack, creates it from the layout, sets the inputs, runs it modally and destroys it. A
// class not registered yet runs nothing. Tests replace the factory to see what was asked for.
// User-interface thread.
#include <functional>
#include <map>
#include <string>

#include "Rect.h"

class CBVDoc;

struct EDIT_DIALOG_REQUEST {
  std::string strClass;
  std::wstring strLayout;
  int nMode = 0;        // the visual adjustment's mode, set before creation
  bool bFlag = false;   // the sharpen dialog's flag
  Size sizeCanvas;      // the canvas-size dialog's starting canvas, with its document
  CBVDoc* pDoc = nullptr;
};

using EditDialogRun = std::function<void(const EDIT_DIALOG_REQUEST&)>;

// The runs of the dialog classes the program has, by class name.
const std::map<std::string, EditDialogRun>& EditDialogClasses();

// Runs the request: by default the registered class's run, or nothing for a class without one.
EditDialogRun& EditDialogFactory();

// The run every registered class shares: construct, create from the layout, the inputs that
// are set after creation (setUp, may be empty), the modal run, and the dialog goes with the
// stack. A layout that cannot be loaded runs nothing; the dialog reports nothing either.
template <class DLG>
void RunEditDialog(const EDIT_DIALOG_REQUEST& request,
                   const std::function<void(DLG&, const EDIT_DIALOG_REQUEST&)>& setUp = {}) {
  DLG dialog;
  if (!dialog.Create(request.strLayout, Rect())) return;
  if (setUp) setUp(dialog, request);
  dialog.DoModal();
}
