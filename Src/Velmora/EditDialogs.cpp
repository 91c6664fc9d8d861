#include "EditDialogs.h"

#include "Application.h"
#include "ClickDlg.h"

const std::map<std::string, EditDialogRun>& EditDialogClasses() {
  // One line per dialog class, added with the class.
  static const std::map<std::string, EditDialogRun> classes = {
      {"CSpotMeteringDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CSpotMeteringDlg>(r); }},
      {"CWBDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CWBDlg>(r); }},
  };
  return classes;
}

EditDialogRun& EditDialogFactory() {
  static EditDialogRun factory = [](const EDIT_DIALOG_REQUEST& request) {
    g_App.WriteLog("Dialog " + request.strClass);
    const auto found = EditDialogClasses().find(request.strClass);
    if (found != EditDialogClasses().end()) found->second(request);
  };
  return factory;
}
