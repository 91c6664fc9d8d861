// The batch print dialog on the shipped layout over the fake window, with an A4 page set-up and
// the shipped size presets (2.5 x 3.5, 3.5 x 5, 4 x 6, 5 x 7, 8 x 10): the rows of the copy
// list, removing copies and deleting presets, the typed and full-page sizes, the photos the
// chooser brings, the layout thrown away by every change, the print tasks and their files, the
// strip following the printed page, and how the preparation's and the job's outcomes close the
// dialog.
#include "BatchPrintDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "ImageCodec.h"
#include "PrivateHome.h"
#include "SStaticText.h"
#include "WideString.h"
#include "support/DialogFixture.h"
#include "support/PageSetup.h"

namespace fs = std::filesystem;

namespace {

// The rows of the shipped presets in the size list.
enum { ROW_TYPED = 0, ROW_2X3 = 1, ROW_3X5 = 2, ROW_4X6 = 3, ROW_5X7 = 4, ROW_8X10 = 5 };

using CTestBatchPrintDlg = CTestPrintJob<CBatchPrintDlg>;

// Each test gets its own home folder, an A4 page set-up and two window hooks that answer from
// members: the file chooser from m_rgChosen, the name prompt from m_strName. An empty member plays
// a user who cancels, and both start out empty, so a test that wants an answer fills the member
// before it triggers the prompt.
class BatchPrintDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-batchprint");
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    MakePaperDatabase();
    AnswerA4PageSetup(wxPRINT_QUALITY_MEDIUM);
    // The list is read when the hook is called, not when it is installed, so a test can change the
    // answer between two AddPhotos calls.
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest&, std::vector<std::wstring>& paths) {
      paths = m_rgChosen;
      return !paths.empty();
    };
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*, Point,
                                                   bool) {
      if (m_strName.empty()) return false;
      // maxLen counts characters without the terminator, so the buffer holds one more.
      CutCopy(buffer, size_t(maxLen) + 1, m_strName.c_str());
      return true;
    };
  }
  void TearDown() override {
    ClearPageSetup();
    DialogFixture::TearDown();
    // Removed after the base's teardown, so the home folder is still there while the base shuts
    // down.
    fs::remove_all(m_root);
  }

  // Does by hand what comes before a modal loop: Create makes the controls, then OnInitDialog
  // fills them. Photos may be added before this, because AddPhoto works on a dialog that has no
  // controls yet. A failed ASSERT leaves this helper alone; the calling test runs on.
  void Open(CBatchPrintDlg& dialog) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH_PRINT", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  // A w x h photo file of one colour; its path.
  std::wstring WritePhoto(const std::string& name, int w = 40, int h = 30, CPixel8 colour = CPixel8(200, 60, 30, 255)) {
    CTarnholtImage8 picture;
    // EXPECT and not ASSERT, because gtest's fatal assertions can stand only in functions that
    // return void.
    EXPECT_TRUE(picture.Create(uint32_t(w), uint32_t(h)));
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, colour);
    const std::wstring path = Utf8ToWide(m_root + "/" + name);
    EXPECT_TRUE(picture.SaveToFile(path.c_str(), false)) << name;
    return path;
  }
  // Rows count the typed size as row 0, so offered preset n, counted from 0, is at row n + 1.
  static void SelectSize(CBatchPrintDlg& d, int row) { d.m_preset->SelectItem(row, false, false); }
  static void SelectCopy(CBatchPrintDlg& d, int row) { d.m_list->SelectItem(row, false, false); }
  // The row is selected before the fields are set, so whatever the selection does to the fields,
  // the typed text is what stays in them. Either text may be empty or no number.
  static void TypeSize(CBatchPrintDlg& d, const wchar_t* w, const wchar_t* h) {
    SelectSize(d, ROW_TYPED);
    d.m_width->SetText(w, false);
    d.m_height->SetText(h, false);
  }
  // Reads the tree's top-level nodes directly, in their order in the list; deeper nodes would not
  // appear.
  static std::vector<std::wstring> Rows(const CFlatSimpleList* list) {
    std::vector<std::wstring> rows;
    for (const CTreeNode* node : list->m_Root.m_rgpChildren) rows.push_back(node->m_strName.c_str());
    return rows;
  }
  // The text expected for a typed copy's row. It is formatted from the shipped string, so a new
  // wording or language does not break the comparisons.
  static std::wstring Typed(double w, double h) {
    return wxString::Format(Str(L"CustomizeCopy"), w, h).ToStdWstring();
  }
  static bool Enabled(CBatchPrintDlg& d, unsigned int id) { return d.GetDlgItem(id)->IsEnable(); }

  std::string m_root;
  std::vector<std::wstring> m_rgChosen;
  std::wstring m_strName;
};

TEST_F(BatchPrintDlgTest, TheCopyListShowsThePhotoItsTypedCopiesThenItsPresetsCounted) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  EXPECT_EQ(Rows(dialog.m_preset),
            (std::vector<std::wstring>{Str(L"dlgCustomPrintSize"), L"2.5 x 3.5", L"3.5 x 5", L"4 x 6",
                                       L"5 x 7", L"8 x 10"}));
  SelectCopy(dialog, 0);
  SelectSize(dialog, ROW_4X6);
  // With false the copy goes to the photo of the selected row; later tests pass true, which gives
  // one to every photo.
  for (int i = 0; i < 3; ++i) dialog.AddCopy(false);
  TypeSize(dialog, L"2", L"3");
  dialog.AddCopy(false);
  // The typed copy was added last but stands above the preset. Three 4 x 6 copies share one row,
  // with their number in brackets.
  EXPECT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", Typed(2, 3), L"4 x 6(3)"}));
  // Copies are counted here, not rows: 3 presets + 1 typed = 4, though the list has three rows
  // including the photo's own.
  EXPECT_EQ(dialog.m_nCopyCount, 4);
  // The photo's row stays selected as the list is made again.
  EXPECT_EQ(dialog.m_list->GetCurSelIndex(), 0);
  // m_rgCopyItems has one entry for each row of the copy list, photo rows included, so index 2 is
  // the 4 x 6 row. Its m_nPreset leaves out the typed size: size row 3 is preset 2.
  const COPY_ITEM& preset = dialog.m_rgCopyItems[2];
  EXPECT_EQ(preset.m_nPreset, 2);
  EXPECT_EQ(preset.m_dWidth, 4);
  EXPECT_EQ(preset.m_dHeight, 6);

  // One copy per click; the row goes with its last copy.
  for (const char* expected : {"4 x 6(2)", "4 x 6(1)", ""}) {
    // Selected again before each click, so the loop does not lean on what RemoveItem does to the
    // selection.
    SelectCopy(dialog, 2);
    dialog.RemoveItem();
    const std::vector<std::wstring> rows = Rows(dialog.m_list);
    // The empty string marks the pass that takes the last of the three copies; the photo and its
    // typed copy are the two rows left.
    if (*expected) {
      ASSERT_EQ(rows.size(), 3u);
      EXPECT_EQ(rows[2], Utf8ToWide(expected));
    } else {
      EXPECT_EQ(rows.size(), 2u);
    }
  }
  SelectCopy(dialog, 1);
  dialog.RemoveItem();
  EXPECT_EQ(Rows(dialog.m_list), std::vector<std::wstring>{L"beach"});
  // On a photo's own row RemoveItem takes the photo itself, so m_rgPhotos must empty together with
  // the list.
  SelectCopy(dialog, 0);
  dialog.RemoveItem();
  EXPECT_TRUE(dialog.m_rgPhotos.empty());
  EXPECT_EQ(dialog.m_list->GetRowCount(), 0);
}

// 6 x 4 is the 4 x 6 preset turned, and saving a preset treats the two as one size. Removal
// therefore has to tell the copies apart by where they came from: a match on dimensions alone
// could take the preset's copy and leave the typed row standing.
TEST_F(BatchPrintDlgTest, ATypedRowRemovesATypedCopyNotAPresetOfTheSameSize) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  SelectCopy(dialog, 0);
  SelectSize(dialog, ROW_4X6);
  dialog.AddCopy(false);
  TypeSize(dialog, L"6", L"4");
  dialog.AddCopy(false);
  ASSERT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", Typed(6, 4), L"4 x 6(1)"}));
  SelectCopy(dialog, 1);
  dialog.RemoveItem();
  EXPECT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", L"4 x 6(1)"}));
}

// Copies refer to their preset by index, so deleting one touches the copies of others too. Its own
// copies become typed ones with the size they had, and copies of presets further down must have
// their index lowered by one, or they would point at the wrong preset.
TEST_F(BatchPrintDlgTest, DeletingAPresetLeavesItsCopiesTheirSizeAndMovesTheLaterPresets) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  SelectCopy(dialog, 0);
  SelectSize(dialog, ROW_3X5);
  dialog.AddCopy(false);
  SelectSize(dialog, ROW_5X7);
  dialog.AddCopy(false);
  dialog.AddCopy(false);
  // Arranged before the deletion, so that the fall of PageCount from above 0 to 0 can be seen
  // further down.
  dialog.Arrange();
  ASSERT_GT(dialog.PageCount(), 0);
  ASSERT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", L"3.5 x 5(1)", L"5 x 7(2)"}));

  SelectSize(dialog, ROW_3X5);
  dialog.RemovePreset();
  EXPECT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", Typed(3.5, 5), L"5 x 7(2)"}));
  EXPECT_EQ(dialog.m_preset->GetRowCount(), 5);
  const std::vector<ONE_COPY>& copies = dialog.m_rgPhotos[0]->m_rgCopyList;
  ASSERT_EQ(copies.size(), 3u);
  // -1 marks a typed copy. 3.5 x 5 was preset 1 and 5 x 7 preset 3, so with preset 1 gone the 5 x
  // 7 copies must carry 2, which is also where the name is found in m_File.
  EXPECT_EQ(copies[0].m_nPreset, -1);
  EXPECT_EQ(copies[1].m_nPreset, 2);
  EXPECT_EQ(std::wstring(dialog.m_File.m_rgItems[2].m_szName), L"5 x 7");
  // The pages pointed at the copies: they are gone until the user arranges again.
  EXPECT_EQ(dialog.PageCount(), 0);
  // The typed size is never deleted, and the file keeps the change.
  SelectSize(dialog, ROW_TYPED);
  dialog.RemovePreset();
  EXPECT_EQ(dialog.m_preset->GetRowCount(), 5);
  // Loaded through a separate store, so the count comes from the disk and not from the dialog's
  // memory. The file holds four presets against five rows, since the typed size is not stored.
  CStructFile<PAPER_SIZE> stored;
  ASSERT_TRUE(stored.Load(kPaperSizeFile));
  EXPECT_EQ(stored.m_rgItems.size(), 4u);
}

// Follows two buttons through the dialog's states: Arrange comes on once there is a copy, OK once
// there are pages. Adding a copy or a photo takes the dialog back to the unarranged state, and OK
// stays off until Arrange has run again.
TEST_F(BatchPrintDlgTest, AChangeAfterArrangingStopsPrintingUntilArrangedAgain) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  EXPECT_FALSE(Enabled(dialog, CBatchPrintDlg::kArrangeButton));
  EXPECT_FALSE(Enabled(dialog, CDialogSprite::kIdOK));
  SelectSize(dialog, ROW_4X6);
  dialog.AddCopy(true);
  EXPECT_TRUE(Enabled(dialog, CBatchPrintDlg::kArrangeButton));
  EXPECT_FALSE(Enabled(dialog, CDialogSprite::kIdOK));
  dialog.Arrange();
  EXPECT_EQ(dialog.PageCount(), 1);
  EXPECT_TRUE(Enabled(dialog, CDialogSprite::kIdOK));
  // The pointer is read again after the next change, so the test also relies on the dialog keeping
  // this control and changing just its text.
  const auto* count = dynamic_cast<CSStaticText*>(dialog.GetDlgItem(CBatchPrintDlg::kPageCount));
  ASSERT_NE(count, nullptr);
  // The three numbers are the first page shown, the last page shown and the number of pages.
  EXPECT_EQ(std::wstring(count->GetText()),
            wxString::Format(Str(L"pagescount"), 1, 1, 1).ToStdWstring());
  dialog.AddCopy(true);
  EXPECT_EQ(dialog.PageCount(), 0);
  // The layout's list has to go along with the pages. Adding a copy can make the photo's vector
  // move its elements, and pointers kept to them would then dangle.
  EXPECT_TRUE(dialog.m_Layout.m_rgCopies.empty());
  EXPECT_FALSE(Enabled(dialog, CDialogSprite::kIdOK));
  EXPECT_EQ(std::wstring(count->GetText()), L"");
  dialog.Arrange();
  EXPECT_TRUE(Enabled(dialog, CDialogSprite::kIdOK));
  m_rgChosen = {WritePhoto("hill.png")};
  // The new photo has no copies yet and would not alter a page, but it still counts as a change.
  dialog.AddPhotos();
  EXPECT_FALSE(Enabled(dialog, CDialogSprite::kIdOK));
}

// There are two kinds of refusal. A side that is empty, zero or no number adds nothing and stays
// silent; a size too large for the paper adds nothing but shows one message. A4 is about 8.27 x
// 11.69 inches, so 9 x 12 fits neither way, while 11 x 8 is wider than the page but fits when
// turned to 8 x 11.
TEST_F(BatchPrintDlgTest, TypedSizesThatAreEmptyZeroOrTooLargeAddNothing) {
  const struct {
    const wchar_t* w;
    const wchar_t* h;
    size_t copies;
    size_t boxes;
  } kCases[] = {
      {L"0", L"3", 0, 0}, {L"", L"3", 0, 0}, {L"3", L"", 0, 0}, {L".", L"3", 0, 0},
      {L"9", L"12", 0, 1}, {L"11", L"8", 1, 0}, {L"2", L"3", 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.w) << " x " << WideToUtf8(c.h));
    // The fixture is shared by all cases of the loop, so without this the messages of earlier
    // cases would be counted again.
    m_rgBoxes.clear();
    CBatchPrintDlg dialog;
    ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
    Open(dialog);
    TypeSize(dialog, c.w, c.h);
    dialog.AddCopy(true);
    EXPECT_EQ(dialog.m_rgPhotos[0]->m_rgCopyList.size(), c.copies);
    ASSERT_EQ(m_rgBoxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(m_rgBoxes[0], Str(L"Cannotfitin"));
    }
  }
}

// A4 is 210 x 297 mm, or 8.26772 x 11.69291 inches. Less 0.01 on each side that is 8.25772 x
// 11.68291, which the fields show with six significant digits as 8.25772 and 11.6829.
TEST_F(BatchPrintDlgTest, TheFullPageCopyFillsA4LessAHundredth) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("hill.png").c_str()));
  Open(dialog);
  // No copy row selected: every photo gets one.
  dialog.AddFullPageCopy();
  EXPECT_EQ(std::wstring(dialog.m_width->GetString()), L"8.25772");
  EXPECT_EQ(std::wstring(dialog.m_height->GetString()), L"11.6829");
  EXPECT_EQ(dialog.SelectedSizeRow(), ROW_TYPED);
  for (const auto& photo : dialog.m_rgPhotos) {
    ASSERT_EQ(photo->m_rgCopyList.size(), 1u);
    // Asks the layout's own fit test, so a full-page copy that came out a rounding error too large
    // would be caught here.
    EXPECT_TRUE(CBatchPrintLayout::CanFitIn(photo->m_rgCopyList[0].m_dWidth, photo->m_rgCopyList[0].m_dHeight,
                                            dialog.m_dPaperWidth, dialog.m_dPaperHeight, 0));
  }
  dialog.Arrange();
  // A full-page copy leaves no room for a second one, so two photos make two pages.
  EXPECT_EQ(dialog.PageCount(), 2);
  Rect rc;
  EXPECT_TRUE(CBatchPrintLayout::GetPrintRect(*dialog.m_Layout.m_rgCopies[0], rc));
  // With a copy row selected, only that photo.
  SelectCopy(dialog, 2);
  // The rows are now first photo, its copy, second photo, its copy. Row 2 is the second photo, so
  // its count rises to 2 and the first photo's stays at 1.
  dialog.AddFullPageCopy();
  EXPECT_EQ(dialog.m_rgPhotos[0]->m_rgCopyList.size(), 1u);
  EXPECT_EQ(dialog.m_rgPhotos[1]->m_rgCopyList.size(), 2u);
}

// Seven presets are stored and three offered. NaN and negative sides are dropped, as are 9 x 12
// and 12 x 8, which exceed A4 both ways; 11 x 8 stays because it fits when turned. 5 x 7 is stored
// before 4 x 6 but listed after it, so a list position does not give the place in the file.
TEST_F(BatchPrintDlgTest, PresetsTheDialogCannotUseAreNotOffered) {
  {
    // The store ends with this block, so the saved file is what carries the presets to the dialog.
    CStructFile<PAPER_SIZE> store;
    store.m_rgItems = {{9, 12, L"poster"}, {5, 7, L"5 x 7"}, {NAN, 2, L"nan"}, {-1, 2, L"negative"},
                       {4, 6, L"4 x 6"}, {12, 8, L"wide"}, {11, 8, L"A4 across"}};
    ASSERT_TRUE(store.Save(kPaperSizeFile));
  }
  CBatchPrintDlg dialog;
  Open(dialog);
  const std::wstring typed = Str(L"dlgCustomPrintSize");
  EXPECT_EQ(Rows(dialog.m_preset), (std::vector<std::wstring>{typed, L"4 x 6", L"5 x 7", L"A4 across"}));
  for (int n = 0; n < 3; ++n) {
    // GetRealIndex turns a position among the offered presets into an index in m_rgItems. It does
    // not count the typed row, hence the + 1 where the row's text is looked up, and it gives -1
    // past the last preset.
    const int index = dialog.GetRealIndex(n);
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::wstring(dialog.m_File.m_rgItems[size_t(index)].m_szName), Rows(dialog.m_preset)[size_t(n) + 1]);
  }
  EXPECT_EQ(dialog.GetRealIndex(3), -1);

  // A file the store refuses: only the typed size.
  FILE* file = std::fopen(WideToUtf8(dialog.m_File.m_szFile).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const unsigned char head[] = {0xFF, 0x00};  // records larger than a preset
  std::fwrite(head, 1, sizeof head, file);
  std::fclose(file);
  // The first dialog has already read its presets; a new one is needed to meet the overwritten
  // file.
  CBatchPrintDlg refused;
  Open(refused);
  EXPECT_EQ(Rows(refused.m_preset), std::vector<std::wstring>{typed});
}

// OnSavePreset looks at the size first and the name second. A known size ends it without a prompt,
// a new name adds a preset, and a known name, whatever its case, changes that preset in place.
TEST_F(BatchPrintDlgTest, ANewSizeIsKeptAsAPresetAndANameTakenAgainChangesItsSize) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  // A size that is a preset already, in either orientation, asks for no name.
  m_strName = L"never asked";
  TypeSize(dialog, L"6", L"4");
  dialog.OnSavePreset();
  // Had the prompt come up, its answer would have made a sixth preset.
  EXPECT_EQ(dialog.m_File.m_rgItems.size(), 5u);

  m_strName = L"Square";
  TypeSize(dialog, L"3", L"3");
  dialog.OnSavePreset();
  ASSERT_EQ(dialog.m_File.m_rgItems.size(), 6u);
  EXPECT_EQ(std::wstring(dialog.m_File.m_rgItems.back().m_szName), L"Square");
  EXPECT_EQ(dialog.m_preset->GetRowCount(), 7);
  SelectCopy(dialog, 0);
  // A preset saved now goes to the end of the list: row 6, after the typed size and the five
  // shipped presets.
  SelectSize(dialog, 6);
  dialog.AddCopy(false);
  EXPECT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach", L"Square(1)"}));

  // The same name in other letters: the preset and its copies take the new size.
  m_strName = L"SQUARE";
  TypeSize(dialog, L"3.5", L"3.5");
  dialog.OnSavePreset();
  ASSERT_EQ(dialog.m_File.m_rgItems.size(), 6u);
  // The size is held in three places, the preset, the photo's copy and the list's row entry, and
  // each of them has to follow the change.
  EXPECT_EQ(dialog.m_File.m_rgItems.back().m_dWidth, 3.5);
  EXPECT_EQ(dialog.m_rgPhotos[0]->m_rgCopyList[0].m_dWidth, 3.5);
  EXPECT_EQ(dialog.m_rgCopyItems[1].m_dWidth, 3.5);
  CStructFile<PAPER_SIZE> stored;
  ASSERT_TRUE(stored.Load(kPaperSizeFile));
  EXPECT_EQ(stored.m_rgItems.size(), 6u);

  // A cancelled prompt keeps nothing.
  m_strName.clear();
  TypeSize(dialog, L"1", L"2");
  dialog.OnSavePreset();
  EXPECT_EQ(dialog.m_File.m_rgItems.size(), 6u);
}

// The chooser's way in, AddPhotos, drops duplicates both within one choice and against photos
// already listed. Of beach twice, the broken file and hill, two photos remain, and choosing hill
// again adds none.
TEST_F(BatchPrintDlgTest, ThePhotosOfTheChooserAreListedOnceAndFilesThatDoNotLoadAreLeftOut) {
  const std::wstring beach = WritePhoto("beach.png"), hill = WritePhoto("hill.jpg");
  const std::wstring broken = Utf8ToWide(m_root + "/broken.png");
  std::ofstream(WideToUtf8(broken)) << "not a picture";
  CBatchPrintDlg dialog;
  Open(dialog);
  m_rgChosen = {beach, beach, broken, hill};
  dialog.AddPhotos();
  m_rgChosen = {hill};
  dialog.AddPhotos();
  EXPECT_EQ(Rows(dialog.m_list), (std::vector<std::wstring>{L"beach.png", L"hill.jpg"}));
  ASSERT_EQ(dialog.m_rgPhotos.size(), 2u);
  // The photo is 40 x 30, but its icon is square.
  EXPECT_EQ(dialog.m_rgPhotos[0]->m_Icon.m_nWidth, 22u);
  EXPECT_EQ(dialog.m_rgPhotos[0]->m_Icon.m_nHeight, 22u);
  // The album's entry: RAW and unknown types are refused, a duplicate is not.
  EXPECT_FALSE(dialog.AddPhoto(L"/tmp/photo.cr2"));
  EXPECT_FALSE(dialog.AddPhoto(L"/tmp/notes.txt"));
  EXPECT_FALSE(dialog.AddPhoto(broken.c_str()));
  EXPECT_TRUE(dialog.AddPhoto(beach.c_str()));
  EXPECT_EQ(dialog.m_rgPhotos.size(), 3u);
  // Photos added through AddPhoto are named without their extension, those from the chooser with
  // it.
  EXPECT_EQ(std::wstring(dialog.m_rgPhotos[2]->m_szName), L"beach");
}

// BuildTasks works from the rows of the copy list, so it needs no Arrange here, and it makes one
// task for each row of copies. Rows 0 and 3 are the photos and make none, which is why the file
// numbers run 001, 002, 004, 005.
TEST_F(BatchPrintDlgTest, TwoPhotosAtTwoSizesMakeFourTasksNamedByTheirRows) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("hill.png").c_str()));
  Open(dialog);
  SelectSize(dialog, ROW_4X6);
  dialog.AddCopy(true);
  TypeSize(dialog, L"5", L"3.5");
  dialog.AddCopy(true);
  ASSERT_EQ(dialog.m_rgCopyItems.size(), 6u);
  ASSERT_TRUE(dialog.BuildTasks());
  // A reference to the vector, because the same name is used to read the new tasks after the
  // second BuildTasks.
  const auto& tasks = dialog.m_Algorithm.m_rgPrintTasks;
  ASSERT_EQ(tasks.size(), 4u);
  // Pixel sizes are inches times 300: 5 x 3.5 gives 1500 x 1050 and 4 x 6 gives 1200 x 1800. For
  // each photo the typed row comes before the preset's.
  const struct {
    const char* prefix;
    int w, h, photo;
  } kTasks[] = {{"prt001", 1500, 1050, 0}, {"prt002", 1200, 1800, 0}, {"prt004", 1500, 1050, 1}, {"prt005", 1200, 1800, 1}};
  std::vector<std::string> files;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string file = WideToUtf8(tasks[i].m_szCacheFile);
    // rfind with position 0 can match only at the start of the name; what follows the prefix is
    // left open.
    EXPECT_EQ(fs::path(file).filename().string().rfind(kTasks[i].prefix, 0), 0u) << file;
    // The file is on disk as soon as BuildTasks returns, although no preparation has run in this
    // test.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(tasks[i].m_nWidth, kTasks[i].w);
    EXPECT_EQ(tasks[i].m_nHeight, kTasks[i].h);
    EXPECT_EQ(tasks[i].m_nSourceID, kTasks[i].photo);
    EXPECT_EQ(tasks[i].m_pszSource, dialog.m_rgPhotos[size_t(kTasks[i].photo)]->m_szPath);
    EXPECT_EQ(tasks[i].m_nFitMode, CBatchPrintDlg::CROP_SMART);
    files.push_back(file);
  }
  // Made again, the first files go; the dialog's end takes the rest.
  dialog.SendMessage(SPM_MENU_COMMAND, CBatchPrintDlg::kCropCommand, 0, &dialog.m_CropMenu);
  ASSERT_TRUE(dialog.BuildTasks());
  EXPECT_EQ(tasks[0].m_nFitMode, CBatchPrintDlg::CROP_CROP);
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file;
  // Copied into a string, so the check after Free does not depend on the tasks still being there.
  const std::string kept = WideToUtf8(tasks[0].m_szCacheFile);
  EXPECT_TRUE(fs::exists(kept));
  dialog.Free(true);
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(BatchPrintDlgTest, TheCropMenuOffersFourModes) {
  CBatchPrintDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.m_nCropMode, CBatchPrintDlg::CROP_SMART);
  EXPECT_EQ(std::wstring(dialog.m_crop->GetText()), Str(L"dlgCropSmart"));
  dialog.PopupCropMenu();
  std::vector<std::wstring> offered;
  for (size_t i = 0; i < dialog.m_CropMenu.GetItemCount(); ++i) {
    const wchar_t* text = dialog.m_CropMenu.GetItemText(CBatchPrintDlg::kCropCommand + unsigned(i));
    // A missing item becomes an empty text, so it fails the comparison below instead of building a
    // string from a null pointer.
    offered.push_back(text ? text : L"");
  }
  EXPECT_EQ(offered, (std::vector<std::wstring>{Str(L"dlgCropCrop"), Str(L"dlgCropLeave"),
                                                Str(L"dlgCropSmart"), Str(L"dlgCropCAR")}));
  // The cases run in order on one dialog. The last expects the mode the one before it set, which
  // is how it shows that command 204 changed nothing.
  const struct {
    unsigned int command;
    int mode;
    const wchar_t* label;
  } kCases[] = {{201, CBatchPrintDlg::CROP_LEAVE, L"dlgCropLeave"},
                {203, CBatchPrintDlg::CROP_CONTENT_AWARE, L"dlgCropCAR"},
                {204, CBatchPrintDlg::CROP_CONTENT_AWARE, L"dlgCropCAR"}};  // past the menu: nothing
  for (const auto& c : kCases) {
    dialog.SendMessage(SPM_MENU_COMMAND, c.command, 0, &dialog.m_CropMenu);
    EXPECT_EQ(dialog.m_nCropMode, c.mode) << c.command;
    EXPECT_EQ(std::wstring(dialog.m_crop->GetText()), Str(c.label)) << c.command;
  }
  // Other senders' commands are not the menu's.
  dialog.SendMessage(SPM_MENU_COMMAND, 200, 0, nullptr);
  // Command 200 from the menu would choose the crop mode; with a null sender it must leave the
  // content-aware mode in place.
  EXPECT_EQ(dialog.m_nCropMode, CBatchPrintDlg::CROP_CONTENT_AWARE);
}

TEST_F(BatchPrintDlgTest, ThePrintedPageScrollsTheStripAndShowsWhite) {
  CBatchPrintDlg dialog;
  ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
  Open(dialog);
  // An 8 x 10 copy takes an A4 page; three pages fit the strip.
  SelectSize(dialog, ROW_8X10);
  for (int i = 0; i < 5; ++i) dialog.AddCopy(true);
  dialog.Arrange();
  ASSERT_EQ(dialog.PageCount(), 5);
  ASSERT_EQ(dialog.m_nPagesShown, 3);
  // Page (1-based) printed, first page shown (0-based).
  const int kCases[][2] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 2}};
  // The printed page is kept in the middle of the three where possible: first page = printed index
  // - 1, held between 0 and 5 - 3 = 2. Page 3 has index 2 and gives 1; page 5 has index 4, which
  // would give 3 and is held at 2.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[0]);
    dialog.OnPrintPage(c[0] - 1, nullptr);
    EXPECT_EQ(dialog.m_nFirstPage, c[1]);
    EXPECT_EQ(dialog.m_nPrintingPage, c[0] - 1);
  }
  // Page 3 of 5, drawn at rest: pages 2 to 4, page 3 white with a red bar along its bottom.
  dialog.OnPrintPage(2, nullptr);
  dialog.UpdateInterface();
  const auto* count = dynamic_cast<CSStaticText*>(dialog.GetDlgItem(CBatchPrintDlg::kPageCount));
  EXPECT_EQ(std::wstring(count->GetText()),
            wxString::Format(Str(L"pagescount"), 2, 4, 5).ToStdWstring());
  // Puts the scroll straight at its goal. Drawn on the way there, the pages would not lie on whole
  // slots and the sample points below would miss them.
  dialog.m_dScrollPos = dialog.m_nFirstPage;
  ASSERT_TRUE(dialog.m_BmpBase.Create(uint32_t(dialog.m_rectInParent.width), uint32_t(dialog.m_rectInParent.height)));
  dialog.DrawPreview();
  const Rect& r = dialog.m_rcPreview;
  // A slot is a page and the 4 pixels of gap after it, so (slot - 4) / 2 is the middle of a page
  // and slot - 2 lies in the gap.
  const int slot = dialog.m_nPageSlot, mid = (slot - 4) / 2;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int grey = i == 1 ? 255 : 230;
    EXPECT_EQ(dialog.m_BmpBase.GetPixel(uint32_t(r.x + i * slot + mid), uint32_t(r.y + 2)).g, grey);
    const CPixel8 bottom = dialog.m_BmpBase.GetPixel(uint32_t(r.x + i * slot + mid), uint32_t(r.GetBottom() - 2));
    EXPECT_EQ(bottom.r, i == 1 ? 255 : 230);
    // Red is 255 in the white page and in the red bar alike; green is what tells the two apart.
    EXPECT_EQ(bottom.g, i == 1 ? 0 : 230);
    // The gap between pages is the black of the strip.
    EXPECT_EQ(dialog.m_BmpBase.GetPixel(uint32_t(r.x + i * slot + slot - 2), uint32_t(r.y + 2)).g, 0);
  }
}

// Runs the way from OK through the preparation on the algorithm thread to a print job that answers
// with the case's outcome. Cancelling in the print dialog still closes this one with OK and
// without a message; a failed job or preparation closes it as cancelled, with one message.
TEST_F(BatchPrintDlgTest, TheOutcomesClosePrintingWithOkAndFailuresAsCancelled) {
  StartAlgorithmThread();
  const std::wstring unexpect = Str(L"unexpect");
  const struct {
    const char* what;
    bool bPhotoGone;
    wxPrinterError outcome;
    int result;
    int jobs;
    std::vector<std::wstring> boxes;
  } kCases[] = {
      {"printed", false, wxPRINTER_NO_ERROR, CDialogSprite::kIdOK, 1, {}},
      {"cancelled in the print dialog", false, wxPRINTER_CANCELLED, CDialogSprite::kIdOK, 1, {}},
      {"the job failed", false, wxPRINTER_ERROR, CDialogSprite::kIdCancel, 1, {unexpect}},
      {"a photo could not be prepared", true, wxPRINTER_NO_ERROR, CDialogSprite::kIdCancel, 0,
       {wxString::Format(Str(L"errwhenprintprepare"), L"hill").ToStdWstring()}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_rgBoxes.clear();
    CTestBatchPrintDlg dialog;
    ASSERT_TRUE(dialog.AddPhoto(WritePhoto("beach.png").c_str()));
    const std::wstring hill = WritePhoto("hill.png");
    ASSERT_TRUE(dialog.AddPhoto(hill.c_str()));
    dialog.m_outcome = c.outcome;
    // Create without Open: initialising the dialog is left to the modal run.
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH_PRINT", Rect()));
    int state = -1;
    const int result = RunModal(dialog, {[&] {
                                  SelectSize(dialog, ROW_2X3);
                                  dialog.AddCopy(true);
                                  dialog.Arrange();
                                  // Deleted after it was added and arranged but before OK, so it
                                  // is the preparation that finds the photo missing.
                                  if (c.bPhotoGone) fs::remove(WideToUtf8(hill));
                                  dialog.OnOK();
                                  // Read between the two OnOK calls, so it shows the state that
                                  // the first one alone led to.
                                  state = dialog.m_nState;
                                  // Enter while preparing starts nothing more.
                                  dialog.OnOK();
                                },
                                         [&] { m_pThread->WaitWhileBusy(); }});
    EXPECT_EQ(state, CBatchPrintDlg::STATE_PREPARING);
    EXPECT_EQ(result, c.result);
    // One job also proves that the second OnOK started none; zero shows that a failed preparation
    // does not get as far as printing.
    EXPECT_EQ(dialog.m_nJobs, c.jobs);
    EXPECT_EQ(m_rgBoxes, c.boxes);
  }
}

}  // namespace
