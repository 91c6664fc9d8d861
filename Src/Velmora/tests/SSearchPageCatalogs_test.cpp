// The user's catalogues: the file's records byte for byte, what a damaged file still gives,
// the safe replace of the file, and the create, edit and remove commands of the search page
// answered through its catalogue dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AddCatalogDlg.h"
#include "EditSprite.h"
#include "Folders.h"
#include "SMessageDlg.h"
#include "SSearchPage.h"
#include "SafeFile.h"
#include "support/AlbumTestSupport.h"
#include "support/PhotoRecords.h"

namespace {

using SC = SEARCH_CONDITION;
using SSearchPageCatalogsBytes = std::string;

// ---- The records, written here field by field as the file holds them

void PutU16(SSearchPageCatalogsBytes& b, size_t v) {
  // Low byte first. Only 16 bits are kept, so a length of 7855 (0x1EAF) becomes the bytes AF 1E.
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
// Overwrites four bytes in place, low byte first, and never grows the string: the caller must have
// sized b to at least at + 4.
void PutU32At(SSearchPageCatalogsBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Each character takes four bytes and no end mark is written. The text is ended only by zeros
// already in b, so one that fills its field exactly has no end, which the test of unended names
// relies on.
void PutTextAt(SSearchPageCatalogsBytes& b, size_t at, const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) PutU32At(b, at + 4 * i, uint32_t(text[i]));
}

// One criterion to place in a stored condition. Its index picks the 268-byte slot: compare, v1 and
// v2 take 12 bytes, which leaves 256 for the text, or 64 characters.
struct ITEM {
  int index;
  uint32_t compare;
  int32_t v1, v2;
  std::wstring text;
};
// A stored condition: 25 criteria of 268 bytes, the tags at 6700, the switch at 7724.
SSearchPageCatalogsBytes Condition(const std::vector<ITEM>& items, const std::wstring& tags = L"", bool tagAnd = false) {
  // Starting from zeros makes each criterion that is not listed an unset one. The size is 7725
  // bytes: 6700 for the criteria, 1024 for 256 tag characters, and one for the switch.
  SSearchPageCatalogsBytes b(SC::kStoredSize, '\0');
  for (const ITEM& i : items) {
    const size_t at = size_t(i.index) * 268;
    PutU32At(b, at, i.compare);
    PutU32At(b, at + 4, uint32_t(i.v1));
    PutU32At(b, at + 8, uint32_t(i.v2));
    PutTextAt(b, at + 12, i.text);
  }
  PutTextAt(b, 6700, tags);
  b[7724] = tagAnd ? 1 : 0;
  return b;
}
// A record: L, the name in 32 characters, the condition and the child count; L as given or
// as the parts make it.
SSearchPageCatalogsBytes Record(const std::wstring& name, const SSearchPageCatalogsBytes& condition, size_t children, long length = -1) {
  SSearchPageCatalogsBytes b;
  // L does not count its own two bytes. A full record has L = 128 + 7725 + 2 = 7855 and takes 7857
  // bytes in the file. A length given by the caller is written as it stands, so a test can make L
  // disagree with the bytes that follow.
  PutU16(b, length >= 0 ? size_t(length) : 128 + condition.size() + 2);
  SSearchPageCatalogsBytes field(128, '\0');
  PutTextAt(field, 0, name);
  b += field + condition;
  PutU16(b, children);
  return b;
}
// A full-size record whose condition is all zeros. The child count is only a number here: the
// caller must append that many child records right after it, or leave them out to make a damaged
// file.
SSearchPageCatalogsBytes Record(const std::wstring& name, size_t children = 0) { return Record(name, Condition({}), children); }

// ---- Reading and writing through the page's own functions

std::unique_ptr<CSearchNode> Read(const SSearchPageCatalogsBytes& bytes) {
  // The root stands for no record; the file's top-level records become its children.
  auto root = std::make_unique<CSearchNode>();
  // A memory stream of size zero may be refused by the C library, so empty input is read from
  // /dev/null. The const_cast holds because the stream is opened for reading only.
  FILE* file = bytes.empty() ? std::fopen("/dev/null", "rb")
                             : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  EXPECT_NE(file, nullptr);
  // EXPECT_NE records the failure but does not stop, so the null stream must be caught here before
  // it reaches ReadUserTree.
  if (!file) return root;
  CSSearchPage::ReadUserTree(file, root.get());
  std::fclose(file);
  return root;
}

// Writes the children one after another and not the root itself, the mirror of Read.
// WriteNodeToFile puts out a child together with everything below it, so the two top-level nodes
// of GoldenTree give five records.
SSearchPageCatalogsBytes Write(const CSearchNode& root) {
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  for (const CTreeNode* child : root.m_rgpChildren)
    EXPECT_TRUE(CSSearchPage::WriteNodeToFile(file, static_cast<const CSearchNode*>(child)));
  // The buffer and its size are dependable only after a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller and is released with free.
  std::fclose(file);
  SSearchPageCatalogsBytes bytes(data, size);
  std::free(data);
  return bytes;
}

// "name(child,child),name": the names and the nesting.
std::string Shape(const CTreeNode& node) {
  // The node's own name is left out, so calling this on a root gives just the catalogues. A node
  // without children gives an empty string.
  std::string out;
  for (const CTreeNode* child : node.m_rgpChildren) {
    if (!out.empty()) out += ",";
    out += WideToUtf8(child->m_strName.c_str());
    if (!child->m_rgpChildren.empty()) out += "(" + Shape(*child) + ")";
  }
  return out;
}

// Counts the levels below the node: 0 for a leaf, and 3 for the root of the golden tree through
// Harbour, Evening and Long exposures. It recurses once per level, so it relies on the reader
// having bounded the nesting.
int Depth(const CTreeNode& node) {
  int deepest = 0;
  for (const CTreeNode* child : node.m_rgpChildren) deepest = std::max(deepest, Depth(*child));
  return node.m_rgpChildren.empty() ? 0 : deepest + 1;
}

// The index is not checked and the cast is static: the child must exist and be a CSearchNode, as
// those made by ReadUserTree and AddCatalogue are.
const CSearchNode& Child(const CTreeNode& node, size_t i) { return *static_cast<const CSearchNode*>(node.m_rgpChildren[i]); }

// Compares the stored form with zeros instead of going through the fields, so a leftover in any
// criterion, the tags or the switch is noticed.
bool IsEmpty(const SC& c) {
  uint8_t stored[SC::kStoredSize];
  c.Store(stored);
  return SSearchPageCatalogsBytes(reinterpret_cast<char*>(stored), sizeof stored) == SSearchPageCatalogsBytes(SC::kStoredSize, '\0');
}

// A three-level tree and its bytes, made apart from each other.
const SSearchPageCatalogsBytes& GoldenBytes() {
  // The records stand depth first and each count covers direct children only: Harbour has 2
  // (Evening and Morning), and Evening has 1 (Long exposures), whose record comes before
  // Morning's.
  static const SSearchPageCatalogsBytes bytes =
      Record(L"Harbour",
             Condition({{SC::kName, COMP_WORDS, 0, 0, L"sea"}, {SC::kDate, COMP_DATE_RANGE, 20150101, 20150201, L""}},
                       L"boat", true),
             2) +
      Record(L"Evening", Condition({{SC::kISO, COMP_RANGE, 2, 8, L""}}), 1) +
      Record(L"Long exposures", Condition({{SC::kExposure, COMP_RANGE, 10000, 300000, L""}}), 0) +
      Record(L"Morning", 0) + Record(L"Family", 0);
  return bytes;
}

// Links parent and child both ways and sets the two flags that ReadUserTree also gives a
// catalogue, so a node made here compares with one that was read.
CSearchNode* AddCatalogue(CTreeNode* parent, const wchar_t* name) {
  auto* node = new CSearchNode;
  node->m_strName = name;
  node->m_bUserNode = node->m_bHasCondition = true;
  node->m_pParent = parent;
  parent->m_rgpChildren.push_back(node);
  return node;
}

// Built node by node and not with Read, so that a mistake shared by the reader and the writer
// cannot hide in the comparison with GoldenBytes.
std::unique_ptr<CSearchNode> GoldenTree() {
  auto root = std::make_unique<CSearchNode>();
  CSearchNode* harbour = AddCatalogue(root.get(), L"Harbour");
  harbour->m_Condition.rgItem[SC::kName] = COMP_ITEM{COMP_WORDS, 0, 0, L"sea"};
  harbour->m_Condition.rgItem[SC::kDate] = COMP_ITEM{COMP_DATE_RANGE, 20150101, 20150201, {}};
  std::wcscpy(harbour->m_Condition.szTag, L"boat");
  harbour->m_Condition.bTagAnd = true;
  CSearchNode* evening = AddCatalogue(harbour, L"Evening");
  evening->m_Condition.rgItem[SC::kISO] = COMP_ITEM{COMP_RANGE, 2, 8, {}};
  AddCatalogue(evening, L"Long exposures")->m_Condition.rgItem[SC::kExposure] = COMP_ITEM{COMP_RANGE, 10000, 300000, {}};
  AddCatalogue(harbour, L"Morning");
  AddCatalogue(root.get(), L"Family");
  return root;
}

TEST(CatalogueFile, AThreeLevelTreeIsStoredAsItsRecordsDepthFirstAndReadsBackTheSame) {
  const SSearchPageCatalogsBytes written = Write(*GoldenTree());
  // 7857 is 2 for L, 128 for the name, 7725 for the condition and 2 for the child count. ASSERT
  // stops here because nothing after it means much if the size is wrong.
  ASSERT_EQ(written.size(), 5u * 7857u);
  EXPECT_TRUE(written == GoldenBytes());

  const std::unique_ptr<CSearchNode> read = Read(written);
  EXPECT_EQ(Shape(*read), "Harbour(Evening(Long exposures),Morning),Family");
  const CSearchNode& harbour = Child(*read, 0);
  EXPECT_STREQ(harbour.m_Condition.rgItem[SC::kName].szText, L"sea");
  EXPECT_EQ(harbour.m_Condition.rgItem[SC::kDate].nValue2, 20150201);
  EXPECT_STREQ(harbour.m_Condition.szTag, L"boat");
  EXPECT_TRUE(harbour.m_Condition.bTagAnd);
  EXPECT_EQ(Child(Child(harbour, 0), 0).m_Condition.rgItem[SC::kExposure].nValue2, 300000);
  EXPECT_EQ(Child(harbour, 0).m_pParent, &harbour);
  // The record has no room for these flags, so the reader must set them itself, on nested nodes as
  // well as top-level ones.
  for (const CSearchNode* node : {&harbour, &Child(harbour, 1), &Child(*read, 1)}) {
    EXPECT_TRUE(node->m_bUserNode);
    EXPECT_TRUE(node->m_bHasCondition);
    EXPECT_FALSE(node->m_bTagNode);
  }
  EXPECT_TRUE(Write(*read) == written);
}

TEST(CatalogueFile, NamesUpTo30CharactersAreStoredWholeLongerOnesEndInTwoDots) {
  // The field holds 32 characters. 30 are kept whole, but 31 are already cut: 29 of them and two
  // dots make 31, which leaves one character for the end. The third case shows that the count is
  // of characters and not of UTF-8 bytes.
  const struct {
    std::wstring name, stored;
  } kCases[] = {
      {std::wstring(30, L'n'), std::wstring(30, L'n')},
      {std::wstring(31, L'n'), std::wstring(29, L'n') + L".."},
      {L"Ålesund, 北海道", L"Ålesund, 北海道"},
  };
  for (const auto& c : kCases) {
    CSearchNode root;
    AddCatalogue(&root, c.name.c_str());
    const SSearchPageCatalogsBytes bytes = Write(root);
    EXPECT_TRUE(bytes == Record(c.stored)) << WideToUtf8(c.name);
    EXPECT_EQ(std::wstring(Child(*Read(bytes), 0).m_strName.c_str()), c.stored);
  }
}

TEST(CatalogueFile, ADamagedFileKeepsWhatCameBeforeTheDamage) {
  SSearchPageCatalogsBytes deep;
  // Each record has no condition, so it takes 132 bytes, and announces one child: a single chain
  // 10000 levels deep. A reader without a depth limit would recurse once for each.
  for (int i = 0; i < 10000; ++i) deep += Record(L"d", SSearchPageCatalogsBytes(), 1);
  // A bad length ends the reading at the top level but costs only the one child inside a parent.
  // The two-byte heads are 0, 129 (one less than the 130 that name and count need) and 8193; each
  // uses up one of P's five children. The count of 200 fails at once: even at 132 bytes each the
  // children need 26400, while 15714 are left. A count of 3 fits in the same bytes, so P keeps the
  // two children found.
  const struct {
    const char* what;
    SSearchPageCatalogsBytes bytes;
    std::string shape;
  } kCases[] = {
      {"an empty file", "", ""},
      {"a file ending inside its second record", Record(L"A") + Record(L"B").substr(0, 4000), "A"},
      {"a file ending inside its first record's head", SSearchPageCatalogsBytes("\xAF", 1), ""},
      {"a first record of length 0", SSearchPageCatalogsBytes(2, '\0') + Record(L"A"), ""},
      {"a later record of length 0", Record(L"A") + SSearchPageCatalogsBytes(2, '\0') + Record(L"B"), "A"},
      {"a later record of length 8193", Record(L"A") + Record(L"B", Condition({}), 0, 8193), "A"},
      {"a child count of 65535 with nothing after it", Record(L"A") + Record(L"B", 65535), "A"},
      {"a file ending inside a child", Record(L"P", 3) + Record(L"a") + Record(L"b"), "P(a,b)"},
      {"a child count the bytes left cannot hold", Record(L"A") + Record(L"P", 200) + Record(L"a") + Record(L"b"),
       "A"},
      // Only the head of a bad child is read; its siblings follow it.
      {"bad children among good ones",
       Record(L"P", 5) + Record(L"a") + SSearchPageCatalogsBytes(2, '\0') + SSearchPageCatalogsBytes("\x81\x00", 2) + Record(L"e") +
           SSearchPageCatalogsBytes("\x01\x20", 2) + Record(L"Q"),
       "P(a,e),Q"},
      {"a record of only its name and count", Record(L"N", SSearchPageCatalogsBytes(), 1) + Record(L"n"), "N(n)"},
      {"garbage", SSearchPageCatalogsBytes("\x10\x00\xff\xfe\x01\x02\x03", 7) + SSearchPageCatalogsBytes(300, '\x7f'), ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(Shape(*Read(c.bytes)), c.shape) << c.what;
  // Nesting beyond 64 ends the reading there; the 64 levels above stay.
  EXPECT_EQ(Depth(*Read(deep)), CSSearchPage::kMaxCatalogueDepth);
}

TEST(CatalogueFile, AShorterConditionKeepsAZeroTailALongerOneIsCut) {
  const SSearchPageCatalogsBytes words = Condition({{SC::kName, COMP_WORDS, 0, 0, L"sea"}, {SC::kLongitude, COMP_NEAR, 5, 6, L""}});
  // 268 bytes are just the first criterion, which is the name, so the longitude set above is lost.
  // The child behind each record shows that the reader moves on by L and not by the full condition
  // size.
  const SSearchPageCatalogsBytes shorter = Record(L"Short", words.substr(0, 268), 1) + Record(L"child");
  // The extra 145 bytes make L = 128 + 7725 + 145 + 2 = 8000, still a length the reader accepts.
  const SSearchPageCatalogsBytes longer = Record(L"Long", words + SSearchPageCatalogsBytes(145, '\xEE'), 1) + Record(L"child");
  const std::unique_ptr<CSearchNode> a = Read(shorter), b = Read(longer);
  EXPECT_EQ(Shape(*a), "Short(child)");
  EXPECT_EQ(Shape(*b), "Long(child)");
  SC onlyWords = Child(*a, 0).m_Condition;
  EXPECT_STREQ(onlyWords.rgItem[SC::kName].szText, L"sea");
  // With the one stored criterion cleared, everything else must be zero, which shows that the part
  // missing from the file was not left unset.
  onlyWords.rgItem[SC::kName] = COMP_ITEM{};
  EXPECT_TRUE(IsEmpty(onlyWords));
  const SC& whole = Child(*b, 0).m_Condition;
  EXPECT_EQ(whole.rgItem[SC::kLongitude].nValue2, 6);
  // The switch is the last stored byte, right beside the 0xEE tail, so it would show a tail that
  // was read into the condition.
  EXPECT_FALSE(whole.bTagAnd);
}

TEST(CatalogueFile, NamesAndTextsWithoutTheirEndAreEndedInside) {
  SSearchPageCatalogsBytes condition = Condition({});
  // Fills all 64 text characters of the first criterion, and the next loop all 256 of the tags, so
  // no zero is left to end either one.
  for (size_t i = 0; i < 64; ++i) PutU32At(condition, 12 + 4 * i, 'w');
  for (size_t i = 0; i < 256; ++i) PutU32At(condition, 6700 + 4 * i, 't');
  const std::unique_ptr<CSearchNode> read = Read(Record(std::wstring(32, L'N'), condition, 0));
  const CSearchNode& node = Child(*read, 0);
  EXPECT_EQ(std::wstring(node.m_strName.c_str()), std::wstring(32, L'N'));
  // The last character gives way to the end mark, so 63 of 64 and 255 of 256 remain. The name
  // above keeps all 32, since it is not held in a field of that size once read.
  EXPECT_EQ(std::wcslen(node.m_Condition.rgItem[0].szText), 63u);
  EXPECT_EQ(std::wcslen(node.m_Condition.szTag), 255u);
}

// ---- The page: its file, and the commands answered through the dialog

class CatalogueCommandTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before its objects are used.
    if (HasFatalFailure()) return;
    EmptyPhotoDatabase(g_PhotoDB);
    CreatePage();
    page->MoveSprite(0, 0, kFrameRect.width, kFrameRect.height);
    m_strFile = UserDataFolder() + "/UserSearchTree.db";
    // Message boxes are noted and answered at once with m_nAnswer, so a test sets the answer
    // before the click that raises the question.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      m_rgIcons.push_back(icon);
      return m_nAnswer;
    };
  }
  void TearDown() override {
    // The failure point is static and would otherwise carry over into the next test's saves.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    wnd.m_fnModalPass = nullptr;
    // The photo list and the folder frame hold plain pointers to the search page. The list's is
    // cleared first, and the page is destroyed only after the base has torn down the album.
    page->m_PhotoList.SetSearchPage(nullptr);
    AlbumTest::TearDown();
    m_pSearch.reset();
    EmptyPhotoDatabase(g_PhotoDB);
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
  // are on hand for a page created next; the page reads the file when it is created, so call this
  // first.
  void WriteFile(const SSearchPageCatalogsBytes& bytes) { std::ofstream(m_strFile, std::ios::binary) << bytes; }
  // A missing file also gives an empty string, so a test that expects an empty file must check
  // separately that it exists.
  SSearchPageCatalogsBytes FileBytes() const {
    std::ifstream in(m_strFile, std::ios::binary);
    return SSearchPageCatalogsBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The page as the album would hold it, beside its photo list.
  void CreateSearchPage() {
    // The page and the photo list are tied to each other before the page is shown, since showing
    // it is what leads to the branches being built. The ASSERTs end only this helper and not the
    // calling test.
    m_pSearch = std::make_unique<CSSearchPage>();
    m_pSearch->SetName(L"Search");
    m_pSearch->SetPhotoList(&page->m_PhotoList);
    page->m_PhotoList.SetSearchPage(m_pSearch.get());
    ASSERT_GE(page->m_FolderFrame.AddPage(m_pSearch.get()), 0);
    page->m_FolderFrame.SetCurPage(m_pSearch.get(), true);
    wnd.DeliverAll();
    ASSERT_NE(m_pSearch->m_pUserRoot, nullptr);
  }
  CSearchNode& UserRoot() { return *m_pSearch->m_pUserRoot; }
  // Selects the node's row, opening its ancestors, as a click does.
  void Select(CTreeNode* node) {
    // Only expanded nodes have their children as rows, so the flags come first, then UpdateTable
    // to bring the rows in line, and only then the selection.
    for (CTreeNode* up = node->m_pParent; up; up = up->m_pParent) up->m_bExpanded = true;
    m_pSearch->m_Tree.UpdateTable();
    m_pSearch->m_Tree.SelectItem(node, false);
    wnd.DeliverAll();
    ASSERT_EQ(m_pSearch->GetSelectedNode(), node);
  }
  // Sends the message the tool panel sends for a press, so the command goes through the page's own
  // handling, and then delivers what it queued.
  void Click(unsigned int item) {
    m_pSearch->SendMessage(SPM_PANEL_ITEM_CLICKED, item, 0, &m_pSearch->m_ToolPanel);
    wnd.DeliverAll();
  }
  // Answers the catalogue dialog: notes what it opened with, lets step change it, then presses.
  void Answer(std::function<void(CAddCatalogDlg&)> step, unsigned int button) {
    // Set this before the click that opens the dialog. The hook stays in place until the next
    // Answer or TearDown, so step is captured by copy; whatever step itself refers to must live as
    // long.
    wnd.m_fnModalPass = [this, step, button] {
      auto* dialog = dynamic_cast<CAddCatalogDlg*>(wnd.GetPopups().empty() ? nullptr : wnd.GetPopups().back());
      // The hook can run again while the dialog is closing. One that already has a result is
      // passed over, so each dialog is counted and answered once.
      if (!dialog || dialog->GetResult()) return;
      ++m_nDialogs;
      // Taken before step runs, so it is the name the dialog opened with and not the one the test
      // types.
      m_strOpenedName = static_cast<CEditSprite*>(dialog->GetDlgItem(CAddCatalogDlg::kNameEdit))->GetString();
      step(*dialog);
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
  }
  static void Name(CAddCatalogDlg& d, const wchar_t* name) {
    static_cast<CEditSprite*>(d.GetDlgItem(CAddCatalogDlg::kNameEdit))->SetText(name, false);
  }
  // Writes into the row directly instead of typing, so the flag that says the row has a value must
  // be set along with the text.
  static void Words(CAddCatalogDlg& d, const wchar_t* words) {
    CPropItem* row = CAddCatalogDlg::GetPropItem(d.m_pBasic, CAddCatalogDlg::ROW_NAME);
    std::wcscpy(row->m_szValue, words);
    row->m_bHasValue = true;
  }
  // Reads the file afresh, so it tells what was saved and not what the page holds in memory.
  std::string FileShape() const { return Shape(*Read(FileBytes())); }

  std::string m_strFile;
  std::unique_ptr<CSSearchPage> m_pSearch;
  std::vector<MessageIcon> m_rgIcons;
  int m_nAnswer = CDialogSprite::kIdOK;
  // Dialogs answered so far in the test. Staying at 0 is how a test shows that a command opened
  // none.
  int m_nDialogs = 0;
  std::wstring m_strOpenedName;
};

TEST_F(CatalogueCommandTest, TheFileFillsTheBranchOnce) {
  WriteFile(GoldenBytes());
  CreateSearchPage();
  EXPECT_EQ(Shape(UserRoot()), "Harbour(Evening(Long exposures),Morning),Family");
  // The parent is the page's own branch node, which Select needs to walk up to when it opens the
  // ancestors.
  EXPECT_EQ(Child(UserRoot(), 0).m_pParent, &UserRoot());
  // A branch that has catalogues is not read again.
  WriteFile(Record(L"Other"));
  m_pSearch->LoadUserTree();
  EXPECT_EQ(Shape(UserRoot()), "Harbour(Evening(Long exposures),Morning),Family");
}

TEST_F(CatalogueCommandTest, AnEmptyFileGivesNoCataloguesAndSavingNoneWritesAnEmptyFile) {
  WriteFile("");
  CreateSearchPage();
  EXPECT_TRUE(UserRoot().m_rgpChildren.empty());
  EXPECT_TRUE(m_pSearch->SaveUserTree());
  // Checked first because FileBytes cannot tell an empty file from a missing one.
  EXPECT_TRUE(std::filesystem::exists(m_strFile));
  EXPECT_EQ(FileBytes(), "");
}

TEST_F(CatalogueCommandTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  WriteFile(GoldenBytes());
  CreateSearchPage();
  // Only in memory so far: the file has five records and the tree now has six.
  AddCatalogue(&UserRoot(), L"Boats");
  // The write fails before the first byte, inside the first record's name, and 10 bytes into the
  // sixth record, when all the old ones have already been written again. The old file must stay
  // whole in each case.
  for (const int64_t after : {int64_t(0), int64_t(100), int64_t(5 * 7857 + 10)}) {
    SCOPED_TRACE(after);
    m_rgBoxes.clear();
    CSafeFileWriter::FailAfterBytesForTest(after);
    EXPECT_FALSE(m_pSearch->SaveUserTree());
    EXPECT_TRUE(FileBytes() == GoldenBytes());
    EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{Str(L"catalogsavefailed")}));
  }
  CSafeFileWriter::FailAfterBytesForTest(-1);
  // The failed saves left the tree alone, so Boats is still there to be saved now.
  EXPECT_TRUE(m_pSearch->SaveUserTree());
  EXPECT_EQ(FileShape(), "Harbour(Evening(Long exposures),Morning),Family,Boats");
  const std::vector<std::string> left = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(UserDataFolder())) names.push_back(e.path().filename());
    return names;
  }();
  // The final dot matters: the file itself does not match, but a leftover named after it with a
  // further ending does.
  for (const std::string& name : left) EXPECT_EQ(name.find("UserSearchTree.db."), std::string::npos) << name;
}

TEST_F(CatalogueCommandTest, ACatalogueIsCreatedUnderTheRootOrACatalogueAndSaved) {
  WriteFile(Record(L"Harbour"));
  CreateSearchPage();
  Select(&UserRoot());
  // The name is changed before Cancel, so the test shows that typed input is dropped and not
  // merely that an untouched dialog adds nothing.
  Answer([](CAddCatalogDlg& d) { Name(d, L"Cancelled"); }, CDialogSprite::kIdCancel);
  Click(CSSearchPage::kNewCatalogue);
  EXPECT_EQ(m_nDialogs, 1);
  EXPECT_EQ(Shape(UserRoot()), "Harbour");

  Answer(
      [](CAddCatalogDlg& d) {
        Name(d, L"Boats");
        Words(d, L"boat");
      },
      CDialogSprite::kIdOK);
  Click(CSSearchPage::kNewCatalogue);
  // The name from the cancelled dialog does not come back; a new catalogue starts blank.
  EXPECT_EQ(m_strOpenedName, L"");
  EXPECT_EQ(Shape(UserRoot()), "Harbour,Boats");
  EXPECT_TRUE(UserRoot().m_bExpanded);
  const CSearchNode& boats = Child(UserRoot(), 1);
  EXPECT_TRUE(boats.m_bUserNode && boats.m_bHasCondition);
  EXPECT_EQ(boats.m_Condition.rgItem[SC::kName].nCompare, COMP_WORDS);
  EXPECT_EQ(boats.m_pParent, &UserRoot());
  EXPECT_EQ(FileShape(), "Harbour,Boats");

  // With a catalogue selected instead of the root, the new one goes inside it.
  Select(UserRoot().m_rgpChildren[0]);
  Answer([](CAddCatalogDlg& d) { Name(d, L"Sails"); Words(d, L"sail"); }, CDialogSprite::kIdOK);
  Click(CSSearchPage::kNewCatalogue);
  EXPECT_EQ(Shape(UserRoot()), "Harbour(Sails),Boats");
  EXPECT_EQ(FileShape(), "Harbour(Sails),Boats");
}

TEST_F(CatalogueCommandTest, AnEditedCatalogueSearchesAgainAndIsSaved) {
  for (const wchar_t* path : {L"/photos/alpha.jpg", L"/photos/beta1.jpg", L"/photos/beta2.png"})
    ASSERT_TRUE(g_PhotoDB.PushBack(PhotoRecord(PHOTO_DATA{}, path).data()));
  WriteFile(Record(L"Harbour", Condition({{SC::kName, COMP_WORDS, 0, 0, L"alpha"}}), 1) + Record(L"Evening"));
  CreateSearchPage();
  // Held across the edit on purpose: the checks below go through this pointer, so the edit must
  // change the node in place, which also keeps its child Evening.
  CSearchNode* harbour = static_cast<CSearchNode*>(UserRoot().m_rgpChildren[0]);
  Select(harbour);
  EXPECT_EQ(harbour->m_nFound, 1u);

  std::wstring shownWords;
  Answer(
      [&](CAddCatalogDlg& d) {
        // Read before Words overwrites it, to show that the dialog was filled from the stored
        // condition.
        shownWords = CAddCatalogDlg::GetPropItem(d.m_pBasic, CAddCatalogDlg::ROW_NAME)->m_szValue;
        Name(d, L"Harbour at dusk");
        Words(d, L"beta");
      },
      CDialogSprite::kIdOK);
  Click(CSSearchPage::kEditCatalogue);
  EXPECT_EQ(m_strOpenedName, L"Harbour");
  EXPECT_EQ(shownWords, L"alpha");
  EXPECT_STREQ(harbour->m_strName.c_str(), L"Harbour at dusk");
  EXPECT_STREQ(harbour->m_Condition.rgItem[SC::kName].szText, L"beta");
  // Found again without a new selection: alpha matched one photo, while beta matches beta1.jpg and
  // beta2.png, and the list shows the same two.
  EXPECT_EQ(harbour->m_nFound, 2u);
  EXPECT_EQ(page->m_PhotoList.GetItemCount(), 2);
  EXPECT_EQ(FileShape(), "Harbour at dusk(Evening)");

  // Cancel changes nothing.
  Answer([](CAddCatalogDlg& d) { Name(d, L"Other"); }, CDialogSprite::kIdCancel);
  Click(CSSearchPage::kEditCatalogue);
  EXPECT_STREQ(harbour->m_strName.c_str(), L"Harbour at dusk");
}

TEST_F(CatalogueCommandTest, ACatalogueIsRemovedWithItsSubCataloguesOnlyAfterYes) {
  WriteFile(GoldenBytes());
  CreateSearchPage();
  CTreeNode* harbour = UserRoot().m_rgpChildren[0];
  // Selecting the deepest node first opens Harbour and Evening, so the whole branch has rows that
  // the removal must take away.
  Select(harbour->m_rgpChildren[0]->m_rgpChildren[0]);
  Select(harbour);
  m_nAnswer = CDialogSprite::kIdNo;
  Click(CSSearchPage::kRemoveCatalogue);
  EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{Str(L"DeletecatalogWarning")}));
  EXPECT_EQ(m_rgIcons, (std::vector<MessageIcon>{MessageIcon::Question}));
  EXPECT_EQ(Shape(UserRoot()), "Harbour(Evening(Long exposures),Morning),Family");

  m_nAnswer = CDialogSprite::kIdYes;
  Click(CSSearchPage::kRemoveCatalogue);
  EXPECT_EQ(Shape(UserRoot()), "Family");
  EXPECT_EQ(m_pSearch->GetSelectedNode(), nullptr);
  EXPECT_EQ(m_pSearch->m_pCurNode, nullptr);
  // The pointer is only compared and never followed, as the node is no longer in the tree.
  for (const TREE_ITEM_FLAT& row : m_pSearch->m_Tree.m_rgItems) EXPECT_NE(row.pNode, harbour);
  EXPECT_EQ(FileShape(), "Family");
}

TEST_F(CatalogueCommandTest, TheRootCannotBeEditedOrRemoved) {
  WriteFile(GoldenBytes());
  CreateSearchPage();
  Select(&UserRoot());
  // An answer and a Yes are both ready, so if a dialog or question did open it would be counted
  // and acted on, and the checks below would fail.
  Answer([](CAddCatalogDlg& d) { Name(d, L"Renamed"); }, CDialogSprite::kIdOK);
  m_nAnswer = CDialogSprite::kIdYes;
  Click(CSSearchPage::kEditCatalogue);
  Click(CSSearchPage::kRemoveCatalogue);
  // Called directly as well, so the refusal is shown to lie in the commands themselves and not
  // only in the panel's buttons.
  m_pSearch->OnSetFolder();
  m_pSearch->OnDeleteFolder();
  EXPECT_EQ(m_nDialogs, 0);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(Shape(UserRoot()), "Harbour(Evening(Long exposures),Morning),Family");
  // Nor can a branch outside the catalogues take one.
  Select(m_pSearch->m_pTimeRoot);
  Click(CSSearchPage::kNewCatalogue);
  EXPECT_EQ(m_nDialogs, 0);
  EXPECT_TRUE(FileBytes() == GoldenBytes());
}

}  // namespace
