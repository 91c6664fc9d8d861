// The scheme recorder and the resize question on the fake window, filled with step records as
// a history holds them: the remove rule, the scheme made for the batch, saving it in the user's
// folder (and what is refused), and each resize question editing only its own step.
#include "MakeBatchDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "FlatSimpleList.h"
#include "PrivateHome.h"
#include "SCheckBox.h"
#include "SafeFile.h"

namespace fs = std::filesystem;

namespace {

// Builds a step with its parameter bytes inside the record. The copy into byParam has no length
// check, so param must fit that block; longer data goes through pParam, as the byte-for-byte test
// does.
HIS_HEAD Step(const wchar_t* label, uint16_t kind, std::vector<uint8_t> param = {}) {
  HIS_HEAD step;
  std::wcsncpy(step.szLabel, label, std::size(step.szLabel) - 1);
  step.bAutomation = 1;
  step.nKind = kind;
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (!param.empty()) std::memcpy(step.byParam, param.data(), param.size());
  step.nParamLength = int32_t(param.size());
  return step;
}

// The bytes are the StoredCopy form, not the plain struct, because ParamFromStored reads them back
// in SizeType. nSizeType stays at its default, which the tests see as 0, the unanswered state.
HIS_HEAD ResizeStep(int w, int h) {
  CImageSize::_PARAM_ record = CImageSize::DefaultParam();
  record.nWidth = w;
  record.nHeight = h;
  record.nMethod = CImageSize::METHOD_BILINEAR;
  const CImageSize::_PARAM_ stored = record.StoredCopy();
  std::vector<uint8_t> bytes(sizeof stored);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  return Step(L"Resize", 12, bytes);
}

int32_t SizeType(const HIS_HEAD& step) {
  return CImageSize::ParamFromStored(step.byParam, size_t(step.nParamLength)).nSizeType;
}

// Replaces the message box and the name prompt with hooks that answer at once and record the call,
// so a test can check what was shown and in which cases nothing was asked.
class MakeBatchDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-makebatch");
    ASSERT_FALSE(m_root.empty());
    DialogTest::SetUp();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdOK);
    };
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*, Point,
                                                   bool fileName) {
      // Recorded before the cancel check, so m_rgLimits gets an entry for a cancelled prompt too,
      // and an empty list proves that the prompt never came up.
      m_rgLimits.push_back(maxLen);
      m_bFileName = fileName;
      if (m_strTyped.empty()) return false;
      std::wcsncpy(buffer, m_strTyped.c_str(), size_t(maxLen));
      // wcsncpy adds no terminator when the name has maxLen characters or more, so the buffer must
      // hold maxLen + 1.
      buffer[maxLen] = 0;
      return true;
    };
  }
  void TearDown() override {
    // The failure setting is static and would carry over into the next test's saves, so it is
    // switched off however the test ended.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    DialogTest::TearDown();
    fs::remove_all(m_root);
  }
  void Open(CMakeBatchDlg& dialog, std::vector<HIS_HEAD> steps) {
    // The steps go in before OnInitDialog, after which the tests expect one list row per step.
    dialog.m_rgSteps = std::move(steps);
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_MAKEBATCH", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  // Selects the row and then sends the selection notice by hand, so the dialog brings the remove
  // button up to date before the test reads it.
  static void Select(CMakeBatchDlg& dialog, int row) {
    dialog.m_list->SelectItem(row, true, false);
    dialog.SendMessage(SPM_TREE_SELCHANGE, unsigned(row), 0, nullptr);
  }
  static bool RemoveEnabled(CMakeBatchDlg& dialog) {
    return dialog.GetDlgItem(CMakeBatchDlg::kRemoveButton)->IsEnable();
  }
  std::string SchemeFile(const std::string& name) const { return m_root + "/data/Velmora/Schemes/" + name + ".bvscm"; }

  std::string m_root;
  std::vector<std::wstring> m_rgBoxes;
  std::wstring m_strTyped;  // the name prompt's answer; empty cancels
  std::vector<int> m_rgLimits;
  bool m_bFileName = false;
};

TEST_F(MakeBatchDlgTest, RemoveNeedsASelectedRowAndMoreThanOneStep) {
  CMakeBatchDlg dialog;
  Open(dialog, {Step(L"Rotate right", 2), Step(L"Curve", 22, {1, 2, 3}), Step(L"Mirror", 4)});
  ASSERT_EQ(dialog.m_list->GetRowCount(), 3);
  EXPECT_FALSE(RemoveEnabled(dialog));
  Select(dialog, 1);
  EXPECT_TRUE(RemoveEnabled(dialog));
  dialog.SendMessage(SPM_BTNCLICKED, CMakeBatchDlg::kRemoveButton, 0, nullptr);
  ASSERT_EQ(dialog.m_rgSteps.size(), 2u);
  // Kinds 2, 22, 4 without row 1 leave 2, 4, so the later step has moved up to index 1.
  EXPECT_EQ(dialog.m_rgSteps[1].nKind, 4);
  // Nothing is selected after a removal.
  EXPECT_FALSE(RemoveEnabled(dialog));
  // Called directly, past the disabled button: the handler itself has to refuse when no row is
  // selected.
  dialog.OnRemoveStep();
  EXPECT_EQ(dialog.m_rgSteps.size(), 2u);
  Select(dialog, 0);
  dialog.OnRemoveStep();
  ASSERT_EQ(dialog.m_rgSteps.size(), 1u);
  Select(dialog, 0);
  EXPECT_FALSE(RemoveEnabled(dialog));
  // The row is selected this time, so only the rule that one step must remain can stop the
  // removal.
  dialog.OnRemoveStep();
  EXPECT_EQ(dialog.m_rgSteps.size(), 1u);
}

TEST_F(MakeBatchDlgTest, TheSchemeCopiesEveryStepByteForByte) {
  std::vector<uint8_t> big(3000);
  // The bytes run 3, 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37. Neighbours
  // always differ, so a shifted copy would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 3);
  HIS_HEAD heap = Step(L"Big", 25);
  heap.nParamLength = int32_t(big.size());
  // Only the pointer is set here. big is declared before the dialog, so it outlives the dialog and
  // the scheme made from it.
  heap.pParam = big.data();  // the history's heap copy
  HIS_HEAD lost = Step(L"Lost", 25);
  lost.nParamLength = 2000;  // longer than its block, with no heap copy
  CMakeBatchDlg dialog;
  Open(dialog, {Step(L"Curve", 22, {9, 8, 7}), heap, lost, Step(L"Nested", CAutoSchemeSteps::KIND_NESTED, {0, 0, 0, 0})});
  const std::shared_ptr<CAutoSchemeSteps> scheme = dialog.CreateScheme();
  ASSERT_TRUE(scheme);
  EXPECT_STREQ(scheme->m_szName, Str(L"tempscheme"));
  EXPECT_EQ(scheme->m_szPath[0], 0);
  // Four steps go in and three come out: the lost one is left out because its 2000 bytes are
  // nowhere to be copied from, and the nested step moves up to index 2.
  ASSERT_EQ(scheme->m_rgSteps.size(), 3u);
  EXPECT_EQ(scheme->m_rgSteps[0]->m_nKind, 22);
  EXPECT_EQ(std::vector<uint8_t>(scheme->m_rgSteps[0]->Bytes(), scheme->m_rgSteps[0]->Bytes() + 3),
            (std::vector<uint8_t>{9, 8, 7}));
  ASSERT_EQ(scheme->m_rgSteps[1]->m_nLength, big.size());
  EXPECT_EQ(std::vector<uint8_t>(scheme->m_rgSteps[1]->Bytes(), scheme->m_rgSteps[1]->Bytes() + big.size()), big);
  // A nested scheme can be applied, only not saved.
  EXPECT_EQ(scheme->m_rgSteps[2]->m_nKind, CAutoSchemeSteps::KIND_NESTED);
  // A usable name is ready, so the refusal can only come from the nested step. The empty
  // m_rgLimits below shows that it comes before the name is asked for.
  m_strTyped = L"nested";
  dialog.OnSave();
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"SchemecannotcontainsScheme")});
  EXPECT_TRUE(m_rgLimits.empty());
  EXPECT_FALSE(fs::exists(SchemeFile("nested")));
}

TEST_F(MakeBatchDlgTest, SavingWritesTheUsersSchemeAndItLoadsBackStepForStep) {
  CMakeBatchDlg dialog;
  Open(dialog, {Step(L"Rotate right", 2), Step(L"Curve", 22, {5, 6, 7, 8})});
  m_strTyped = L"warm look";
  dialog.SendMessage(SPM_BTNCLICKED, CMakeBatchDlg::kSaveButton, 0, nullptr);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(m_rgLimits, std::vector<int>{CMakeBatchDlg::kMaxSchemeName});
  EXPECT_TRUE(m_bFileName);
  CAutoSchemeSteps loaded;
  // A separate object reads the file from disk, so the checks below see what was written and not
  // the dialog's own steps.
  ASSERT_TRUE(loaded.Load(Utf8ToWide(SchemeFile("warm look")).c_str()));
  ASSERT_EQ(loaded.m_rgSteps.size(), 2u);
  EXPECT_EQ(loaded.m_rgSteps[0]->m_nKind, 2);
  EXPECT_EQ(loaded.m_rgSteps[0]->m_nLength, 0u);
  EXPECT_EQ(loaded.m_rgSteps[1]->m_nKind, 22);
  EXPECT_EQ(std::vector<uint8_t>(loaded.m_rgSteps[1]->Bytes(), loaded.m_rgSteps[1]->Bytes() + 4),
            (std::vector<uint8_t>{5, 6, 7, 8}));

  // The same name replaces the file without a question; a failed write keeps the old one.
  dialog.m_rgSteps.pop_back();
  dialog.OnSave();
  ASSERT_TRUE(loaded.Load(Utf8ToWide(SchemeFile("warm look")).c_str()));
  const std::vector<unsigned char> saved = [&] {
    std::ifstream in(SchemeFile("warm look"), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(saved.size(), 10u);  // one record without parameter bytes
  dialog.m_rgSteps.push_back(Step(L"Mirror", 4));
  // The scheme has two steps again, so a completed save would be longer than the ten bytes on disk
  // and one broken off after five would be shorter. An unchanged size therefore means the old file
  // stayed.
  CSafeFileWriter::FailAfterBytesForTest(5);
  dialog.OnSave();
  // Switched off before the names below are tried: a failing write shows the same cannotopensave
  // text and would hide whether the name itself was refused.
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"cannotopensave")});
  EXPECT_EQ(fs::file_size(SchemeFile("warm look")), saved.size());

  // Names that would leave the folder are refused; cancelling writes nothing.
  for (const wchar_t* name : {L"..", L".", L"a/b"}) {
    m_rgBoxes.clear();
    m_strTyped = name;
    dialog.OnSave();
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"cannotopensave")}) << WideToUtf8(name);
  }
  m_rgBoxes.clear();
  m_strTyped.clear();
  dialog.OnSave();
  EXPECT_TRUE(m_rgBoxes.empty());
  // Counts every entry in the folder, so a leftover temporary file would fail this as well as a
  // scheme saved under a refused name.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_root + "/data/Velmora/Schemes"), fs::directory_iterator()), 1);
}

TEST_F(MakeBatchDlgTest, TheResizeQuestionOpensUnansweredAndEachAnswerSetsItsMode) {
  CImageSize::_PARAM_ record = CImageSize::DefaultParam();
  record.nWidth = 640;
  record.nHeight = 480;
  CAskImageSizeTypeDlg dialog;
  // The dialog writes its answer straight into this record, which must be set before OnInitDialog
  // and outlive the dialog.
  dialog.m_pParam = &record;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_ASK_ISTYPE", Rect()));
  ASSERT_TRUE(dialog.OnInitDialog());
  // Collects all the checked boxes, not just the expected one, so a box left on from an earlier
  // answer shows up.
  const auto checked = [&dialog] {
    std::vector<unsigned int> on;
    for (unsigned int id : {CAskImageSizeTypeDlg::kWidthBox, CAskImageSizeTypeDlg::kHeightBox,
                            CAskImageSizeTypeDlg::kLongBox, CAskImageSizeTypeDlg::kPixelsBox}) {
      if (static_cast<CSCheckBox*>(dialog.GetDlgItem(id))->IsCheck()) on.push_back(id);
    }
    return on;
  };
  EXPECT_TRUE(checked().empty());
  EXPECT_FALSE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  // The long side of 640 x 480 is 640.
  EXPECT_EQ(static_cast<CSCheckBox*>(dialog.GetDlgItem(CAskImageSizeTypeDlg::kLongBox))->m_strText.c_str(),
            wxString::Format(wxString(Str(L"ISResizetolong")), 640u).ToStdWstring());
  // The pixel count is 640 * 480 = 307200.
  EXPECT_EQ(static_cast<CSCheckBox*>(dialog.GetDlgItem(CAskImageSizeTypeDlg::kPixelsBox))->m_strText.c_str(),
            wxString::Format(wxString(Str(L"ISResizetopixel")), 307200u).ToStdWstring());
  // All four cases run on the same dialog, so from the second on each must also clear the box
  // before it. The order jumps about, 3, 1, 4, 2, so a mode that merely counted up would fail.
  const struct {
    unsigned int id;
    int32_t mode;
  } kCases[] = {{CAskImageSizeTypeDlg::kLongBox, 3},
                {CAskImageSizeTypeDlg::kWidthBox, 1},
                {CAskImageSizeTypeDlg::kPixelsBox, 4},
                {CAskImageSizeTypeDlg::kHeightBox, 2}};
  for (const auto& c : kCases) {
    dialog.SendMessage(SPM_CHECK_TOGGLED, c.id, 1, nullptr);
    EXPECT_EQ(record.nSizeType, c.mode);
    EXPECT_EQ(checked(), std::vector<unsigned int>{c.id});
    EXPECT_TRUE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  }
  // Without a record there is nothing to ask.
  CAskImageSizeTypeDlg empty;
  ASSERT_TRUE(empty.Create(L"IDD_DLG_ASK_ISTYPE", Rect()));
  EXPECT_FALSE(empty.OnInitDialog());
}

TEST_F(MakeBatchDlgTest, EachResizeQuestionEditsOnlyItsOwnStep) {
  HIS_HEAD first = ResizeStep(800, 600);
  HIS_HEAD second = ResizeStep(1024, 768);
  // The answers: the long side for the first, the pixel count for the second, then Cancel.
  std::vector<std::pair<unsigned int, int>> answers = {
      {CAskImageSizeTypeDlg::kLongBox, CDialogSprite::kIdOK},
      {CAskImageSizeTypeDlg::kPixelsBox, CDialogSprite::kIdOK},
      {CAskImageSizeTypeDlg::kWidthBox, CDialogSprite::kIdCancel}};
  size_t next = 0;
  // Runs inside the modal loop of AskImageSizeType and plays the user. It acts only when the
  // topmost popup is the resize question, and uses up one answer per question.
  wnd.m_fnModalPass = [&] {
    if (wnd.GetPopups().empty()) return;
    auto* shown = dynamic_cast<CAskImageSizeTypeDlg*>(wnd.GetPopups().back());
    if (!shown || next >= answers.size()) return;
    // The box comes first because OK stays disabled until a mode is chosen.
    shown->SendMessage(SPM_CHECK_TOGGLED, answers[next].first, 1, nullptr);
    shown->SendMessage(SPM_BTNCLICKED, unsigned(answers[next].second), 0, nullptr);
    ++next;
  };
  EXPECT_EQ(AskImageSizeType(&first), CDialogSprite::kIdOK);
  EXPECT_EQ(SizeType(first), 3);
  // Both steps hold the same kind of record, so the untouched 0 here shows that the first answer
  // went to its own step alone.
  EXPECT_EQ(SizeType(second), 0);
  EXPECT_EQ(AskImageSizeType(&second), CDialogSprite::kIdOK);
  EXPECT_EQ(SizeType(second), 4);
  EXPECT_EQ(SizeType(first), 3);
  // Cancelled: the step keeps what it had.
  HIS_HEAD third = ResizeStep(10, 10);
  // The width box, mode 1, was ticked before Cancel, so the 0 below shows that the choice was
  // dropped and not written back to the step.
  EXPECT_EQ(AskImageSizeType(&third), CDialogSprite::kIdCancel);
  EXPECT_EQ(SizeType(third), 0);
  // The hook holds references to answers and next, which end with this test, so it must not stay
  // on the window.
  wnd.m_fnModalPass = nullptr;
  // Writing the answer back keeps the stored form's length of 48 bytes.
  EXPECT_EQ(first.nParamLength, 48);
}

}  // namespace
