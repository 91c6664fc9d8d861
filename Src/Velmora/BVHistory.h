#pragma once
// The undo history of one document: the data of every recorded step back to back in one
// temporary file, and a list of fixed step records (HIS_HEAD) in memory. Whoever changes the
// document records a step afterwards with Backup; Restore moves the document to any step;
// crash recovery rebuilds a document from step records saved in the status file. User-interface
// thread only, but for the writer of a step recorded behind (BackupBehind).
//
// Step data by record type:
//   255 the document record without selections (CBVDoc::Serialize, all false);
//   12  one layer's own record (CBVLayer::Serialize);
//   13  a rectangle of one layer's pixels as a 16-bit image record (CLosslessCodec);
//   32  u16 layer count, u16 current layer, then one CBVLayer::_HEAD_ per layer, bottom first;
//   1   none: the document is the picture of the photo file the record names (ReadPhotoFile),
//       read again through the document's open.
//   40  none, and never in the list: the last record of a crash-recovery listing, naming the
//       file that holds the saved selections as the listed step has them (a document record
//       with no layer).
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <wx/sharedptr.h>

// IDocumentHistory, the dialogs' view of a history.
#include "MainWindowServices.h"
#include "Rect.h"

class CBVDoc;
class CBVLayer;
class CRecordReader;
class CRecordWriter;

// One step, copied byte for byte into the list, the crash-recovery status file and the scheme
// recorder: the toolkit build's layout, 4-byte wide characters and an 8-byte pointer.
struct HIS_HEAD {
  static constexpr uint8_t kDocument = 255, kLayer = 12, kLayerRect = 13, kProperties = 32, kPhotoFile = 1,
                           kSavedSelections = 40;
  static constexpr int kParamBlock = 1024;

  wchar_t szLabel[32] = {};     // shown in the history list, zero-terminated
  uint32_t nOffset = 0;         // of the step's data in the temporary file
  uint32_t nSize = 0;           // of the step's data
  uint8_t nType = 0;            // kDocument, kLayer, kLayerRect, kProperties or kPhotoFile
  uint8_t nLayer = 0;           // low 8 bits of the layer index; steps find layers by id
  uint8_t byPadding[2] = {};
  int32_t nLayerID = -1;        // the recorded layer (types 12 and 13), the photo's layer (1), else -1
  uint8_t bAutomation = 0;      // a batch scheme can replay the step
  uint8_t byPadding2 = 0;
  uint16_t nKind = 0;           // automation step kind, the tool id of a type-13 step, else 0
  // The automation parameter when it fits, a type-13 step's rectangle as four i32
  // (x, y, width, height), or a type-1 step's file: its size (u64) and modification time
  // (i64, nanoseconds) when the document was read from it, then its path in UTF-8 to
  // nParamLength; zero beyond the data.
  uint8_t byParam[kParamBlock] = {};
  int32_t nParamLength = 0;     // of the automation parameter or the type-1 step's file
  // The history's heap copy of a parameter longer than the block; meaningful only in the run
  // that made it, so never stored and never taken from a file.
  uint8_t* pParam = nullptr;

  const uint8_t* GetParam() const { return pParam ? pParam : byParam; }
  Rect GetRect() const;
  // The label, whether or not the record terminates it.
  std::wstring Label() const { return std::wstring(szLabel, wcsnlen(szLabel, std::size(szLabel))); }
  // Replayed from nothing: a whole document, or the picture of a photo file.
  bool StandsAlone() const { return nType == kDocument || nType == kPhotoFile; }
};
static_assert(sizeof(wchar_t) == 4 && sizeof(void*) == 8);
static_assert(std::is_standard_layout_v<HIS_HEAD> && std::is_trivially_copyable_v<HIS_HEAD>);
static_assert(sizeof(HIS_HEAD) == 1184);
static_assert(offsetof(HIS_HEAD, szLabel) == 0);
static_assert(offsetof(HIS_HEAD, nOffset) == 128);
static_assert(offsetof(HIS_HEAD, nSize) == 132);
static_assert(offsetof(HIS_HEAD, nType) == 136);
static_assert(offsetof(HIS_HEAD, nLayer) == 137);
static_assert(offsetof(HIS_HEAD, nLayerID) == 140);
static_assert(offsetof(HIS_HEAD, bAutomation) == 144);
static_assert(offsetof(HIS_HEAD, nKind) == 146);
static_assert(offsetof(HIS_HEAD, byParam) == 148);
static_assert(offsetof(HIS_HEAD, nParamLength) == 1172);
static_assert(offsetof(HIS_HEAD, pParam) == 1176);

// The history page as the history sees it: told to show the list again after every change,
// and told when steps went or the document left them (whatever marks one of them, such as the
// step last saved, no longer names the same state). A new step cuts the redo tail, steps nFirst
// onward, only once it is whole.
class IHistoryPage {
 public:
  virtual ~IHistoryPage() = default;
  virtual void UpdateList() = 0;
  virtual void StepsDropped(int /*nFirst*/) {}
  // The file's room ran out and the nCount oldest steps went: every index moved down by nCount.
  virtual void OldestStepsDropped(int /*nCount*/) {}
  // A change has no step and could not be taken back: the document matches no step.
  virtual void ChangeNotRecorded() {}
};

// The main window's rewrite of the crash-recovery status file (CBrenvikDlg::OnEditPageChanged),
// called after every recorded step but a history's first and whenever the current step moves.
// Installed by the main window; tests set their own; empty, nothing is called.
std::function<void()>& EditPageChangedHook();

class CBVHistory : public IDocumentHistory {
 public:
  // Offsets and sizes in a record are 32-bit: the file's data end no further than this.
  // Past it the oldest steps make room at the file's start.
  static constexpr uint64_t kFileLimit = 0xFFFFFFFFu;
  // Past this many canvas areas of layer steps the next layer step is a whole-document one,
  // which bounds a backward replay.
  static constexpr double kPromoteArea = 3.0;

  CBVHistory() = default;
  ~CBVHistory();
  CBVHistory(const CBVHistory&) = delete;
  CBVHistory& operator=(const CBVHistory&) = delete;

  // Makes this history's own temporary file (prefix "his") and remembers the document.
  bool Create(CBVDoc* doc);
  // Records a step of nType after a change of the document: nLayer -1 is the current layer;
  // pLabel the text the list shows (one of 31 characters or more keeps 29 and ".."); with
  // bAutomation nKind and the nParamLength bytes at pParam are the scheme's step; a type-13
  // step's pParam is its Rect in layer pixels and nKind the recording tool's id. The first
  // step, and a type-12 step on a one-layer document or after more than kPromoteArea canvas
  // areas of layer steps, is stored as a whole-document step. A type-1 step, asked for as the
  // first one when a photo has just been opened, writes nothing and names the photo's file
  // instead; a document that is not exactly the file's picture as read (several layers, a
  // change, the file changed since or a RAW file, which develops as the settings say) gets a
  // whole-document step instead. Once the step is written the redo tail goes. A change gets
  // its step or is taken back: when the step cannot be written the document returns to the
  // current step, the user is told, and a change that cannot be taken back leaves the page
  // unsaved; false then, and for a rectangle wholly off its layer, which changed nothing to
  // record.
  bool Backup(int nType, int nLayer, const wchar_t* pLabel, bool bAutomation, unsigned short nKind,
              const unsigned char* pParam, int nParamLength) override;
  // Records a step of nType as Backup does, its data written on a thread of its own, so that a
  // photo-sized step does not hold the caller: the step joins the list at AwaitStep, or, when
  // its data could not be written, the change is taken back there and the user told. The
  // history's own calls make AwaitStep first; nothing may change or free the document meanwhile.
  // fnWritten is called on the writer's thread once it is done. False, as Backup's, when the
  // step ended at once without being recorded; whether it is still being written shows in
  // IsWritingBehind.
  bool BackupBehind(int nType, int nLayer, const wchar_t* pLabel, std::function<void()> fnWritten);
  bool IsWritingBehind() const { return m_Behind.joinable(); }
  // Waits for a step written behind and ends it as above; whether it was recorded (true when
  // none was being written).
  bool AwaitStep();
  // Moves the document to step nIndex, replaying from the nearest whole-document step at or
  // before it, or only the steps after the current one going forward. bSkipCurrent: the
  // current step succeeds at once. A failed step stops the replay: false, the document as the
  // steps before left it, the current step the last one replayed.
  bool Restore(int nIndex, bool bSkipCurrent);
  // Replays one step's data onto the document; it becomes the current step. A type-1 step
  // reads its file again only when it is as it was when the step was recorded: a file that
  // changed or went fails the step, and the user is told, rather than showing another picture.
  bool RestoreStep(int nIndex);
  // The current step again, dropping changes that were not recorded.
  bool RestoreTop();
  // Before the program may write over, move or remove the photo file a first step names (a
  // save, a tag write, a turn, a rename, a delete; CBrenvikDlg::StorePhotoFiles): the copy
  // beside the history that the first edit starts is made now if it has not been, while the
  // file is as recorded, so that undo reaches the photo as opened after the file is replaced.
  // True when no step needs the file.
  bool StorePhotoFile();
  // Waits for the copy the first edit started; whether the step reads a copy of its own.
  bool AwaitPhotoCopy();
  // The path of the photo file the first step names, "" when it holds its own data or reads a
  // copy.
  std::string PhotoFilePath() const;
  // The file beside the history that the first step reads (a link to the photo's file, its
  // copy, or empty while neither could be made), "" when none: it goes with the history file.
  const std::string& KeptPhotoFile() const { return m_strKeptPhoto; }
  // Crash recovery: the path and the list are filled from the status file (AppendStoredStep);
  // the document is rebuilt at the last step.
  bool RetoreLastToDoc(CBVDoc* doc);
  // The path buffer itself (512 characters): crash recovery writes the old file's path in.
  wchar_t* GetTempFileName() { return m_szTempFile; }
  // Releases the heap parameters and empties the list; the current index stays. A step still
  // being written behind is waited for and dropped.
  void Free();
  // For a crash recovery: the document's saved selections as they are, written to a file of
  // this history's unless it holds them so already. The main window calls it before it lists
  // the history. False when they could not be written; the listing then names none.
  bool KeepSavedSelections();
  // The record that ends this history's listing, naming that file; false without saved
  // selections kept.
  bool SavedSelectionsStep(HIS_HEAD* step) const;
  // That file, "" before the first saved selection: it goes with the history file.
  const std::string& SavedSelectionsFile() const { return m_strSavedSelections; }

  // The record as files hold it: no pointer, the label terminated, the length within the
  // block, every padding byte zero.
  static HIS_HEAD StoredRecord(const HIS_HEAD& step);
  // How a record read from a file enters the list.
  void AppendStoredStep(const HIS_HEAD& stored);

  // The step writers, at the writer's position; each returns the bytes written, 0 on failure.
  // BackupLayer with an empty rectangle writes the layer's record, else the rectangle cut to
  // the layer image (nothing left: 0).
  uint64_t BackupAll(CRecordWriter* file);
  uint64_t BackupLayer(CRecordWriter* file, wxSharedPtr<CBVLayer> layer, Rect rect);
  uint64_t BackupProperties(CRecordWriter* file);
  // The step readers. They read into scratch objects and change the document only once the
  // whole record has been read and checked.
  bool RestoreAll(CRecordReader* file);
  bool RestoreLayer(CRecordReader* file, int nLayerID, Rect rect);
  bool RestoreProperties(CRecordReader* file);

  std::vector<HIS_HEAD> m_rgSteps;  // index 0 the oldest
  // The document's canvas generation (CBVDoc::m_nCanvasGeneration) at each step, in this run:
  // moving to a step gives the saved selections their forms for it.
  std::vector<uint64_t> m_rgCanvasGenerations;
  int32_t m_nCurStep = -1;          // the step the document shows; -1 before the first
  wchar_t m_szTempFile[512] = {};
  CBVDoc* m_pDoc = nullptr;         // borrowed
  // Canvas areas covered by the layer steps since the last whole-document step.
  double m_dChangedArea = 0;
  IHistoryPage* m_pHistoryPage = nullptr;  // borrowed; set by the edit page after Create
  // Steps replayed by RestoreStep so far; how far a replay reached back shows in it.
  uint64_t m_nStepsReplayed = 0;
  // Steps recorded so far; whether an operation recorded one shows in it.
  uint64_t m_nStepsRecorded = 0;
  // Where the data must end; tests lower it.
  uint64_t m_nFileLimit = kFileLimit;
  std::string m_strKeptPhoto;  // the file beside the history the first step reads
  bool m_bPhotoKept = false;   // which holds a copy of the photo's file of its own
  std::string m_strSavedSelections;  // KeepSavedSelections' file
  // What that file holds: each saved selection's record, mask, place and canvas; empty when it
  // holds none.
  std::vector<uintptr_t> m_rgKeptSelections;

 private:
  std::future<uint64_t> m_Digest;  // of the photo's bytes, read after the open
  std::future<bool> m_Copy;        // StartPhotoCopy's
  // Why the last step's data could not be written (errno), 0 when nothing failed there.
  int m_nWriteError = 0;
  enum class Recorded { kYes, kNothing, kFailed };
  // A step on its way into the list: its record, and where its data went.
  struct PENDING_STEP {
    HIS_HEAD step;
    std::unique_ptr<uint8_t[]> heapParam;  // owned until the step joins the list
    int nLayer = -1;
    uint64_t offset = 0;
    uint64_t size = 0;  // of the data written, 0 when they could not be
    double changedArea = 0;
    size_t reached = 0;
  };
  // BackupBehind's writer and its step; the writer reads the document and the list and writes
  // only the file and the step.
  std::thread m_Behind;
  PENDING_STEP m_BehindStep;
  Recorded Record(int nType, int nLayer, const wchar_t* pLabel, bool bAutomation, unsigned short nKind,
                  const unsigned char* pParam, int nParamLength);
  // The step's record made ready: a result when the step ended here (it failed, changed
  // nothing, or names the photo file and is in the list), none when its data are to be written.
  std::optional<Recorded> BeginStep(int nType, int nLayer, const wchar_t* pLabel, bool bAutomation,
                                    unsigned short nKind, const unsigned char* pParam, int nParamLength,
                                    PENDING_STEP& pending);
  // Writes the step's data after the newest, or at the file's start past its end; any thread.
  void WriteData(PENDING_STEP& pending);
  // The step joins the list, or what its failed write took is given back.
  Recorded EndStep(PENDING_STEP& pending);
  // A writer behind is waited for and its step dropped: the list or the document goes.
  void JoinWriter();
  // Puts a whole step at the list's end, the current one now: the redo tail and the reached
  // oldest steps go first.
  void AppendStep(HIS_HEAD& step, std::unique_ptr<uint8_t[]> heapParam, uint64_t offset, uint64_t size,
                  double changedArea, size_t reached);
  // Writes step's data at offset (its type set, its layer id and rectangle, read from it and cut
  // to the layer, filled in); the size, 0 on failure. reached grows to the count of oldest steps whose data the write touched.
  uint64_t WriteStep(FILE* file, uint64_t offset, int nLayer, HIS_HEAD& step, double& changedArea,
                     size_t& reached);
  // A photo file step just recorded: a file beside the history for it, the photo's second link
  // where the file system allows one, and the digest of its bytes read meanwhile.
  void SetAsidePhoto();
  // After the first edit: the photo copied into that file on a thread of its own, unless it is.
  void StartPhotoCopy();
  // Whether the document is exactly its photo file's picture as just read; then step names the
  // file and the photo's layer.
  bool NamePhotoFile(HIS_HEAD& step) const;
  // The document of a type-1 step read into read, or false when the file is not as recorded.
  static bool ReadPhotoFile(const HIS_HEAD& step, CBVDoc* read);
  // The saved selections of the file a type-40 record names into the document; none when it
  // cannot be read.
  void ReadSavedSelections(const HIS_HEAD& step);
  // Puts a document read from a step in the place of the document's layers, canvas and name.
  void TakeDocument(CBVDoc& read);
  // The end of the newest data, where the next step's go.
  uint64_t WriteHead() const;
  // How many of the oldest steps have data within the bytes [offset, offset + size).
  size_t StepsOverlapping(uint64_t offset, uint64_t size) const;
  // The document back at the current step, the page told when it cannot be, and the message.
  void TakeBackUnrecordedChange();
  // Removes the steps after the current one, releasing their heap parameters.
  void DropRedoTail();
  // Removes the count oldest steps and any that would then lead the list without standing alone.
  void DropOldestSteps(size_t count);
};
