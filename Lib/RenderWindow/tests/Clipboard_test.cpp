/*
 * Runs CClipboard against a clipboard held in memory and a scratch folder on disk. The fixture
 * installs the fake as the backend before each test and detaches it afterwards, so whatever
 * CClipboard stores is read back from the fake. The paste tests write small files, put their paths
 * on the clipboard, paste into another folder and compare the bytes found there. Whether a paste
 * emptied the clipboard is seen from the fake's count of clears or from the formats it still
 * offers.
 */
#include "Clipboard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TarnholtImage.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {

// A clipboard in memory holding one of the three formats, as the desktop's does.
class CFakeClipboard : public IClipboardBackend {
 public:
  // The getters all ask here first, so a clipboard that does not open, or one holding another
  // format, makes them fail without touching the caller's output.
  bool Offers(ClipboardFormat format) override { return m_bOpens && m_nFormat == format; }
  bool SetText(const wxString& text) override {
    if (!Take(ClipboardFormat::UnicodeText)) return false;
    m_strText = text;
    return true;
  }
  bool SetFileNames(const wxArrayString& files) override {
    if (!Take(ClipboardFormat::FileNames)) return false;
    m_rgFiles = files;
    return true;
  }
  bool SetBitmap(const CTarnholtImage8& image) override {
    if (!Take(ClipboardFormat::Bitmap)) return false;
    return m_imgBitmap.DuplicateFrom(&image);
  }
  bool GetText(wxString* text) override {
    if (!Offers(ClipboardFormat::UnicodeText)) return false;
    *text = m_strText;
    return true;
  }
  bool GetFileNames(wxArrayString* files) override {
    if (!Offers(ClipboardFormat::FileNames)) return false;
    *files = m_rgFiles;
    return true;
  }
  bool GetBitmap(CTarnholtImage8* image) override {
    return Offers(ClipboardFormat::Bitmap) && image->DuplicateFrom(&m_imgBitmap);
  }
  // Drops only the format. The stored data stays in its member but can no longer be reached,
  // because the getters go through Offers. A refused clear is not counted.
  bool Clear() override {
    if (!m_bOpens) return false;
    m_nFormat.reset();
    ++m_nClears;
    return true;
  }

  bool m_bOpens = true;  // false: another program holds the clipboard
  // Empty before the first set and after a clear; an empty optional equals no format, so nothing
  // is offered then.
  std::optional<ClipboardFormat> m_nFormat;
  int m_nClears = 0;

 private:
  // Every setter passes through here. Overwriting the one format is what makes new content hide
  // the old, such as a picture replacing text.
  bool Take(ClipboardFormat format) {
    if (!m_bOpens) return false;
    m_nFormat = format;
    return true;
  }

  wxString m_strText;
  wxArrayString m_rgFiles;
  CTarnholtImage8 m_imgBitmap;
};

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real folder's path.
    std::string pattern = (fs::temp_directory_path() / "clipboard-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern;
    SetClipboardBackend(&m_Clipboard);
  }
  void TearDown() override {
    // The backend is a plain pointer to a member of this fixture, so it is withdrawn before the
    // fixture is destroyed.
    SetClipboardBackend(nullptr);
    std::error_code ec;
    // The overload with an error code does not report a failed removal by throwing.
    fs::remove_all(m_Root, ec);
  }

  fs::path At(const std::string& relative) const { return m_Root / relative; }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories(At(relative).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file when Write returns. An existing file is replaced.
    std::ofstream(At(relative), std::ios::binary) << bytes;
  }
  // A missing file gives a marker text instead of an empty string, so it cannot be mistaken for an
  // empty file and shows up clearly in a failed comparison.
  std::string Read(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Puts absolute paths on the clipboard. The files need not exist, which the tests for missing
  // sources rely on.
  void CopyNames(std::initializer_list<std::string> relatives) {
    wxArrayString names;
    for (const std::string& r : relatives) names.Add(wxString(Utf8ToWide(At(r).string())));
    ASSERT_TRUE(CClipboard::CutOrCopyFiles(names));
  }
  bool Paste(const std::string& folder, bool move) {
    return CClipboard::PasteFile(wxString(Utf8ToWide(At(folder).string())), move);
  }

  CFakeClipboard m_Clipboard;
  fs::path m_Root;
};

TEST_F(ClipboardTest, TextAndFormats) {
  EXPECT_TRUE(CClipboard::SetContent(wxString(L"Grüße")));
  EXPECT_TRUE(CClipboard::HaveContent(ClipboardFormat::UnicodeText));
  EXPECT_EQ(CClipboard::GetTextContent(), wxString(L"Grüße"));

  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(2, 2));
  std::fill_n(image.m_pBuffer, 4, CPixel8(1, 2, 3, 255));
  ASSERT_TRUE(CClipboard::CopyBitmap(&image));
  // Only the picture is there now.
  EXPECT_EQ(CClipboard::GetTextContent(), wxString());
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::FileNames));
  EXPECT_TRUE(CClipboard::GetFileNames().IsEmpty());
  EXPECT_FALSE(CClipboard::CopyBitmap(nullptr));
  EXPECT_FALSE(CClipboard::GetBitmap(nullptr));

  // An empty list is refused and leaves the picture.
  EXPECT_FALSE(CClipboard::CutOrCopyFiles(wxArrayString()));
  EXPECT_TRUE(CClipboard::HaveContent(ClipboardFormat::Bitmap));

  // A clipboard that cannot be opened gives the empty values.
  m_Clipboard.m_bOpens = false;
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::Bitmap));
  EXPECT_FALSE(CClipboard::SetContent(wxString("x")));
  EXPECT_EQ(CClipboard::GetTextContent(), wxString());
  CTarnholtImage8 out;
  EXPECT_FALSE(CClipboard::GetBitmap(&out));

  // And so does no clipboard at all.
  SetClipboardBackend(nullptr);
  EXPECT_FALSE(CClipboard::SetContent(wxString("x")));
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::UnicodeText));
}

TEST_F(ClipboardTest, PasteNeverReplacesAFileButGivesTheNewOneTheNextFreeName) {
  Write("from/a.txt", "new a");
  Write("from/b.txt", "new b");
  Write("to/a.txt", "old a, longer");
  // A newly created file would not normally get execute bits, so finding 0751 on the copy shows
  // that the mode was carried over.
  chmod(At("from/b.txt").c_str(), 0751);
  CopyNames({"from/a.txt", "from/b.txt"});

  EXPECT_TRUE(Paste("to", false));
  EXPECT_EQ(Read("to/a.txt"), "old a, longer");
  EXPECT_EQ(Read("to/a (2).txt"), "new a");
  EXPECT_EQ(Read("to/b.txt"), "new b");
  EXPECT_EQ(fs::status(At("to/b.txt")).permissions() & fs::perms::all, fs::perms(0751));
  // Again: each name taken now, so each goes beside its namesake.
  EXPECT_TRUE(Paste("to", false));
  // Numbering goes on from the first paste's "a (2)". The folder now holds a, a (2), a (3), b and
  // b (2), the five entries counted below.
  EXPECT_EQ(Read("to/a (3).txt"), "new a");
  EXPECT_EQ(Read("to/b (2).txt"), "new b");
  // A copy leaves the sources and the clipboard.
  EXPECT_EQ(Read("from/a.txt"), "new a");
  EXPECT_EQ(CClipboard::GetFileNames().size(), 2u);
  // No work file is left beside the new ones.
  EXPECT_EQ(std::distance(fs::directory_iterator(At("to")), fs::directory_iterator()), 5);
}

TEST_F(ClipboardTest, PasteNeverCopiesAFileOrFolderOntoItself) {
  Write("from/a.txt", "keep me");
  Write("from/sub/c.txt", "c");
  CopyNames({"from/a.txt", "from/sub"});
  // Copying into the folder the names came from truncated nothing.
  EXPECT_TRUE(Paste("from", false));
  EXPECT_EQ(Read("from/a.txt"), "keep me");
  EXPECT_EQ(Read("from/sub/c.txt"), "c");

  // A hard link elsewhere is the same file too.
  fs::create_directories(At("to"));
  // Two paths lead to one file here, so comparing the paths would not reveal that source and
  // target are the same.
  ASSERT_EQ(0, link(At("from/a.txt").c_str(), At("to/a.txt").c_str()));
  EXPECT_TRUE(Paste("to", false));
  EXPECT_EQ(Read("to/a.txt"), "keep me");

  // A folder into itself or below itself.
  CopyNames({"from"});
  // The target folder would lie inside the tree being read. Both pastes report success although
  // they do nothing, and the second is a move, which must not remove the source either.
  EXPECT_TRUE(Paste("from", false));
  EXPECT_TRUE(Paste("from/sub", true));
  EXPECT_FALSE(fs::exists(At("from/from")));
  EXPECT_FALSE(fs::exists(At("from/sub/from")));
  EXPECT_EQ(Read("from/sub/c.txt"), "c");
  // That cut did nothing, so its names stay for a paste elsewhere.
  EXPECT_EQ(m_Clipboard.m_nClears, 0);
}

TEST_F(ClipboardTest, PasteMergesFoldersKeepingTheTargetsFiles) {
  Write("from/album/a.jpg", "source a");
  Write("from/album/b.jpg", "source b");
  Write("from/album/.hidden", "hidden");
  Write("from/album/deep/c.jpg", "source c");
  Write("to/album/a.jpg", "target a");
  CopyNames({"from/album"});

  // The copy is not complete (a.jpg was left out), which the paste reports.
  EXPECT_FALSE(Paste("to", false));
  // A folder whose name is taken is merged into its namesake instead of getting a numbered name. A
  // file inside it that clashes is left out, not renamed, and that makes the result false.
  EXPECT_EQ(Read("to/album/a.jpg"), "target a");
  EXPECT_EQ(Read("to/album/b.jpg"), "source b");
  EXPECT_EQ(Read("to/album/.hidden"), "hidden");
  EXPECT_EQ(Read("to/album/deep/c.jpg"), "source c");

  // Moved onto the same partial copy: the source stays, but the clipboard is emptied.
  EXPECT_FALSE(Paste("to", true));
  EXPECT_EQ(Read("from/album/a.jpg"), "source a");
  // The count goes from 0 to 1 with the move, even though it returned false; the copy before it
  // left the names in place.
  EXPECT_EQ(m_Clipboard.m_nClears, 1);
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::FileNames));
}

TEST_F(ClipboardTest, PasteMovesFilesAndFoldersOnce) {
  Write("from/a.txt", "a");
  Write("from/tree/b.txt", "b");
  Write("to/a.txt", "kept");
  Write("to/tree/other.txt", "other");
  CopyNames({"from/a.txt", "from/tree"});

  // The two items take different ways: a.txt clashes and becomes "a (2).txt", while tree joins the
  // existing folder, where nothing clashes, so its copy is complete and the source can go.
  EXPECT_TRUE(Paste("to", true));
  EXPECT_EQ(Read("to/a.txt"), "kept");
  EXPECT_EQ(Read("to/a (2).txt"), "a");
  EXPECT_EQ(Read("to/tree/b.txt"), "b");
  EXPECT_EQ(Read("to/tree/other.txt"), "other");
  // The complete copy of a folder removes the source.
  EXPECT_FALSE(fs::exists(At("from/a.txt")));
  EXPECT_FALSE(fs::exists(At("from/tree")));
  // A second paste has nothing to do.
  EXPECT_TRUE(CClipboard::GetFileNames().IsEmpty());
  // With no names on the clipboard a paste counts as a success, not as a failure.
  EXPECT_TRUE(Paste("from", true));
  EXPECT_FALSE(fs::exists(At("from/a.txt")));

  // Moving into the folder the files came from leaves them there.
  CopyNames({"to/a (2).txt", "to/tree"});
  EXPECT_TRUE(Paste("to", true));
  EXPECT_EQ(Read("to/a (2).txt"), "a");
  EXPECT_FALSE(fs::exists(At("to/a (3).txt")));
  EXPECT_EQ(Read("to/tree/b.txt"), "b");
  // Unlike the cut of a folder into its own subfolder, which keeps its names, this move empties
  // the clipboard although the files stayed where they were.
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::FileNames));
}

TEST_F(ClipboardTest, PasteGoesOnAfterAFailedItemAndReportsIt) {
  Write("from/b.txt", "b");
  CopyNames({"from/missing.txt", "from/b.txt"});
  // Fails because the target folder does not exist. The names stay on the clipboard, so the next
  // paste uses them without another copy.
  EXPECT_FALSE(Paste("to-missing-folder", false));
  fs::create_directories(At("to"));
  wxArrayString leftOut;
  EXPECT_FALSE(CClipboard::PasteFile(wxString(Utf8ToWide(At("to").string())), false, &leftOut));
  EXPECT_EQ(Read("to/b.txt"), "b");
  // The list names the source by its full path and holds only the item that failed, not b.txt,
  // which was pasted after it.
  EXPECT_EQ(leftOut, wxArrayString(1, wxString(Utf8ToWide(At("from/missing.txt").string()))));
}

TEST_F(ClipboardTest, LinksInsideATreeAreCopiedAsLinks) {
  Write("from/tree/a.txt", "a");
  // A link back to the tree's own top would make a followed copy endless.
  fs::create_directory_symlink("..", At("from/tree/up"));
  fs::create_symlink("a.txt", At("from/tree/alias"));
  fs::create_directories(At("to"));
  CopyNames({"from/tree"});

  EXPECT_TRUE(Paste("to", false));
  EXPECT_EQ(Read("to/tree/a.txt"), "a");
  EXPECT_TRUE(fs::is_symlink(At("to/tree/up")));
  // read_symlink returns the stored text, so the copy has kept the relative "..", which now leads
  // to the new tree's parent and not back to the source.
  EXPECT_EQ(fs::read_symlink(At("to/tree/up")), "..");
  EXPECT_TRUE(fs::is_symlink(At("to/tree/alias")));
}

TEST_F(ClipboardTest, BitmapFromTheFirstNamedFile) {
  CTarnholtImage8 png, jpeg;
  ASSERT_TRUE(png.Create(3, 2));
  // Alpha runs 0, 40, 80 up to 200, a different value for each pixel, so a loader that drops or
  // flattens transparency is noticed.
  for (uint32_t i = 0; i < 6; ++i) png.m_pBuffer[i] = CPixel8(uint8_t(10 * i), 50, 200, uint8_t(40 * i));
  ASSERT_TRUE(jpeg.Create(8, 8));
  std::fill_n(jpeg.m_pBuffer, 64, CPixel8(0, 0, 0, 255));
  fs::create_directories(At("pics"));
  ASSERT_TRUE(png.SaveToFile(Utf8ToWide(At("pics/first.png").string()).c_str(), true));
  ASSERT_TRUE(jpeg.SaveToFile(Utf8ToWide(At("pics/second.jpg").string()).c_str(), false));

  CopyNames({"pics/first.png", "pics/second.jpg"});
  CTarnholtImage8 got;
  // The clipboard holds only file names, so the picture has to be loaded from the first path. The
  // 3 by 2 size tells it apart from the 8 by 8 second file.
  ASSERT_TRUE(CClipboard::GetBitmap(&got));
  ASSERT_EQ(got.m_nWidth, 3u);
  ASSERT_EQ(got.m_nHeight, 2u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(got.m_pBuffer[i].a, png.m_pBuffer[i].a) << i;
    EXPECT_EQ(got.m_pBuffer[i].r, png.m_pBuffer[i].r) << i;
  }

  CopyNames({"pics/missing.png"});
  EXPECT_FALSE(CClipboard::GetBitmap(&got));
}

}  // namespace
