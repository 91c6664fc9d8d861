// The history's way back: after a crash, from the records the status file kept, and to a photo
// as it opened, from the photo's own file, which it keeps through changes to the file and kills
// of the program.
#include "BVHistory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BVDoc.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "SimpleTransform.h"
#include "StatusFile.h"
#include "StoredFormat.h"
#include "WideString.h"
#include "support/HistoryTest.h"

namespace {
namespace fs = std::filesystem;

// ---- Crash recovery.

// A live history's records as the status file holds them.
std::vector<uint8_t> StatusBytes(const CBVHistory& history) {
  std::vector<uint8_t> bytes;
  for (const HIS_HEAD& step : history.m_rgSteps) {
    const HIS_HEAD stored = CBVHistory::StoredRecord(step);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&stored);
    bytes.insert(bytes.end(), p, p + sizeof(stored));
  }
  return bytes;
}

void LoadStatusBytes(CBVHistory& history, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + sizeof(HIS_HEAD) <= bytes.size(); at += sizeof(HIS_HEAD)) {
    HIS_HEAD step;
    std::memcpy(&step, bytes.data() + at, sizeof(step));
    history.AppendStoredStep(step);
  }
}

TEST_F(HistoryTest, CrashRecoveryRebuildsTheLastStepFromStoredRecords) {
  CBVDoc doc;
  CBVHistory live;
  std::vector<DocSnapshot> states;
  ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));
  ASSERT_NE(live.m_rgSteps[3].pParam, nullptr);
  ASSERT_TRUE(live.Restore(1, true));  // whatever step is current, recovery goes to the last

  std::vector<uint8_t> bytes = StatusBytes(live);
  ASSERT_EQ(bytes.size(), 4 * sizeof(HIS_HEAD));
  for (size_t at = 0; at < bytes.size(); at += sizeof(HIS_HEAD)) {
    for (size_t i = 1176; i < 1184; ++i) EXPECT_EQ(bytes[at + i], 0) << at;  // the pointer
    for (size_t i : {138, 139, 145}) EXPECT_EQ(bytes[at + i], 0) << at;      // the padding
  }
  // A damaged file's pointer and unterminated label.
  std::memset(bytes.data() + 3 * sizeof(HIS_HEAD) + 1176, 0xAB, 8);
  for (size_t i = 0; i < 32; ++i) std::memcpy(bytes.data() + i * 4, L"x", 4);

  CBVHistory rebuilt;
  ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, live.GetTempFileName()));
  LoadStatusBytes(rebuilt, bytes);
  EXPECT_EQ(rebuilt.m_rgSteps[3].pParam, nullptr);
  EXPECT_EQ(std::wcslen(rebuilt.m_rgSteps[0].szLabel), 31u);
  CBVDoc recovered;
  ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
  EXPECT_EQ(rebuilt.m_nCurStep, 3);
  EXPECT_EQ(Snapshot(recovered), states[3]);
}

// After undos the status file lists the current step and those it stands on, so that a crash
// brings the document back as it was shown, pixel for pixel.
TEST_F(HistoryTest, TheStatusFileRebuildsTheCurrentStepAfterUndo) {
  CBVDoc doc;
  CBVHistory live;
  std::vector<DocSnapshot> states;
  ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));
  const std::string folder = PrivateTempFolder();
  const std::string path = folder + "/" + kStatusFileName;
  for (int current : {3, 2, 1, 0}) {
    SCOPED_TRACE(current);
    ASSERT_TRUE(live.Restore(current, true));
    ASSERT_TRUE(WriteStatusFile(path, {&live}));
    FilePtr file = OpenExistingFile(path, false);
    const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), folder);
    ASSERT_EQ(documents.size(), 1u);
    CBVHistory rebuilt;
    ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
    for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
    CBVDoc recovered;
    ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
    EXPECT_EQ(Snapshot(recovered), states[size_t(current)]);
  }
}

// The saved selections come back with a recovered document as the listed step has them: after
// a turn, or after the turn was undone, or after one was stored with no step of its own.
TEST_F(HistoryTest, ARecoveredDocumentHasItsSavedSelectionsAsAtTheListedStep) {
  const std::string folder = PrivateTempFolder();
  const std::string path = folder + "/" + kStatusFileName;
  struct SAVED {
    std::wstring name;
    Point offset;
    Size canvas;
    std::vector<uint8_t> mask;
    bool operator==(const SAVED&) const = default;
  };
  const auto savedOf = [](const CBVDoc& doc) {
    std::vector<SAVED> all;
    for (const wxSharedPtr<SEL_MASK>& s : doc.m_rgpSelMasks) {
      all.push_back({s->m_szName, s->m_ptOffset, s->m_sizeCanvas,
                     std::vector<uint8_t>(s->m_Mask.m_pBuffer, s->m_Mask.m_pBuffer + s->m_Mask.m_nTotalPixel)});
    }
    return all;
  };
  const auto store = [](CBVDoc& doc, const wchar_t* name, Rect at) {
    wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
    ASSERT_TRUE(saved->m_Mask.Create(uint32_t(at.width), uint32_t(at.height)));
    for (uint32_t i = 0; i < saved->m_Mask.m_nTotalPixel; ++i) saved->m_Mask.m_pBuffer[i] = uint8_t(i * 37 + 1);
    saved->m_ptOffset = Point(at.x, at.y);
    saved->m_sizeCanvas = doc.m_sizeCavas;
    std::wcscpy(saved->m_szName, name);
    doc.m_rgpSelMasks.push_back(saved);
    doc.SavedSelectionStored(*saved);
  };
  const auto recovered = [&](CBVHistory& live) {
    EXPECT_TRUE(live.KeepSavedSelections());
    EXPECT_TRUE(WriteStatusFile(path, {&live}));
    FilePtr file = OpenExistingFile(path, false);
    const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), folder);
    EXPECT_EQ(documents.size(), 1u);
    CBVHistory rebuilt;
    std::copy(documents[0].strHistoryFile.begin(), documents[0].strHistoryFile.end(), rebuilt.GetTempFileName());
    for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
    auto doc = std::make_unique<CBVDoc>();
    EXPECT_TRUE(rebuilt.RetoreLastToDoc(doc.get()));
    return doc;
  };
  CBVDoc doc;
  CBVHistory live;
  ASSERT_NO_FATAL_FAILURE(Open(doc, live));
  ASSERT_NO_FATAL_FAILURE(store(doc, L"wheel", Rect(2, 3, 5, 4)));
  const std::vector<SAVED> opened = savedOf(doc);
  EXPECT_EQ(savedOf(*recovered(live)), opened);
  ASSERT_TRUE(CSimpleTransform().RotateRight(&doc));
  ASSERT_TRUE(live.Backup(255, -1, L"turn", false, 0, nullptr, 0));
  const std::vector<SAVED> turned = savedOf(doc);
  ASSERT_NE(turned, opened);
  ASSERT_NO_FATAL_FAILURE(store(doc, L"spoke", Rect(1, 1, 3, 3)));
  const std::vector<SAVED> two = savedOf(doc);
  const std::unique_ptr<CBVDoc> afterTurn = recovered(live);
  EXPECT_EQ(savedOf(*afterTurn), two);
  EXPECT_EQ(afterTurn->m_sizeCavas, doc.m_sizeCavas);
  ASSERT_TRUE(live.Restore(0, true));
  const std::unique_ptr<CBVDoc> undone = recovered(live);
  EXPECT_EQ(savedOf(*undone), savedOf(doc));
  EXPECT_EQ(savedOf(*undone)[0], opened[0]);
  // None left: the listing names no file of them, and the recovery brings none.
  doc.m_rgpSelMasks.clear();
  EXPECT_TRUE(recovered(live)->m_rgpSelMasks.empty());
  fs::remove(live.SavedSelectionsFile());
}

// Records and data as a damaged status file or temporary file may hold them. Each row damages
// one step of a four-step history (255, 12, 13, 32); recovery must stop there, the document
// holding what the steps before it applied.
TEST_F(HistoryTest, DamagedRecordsAndDataStopRecoveryCleanly) {
  using DAMAGE = std::function<void(HIS_HEAD&, const std::string& path)>;
  auto data = [](uint32_t at, std::vector<uint8_t> bytes) -> DAMAGE {
    return [at, bytes](HIS_HEAD& s, const std::string& path) { Overwrite(path, s.nOffset + at, bytes.data(), bytes.size()); };
  };
  auto rect = [](Rect r) -> DAMAGE {
    return [r](HIS_HEAD& s, const std::string&) { std::memcpy(s.byParam, &r, sizeof(r)); };
  };
  struct CASE {
    const char* name;
    int nStep;
    DAMAGE damage;
  } cases[] = {
      {"offset past the end", 3, [](HIS_HEAD& s, const std::string&) { s.nOffset += 1 << 20; }},
      {"size past the end", 3, [](HIS_HEAD& s, const std::string&) { s.nSize = 0xFFFFFFF0u; }},
      {"offset and size wrapping", 3, [](HIS_HEAD& s, const std::string&) { s.nOffset = 0xFFFFFFFFu; }},
      {"unknown type", 3, [](HIS_HEAD& s, const std::string&) { s.nType = 77; }},
      {"properties: layer count", 3, data(0, {9, 0})},
      {"properties: current layer", 3, data(2, {3, 0})},
      {"properties: the last head's mark", 3, data(4 + 2 * 144, {5})},
      {"properties: cut short", 3, [](HIS_HEAD& s, const std::string&) { s.nSize = 4 + 2 * 144 + 20; }},
      {"rectangle outside its layer", 2, rect(Rect(1000, 0, 3, 4))},
      {"rectangle partly outside", 2, rect(Rect(22, 5, 3, 4))},
      {"rectangle of huge values", 2, rect(Rect(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF))},
      {"rectangle of another size than its pixels", 2, rect(Rect(5, 5, 2, 4))},
      {"empty rectangle", 2, rect(Rect(5, 5, 0, 4))},
      {"rectangle pixels of a huge size", 2, data(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"rectangle pixels cut short", 2, [](HIS_HEAD& s, const std::string&) { s.nSize /= 2; }},
      {"layer step of an unknown layer", 1, [](HIS_HEAD& s, const std::string&) { s.nLayerID = 123456; }},
      {"layer step cut short", 1, [](HIS_HEAD& s, const std::string&) { s.nSize -= 5; }},
      {"layer step's pixels of a huge size", 1, data(144, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"whole document: bad version", 0, data(1, {99})},
      {"whole document: huge layer count", 0, data(2, {255})},
      {"whole document: cut short", 0, [](HIS_HEAD& s, const std::string&) { s.nSize = 10; }},
      {"first step not a whole document", 0, [](HIS_HEAD& s, const std::string&) { s.nType = 12; }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    CBVHistory live;
    std::vector<DocSnapshot> states;
    ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));

    c.damage(live.m_rgSteps[size_t(c.nStep)], Path(live));
    CBVHistory rebuilt;
    ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, live.GetTempFileName()));
    LoadStatusBytes(rebuilt, StatusBytes(live));
    CBVDoc recovered;
    EXPECT_FALSE(rebuilt.RetoreLastToDoc(&recovered));
    EXPECT_EQ(rebuilt.m_nCurStep, c.nStep - 1);
    if (c.nStep > 0) {
      EXPECT_EQ(Snapshot(recovered), states[size_t(c.nStep - 1)]);
    } else {
      EXPECT_EQ(recovered.GetLayerCount(), 0);
    }
  }
}
// ---- A photo's first step: its own file.

// The formats the open reads differently: a JPEG decoded in bands with its chroma smoothed, a
// 16-bit PNG read straight into the layer, an 8-bit TIFF made opaque.
struct PHOTO_FORMAT {
  const char* name;
  int type, bits;
};
constexpr PHOTO_FORMAT kPhotoFormats[] = {
    {"photo.jpg", IMAGE_TYPE_JPEG, 8}, {"photo16.png", IMAGE_TYPE_PNG, 16}, {"photo.tif", IMAGE_TYPE_TIFF, 8}};

// A 640 x 400 photo of gradients and grain, shade moving its values, written as the format says.
std::wstring WritePhoto(const std::string& folder, const PHOTO_FORMAT& format, int shade = 0) {
  CTarnholtImage16 image;
  EXPECT_TRUE(image.Create(640, 400));
  uint32_t state = 99;
  for (uint32_t y = 0; y < 400; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      state = state * 1664525u + 1013904223u;
      *image.GetBuffer(x, y) = CPixel16(uint16_t(x * 90 + (state >> 22) + shade), uint16_t(y * 140 + (state >> 23)),
                                        uint16_t((x + y) * 50), 65535);
    }
  }
  STORED_FORMAT stored;
  stored.bits = format.bits;
  stored.quality = 92;
  const std::wstring path = Utf8ToWide(folder + "/" + format.name);
  EXPECT_TRUE(WriteStoredFormat(path.c_str(), format.type, stored, &image));
  return path;
}

// The photo's file opened as a document, its first step recorded as the edit page does.
void OpenPhoto(const std::wstring& path, CBVDoc& doc, CBVHistory& history) {
  ASSERT_TRUE(doc.LoadFromFlatFile(path.c_str()));
  ASSERT_TRUE(history.Create(&doc));
  ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0));
}

// The first step writes nothing; undo brings back the opened photo exactly, in the layer object
// the view holds, with its id, which later layer steps find it by; redo the edits after it.
TEST_F(HistoryTest, APhotoJustOpenedIsItsFileAndUndoReadsItBackExactly) {
  for (const PHOTO_FORMAT& format : kPhotoFormats) {
    SCOPED_TRACE(format.name);
    const std::wstring path = WritePhoto(m_root, format);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
    const DocSnapshot opened = Snapshot(doc);
    ASSERT_EQ(history.m_rgSteps.size(), 1u);
    EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
    EXPECT_EQ(fs::file_size(Path(history)), 0u);
    const CBVLayer* const held = doc.GetLayer(0).get();

    // A rectangle step stands on the file step; a new layer makes a whole-document one.
    const Rect painted(100, 50, 30, 20);
    Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(77, 255));
    ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 16, AsParam(painted), 0));
    const DocSnapshot paintedState = Snapshot(doc);
    AddLayer(doc, 640, 400, FixedPoint(900, 100));
    ASSERT_TRUE(history.Backup(255, -1, L"layer", false, 0, nullptr, 0));
    const DocSnapshot layered = Snapshot(doc);

    ASSERT_TRUE(history.Restore(0, true));
    EXPECT_EQ(Snapshot(doc), opened);
    EXPECT_EQ(doc.GetLayer(0).get(), held);
    ASSERT_TRUE(history.Restore(1, true));
    EXPECT_EQ(Snapshot(doc), paintedState);
    ASSERT_TRUE(history.Restore(2, true));
    EXPECT_EQ(Snapshot(doc), layered);
    // Back from the last step: the rectangle step replays on the file again.
    ASSERT_TRUE(history.Restore(1, true));
    EXPECT_EQ(Snapshot(doc), paintedState);
  }
}

// Only a document that is exactly its file's picture as read is recorded as the file; every
// other gets a whole-document step, which gives back what it was.
TEST_F(HistoryTest, ADocumentThatIsNotItsFilesPictureGetsAWholeDocumentStep) {
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  struct CASE {
    const char* name;
    std::function<void(CBVDoc&, const std::wstring& path)> change;
  } cases[] = {
      {"changed", [](CBVDoc& doc, const std::wstring&) { doc.SetContentChangedFlag(); }},
      {"a second layer", [](CBVDoc& doc, const std::wstring&) { AddLayer(doc, 640, 400, FixedPoint(5, 255)); }},
      {"the file written again since it was read",
       [this, &jpeg](CBVDoc&, const std::wstring&) { WritePhoto(m_root, jpeg, 3000); }},
      {"the file gone", [](CBVDoc&, const std::wstring& path) { fs::remove(WideToUtf8(path)); }},
      {"no file", [](CBVDoc& doc, const std::wstring&) { doc.m_FileStamp = FILE_STAMP(); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WritePhoto(m_root, jpeg);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_TRUE(doc.LoadFromFlatFile(path.c_str()));
    c.change(doc, path);
    const DocSnapshot recorded = Snapshot(doc);
    ASSERT_TRUE(history.Create(&doc));
    ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0));
    EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kDocument);
    Fill(doc.GetLayer(0)->m_Bmp, Rect(0, 0, 10, 10), FixedPoint(1, 255));
    ASSERT_TRUE(history.Backup(255, 0, L"paint", false, 0, nullptr, 0));
    ASSERT_TRUE(history.Restore(0, true));
    EXPECT_EQ(Snapshot(doc), recorded);
  }
  // Past the first step the file is never asked for.
  const std::wstring path = WritePhoto(m_root, jpeg);
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
  ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"again", false, 0, nullptr, 0));
  EXPECT_EQ(history.m_rgSteps[1].nType, HIS_HEAD::kDocument);
}

// What another program may do to a photo's file, and where the photo lies: beside the private
// folder, where the history keeps a second link to it, or on another file system (/dev/shm),
// where it keeps only the copy the first edit makes.
struct PHOTO_CHANGE {
  const char* name;
  std::function<void(const std::string& path)> change;
};
void HistoryWriteInPlace(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
const PHOTO_CHANGE kPhotoChanges[] = {
    {"touched",
     [](const std::string& path) {
       const struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
       std::this_thread::sleep_for(std::chrono::milliseconds(10));
       ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
     }},
    {"the same bytes written again in place",
     [](const std::string& path) {
       const std::string bytes = ReadAll(path);
       std::this_thread::sleep_for(std::chrono::milliseconds(10));
       HistoryWriteInPlace(path, bytes);
     }},
    {"other bytes written in place", [](const std::string& path) { HistoryWriteInPlace(path, ReadAll(path) + "more"); }},
    {"replaced by another file",
     [](const std::string& path) {
       HistoryWriteInPlace(path + ".new", "not the photo");
       fs::rename(path + ".new", path);
     }},
    {"removed", [](const std::string& path) { fs::remove(path); }},
    {"replaced by a folder",
     [](const std::string& path) {
       fs::remove(path);
       fs::create_directory(path);
     }},
};

// The file beside the history that a listed photo file step reads: after the size, the time and
// the digest, up to the zero before the photo's own path.
std::string HistoryAsidePath(const HIS_HEAD& step) {
  constexpr size_t kHead = 24;
  if (step.nType != HIS_HEAD::kPhotoFile || step.nParamLength <= int32_t(kHead)) return std::string();
  const std::string named(reinterpret_cast<const char*>(step.byParam) + kHead, size_t(step.nParamLength) - kHead);
  const size_t zero = named.find('\0');
  return zero == std::string::npos ? std::string() : named.substr(0, zero);
}

// The folders a photo is tried in: the test's own, and one on another file system when the
// machine has one.
std::vector<std::string> HistoryPhotoFolders(const std::string& root) {
  std::vector<std::string> folders = {root};
  struct stat here, shm;
  if (stat(root.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
    folders.push_back("/dev/shm/velmora-history-" + std::to_string(getpid()));
    fs::create_directories(folders.back());
  }
  return folders;
}

// Whatever another program does to the photo's file after the first edit, undo reaches the
// photo as opened, from the copy beside the history. Before the first edit only a touch is
// accepted, the bytes being the same; a file written in the meantime gives no picture, and
// the user is told, the document staying as it was shown.
TEST_F(HistoryTest, AChangeToThePhotoFileBehindTheProgramsBackStillUndoesToTheOpenedPhoto) {
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    boxes.push_back(text);
    return 0;
  };
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  for (const std::string& folder : HistoryPhotoFolders(m_root)) {
    for (const bool beforeTheEdit : {false, true}) {
      for (const PHOTO_CHANGE& c : kPhotoChanges) {
        SCOPED_TRACE(folder + ", " + c.name + (beforeTheEdit ? ", before the first edit" : ""));
        boxes.clear();
        fs::remove_all(folder + "/" + jpeg.name);
        const std::wstring path = WritePhoto(folder, jpeg);
        CBVDoc doc;
        CBVHistory history;
        ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
        const DocSnapshot opened = Snapshot(doc);
        // The digest of the photo's bytes, read after the open, is taken in by the first edit.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (beforeTheEdit) c.change(WideToUtf8(path));
        Fill(doc.GetLayer(0)->m_Bmp, Rect(0, 0, 640, 400), FixedPoint(1234, 255));
        ASSERT_TRUE(history.Backup(255, 0, L"paint", false, 0, nullptr, 0));
        const bool copied = history.AwaitPhotoCopy();
        // Before the edit a photo's bytes are found by their digest, or a removed or replaced
        // one in its second link.
        const std::string name = c.name;
        const bool kept = !beforeTheEdit || name == "touched" || name == "the same bytes written again in place" ||
                          (folder == m_root && name != "other bytes written in place");
        EXPECT_EQ(copied, kept);
        if (!beforeTheEdit) c.change(WideToUtf8(path));
        const DocSnapshot shown = Snapshot(doc);
        EXPECT_EQ(history.Restore(0, true), kept);
        if (kept) {
          EXPECT_EQ(Snapshot(doc), opened);
          EXPECT_TRUE(boxes.empty());
          continue;
        }
        EXPECT_EQ(Snapshot(doc), shown);
        EXPECT_EQ(history.m_nCurStep, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::wstring(Str(L"hisphotochanged")));
      }
    }
    if (folder != m_root) fs::remove_all(folder);
  }
  RenderWindowHooks().MessageBox = nullptr;
}

// Before a save may replace the photo's file the first step's copy is made, if it has not been,
// while the file is as recorded: undo brings the opened photo back, under its own names, also
// after a crash. A file written since the open, or a copy that fails, leaves no copy, and the
// step still names the photo's file.
TEST_F(HistoryTest, BeforeASaveThePhotoFileStepKeepsACopyOfTheFile) {
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  struct CASE {
    const char* name;
    bool kept;
    std::function<void(const std::wstring& path)> before;  // the first edit
  };
  const CASE cases[] = {
      {"as recorded", true, [](const std::wstring&) {}},
      {"written in place since the open", false,
       [](const std::wstring& path) { HistoryWriteInPlace(WideToUtf8(path), "not the photo"); }},
      {"the copy fails", false, [](const std::wstring&) { CSafeFileWriter::FailAfterBytesForTest(0); }},
  };
  for (const bool edited : {true, false}) {
    for (const CASE& c : cases) {
      // The edit's own step goes through the writer that fails.
      if (edited && std::string(c.name) == "the copy fails") continue;
      SCOPED_TRACE(std::string(c.name) + (edited ? "" : ", no edit yet"));
      const std::wstring path = WritePhoto(m_root, jpeg);
      CBVDoc doc;
      CBVHistory history;
      ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
      const DocSnapshot opened = Snapshot(doc);
      c.before(path);
      const Rect painted(10, 10, 40, 30);
      if (edited) {
        Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(42, 255));
        ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 0, AsParam(painted), 0));
      }
      const DocSnapshot paintedState = Snapshot(doc);
      // The copy the edit started is over.
      EXPECT_EQ(history.AwaitPhotoCopy(), edited && c.kept);
      const auto files = std::distance(fs::directory_iterator(RunTempFolder()), fs::directory_iterator());
      EXPECT_EQ(history.StorePhotoFile(), c.kept);
      CSafeFileWriter::FailAfterBytesForTest(-1);
      EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
      EXPECT_EQ(std::distance(fs::directory_iterator(RunTempFolder()), fs::directory_iterator()), files);
      if (!c.kept) {
        EXPECT_EQ(history.PhotoFilePath(), WideToUtf8(path));
        continue;
      }
      EXPECT_EQ(history.PhotoFilePath(), "");
      struct stat kept;
      ASSERT_EQ(stat(history.KeptPhotoFile().c_str(), &kept), 0);
      EXPECT_EQ(kept.st_nlink, 1u);
      // Nothing left to keep; the save writes the file over.
      EXPECT_TRUE(history.StorePhotoFile());
      WritePhoto(m_root, jpeg, 3000);
      if (edited) {
        ASSERT_TRUE(history.Restore(0, true));
        EXPECT_EQ(Snapshot(doc), opened);
        ASSERT_TRUE(history.Restore(1, true));
      }
      EXPECT_EQ(Snapshot(doc), paintedState);
      CBVHistory rebuilt;
      ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, history.GetTempFileName()));
      LoadStatusBytes(rebuilt, StatusBytes(history));
      CBVDoc recovered;
      ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
      EXPECT_EQ(Snapshot(recovered), paintedState);
      fs::remove(history.KeptPhotoFile());
    }
  }
}

// The program killed right after a photo opened, or after its first edit, the status file as
// it was listed then, and the photo's file changed by another program before the next start:
// the recovery reads the photo from beside the history and the edit on top of it. Right after
// the open, with nothing of the user's to lose, only a link to the photo's file is there: a
// file written in place gives no picture, and says so. The writer is a child process, so that
// the kill comes as a crash would.
TEST_F(HistoryTest, AKillAfterTheFirstEditRecoversThePhotoWhateverBecameOfItsFile) {
#if defined(__SANITIZE_THREAD__)
  // The writer's history starts threads, which ThreadSanitizer refuses in a child forked from
  // a process with threads; the tests above run those threads under it.
  GTEST_SKIP() << "threads in a forked child";
#endif
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    boxes.push_back(text);
    return 0;
  };
  const std::string status = PrivateTempFolder() + "/" + kStatusFileName;
  const Rect painted(200, 100, 50, 40);
  const auto edit = [&](CBVDoc& doc, int type) {
    Fill(doc.GetLayer(0)->m_Bmp, type == 13 ? painted : Rect(0, 0, 640, 400), FixedPoint(321, 255));
  };
  std::vector<PHOTO_CHANGE> changes = {{"unchanged", [](const std::string&) {}}};
  changes.insert(changes.end(), std::begin(kPhotoChanges), std::end(kPhotoChanges));
  for (const std::string& folder : HistoryPhotoFolders(m_root)) {
    for (const int type : {0, 13, 255}) {
      for (const PHOTO_CHANGE& c : changes) {
        SCOPED_TRACE(folder + ", edit " + std::to_string(type) + ", " + c.name);
        boxes.clear();
        fs::remove(status);
        fs::remove_all(folder + "/" + kPhotoFormats[0].name);
        const std::wstring path = WritePhoto(folder, kPhotoFormats[0]);
        CBVDoc opened;
        ASSERT_TRUE(opened.LoadFromFlatFile(path.c_str()));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          CBVHistory history;
          // The main window lists the history once the photo is open, and after every step.
          EditPageChangedHook() = [&] { WriteStatusFile(status, {&history}); };
          if (!history.Create(&opened) || !history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0) ||
              !WriteStatusFile(status, {&history})) {
            _exit(1);
          }
          if (type != 0) {
            // The digest of the photo read after the open is listed with the edit.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            edit(opened, type);
            if (!history.Backup(type, 0, L"edit", false, 0, AsParam(painted), 0)) _exit(1);
          }
          for (;;) pause();
        }
        std::vector<STATUS_DOCUMENT> documents;
        int ended = 0;
        const std::wstring last = type ? L"edit" : L"open";
        for (;;) {
          FilePtr file = OpenExistingFile(status, false);
          documents = file ? ReadStatusFile(file.get(), PrivateTempFolder()) : std::vector<STATUS_DOCUMENT>();
          if (!documents.empty() && documents[0].rgSteps.back().Label() == last) break;
          if (waitpid(child, &ended, WNOHANG) == child) FAIL() << "the writer ended before its step was listed";
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After an edit the copy follows soon: the kill comes once it is whole (its own file,
        // the photo's size), as it does for a user who paints a stroke and then waits.
        const std::string aside = HistoryAsidePath(documents[0].rgSteps[0]);
        for (int waited = 0; type != 0 && !aside.empty() && waited < 30000; waited += 2) {
          struct stat st;
          if (stat(aside.c_str(), &st) == 0 && st.st_nlink == 1 &&
              uint64_t(st.st_size) == fs::file_size(WideToUtf8(path))) {
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ASSERT_EQ(waitpid(child, &ended, 0), child);
        c.change(WideToUtf8(path));

        CBVHistory rebuilt;
        ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
        for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
        CBVDoc recovered;
        const std::string name = c.name;
        // Right after the open only the second link holds the photo, where there is one.
        const bool survives = type != 0 || name == "unchanged" ||
                              (folder == m_root && (name == "replaced by another file" || name == "removed" ||
                                                    name == "replaced by a folder"));
        EXPECT_EQ(rebuilt.RetoreLastToDoc(&recovered), survives);
        if (survives) {
          if (type != 0) edit(opened, type);
          EXPECT_EQ(Snapshot(recovered), Snapshot(opened));
          EXPECT_TRUE(boxes.empty());
        } else {
          EXPECT_EQ(boxes.size(), 1u);
        }
        fs::remove_all(WideToUtf8(path));
        if (!aside.empty()) fs::remove(aside);
      }
    }
    if (folder != m_root) fs::remove_all(folder);
  }
  RenderWindowHooks().MessageBox = nullptr;
}

// A 12 MP photo rotated, and the program killed the moment its status file lists the rotation
// (bench/history_bench's BM_RotateStepListed12MP says how soon that is): a step is listed only
// once it is whole on disk, so the recovery brings the rotation back, pixel for pixel. The
// writer is a child process, so that the kill comes as a crash would, in the middle of its work.
TEST_F(HistoryTest, AKillAsSoonAsARotationOfA12MPPhotoIsListedStillRecoversIt) {
  const std::string folder = PrivateTempFolder();
  const std::string status = folder + "/" + kStatusFileName;
  auto photo = [](CBVDoc& doc) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(4000, 3000));
    uint32_t state = 1;
    for (uint32_t y = 0; y < 3000; ++y) {
      CPixel16* row = image.GetBuffer(0, y);
      for (uint32_t x = 0; x < 4000; ++x) {
        state = state * 1664525u + 1013904223u;
        row[x] = CPixel16(uint16_t(x * 16 + (state >> 26)), uint16_t(y * 21 + (state >> 27)), uint16_t((x + y) * 9), 65535);
      }
    }
    ASSERT_EQ(doc.AddImageLayer(&image, L"photo", -1), 1);
  };
  const auto listed = [&]() -> std::vector<STATUS_DOCUMENT> {
    FilePtr file = OpenExistingFile(status, false);
    return file ? ReadStatusFile(file.get(), folder) : std::vector<STATUS_DOCUMENT>();
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CBVDoc doc;
    CBVHistory history;
    photo(doc);
    // The main window lists the history once the photo is open, and after every step.
    EditPageChangedHook() = [&] { WriteStatusFile(status, {&history}); };
    if (!history.Create(&doc) || !history.Backup(255, -1, L"open", false, 0, nullptr, 0) ||
        !WriteStatusFile(status, {&history}) || !CSimpleTransform().RotateRight(&doc) ||
        !history.Backup(255, -1, L"rotate", true, 2, nullptr, 0)) {
      _exit(1);
    }
    // Whatever the program would do next, it is killed in the middle of it.
    for (;;) {
      CBVDoc busy;
      busy.DuplicateFrom(&doc);
    }
  }
  std::vector<STATUS_DOCUMENT> documents;
  int ended = 0;
  for (;;) {
    documents = listed();
    if (!documents.empty() && documents[0].rgSteps.back().Label() == L"rotate") break;
    if (waitpid(child, &ended, WNOHANG) == child) FAIL() << "the writer ended before the rotation was listed";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  ASSERT_EQ(waitpid(child, &ended, 0), child);
  ASSERT_TRUE(WIFSIGNALED(ended));

  documents = listed();
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].rgSteps.back().Label(), L"rotate");
  CBVHistory rebuilt;
  ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
  for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
  CBVDoc recovered, expected;
  ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
  photo(expected);
  ASSERT_TRUE(CSimpleTransform().RotateRight(&expected));
  ASSERT_EQ(recovered.GetLayerCount(), 1);
  const CTarnholtImage16 &back = recovered.GetLayer(0)->m_Bmp, &turned = expected.GetLayer(0)->m_Bmp;
  ASSERT_EQ(back.m_nWidth, 3000u);
  ASSERT_EQ(back.m_nHeight, 4000u);
  EXPECT_TRUE(std::equal(turned.m_pBuffer, turned.m_pBuffer + turned.m_nTotalPixel, back.m_pBuffer));
}
}  // namespace
