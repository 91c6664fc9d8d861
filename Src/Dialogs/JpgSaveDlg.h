#pragma once
// The JPEG save dialog: every option change compresses the flattened document on the algorithm
// thread in test mode and shows the decoded result beside the original, with the predicted
// file size; OK and "save a copy" write the file through the same optimiser and then the
// metadata the user chose; named option sets come from the JPEG preset store (JpegPresets.h).
// User-interface thread, apart from the render step.
#include <cstdint>
#include <initializer_list>
#include <string>

#include <wx/string.h>

#include "FilterDialog.h"
#include "JpegOptimize.h"
#include "JpegPresets.h"
#include "SMenu.h"
#include "WorkFile.h"

class CBVDoc;
class CMetaData;
class CSButton;
class CSliderSprite;

class CJpgSaveDlg : public CFilterDialog {
 public:
  // Request ids of the runs.
  static constexpr int kRequestPreview = 1, kRequestSaveCopy = 100, kRequestSaveClose = 101;
  // Ids at or above this are saves.
  static constexpr int kRequestFirstSave = 99;
  // Controls of "IDD_DLG_JPG".
  static constexpr unsigned int kPresetButton = 1052, kSavePresetButton = 1082, kDelPresetButton = 1083;
  static constexpr unsigned int kQualitySlider = 1084, kQualityBySizeButton = 1085, kHighColorBox = 1086;
  static constexpr unsigned int kHighColorTip = 1087, kAutoHQButton = 1088, kTableTip = 1089, kExifButton = 1090;
  static constexpr unsigned int kTableBox = 1091, kOptMoreTip = 1092, kBlurSlider = 1093, kOptMoreBox = 1094;
  static constexpr unsigned int kImageSizeButton = 1095, kSizeValueEdit = 1001, kSizeKBEdit = 1096;
  static constexpr unsigned int kPolicyButton = 1097, kPolicyTip = 1098, kInfoFrame = 1099;
  // Menu commands: the hundreds pick the menu, the rest the item.
  static constexpr unsigned int kMenuSizeType = 200, kMenuPolicy = 300, kMenuPreset = 400, kMenuExif = 500;

  CJpgSaveDlg();
  ~CJpgSaveDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Saves and closes once the file is written.
  void OnOK() override;
  bool OnInitDialog() override;
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // Saves a copy and stays open.
  void OnApply() override;
  // The caller's document, not the edit page's.
  CBVDoc* GetDocument() override { return m_pDoc; }

  // The flattened 8-bit source, the automatic chroma choice, the source size and the presets.
  bool PrepareDialog();
  // The combo buttons' texts, the KB field's state and the preset name.
  void UpdateInterface();
  // Renders the info texts of the preview panel; false when one cannot be rendered.
  bool PreparePreview();
  // The size bars and info texts in m_rcInfo. Render thread.
  void DrawPreview();
  // Asks for the file and starts the save; with bClose the dialog closes once it is written.
  void SaveNow(bool bClose);
  // A big photo's save runs under the progress box; its end is the run's end of nRequestID.
  void SaveUnderBox(int nRequestID);
  void OnPreset();
  void OnExif();
  void OnImageSizeType();
  void OnPolicy();
  void OnSavePreset();
  void OnDelPreset();
  void OnQualityBySize();
  void OnAutoHQ();
  // Applies stored preset n, as its menu item does.
  void ChoosePreset(size_t n);

  CMetaData* m_pMeta = nullptr;  // the edit page's metadata, set by the caller; may be null
  CJpegPresets m_presets;
  CJpegOptimize m_optimize;
  JPEG_OPTIMIZE_PARAM m_param;  // the request of the last run
  CTarnholtImage8 m_imgSrc;
  CTarnholtImage8 m_imgResult;  // shown in the after view; changed under its sprite lock
  CSButton* m_preset = nullptr;
  CSButton* m_exif = nullptr;
  CSButton* m_imagesize = nullptr;
  CSButton* m_policy = nullptr;
  CSliderSprite* m_quality = nullptr;
  CSliderSprite* m_blur = nullptr;
  uint32_t m_bHighColor = 0;
  uint32_t m_bAdpTable = 0;
  uint32_t m_bOptimizeMore = 0;
  uint32_t m_nSizeValue = 1024;
  uint32_t m_nSizeKB = 200;
  wchar_t m_szPreset[JPEG_SAVE_PRESET::kNameChars] = {};
  int32_t m_nExifMode = 2;
  int32_t m_nSizeType = 0;
  int32_t m_nPolicy = 0;
  Rect m_rcInfo;
  CSMenu m_menu;
  bool m_bEdited = false;
  uint32_t m_nOrgSize = 0;
  bool m_bHasFile = false;
  bool m_bResultReady = false;
  // The rendered info texts; made and drawn by the render step under the dialog's lock.
  CTarnholtImage8 m_imgInfo1, m_imgInfo2, m_imgInfo3, m_imgInfo4;
  // Copies of the last successful run's figures for the render step, under the dialog's lock.
  uint32_t m_nShownFileSize = 0;  // the metadata estimate included
  int32_t m_nShownQuality = 0;
  Size m_sizeShownResult;

 private:
  // A preview with the current controls, held back until a running save has ended.
  void StartPreview();
  // m_param from the members and sliders, for the images of a run.
  void FillRequest(JPEG_OPTIMIZE_PARAM* pParam);
  // The metadata estimate of the chosen mode, 0 without metadata.
  uint32_t MetaEstimate() const;
  void EnableRunButtons(bool bEnable);
  void ShowPresetName();
  // The preset name back to the default, the delete button off.
  void ResetPresetName();
  // The menu of a combo button: one item per value (id nBase + value), the current one ticked,
  // opening below the button's top-right corner.
  void PopupChoices(CSButton* button, unsigned int nBase, std::initializer_list<int> values,
                    const wchar_t* (*text)(int), int current);
  void OnMenuChoice(unsigned int nCommand);
  // What a run leaves for the render step: the optimiser's figures at its end.
  void TakeRunFigures();
  // Whether the last result has another pixel count than the source. Render thread too.
  bool ResultResized() const {
    return int64_t(m_sizeShownResult.width) * m_sizeShownResult.height != int64_t(m_imgSrc.m_nTotalPixel);
  }

  // The optimiser writes here; a finished run's result moves into m_imgResult, so the view
  // never draws an image a run is resizing.
  CTarnholtImage8 m_imgOptimized;
  bool m_bSaving = false;
  bool m_bPreviewPending = false;
  // A save's picture until its metadata is in; then it replaces the chosen file whole.
  CWorkFile m_workFile;
};
