#pragma once
// Prints many photos at once: the user collects photos, orders copies of each at print sizes in
// inches (size presets or typed in), picks how each photo is fitted to its size, lets the
// program pack every copy onto pages, browses the pages in an animated strip and prints. On
// Print the photos are first made into ready-sized files on the algorithm thread; when that
// succeeds the print job runs and the dialog closes. User-interface thread, apart from the
// render step, which draws the strip from the layout under the sprite lock.
#include <memory>
#include <vector>

#include "AlgorithmDialog.h"
#include "BatchPrintLayout.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "PaperSize.h"
#include "PrintManage.h"
#include "PrintPrepare.h"
#include "SMenu.h"
#include "StructFile.h"

class CEditSprite;
class CFlatSimpleList;
class CSButton;

// One row of the copy list, made anew with the list.
struct COPY_ITEM {
  bool m_bPhoto = false;  // the photo's own row rather than a size row
  int m_nPreset = -1;     // the preset of a preset-size row; -1 for photo and typed-size rows
  int m_nPhoto = 0;       // index in m_rgPhotos
  double m_dWidth = 0;    // the print size of a size row, inches; 0 for a photo row
  double m_dHeight = 0;
};

// The sprite base first: deleting the dialog then hands the sprite's delete the object's own
// address, as the compiler expects of a delete (it warns otherwise).
class CBatchPrintDlg : public CAlgorithmDialog, public CPrintDialog {
 public:
  // Controls of "IDD_DLG_BATCH_PRINT".
  static constexpr unsigned int kWidthEdit = 1001, kHeightEdit = 1002, kSizeList = 1004, kPreviewFrame = 1099;
  static constexpr unsigned int kPanelFrame = 1121, kArrangeButton = 1193, kCropButton = 1194, kCopyList = 1195;
  static constexpr unsigned int kPrevButton = 1196, kNextButton = 1197, kPageCount = 1198;
  // The command panel and its items.
  static constexpr unsigned int kPanelID = 9990, kMenuID = 100;
  static constexpr unsigned int kAddPhotoItem = 201, kRemoveItem = 202, kAddCopyItem = 203, kAddCopyAllItem = 204;
  static constexpr unsigned int kSavePresetItem = 205, kDeletePresetItem = 206, kFullPageItem = 207;
  // Fitting-mode menu commands: the mode is command - kCropCommand.
  static constexpr unsigned int kCropCommand = 200;
  enum { CROP_CROP = 0, CROP_LEAVE = 1, CROP_SMART = 2, CROP_CONTENT_AWARE = 3 };
  enum { STATE_EDITING = 0, STATE_PREPARING = 1, STATE_PRINTING = 2 };
  // The frames of "batchprint.png".
  enum {
    ICON_ADD_PHOTO = 0,
    ICON_REMOVE = 1,
    ICON_ADD_COPY = 2,
    ICON_ADD_COPY_ALL = 3,
    ICON_SAVE_PRESET = 4,
    ICON_PRESET_ROW = 5,
    ICON_TYPED_ROW = 6,
    ICON_DELETE_PRESET = 7,
    ICON_NEXT = 8,
    ICON_PREVIOUS = 9,
    ICON_FULL_PAGE = 10,
    ICON_COUNT = 11
  };
  // Prepared photos have this many pixels per inch.
  static constexpr double kPrintPpi = 300.0;

  CBatchPrintDlg();
  ~CBatchPrintDlg() override;

  // The album's entry point, before the dialog is shown: one photo, no duplicate check. False
  // for RAW files, files of no known type, paths too long to keep and photos whose thumbnail
  // does not load.
  bool AddPhoto(const wchar_t* pszPath);

  // Deletes the photos and the files prepared for them, then frees the sprites.
  void Free(bool bFlag) override;
  // False, so that the dialog does not open, when the page set-up is declined or a part of the
  // dialog cannot be made.
  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Print: prepares the photos on the algorithm thread; ignored without pages or while busy.
  void OnOK() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnSetDefaultFocus() override;
  // The preparation's end: print and close, or report the photo that failed and close.
  void OnStepEnd(int nRequestID, int nResult) override;

  // Photos chosen in the file chooser, each listed once.
  void AddPhotos();
  void UpdateSizeList();
  // The index in the preset file of the n-th preset the size list shows (row n + 1); -1 past
  // the last.
  int GetRealIndex(int n) const;
  void UpdateCopyList();
  // One copy at the selected size, for the selected photo or for every photo.
  void AddCopy(bool bAll);
  // The selected photo, or one copy of the selected size row.
  void RemoveItem();
  // A copy filling the paper less a hundredth of an inch on each side.
  void AddFullPageCopy();
  void OnSavePreset();
  void RemovePreset();
  void PopupCropMenu();
  // Every control's state and text.
  void UpdateInterface();
  // Lays every copy out on pages and shows the first.
  void Arrange();
  // Back (-1) or forward (+1) one page in the strip.
  void TurnPage(int nStep);
  // The strip of pages. Render thread, under the sprite lock.
  void DrawPreview();
  void DrawCopy(const Rect& rcPage, const ONE_COPY& copy, int nOpacity);
  // One print task per size row, each with its own cache file; false when a cache file cannot
  // be made.
  bool BuildTasks();
  // The toolkit's print dialog and job; tests put their own outcome in its place.
  virtual wxPrinterError PrintNow();

  bool OnPrintPage(int nPage, wxDC* pDC) override;
  bool HasPage(int nPage) override { return m_Layout.HasPage(nPage); }
  // One copy from its prepared file into its place on the page, in the job's printer pixels.
  bool PrintCopy(const ONE_COPY& copy, wxDC* pDC);

  int PageCount() const { return m_Layout.GetPageCount(); }
  int SelectedSizeRow() const;
  int SelectedCopyRow() const;

  std::vector<std::unique_ptr<SINGLE_PHOTO>> m_rgPhotos;
  std::vector<COPY_ITEM> m_rgCopyItems;
  CBatchPrintLayout m_Layout;
  CStructFile<PAPER_SIZE> m_File;
  int m_nCropMode = CROP_SMART;
  int m_nCopyCount = 0;
  bool m_bPreviewDirty = false;  // written under the sprite lock
  CPanelSprite m_Panel;
  CTarnholtImageList m_Icons;
  CSButton* m_crop = nullptr;
  CFlatSimpleList* m_preset = nullptr;
  CFlatSimpleList* m_list = nullptr;
  CEditSprite* m_width = nullptr;
  CEditSprite* m_height = nullptr;
  CSMenu m_CropMenu;
  double m_dPaperWidth = 0, m_dPaperHeight = 0;
  int m_nPW = 0, m_nPH = 0;
  int m_nPagesShown = 1;
  int m_nFirstPage = 0;
  double m_dScrollPos = 0;  // render thread, and under the sprite lock
  double m_dScale = 0;      // preview pixels per paper unit
  int m_nPageSlot = 0;      // a page and the gap after it, preview pixels
  Rect m_rcPreview;
  CPrintManage m_PrintManage;
  int m_nState = STATE_EDITING;
  CPrintPrepare m_Algorithm;
  int m_nPrintingPage = -1;
  // A page of the job failed and said so; the job's end does not say it again.
  bool m_bPageFailed = false;

 private:
  // Forgets the pages under the sprite lock: they point into copy lists about to change.
  void DiscardLayout();
  // The typed size; false when an edit is empty or 0.
  bool ReadTypedSize(double* w, double* h) const;
  // Removes the files the last preparation made.
  void RemoveCacheFiles();
};
