/*
 * Turns a dialog class name in a request into a modal run of that dialog. EditDialogFactory
 * returns a replaceable function whose default logs the name, looks it up in the table of
 * EditDialogClasses and calls the entry found. Each entry instantiates RunEditDialog for its
 * class, and three of them add a set-up step that copies inputs from the request. Both the table
 * and the factory are built on first use and last as long as the program.
 */
#include "EditDialogs.h"

#include "AddNoiseDialog.h"
#include "AdvBlurDlg.h"
#include "AntiShakeBlurDlg.h"
#include "Application.h"
#include "BrightnessContrastDlg.h"
#include "CavasSizeDlg.h"
#include "ClickDlg.h"
#include "ColorAdjDlg.h"
#include "ColorMixerDlg.h"
#include "CompareDlg.h"
#include "ContentResizeDlg.h"
#include "CurveDlg.h"
#include "DefogDlg.h"
#include "DescreenDlg.h"
#include "DiffuseDlg.h"
#include "EnhanceDynamicDlg.h"
#include "FilmFilter.h"
#include "FreeRotateDlg.h"
#include "GradientDlg.h"
#include "HSBCurveDlg.h"
#include "ImageSizeDlg.h"
#include "InstantFilterDlg.h"
#include "LensBlurDlg.h"
#include "NRDlg.h"
#include "PurpleFringeDlg.h"
#include "SharpenDlg.h"
#include "SketchDlg.h"
#include "SkinCleanDlg.h"
#include "StarlightDlg.h"
#include "ThresholdDlg.h"
#include "ToneMakerDlg.h"
#include "VisualDlg.h"

// The keys are matched exactly, case included, against the request's strClass, so a misspelt key
// compiles but its dialog never opens. An entry passes no set-up step when its dialog takes
// nothing from the request beyond the layout.
const std::map<std::string, EditDialogRun>& EditDialogClasses() {
  // One line per dialog class, added with the class.
  static const std::map<std::string, EditDialogRun> classes = {
      {"CCavasSizeDlg",
       [](const EDIT_DIALOG_REQUEST& r) {
         // The set-up step runs after Create has succeeded and before DoModal, so the values are
         // in place when the modal run starts but not yet during creation. The document is handed
         // over as a plain pointer and must outlive the modal run.
         RunEditDialog<CCavasSizeDlg>(r, [](CCavasSizeDlg& d, const EDIT_DIALOG_REQUEST& q) {
           d.m_nWidth = q.sizeCanvas.width;
           d.m_nHeight = q.sizeCanvas.height;
           d.m_pDoc = q.pDoc;
         });
       }},
      {"CImageSizeDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CImageSizeDlg>(r); }},
      {"CInstantFilterDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CInstantFilterDlg>(r); }},
      {"CSpotMeteringDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CSpotMeteringDlg>(r); }},
      {"CWBDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CWBDlg>(r); }},
      {"CBrightnessContrastDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CBrightnessContrastDlg>(r); }},
      {"CColorMixerDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CColorMixerDlg>(r); }},
      {"CColorAdjDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CColorAdjDlg>(r); }},
      {"CThresholdDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CThresholdDlg>(r); }},
      {"CEnhanceDynamicDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CEnhanceDynamicDlg>(r); }},
      {"CFilmFilter", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CFilmFilter>(r); }},
      {"CToneMakerDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CToneMakerDlg>(r); }},
      {"CGradientDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CGradientDlg>(r); }},
      {"CContentResizeDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CContentResizeDlg>(r); }},
      {"CCurveDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CCurveDlg>(r); }},
      {"CHSBCurveDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CHSBCurveDlg>(r); }},
      {"CAdvBlurDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CAdvBlurDlg>(r); }},
      {"CDiffuseDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CDiffuseDlg>(r); }},
      {"CNRDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CNRDlg>(r); }},
      {"CSketchDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CSketchDlg>(r); }},
      {"CDefogDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CDefogDlg>(r); }},
      {"CAntiShakeBlurDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CAntiShakeBlurDlg>(r); }},
      {"CSkinCleanDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CSkinCleanDlg>(r); }},
      {"CDescreenDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CDescreenDlg>(r); }},
      {"CPurpleFringeDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CPurpleFringeDlg>(r); }},
      {"CAddNoiseDialog", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CAddNoiseDialog>(r); }},
      {"CFreeRotateDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CFreeRotateDlg>(r); }},
      {"CBarrelDistortDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CBarrelDistortDlg>(r); }},
      {"CSharpenDlg",
       [](const EDIT_DIALOG_REQUEST& r) {
         // Only this entry reads bFlag; a request for another class may leave it at its default.
         RunEditDialog<CSharpenDlg>(r, [](CSharpenDlg& d, const EDIT_DIALOG_REQUEST& q) { d.m_bContrastPreset = q.bFlag; });
       }},
      {"CLensBlurDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CLensBlurDlg>(r); }},
      {"CStarlightDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CStarlightDlg>(r); }},
      {"CColorEnhanceDlg", [](const EDIT_DIALOG_REQUEST& r) { RunEditDialog<CColorEnhanceDlg>(r); }},
      {"CVisualDlg",
       [](const EDIT_DIALOG_REQUEST& r) {
         // The mode is assigned once Create has returned, so whatever depends on it has to be
         // worked out from the modal run onward, not in creation.
         RunEditDialog<CVisualDlg>(r, [](CVisualDlg& d, const EDIT_DIALOG_REQUEST& q) { d.m_nMode = q.nMode; });
       }},
  };
  return classes;
}

// Returned by reference, so assigning to the result replaces the factory for all later callers. A
// test that does so has to put the former function back itself.
EditDialogRun& EditDialogFactory() {
  static EditDialogRun factory = [](const EDIT_DIALOG_REQUEST& request) {
    // Logged before the lookup, so a name without an entry still leaves a trace although no dialog
    // appears.
    g_App.WriteLog("Dialog " + request.strClass);
    const auto found = EditDialogClasses().find(request.strClass);
    // An unknown name ends here quietly; the caller gets no result to tell it from a dialog that
    // ran.
    if (found != EditDialogClasses().end()) found->second(request);
  };
  return factory;
}
