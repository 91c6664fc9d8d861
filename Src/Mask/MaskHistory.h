#pragma once
// Undo and redo of one masking job. Every step goes to one private temporary file, but for the
// full steps a run appends on another thread, which go to a side file of the same layout; the
// list in memory says where each step's data lies. Undo and redo rebuild a step by replaying the
// file: the working image from the nearest full, whole-image or source step, the channels from
// the nearest full or source step. The working image is kept at its full 16 bits, colour and
// alpha, so an undo brings back exactly what was there. User-interface thread only; takes no
// lock.
//
// The file (private, machine byte order, no header; each step at its record's offset):
//   image block: int32 x, y, width, height of the stored rectangle; then, when it is the whole
//     image, the payload codec's 16-bit image record of the image; else its pixels in bands
//     of whole rows from the top, each band a uint32 length and a zlib stream of the band's
//     raw CPixel16 samples as eight byte planes (byte k of every pixel in plane k)
//   channel block: uint16 first channel, uint16 count; then the channels as the payload
//     codec's channel records (an empty channel is four zero bytes)
//   kind 0 full: a channel block of every channel, then an image block of the whole image
//   kind 1 image rectangle: an image block of the rectangle clipped to the image
//   kind 2 whole image: an image block of the whole image
//   kind 3 channel: a channel block of one channel or of every channel
//   kind 4 source: a channel block of every channel, then the head of an image block of the
//     whole image without its pixels: they are the document's untouched source (m_OrgImage),
//     which stays in memory for the whole job, so the page opens without compressing them
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Rect.h"

class CChannel8;
class CMaskDoc;
class CTarnholtImage16;
class CMaskPage;
class CRecordReader;
class CRecordWriter;
struct MASK_REPLAY;

class CMaskHistory {
 public:
  // One recorded step, in memory only.
  struct INDEX {
    uint8_t nType = 0;     // stored kind: 0 full, 1 image rectangle, 2 whole image, 3 channel, 4 source
    uint32_t nValue = 0;   // the caller's value; of a channel step the channel, all at or above the count
    uint64_t nOffset = 0;  // of the step's data in the file; 64-bit so a long job passes 4 GiB
    uint64_t nSize = 0;    // bytes the step wrote
    bool bModified = false;  // the document's modified flag at this step
    bool bSide = false;      // the step lies in the side file (TakeAppended), not the history's
  };

  CMaskHistory() = default;
  CMaskHistory(const CMaskHistory&) = delete;
  CMaskHistory& operator=(const CMaskHistory&) = delete;

  // A fresh temporary file (prefix "mhis") for doc's steps, an empty list. False when no file
  // could be made.
  bool Create(CMaskDoc* doc);
  // Records the document as it is now. kind: 255 restart (empties the list, a full step at
  // the start of a fresh file), 254 start (a restart whose working image is still the
  // untouched source's copy, as the job begins: a source step, whose replay copies the source
  // back), 0 full, 1 the image inside *rect (an empty rect: the whole image), 2 the whole
  // image, 3 channel value (every channel when value is at or above the count). The label is
  // the caller's display text; it is not stored. Frequent partial steps are promoted to
  // whole-image or full steps so that a replay stays short. False, with the list, the
  // counters, the current step and the file's content unchanged, when the file cannot be
  // written, for a channel step on a document without channels, for a start whose source has
  // not the working image's size and for an unknown kind.
  bool Backup(int kind, const wchar_t* label, unsigned int value, const Rect* rect);
  // Records the channels as they are now in place of the current step, which keeps its place
  // and its kind: a full step is written afresh, a channel step then holds every channel (its
  // value says so). The steps after it replay on top of it. For a change that completes the
  // step, such as a result that arrives after it was recorded. False, with the history
  // unchanged, for the first step (it stands for the job's start), for a step of the image
  // alone, on a document without channels and when the file cannot be written. block, when
  // given, is the step's channels as EncodeChannels wrote them from channels equal to the
  // document's; a channel step stores it as it is (one that is not of every channel is passed
  // over, the channels then written from the document).
  bool Amend(const std::vector<uint8_t>* block = nullptr);
  // The channel block of a step that holds every one of these channels, on any thread; false,
  // the block empty, when it cannot be made.
  static bool EncodeChannels(const std::vector<const CChannel8*>& channels, std::vector<uint8_t>* block);
  // A restart's full step written on another thread, for a run whose end records one: the
  // file it goes to (made on first use; null when none can be made), which nothing else writes
  // until TakeRestart.
  const wchar_t* RestartFile();
  // Writes a full step afresh into the file at path, on any thread: the channel block of every
  // channel (EncodeChannels), then this image. Its size, 0 on failure.
  static uint64_t WriteRestartFile(const wchar_t* path, const std::vector<uint8_t>& channels,
                                   const CTarnholtImage16& image);
  // Records the step WriteRestartFile wrote into RestartFile, from channels and an image equal
  // to the document's, as Backup(255) records its own. size 0 (the step not written, or not
  // wanted) records nothing and gives the file's space back: false.
  bool TakeRestart(uint64_t size, unsigned int value);
  // A full step appended on another thread, for a run whose end adds one: the file it goes to
  // (made on first use; null when none can be made), which only that run writes while it runs.
  // A restart empties it: it comes at a run's end or before the first, never during one.
  const wchar_t* SideFile();
  // Appends a full step at the end of the file at path, on any thread: the channel block of
  // every channel (EncodeChannels), then this image. Its size, 0 on failure (the file then as
  // it was); *pOffset is where it begins.
  static uint64_t AppendFullStep(const wchar_t* path, const std::vector<uint8_t>& channels,
                                 const CTarnholtImage16& image, uint64_t* pOffset);
  // Records the step AppendFullStep wrote into SideFile at offset, from channels and an image
  // equal to the document's, as Backup(0) records its own. size 0 (the step not written)
  // records nothing: false.
  bool TakeAppended(uint64_t offset, uint64_t size, unsigned int value);
  // A step AppendFullStep wrote at offset that is not wanted: the side file gives its space
  // back, once the run that wrote it has ended.
  void DropAppended(uint64_t offset);
  // Makes step n current by replay. False, with the document and m_nCurStep unchanged, when n
  // is out of range or a step cannot be read back.
  bool GotoStep(int n);
  // One step back or forward when possible; on success the document is marked changed and the
  // tool panel refreshed.
  void Undo();
  void Redo();
  bool CanUndo() const { return m_nCurStep > 0; }
  bool CanRedo() const { return m_nCurStep < GetTotalStep() - 1; }
  int GetTotalStep() const { return int(m_rgIndex.size()); }

  // Test hook: the history's writes fail once this many more bytes have been written
  // (negative: never, the default).
  static void FailWriteAfterBytesForTest(int64_t bytes);
  // Test hook: raw bytes per band of a rectangle's pixel rows, so that small rectangles span
  // many bands (0: the default). Files written with one band size read back only with the same.
  static void SetBandBytesForTest(uint64_t bytes);

  CMaskPage* m_pPage = nullptr;  // set by the page after Create; its panels are refreshed
  CMaskDoc* m_pDoc = nullptr;
  std::vector<INDEX> m_rgIndex;  // oldest first
  int m_nCurStep = -1;
  wchar_t m_szFileName[1024] = {};
  wchar_t m_szSpareName[1024] = {};  // the file a restart writes, empty until the first
  wchar_t m_szSideName[1024] = {};   // the file of steps appended elsewhere, empty until the first
  int m_nPartialSteps = 0;  // image-rectangle and channel steps since the last full or whole-image step
  int m_nImageSteps = 0;    // whole-image steps since the last full step

 private:
  // Writers at the file's position; each returns the bytes written, 0 on failure. BackupAll
  // writes the image's pixels unless the step stands for the untouched source.
  uint64_t BackupAll(CRecordWriter* file, bool withPixels);
  uint64_t BackupImage(Rect rect, CRecordWriter* file);
  uint64_t BackupMask(unsigned int index, CRecordWriter* file);
  // After a restart's step was written into the spare file (written) or not: the spare file
  // becomes the history's, and the one left over is emptied. Returns written.
  bool SwapInSpare(bool written);
  // The bookkeeping of a step written at offset: Backup's kind, the stored type.
  void Record(int kind, uint8_t type, unsigned int value, uint64_t offset, uint64_t size);
  // A step of this stored kind into file (block, when given: its data as it is); its size, 0
  // on failure.
  uint64_t WriteStep(FILE* file, uint8_t type, unsigned int value, const Rect* rect, const std::vector<uint8_t>* block);
  // A step of this stored kind at the end of the history's file: its offset and size. False,
  // with the file as it was, on failure.
  bool AppendStep(uint8_t type, unsigned int value, const Rect* rect, uint64_t* offset, uint64_t* size,
                  const std::vector<uint8_t>* block);
  // Readers at the file's position into the replay's state.
  // whole: the step gives the image its size and every pixel; fromSource: the pixels are the
  // untouched source's (a source step's).
  bool RecoverAll(CRecordReader* file, MASK_REPLAY* replay, bool withImage, bool fromSource);
  bool RecoverImage(CRecordReader* file, MASK_REPLAY* replay, bool whole, bool fromSource);
  bool RecoverMask(CRecordReader* file, MASK_REPLAY* replay);
  // Applies step i to the replay: its image part, its channel part, or both.
  bool RecoverStep(FILE* file, int i, MASK_REPLAY* replay, bool image, bool channels);
  // The counters as they stand at step n.
  void CountSteps(int n);
  void UpdateToolPanel();
};
