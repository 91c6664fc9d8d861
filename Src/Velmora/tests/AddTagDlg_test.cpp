// The tag dialog on the fake window, on copies of the fixtures of
// tools/fixtures/make_metadata_fixtures.py: what it shows of a photo's tags, typed and defined
// tags, the limits of the list, writing into the photo (keeping every tag it did not remove and
// the rest of the EXIF block) and the photo database's record, and each failure leaving the
// photo byte for byte as it was.
#include "AddTagDlg.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "support/TagTestSupport.h"

namespace {

using namespace testfiles;

// The tags of the fixture many_tags.jpg: one of 40 letters, then t01 to t17.
std::vector<std::wstring> ManyTags() {
  std::vector<std::wstring> tags{std::wstring(L"Lighthouse") + L"Lighthouse" + L"Lighthouse" + L"Lighthouse"};
  for (int i = 1; i <= 17; ++i) tags.push_back((i < 10 ? L"t0" : L"t") + std::to_wstring(i));
  return tags;
}

std::wstring Joined(const std::vector<std::wstring>& tags) {
  std::wstring list;
  for (const std::wstring& tag : tags) list += (list.empty() ? L"" : L" ") + tag;
  return list;
}

std::wstring FileTags(const CTempFile& file) {
  CMetaData meta(0, 0);
  EXPECT_TRUE(meta.FromFile(file.Wide().c_str()));
  return meta.m_ExifInfo.m_strTags.c_str();
}

std::vector<std::wstring> Rows(const CFlatSimpleList& list) {
  std::vector<std::wstring> rows;
  for (const CTreeNode* node : list.m_Root.m_rgpChildren) rows.emplace_back(node->m_strName.c_str());
  return rows;
}

// exiftool's view of a file: every tag but the file system's, the keyword tag itself and where
// the rebuilt block put the thumbnail.
std::vector<std::string> ExiftoolWithoutKeywords(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : OutputLines("exiftool -a -u -G1 -s -n -x System:All -x FileSize -x ThumbnailOffset '" +
                                             path + "'"))
    if (line.find("0xcf61") == std::string::npos && line.find("ExifToolVersion") == std::string::npos)
      lines.push_back(line);
  return lines;
}

class AddTagDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdOK);
    };
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    DialogTest::TearDown();
  }
  void Open(CAddTagDlg& dialog, const CTempFile& file, CTreeNode* tagNode = nullptr) {
    dialog.m_strPath = file.Wide();
    dialog.m_pTagNode = tagNode;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_TAG", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  static void Select(CAddTagDlg& dialog, CFlatSimpleList* list, int row) {
    list->SelectItem(row, true, false);
    dialog.SendMessage(SPM_TREE_SELCHANGE, unsigned(row), 0, nullptr);
  }
  static void Type(CAddTagDlg& dialog, const wchar_t* text) {
    dialog.m_pEdit->SetText(text, false);
    dialog.SendMessage(SPM_EDIT_CHANGED, std::wcslen(text), 0, nullptr);
  }
  static bool Enabled(CAddTagDlg& dialog, unsigned int id) { return dialog.GetDlgItem(id)->IsEnable(); }

  std::vector<std::wstring> m_rgBoxes;
};

TEST_F(AddTagDlgTest, EveryTagTheDialogDidNotRemoveSurvivesOKAndSoDoesTheRestOfTheBlock) {
  const CTempFile file = CTempFile::CopyOf("many_tags.jpg");
  const std::vector<std::string> before = ExiftoolWithoutKeywords(file.Path());
  CAddTagDlg dialog;
  Open(dialog, file);
  // The first 16 shown, the long one cut to a row.
  const std::vector<std::wstring> tags = ManyTags();
  std::vector<std::wstring> rows = Rows(*dialog.m_pList2);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0], tags[0].substr(0, 33));
  EXPECT_EQ(rows[15], L"t15");
  EXPECT_EQ(dialog.m_rgKeptTags, (std::vector<std::wstring>{L"t16", L"t17"}));
  // A shown tag removed and a new one typed.
  Select(dialog, dialog.m_pList2, 1);
  Press(dialog, CAddTagDlg::kRemoveButton);
  Type(dialog, L"dune");
  Press(dialog, CAddTagDlg::kNewButton);
  Press(dialog, CDialogSprite::kIdOK);
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_TRUE(m_rgBoxes.empty());

  std::vector<std::wstring> written = tags;
  written.erase(written.begin() + 1);
  written.insert(written.begin() + 15, L"dune");
  EXPECT_EQ(FileTags(file), Joined(written));
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(file.Wide().c_str()));
  EXPECT_EQ(meta.m_nOrientation, 6);
  EXPECT_EQ(meta.m_ExifInfo.m_nLatitudeRef, uint32_t('N'));
  if (HaveTool("exiftool")) {
    // GPS, orientation, maker note and thumbnail as they were, and the keyword tag there.
    EXPECT_EQ(ExiftoolWithoutKeywords(file.Path()), before);
    const std::vector<std::string> keywords = OutputLines("exiftool -u -b -IFD0:Exif_0xcf61 '" + file.Path() + "'");
    ASSERT_EQ(keywords.size(), 1u);
    EXPECT_EQ(Utf8ToWide(keywords[0]), Joined(written));
  }

  // The database holds the photo's record with the new list.
  std::vector<wchar_t> path(CPhotoCache::kMaxTextChars + 1), list(CPhotoCache::kMaxTextChars + 1);
  g_PhotoDB.Lock(true);
  unsigned char* record = g_PhotoDB.GetPhotoData(file.Wide().c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(g_PhotoDB.GetNextItem(record, path.data(), list.data()), record);
  g_PhotoDB.Lock(false);
  EXPECT_EQ(std::wstring(list.data()), Joined(written));
}

TEST_F(AddTagDlgTest, ATypedTagIsOneWordTheDialogDoesNotHoldYet) {
  const CTempFile file = CTempFile::CopyOf("many_tags.jpg");
  CAddTagDlg dialog;
  Open(dialog, file);
  EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kNewButton));
  EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kRemoveButton));
  const struct {
    const wchar_t* typed;
    bool added;
    bool blankBox;
  } cases[] = {
      {L"two words", false, true},
      // The photo's tags and the kept ones, in another letter case.
      {L"T03", false, false},
      {L"T17", false, false},
      {L"Dune", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.typed));
    m_rgBoxes.clear();
    const size_t count = dialog.m_rgPhotoTags.size();
    Type(dialog, c.typed);
    EXPECT_TRUE(Enabled(dialog, CAddTagDlg::kNewButton));
    Press(dialog, CAddTagDlg::kNewButton);
    EXPECT_EQ(dialog.m_rgPhotoTags.size(), count + (c.added ? 1 : 0));
    EXPECT_EQ(m_rgBoxes, c.blankBox ? std::vector<std::wstring>{Str(L"Tagnoblank")} : std::vector<std::wstring>{});
    // A refused tag stays in the edit for the user to mend.
    EXPECT_STREQ(dialog.m_pEdit->GetString(), c.added ? L"" : c.typed);
  }
  EXPECT_EQ(dialog.m_rgPhotoTags.back(), L"Dune");
  EXPECT_EQ(Rows(*dialog.m_pList2).back(), L"Dune");
  EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kNewButton));
  EXPECT_EQ(dialog.m_pEdit->m_nMaxLen, CAddTagDlg::kMaxTypedChars);
}

TEST_F(AddTagDlgTest, DefinedTagsComeFromTheTagNodeAndWithoutItTheListIsEmpty) {
  const CTempFile file = CTempFile::CopyOf("untagged.jpg");
  {
    CAddTagDlg dialog;
    Open(dialog, file);
    EXPECT_EQ(dialog.m_pList1->GetRowCount(), 0);
    EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kAddButton));
    Press(dialog, CAddTagDlg::kAddButton);
    EXPECT_TRUE(dialog.m_rgPhotoTags.empty());
  }
  const std::wstring longName = L"Harbourfrontpromenadeatfirstlightofday";
  const std::wstring cut = longName.substr(0, 31);
  CTreeNode root;
  AddChildren(root, {L"Sea", L"", longName.c_str(), nullptr});
  CAddTagDlg dialog;
  Open(dialog, file, &root);
  EXPECT_EQ(Rows(*dialog.m_pList1), (std::vector<std::wstring>{L"Sea", cut}));
  EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kAddButton));
  Select(dialog, dialog.m_pList1, 1);
  EXPECT_TRUE(Enabled(dialog, CAddTagDlg::kAddButton));
  Press(dialog, CAddTagDlg::kAddButton);
  // Once only.
  Select(dialog, dialog.m_pList1, 1);
  Press(dialog, CAddTagDlg::kAddButton);
  EXPECT_EQ(dialog.m_rgPhotoTags, std::vector<std::wstring>{cut});
  EXPECT_TRUE(m_rgBoxes.empty());
  // Cancel leaves the photo and the database alone.
  const Bytes before = file.Read();
  const uint32_t records = g_PhotoDB.GetBufLen();
  Press(dialog, CDialogSprite::kIdCancel);
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
  EXPECT_EQ(file.Read(), before);
  EXPECT_EQ(g_PhotoDB.GetBufLen(), records);
}

TEST_F(AddTagDlgTest, RemovingEveryTagWritesAnEmptyList) {
  const CTempFile file = CTempFile::CopyOf("untagged.jpg");
  ASSERT_TRUE(WriteTags(file, L"Sea sky"));
  CAddTagDlg dialog;
  Open(dialog, file);
  ASSERT_EQ(Rows(*dialog.m_pList2), (std::vector<std::wstring>{L"Sea", L"sky"}));
  for (int i = 0; i < 2; ++i) {
    Select(dialog, dialog.m_pList2, 0);
    EXPECT_TRUE(Enabled(dialog, CAddTagDlg::kRemoveButton));
    Press(dialog, CAddTagDlg::kRemoveButton);
    // The refilled list has no selection.
    EXPECT_FALSE(Enabled(dialog, CAddTagDlg::kRemoveButton));
  }
  Press(dialog, CAddTagDlg::kRemoveButton);
  EXPECT_EQ(dialog.m_pList2->GetRowCount(), 0);
  Press(dialog, CDialogSprite::kIdOK);
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_EQ(FileTags(file), L"");
  unsigned char* record = g_PhotoDB.GetPhotoData(file.Wide().c_str());
  ASSERT_NE(record, nullptr);
  // The record's fields are packed: compared through copies, never bound in place.
  const uint16_t tagsLength = PHOTO_DATA::Read(record).wTagsLength;
  EXPECT_EQ(tagsLength, 0);
}

TEST_F(AddTagDlgTest, AListOf255CharactersIsWrittenAndOneMoreIsRefused) {
  for (const size_t last : {27u, 28u}) {
    SCOPED_TRACE(last);
    const CTempFile file = CTempFile::CopyOf("untagged.jpg");
    const Bytes before = file.Read();
    CAddTagDlg dialog;
    Open(dialog, file);
    // Seven tags of 31 characters, one of `last` and one of 3, with their eight blanks.
    std::vector<std::wstring> tags;
    for (int i = 0; i < 7; ++i) tags.push_back(std::wstring(31, wchar_t(L'a' + i)));
    tags.push_back(std::wstring(last, L'z'));
    tags.push_back(L"end");
    for (const std::wstring& tag : tags) ASSERT_TRUE(dialog.AddTagToList(tag.c_str()));
    Press(dialog, CDialogSprite::kIdOK);
    if (last == 27) {
      EXPECT_TRUE(m_rgBoxes.empty());
      EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
      EXPECT_EQ(FileTags(file), Joined(tags));
      EXPECT_EQ(Joined(tags).size(), 255u);
    } else {
      EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"TagTooLong")});
      EXPECT_EQ(dialog.GetResult(), 0);
      EXPECT_EQ(file.Read(), before);
    }
  }
}

TEST_F(AddTagDlgTest, AFailedWriteKeepsThePhotoAndTheDialog) {
  const struct {
    const char* fixture;
    int64_t failAfter;  // bytes, negative for none
  } cases[] = {
      // Only JPEG files take keywords.
      {"small.png", -1},
      {"many_tags.jpg", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    m_rgBoxes.clear();
    const CTempFile file = CTempFile::CopyOf(c.fixture);
    const Bytes before = file.Read();
    const uint32_t records = g_PhotoDB.GetBufLen();
    CAddTagDlg dialog;
    Open(dialog, file);
    ASSERT_TRUE(dialog.AddTagToList(L"harbour"));
    CSafeFileWriter::FailAfterBytesForTest(c.failAfter);
    Press(dialog, CDialogSprite::kIdOK);
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"AddTagFailed")});
    EXPECT_EQ(dialog.GetResult(), 0);
    EXPECT_EQ(file.Read(), before);
    EXPECT_EQ(g_PhotoDB.GetBufLen(), records);
  }
}

TEST_F(AddTagDlgTest, TwoEditsLeaveOneValidRecordWithTheFirstsViewCount) {
  // The photo database outlives a test: each run counts the views of a photo of its own.
  static int run = 0;
  const CTempFile file("two_edits_" + std::to_string(++run) + ".jpg", ReadBytes(DataPath("untagged.jpg")));
  for (const wchar_t* tag : {L"harbour", L"dawn"}) {
    CAddTagDlg dialog;
    Open(dialog, file);
    ASSERT_TRUE(dialog.AddTagToList(tag));
    Press(dialog, CDialogSprite::kIdOK);
    ASSERT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    g_PhotoDB.AddImportance(file.Wide().c_str(), 2);
  }
  const unsigned char* record = g_PhotoDB.GetPhotoData(file.Wide().c_str());
  ASSERT_NE(record, nullptr);
  const uint32_t views = PHOTO_DATA::Read(record).dwViewCount;
  EXPECT_EQ(views, 4u);
  std::vector<wchar_t> path(CPhotoCache::kMaxTextChars + 1), tags(CPhotoCache::kMaxTextChars + 1);
  int valid = 0, all = 0;
  g_PhotoDB.Lock(true);
  for (unsigned char* p = g_PhotoDB.GetData(); (p = g_PhotoDB.GetNextItem(p, path.data(), tags.data()));) {
    const PHOTO_DATA head = PHOTO_DATA::Read(p);
    if (file.Wide() == path.data()) {
      ++all;
      valid += head.IsValid();
      if (head.IsValid()) {
        EXPECT_STREQ(tags.data(), L"harbour dawn");
      }
    }
    p += head.Size();
  }
  g_PhotoDB.Lock(false);
  EXPECT_EQ(all, 2);
  EXPECT_EQ(valid, 1);
}

}  // namespace
