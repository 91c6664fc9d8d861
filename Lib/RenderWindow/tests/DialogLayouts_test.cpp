// Every layout the program ships against the dialogs that read it: each file loads, every
// control a dialog asks for is there with the kind it expects, every title and label key is
// in the string table, every control lies inside the dialog once moved below the title band,
// and every slider is as tall as a slider draws (12 dialog units can round to 19 pixels). A new
// layout adds its dialog's row here, or this test fails for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "DialogSprite.h"
#include "SMessageDlg.h"
#include "SStringDialog.h"
#include "SliderSprite.h"
#include "StringTab.h"
#include "TestPaths.h"
#include "WideString.h"
#include "XrcLayout.h"

namespace fs = std::filesystem;

namespace {

using D = CDialogSprite;

struct NEED {
  int id;
  int type;
};

const std::map<std::string, std::vector<NEED>>& Needs() {
  static const std::map<std::string, std::vector<NEED>> kNeeds = {
      // CBrushDlg (Src/Dialogs): the size, softness and opacity sliders and the separator
      // whose top ends the preview.
      {"IDD_DLG_BRUSH",
       {{1060, D::CTRL_TYPE_SLIDER},
        {1061, D::CTRL_TYPE_SLIDER},
        {1062, D::CTRL_TYPE_SLIDER},
        {1057, D::CTRL_TYPE_STATIC},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CColorPickerDlg (Src/Dialogs): the rule whose top ends the drawn area and the system
      // picker button.
      {"IDD_DLG_COLOR",
       {{1057, D::CTRL_TYPE_STATIC},
        {1064, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CNewLayerDlg: the name, the swatch frame and the colour button.
      {"IDD_DLG_NEWLAYER",
       {{1234, D::CTRL_TYPE_EDIT},
        {1063, D::CTRL_TYPE_STATIC},
        {1252, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CFavManageDlg: the list, Rename and Delete; no Cancel.
      {"IDD_DLG_FAV",
       {{1004, D::CTRL_TYPE_LIST},
        {1006, D::CTRL_TYPE_BUTTON},
        {1007, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}}},
      // CSearchScopeDlg (Src/Velmora): the tip the folder tree is placed below, OK and Cancel.
      {"IDD_DLG_DBFOLDER",
       {{1002, D::CTRL_TYPE_STATIC}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSettingsDlg: the four check boxes.
      {"IDD_DLG_SETTING",
       {{1219, D::CTRL_TYPE_CHECK},
        {1220, D::CTRL_TYPE_CHECK},
        {1221, D::CTRL_TYPE_CHECK},
        {1229, D::CTRL_TYPE_CHECK},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_MESSAGE",
       {{CSMessageDlg::kTextID, D::CTRL_TYPE_STATIC},
        {CSMessageDlg::kCheckID, D::CTRL_TYPE_CHECK},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON},
        {D::kIdYes, D::CTRL_TYPE_BUTTON},
        {D::kIdNo, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_STR",
       {{CSStringDialog::kPromptID, D::CTRL_TYPE_STATIC},
        {CSStringDialog::kEditID, D::CTRL_TYPE_EDIT},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_OKCANCEL", {{D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_DEMO", {{D::kIdOK, D::CTRL_TYPE_BUTTON}}},
      // CFilterBlendDlg (Src/Dialogs): the mode button and the opacity slider.
      {"IDD_DLG_BLEND",
       {{1207, D::CTRL_TYPE_BUTTON},
        {1118, D::CTRL_TYPE_SLIDER},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSinglePrintDlg (Src/Dialogs): the two sizes, the alignment buttons and the preview.
      {"IDD_DLG_PRINT",
       {{1001, D::CTRL_TYPE_EDIT},
        {1002, D::CTRL_TYPE_EDIT},
        {1192, D::CTRL_TYPE_BUTTON},
        {1193, D::CTRL_TYPE_BUTTON},
        {1099, D::CTRL_TYPE_STATIC},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CLockRatioDlg (Src/Dialogs): the lock, the two numbers and the preset button.
      {"IDD_DLG_LOCK",
       {{1050, D::CTRL_TYPE_CHECK},
        {1001, D::CTRL_TYPE_EDIT},
        {1002, D::CTRL_TYPE_EDIT},
        {1052, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSelColorDlg: the source and mode radios, the criteria, the preset and preview buttons
      // and the preview modes.
      {"IDD_DLG_COLOR_RANGE",
       {{1034, D::CTRL_TYPE_RADIO},
        {1035, D::CTRL_TYPE_RADIO},
        {1036, D::CTRL_TYPE_CHECK},
        {1037, D::CTRL_TYPE_CHECK},
        {1038, D::CTRL_TYPE_CHECK},
        {1039, D::CTRL_TYPE_CHECK},
        {1043, D::CTRL_TYPE_CHECK},
        {1040, D::CTRL_TYPE_RADIO},
        {1041, D::CTRL_TYPE_RADIO},
        {1042, D::CTRL_TYPE_RADIO},
        {1044, D::CTRL_TYPE_BUTTON},
        {1046, D::CTRL_TYPE_RADIO},
        {1047, D::CTRL_TYPE_RADIO},
        {1048, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CWBDlg and CSpotMeteringDlg: the tip and the filter dialogs' Apply.
      {"IDD_DLG_CLICK",
       {{1002, D::CTRL_TYPE_STATIC},
        {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CJpgSaveDlg (Src/Dialogs): the combo buttons, sliders, boxes, number fields, tip
      // buttons, the info frame and save a copy.
      {"IDD_DLG_JPG",
       {{1052, D::CTRL_TYPE_BUTTON}, {1082, D::CTRL_TYPE_BUTTON}, {1083, D::CTRL_TYPE_BUTTON},
        {1084, D::CTRL_TYPE_SLIDER}, {1085, D::CTRL_TYPE_BUTTON}, {1086, D::CTRL_TYPE_CHECK},
        {1087, D::CTRL_TYPE_BUTTON}, {1088, D::CTRL_TYPE_BUTTON}, {1089, D::CTRL_TYPE_BUTTON},
        {1090, D::CTRL_TYPE_BUTTON}, {1091, D::CTRL_TYPE_CHECK}, {1092, D::CTRL_TYPE_BUTTON},
        {1093, D::CTRL_TYPE_SLIDER}, {1094, D::CTRL_TYPE_CHECK}, {1095, D::CTRL_TYPE_BUTTON},
        {1001, D::CTRL_TYPE_EDIT}, {1096, D::CTRL_TYPE_EDIT}, {1097, D::CTRL_TYPE_BUTTON},
        {1098, D::CTRL_TYPE_BUTTON}, {1099, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSaveDlg (Src/Dialogs): the preset list and Cancel; the tiles are made in code.
      {"IDD_DLG_SAVE", {{1004, D::CTRL_TYPE_LIST}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CExifDlg (Src/Dialogs): Edit/OK, Cancel and the map button; the list is made in code.
      {"IDD_DLG_EXIF", {{D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}, {1126, D::CTRL_TYPE_BUTTON}}},
      // CImageSizeDlg (Src/Dialogs): the size, the proportion box, the method button, the
      // line that ends the narrow dialog and the advanced method's box and sliders.
      {"IDD_DLG_IMAGESIZE",
       {{1001, D::CTRL_TYPE_EDIT},
        {1002, D::CTRL_TYPE_EDIT},
        {1011, D::CTRL_TYPE_CHECK},
        {1069, D::CTRL_TYPE_BUTTON},
        {1057, D::CTRL_TYPE_STATIC},
        {1076, D::CTRL_TYPE_CHECK},
        {1071, D::CTRL_TYPE_SLIDER},
        {1072, D::CTRL_TYPE_SLIDER},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CCavasSizeDlg (Src/Dialogs): the size, the swatch's label and the anchor panel's line.
      {"IDD_DLG_CAVAS",
       {{1001, D::CTRL_TYPE_EDIT},
        {1002, D::CTRL_TYPE_EDIT},
        {1063, D::CTRL_TYPE_STATIC},
        {1057, D::CTRL_TYPE_STATIC},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CRenameDlg (Src/Dialogs): the name, the format button and the delete box.
      {"IDD_DLG_RENAME",
       {{1003, D::CTRL_TYPE_EDIT},
        {1199, D::CTRL_TYPE_BUTTON},
        {1202, D::CTRL_TYPE_CHECK},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CAfterMattingDlg (Src/Dialogs): the tile frame, the check box, the save button and
      // Discard; the tiles are made in code.
      {"IDD_DLG_AFTERMAT",
       {{1121, D::CTRL_TYPE_STATIC},
        {1208, D::CTRL_TYPE_CHECK},
        {1230, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CMatWizardDlg (Src/Dialogs): the frame the tiles take the place of.
      {"IDD_DLG_MATWIZARD", {{1215, D::CTRL_TYPE_STATIC}}},
      // CChangeBaseDlg (Src/Dialogs): the browse button, the preview frame and the mode button.
      {"IDD_DLG_CHANGEBASE",
       {{1253, D::CTRL_TYPE_BUTTON},
        {1215, D::CTRL_TYPE_STATIC},
        {1256, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // The graphic background dialog (Src/Dialogs): the style panel's frame, the pattern
      // picture, the offset box, the blur and opacity sliders, OK and Cancel.
      {"IDD_DLG_GRAPHBK",
       {{1249, D::CTRL_TYPE_STATIC},
        {1250, D::CTRL_TYPE_STATIC},
        {1251, D::CTRL_TYPE_STATIC},
        {1093, D::CTRL_TYPE_SLIDER},
        {1062, D::CTRL_TYPE_SLIDER},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CBatchDlg (Src/Dialogs): the list, the panel and strip frames, the check boxes, the
      // two edits and the buttons.
      {"IDD_DLG_BATCH",
       {{1004, D::CTRL_TYPE_LIST}, {1121, D::CTRL_TYPE_STATIC}, {1186, D::CTRL_TYPE_STATIC},
        {1173, D::CTRL_TYPE_CHECK}, {1183, D::CTRL_TYPE_CHECK}, {1178, D::CTRL_TYPE_CHECK},
        {1187, D::CTRL_TYPE_CHECK}, {1001, D::CTRL_TYPE_EDIT}, {1179, D::CTRL_TYPE_EDIT},
        {1052, D::CTRL_TYPE_BUTTON}, {1148, D::CTRL_TYPE_BUTTON}, {1174, D::CTRL_TYPE_BUTTON},
        {1176, D::CTRL_TYPE_BUTTON}, {1180, D::CTRL_TYPE_BUTTON}, {1185, D::CTRL_TYPE_BUTTON},
        {1188, D::CTRL_TYPE_BUTTON}, {1189, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CMakeBatchDlg (Src/Velmora): the step list, save and remove.
      {"IDD_DLG_MAKEBATCH",
       {{1004, D::CTRL_TYPE_LIST},
        {1082, D::CTRL_TYPE_BUTTON},
        {1172, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CAddTagDlg (Src/Velmora): the two lists, the three arrow and remove buttons and the
      // new tag's edit.
      {"IDD_DLG_TAG",
       {{1013, D::CTRL_TYPE_LIST},
        {1018, D::CTRL_TYPE_LIST},
        {1015, D::CTRL_TYPE_BUTTON},
        {1017, D::CTRL_TYPE_BUTTON},
        {1020, D::CTRL_TYPE_BUTTON},
        {1014, D::CTRL_TYPE_EDIT},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CAddCatalogDlg (Src/Velmora): the catalogue's name; the property list is made in code.
      {"IDD_DLG_SEARCH",
       {{1012, D::CTRL_TYPE_STATIC},
        {1003, D::CTRL_TYPE_EDIT},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CAskImageSizeTypeDlg (Src/Velmora): the tip and the four rules.
      {"IDD_DLG_ASK_ISTYPE",
       {{1002, D::CTRL_TYPE_STATIC},
        {1150, D::CTRL_TYPE_RADIO},
        {1151, D::CTRL_TYPE_RADIO},
        {1155, D::CTRL_TYPE_RADIO},
        {1152, D::CTRL_TYPE_RADIO},
        {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // The tone and colour filter dialogs (Src/Dialogs): their sliders, buttons, boxes and
      // radios, and Apply.
      {"IDD_DLG_BRICON",
       {{1100, D::CTRL_TYPE_SLIDER}, {1101, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_COLORMIX",
       {{1102, D::CTRL_TYPE_BUTTON}, {1103, D::CTRL_TYPE_SLIDER}, {1104, D::CTRL_TYPE_SLIDER},
        {1105, D::CTRL_TYPE_SLIDER}, {1106, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_ADJ_COLOR",
       {{1104, D::CTRL_TYPE_RADIO}, {1105, D::CTRL_TYPE_RADIO}, {1106, D::CTRL_TYPE_CHECK},
        {1108, D::CTRL_TYPE_SLIDER}, {1109, D::CTRL_TYPE_SLIDER}, {1110, D::CTRL_TYPE_SLIDER},
        {1111, D::CTRL_TYPE_SLIDER}, {1112, D::CTRL_TYPE_SLIDER}, {1113, D::CTRL_TYPE_SLIDER},
        {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_THRESHOLD",
       {{1069, D::CTRL_TYPE_BUTTON}, {1128, D::CTRL_TYPE_SLIDER}, {1129, D::CTRL_TYPE_SLIDER},
        {1130, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_DYNAMIC",
       {{1150, D::CTRL_TYPE_RADIO}, {1151, D::CTRL_TYPE_RADIO}, {1155, D::CTRL_TYPE_RADIO},
        {1140, D::CTRL_TYPE_SLIDER}, {1141, D::CTRL_TYPE_SLIDER}, {1205, D::CTRL_TYPE_SLIDER},
        {1130, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_FILTER_FILM",
       {{1024, D::CTRL_TYPE_SLIDER}, {1025, D::CTRL_TYPE_SLIDER}, {1026, D::CTRL_TYPE_SLIDER},
        {1027, D::CTRL_TYPE_SLIDER}, {1028, D::CTRL_TYPE_SLIDER}, {1033, D::CTRL_TYPE_SLIDER},
        {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CBatchPrintDlg (Src/Dialogs): the two lists, the panel and preview frames, the typed
      // size, the page count and the buttons.
      {"IDD_DLG_BATCH_PRINT",
       {{1195, D::CTRL_TYPE_LIST}, {1004, D::CTRL_TYPE_LIST}, {1121, D::CTRL_TYPE_STATIC},
        {1099, D::CTRL_TYPE_STATIC}, {1198, D::CTRL_TYPE_STATIC}, {1001, D::CTRL_TYPE_EDIT},
        {1002, D::CTRL_TYPE_EDIT}, {1193, D::CTRL_TYPE_BUTTON}, {1194, D::CTRL_TYPE_BUTTON},
        {1196, D::CTRL_TYPE_BUTTON}, {1197, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CHDRDialog (Src/Dialogs): the five sliders and OK and Cancel; C3DMergeDlg: the panel and
      // preview frames and its two buttons.
      {"IDD_DLG_HDR",
       {{1203, D::CTRL_TYPE_SLIDER}, {1204, D::CTRL_TYPE_SLIDER}, {1141, D::CTRL_TYPE_SLIDER},
        {1205, D::CTRL_TYPE_SLIDER}, {1130, D::CTRL_TYPE_SLIDER}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_3DMAKER",
       {{1121, D::CTRL_TYPE_STATIC}, {1099, D::CTRL_TYPE_STATIC}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CInstantFilterDlg (Src/Dialogs): the amount, the rule its list starts below, Apply.
      {"IDD_DLG_INSTANT_FILTER",
       {{1118, D::CTRL_TYPE_SLIDER}, {1057, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CToneMakerDlg (Src/Dialogs): the strip and reference frames, the help button, the
      // two sliders and the buttons.
      {"IDD_DLG_TONEMAKER",
       {{1115, D::CTRL_TYPE_STATIC}, {1117, D::CTRL_TYPE_STATIC}, {1116, D::CTRL_TYPE_BUTTON},
        {1062, D::CTRL_TYPE_SLIDER}, {1118, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CGradientDlg (Src/Dialogs): the mode radios, the three sliders, the colour, strip and
      // disc frames and the buttons.
      {"IDD_DLG_GRADIENT",
       {{1150, D::CTRL_TYPE_RADIO}, {1151, D::CTRL_TYPE_RADIO}, {1164, D::CTRL_TYPE_SLIDER},
        {1118, D::CTRL_TYPE_SLIDER}, {1149, D::CTRL_TYPE_SLIDER}, {1165, D::CTRL_TYPE_STATIC},
        {1168, D::CTRL_TYPE_STATIC}, {1099, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CContentResizeDlg (Src/Dialogs): the protected-area and preset drop-downs, the line
      // left of the picture and the analysing label.
      {"IDD_DLG_CAR",
       {{1066, D::CTRL_TYPE_BUTTON}, {1052, D::CTRL_TYPE_BUTTON}, {1057, D::CTRL_TYPE_STATIC},
        {1002, D::CTRL_TYPE_STATIC}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CCurveDlg and CHSBCurveDlg (Src/Dialogs): the curve and tool frames, the channel and
      // reset buttons.
      {"IDD_DLG_CURVE",
       {{1120, D::CTRL_TYPE_STATIC}, {1121, D::CTRL_TYPE_STATIC}, {1119, D::CTRL_TYPE_BUTTON},
        {1122, D::CTRL_TYPE_BUTTON}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_HSBCURVE",
       {{1123, D::CTRL_TYPE_STATIC}, {1121, D::CTRL_TYPE_STATIC}, {1124, D::CTRL_TYPE_BUTTON},
        {1122, D::CTRL_TYPE_BUTTON}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // The restoration and effect filters (Src/Dialogs): their sliders, switches and boxes.
      {"IDD_DLG_BLUR",
       {{1130, D::CTRL_TYPE_SLIDER}, {1132, D::CTRL_TYPE_BUTTON}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_DIFFUSE",
       {{1137, D::CTRL_TYPE_RADIO}, {1041, D::CTRL_TYPE_RADIO}, {1130, D::CTRL_TYPE_SLIDER},
        {1118, D::CTRL_TYPE_SLIDER}, {1140, D::CTRL_TYPE_SLIDER}, {1141, D::CTRL_TYPE_SLIDER},
        {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_NR",
       {{1150, D::CTRL_TYPE_RADIO}, {1155, D::CTRL_TYPE_RADIO}, {1118, D::CTRL_TYPE_SLIDER},
        {1154, D::CTRL_TYPE_CHECK}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_SKETCH",
       {{1071, D::CTRL_TYPE_SLIDER}, {1072, D::CTRL_TYPE_SLIDER}, {1036, D::CTRL_TYPE_CHECK},
        {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_DEFOG",
       {{1163, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_ANTISHAKEBLUR",
       {{1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // The colour-sampling, descreening and old-photo filters (Src/Dialogs): the picker, pattern
      // and picture frames, the sliders, boxes and radios.
      {"IDD_DLG_SKIN",
       {{1121, D::CTRL_TYPE_STATIC}, {1157, D::CTRL_TYPE_SLIDER}, {1158, D::CTRL_TYPE_SLIDER},
        {1130, D::CTRL_TYPE_SLIDER}, {1118, D::CTRL_TYPE_SLIDER}, {1161, D::CTRL_TYPE_CHECK},
        {1162, D::CTRL_TYPE_CHECK}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_DESCREEN",
       {{1121, D::CTRL_TYPE_STATIC}, {1169, D::CTRL_TYPE_CHECK}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_PURPLE",
       {{1150, D::CTRL_TYPE_RADIO}, {1151, D::CTRL_TYPE_RADIO}, {1121, D::CTRL_TYPE_STATIC},
        {1170, D::CTRL_TYPE_SLIDER}, {1171, D::CTRL_TYPE_SLIDER}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_ADDNOICE",
       {{1244, D::CTRL_TYPE_RADIO}, {1245, D::CTRL_TYPE_RADIO}, {1248, D::CTRL_TYPE_SLIDER},
        {1242, D::CTRL_TYPE_SLIDER}, {1243, D::CTRL_TYPE_SLIDER}, {1246, D::CTRL_TYPE_SLIDER},
        {1247, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CFreeRotateDlg and CBarrelDistortDlg (Src/Dialogs): the line, the slider and the crop box.
      {"IDD_DLG_FREE_ROTATE",
       {{1057, D::CTRL_TYPE_STATIC}, {1058, D::CTRL_TYPE_SLIDER}, {1059, D::CTRL_TYPE_CHECK},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSubmitTaskDlg (Src/Dialogs): the name, e-mail and message edits and the status line.
      {"IDD_DLG_TASK",
       {{1234, D::CTRL_TYPE_EDIT}, {1231, D::CTRL_TYPE_EDIT}, {1232, D::CTRL_TYPE_EDIT}, {1233, D::CTRL_TYPE_STATIC},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      // CSharpenDlg, CLensBlurDlg and CStarlightDlg (Src/Dialogs): their sliders, drop-downs,
      // the curve, panel and depth frames, the colour radios and Apply.
      {"IDD_DLG_SHARPEN",
       {{1130, D::CTRL_TYPE_SLIDER}, {1118, D::CTRL_TYPE_SLIDER}, {1132, D::CTRL_TYPE_BUTTON},
        {1052, D::CTRL_TYPE_BUTTON}, {1123, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_LENBLUR",
       {{1130, D::CTRL_TYPE_SLIDER}, {1140, D::CTRL_TYPE_SLIDER}, {1147, D::CTRL_TYPE_SLIDER},
        {1149, D::CTRL_TYPE_SLIDER}, {1145, D::CTRL_TYPE_BUTTON}, {1148, D::CTRL_TYPE_BUTTON},
        {1121, D::CTRL_TYPE_STATIC}, {1146, D::CTRL_TYPE_STATIC}, {1049, D::CTRL_TYPE_BUTTON},
        {D::kIdOK, D::CTRL_TYPE_BUTTON}, {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
      {"IDD_DLG_STARLIGHT",
       {{1130, D::CTRL_TYPE_SLIDER}, {1140, D::CTRL_TYPE_SLIDER}, {1118, D::CTRL_TYPE_SLIDER},
        {1149, D::CTRL_TYPE_SLIDER}, {1121, D::CTRL_TYPE_STATIC}, {1150, D::CTRL_TYPE_RADIO},
        {1151, D::CTRL_TYPE_RADIO}, {1049, D::CTRL_TYPE_BUTTON}, {D::kIdOK, D::CTRL_TYPE_BUTTON},
        {D::kIdCancel, D::CTRL_TYPE_BUTTON}}},
  };
  return kNeeds;
}

// The records a dialog makes of a layout, without making its sprites.
class CLayoutReader : public CDialogSprite {
 public:
  using CDialogSprite::EnumEachCtrl;
};

TEST(DialogLayoutsTest, EveryShippedLayoutMeetsItsDialog) {
  const fs::path folder = fs::path(SourceDir()) / "Resources/rc";
  CStringTab tab;
  ASSERT_TRUE(tab.LoadResFile(wxString::FromUTF8((fs::path(SourceDir()) / "Resources/basic/resource.txt").string())));
  tab.Sort();
  std::set<std::string> seen;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ASSERT_EQ(entry.path().extension(), ".xrc");
    seen.insert(name);
    ASSERT_TRUE(Needs().count(name)) << "no dialog row for this layout";
    XRC_DIALOG layout;
    ASSERT_TRUE(LoadXrcDialog(wxString::FromUTF8(entry.path().string()), wxString::FromUTF8(name), &layout));
    CLayoutReader reader;
    ASSERT_TRUE(reader.EnumEachCtrl(layout.rgChildren));
    for (const NEED& need : Needs().at(name)) {
      const CDialogSprite::_CTRL_INFO_* info = reader.GetCtrlInfo(unsigned(need.id));
      ASSERT_NE(info, nullptr) << "control " << need.id;
      EXPECT_EQ(info->type, need.type) << "control " << need.id;
    }
    EXPECT_TRUE(layout.strTitle.empty() || tab.HaveString(layout.strTitle.wc_str())) << layout.strTitle;
    const Rect dialog(0, 0, layout.size.width, layout.size.height + CDialogSprite::kTitleBand);
    for (const auto& info : reader.m_rgCtrlInfo) {
      EXPECT_NE(info.type, CDialogSprite::CTRL_TYPE_UNKNOWN) << "control " << info.id;
      EXPECT_TRUE(!info.szText[0] || tab.HaveString(info.szText)) << WideToUtf8(info.szText);
      EXPECT_TRUE(dialog.Contains(info.rect)) << "control " << info.id;
      EXPECT_GE(info.rect.y, CDialogSprite::kControlOffset) << "control " << info.id;
      if (info.type == CDialogSprite::CTRL_TYPE_SLIDER) {
        EXPECT_GE(info.rect.height, CSliderSprite::kHeight) << "slider " << info.id;
      }
    }
  }
  for (const auto& [name, needs] : Needs()) EXPECT_TRUE(seen.count(name)) << name << " has no layout";
}

}  // namespace
