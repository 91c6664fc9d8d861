// The aspect-ratio dialog on the shipped layout over the fake window: zero refused on OK, add
// and remove, the lock and the edits, adding under a name of another case, removing the first
// preset with the fields' numbers, choosing from the menu, the menu's shape, the shipped first-
// run presets and a preset file the store refuses.
#include "LockRatioDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "SCheckBox.h"
#include "support/LockRatioPreset.h"

namespace fs = std::filesystem;

namespace {

// Each case gets an empty data folder of its own and scripted answers: message boxes are noted in
// m_rgBoxes and answered with OK, and the name prompt is answered from m_strAnswer.
class LockRatioDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-lockratio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    const char* old = std::getenv("XDG_DATA_HOME");
    // getenv gives null for an unset variable but an empty string for one set to nothing, so the
    // text alone can't say which to restore; m_bHadData keeps the difference for TearDown.
    m_oldData = old ? old : "";
    m_bHadData = old != nullptr;
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    DialogTest::SetUp();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdOK);
    };
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*,
                                                   Point, bool) {
      m_nAskedLength = maxLen;
      // An empty answer plays the user cancelling the prompt.
      if (m_strAnswer.empty()) return false;
      // wcsncpy writes no terminator when the answer has maxLen or more characters, so the next
      // line ends the text. The caller's buffer therefore needs room for maxLen + 1 characters.
      std::wcsncpy(buffer, m_strAnswer.c_str(), size_t(maxLen));
      buffer[maxLen] = 0;
      return true;
    };
  }
  void TearDown() override {
    if (m_bHadData) {
      setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(m_root);
    DialogTest::TearDown();
  }

  // The user's own preset file.
  void WritePresets(const std::vector<LOCK_RATIO>& presets) {
    CStructFile<LOCK_RATIO> file;
    file.m_rgItems = presets;
    // ASSERT_TRUE leaves only this helper; the calling test goes on, already marked as failed.
    ASSERT_TRUE(file.Save(kLockRatioFile));
  }
  // Reads the file again, so the tests see what reached the disk and not the dialog's own list.
  // The checks here are EXPECT because ASSERT can't be used in a function that returns a value.
  static std::vector<LOCK_RATIO> SavedPresets() {
    CStructFile<LOCK_RATIO> file;
    EXPECT_TRUE(file.Load(kLockRatioFile));
    return file.m_rgItems;
  }
  static std::vector<std::wstring> Names(const std::vector<LOCK_RATIO>& presets) {
    std::vector<std::wstring> names;
    for (const LOCK_RATIO& p : presets) names.push_back(p.szName);
    return names;
  }

  // Runs the dialog from the given fields; pass i of its loop runs steps[i], and Cancel
  // follows the last.
  int Run(CLockRatioDlg& dialog, std::vector<std::function<void(CLockRatioDlg&)>> steps) {
    // A failed Create gives -1, to keep it apart from the 0 of a dialog that was created but
    // refused to open.
    if (!dialog.Create(L"IDD_DLG_LOCK", Rect())) return -1;
    size_t next = 0;
    wnd.m_fnModalPass = [&] {
      if (next < steps.size()) {
        // The index moves on before the step runs, so no step runs twice. After a refused OK the
        // dialog is still open and the next pass takes the next step or presses Cancel, which is
        // why a refusal shows as kIdCancel in the result.
        steps[next++](dialog);
      } else {
        Press(dialog, CDialogSprite::kIdCancel);
      }
    };
    const int result = dialog.DoModal();
    // The hook refers to locals of this call, so it must go before they do.
    wnd.m_fnModalPass = nullptr;
    return result;
  }
  static void Type(CLockRatioDlg& d, unsigned int id, const wchar_t* text) {
    static_cast<CEditSprite*>(d.GetDlgItem(id))->SetText(text, false);
  }
  // Sends what a choice in the preset menu sends, without opening the menu. Presets have the ids
  // 1, 2, 3 and so on in menu order; the two commands have 101 and 102.
  static void Command(CLockRatioDlg& d, unsigned int command) {
    d.SendMessage(SPM_MENU_COMMAND, command, 0, &d.m_PresetMenu);
  }
  // Does both halves of a click: the box takes its new state first, then the dialog gets the
  // message with the same state.
  static void ToggleLock(CLockRatioDlg& d, bool on) {
    auto* box = static_cast<CSCheckBox*>(d.GetDlgItem(CLockRatioDlg::kLockID));
    box->SetCheck(on);
    d.SendMessage(SPM_CHECK_TOGGLED, CLockRatioDlg::kLockID, on, box);
  }
  static bool EditEnabled(CLockRatioDlg& d, unsigned int id) { return d.GetDlgItem(id)->IsEnable(); }

  // m_oldData means something only while m_bHadData is true.
  std::string m_root, m_oldData;
  bool m_bHadData = false;
  std::vector<std::wstring> m_rgBoxes;
  std::wstring m_strAnswer;
  // The length limit the dialog passed to the latest name prompt; 0 until it asks.
  int m_nAskedLength = 0;
};

TEST_F(LockRatioDlgTest, AZeroIsRefusedOnOKAddAndRemove) {
  // The preset has the numbers the dialog starts with, so a remove that used those instead of the
  // typed 0 would empty the list and fail the check below.
  WritePresets({Preset(L"A", 4, 3)});
  const struct {
    const char* what;
    std::function<void(CLockRatioDlg&)> act;
  } kCases[] = {
      {"OK", [](CLockRatioDlg& d) { Press(d, CDialogSprite::kIdOK); }},
      {"add", [](CLockRatioDlg& d) { Command(d, CLockRatioDlg::kAddCommand); }},
      {"remove", [](CLockRatioDlg& d) { Command(d, CLockRatioDlg::kRemoveCommand); }},
  };
  // With an answer ready, an add that got past the zero would save a preset "Zero" and show up in
  // the file.
  m_strAnswer = L"Zero";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The three cases share one fixture, so the boxes of the case before must not count.
    m_rgBoxes.clear();
    CLockRatioDlg dialog;
    dialog.m_bLock = 1;
    dialog.m_nRatioW = 4;
    dialog.m_nRatioH = 3;
    // The field left at 0 and the other one take turns.
    EXPECT_EQ(Run(dialog, {[&](CLockRatioDlg& d) {
                    Type(d, CLockRatioDlg::kHeightID, L"0");
                    c.act(d);
                  }}),
              CDialogSprite::kIdCancel);
    // Stops here when no box came, since the next line reads the first one.
    ASSERT_EQ(m_rgBoxes.size(), 1u);
    EXPECT_EQ(m_rgBoxes[0], Str(L"Valuenotzero"));
    EXPECT_EQ(Names(SavedPresets()), std::vector<std::wstring>{L"A"});
  }
}

// The dialog opens unlocked with 3:2. The lock goes on, the width becomes 0, the lock goes off and
// OK is refused; the second pass types 7 and OK returns 7:2.
TEST_F(LockRatioDlgTest, TheEditsFollowTheLockAndKeepTheirNumbers) {
  CLockRatioDlg dialog;
  dialog.m_nRatioW = 3;
  dialog.m_nRatioH = 2;
  std::vector<bool> enabled;
  EXPECT_EQ(Run(dialog, {[&](CLockRatioDlg& d) {
                           enabled.push_back(EditEnabled(d, CLockRatioDlg::kWidthID));
                           ToggleLock(d, true);
                           enabled.push_back(EditEnabled(d, CLockRatioDlg::kHeightID));
                           Type(d, CLockRatioDlg::kWidthID, L"0");
                           ToggleLock(d, false);
                           enabled.push_back(EditEnabled(d, CLockRatioDlg::kWidthID));
                           EXPECT_STREQ(static_cast<CEditSprite*>(d.GetDlgItem(CLockRatioDlg::kWidthID))->GetString(),
                                        L"0");
                           // Unlocked, OK still wants both numbers above 0.
                           Press(d, CDialogSprite::kIdOK);
                         },
                         [](CLockRatioDlg& d) {
                           // The edit is disabled by now, but text set from code still reaches it
                           // and OK reads it.
                           Type(d, CLockRatioDlg::kWidthID, L"7");
                           Press(d, CDialogSprite::kIdOK);
                         }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
  // The toggle with a 0 in the width showed the box, and so did OK; the lock still followed
  // the box.
  EXPECT_EQ(m_rgBoxes.size(), 2u);
  // OK hands back the numbers even with the lock off.
  EXPECT_EQ(dialog.m_bLock, 0);
  EXPECT_EQ(dialog.m_nRatioW, 7u);
  EXPECT_EQ(dialog.m_nRatioH, 2u);
}

// "WIDE" finds "Wide": the entry keeps its spelling and its place, and only its numbers change,
// from 16:9 to 21:9.
TEST_F(LockRatioDlgTest, AddingUnderANameOfAnotherCaseReplacesThatPresetsNumbers) {
  WritePresets({Preset(L"Wide", 16, 9), Preset(L"Square", 1, 1)});
  m_strAnswer = L"WIDE";
  CLockRatioDlg dialog;
  dialog.m_bLock = 1;
  dialog.m_nRatioW = 21;
  dialog.m_nRatioH = 9;
  // The run ends with Cancel, yet the file holds the change afterwards: adding a preset doesn't
  // wait for OK.
  Run(dialog, {[](CLockRatioDlg& d) { Command(d, CLockRatioDlg::kAddCommand); }});
  EXPECT_EQ(m_nAskedLength, LOCK_RATIO::kMaxNameLength);
  const std::vector<LOCK_RATIO> saved = SavedPresets();
  ASSERT_EQ(Names(saved), (std::vector<std::wstring>{L"Wide", L"Square"}));
  EXPECT_EQ(saved[0].nWidth, 21u);
  EXPECT_EQ(saved[0].nHeight, 9u);

  // A new name is appended; a cancelled name adds nothing.
  m_strAnswer = L"Cinema";
  // A new dialog has to load the list saved by the first one, so the appended name also shows that
  // the file reads back whole.
  CLockRatioDlg again;
  again.m_nRatioW = 239;
  again.m_nRatioH = 100;
  Run(again, {[&](CLockRatioDlg& d) {
        Command(d, CLockRatioDlg::kAddCommand);
        // The prompt hook reads m_strAnswer when it is called, so the first add gets "Cinema" and
        // the second is cancelled.
        m_strAnswer.clear();
        Command(d, CLockRatioDlg::kAddCommand);
      }});
  EXPECT_EQ(Names(SavedPresets()), (std::vector<std::wstring>{L"Wide", L"Square", L"Cinema"}));
}

// B and C are both 4:3; one remove takes B, the earlier in the file, and leaves its twin C.
TEST_F(LockRatioDlgTest, RemoveCurrentTakesTheFirstPresetWithTheFieldsNumbers) {
  WritePresets({Preset(L"A", 16, 9), Preset(L"B", 4, 3), Preset(L"C", 4, 3)});
  CLockRatioDlg dialog;
  dialog.m_bLock = 1;
  dialog.m_nRatioW = 4;
  dialog.m_nRatioH = 3;
  Run(dialog, {[](CLockRatioDlg& d) { Command(d, CLockRatioDlg::kRemoveCommand); }});
  EXPECT_EQ(Names(SavedPresets()), (std::vector<std::wstring>{L"A", L"C"}));
}

TEST_F(LockRatioDlgTest, TheMenuListsThePresetsByNameAndAChoiceLocksTheRatio) {
  WritePresets({Preset(L"wide", 16, 9), Preset(L"Classic", 4, 3), Preset(L"photo", 3, 2)});
  CLockRatioDlg dialog;
  std::vector<std::wstring> texts;
  std::vector<unsigned int> ids;
  EXPECT_EQ(Run(dialog, {[&](CLockRatioDlg& d) {
                           Press(d, CLockRatioDlg::kPresetID);
                           for (const auto& item : d.m_PresetMenu.m_rgpItems) {
                             ids.push_back(item->nID);
                             // A separator is listed as "-", so its place in the menu can be
                             // checked along with the texts.
                             texts.push_back(item->IsSeparator() ? L"-" : item->szText);
                           }
                           Command(d, 3);  // "wide" after sorting
                           EXPECT_TRUE(EditEnabled(d, CLockRatioDlg::kWidthID));
                           Press(d, CDialogSprite::kIdOK);
                         }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Classic", L"photo", L"wide", L"-", Str(L"dlgAdd to preset"),
                                              Str(L"Remove current")}));
  // The ids follow the sorted menu and not the file: "wide" is first in the file but has id 3, and
  // choosing 3 must give 16:9. The separator has id 0.
  EXPECT_EQ(ids, (std::vector<unsigned int>{1, 2, 3, 0, 101, 102}));
  // The dialog started unlocked, so the lock comes from the choice alone.
  EXPECT_EQ(dialog.m_bLock, 1);
  EXPECT_EQ(dialog.m_nRatioW, 16u);
  EXPECT_EQ(dialog.m_nRatioH, 9u);
}

TEST_F(LockRatioDlgTest, AnEmptyListShowsTheTwoCommandsWithoutASeparator) {
  // A saved empty list is not the same as no file: without a file the shipped presets would
  // appear.
  WritePresets({});
  CLockRatioDlg dialog;
  std::vector<unsigned int> ids;
  Run(dialog, {[&](CLockRatioDlg& d) {
        Press(d, CLockRatioDlg::kPresetID);
        for (const auto& item : d.m_PresetMenu.m_rgpItems) ids.push_back(item->nID);
      }});
  EXPECT_EQ(ids, (std::vector<unsigned int>{101, 102}));
}

// The only preset puts 0:5 into the fields. Choosing it and pressing OK give one box between them,
// and the dialog stays open until Cancel.
TEST_F(LockRatioDlgTest, AStoredZeroPresetIsRefusedOnOK) {
  WritePresets({Preset(L"Broken", 0, 5)});
  CLockRatioDlg dialog;
  EXPECT_EQ(Run(dialog, {[](CLockRatioDlg& d) {
                  Command(d, 1);
                  Press(d, CDialogSprite::kIdOK);
                }}),
            CDialogSprite::kIdCancel);
  EXPECT_EQ(m_rgBoxes.size(), 1u);
}

// No preset file is written here, so the new data folder is empty. The list is read before the
// menu is opened and stands in its stored order, with 16:9 at index 3.
TEST_F(LockRatioDlgTest, AFirstRunOffersTheShippedPresets) {
  CLockRatioDlg dialog;
  std::vector<std::wstring> names;
  Run(dialog, {[&](CLockRatioDlg& d) { names = Names(d.m_PresetFile.m_rgItems); }});
  EXPECT_EQ(names, (std::vector<std::wstring>{L"1:1", L"4:3", L"3:2", L"16:9", L"5:4"}));
  EXPECT_EQ(dialog.m_PresetFile.m_rgItems[3].nWidth, 16u);
  EXPECT_EQ(dialog.m_PresetFile.m_rgItems[3].nHeight, 9u);
}

TEST_F(LockRatioDlgTest, APresetFileTheStoreRefusesKeepsTheDialogClosed) {
  // The folder has to exist first, because ofstream creates the file but no directories.
  ASSERT_TRUE(fs::create_directories(fs::path(m_root) / "Tarnholt Softwares"));
  // The first byte is the size of LOCK_RATIO plus one, cut to 8 bits by the cast, then comes a 0
  // and then that many bytes of data. The length of the data doesn't match the struct.
  std::ofstream(fs::path(m_root) / "Tarnholt Softwares" / "lockratio_mac.set", std::ios::binary)
      << std::string{char(sizeof(LOCK_RATIO) + 1), 0} << std::string(sizeof(LOCK_RATIO) + 1, 'x');
  CLockRatioDlg dialog;
  dialog.m_nRatioW = 5;
  bool ran = false;
  // The 0 comes from DoModal, since a failed Create would give -1. No pass of the loop ran, and
  // the width set beforehand is untouched.
  EXPECT_EQ(Run(dialog, {[&](CLockRatioDlg&) { ran = true; }}), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(dialog.m_nRatioW, 5u);
}

}  // namespace
