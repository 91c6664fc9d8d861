#pragma once
// The save dialog behind the edit view's save command: five tiles (project file, save back
// over the photo's own file, JPEG through the JPEG save dialog, the current layer as PNG,
// another format) and the stored JPEG presets, one click on which saves a JPEG at once. Each
// path asks for its target, remembers its folder under "Last Path", writes through the codecs
// (which replace a file only by a complete new one) and closes with OK once written; a failure
// is reported and the dialog stays. The layer export runs on a dialog that is never shown.
// User-interface thread, apart from the render step.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "DialogSprite.h"
#include "ImageList.h"
#include "JpegPresets.h"
#include "PanelSprite.h"
#include "ProgDlg.h"
#include "StoredFormat.h"

class CBVDoc;
class CFlatSimpleList;
class CMetaData;

// The photo's own file as the edit page and a save see it.
struct PHOTO_FILE_STATE {
  // Set by the page: its history says the file holds the document as it is (nothing changed
  // since it was read or saved back there); save back then writes nothing, unless another
  // program changed the file meanwhile.
  bool bHoldsDocument = false;
  // Set by the save: what it left in the file. kOther: another tile wrote over the photo's
  // file, with the current layer alone or without the photo's transparency.
  enum WRITTEN { kUntouched, kDocument, kOther } written = kUntouched;
};

class CSaveDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kPanelId = 9999, kPresetList = 1004;
  static constexpr unsigned int kTileProject = 101, kTileSaveBack = 102, kTileJpeg = 103, kTilePNG = 104,
                                kTileOthers = 105;
  enum { ICON_PROJECT = 0, ICON_JPEG = 1, ICON_PNG = 2, ICON_SAVE_BACK = 3, ICON_OTHERS = 4, ICON_COUNT = 5 };
  // Types of CImageCodec::GetImageType.
  enum { TYPE_NONE = -1, TYPE_JPEG = 1, TYPE_BMP = 2, TYPE_GIF = 3, TYPE_PNG = 4, TYPE_TIFF = 5, TYPE_RAW = 8 };

  CSaveDlg();
  ~CSaveDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;

  void OnSaveBack();
  void OnSaveProject();
  void OnSaveJpg();
  void OnSavePNG();
  void OnSaveOthers();
  void OnQuickSave(int preset);
  // Writes image as PNG (the chosen name ends in png, any case) or as a one-layer PSD. The
  // caller points m_pszFileName at the layer's name and m_pDoc at its document (whose folder
  // the chooser starts in) first; the dialog need not be created. The chooser proposes the
  // layer's name or, with freeSuffix, a PNG name that no file in that folder has: the photo's
  // name followed by freeSuffix.
  void OnSavePNGLayer(CTarnholtImage16* image, const wchar_t* freeSuffix = nullptr);
  // The optimiser's request for a quick save with preset: the preset's own, with the size
  // target less the expected metadata, the automatic chroma choice and the file written. The
  // path and the images are the caller's.
  JPEG_OPTIMIZE_PARAM QuickSaveRequest(size_t preset) const;

  // Builds the five tiles for the panel's size; false when one cannot be made.
  bool PrepareItems();
  // One of the composed tiles: the icon, the bold title and the wrapped tip, height pixels high
  // or up to maxHeight when the tip needs it. textBottom: the row below the tip's last line.
  bool ComposeTile(CTarnholtImage8* out, int width, int height, int maxHeight, int icon, const wchar_t* title,
                   const wchar_t* tip, int* textBottom = nullptr) const;

  CMetroPanel m_panel;
  CTarnholtImageList m_icons;
  CTarnholtImage8 m_imgInclude;
  CBVDoc* m_pDoc = nullptr;
  // The edit page's metadata, set by the caller; may be null.
  CMetaData* m_pMeta = nullptr;
  int m_nImageType = TYPE_NONE;
  CFlatSimpleList* m_pPresetList = nullptr;
  CJpegPresets m_presets;
  const wchar_t* m_pszFileName = nullptr;
  // From this many pixels on a write runs under the progress box, with its bar and cancel
  // (about two seconds of PNG writing); smaller ones show the busy ring. Tests lower it.
  static inline uint64_t s_nProgressBoxPixels = 6'000'000;
  static bool WritesUnderBox(uint64_t pixels);
  // Every long write of the program: a picture of pixels is written by write under the
  // progress box, on the algorithm thread, the writers' rows its progress (unless write is an
  // algorithm that reports its own) and its cancel stopping them; a smaller one on this
  // thread under the busy ring. Done exactly when write returned true, whatever the box says.
  static ProgressOutcome RunWrite(uint64_t pixels, const std::function<bool()>& write, bool bRowsAreProgress = true);
  // Test hook: runs on the algorithm thread before each share of rows a boxed write reports.
  static inline std::function<void()> s_fnRowsForTest;
  // A save wrote path: when that is doc's own file, doc's stamp of it follows, so that only
  // another program's change counts as one.
  static void NoteWritten(CBVDoc* doc, const std::wstring& path);
  // What a failed save says, from the last write that failed since ClearWriteFailure: a full
  // private temporary folder is named with the room the save needs there (up to expected
  // bytes, or more than the write had reached when that is as much or expected is 0); a full
  // disk or a folder that cannot be written elsewhere is named as that; any other failure is
  // the text of otherKey.
  static std::wstring SaveFailureText(uint64_t expected, const wchar_t* otherKey = L"ErrorSave");
  // At most how many bytes a file of target's type (by its extension) takes for a picture of
  // pixels at bits per sample: its samples uncompressed, with room for its headers; 0 for a
  // type that has no picture writer.
  static uint64_t FileBytesBound(const wchar_t* target, int bits, uint64_t pixels);
  // The photo's own file: what the page knows of it, and what a save left in it.
  PHOTO_FILE_STATE m_PhotoFile;

 private:
  // The file chooser for a path: false when cancelled or when the path is refused (too long
  // for a request; "ErrorSave" shown). With ext it proposes the photo's name (never the photo
  // itself: then with content's pixel size as suffix) and a name without extension gets ext;
  // freeSuffix and without ext as OnSavePNGLayer says.
  bool ChoosePath(const wchar_t* key, const wxString& wildcard, const wchar_t* ext, Size content, std::wstring& path,
                  const wchar_t* freeSuffix = nullptr) const;
  // The document's visible layers over white, or with withAlpha over nothing with the alpha
  // they leave, and in 8 bits into out8 when it is given; false ("unexpect" shown) on failure.
  bool Flatten(CTarnholtImage16* out, CTarnholtImage8* out8 = nullptr, bool withAlpha = false) const;
  // The flattened photo to path as type in format, then the page's metadata for the types
  // that hold it (JPEG, PNG, TIFF).
  bool WritePhoto(const wchar_t* path, int type, const STORED_FORMAT& format, CTarnholtImage16* flat) const;
  // Writes target through a work file with steps. A big picture's write (pixels) runs under
  // the progress box; a cancel there stops the writers and leaves the old file as it was. A
  // failure is said (SaveFailureText with expected bytes) before Failed returns.
  ProgressOutcome Write(const wchar_t* target, uint64_t pixels, uint64_t expected,
                        const std::function<bool(const wchar_t* work)>& steps);
};

// The edit view's save command: the dialog on the current edit document, with the page's
// metadata (may be null) and what the page knows of the photo's file (may be null: it holds
// another state). True when the dialog ended with a save (or a save back found nothing to
// write); the album then reads its folder again.
bool RunSaveDialog(CMetaData* pMeta, PHOTO_FILE_STATE* file = nullptr);
