#pragma once
// Turns the photos of a batch print into ready-to-print files before the job starts: for every
// photo and print size one task fits the photo to the print's aspect ratio (crop around the
// centre, the whole photo on white, the band with the most detail, or content-aware narrowing
// by seam carving), resizes it to the print
// size at 300 pixels per inch and writes a raw 8-bit cache file. Runs as one job on the
// algorithm thread; the dialog reads the tasks and the files only after the job's end.
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "ContentAwareScale.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CPrintPrepare : public CAlgorithm {
 public:
  // One photo at one print size; every copy of the photo at that size prints from its file.
  struct PRINT_TASK {
    const wchar_t* m_pszSource = nullptr;  // the photo's path, borrowed from the dialog
    wchar_t m_szCacheFile[1024] = {};
    int m_nWidth = 0;  // the print size in pixels, oriented as the user ordered it
    int m_nHeight = 0;
    int m_nFitMode = 0;    // 0 crop, 1 whole photo on white, 2 smart crop, 3 content-aware
    int m_nSourceID = -1;  // the photo's index; consecutive tasks of one photo share its source
  };

  CPrintPrepare();

  // Prepares every task in order. False when a task fails (its index in m_nErrorID, the files
  // of the earlier tasks kept) or when the job is aborted (m_nErrorID stays -1).
  bool DoAlgorithm() override;
  // The cache file of the task for this photo (same pointer or same path) at nWidth x nHeight
  // in either orientation; null when there is none.
  const wchar_t* FindFileInCache(const wchar_t* pszSource, int nWidth, int nHeight) const;

  // One task: the source (loaded unless the previous task had the same photo), fitted, resized
  // and written. The prepared picture keeps the photo's own orientation.
  bool PreparePhoto(int i);
  // The photo fitted to the aspect ratio of W x H (already turned to the photo's orientation)
  // by the fitting mode; false for an unknown mode, when an image cannot be made or when the
  // content-aware scaling fails or is aborted.
  bool FitPhoto(const CTarnholtImage16* src, int W, int H, int nMode, CTarnholtImage16* pFit);
  // dst becomes the pixels of rc, which lies inside src.
  static bool Crop(const CTarnholtImage16* src, CTarnholtImage16* dst, const Rect& rc);
  // dst becomes rc of src, white where rc reaches past src.
  static bool ExpandImage(const CTarnholtImage16* src, CTarnholtImage16* dst, const Rect& rc);
  // The detail profiles of src: the mean edge strength of each row and of each column.
  bool PrepareEdge(const CTarnholtImage16* src);
  // The cw x ch window of src (one side of it the whole side of src) with the most detail.
  bool SmartCrop(const CTarnholtImage16* src, CTarnholtImage16* dst, int cw, int ch) const;
  // Where SmartCrop cuts a w x h picture by the current profiles: the window with the strictly
  // largest detail, the first on ties (the left or top edge when there is none). Empty when
  // the window is not the picture narrowed along one side.
  Rect SmartCropRect(int w, int h, int cw, int ch) const;

  std::vector<PRINT_TASK> m_rgPrintTasks;  // filled by the dialog before the run
  int m_nErrorID = -1;                     // the task that failed
  int m_nCachedSource = -1;                // m_nSourceID of the photo in m_Source
  int m_nSourcesLoaded = 0;                // photos decoded by the last run
  bool m_bEdgeReady = false;               // the profiles below are m_Source's
  // The seam maps of m_Source, analysed once for all its content-aware tasks.
  CContentAwareScale m_ContentAware;
  bool m_bSeamsReady = false;
  CTarnholtImage16 m_Source;
  int m_nTaskProgStart = 0;  // the current task's share of the job, in percent
  int m_nTaskProgEnd = 0;
  std::vector<uint8_t> m_byRowEdge;  // 65536 entries: sides never reach that
  std::vector<uint8_t> m_byColEdge;
};
