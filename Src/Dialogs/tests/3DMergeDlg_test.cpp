// The stereo picture dialog on the fake window: the template and its generator, the patch
// geometry, the alignment on synthetic textured pairs (serial and shared out alike), the common
// area, swap, the two previews and where clicks land, the saved file read back byte by byte,
// by the JPEG decoder and by exiftool, and saves that fail.
#include "3DMergeDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../Algorithm/tests/support/TestScene.h"
#include "Application.h"
#include "ImageCodec.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "WideString.h"
#include "support/DialogFixture.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using D = C3DMergeDlg;
// Photos of this size give an 8 x 8 patch and a search radius of 50, as the geometry test below
// shows, so the 40-pixel shift used throughout lies within reach.
constexpr int kW = 800, kH = 600;

// Does no bounds check, so a caller must know that four bytes follow at. The cast before each
// shift keeps a top byte of 0x80 or more out of the sign bit of an int.
uint32_t LE32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t LE16(const std::vector<unsigned char>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The value field (or offset) of an IFD's entry with the tag, counted from segment byte 8.
bool FindTag(const std::vector<unsigned char>& seg, size_t ifd, uint16_t tag, uint32_t* value) {
  const uint16_t n = LE16(seg, ifd);
  for (uint16_t i = 0; i < n; ++i) {
    // Entries of 12 bytes follow the two-byte count, and an entry's value field is its last four
    // bytes. With the directory at 16, the entries lie at 18, 30 and 42.
    const size_t e = ifd + 2 + 12 * i;
    if (LE16(seg, e) == tag) {
      *value = LE32(seg, e + 8);
      return true;
    }
  }
  // The value is left as it was, so callers assert the result before reading it.
  return false;
}

// The value of the first "[MPF...] Tag : value" line of exiftool's listing.
std::string TagValue(const std::string& tags, const std::string& tag) {
  size_t at = 0;
  while ((at = tags.find("[MPF", at)) != std::string::npos) {
    // On a last line without a line break end is npos: substr then takes the rest, and the next
    // find from npos ends the loop.
    const size_t end = tags.find('\n', at);
    const std::string line = tags.substr(at, end - at);
    const size_t group = line.find(']');
    const size_t colon = line.find(" : ");
    // The order check keeps the length in the substr below from wrapping round when a line has its
    // colon before the bracket.
    if (group != std::string::npos && colon != std::string::npos && colon > group) {
      std::string key = line.substr(group + 1, colon - group - 1);
      // exiftool pads tag names into a column, so the spaces on both sides have to go before the
      // comparison.
      key.erase(0, key.find_first_not_of(' '));
      key.erase(key.find_last_not_of(' ') + 1);
      if (key == tag) return line.substr(colon + 3);
    }
    at = end;
  }
  // An absent tag reads as an empty string, which fails the comparison in the test instead of
  // stopping it.
  return {};
}

// Gives each test its own folder for photos and output, and puts back the process-wide state a
// test may change: the skin path, the write limit and the file chooser.
class StereoTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    std::string tmpl = (fs::temp_directory_path() / "velmora-stereo-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so m_dir may be set only after it has succeeded.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    std::memcpy(m_savedBasic, g_App.m_Skin.m_szBasicPath, sizeof m_savedBasic);
  }
  void TearDown() override {
    std::memcpy(g_App.m_Skin.m_szBasicPath, m_savedBasic, sizeof m_savedBasic);
    CSafeFileWriter::FailAfterBytesForTest(-1);
    // The hook's lambda holds a pointer to this fixture, so it must not outlive the test.
    RenderWindowHooks().ChooseFile = nullptr;
    fs::remove_all(m_dir);
    DialogFixture::TearDown();
  }
  // A photo file of the scene taken through the map, or of one flat colour.
  std::wstring Photo(const std::string& name, const SHAKE_MAP& map = SHAKE_MAP(), int w = kW, int h = kH) {
    CTarnholtImage8 photo;
    // The same scene is rendered for each photo, so two photos differ only by their maps and the
    // expected offset is known exactly.
    CTestScene().Render(photo, w, h, map);
    return Save(name, photo);
  }
  std::wstring Flat(const std::string& name, CPixel8 colour, int w = kW, int h = kH) {
    CTarnholtImage8 photo;
    photo.Create(uint32_t(w), uint32_t(h));
    for (uint32_t i = 0; i < photo.m_nTotalPixel; ++i) photo.m_pBuffer[i] = colour;
    return Save(name, photo);
  }
  std::wstring Save(const std::string& name, const CTarnholtImage8& photo) {
    const std::wstring path = Utf8ToWide((m_dir / name).string());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function that
    // returns a value. The path comes back even when the save has failed.
    EXPECT_TRUE(photo.SaveToFile(path.c_str(), false));
    return path;
  }
  // With Shift(40, 0) for the right photo, what the left view has at x is found at x + 40 in the
  // right one; the tests expect that as the offset (40, 0).
  static SHAKE_MAP Shift(int dx, int dy) {
    SHAKE_MAP map;
    map.m_dX0 = dx;
    map.m_dY0 = dy;
    return map;
  }
  // The photos must be loaded before the window is created and initialised. Afterwards the centre
  // patch is aligned and the offset set, which the tests rely on. A failed ASSERT leaves only this
  // helper, not the calling test.
  void Open(D& dialog, const std::wstring& left, const std::wstring& right) {
    ASSERT_TRUE(dialog.AddImage(left.c_str(), right.c_str()));
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_3DMAKER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  // The save chooser answers with this path (empty: cancelled).
  void Answer(const fs::path& path) {
    // The path is captured by value because the hook is called long after Answer has returned.
    RenderWindowHooks().ChooseFile = [this, path](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      // Kept before the cancel check, so the request can be examined whatever the answer is.
      m_request = request;
      if (path.empty()) return false;
      paths = {Utf8ToWide(path.string())};
      return true;
    };
  }
  // The program reads the template from this folder from now on.
  void UseTemplateFolder(const fs::path& folder) {
    CopyPath(g_App.m_Skin.m_szBasicPath, Utf8ToWide(folder.string() + "/"));
  }

  fs::path m_dir;
  wchar_t m_savedBasic[std::size(g_App.m_Skin.m_szBasicPath)];
  CFileChooserRequest m_request;
};

// ---- The template

TEST(StereoTemplate, TheGeneratorWritesTheCommittedFile) {
  // The process id keeps test runs at the same time from writing to one file.
  const fs::path out = fs::temp_directory_path() / ("velmora-mpo-" + std::to_string(getpid()) + ".dat");
  const std::string command = "python3 '" + (fs::path(SourceDir()) / "tools/mpo/make_mpo_template.py").string() + "' '" +
                              out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<unsigned char> made = ReadAll(out);
  fs::remove(out);
  // Both skins carry their own copy, so a change to the generator has to be followed by new files
  // in both folders.
  EXPECT_EQ(made, ReadAll(fs::path(SourceDir()) / "Resources/basic/mpoApp2.dat"));
  EXPECT_EQ(made, ReadAll(fs::path(SourceDir()) / "Resources/basic.bright/mpoApp2.dat"));
}

TEST(StereoTemplate, ItsTwoSegmentsHoldTheMultiPictureFields) {
  const std::vector<unsigned char> all = ReadAll(fs::path(ProgramDir()) / "basic/mpoApp2.dat");
  ASSERT_EQ(all.size(), 270u);
  // The search starts one byte in to pass over the first segment's own marker. It finds the second
  // segment only because the first holds no other 0xFF, which is checked further down.
  const auto split = std::find(all.begin() + 1, all.end(), 0xFF);
  const std::vector<unsigned char> t1(all.begin(), split), t2(split, all.end());
  ASSERT_EQ(t1.size(), 172u);
  ASSERT_EQ(t2.size(), 98u);
  for (const auto* seg : {&t1, &t2}) {
    const std::vector<unsigned char>& s = *seg;
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1], 0xE2);
    // The length leaves out the two marker bytes: 170 for the first segment of 172 bytes, 96 for
    // the second of 98.
    EXPECT_EQ(size_t(s[2] << 8 | s[3]) + 2, s.size());  // big-endian, counting itself
    // The explicit length of 4 keeps the closing zero byte, at which a plain C string would end.
    EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 8), std::string("MPF\0", 4));
    EXPECT_EQ(LE32(s, 8), 0x002A4949u);  // "II*\0": little-endian
    // Offsets inside a segment count from the byte-order mark at segment byte 8, hence the + 8
    // wherever one is followed.
    EXPECT_EQ(LE32(s, 12), 8u);          // the first IFD at segment byte 16
  }
  // T1: the index IFD, then the first image's attributes.
  uint32_t v = 0;
  ASSERT_TRUE(FindTag(t1, 16, 0xB000, &v));
  // Four characters fit into the value field, so the version stands in the first entry itself, at
  // byte 26, and not behind an offset.
  EXPECT_EQ(std::string(t1.begin() + 16 + 2 + 8, t1.begin() + 16 + 2 + 12), "0100");
  ASSERT_TRUE(FindTag(t1, 16, 0xB001, &v));
  EXPECT_EQ(v, 2u);
  ASSERT_TRUE(FindTag(t1, 16, 0xB002, &v));
  EXPECT_EQ(v + 8, 58u);  // the MP entries at segment byte 58
  // The link to the next directory follows the three entries, at 16 + 2 + 36 = 54. The two 16-byte
  // picture entries then fill bytes 58 to 89, which puts the attributes at 90.
  const uint32_t attributes = LE32(t1, 16 + 2 + 3 * 12) + 8;
  EXPECT_EQ(attributes, 90u);
  EXPECT_EQ(LE32(t1, 58), 0x20020002u);  // representative, JPEG, multi-frame disparity
  EXPECT_EQ(LE32(t1, 74), 0x00020002u);
  // The fields the program writes: the two sizes and the second offset.
  EXPECT_EQ(D::kEntrySize1, 58u + 4);
  EXPECT_EQ(D::kEntrySize2, 74u + 4);
  EXPECT_EQ(D::kEntryOffset2, 74u + 8);
  for (size_t at : {D::kEntrySize1, D::kEntrySize2, D::kEntryOffset2}) EXPECT_EQ(LE32(t1, at), 0u);
  EXPECT_EQ(std::find(t1.begin() + 1, t1.end(), 0xFF), t1.end());
  // The first image's attributes are the second directory of the first segment; those of the
  // second image are the one directory of the second segment, at byte 16.
  for (auto [seg, ifd, number] : {std::tuple{&t1, size_t(attributes), 1u}, {&t2, size_t(16), 2u}}) {
    ASSERT_TRUE(FindTag(*seg, ifd, 0xB101, &v));
    EXPECT_EQ(v, number);
    ASSERT_TRUE(FindTag(*seg, ifd, 0xB204, &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(FindTag(*seg, ifd, 0xB205, &v));
    // These values are fractions of eight bytes, too long for the entry, so v is an offset to a
    // numerator and a denominator: 0/1 here and 65/1000 = 0.065 below.
    EXPECT_EQ(LE32(*seg, v + 8), 0u);
    EXPECT_EQ(LE32(*seg, v + 12), 1u);
    ASSERT_TRUE(FindTag(*seg, ifd, 0xB206, &v));
    EXPECT_EQ(LE32(*seg, v + 8), 65u);
    EXPECT_EQ(LE32(*seg, v + 12), 1000u);
  }
}

// ---- Geometry and alignment

TEST(StereoGeometry, PatchAndSearchFollowThePhotoSize) {
  // In these cases half is the width over 200 but at least 4, and radius the width over 16,
  // rounded down: 300 gives 4 and 18, 20000 gives 100 and 1250. Only the widest photo is searched
  // in steps above 1.
  const struct {
    int w, h, half, radius, step;
  } kCases[] = {{4000, 3000, 20, 250, 1}, {800, 600, 4, 50, 1}, {300, 200, 4, 18, 1}, {6000, 4000, 30, 375, 1},
                {20000, 900, 100, 1250, 6}};
  for (const auto& c : kCases) {
    const D::ALIGN_GEOMETRY g = D::AlignGeometry(c.w, c.h);
    EXPECT_EQ(g.nHalf, c.half) << c.w;
    EXPECT_EQ(g.nRadius, c.radius) << c.w;
    EXPECT_EQ(g.nStep, c.step) << c.w;
  }
}

TEST_F(StereoTest, IdenticalPhotosLineUpOnTheWholePicture) {
  const std::wstring left = Photo("left.png");
  D dialog;
  Open(dialog, left, left);
  // The opening patch is centred on the photo: 400 - 4 = 396 and 300 - 4 = 296.
  EXPECT_EQ(dialog.m_rcPatch, Rect(kW / 2 - 4, kH / 2 - 4, 8, 8));
  EXPECT_EQ(dialog.m_ptOffset, Point(0, 0));
  EXPECT_EQ(dialog.CommonArea(), Rect(0, 0, kW, kH));
  // The anaglyph of one picture: its red and blue from the same place.
  ASSERT_NE(dialog.m_imgPreview.m_pBuffer, nullptr);
  EXPECT_EQ(dialog.m_strOutName, L"left.mpo");
  EXPECT_EQ(dialog.m_strOutFolder, Utf8ToWide(m_dir.string()));
}

TEST_F(StereoTest, AShiftedRightViewIsFoundAndCut) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  EXPECT_EQ(dialog.m_ptOffset, Point(40, 0));
  // The last 40 columns of the left view have no partner in the right one, which leaves 760 x 600.
  EXPECT_EQ(dialog.CommonArea(), Rect(0, 0, kW - 40, kH));
  // Every thread count finds the same, wherever the patch is.
  for (Point at : {Point(100, 80), Point(600, 500), Point(30, 20)}) {
    dialog.m_rcPatch = Rect(at.x - 4, at.y - 4, 8, 8);
    dialog.AlignPhotos(1);
    const Point serial = dialog.m_ptOffset;
    for (int threads : {2, 3, 8}) {
      // A wrong offset is put in first, so that a run that sets nothing can't pass on the serial
      // result.
      dialog.m_ptOffset = Point(99, 99);
      dialog.AlignPhotos(threads);
      EXPECT_EQ(dialog.m_ptOffset, serial) << at.x << " " << threads;
    }
    EXPECT_EQ(serial, Point(40, 0)) << at.x;
  }
}

// Every candidate sums to 0: the first, the search area's top-left, wins on any thread count.
TEST_F(StereoTest, AUniformPatchTakesTheSearchAreasCorner) {
  const std::wstring grey = Flat("grey.png", CPixel8(128, 128, 128, 255));
  D dialog;
  Open(dialog, grey, grey);
  // The search begins a full radius of 50 up and to the left of the patch.
  EXPECT_EQ(dialog.m_ptOffset, Point(-50, -50));
  for (int threads : {1, 4}) {
    dialog.m_ptOffset = Point();
    dialog.AlignPhotos(threads);
    EXPECT_EQ(dialog.m_ptOffset, Point(-50, -50));
  }
  // Near the corner the search area is cut to the photo.
  dialog.m_rcPatch = Rect(10, 20, 8, 8);
  dialog.AlignPhotos();
  // From a patch at (10, 20) a radius of 50 would begin at (-40, -30). Cut to the photo it begins
  // at (0, 0), which is (-10, -20) from the patch.
  EXPECT_EQ(dialog.m_ptOffset, Point(-10, -20));
}

TEST_F(StereoTest, SwappingTwiceRestoresViewsAndOffset) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  CTarnholtImage8* left = dialog.m_pLeft;
  const auto swap = [&] {
    // Sent as the panel's click, so the message handling is tested along with the swap.
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, D::kSwapItem, 0, &dialog.m_panel);
  };
  swap();
  // The photos stay where they are in the array; the swap changes which of them the view pointers
  // name.
  EXPECT_EQ(dialog.m_pLeft, &dialog.m_rgPhotos[1]);
  EXPECT_EQ(dialog.m_ptOffset, Point(-40, 0));
  // With an offset of -40 a left column x is matched by x - 40, which exists from x = 40 on, so
  // the cut moves to the left edge.
  EXPECT_EQ(dialog.CommonArea(), Rect(40, 0, kW - 40, kH));
  swap();
  EXPECT_EQ(dialog.m_pLeft, left);
  EXPECT_EQ(dialog.m_ptOffset, Point(40, 0));
}

TEST_F(StereoTest, UnfitPhotosAreRefused) {
  const std::wstring left = Photo("left.png");
  // One row less is enough for a refusal: the two photos must have the same size.
  const std::wstring small = Photo("small.png", SHAKE_MAP(), kW, kH - 1);
  const std::wstring broken = Utf8ToWide((m_dir / "broken.jpg").string());
  std::ofstream(WideToUtf8(broken)) << "not a picture";
  const std::wstring longPath(1100, L'a');
  for (auto [l, r] : {std::pair{left, small}, {left, broken}, {broken, left},
                      {left, Utf8ToWide((m_dir / "missing.png").string())}, {longPath, left}}) {
    D dialog;
    EXPECT_FALSE(dialog.AddImage(l.c_str(), r.c_str()));
  }
}

// ---- The previews

TEST_F(StereoTest, TheAnaglyphTakesRedFromTheLeftAndMostOfTheRestFromTheRight) {
  D dialog;
  Open(dialog, Flat("red.png", CPixel8(200, 100, 50, 255)), Flat("cyan.png", CPixel8(10, 220, 180, 255)));
  // Flat photos tie at every candidate and so get a corner offset. Setting it to zero compares
  // whole pictures, and the preview has to be rebuilt by hand after that.
  dialog.m_ptOffset = Point(0, 0);
  dialog.UpdatePreviewImage();
  const CTarnholtImage8& p = dialog.m_imgPreview;
  ASSERT_NE(p.m_pBuffer, nullptr);
  // 800 x 600 in the 738 x 372 frame: fitted to its height, centred across.
  const Rect frame = dialog.m_rcPreviewFrame;
  EXPECT_EQ(int(p.m_nHeight), frame.height);
  // 372 * 800 / 600 = 496 wide, which leaves a margin of (738 - 496) / 2 = 121 on each side.
  EXPECT_EQ(int(p.m_nWidth), frame.height * kW / kH);
  EXPECT_EQ(dialog.m_rcDisplay.width, frame.width - 2 * ((frame.width - int(p.m_nWidth)) / 2));
  // Green mixes seven parts of the right view with one of the left: (7 * 220 + 100) / 8 = 205.
  // Steps of 997 are no multiple of the 496-pixel row, so the samples spread over the columns.
  for (uint32_t i = 0; i < p.m_nTotalPixel; i += 997) EXPECT_EQ(p.m_pBuffer[i], CPixel8(200, (7 * 220 + 100) / 8, 180, 255));
}

TEST_F(StereoTest, SideBySideMapsClicksOnItsLeftHalfOnly) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, D::kSideBySideItem, 0, &dialog.m_panel);
  EXPECT_FALSE(dialog.m_bAnaglyph);
  const CTarnholtImage8& p = dialog.m_imgPreview;
  ASSERT_NE(p.m_pBuffer, nullptr);
  const Rect display = dialog.m_rcDisplay;
  // The display area covers the left view alone, half of the composed picture, and clicks are
  // mapped through it.
  EXPECT_EQ(display.width * 2, int(p.m_nWidth));
  // Two views side by side fill the frame's width.
  EXPECT_EQ(int(p.m_nWidth), dialog.m_rcPreviewFrame.width);
  // Half a display width beyond the area's right edge is the middle of the right view.
  const Point inRightHalf(display.GetRight() + display.width / 2, display.y + display.height / 2);
  EXPECT_FALSE(dialog.ActiveArea().Contains(inRightHalf));
  MouseEvent event;
  // An offset no alignment of this pair would give shows whether a click has aligned anything.
  dialog.m_ptOffset = Point(7, 7);
  dialog.OnLButtonDown(inRightHalf, event);
  EXPECT_EQ(dialog.m_ptOffset, Point(7, 7));  // not a click on the picture: nothing aligned
  // A click on the left half aligns there.
  const Point centre(display.x + display.width / 2, display.y + display.height / 2);
  EXPECT_TRUE(dialog.ActiveArea().Contains(centre));
  // Taken before the click, which sets a new patch and offset.
  const Point at = dialog.DisplayToLeft(centre);
  dialog.OnLButtonDown(centre, event);
  EXPECT_EQ(dialog.m_rcPatch, Rect(at.x - 4, at.y - 4, 8, 8));
  EXPECT_EQ(dialog.m_ptOffset, Point(40, 0));
  // The anaglyph maps the whole picture again.
  dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, D::kAnaglyphItem, 0, &dialog.m_panel);
  // The margins are halved on each side, so the area may be a pixel wider than the picture.
  EXPECT_NEAR(dialog.m_rcDisplay.width, int(dialog.m_imgPreview.m_nWidth), 1);
}

// ---- The file

TEST_F(StereoTest, TheSavedFileHoldsBothViewsWhereItsEntriesSay) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  const fs::path out = m_dir / "stereo.mpo";
  Answer(out);
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(m_request.name, L"left.mpo");
  EXPECT_EQ(m_request.folder, Utf8ToWide(m_dir.string()));
  EXPECT_EQ(m_request.wildcard, Str(L"mpofile"));
  EXPECT_EQ(m_request.style, CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt);

  const std::vector<unsigned char> file = ReadAll(out);
  ASSERT_GT(file.size(), 400u);
  // The first segment starts at byte 20, after the 2-byte start marker and the 18-byte JFIF
  // segment.
  const std::vector<unsigned char> t1(file.begin() + 20, file.begin() + 20 + 172);
  const uint32_t size1 = LE32(t1, D::kEntrySize1), size2 = LE32(t1, D::kEntrySize2), offset2 = LE32(t1, D::kEntryOffset2);
  // Checked first, since size1 comes from the file and is used as an index next.
  ASSERT_LT(size1 + 1, file.size());
  EXPECT_EQ(file[size1], 0xFF);
  EXPECT_EQ(file[size1 + 1], 0xD8);
  // The second offset counts from the byte-order mark, at file byte 20 + 8 = 28, while size1 is
  // also the file position where the second image begins.
  EXPECT_EQ(offset2 + 28, size1);
  EXPECT_EQ(size2, file.size() - size1);
  // Both frames start with the start marker and the JFIF segment re-marked APP1.
  for (size_t at : {size_t(0), size_t(size1)}) {
    EXPECT_EQ(file[at + 2], 0xFF);
    EXPECT_EQ(file[at + 3], 0xE1);
    EXPECT_EQ(std::string(file.begin() + at + 6, file.begin() + at + 10), "JFIF");
    EXPECT_EQ(file[at + 20], 0xFF);
    EXPECT_EQ(file[at + 21], 0xE2);
  }
  // Each frame decodes to its view's crop: the left from (0, 0), the right from (40, 0).
  const auto expectFrame = [&](size_t from, size_t length, const CTarnholtImage8& photo, int x0) {
    CTarnholtImage8 frame;
    ASSERT_TRUE(CImageCodec::DecodeJpegMem(file.data() + from, unsigned(length), &frame));
    ASSERT_EQ(frame.m_nWidth, uint32_t(kW - 40));
    ASSERT_EQ(frame.m_nHeight, uint32_t(kH));
    double error = 0;
    for (uint32_t y = 0; y < frame.m_nHeight; y += 7)
      for (uint32_t x = 0; x < frame.m_nWidth; x += 7)
        error += std::abs(frame.GetPixel(x, y).g - photo.GetPixel(x + uint32_t(x0), y).g);
    // JPEG is lossy, so the mean difference in green is bounded instead of zero. Sampling every
    // 7th of 760 columns gives 760 / 7 + 1 = 109 samples, and of 600 rows 86.
    EXPECT_LT(error / double((frame.m_nWidth / 7 + 1) * (frame.m_nHeight / 7 + 1)), 4.0);
  };
  expectFrame(0, size1, *dialog.m_pLeft, 0);
  expectFrame(size1, size2, *dialog.m_pRight, 40);

  // exiftool's reading: the MPF group with version 0100 and two images, the second image whole.
  const std::string tags = Exiftool(out.string());
  EXPECT_EQ(TagValue(tags, "MPFVersion"), "0100") << tags;
  EXPECT_EQ(TagValue(tags, "NumberOfImages"), "2") << tags;
  const fs::path second = m_dir / "second.jpg";
  const std::string command = "exiftool -b -MPImage2 '" + out.string() + "' > '" + second.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<unsigned char> image2 = ReadAll(second);
  ASSERT_EQ(image2.size(), size_t(size2));
  // An outside reader following the entries gets the second image byte for byte, so its size and
  // offset are both right.
  EXPECT_TRUE(std::equal(image2.begin(), image2.end(), file.begin() + size1));
}

TEST_F(StereoTest, AFailedWriteLeavesNoFileAndKeepsTheDialogOpen) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  const fs::path fresh = m_dir / "fresh.mpo", existing = m_dir / "existing.mpo";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // dialog tries to replace the file.
  std::ofstream(existing) << "the old file";
  for (const fs::path& out : {fresh, existing}) {
    m_rgBoxes.clear();
    // A complete file is longer than 400 bytes, so a limit of 300 stops the save partway through.
    CSafeFileWriter::FailAfterBytesForTest(300);
    Answer(out);
    dialog.OnOK();
    CSafeFileWriter::FailAfterBytesForTest(-1);
    // A result of 0 means the dialog has not been ended, so the user can try another place.
    EXPECT_EQ(dialog.GetResult(), 0) << out;
    ASSERT_EQ(m_rgBoxes.size(), 1u);
    EXPECT_EQ(m_rgBoxes[0], Str(L"unexpect"));
  }
  EXPECT_FALSE(fs::exists(fresh));
  const std::vector<unsigned char> old = ReadAll(existing);
  EXPECT_EQ(std::string(old.begin(), old.end()), "the old file");
  EXPECT_EQ(fs::directory_entry(m_dir).exists(), true);
  // Only the photos and the old file are left: no temporary file either.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(m_dir)) files += entry.is_regular_file();
  // The three are left.png, right.png and existing.mpo.
  EXPECT_EQ(files, 3);
  // A cancelled chooser closes the dialog without a file.
  Answer(fs::path());
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
}

TEST_F(StereoTest, AnUnfitTemplateIsRefusedAndNothingWritten) {
  D dialog;
  Open(dialog, Photo("left.png"), Photo("right.png", Shift(40, 0)));
  const std::vector<unsigned char> good = ReadAll(fs::path(ProgramDir()) / "basic/mpoApp2.dat");
  // Dropping 90 bytes and putting a 2-byte marker in front leaves a first part of 172 - 90 + 2 =
  // 84 bytes. The second offset's field ends at byte 86, so it no longer fits.
  std::vector<unsigned char> longer = good, unsplit = good, shortFirst(good.begin() + 90, good.end());
  // One byte over the limit, with the split still in place, so the length alone is the reason for
  // the refusal.
  longer.resize(513, 0);
  // Without a second 0xFF there is nothing to mark where the second segment begins.
  std::replace(unsplit.begin() + 1, unsplit.end(), uint8_t(0xFF), uint8_t(0xFE));
  shortFirst.insert(shortFirst.begin(), {0xFF, 0xE2});
  const struct {
    const char* what;
    const std::vector<unsigned char>* bytes;
  } kCases[] = {{"missing", nullptr}, {"longer than 512 bytes", &longer}, {"without a split", &unsplit},
                {"a first part short of the entries", &shortFirst}};
  for (const auto& c : kCases) {
    const fs::path folder = m_dir / c.what;
    fs::create_directory(folder);
    // A null entry leaves the folder empty, which makes the case of an absent template.
    if (c.bytes) std::ofstream(folder / "mpoApp2.dat", std::ios::binary).write(reinterpret_cast<const char*>(c.bytes->data()), std::streamsize(c.bytes->size()));
    UseTemplateFolder(folder);
    const fs::path out = folder / "stereo.mpo";
    EXPECT_FALSE(dialog.SaveMPO(Utf8ToWide(out.string()).c_str())) << c.what;
    EXPECT_FALSE(fs::exists(out)) << c.what;
  }
}

TEST(StereoFrames, AJpegWithoutAQuantisationTableHasNoFrame) {
  const unsigned char none[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
  const unsigned char table[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0xFF, 0xD9};
  unsigned int rest = 77;
  EXPECT_EQ(D::GetFrameData(none, sizeof none, &rest), nullptr);
  // Without a table the count is left untouched.
  EXPECT_EQ(rest, 77u);
  EXPECT_EQ(D::GetFrameData(table, sizeof table, &rest), table + 2);
  // The frame runs from the table's marker to the end of the data: 8 - 2 = 6 bytes.
  EXPECT_EQ(rest, 6u);
}

}  // namespace
