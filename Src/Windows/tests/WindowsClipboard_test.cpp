// The Windows clipboard: file lists copied, cut and pasted once through the shell's copy and
// move; bitmaps out and in, other programs' bitmaps refused with the paste message; text of
// the system code page; a clipboard held open by another program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Application.h"
#include "ClipboardCoders.h"
#include "ClipboardStore.h"
#include "DialogSprite.h"
#include "DibHeader.h"
#include "RenderWindowHooks.h"
#include "ShellFileOperation.h"
#include "TarnholtImage.h"
#include "TestPaths.h"
#include "WindowsClipboard.h"

using namespace win;

// Puts files, bitmaps and text through win::CClipboard and checks both the raw blocks on the
// clipboard and what a paste makes of them. The clipboard outlives a single test, so SetUp
// replaces its content with an empty text block. Put plays another program by placing a raw block,
// List and File prepare the input of CutOrCopyFiles, and DropEffect reads back whether a paste
// will copy or move. Message boxes are recorded in m_boxes, which lets a test tell a refusal that
// is told from a silent one.
class WindowsClipboardTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    g_App.m_StringTab.Clear();
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(ProgramDir() + "/basic/resource.txt"));
    g_App.m_StringTab.Sort();
    WindowsPlatformTest::SetUp();
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_boxes.push_back(text);
      return CDialogSprite::kIdOK;
    };
    Put(kCfText, {});
  }
  void TearDown() override {
    RenderWindowHooks() = m_SavedHooks;
    ShellReplaceQuestion() = nullptr;
    WindowsPlatformTest::TearDown();
  }
  // Another program's block, alone on the clipboard.
  static void Put(unsigned format, const std::vector<uint8_t>& block) {
    ASSERT_TRUE(win::CClipboard::SetFormatData(format, block.data(), block.size()));
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = m_root + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // The list form: each path, NUL, and an empty path.
  static std::wstring List(const std::vector<std::string>& paths) {
    std::wstring list;
    // Each byte becomes one wide character, which holds for ASCII paths only. For "/a" and "/b"
    // the list is "/a", NUL, "/b", NUL, NUL: 7 characters.
    for (const std::string& p : paths) list += std::wstring(p.begin(), p.end()) + L'\0';
    return list + L'\0';
  }
  uint32_t DropEffect() {
    std::vector<uint8_t> effect;
    uint32_t value = 0;
    // A missing format or a block of another size leaves the value at 0, which is neither the copy
    // nor the move effect.
    if (win::CClipboard::GetFormatData(PreferredDropEffectFormat(), &effect) && effect.size() == 4) {
      std::memcpy(&value, effect.data(), 4);
    }
    return value;
  }
  CRenderWindowHooks m_SavedHooks;
  std::vector<std::wstring> m_boxes;
};

TEST_F(WindowsClipboardTest, CopiedFilesPasteOnceAndEmptyTheClipboard) {
  const std::string a = File("from/a.jpg", "a"), b = File("from/b.jpg", "b");
  const std::wstring list = List({a, b});
  // The size is passed because the list contains NULs: it counts the closing ones too, and a
  // length taken from the pointer would stop after the first path.
  ASSERT_EQ(win::CClipboard::CutOrCopyFiles(list.c_str(), list.size(), true), 0u);
  EXPECT_EQ(DropEffect(), kDropEffectCopy);
  std::vector<uint8_t> block;
  ASSERT_TRUE(win::CClipboard::GetFormatData(kCfHdrop, &block));
  EXPECT_EQ(block, EncodeDropFiles({std::wstring(a.begin(), a.end()), std::wstring(b.begin(), b.end())}));
  // HaveContent answers with the size of the block, not just yes or no; 0 means there is none.
  EXPECT_EQ(win::CClipboard::HaveContent(ClipboardFormat::FileNames), block.size());

  fs::create_directories(m_root + "/to");
  const std::wstring to = std::wstring(m_root.begin(), m_root.end()) + L"/to";
  EXPECT_TRUE(win::CClipboard::PasteFile(to.c_str()));
  EXPECT_TRUE(fs::exists(m_root + "/to/a.jpg"));
  EXPECT_TRUE(fs::exists(m_root + "/to/b.jpg"));
  EXPECT_TRUE(fs::exists(a)) << "a copy";
  EXPECT_EQ(win::CClipboard::HaveContent(ClipboardFormat::FileNames), 0u);
  // The first pasted file is removed so that a second paste, if it did anything, would bring it
  // back and be noticed.
  fs::remove(m_root + "/to/a.jpg");
  EXPECT_FALSE(win::CClipboard::PasteFile(to.c_str())) << "a second paste does nothing";
  EXPECT_FALSE(fs::exists(m_root + "/to/a.jpg"));
}

TEST_F(WindowsClipboardTest, CutFilesAreMovedByThePaste) {
  const std::string a = File("from/a.jpg", "a");
  const std::wstring list = List({a});
  // The last argument false makes this a cut: it is recorded as the move effect beside the list,
  // and the file stays in place until the paste.
  ASSERT_EQ(win::CClipboard::CutOrCopyFiles(list.c_str(), list.size(), false), 0u);
  EXPECT_EQ(DropEffect(), kDropEffectMove);
  fs::create_directories(m_root + "/to");
  const std::wstring to = std::wstring(m_root.begin(), m_root.end()) + L"/to";
  EXPECT_TRUE(win::CClipboard::PasteFile(to.c_str()));
  EXPECT_TRUE(fs::exists(m_root + "/to/a.jpg"));
  EXPECT_FALSE(fs::exists(a));
}

TEST_F(WindowsClipboardTest, ABadListOrAClipboardHeldOpenChangesNothing) {
  Put(kCfText, {'o', 'l', 'd', 0});
  // "/a" and a single NUL: the path is ended, but the empty path that closes the list is missing.
  const std::wstring unterminated = std::wstring(L"/a") + L'\0';
  EXPECT_EQ(win::CClipboard::CutOrCopyFiles(unterminated.c_str(), unterminated.size(), true), kErrorInvalidParameter);
  // The test holds the clipboard open itself, in the place of another program, so the calls below
  // cannot get it.
  ASSERT_TRUE(ClipboardStore().Open());
  const std::wstring list = List({"/a"});
  EXPECT_EQ(win::CClipboard::CutOrCopyFiles(list.c_str(), list.size(), true), kErrorAccessDenied);
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(1, 1));
  EXPECT_FALSE(win::CClipboard::CopyBitmap(&image));
  EXPECT_EQ(win::CClipboard::HaveContent(ClipboardFormat::Bitmap), 0u);
  ClipboardStore().Close();
  std::wstring text;
  ASSERT_TRUE(win::CClipboard::GetText(&text));
  // Still the text put there at the start, so neither the bad list nor the calls made while the
  // clipboard was held had emptied it.
  EXPECT_EQ(text, L"old");
  // A damaged list on the clipboard pastes nothing.
  Put(kCfHdrop, {20, 0, 0, 0});
  // The four bytes give 20 as the offset at which the paths begin, far beyond the end of the
  // block, so the offset has to be checked against the size.
  EXPECT_FALSE(win::CClipboard::PasteFile(L"/tmp"));
}

TEST_F(WindowsClipboardTest, ACopiedBitmapPastesBackAndAForeignOneFromEitherFormat) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(3, 2));
  // Red runs from 0 to 50 and alpha from 0 to 5, so swapped rows or channels, or an alpha forced
  // to opaque, would fail the byte comparison below.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel8(uint8_t(10 * i), 1, 2, uint8_t(i));
  ASSERT_TRUE(win::CClipboard::CopyBitmap(&image));
  // A 40-byte header and 3 x 2 pixels of 4 bytes: 64 bytes.
  EXPECT_EQ(win::CClipboard::HaveContent(ClipboardFormat::Bitmap), 40u + 3 * 2 * 4);
  CTarnholtImage8 pasted;
  ASSERT_TRUE(win::CClipboard::PasteBitmap(&pasted));
  ASSERT_EQ(pasted.m_nBufferSize, image.m_nBufferSize);
  EXPECT_EQ(std::memcmp(pasted.m_pBuffer, image.m_pBuffer, image.m_nBufferSize), 0);

  // Another program's top-down picture offered only as a CF_DIBV5.
  BITMAP_V5_HEADER head;
  head.info.biSize = 124;
  head.info.biWidth = 1;
  // A negative height means that the rows run from the top down, so the first four bytes after the
  // header are the upper pixel.
  head.info.biHeight = -2;
  head.info.biBitCount = 32;
  std::vector<uint8_t> block(124);
  std::memcpy(block.data(), &head, 124);
  block.insert(block.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  Put(kCfDibV5, block);
  EXPECT_EQ(win::CClipboard::HaveContent(ClipboardFormat::Bitmap), block.size());
  ASSERT_TRUE(win::CClipboard::PasteBitmap(&pasted));
  // The bytes 1, 2, 3 are blue, green and red, hence red 3 and blue 1. The fourth byte is 0 in
  // both pixels, yet they come out opaque rather than invisible.
  EXPECT_EQ(pasted.GetPixel(0, 0), CPixel8(3, 2, 1, 255));
  EXPECT_EQ(pasted.GetPixel(0, 1), CPixel8(6, 5, 4, 255));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(WindowsClipboardTest, ASixteenBitOrDamagedBitmapShowsThePasteMessage) {
  BITMAP_INFO_HEADER head;
  head.biWidth = 2;
  head.biHeight = 1;
  head.biBitCount = 16;
  std::vector<uint8_t> block(40);
  std::memcpy(block.data(), &head, 40);
  // Two pixels of 16 bits fill this row of 4 bytes exactly, so the block is whole and only its
  // depth is refused.
  block.insert(block.end(), {1, 2, 3, 4});
  Put(kCfDib, block);
  CTarnholtImage8 image;
  // The 5 x 5 size serves as a mark: the width is still 5 after both refusals, so a failed paste
  // leaves the caller's picture in place.
  ASSERT_TRUE(image.Create(5, 5));
  EXPECT_FALSE(win::CClipboard::PasteBitmap(&image));
  // 30 bytes are less than the 40-byte header itself.
  Put(kCfDib, std::vector<uint8_t>(block.begin(), block.begin() + 30));
  EXPECT_FALSE(win::CClipboard::PasteBitmap(&image));
  const std::wstring message = Str(L"unsupportunPatternpaste");
  EXPECT_EQ(m_boxes, (std::vector<std::wstring>{message, message}));
  EXPECT_EQ(image.m_nWidth, 5u);
  Put(kCfText, {});
  EXPECT_FALSE(win::CClipboard::PasteBitmap(&image)) << "no bitmap: nothing said";
  EXPECT_EQ(m_boxes.size(), 2u);
}
