// The save dialog's failures, which keep the target as it was: a write that fails at any point
// of any way of saving, a full temporary or photo folder and what is said of it, the size
// estimate behind that, and a big write cancelled under its progress box.
#include "SaveDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "Folders.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "PSDWriter.h"
#include "ProgDlg.h"
#include "SafeFile.h"
#include "StoredFormat.h"
#include "WaitUntil.h"
#include "WideString.h"
#include "support/FailEveryWrite.h"
#include "support/SaveDlgFixture.h"
#include "support/TestFiles.h"

namespace {

TEST_F(SaveDlgTest, AFailureAtAnyWriteKeepsTheOldFileAndTheDialogOpen) {
  // Every route writes over an existing photo of the same type; the failure moves through
  // each of its writes (image, metadata, the replace) until the save goes through.
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  CTarnholtImage16* layer = &m_doc.GetLayer(1)->m_Bmp;
  const struct {
    const char* name;
    const char* file;
    std::function<void(CSaveDlg&)> save;
    const wchar_t* message;
  } kCases[] = {
      {"project", "p.bvoc", &CSaveDlg::OnSaveProject, L"ErrorSave"},
      {"PNG", "p.png", &CSaveDlg::OnSavePNG, L"ErrorSave"},
      {"other formats", "p.bmp", &CSaveDlg::OnSaveOthers, L"ErrorSave"},
      {"save back as PNG", "photo.png", &CSaveDlg::OnSaveBack, L"ErrorSave"},
      {"save back as JPEG", "photo.jpg", &CSaveDlg::OnSaveBack, L"ErrorSave"},
      {"save back as TIFF", "photo.tif", &CSaveDlg::OnSaveBack, L"ErrorSave"},
      {"quick save", "p.jpg", [](CSaveDlg& dialog) { dialog.OnQuickSave(0); }, L"ErrorSave"},
      {"layer as PNG", "p.png", [layer](CSaveDlg& dialog) { dialog.OnSavePNGLayer(layer); }, L"ErrorSave"},
      {"layer as PSD", "p.psd", [layer](CSaveDlg& dialog) { dialog.OnSavePNGLayer(layer); }, L"ErrorSave"},
  };
  CTarnholtImage8 old;
  ASSERT_TRUE(old.Create(3, 2));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_strAnswer = Out(c.file);
    std::unique_ptr<CSaveDlg> dialog;
    // The size of what the route writes sets the failure's step: a few runs for each write.
    {
      CSaveDlg reference;
      Open(reference, c.file);
      reference.m_pMeta = &meta;
      c.save(reference);
      ASSERT_EQ(reference.GetResult(), CDialogSprite::kIdOK);
    }
    const int64_t written = int64_t(fs::file_size(m_strAnswer));
    // A real photo of the type, or bytes where the type has no picture writer of its own.
    if (!old.SaveToFile(Utf8ToWide(m_strAnswer).c_str(), false))
      std::ofstream(m_strAnswer, std::ios::binary | std::ios::trunc).write("old file", 8);
    const Bytes original = ReadAll(m_strAnswer);
    const int failures = FailEveryWrite(
        std::max<int64_t>(written / 8, 1),
        [&] {
          m_rgBoxes.clear();
          dialog = std::make_unique<CSaveDlg>();
          Open(*dialog, c.file);
          dialog->m_pMeta = &meta;
          c.save(*dialog);
          return dialog->GetResult() == CDialogSprite::kIdOK;
        },
        [&](int64_t) {
          EXPECT_EQ(ReadAll(m_strAnswer), original);
          EXPECT_EQ(dialog->GetResult(), 0);
          ASSERT_FALSE(m_rgBoxes.empty());
          EXPECT_EQ(m_rgBoxes.back(), Str(c.message));
          dialog->OnCancel();
        });
    EXPECT_GE(failures, 2);
    EXPECT_NE(ReadAll(m_strAnswer), original);
  }
}

TEST_F(SaveDlgTest, AFullTemporaryFolderIsNamedAndSoIsAFullPhotoFolder) {
  // The disk fills at each write in turn: first the work file's writes in the private
  // temporary folder, last the copy over the target in its own folder.
  const std::string temp = PrivateTempFolder();
  ASSERT_FALSE(temp.empty());
  const std::wstring tempFull = wxString(Str(L"ErrorSaveTempFull")).BeforeFirst(L'%').ToStdWstring();
  ASSERT_FALSE(tempFull.empty());
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  const struct {
    const char* name;
    const char* file;
    void (CSaveDlg::*save)();
  } kCases[] = {
      {"save back as JPEG", "photo.jpg", &CSaveDlg::OnSaveBack},
      {"PNG", "p.png", &CSaveDlg::OnSavePNG},
      {"project", "p.bvoc", &CSaveDlg::OnSaveProject},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_strAnswer = Out(c.file);
    std::ofstream(m_strAnswer, std::ios::binary | std::ios::trunc).write("old file", 8);
    std::unique_ptr<CSaveDlg> dialog;
    std::vector<bool> inTemp;  // per failed run: whether it named the temporary folder
    FailEveryWrite(
        64,
        [&] {
          m_rgBoxes.clear();
          dialog = std::make_unique<CSaveDlg>();
          Open(*dialog, c.file);
          dialog->m_pMeta = &meta;
          ((*dialog).*c.save)();
          return dialog->GetResult() == CDialogSprite::kIdOK;
        },
        [&](int64_t) {
          ASSERT_FALSE(m_rgBoxes.empty());
          const std::wstring& text = m_rgBoxes.back();
          const bool named = text.starts_with(tempFull);
          if (named) {
            EXPECT_NE(text.find(Utf8ToWide(temp)), std::wstring::npos) << WideToUtf8(text);
          } else {
            EXPECT_EQ(text, wxString::Format(wxString(Str(L"ErrorSaveDiskFull")), wxString::FromUTF8(m_root)));
          }
          inTemp.push_back(named);
          EXPECT_EQ(ReadAll(m_strAnswer), (Bytes{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'}));
          dialog->OnCancel();
        },
        400, ENOSPC);
    // The temporary folder's failures all come first, then the target folder's.
    ASSERT_GE(inTemp.size(), 2u);
    EXPECT_TRUE(inTemp.front());
    EXPECT_FALSE(inTemp.back());
    EXPECT_TRUE(std::is_partitioned(inTemp.begin(), inTemp.end(), [](bool b) { return b; }));
  }
}

// A failed write in the photo's own folder says why, from the error the write met.
TEST_F(SaveDlgTest, AFailedWriteInThePhotosFolderSaysWhyItFailed) {
  const wxString folder = wxString::FromUTF8(m_root);
  const struct {
    int error;
    std::wstring said;
  } kCases[] = {
      {ENOSPC, wxString::Format(wxString(Str(L"ErrorSaveDiskFull")), folder).ToStdWstring()},
      {EDQUOT, wxString::Format(wxString(Str(L"ErrorSaveDiskFull")), folder).ToStdWstring()},
      {EROFS, wxString::Format(wxString(Str(L"ErrorSaveReadOnly")), folder).ToStdWstring()},
      {EACCES, wxString::Format(wxString(Str(L"ErrorSaveReadOnly")), folder).ToStdWstring()},
      {EIO, Str(L"ErrorSave")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::strerror(c.error));
    std::ofstream(Out("photo.jpg"), std::ios::binary | std::ios::trunc).write("old file", 8);
    std::wstring last;
    FailEveryWrite(
        64,
        [&] {
          m_rgBoxes.clear();
          CSaveDlg dialog;
          Open(dialog, "photo.jpg");
          dialog.OnSaveBack();
          const bool saved = dialog.GetResult() == CDialogSprite::kIdOK;
          if (!saved) dialog.OnCancel();
          return saved;
        },
        [&](int64_t) {
          ASSERT_FALSE(m_rgBoxes.empty());
          last = m_rgBoxes.back();
        },
        400, c.error);
    // The last failure is the copy over the photo, in the photo's folder.
    EXPECT_EQ(last, c.said);
  }
}

// The room a full temporary folder is said to need: up to the estimate while the write is
// below it, more than what the write reached once it is past it or nothing is estimated.
TEST_F(SaveDlgTest, AFullTemporaryFolderIsSaidToNeedTheEstimateOrMoreThanTheWriteReached) {
  const std::string temp = PrivateTempFolder();
  ASSERT_FALSE(temp.empty());
  const wxString folder = wxString::FromUTF8(temp);
  auto text = [&](const wchar_t* key, uint64_t bytes) {
    return wxString::Format(wxString(Str(key)), folder, wxFileName::GetHumanReadableSize(wxULongLong(bytes)))
        .ToStdWstring();
  };
  const struct {
    uint64_t expected;
    std::wstring said;
  } kCases[] = {
      {5000000, text(L"ErrorSaveTempFull", 5000000)},
      {3000, text(L"ErrorSaveTempFullMore", 4096)},
      {0, text(L"ErrorSaveTempFullMore", 4096)},
  };
  ClearWriteFailure();
  {
    CSafeFileWriter writer;
    ASSERT_TRUE(writer.Open(temp + "/work.png"));
    CSafeFileWriter::FailAfterBytesForTest(1000, ENOSPC);
    const std::vector<char> bytes(4096);
    EXPECT_FALSE(writer.Write(bytes.data(), bytes.size()) && writer.Commit());
    CSafeFileWriter::FailAfterBytesForTest(-1);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(CSaveDlg::SaveFailureText(c.expected), c.said);
  }
}

// The estimate holds what the writers write at worst: a picture of noise, which no
// compressor shrinks, in every type and depth a save writes.
TEST_F(SaveDlgTest, TheSizeEstimateHoldsAPictureOfNoiseInEveryType) {
  CTarnholtImage16 noise;
  ASSERT_TRUE(noise.Create(300, 200));
  uint32_t seed = 7;
  for (uint32_t i = 0; i < noise.m_nTotalPixel; ++i) {
    auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
    noise.m_pBuffer[i] = CPixel16(next(), next(), next(), next());
  }
  for (const char* name : {"n.png", "n.tif", "n.tga", "n.bmp", "n.pcx", "n.gif", "n.jpg"}) {
    for (int bits : {8, 16}) {
      const std::wstring path = Utf8ToWide(Out(name));
      const int type = CImageCodec::GetImageType(path.c_str());
      if (bits == 16 && type != IMAGE_TYPE_PNG && type != IMAGE_TYPE_TIFF) continue;
      SCOPED_TRACE(std::string(name) + " " + std::to_string(bits));
      STORED_FORMAT format;
      format.bits = bits;
      format.quality = 200;  // the largest JPEG the writer makes
      CTarnholtImage16 picture;
      ASSERT_TRUE(picture.DuplicateFrom(&noise));
      ASSERT_TRUE(WriteStoredFormat(path.c_str(), type, format, &picture));
      EXPECT_LE(fs::file_size(Out(name)), CSaveDlg::FileBytesBound(path.c_str(), bits, noise.m_nTotalPixel));
    }
  }
  CTarnholtImage16 layer;
  ASSERT_TRUE(layer.DuplicateFrom(&noise));
  ASSERT_TRUE(CPSDLayerSave().Save(Utf8ToWide(Out("n.psd")).c_str(), &layer));
  EXPECT_LE(fs::file_size(Out("n.psd")), CSaveDlg::FileBytesBound(Utf8ToWide(Out("n.psd")).c_str(), 8, noise.m_nTotalPixel));
}

}  // namespace

// A picture big enough for the box (every one, here) is written under it: the bar follows the
// rows, the document stays as it was, and a cancel in the middle of the rows keeps the old
// file, leaves no work file and shows no error.
TEST_F(SaveDlgTest, ABigWriteRunsUnderTheProgressBoxWhoseCancelKeepsTheOldFile) {
  StartAlgorithmThread();
  CSaveDlg::s_nProgressBoxPixels = 1;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "written");
    m_rgBoxes.clear();
    m_doc.m_bChanged = false;
    m_strAnswer = Out(cancel ? "kept.png" : "boxed.png");
    std::ofstream(m_strAnswer, std::ios::binary | std::ios::trunc).write("old file", 8);
    const Bytes original = ReadAll(m_strAnswer);
    // Past the first share of rows the write waits until the box has shown it, or the cancel.
    std::optional<CProgressBoxWatch> watch(std::in_place, wnd, cancel);
    std::atomic<int> shares{0};
    CSaveDlg::s_fnRowsForTest = [&] {
      if (cancel) {
        EXPECT_TRUE(WaitUntil([&] { return watch->m_bAborted.load(); }));
      } else if (++shares > 1) {
        EXPECT_TRUE(WaitUntil([&] { return watch->m_bShown.load(); }));
      }
    };
    CSaveDlg dialog;
    Open(dialog);
    dialog.OnSavePNG();
    const int progress = watch->m_nProgress;
    const wchar_t* caption = watch->m_pszCaption;
    watch.reset();
    EXPECT_STREQ(caption, Str(L"savingfile"));
    EXPECT_FALSE(m_doc.m_bChanged);
    for (const auto& entry : fs::directory_iterator(m_root))
      if (entry.is_regular_file()) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
      }
    if (cancel) {
      EXPECT_NE(dialog.GetResult(), CDialogSprite::kIdOK);
      EXPECT_EQ(ReadAll(m_strAnswer), original);
      EXPECT_TRUE(m_rgBoxes.empty());
    } else {
      EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
      EXPECT_GT(progress, 0);
      CTarnholtImage8 back;
      EXPECT_TRUE(back.LoadFile(Utf8ToWide(m_strAnswer)));
    }
  }
}
