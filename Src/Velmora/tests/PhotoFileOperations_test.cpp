// The album's file operations on real files in a private home, with the album page on a fake
// main window: the Trash and its fades and message, lossless turns beside jpegtran, the turn by
// the camera's orientation, the file clipboard's cut mark, drops that never replace a file,
// renaming, the batch and print dialogs, the photo database's pre-fill and dragging out.
#include "PhotoFileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "AddTagDlg.h"
#include "BatchDlg.h"
#include "BatchPrintDlg.h"
#include "Clipboard.h"
#include "MatWizardDlg.h"
#include "PageSetup.h"
#include "PhotoCache.h"
#include "RenameDlg.h"
#include "SafeFile.h"
#include "SSearchPage.h"
#include "SFadeEffect.h"
#include "support/AlbumTestSupport.h"
#include "support/JpegFixtures.h"
#include "support/PhotoRecords.h"

namespace fs = std::filesystem;

namespace {
// The clipboard as a desktop's: whoever copies last owns the file list.
class CFileClipboard : public IClipboardBackend {
 public:
  // The object registers its own address as the process's clipboard backend and the destructor
  // takes it out again. A copy's destructor would unregister the original too early, so copying is
  // deleted. Declare one before the first clipboard command of a test.
  CFileClipboard() { SetClipboardBackend(this); }
  ~CFileClipboard() override { SetClipboardBackend(nullptr); }
  CFileClipboard(const CFileClipboard&) = delete;
  CFileClipboard& operator=(const CFileClipboard&) = delete;

  // An empty list counts as nothing on offer, so a cleared clipboard and one never filled look the
  // same to the album.
  bool Offers(ClipboardFormat format) override { return format == ClipboardFormat::FileNames && !m_Files.empty(); }
  bool SetText(const wxString&) override { return false; }
  bool SetFileNames(const wxArrayString& files) override {
    m_Files = files;
    return true;
  }
  bool SetBitmap(const CTarnholtImage8&) override { return false; }
  bool GetText(wxString*) override { return false; }
  // The output is overwritten even when the result is false: an empty clipboard hands back an
  // empty list.
  bool GetFileNames(wxArrayString* files) override {
    *files = m_Files;
    return !m_Files.empty();
  }
  bool GetBitmap(CTarnholtImage8*) override { return false; }
  bool Clear() override {
    m_Files.clear();
    return true;
  }
  // Tests assign this directly to play another program's copy. That bypasses SetFileNames, so the
  // album gets no notice and can find out only by comparing the clipboard with what it put there.
  wxArrayString m_Files;
};

using Bytes = testfiles::Bytes;

Bytes ReadFile(const std::string& path) { return testfiles::ReadBytes(path); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // the next line of a test can already read it. An existing file is truncated first.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// From the first start-of-scan marker to the end: what a lossless turn decides.
Bytes ScanData(const Bytes& jpeg) {
  // The search begins behind the two bytes of the start-of-image marker and compares raw bytes
  // without parsing segments, so use it on JPEGs that embed no thumbnail with a scan of its own.
  // The bound is written i + 1 < size so that empty input cannot wrap below zero. No marker gives
  // an empty result, which callers must rule out before comparing two of them.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return Bytes(jpeg.begin() + std::ptrdiff_t(i), jpeg.end());
  }
  return {};
}

// Fixture for the album page: a test puts files into dir, lists them with Show, marks them with
// Select and sends a menu command with Command. Results are then read from the disk, from the
// recorded message boxes and from what the fake window was asked to open or drag.
class PhotoFileOpsTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    CreatePage();
    page->MoveSprite(0, 0, kFrameRect.width, kFrameRect.height);
    list().DisablePosAnimation();
    // The tree lists the folders there are when it starts.
    dir = Folder("pics");
    // Destination for pastes and source for drops, kept apart from dir so that a move and a copy
    // can be told by which side still has the file.
    there = Folder("there");
    from = Folder("from");
    ASSERT_TRUE(page->m_FolderPage.Init());
    wnd.DeliverAll();
    // Stands in for the prompt that asks for a name. The buffer is both input and output, so its
    // initial text is recorded before the answer overwrites it. An empty m_strAnswer plays a
    // cancelled prompt.
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t*,
                                                   Point, bool fileName) {
      m_rgAsked.push_back({title, buffer, maxLen, fileName});
      if (m_strAnswer.empty()) return false;
      // wcsncpy writes no terminator when the answer has maxLen characters or more, hence the
      // explicit one on the next line. The caller's buffer must therefore hold maxLen + 1
      // characters: 32 for a limit of 31.
      wcsncpy(buffer, m_strAnswer.c_str(), size_t(maxLen));
      buffer[maxLen] = L'\0';
      return true;
    };
  }
  void TearDown() override {
    // The order matters: the modal hook and the list's pointer to the search page go first, then
    // the base teardown runs, and only then is the search page released, because the folder frame
    // was handed a raw pointer to it.
    wnd.m_fnModalPass = nullptr;
    list().SetSearchPage(nullptr);
    AlbumTest::TearDown();
    m_pSearch.reset();
  }
  CSAlbumPhotoList& list() { return page->m_PhotoList; }
  CPhotoFileOperations& ops() { return page->m_FileOps; }
  // The search page beside the list, built from a database of one photo tagged "sea", showing.
  CSSearchPage& ShowSearchPage() {
    // The database is global, so it is emptied first to leave "sea" as its single keyword. That
    // makes the first child of the tag node the "sea" node, which tests rely on when they select
    // it. The record must be in place before the page is constructed.
    EmptyPhotoDatabase(g_PhotoDB);
    EXPECT_TRUE(g_PhotoDB.PushBack(PhotoRecord(PHOTO_DATA{}, L"/p/sea.jpg", L"sea").data()));
    m_pSearch = std::make_unique<CSSearchPage>();
    m_pSearch->SetName(L"Search");
    EXPECT_GE(page->m_FolderFrame.AddPage(m_pSearch.get()), 0);
    page->m_FolderFrame.SetCurPage(m_pSearch.get(), true);
    list().SetSearchPage(m_pSearch.get());
    return *m_pSearch;
  }
  static std::wstring FileTags(const std::string& path) {
    // Unreadable metadata gives "?", while a readable file without keywords gives an empty string,
    // so a comparison with an empty string cannot pass on a file that failed to load.
    CMetaData meta(0, 0);
    return meta.FromFile(Utf8ToWide(path).c_str()) ? meta.m_ExifInfo.m_strTags.c_str() : L"?";
  }
  // Shows the folder, its files as they are now.
  void Show() {
    // A failed ASSERT here leaves only this helper; the test that called it goes on. The refresh
    // at the end is needed because the folder may already be the current one, with files changed
    // since it was listed.
    ASSERT_TRUE(page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(dir)));
    wnd.DeliverAll();
    page->m_FolderPage.UpdateList(true);
  }
  int IndexOf(const std::string& path) {
    // Paths are compared exactly, letter case included. Folder items carry a trailing slash, so a
    // folder is looked up as "sub/" and the parent entry as "../" behind dir.
    const std::wstring wide = Utf8ToWide(path);
    for (int i = 0; i < list().GetItemCount(); ++i) {
      if (list().GetPhotoItem(i)->m_szPath == wide) return i;
    }
    ADD_FAILURE() << path << " is not listed";
    return -1;
  }
  // Selects exactly the items of these paths (relative to the folder).
  void Select(std::initializer_list<std::string> names) {
    // Everything is deselected first, so an empty list of names means that nothing is selected. A
    // name that is not listed is reported by IndexOf and then skipped.
    for (int i = 0; i < list().GetItemCount(); ++i) list().GetPhotoItem(i)->Select(false);
    for (const std::string& name : names) {
      if (const int i = IndexOf(dir + name); i >= 0) list().GetPhotoItem(i)->Select(true);
    }
  }
  void Command(unsigned int id) {
    // The command enters through the list's message handler, as a menu choice does, instead of
    // calling the file operations directly. Messages it leaves queued are delivered before the
    // test looks at the outcome.
    list().SendMessage(SPM_MENU_COMMAND, id, 0, nullptr);
    wnd.DeliverAll();
  }
  void Jpeg(const std::string& name, uint32_t w, uint32_t h) {
    // The name may contain a subfolder, but that folder must exist already, since opening a file
    // for writing creates no directories.
    WriteFile(dir + name, testfiles::JpegBytes(w, h, testfiles::Gradient(w, h), 90));
  }
  size_t Fades() {
    size_t n = 0;
    // The cast gives null for sprites of other kinds, which add 0 to the count.
    for (CSprite* sprite : wnd.GetTopSprites()) n += dynamic_cast<CSFadeEffect*>(sprite) != nullptr;
    return n;
  }
  // Runs the command; while a dialog of that kind is up, look sees it and then the button
  // (Cancel unless told) ends it.
  template <class DLG>
  bool DialogOf(unsigned int id, const std::function<void(DLG&)>& look,
                unsigned int button = CDialogSprite::kIdCancel) {
    // The hook has to be installed before the command is sent, as the dialog's modal loop runs
    // inside that call. The flag is set before look runs, so further passes, even ones nested in
    // look or in the button's handler, do nothing. The result is false when no dialog of the
    // wanted kind was ever on top.
    bool seen = false;
    wnd.m_fnModalPass = [&] {
      auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<DLG*>(wnd.GetPopups().back());
      if (!dialog || seen) return;
      seen = true;
      look(*dialog);
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
    Command(id);
    // The hook holds references to locals of this function, so it must not outlive the call.
    wnd.m_fnModalPass = nullptr;
    return seen;
  }

  // One request for a name: what the prompt showed and the limits it was given.
  struct ASKED {
    std::wstring title, initial;
    int maxLen;
    bool fileName;
  };
  std::string dir, there, from;
  std::vector<ASKED> m_rgAsked;
  std::wstring m_strAnswer;
  std::unique_ptr<CSSearchPage> m_pSearch;
};

TEST_F(PhotoFileOpsTest, DeleteTrashesFilesAndFoldersFadesWhatWentAndTellsFailuresOnce) {
  Jpeg("a.jpg", 16, 16);
  Jpeg("b.jpg", 16, 16);
  Jpeg("gone.jpg", 16, 16);
  fs::create_directories(dir + "sub/inner");
  Jpeg("sub/inner/c.jpg", 16, 16);
  Show();
  // Four different outcomes are mixed in one selection: a file and a folder that can go, a file
  // about to vanish, and the parent entry, which must be left alone without counting as a failure.
  Select({"a.jpg", "gone.jpg", "sub/", "../"});
  // Gone before the delete reaches it: a failure, not a fade.
  fs::remove(dir + "gone.jpg");
  // Taken as a baseline, so that only fades started by the delete are counted.
  const size_t fades = Fades();
  // A frame composed, so that the fades have a canvas to take their pictures from.
  wnd.RenderOneTime(1000);
  Command(CSAlbumPhotoList::kDelete);

  // The layout is the desktop Trash's: the item itself under files and a .trashinfo entry of the
  // same name under info. A folder moves as one item, with its inner files still inside it.
  const std::string trash = m_home + "/data/Trash/";
  EXPECT_TRUE(fs::exists(trash + "files/a.jpg"));
  EXPECT_TRUE(fs::exists(trash + "files/sub/inner/c.jpg"));
  EXPECT_TRUE(fs::exists(trash + "info/sub.trashinfo"));
  EXPECT_FALSE(fs::exists(dir + "a.jpg"));
  EXPECT_FALSE(fs::exists(dir + "sub"));
  // The parent folder and what was not selected stay.
  EXPECT_TRUE(fs::exists(dir + "b.jpg"));
  EXPECT_TRUE(fs::exists(m_home));
  // Two fades: a.jpg and sub. The vanished file and the parent entry add none.
  EXPECT_EQ(Fades() - fades, 2u);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], wxString::Format(Str(L"trashfailed"), "gone.jpg").ToStdWstring());
}

TEST_F(PhotoFileOpsTest, TurningTurnsTheJpegsAsJpegtranDoesAndTellsOfTheRestOnce) {
  // 64x48 and 32x16 divide evenly into blocks of 8 or 16 pixels. The 60x44 photo below does not:
  // 60 / 8 is 7.5.
  Jpeg("a.jpg", 64, 48);
  Jpeg("b.jpg", 32, 16);
  // Not whole blocks: it cannot turn without trimming.
  Jpeg("odd.jpg", 60, 44);
  CTarnholtImage8 png;
  testfiles::Gradient(png, 20, 10);
  ASSERT_TRUE(png.SaveToFile(Utf8ToWide(dir + "c.png").c_str(), false));
  const Bytes original = ReadFile(dir + "a.jpg"), odd = ReadFile(dir + "odd.jpg"), pngBytes = ReadFile(dir + "c.png");
  Show();
  // Each item gets a small dummy picture. Afterwards an empty buffer shows that the turn dropped
  // it to be loaded anew, and a kept one shows that the file was not turned.
  for (int i = 0; i < list().GetItemCount(); ++i) ASSERT_TRUE(list().GetPhotoItem(i)->m_bmp.Create(4, 4));
  Select({"a.jpg", "b.jpg", "c.png", "odd.jpg"});
  Command(CSAlbumPhotoList::kTurnRight);

  // The two kinds of refusal are told separately: one box names the JPEG that could not turn,
  // without its extension, and one covers the files that are no JPEGs.
  ASSERT_EQ(m_rgBoxes.size(), 2u);
  EXPECT_EQ(m_rgBoxes[0], wxString::Format(Str(L"errorllr"), "odd").ToStdWstring());
  EXPECT_EQ(m_rgBoxes[1], Str(L"nonjpgcannotllr"));
  EXPECT_EQ(ReadFile(dir + "odd.jpg"), odd);
  EXPECT_EQ(ReadFile(dir + "c.png"), pngBytes);
  for (const auto& [name, reloaded] :
       {std::pair{"a.jpg", true}, {"b.jpg", true}, {"c.png", false}, {"odd.jpg", false}}) {
    EXPECT_EQ(list().GetPhotoItem(IndexOf(dir + name))->m_bmp.m_pBuffer == nullptr, reloaded) << name;
  }
  CTarnholtImage8 turned;
  ASSERT_TRUE(turned.LoadFile(Utf8ToWide(dir + "b.jpg").c_str()));
  // The photo was 32 wide and 16 high, so a quarter turn makes it 16 wide.
  EXPECT_EQ(turned.m_nWidth, 16u);
  // The checks above need no outside program and have run by now; only the comparison with
  // jpegtran is skipped.
  if (!testfiles::HaveTool("jpegtran")) GTEST_SKIP() << "jpegtran is not installed";
  WriteFile(dir + "peer.jpg", original);
  // With -perfect jpegtran fails instead of trimming or leaving edge blocks unturned, so its exit
  // code also confirms that the photo's size suits a lossless turn. Its input is the bytes read
  // before the album's turn.
  const std::string command =
      "jpegtran -perfect -rotate 90 -copy all -outfile '" + dir + "peer-out.jpg' '" + dir + "peer.jpg'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes ours = ScanData(ReadFile(dir + "a.jpg"));
  // Two files without a scan marker would both give an empty result and compare equal.
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours, ScanData(ReadFile(dir + "peer-out.jpg")));
}

TEST_F(PhotoFileOpsTest, AFailedWriteOfATurnOrATagLeavesThePhotoByteForByteAndSaysSo) {
  const Bytes wide = testfiles::JpegBytes(64, 48, testfiles::Gradient(64, 48), 90);
  ExifData* exif = testfiles::ExifWithThumbnail({}, EXIF_BYTE_ORDER_INTEL);
  {
    // The temporary file is needed only to attach the Exif block; its bytes are copied into the
    // listed folder before the scope ends and removes it.
    const testfiles::CTempFile camera = testfiles::JpegFileWithExif("camera.jpg", wide, exif);
    WriteFile(dir + "camera.jpg", camera.Read());
  }
  exif_data_unref(exif);
  const Bytes original = ReadFile(dir + "camera.jpg");
  Show();
  // The turn writes its private copy of the photo and then the turned photo: a failure in
  // each, at its start, in its middle and near its end.
  const int64_t size = int64_t(original.size());
  // The budget runs across both writes. With a photo of 1,000 bytes, 0, 500 and 999 fail within
  // the private copy, 1,000 fails on the first byte of the turned photo, and 1,500 and 1,800 fail
  // later in it. The 200 bytes of slack allow for a turned photo slightly smaller than the
  // original.
  for (const int64_t budget : {int64_t(0), size / 2, size - 1, size, size + size / 2, 2 * size - 200}) {
    SCOPED_TRACE(budget);
    m_rgBoxes.clear();
    Select({"camera.jpg"});
    CSafeFileWriter::FailAfterBytesForTest(budget);
    Command(CSAlbumPhotoList::kTurnRight);
    // Disarmed straight after the command, so that no later write of the test can fail by it.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadFile(dir + "camera.jpg"), original);
    const std::wstring told = wxString::Format(Str(L"errorllr"), "camera").ToStdWstring();
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{told});
  }

  CSSearchPage& search = ShowSearchPage();
  search.m_pTagRoot->m_bExpanded = true;
  search.m_Tree.UpdateTable();
  // The first child of the tag node is the database's single keyword, "sea". Pasting a tag writes
  // the selected keyword, so without a selection there would be nothing to write.
  search.m_Tree.SelectItem(search.GetTagNode()->m_rgpChildren[0], false);
  wnd.DeliverAll();
  CFileClipboard clipboard;
  clipboard.m_Files = wxArrayString(1, wxString::FromUTF8(dir + "camera.jpg"));
  // The tag is written in one go, somewhat longer than the photo was.
  for (const int64_t budget : {int64_t(0), int64_t(1), size / 2, size - 1}) {
    SCOPED_TRACE(budget);
    m_rgBoxes.clear();
    CSafeFileWriter::FailAfterBytesForTest(budget);
    Command(CSAlbumPhotoList::kPasteTag);
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadFile(dir + "camera.jpg"), original);
    ASSERT_EQ(m_rgBoxes.size(), 1u);
    // rfind with position 0 tests for a prefix: the message must begin with this text, whatever
    // follows it.
    EXPECT_EQ(m_rgBoxes[0].rfind(Str(L"AddTagFailed"), 0), 0u) << m_rgBoxes[0];
  }
  // Without a failure the tag is written, and no work file is left beside the photo.
  Command(CSAlbumPhotoList::kPasteTag);
  EXPECT_EQ(FileTags(dir + "camera.jpg"), L"sea");
  // One entry in the folder, the photo itself. This also covers the failed turns and failed tags
  // before it, none of which may leave a copy behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EmptyPhotoDatabase(g_PhotoDB);
}

TEST(ExifAutoRotationTest, OnlyAWidePhotoTaggedSixOrEightTurns) {
  // Orientation 6 gives code 1 and 8 gives code 3, but only when the photo is wider than high. A
  // square or upright one gives 0, as does orientation 3, although it stands for a half turn.
  // Orientation 0 is outside the Exif range and gives 0 too.
  const struct {
    unsigned orientation, width, height, code;
  } kCases[] = {
      {6, 64, 48, 1}, {8, 64, 48, 3}, {1, 64, 48, 0}, {3, 64, 48, 0}, {0, 64, 48, 0},
      {6, 48, 64, 0}, {8, 48, 64, 0}, {6, 48, 48, 0}, {1, 48, 64, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExifAutoRotation(c.orientation, c.width, c.height), c.code)
        << c.orientation << " " << c.width << "x" << c.height;
  }
}

TEST_F(PhotoFileOpsTest, RotateAsExifTurnsEveryTaggedJpegOfTheListSelectedOrNot) {
  const Bytes wide = testfiles::JpegBytes(64, 48, testfiles::Gradient(64, 48), 90);
  ExifData* exif = testfiles::ExifWithThumbnail({}, EXIF_BYTE_ORDER_INTEL);
  {
    const testfiles::CTempFile tagged = testfiles::JpegFileWithExif("tagged.jpg", wide, exif);
    WriteFile(dir + "tagged.jpg", tagged.Read());
  }
  exif_data_unref(exif);
  WriteFile(dir + "plain.jpg", wide);
  Show();
  // Nothing is selected on purpose: this command works on the whole list, unlike the turn to the
  // right.
  Select({});
  Command(CSAlbumPhotoList::kRotateAsExif);
  CTarnholtImage8 image;
  ASSERT_TRUE(image.LoadFile(Utf8ToWide(dir + "tagged.jpg").c_str()));
  // 64x48 became 48x64. The photo without an orientation tag must keep its exact bytes and must
  // not be reported as a failure.
  EXPECT_EQ(image.m_nWidth, 48u);
  EXPECT_EQ(ReadFile(dir + "plain.jpg"), wide);
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(PhotoFileOpsTest, ACutMovesOnlyWhileTheClipboardHoldsItsList) {
  CFileClipboard clipboard;
  // Goes to the target folder first, because a paste lands in the folder being shown.
  const auto paste = [&](const std::string& into) {
    ASSERT_TRUE(page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(into)));
    wnd.DeliverAll();
    Command(CSAlbumPhotoList::kPaste);
  };
  Jpeg("a.jpg", 16, 16);
  Jpeg("b.jpg", 16, 16);
  Show();

  // A cut, then another program's copy: the paste copies that program's file.
  Select({"a.jpg"});
  Command(CSAlbumPhotoList::kCut);
  EXPECT_TRUE(list().IsCutMarked());
  // Only the clipboard changes here; the list still carries its cut mark. The paste must notice
  // that the files are no longer the ones it cut, copy them and drop the mark.
  clipboard.m_Files = wxArrayString(1, wxString::FromUTF8(dir + "b.jpg"));
  paste(there);
  EXPECT_TRUE(fs::exists(there + "b.jpg"));
  EXPECT_TRUE(fs::exists(dir + "b.jpg"));
  EXPECT_TRUE(fs::exists(dir + "a.jpg"));
  EXPECT_FALSE(list().IsCutMarked());

  // A copy after a cut: the paste copies too.
  Show();
  Select({"a.jpg"});
  Command(CSAlbumPhotoList::kCut);
  // Unlike the case above, the album itself replaces the clipboard, so the mark is gone at once
  // and not only at the paste.
  Command(CSAlbumPhotoList::kCopy);
  EXPECT_FALSE(list().IsCutMarked());
  paste(there);
  EXPECT_TRUE(fs::exists(there + "a.jpg"));
  EXPECT_TRUE(fs::exists(dir + "a.jpg"));

  // A cut kept on the clipboard moves.
  Show();
  Select({"b.jpg"});
  Command(CSAlbumPhotoList::kCut);
  // Left there by the first paste. Without this the moved photo would meet a name conflict, and
  // the check below would pass on the old file.
  fs::remove(there + "b.jpg");
  paste(there);
  EXPECT_TRUE(fs::exists(there + "b.jpg"));
  EXPECT_FALSE(fs::exists(dir + "b.jpg"));
}

TEST_F(PhotoFileOpsTest, APasteKeepsBothPhotosOfANameAndTellsWhatItCouldNotPaste) {
  CFileClipboard clipboard;
  const std::string card1 = Folder("card1"), card2 = Folder("card2");
  // The two photos share a name but differ in height, so their bytes tell which one ended up under
  // which name.
  const Bytes older = testfiles::JpegBytes(16, 16, testfiles::Gradient(16, 16), 90);
  const Bytes newer = testfiles::JpegBytes(16, 8, testfiles::Gradient(16, 8), 90);
  WriteFile(card1 + "IMG_0001.JPG", older);
  WriteFile(card2 + "IMG_0001.JPG", newer);
  Show();
  for (const std::string& card : {card1, card2}) {
    clipboard.m_Files = wxArrayString(1, wxString::FromUTF8(card + "IMG_0001.JPG"));
    Command(CSAlbumPhotoList::kPaste);
  }
  EXPECT_EQ(ReadFile(dir + "IMG_0001.JPG"), older);
  EXPECT_EQ(ReadFile(dir + "IMG_0001 (2).JPG"), newer);
  EXPECT_TRUE(m_rgBoxes.empty());

  // A name that is no file any more is told, by its name; the rest is pasted.
  clipboard.m_Files = wxArrayString(1, wxString::FromUTF8(card1 + "gone.jpg"));
  // The missing file comes first, so this entry shows that a failure does not stop the rest. It
  // becomes number 3 because the plain name and number 2 are taken.
  clipboard.m_Files.Add(wxString::FromUTF8(card2 + "IMG_0001.JPG"));
  Command(CSAlbumPhotoList::kPaste);
  EXPECT_EQ(ReadFile(dir + "IMG_0001 (3).JPG"), newer);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], wxString::Format(Str(L"pastefailed"), "gone.jpg").ToStdWstring());
}

TEST_F(PhotoFileOpsTest, AFolderIsNeverPastedIntoItsOwnChild) {
  CFileClipboard clipboard;
  fs::create_directories(dir + "sub/child");
  Show();
  Select({"sub/"});
  Command(CSAlbumPhotoList::kCopy);
  ASSERT_TRUE(page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(dir + "sub/child/")));
  wnd.DeliverAll();
  Command(CSAlbumPhotoList::kPaste);
  // Copying sub into its own child would make the copy part of its source. The child must stay
  // empty, without even a partial copy.
  EXPECT_TRUE(fs::is_empty(dir + "sub/child"));
}

TEST_F(PhotoFileOpsTest, ADropMovesOnlyPhotosAndKeepsBothOfANameConflict) {
  // Each source stands for one rule: a file that is no photo, a photo that can move, a name
  // already taken in the target, a symbolic link and, further down, a path that is not absolute.
  // Only new.jpg may leave its folder.
  WriteFile(from + "notes.txt", {'t'});
  WriteFile(from + "new.jpg", testfiles::JpegBytes(16, 16, testfiles::Gradient(16, 16), 90));
  WriteFile(from + "same.jpg", {'n', 'e', 'w'});
  WriteFile(dir + "same.jpg", {'o', 'l', 'd'});
  fs::create_symlink(from + "new.jpg", from + "link.jpg");
  Show();
  wxArrayString dropped;
  for (const char* name : {"notes.txt", "new.jpg", "same.jpg", "link.jpg"})
    dropped.Add(wxString::FromUTF8(from + name));
  dropped.Add("relative.jpg");
  EXPECT_TRUE(list().OnDropFile(Point(5, 5), dropped));

  EXPECT_TRUE(fs::exists(dir + "new.jpg"));
  EXPECT_TRUE(fs::exists(from + "notes.txt"));
  EXPECT_FALSE(fs::exists(dir + "notes.txt"));
  // On a conflict both sides keep their own bytes: the drop neither replaces the old file nor
  // renames the new one, whereas a paste adds a number.
  EXPECT_EQ(ReadFile(dir + "same.jpg"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(from + "same.jpg"), (Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(fs::is_symlink(from + "link.jpg"));
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_NE(m_rgBoxes[0].find(L"same.jpg"), std::wstring::npos);

  // Over search results the drop goes to the search page's selected keyword node, and is not
  // a move.
  CSSearchPage& search = ShowSearchPage();
  const wxArrayString jpeg(1, wxString::FromUTF8(dir + "new.jpg"));
  // No keyword node is selected yet, so the file gets no tag. The result is false here and also
  // after the successful tagging below: it says that nothing was moved, not that the drop failed.
  EXPECT_FALSE(list().OnDropFile(Point(5, 5), jpeg));
  EXPECT_EQ(FileTags(dir + "new.jpg"), L"");
  search.m_pTagRoot->m_bExpanded = true;
  search.m_Tree.UpdateTable();
  search.m_Tree.SelectItem(search.GetTagNode()->m_rgpChildren[0], false);
  wnd.DeliverAll();
  EXPECT_FALSE(list().OnDropFile(Point(5, 5), jpeg));
  EXPECT_EQ(FileTags(dir + "new.jpg"), L"sea");
  EXPECT_TRUE(fs::exists(dir + "new.jpg"));

  // Pasting a tag hands the clipboard's files to the selected keyword node.
  Jpeg("pasted.jpg", 16, 16);
  CFileClipboard clipboard;
  clipboard.m_Files = wxArrayString(1, wxString::FromUTF8(dir + "pasted.jpg"));
  Command(CSAlbumPhotoList::kPasteTag);
  EXPECT_EQ(FileTags(dir + "pasted.jpg"), L"sea");
  EmptyPhotoDatabase(g_PhotoDB);
}

TEST_F(PhotoFileOpsTest, RenameOpensTheDialogForPhotosAndAsksAFolderNameOtherwise) {
  Jpeg("a.jpg", 16, 16);
  fs::create_directories(dir + "sub");
  fs::create_directories(dir + "taken");
  Show();
  // With a photo in the selection the dialog opens and is given the photos only; the folder is
  // left out and no name is asked.
  Select({"a.jpg", "sub/"});
  std::vector<std::wstring> files;
  EXPECT_TRUE(DialogOf<CRenameDlg>(CSAlbumPhotoList::kRename, [&](CRenameDlg& dialog) {
    for (const auto& file : dialog.m_rgFileList) files.push_back(file.szPath);
  }));
  EXPECT_EQ(files, std::vector<std::wstring>{Utf8ToWide(dir + "a.jpg")});
  EXPECT_TRUE(m_rgAsked.empty());

  const struct {
    std::wstring answer;
    // An empty answer is a cancelled prompt, "taken" is a folder that exists, and the dots are no
    // names of their own. The successful answer must stay last, because it takes away the "sub"
    // that the other rounds select.
    bool renamed;
  } kAnswers[] = {{L"..", false}, {L".", false}, {L"taken", false}, {L"", false}, {L"holiday", true}};
  for (const auto& c : kAnswers) {
    SCOPED_TRACE(c.answer);
    Show();
    Select({"sub/"});
    m_strAnswer = c.answer;
    m_rgAsked.clear();
    Command(CSAlbumPhotoList::kRename);
    ASSERT_EQ(m_rgAsked.size(), 1u);
    EXPECT_EQ(m_rgAsked[0].title, Str(L"renamefolder"));
    EXPECT_EQ(m_rgAsked[0].initial, L"sub");
    EXPECT_EQ(m_rgAsked[0].maxLen, 31);
    EXPECT_TRUE(m_rgAsked[0].fileName);
    // Exactly one of the two names exists after each round, so a refused name leaves the folder
    // where it was.
    EXPECT_EQ(fs::exists(dir + "sub"), !c.renamed);
    EXPECT_EQ(fs::exists(dir + "holiday"), c.renamed);
    EXPECT_TRUE(fs::is_directory(dir + "taken"));
  }
}

TEST_F(PhotoFileOpsTest, EditAndTheExtractionsOpenTheSelectedPhotoWithTheirStartAction) {
  Jpeg("a.jpg", 16, 16);
  fs::create_directories(dir + "sub");
  Show();
  Select({"a.jpg"});
  Command(CSAlbumPhotoList::kDevelop);
  Command(CSAlbumPhotoList::kMaskFile);
  // The wizard's methods: the stroke, keep and drop, the keyed-out backdrop.
  for (const int method :
       {CMatWizardDlg::METHOD_STROKE, CMatWizardDlg::METHOD_KEEP_DROP, CMatWizardDlg::METHOD_CHROMA}) {
    EXPECT_TRUE(DialogOf<CMatWizardDlg>(
        CSAlbumPhotoList::kMaskWizard, [method](CMatWizardDlg& wizard) { wizard.m_nChoice = method; },
        CDialogSprite::kIdOK));
  }
  // The default button cancels the wizard, which must open nothing: the list of actions below has
  // no entry for it.
  EXPECT_TRUE(DialogOf<CMatWizardDlg>(CSAlbumPhotoList::kMaskWizard, [](CMatWizardDlg&) {}));
  std::vector<unsigned> actions;
  for (const auto& opened : wnd.m_rgOpened) {
    EXPECT_EQ(opened.path, Utf8ToWide(dir + "a.jpg"));
    EXPECT_EQ(opened.kind, 0);
    EXPECT_EQ(opened.layers, -1);
    actions.push_back(opened.action);
  }
  // In order: editing gives 0, the mask file 1, then the wizard's stroke 3, keep and drop 2, and
  // the keyed-out backdrop 1, the same action as the mask file.
  EXPECT_EQ(actions, (std::vector<unsigned>{0, 1, 3, 2, 1}));

  // A folder first in the selection opens nothing.
  Select({"sub/"});
  ops().Develop();
  EXPECT_EQ(wnd.m_rgOpened.size(), 5u);

  // The tag dialog is given the first selected photo and the keywords of the list's search page:
  // the album's own, or another the list is given.
  Select({"a.jpg"});
  std::wstring tagged;
  // A placeholder whose address equals no real node, so the comparison below cannot pass if the
  // dialog never appeared or handed over null.
  CTreeNode unset;
  const CTreeNode* keywords = &unset;
  const auto look = [&](CAddTagDlg& dialog) {
    tagged = dialog.m_strPath;
    keywords = dialog.m_pTagNode;
  };
  EXPECT_TRUE(DialogOf<CAddTagDlg>(CSAlbumPhotoList::kTags, look));
  EXPECT_EQ(tagged, Utf8ToWide(dir + "a.jpg"));
  EXPECT_EQ(keywords, page->m_SearchPage.GetTagNode());
  const CSSearchPage& search = ShowSearchPage();
  // The frame goes back to the folder page while the list keeps the search page it was given. The
  // dialog must take its keywords from the list's page, not from the one in front.
  page->m_FolderFrame.SetCurPage(&page->m_FolderPage, true);
  EXPECT_TRUE(DialogOf<CAddTagDlg>(CSAlbumPhotoList::kTags, look));
  EXPECT_EQ(keywords, search.GetTagNode());
  EmptyPhotoDatabase(g_PhotoDB);
}

TEST_F(PhotoFileOpsTest, EditWithThreePhotosOpensTheBatchWithTheFirstPhotosFolder) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Jpeg(name, 16, 16);
  fs::create_directories(dir + "sub");
  Show();
  Select({"a.jpg", "b.jpg", "c.jpg", "sub/"});
  std::vector<std::wstring> files;
  std::wstring folder;
  EXPECT_TRUE(DialogOf<CBatchDlg>(CSAlbumPhotoList::kDevelop, [&](CBatchDlg& dialog) {
    for (const auto& file : dialog.m_rgFiles) files.push_back(file.m_szPath);
    folder = dialog.m_strSavePath.c_str();
    // The batch starts without any steps chosen, since the command passes on only files and a
    // folder.
    EXPECT_FALSE(dialog.m_Steps);
  }));
  EXPECT_EQ(files, (std::vector<std::wstring>{Utf8ToWide(dir + "a.jpg"), Utf8ToWide(dir + "b.jpg"),
                                              Utf8ToWide(dir + "c.jpg")}));
  // The dialog's save folder has no trailing slash, while dir has one.
  EXPECT_EQ(folder + L"/", Utf8ToWide(dir));
  EXPECT_TRUE(wnd.m_rgOpened.empty());
}

TEST_F(PhotoFileOpsTest, PrintingOnlyRawPhotosAsksAndYesOpensTheDialogEmpty) {
  MakePaperDatabase();
  AnswerA4PageSetup(wxPRINT_QUALITY_MEDIUM);
  WriteFile(dir + "shot.nef", {'r', 'a', 'w'});
  Show();
  Select({"shot.nef"});
  // A precondition of the test: the three letters are no real raw photo, yet the item must be
  // listed with the raw type.
  ASSERT_EQ(list().GetPhotoItem(IndexOf(dir + "shot.nef"))->m_nType, 8);
  // A value the dialog cannot produce here, so that the 0 expected below proves that the dialog
  // was really looked at.
  size_t photos = 99;
  EXPECT_TRUE(DialogOf<CBatchPrintDlg>(CSAlbumPhotoList::kBatchPrint,
                                       [&](CBatchPrintDlg& dialog) { photos = dialog.m_rgPhotos.size(); }));
  EXPECT_EQ(photos, 0u);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"RawCannotprint"));

  // No ends the command.
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdNo);
  };
  EXPECT_FALSE(DialogOf<CBatchPrintDlg>(CSAlbumPhotoList::kBatchPrint, [](CBatchPrintDlg&) {}));
  ClearPageSetup();
}

TEST_F(PhotoFileOpsTest, AddPhotoItemFillsInWhatThePhotoDatabaseKnows) {
  const auto record = [](const std::wstring& path, bool exif, uint8_t iso, uint16_t den) {
    PHOTO_DATA head{};
    head.dwMarker = PHOTO_DATA::kMarker;
    head.nPathHash = CPhotoCache::GetPathVerifyCode(path.c_str());
    // Lengths are in bytes, not characters: the 14 characters of /prefill/a.jpg take 56 bytes
    // where wchar_t has 4. The size field adds the head and shares its bits with the valid flag.
    // PushBack refuses a record whose head does not add up.
    head.wPathLength = uint16_t(path.size() * sizeof(wchar_t));
    head.wSize = uint16_t(sizeof head + head.wPathLength) | PHOTO_DATA::kValid;
    head.wWidth = 640;
    head.wHeight = 480;
    head.dwFileLength = 12345;
    // The year sits above bit 10, the day above bit 5, the month above bit 1, and the lowest bit
    // tells whether there is camera metadata. 7 March 2024 with metadata packs to 2072576 + 224 +
    // 6 + 1 = 2072807.
    head.SetDate((2024u << 10 | 7u << 5 | 3u << 1) | (exif ? 1u : 0u));
    // The low two bits hold the colour space, here 2, and bit 6 the flash, here 1. Both are
    // checked below.
    head.byExposureFlags = 2 | 1 << 6;
    head.byISO = iso;
    head.byFNumber = 28;
    head.wExposureNumerator = 1;
    head.wExposureDenominator = den;
    std::vector<unsigned char> bytes(head.Size());
    head.Write(bytes.data());
    std::memcpy(bytes.data() + sizeof head, path.data(), head.wPathLength);
    return bytes;
  };
  const struct {
    const wchar_t* path;
    bool exif;
    uint8_t iso;
    uint16_t den;
    uint16_t wantIso;
  } kCases[] = {
      {L"/prefill/a.jpg", true, 4, 250, 200},
      {L"/prefill/b.jpg", true, 0, 0, SHORTNUM::kNotSet},
      {L"/prefill/c.jpg", false, 4, 250, SHORTNUM::kNotSet},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(g_PhotoDB.PushBack(record(c.path, c.exif, c.iso, c.den).data()));
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const CPhotoItem* item = list().AddPhotoItem(1, c.path);
    ASSERT_NE(item, nullptr);
    const CMetaData::EXIF_INFO& info = item->m_ExifInfo;
    EXPECT_EQ(info.m_wWidth, 640);
    EXPECT_EQ(info.m_wHeight, 480);
    EXPECT_EQ(info.m_nISO.value, c.wantIso);
    // The record holds an f-number of 28, yet the item's stays unset: the pre-fill leaves it out
    // even when metadata is present.
    EXPECT_EQ(info.m_FNumber.denominator, 0);
    EXPECT_EQ(info.m_nFileSize, c.exif ? 12345u : 0u);
    EXPECT_EQ(info.m_ExposureTime.denominator, c.exif ? c.den : 0);
    EXPECT_EQ(info.m_nColorSpace.value, c.exif ? 2 : SHORTNUM::kNotSet);
    EXPECT_EQ(info.m_nFlash.value, c.exif ? 1 : SHORTNUM::kNotSet);
    // One stored date fills both times. The database keeps only the day, so the hours, minutes and
    // seconds stay 0.
    for (const _SYSTEMTIME& date : {info.m_timeTaken, info.m_timeDigitized}) {
      EXPECT_EQ(date.wYear, c.exif ? 2024 : 0);
      EXPECT_EQ(date.wMonth, c.exif ? 3 : 0);
      EXPECT_EQ(date.wDay, c.exif ? 7 : 0);
      EXPECT_EQ(date.wHour + date.wMinute + date.wSecond, 0);
    }
    // The file's time is read whether or not the database knew the photo.
    EXPECT_NE(info.m_timeFile.wYear, 0);
  }
  // Folders are not looked up.
  const CPhotoItem* folder = list().AddPhotoItem(CPhotoItem::kFolder, L"/prefill/a.jpg/");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->m_ExifInfo.m_wWidth, 0);
}

TEST_F(PhotoFileOpsTest, ADragOffersTheSelectedPathsWithFoldersButNeverDotDot) {
  Jpeg("a.jpg", 16, 16);
  Jpeg("b.jpg", 16, 16);
  fs::create_directories(dir + "sub");
  Show();
  Select({});
  // Without a selection no drag starts; the count of one further down confirms that this call
  // handed nothing to the window.
  EXPECT_FALSE(ops().BeginDragFiles());
  Select({"a.jpg", "sub/", "../"});
  EXPECT_TRUE(ops().BeginDragFiles());
  ASSERT_EQ(wnd.m_rgDraggedFiles.size(), 1u);
  wxArrayString want;
  // Paths come in the list's order, folders before files, not in the order they were selected. The
  // folder loses its trailing slash and the parent entry is left out.
  want.Add(wxString::FromUTF8(dir + "sub"));
  want.Add(wxString::FromUTF8(dir + "a.jpg"));
  EXPECT_EQ(wnd.m_rgDraggedFiles[0], want);
}
}  // namespace
