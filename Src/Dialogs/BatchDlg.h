#pragma once
// The batch dialog: a list of photos, each loaded in turn, run through a scheme on the
// algorithm thread (or taken as it is), written as JPEG, BMP or PNG under the naming rules and
// given its source's metadata; written back over itself, a PNG or TIFF keeps its bit depth and
// compression, and one stored in a way that cannot be kept is left alone. The album, the
// history page and the chroma-key page open it with their own list and scheme. Every write
// replaces its target only once the new file is complete, so a failed write leaves the source
// as it was. User-interface thread, apart from the render step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "AlgorithmDialog.h"
#include "AutoSchemeSteps.h"
#include "AutomationScheme.h"
#include "ImageList.h"
#include "JpegPresets.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "TarnholtImage.h"
#include "VarStr.h"
#include "WorkFile.h"

class CFlatSimpleList;
class CMetaData;
class CSButton;

// One photo of the list.
struct BATCH_FILE {
  enum : int32_t { STATUS_WAITING = 0, STATUS_RUNNING = 1, STATUS_DONE = 2, STATUS_FAILED = -1 };

  BATCH_FILE() = default;
  BATCH_FILE(const BATCH_FILE&) = delete;
  BATCH_FILE& operator=(const BATCH_FILE&) = delete;
  // The thumbnail moves with the record, so the list can grow and shrink.
  BATCH_FILE(BATCH_FILE&& other) noexcept { *this = std::move(other); }
  BATCH_FILE& operator=(BATCH_FILE&& other) noexcept;

  wchar_t m_szName[64] = {};    // shown in the list and in messages
  wchar_t m_szPath[1024] = {};  // the source file; may be empty for an image in memory
  CTarnholtImage8 m_Thumb;      // made while the photo is processed
  // The image to process: the dialog's loaded copy, or the caller's own image, which it
  // keeps alive for the dialog's life. Null until loaded.
  CTarnholtImage16* m_pImage = nullptr;
  bool m_bProcessed = false;  // the image already carries the scheme's edits
  int32_t m_nStatus = STATUS_WAITING;
};

// How the dialog names what it writes.
struct BATCH_NAMING {
  enum : int { FORMAT_JPEG = 0, FORMAT_BMP = 1, FORMAT_PNG = 2 };

  bool bSaveBack = false;  // over the source, in its own format (not for RAW sources)
  bool bOrgName = true;    // the source name is part of the name
  bool bOrgPath = true;    // beside the source rather than in savePath
  bool bNumber = false;    // the list position, "%03d", is part of the name
  bool bPrefix = false;    // fix goes in front rather than at the end
  std::wstring fix;
  std::wstring savePath;
  int nFormat = FORMAT_JPEG;
};

// The path the photo at list index (0-based) with source path source is written to, and its
// image type (IMAGE_TYPE_*; the source's own when written back, which may be one no writer
// handles). Parts of the name are joined by ".". False when the name would be longer than
// 255 characters or the path longer than 1023: such a path is refused, never cut.
bool BatchOutputPath(const BATCH_NAMING& naming, const std::wstring& source, int index, std::wstring* path,
                     int* type);

class CBatchDlg : public CAlgorithmDialog {
 public:
  // Controls of "IDD_DLG_BATCH".
  static constexpr unsigned int kFolderEdit = 1001, kFileList = 1004, kPresetButton = 1052, kPanelFrame = 1121;
  static constexpr unsigned int kSaveBackBox = 1173, kFormatButton = 1174, kPresetTip = 1176, kNumberBox = 1178;
  static constexpr unsigned int kFixEdit = 1179, kFixButton = 1180, kOrgNameBox = 1183, kSchemeButton = 1185;
  static constexpr unsigned int kProgressFrame = 1186, kOrgPathBox = 1187, kSchemeTip = 1188, kSaveOnlyButton = 1189;
  static constexpr unsigned int kBrowseFolderButton = 1148;
  // The add/remove panel and its items.
  static constexpr unsigned int kPanelID = 9990, kAddItem = 9991, kDelItem = 9992;
  // Menu commands.
  static constexpr unsigned int kMenuFormat = 400, kMenuFix = 500, kMenuPreset = 600;
  // Request ids: the stage in the thousands; the index below is only the list position
  // modulo 1000, for show. The file itself is always m_nCurFile.
  static constexpr int kStageScheme = 1, kStageSave = 2;
  // The image list's entries.
  static constexpr int kIconAdd = 0, kIconDel = 1, kIconRunning = 2, kIconDone = 3, kIconFailed = 5;
  static constexpr int kMaxFixChars = 32, kMaxFolderChars = 1000;

  CBatchDlg();
  ~CBatchDlg() override;

  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Idle: closes. During a run: the run ends before the next photo starts.
  void OnCancel() override;
  // Go!: starts a run; ignored while one is under way.
  void OnOK() override;
  bool OnInitDialog() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // The thumbnails and the percentage in the strip. Render thread.
  void DrawProgress() override;
  // The buttons' texts and which controls take input; derived dialogs disable more.
  virtual void UpdateInterface();

  void UpdateList();
  void SetItemProgress(int nProgress);
  void PopFormatMenu();
  void PopPresetMenu();
  void PopFixMenu();
  void OnBrowseFolder();
  void OnBrowseSchemeFile();
  void OnAddFile();
  void OnDelFile();
  // Starts photo index, or ends the run past the last one.
  void ProcessImage(int index);
  void UpdateItemStatus(int index, int status);
  // The file as a flat document into m_Image, its metadata into m_MetaData.
  bool LoadFile(const wchar_t* path);
  bool PrepareItemThumb(CTarnholtImage16* image, CTarnholtImage8* thumb);
  // Writes m_Result of photo index.
  void ProcessSave(int index);
  bool AddExif(const wchar_t* path);
  // The JPEG writer ended well: the metadata into the work file, which then replaces the
  // output file. A failure leaves the output as it was and fails the photo with its reason.
  void FinishJpeg(int index);

  // The naming rules as the controls set them.
  BATCH_NAMING Naming() const;
  // The run's percentage the strip shows, 0 to 100.
  int ShownPercent() const;

  std::shared_ptr<CAutoSchemeSteps> m_Steps;
  std::vector<BATCH_FILE> m_rgFiles;
  uint32_t m_bSaveBack = 0;
  uint32_t m_bOrgName = 1;
  uint32_t m_bOrgPath = 1;
  uint32_t m_bNumber = 0;
  VAR_STR m_strFix;
  CSMenu m_Menu;
  int32_t m_nFormat = BATCH_NAMING::FORMAT_JPEG;
  uint32_t m_bPrefix = 0;
  CSButton* m_format = nullptr;
  CSButton* m_preset = nullptr;
  CSButton* m_fixset = nullptr;
  CSButton* m_scheme = nullptr;
  CPanelSprite m_FilePanel;
  CTarnholtImageList m_ImageList;
  CFlatSimpleList* m_list = nullptr;
  CJpegPresets m_PresetFile;
  int32_t m_nPreset = 0;
  bool m_bRunning = false;
  // Written on the user-interface thread under the sprite lock, read by the render step.
  int32_t m_nItemProgress = 0;
  int32_t m_nTotalProgress = 0;
  int32_t m_nCurFile = 0;
  bool m_bOverwriteAll = false;
  Rect m_rcProgress;
  bool m_bCancel = false;
  wxString m_strWatchDir;
  CTarnholtImage16 m_Image;
  CTarnholtImage8 m_Image8;
  CTarnholtImage8 m_WorkImage8;
  // The current source's metadata; made anew for every photo.
  std::unique_ptr<CMetaData> m_MetaData;
  CTarnholtImage16 m_Result;
  CAutomationScheme m_AutoScheme;
  CJpegOptimize m_JpegOptimize;
  JPEG_OPTIMIZE_PARAM m_JpegParam;
  wchar_t m_szSaveFile[1024] = {};
  // The JPEG writer's file until its metadata is in; then it replaces m_szSaveFile whole.
  CWorkFile m_WorkFile;
  VAR_STR m_strSavePath;

 private:
  // The main window watches the album folder again and reads it once.
  void HandBackWatch();
  // The photo at m_nCurFile ended: its status, then the next photo.
  void FinishFile(int status);
  // The loaded source goes; the next photo, or this one again, loads its own.
  void ReleaseSource(BATCH_FILE& file);
  void SetRunning(bool bRunning);
  // The error box of a key whose text takes the photo's display name.
  void ShowFileMessage(const wchar_t* text, int index);
  // Pops m_Menu at the top-right corner of the button.
  void PopMenuAt(CSButton* button);
};

// The batch dialog of the chroma-key page: PNG files named "<source>.mat.png" beside their
// sources, with the page's own one-step scheme; the user changes neither format nor scheme.
class CBatchChromakeyDlg : public CBatchDlg {
 public:
  bool OnInitDialog() override;
  void UpdateInterface() override;
};
