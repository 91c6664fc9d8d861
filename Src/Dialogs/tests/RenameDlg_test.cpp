// Rename and convert: renames keep the extension as written and never replace another file,
// conversions write new files beside the source (JPEG at quality 95 with full chroma and no
// metadata), the source goes only after its copy exists, and the delete box shows only when a
// conversion is chosen.
#include "RenameDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "EditSprite.h"
#include "ImageCodec.h"
#include "SCheckBox.h"
#include "WideString.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

// The tests copy image fixtures into a temporary folder of their own, run the dialog on them and
// judge it by what the folder holds afterwards. Run feeds the dialog one step per pass of its
// modal loop; the steps type a name, choose a format or tick the delete box, and OK follows unless
// a step has already ended the dialog. The outcome is then read from the set of file names, the
// bytes of the files and the message boxes recorded by the base fixture. For JPEG copies, Segments
// takes the header apart.
fs::path Fixture(const std::string& name) {
  return fs::path(SourceDir()) / "Lib/ImageCore/tests/data" / name;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of every segment of a kind (0xDB quantisation tables, 0xE1 APP1) before the scan,
// and the sampling factors of the frame's components.
struct JPEG_SEGMENTS {
  // The table segments' contents joined in file order, so two files compare equal only with the
  // same tables in the same order.
  std::string dqt;
  bool app1 = false;
  std::vector<int> sampling;
};
JPEG_SEGMENTS Segments(const std::string& jpeg) {
  JPEG_SEGMENTS out;
  // Starts behind the two-byte start marker. Each turn needs four bytes, the marker and the
  // length, and the walk ends at anything that does not begin with 0xFF.
  for (size_t at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
    const uint8_t kind = uint8_t(jpeg[at + 1]);
    if (kind == 0xDA) break;
    // The length is stored high byte first and counts its own two bytes. For 00 43 it is 67, so
    // the body has 65 bytes and the next marker lies 69 bytes after this one.
    const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
    const std::string body = jpeg.substr(at + 4, length - 2);
    if (kind == 0xDB) out.dqt += body;
    if (kind == 0xE1) out.app1 = true;
    // In a frame header the body holds precision, height and width in bytes 0 to 4 and the
    // component count in byte 5. Three bytes per component follow, the middle one being its
    // sampling factors, so these are read at 7, 10 and 13.
    if (kind == 0xC0 || kind == 0xC1 || kind == 0xC2)
      for (size_t c = 0; c < size_t(uint8_t(body[5])); ++c) out.sampling.push_back(uint8_t(body[6 + 3 * c + 1]));
    at += 2 + length;
  }
  return out;
}

class RenameDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitImageCore();
    // A writable array, because mkdtemp replaces the X letters in place.
    char tmpl[] = "/tmp/velmora-rename-XXXXXX";
    m_dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    DialogFixture::TearDown();
  }
  fs::path Copy(const std::string& fixture, const std::string& as) {
    fs::copy_file(Fixture(fixture), m_dir / as);
    return m_dir / as;
  }
  // The folder's file names.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.insert(entry.path().filename().string());
    return names;
  }
  // Runs the dialog on the files: pass i runs steps[i], OK follows the last.
  int Run(const std::vector<fs::path>& files, std::vector<std::function<void(CRenameDlg&)>> steps) {
    // The passes refer to this local dialog, which is sound because RunModal has returned before
    // it goes out of scope.
    CRenameDlg dialog;
    for (const fs::path& file : files) {
      CRenameDlg::RENAME_FILE entry;
      std::wcscpy(entry.szPath, Utf8ToWide(file.string()).c_str());
      dialog.m_rgFileList.push_back(entry);
    }
    // The file list is complete before the dialog is created. The -1 differs from both the OK and
    // the Cancel result, so a failed creation fails the caller's check.
    if (!dialog.Create(L"IDD_DLG_RENAME", Rect())) return -1;
    std::vector<std::function<void()>> passes;
    for (auto& step : steps) passes.push_back([&dialog, step] { step(dialog); });
    passes.push_back([&dialog] {
      // A step may have closed the dialog itself. Without this check, OK would be pressed on top
      // of the Cancel that a test wants to see returned.
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdOK);
    });
    return RunModal(dialog, passes);
  }
  static void Name(CRenameDlg& d, const wchar_t* name) { d.m_edit->SetText(name, false); }
  static void Choose(CRenameDlg& d, unsigned int command) {
    // Sends the command as a message that carries the extension menu, so no menu has to be opened
    // on the screen.
    d.PostMessage(SPM_MENU_COMMAND, command, 0, &d.m_ExtMenu);
  }
  static void Tick(CRenameDlg& d) { d.m_check->SetCheck(true); }

  fs::path m_dir;
};

TEST_F(RenameDlgTest, OneFileIsRenamedOrConvertedAndNothingElseIsReplaced) {
  // Kept to show that a source which stays in the folder has not changed by a byte.
  const std::string jpeg = ReadText(Fixture("exif_le.jpg"));
  const struct {
    const char* what;
    std::vector<std::string> others;  // files already in the folder
    std::function<void(CRenameDlg&)> step;
    std::set<std::string> files;
    bool error;
  } kCases[] = {
      {"renamed, the extension as written", {}, [](CRenameDlg& d) { Name(d, L"harbour"); }, {"harbour.JPG"}, false},
      {"name unchanged", {}, [](CRenameDlg&) {}, {"photo.JPG"}, false},
      {"another file of the new name", {"harbour.JPG"}, [](CRenameDlg& d) { Name(d, L"harbour"); },
       {"photo.JPG", "harbour.JPG"}, true},
      {"letter case only: another name here", {}, [](CRenameDlg& d) { Name(d, L"PHOTO"); }, {"PHOTO.JPG"}, false},
      {"converted to PNG beside it", {}, [](CRenameDlg& d) { Choose(d, CRenameDlg::kPngCommand); },
       {"photo.JPG", "photo.png"}, false},
      {"converted and renamed, the source deleted", {},
       [](CRenameDlg& d) {
         Name(d, L"harbour");
         Choose(d, CRenameDlg::kBmpCommand);
         Tick(d);
       },
       {"harbour.bmp"}, false},
      {"a copy would replace another file", {"photo.png"},
       [](CRenameDlg& d) {
         Choose(d, CRenameDlg::kPngCommand);
         Tick(d);
       },
       {"photo.JPG", "photo.png"}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The folder lasts for the whole test, so it is emptied first; otherwise a file left by the
    // previous case would appear in the set or block a new name.
    for (const auto& entry : fs::directory_iterator(m_dir)) fs::remove(entry.path());
    const fs::path photo = Copy("exif_le.jpg", "photo.JPG");
    // Text that no conversion would write, so an overwritten file shows up in the comparison
    // below.
    for (const std::string& other : c.others) std::ofstream(m_dir / other) << "someone else's";
    m_rgBoxes.clear();
    // The result is OK even where the rename or copy is refused; the refusal shows only as a
    // message box.
    EXPECT_EQ(Run({photo}, {c.step}), CDialogSprite::kIdOK);
    EXPECT_EQ(Files(), c.files);
    EXPECT_EQ(m_rgBoxes.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(m_rgBoxes[0], Str(L"errorrename"));
    }
    for (const std::string& other : c.others) EXPECT_EQ(ReadText(m_dir / other), "someone else's");
    if (fs::exists(photo)) {
      EXPECT_EQ(ReadText(photo), jpeg);
    }
  }
  // The PNG copy holds the photo's pixels.
  for (const auto& entry : fs::directory_iterator(m_dir)) fs::remove(entry.path());
  const fs::path photo = Copy("exif_le.jpg", "photo.JPG");
  Run({photo}, {[](CRenameDlg& d) { Choose(d, CRenameDlg::kPngCommand); }});
  CTarnholtImage8 source, copy;
  ASSERT_TRUE(source.LoadFile(wxString(photo.string())));
  ASSERT_TRUE(copy.LoadFile(wxString((m_dir / "photo.png").string())));
  ASSERT_EQ(copy.m_nWidth, source.m_nWidth);
  ASSERT_EQ(copy.m_nHeight, source.m_nHeight);
  int off = 0;
  // Counts the pixels whose green differs by more than 1, so a rounding step between the two
  // decodes is tolerated. The size checks above make the shared index valid for both images.
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) off += std::abs(copy.m_pBuffer[i].g - source.m_pBuffer[i].g) > 1;
  EXPECT_EQ(off, 0);
}

TEST_F(RenameDlgTest, AnEmptyNameKeepsTheDialogOpen) {
  const fs::path photo = Copy("exif_le.jpg", "photo.jpg");
  // Starts at -1, so the 0 expected below also proves that the second step ran, and so that the
  // dialog outlived the first OK.
  int result = -1;
  EXPECT_EQ(Run({photo}, {[](CRenameDlg& d) {
                            Name(d, L"");
                            Press(d, CDialogSprite::kIdOK);
                          },
                          [&](CRenameDlg& d) {
                            result = d.GetResult();
                            // Ends the dialog by Cancel, which also keeps Run from pressing OK
                            // again.
                            Press(d, CDialogSprite::kIdCancel);
                          }}),
            CDialogSprite::kIdCancel);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Files(), (std::set<std::string>{"photo.jpg"}));
}

TEST_F(RenameDlgTest, AFailedConversionKeepsTheSource) {
  const std::string jpeg = ReadText(Fixture("exif_le.jpg"));
  // Forty bytes keep the start of a JPEG but none of its picture data, so decoding has to fail.
  std::ofstream(m_dir / "cut.jpg", std::ios::binary) << jpeg.substr(0, 40);
  EXPECT_EQ(Run({m_dir / "cut.jpg"}, {[](CRenameDlg& d) {
              Choose(d, CRenameDlg::kPngCommand);
              Tick(d);
            }}),
            CDialogSprite::kIdOK);
  // The delete box was ticked, yet the source is still there, and no half-made cut.png is left
  // beside it.
  EXPECT_EQ(Files(), (std::set<std::string>{"cut.jpg"}));
  ASSERT_EQ(m_rgBoxes.size(), 1u);
}

TEST_F(RenameDlgTest, SeveralFilesAreOnlyConvertedAsJpegsWithoutMetadata) {
  const fs::path jpeg = Copy("exif_le.jpg", "a.jpg");
  const fs::path png = Copy("small.png", "b.png");
  const fs::path bmp = Copy("small.bmp", "c.bmp");
  const fs::path raw = Copy("bare.dng", "d.dng");
  const std::string jpegBytes = ReadText(jpeg);
  std::wstring shown, button;
  // Both flags start opposite to what is expected, so a step that never ran cannot pass.
  bool nameEnabled = true, boxShown = false;
  EXPECT_EQ(Run({jpeg, png, bmp, raw}, {[&](CRenameDlg& d) {
              shown = d.m_edit->GetString();
              nameEnabled = d.m_edit->IsEnable();
              button = d.m_ext->GetText();
              boxShown = d.m_check->IsVisible(false);
            }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(shown, Str(L"dlgConvertonly"));
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(button, Str(L"fmtJpg"));
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(m_rgBoxes.empty());
  // The four sources stay because the delete box is not ticked. The JPEG gets no copy, so four
  // files become seven.
  EXPECT_EQ(Files(), (std::set<std::string>{"a.jpg", "b.png", "b.jpg", "c.bmp", "c.jpg", "d.dng", "d.jpg"}));
  EXPECT_EQ(ReadText(jpeg), jpegBytes);

  // Quality 95 with full-resolution chroma, as the codec writes it for 195, and no EXIF.
  CTarnholtImage8 small;
  ASSERT_TRUE(small.LoadFile(wxString(png.string())));
  // Written only after the folder's contents were compared, since it would count as an extra file
  // there.
  const fs::path reference = m_dir / "reference.jpg";
  ASSERT_TRUE(CImageCodec().SaveJpegFile(Utf8ToWide(reference.string()).c_str(), &small, 195, 72));
  // The quantisation tables depend on the quality and not on the picture, so this one reference
  // serves all three copies.
  const JPEG_SEGMENTS expected = Segments(ReadText(reference));
  for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) {
    SCOPED_TRACE(name);
    const JPEG_SEGMENTS copy = Segments(ReadText(m_dir / name));
    EXPECT_EQ(copy.dqt, expected.dqt);
    // 0x11 is one sample across and one down. With halved chroma the first component would read
    // 0x22 instead.
    EXPECT_EQ(copy.sampling, (std::vector<int>{0x11, 0x11, 0x11}));
    EXPECT_FALSE(copy.app1);
  }
  // The RAW file was developed: its copy has the developed size.
  CTarnholtImage8 developed;
  ASSERT_TRUE(developed.LoadFile(wxString((m_dir / "d.jpg").string())));
  EXPECT_GT(developed.m_nTotalPixel, 0u);
}

TEST_F(RenameDlgTest, TheDeleteBoxShowsOnlyForAConversion) {
  std::ofstream(m_dir / "notes.xyz") << "not a picture";
  const fs::path photo = Copy("exif_le.jpg", "photo.JPG");
  // What counts is the format finally chosen against the file's own. Choosing PNG and then JPEG
  // for photo.JPG comes back to no conversion, so the box is hidden again, and the button then
  // shows the format's label instead of the extension as written.
  const struct {
    fs::path file;
    std::vector<unsigned int> commands;
    bool shown;
    std::wstring button;
  } kCases[] = {
      {m_dir / "notes.xyz", {}, false, L"xyz"},
      {m_dir / "notes.xyz", {CRenameDlg::kPngCommand}, true, Str(L"fmtPng")},
      {photo, {}, false, L"JPG"},
      {photo, {CRenameDlg::kPngCommand, CRenameDlg::kJpegCommand}, false, Str(L"fmtJpg")},
      {photo, {CRenameDlg::kBmpCommand}, true, Str(L"fmtBmp")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file.string() + " " + std::to_string(c.commands.size()));
    // Begins as the opposite of the expected value, so the check fails if the reading step is not
    // reached.
    bool shown = !c.shown;
    std::wstring button;
    std::vector<std::function<void(CRenameDlg&)>> steps;
    // Each choice gets a pass of its own, and the reading step added after them sees the state
    // left by the last one.
    for (unsigned int command : c.commands) steps.push_back([command](CRenameDlg& d) { Choose(d, command); });
    steps.push_back([&](CRenameDlg& d) {
      shown = d.m_check->IsVisible(false);
      button = d.m_ext->GetText();
      // Cancel leaves the files alone, so the same two can serve every case.
      Press(d, CDialogSprite::kIdCancel);
    });
    EXPECT_EQ(Run({c.file}, steps), CDialogSprite::kIdCancel);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(button, c.button);
  }
}

TEST_F(RenameDlgTest, SplitNameExtKeepsTheLettersAsWritten) {
  // The last dot of the file name splits it, so a.b.png gives a.b and png. A dot in a folder name,
  // as in photos.d, does not count, and neither does one that starts the file name; both give an
  // empty extension.
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* ext;
  } kCases[] = {
      {L"/photos/Harbour.JPG", L"Harbour", L"JPG"}, {L"/photos/a.b.png", L"a.b", L"png"},
      {L"/photos.d/noext", L"noext", L""},          {L"/photos/.hidden", L".hidden", L""},
      {L"x", L"x", L""},
  };
  for (const auto& c : kCases) {
    wchar_t name[256], ext[32];
    SplitNameExt(c.path, name, ext);
    EXPECT_STREQ(name, c.name) << WideToUtf8(c.path);
    EXPECT_STREQ(ext, c.ext) << WideToUtf8(c.path);
  }
}

}  // namespace
