// The JPEG save dialog on the fake window with a real algorithm thread, over a small photo:
// previews, the preset rules and their file, saving with and without closing, the metadata each
// mode leaves in the file (read back with exiftool), the refused zeros and quality by size.
#include "JpgSaveDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "Folders.h"
#include "ProgDlg.h"
#include "SaveDlg.h"
#include "WaitUntil.h"
#include "Application.h"
#include "GlobalData.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "SliderSprite.h"
#include "WideString.h"
#include "PrivateHome.h"
#include "support/DialogFixture.h"
#include "support/FailEveryWrite.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// ---- The dialog

class JpgSaveDlgTest : public DialogFixture {
 protected:
  // Several expected values follow from this size: the raw size is 96 * 64 * 3 = 18432 bytes, a
  // long side of 40 gives a height near 27, and one test spells out the proposed name
  // "photo-96x64.jpg". Change the numbers and that literal has to change with them.
  static constexpr int kPhotoWidth = 96, kPhotoHeight = 64;

  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-jpgsave");
    // With an empty root, Out() would give paths directly under "/". A fatal failure here ends the
    // set-up, and the test body does not run.
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    // Grain over a ramp: its file size follows the quality closely.
    CTarnholtImage16 photo;
    ASSERT_TRUE(photo.Create(kPhotoWidth, kPhotoHeight));
    // A fixed seed gives the same picture in every run, so file sizes and found qualities can be
    // compared between runs of the optimiser.
    uint32_t seed = 12345;
    for (int y = 0; y < kPhotoHeight; ++y) {
      for (int x = 0; x < kPhotoWidth; ++x) {
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat after a short period, so the grain is taken from
        // bit 16 upwards. The mask leaves 0 to 16383, and three times that is at most 49149, which
        // still fits 16 bits.
        const uint16_t grain = uint16_t((seed >> 16) & 0x3FFF);
        *photo.GetBuffer(x, y) = CPixel16(uint16_t(600 * x + grain), uint16_t(900 * y + grain), uint16_t(grain * 3), 65535);
      }
    }
    ASSERT_EQ(m_photo.AddImageLayer(&photo, L"photo", -1), 1);
    // The request is recorded before the answer is looked at, so a test can check what was
    // proposed even when the chooser is cancelled. Returning false stands for that cancel.
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgRequests.push_back(request);
      if (m_strAnswer.empty()) return false;
      paths = {Utf8ToWide(m_strAnswer)};
      return true;
    };
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*, Point,
                                                   bool) {
      // The buffer arrives holding the proposed text and leaves holding the typed one, so the
      // proposal is copied first. A cancelled prompt is recorded too, which lets a test count the
      // prompts.
      m_rgPromptDefaults.push_back(buffer);
      m_rgPromptLimits.push_back(maxLen);
      if (m_rgTyped.empty()) return false;
      // wcsncpy writes no terminator when the text has maxLen characters or more, so one is set by
      // hand. The buffer therefore needs room for maxLen + 1 characters.
      std::wcsncpy(buffer, m_rgTyped.front().c_str(), size_t(maxLen));
      buffer[maxLen] = 0;
      // Each answer serves one prompt. Another prompt without a new answer is then a cancel, which
      // some tests use on purpose.
      m_rgTyped.erase(m_rgTyped.begin());
      return true;
    };
  }
  void TearDown() override {
    // The write limit is static and would outlive this fixture, so a test that stopped early must
    // not hand it on to the next one.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }

  // Starts the algorithm thread once, however many dialogs a test opens, and returns after the
  // first preview has ended, so m_optimize and m_param already hold a finished run. The dialog
  // keeps the metadata by pointer, so it must outlive the dialog. A failed ASSERT in here leaves
  // only this helper and not the calling test.
  void Open(CJpgSaveDlg& dialog, CMetaData* meta = nullptr) {
    if (!m_pThread) StartAlgorithmThread();
    dialog.m_pDoc = &m_photo;
    dialog.m_pMeta = meta;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_JPG", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    Drain();
  }
  // Sends what the dialog's menu sends for a chosen entry and waits for the run that follows. A
  // command is the menu's base plus the entry's index: kMenuPolicy + 2 chooses policy 2.
  void Choose(CJpgSaveDlg& dialog, unsigned int command) {
    dialog.SendMessage(SPM_MENU_COMMAND, command, 0, &dialog.m_menu);
    Drain();
  }
  // Only puts the text into the control. The tests then send the message, or call the button
  // handler, that makes the dialog read its fields.
  void SetField(CJpgSaveDlg& dialog, unsigned int id, const wchar_t* text) { dialog.GetDlgItem(id)->SetValue(text); }
  // The path is spelled out here instead of being asked from the preset store, so a store that
  // began to write elsewhere would fail the tests.
  fs::path PresetFile() const { return fs::path(m_root) / "data" / "Tarnholt Softwares" / "jpgsave_mac.set"; }
  std::string Out(const std::string& name) const { return m_root + "/" + name; }
  static fs::path MetadataFixture() {
    // Lib/ImageCore's photo with a camera maker's note.
    return fs::path(SourceDir()) / "Lib/ImageCore/tests/data/canon_note.jpg";
  }
  // The notice after a save.
  static std::wstring Saved(const std::string& path) {
    return wxString::Format(wxString(Str(L"savedfileat")), wxString::FromUTF8(path)).ToStdWstring();
  }
  // Stores presets named so as the user's file, each with its own quality.
  void StorePresets(const std::vector<std::wstring>& names) {
    // An empty list still writes a file. With that file in place the dialog starts with no presets
    // instead of the three shipped ones, so a test can count just the records it added.
    CJpegPresets presets;
    for (size_t i = 0; i < names.size(); ++i) {
      JPEG_OPTIMIZE_PARAM p;
      // The qualities run from 10 to 99 and then start again: item 7 gets 17, item 89 gets 99 and
      // item 90 gets 10. They stay inside the range the store accepts, and the 1s below are the
      // lowest values it keeps, so loading changes none of them.
      p.m_nQuality = int32_t(10 + i % 90);
      p.m_nTargetKB = 1;
      p.m_nResizeValue = 1;
      presets.m_rgItems.push_back(MakeJpegPreset(p, names[i].c_str()));
    }
    ASSERT_TRUE(SaveJpegPresets(&presets));
  }

  std::string m_root;
  CBVDoc m_photo;
  std::string m_strAnswer;  // the file chooser's answer; empty cancels
  std::vector<CFileChooserRequest> m_rgRequests;
  std::vector<std::wstring> m_rgTyped;  // the text prompts' answers, in order; none left cancels
  std::vector<std::wstring> m_rgPromptDefaults;
  std::vector<int> m_rgPromptLimits;
};

TEST_F(JpgSaveDlgTest, OpensOnTheCallersDocumentAndShowsTheFirstPreview) {
  CJpgSaveDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.m_pDoc, &m_photo);
  EXPECT_EQ(dialog.m_pDst, nullptr);
  EXPECT_EQ(dialog.m_imgOrg.m_pBuffer, nullptr);
  EXPECT_EQ(dialog.m_imgSrc.m_nWidth, uint32_t(kPhotoWidth));
  EXPECT_TRUE(dialog.m_bResultReady);
  EXPECT_EQ(dialog.m_param.m_nQuality, 90);
  // Both flags together mark a preview. A real save runs with FLAG_SAVE alone, as the test of
  // saving a copy checks.
  EXPECT_EQ(dialog.m_param.m_nFlags, CJpegOptimize::FLAG_SAVE | CJpegOptimize::FLAG_TEST);
  EXPECT_GT(dialog.m_optimize.m_nFileSize, 0u);
  // A document without a file compares against its raw size.
  EXPECT_FALSE(dialog.m_bHasFile);
  EXPECT_EQ(dialog.m_nOrgSize, uint32_t(kPhotoWidth * kPhotoHeight * 3));
  // The shipped presets, as nobody has a file of their own yet.
  ASSERT_EQ(dialog.m_presets.m_rgItems.size(), 3u);
  EXPECT_STREQ(dialog.m_presets.m_rgItems[0].m_szName, L"Web 200 KB");
  EXPECT_STREQ(dialog.m_presets.m_rgItems[1].m_szName, L"E-mail 100 KB");
  EXPECT_STREQ(dialog.m_presets.m_rgItems[2].m_szName, L"High quality");
  EXPECT_STREQ(dialog.m_szPreset, Str(L"jpgpresetdefault"));
  // Delete needs a chosen preset and the KB field needs a size policy, so both start out disabled.
  EXPECT_FALSE(dialog.GetDlgItem(CJpgSaveDlg::kDelPresetButton)->IsEnable());
  EXPECT_FALSE(dialog.GetDlgItem(CJpgSaveDlg::kSizeKBEdit)->IsEnable());
  // Showing the shipped presets must not create a file; the user's own file appears only once
  // something is stored.
  EXPECT_FALSE(fs::exists(PresetFile()));
  EXPECT_TRUE(m_rgBoxes.empty());
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, OptionChangesRunPreviewsAndTheMenusResetThePresetName) {
  CJpgSaveDlg dialog;
  Open(dialog);
  dialog.ChoosePreset(0);
  Drain();
  EXPECT_STREQ(dialog.m_szPreset, L"Web 200 KB");
  // Choosing the value in force again changes nothing.
  Choose(dialog, CJpgSaveDlg::kMenuSizeType + uint32_t(dialog.m_nSizeType));
  EXPECT_STREQ(dialog.m_szPreset, L"Web 200 KB");
  // Down to 40 x 27 on the long side.
  SetField(dialog, CJpgSaveDlg::kSizeValueEdit, L"40");
  dialog.SendMessage(SPM_EDIT_CHANGED, 2, 0, nullptr);
  dialog.SendMessage(SPM_FOCUS, 1, 0, nullptr);
  Drain();
  EXPECT_STREQ(dialog.m_szPreset, Str(L"jpgpresetdefault"));
  EXPECT_FALSE(dialog.GetDlgItem(CJpgSaveDlg::kDelPresetButton)->IsEnable());
  EXPECT_EQ(dialog.m_imgResult.m_nWidth, 40u);
  // The exact height would be 64 * 40 / 96 = 26.67. Asking only for less than 64 shows that the
  // height shrank too, without fixing how it is rounded.
  EXPECT_LT(dialog.m_imgResult.m_nHeight, uint32_t(kPhotoHeight));
  EXPECT_EQ(dialog.m_param.m_nResizeValue, 40u);
  // The policy menu: the KB field follows.
  Choose(dialog, CJpgSaveDlg::kMenuPolicy + 0);
  EXPECT_EQ(dialog.m_nPolicy, 0);
  EXPECT_FALSE(dialog.GetDlgItem(CJpgSaveDlg::kSizeKBEdit)->IsEnable());
  EXPECT_EQ(dialog.m_param.m_nSizePolicy, 0);
  Choose(dialog, CJpgSaveDlg::kMenuExif + 0);
  EXPECT_EQ(dialog.m_param.m_nExif, 0);
  // A slider keeps the name of a chosen preset.
  dialog.ChoosePreset(2);
  Drain();
  // The second argument makes the slider report the change as a user's drag would, which starts
  // the preview that carries 33 into m_param.
  dialog.m_quality->SetValue(33, true);
  Drain();
  EXPECT_EQ(dialog.m_param.m_nQuality, 33);
  EXPECT_STREQ(dialog.m_szPreset, L"High quality");
  EXPECT_TRUE(m_rgBoxes.empty());
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, ChoosingAPresetAppliesItsSettingsAndKeepsTheBoxesBlurAndTable) {
  CJpgSaveDlg dialog;
  Open(dialog);
  dialog.m_bHighColor = 1;
  dialog.m_bOptimizeMore = 0;
  dialog.m_bAdpTable = 1;
  // Puts the three members into their boxes. Without it the next reading of the boxes would bring
  // the old values back into the members.
  dialog.UpdateData(false);
  // Set without a report, so no preview starts here; the value of 12 first reaches a run through
  // the preset chosen next.
  dialog.m_blur->SetValue(12, false);
  dialog.SendMessage(SPM_MENU_COMMAND, CJpgSaveDlg::kMenuPreset + 1, 0, &dialog.m_menu);  // "E-mail 100 KB"
  Drain();
  // The expected values come from the loaded preset itself, so the shipped settings may change
  // without breaking this test. The reference stays valid because nothing here adds or removes
  // presets.
  const JPEG_OPTIMIZE_PARAM& stored = dialog.m_presets.m_rgItems[1].m_param;
  EXPECT_EQ(dialog.m_quality->GetValue(), stored.m_nQuality);
  EXPECT_EQ(dialog.m_nExifMode, stored.m_nExif);
  EXPECT_EQ(dialog.m_nSizeType, stored.m_nResizeType);
  EXPECT_EQ(dialog.m_nSizeValue, stored.m_nResizeValue);
  EXPECT_EQ(dialog.m_nPolicy, stored.m_nSizePolicy);
  EXPECT_EQ(dialog.m_nSizeKB, uint32_t(stored.m_nTargetKB));
  EXPECT_STREQ(dialog.m_szPreset, L"E-mail 100 KB");
  EXPECT_TRUE(dialog.GetDlgItem(CJpgSaveDlg::kDelPresetButton)->IsEnable());
  EXPECT_EQ(dialog.m_bHighColor, 1u);
  EXPECT_EQ(dialog.m_bOptimizeMore, 0u);
  EXPECT_EQ(dialog.m_bAdpTable, 1u);
  EXPECT_EQ(dialog.m_blur->GetValue(), 12);
  // The next run uses them all.
  EXPECT_EQ(dialog.m_param.m_nQuality, stored.m_nQuality);
  EXPECT_EQ(dialog.m_param.m_nHighColor, 1);
  EXPECT_EQ(dialog.m_param.m_nBlur, 12);
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, SavingPresetsByNameAndDeletingOnlyTheExactName) {
  // Without this empty file the three shipped presets would be in the list, and the sizes and
  // counts below would be off by three.
  StorePresets({});
  CJpgSaveDlg dialog;
  Open(dialog);
  m_rgTyped = {L"Web"};
  dialog.OnSavePreset();
  // The same settings again: named, and nothing stored.
  const Bytes before = ReadAll(PresetFile());
  ASSERT_EQ(before.size(), 2 + sizeof(JPEG_SAVE_PRESET));
  dialog.OnSavePreset();
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], wxString::Format(Str(L"samesavepreset"), L"Web").ToStdWstring());
  // Still one prompt after two calls: the second save found the same settings and stopped before
  // asking for a name.
  EXPECT_EQ(m_rgPromptDefaults.size(), 1u);
  EXPECT_EQ(ReadAll(PresetFile()), before);

  // Another name in other letters replaces the settings under the stored name.
  dialog.m_quality->SetValue(64, true);
  Drain();
  m_rgTyped = {L"WEB"};
  dialog.OnSavePreset();
  EXPECT_EQ(m_rgPromptLimits.back(), JPEG_SAVE_PRESET::kMaxTypedName);
  CJpegPresets reread;
  // Reads the file again instead of looking at the dialog's list, so the checks cover what was
  // written and not just what is in memory.
  ASSERT_TRUE(LoadJpegPresets(&reread));
  ASSERT_EQ(reread.m_rgItems.size(), 1u);
  EXPECT_STREQ(reread.m_rgItems[0].m_szName, L"Web");
  EXPECT_EQ(reread.m_rgItems[0].m_param.m_nQuality, 64);
  // A new name is added at the end; a cancelled prompt stores nothing.
  dialog.m_quality->SetValue(65, true);
  Drain();
  m_rgTyped = {L"Small"};
  dialog.OnSavePreset();
  dialog.OnSavePreset();
  ASSERT_TRUE(LoadJpegPresets(&reread));
  ASSERT_EQ(reread.m_rgItems.size(), 2u);
  EXPECT_STREQ(reread.m_rgItems[1].m_szName, L"Small");

  // Delete wants the name exactly.
  std::wcscpy(dialog.m_szPreset, L"small");
  dialog.OnDelPreset();
  ASSERT_TRUE(LoadJpegPresets(&reread));
  EXPECT_EQ(reread.m_rgItems.size(), 2u);
  // Entry 1 is "Small", the second preset. Choosing it sets its name exactly as stored, so this
  // time the delete finds it and leaves "Web".
  dialog.SendMessage(SPM_MENU_COMMAND, CJpgSaveDlg::kMenuPreset + 1, 0, &dialog.m_menu);
  Drain();
  dialog.OnDelPreset();
  ASSERT_TRUE(LoadJpegPresets(&reread));
  ASSERT_EQ(reread.m_rgItems.size(), 1u);
  EXPECT_STREQ(reread.m_rgItems[0].m_szName, L"Web");
  EXPECT_STREQ(dialog.m_szPreset, Str(L"jpgpresetdefault"));
  EXPECT_FALSE(dialog.GetDlgItem(CJpgSaveDlg::kDelPresetButton)->IsEnable());
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, TheStoredFileHoldsWholeRecordsWithTheUnusedFieldsZero) {
  StorePresets({});
  CJpgSaveDlg dialog;
  Open(dialog);
  // A run leaves path, flags, table choice, blur and images in its request.
  dialog.m_bAdpTable = 1;
  dialog.UpdateData(false);
  dialog.m_blur->SetValue(30, true);
  Drain();
  // Makes sure the request really holds an image pointer at this point. Otherwise the zeros found
  // in the file would prove nothing about clearing it.
  ASSERT_NE(dialog.m_param.m_pSrc, nullptr);
  m_rgTyped = {L"Mine"};
  dialog.OnSavePreset();
  const Bytes file = ReadAll(PresetFile());
  ASSERT_EQ(file.size(), 2 + sizeof(JPEG_SAVE_PRESET));
  // The file starts with two bytes, low byte first, and the records follow. The number splits into
  // 17 * 256 + 192, so the first byte is 192 and the second 17.
  EXPECT_EQ(file[0] | file[1] << 8, 4544);
  // Only the name and the settings of the dialog are other than zero.
  const Bytes record(file.begin() + 2, file.end());
  // Marks the bytes that may differ from zero. The name field takes 32 characters of 4 bytes, so
  // the settings begin at byte 128; the quality, for example, is the four bytes from 132 to 135. A
  // new stored setting has to be marked here as well.
  std::vector<bool> used(record.size(), false);
  for (size_t i = 0; i < 4 * 4; ++i) used[i] = true;  // "Mine"
  for (size_t at : {0, 8, 9, 11, 16, 24}) used[128 + at] = true;
  for (size_t at : {4, 20, 28}) std::fill_n(used.begin() + 128 + at, 4, true);
  for (size_t i = 0; i < record.size(); ++i) {
    if (!used[i]) {
      // Fatal, so that one stray field gives one message and not a line for each byte of it.
      ASSERT_EQ(record[i], 0) << "byte " << i;
    }
  }
  JPEG_SAVE_PRESET stored;
  std::memcpy(static_cast<void*>(&stored), record.data(), record.size());
  EXPECT_STREQ(stored.m_szName, L"Mine");
  EXPECT_EQ(stored.m_param.m_nHead, 2);
  EXPECT_EQ(stored.m_param.m_nQuality, 90);
  EXPECT_EQ(stored.m_param.m_nExif, 2);
  EXPECT_EQ(stored.m_param.m_nResizeValue, 1024u);
  EXPECT_EQ(stored.m_param.m_nTargetKB, 200);
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, AHundredAndFirstPresetIsRefusedAndTheFileKeepsAHundred) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 100; ++i) names.push_back(L"p" + std::to_wstring(i));
  StorePresets(names);
  CJpgSaveDlg dialog;
  Open(dialog);
  ASSERT_EQ(dialog.m_presets.m_rgItems.size(), 100u);
  m_rgTyped = {L"one more"};
  dialog.OnSavePreset();
  // The box names the limit, and the file size below shows that the refusal neither added a record
  // nor dropped one.
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{wxString::Format(Str(L"jpgpresetfull"), 100).ToStdWstring()});
  EXPECT_EQ(ReadAll(PresetFile()).size(), 2 + 100 * sizeof(JPEG_SAVE_PRESET));
  // Replacing one of the hundred is still fine.
  m_rgTyped = {L"P7"};
  dialog.OnSavePreset();
  CJpegPresets reread;
  ASSERT_TRUE(LoadJpegPresets(&reread));
  ASSERT_EQ(reread.m_rgItems.size(), 100u);
  // "P7" matched the stored "p7" at index 7. That item was stored with 10 + 7 = 17, so 90, the
  // dialog's quality, shows that its settings were replaced.
  EXPECT_EQ(reread.m_rgItems[7].m_param.m_nQuality, 90);
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, APresetFileTheStoreRefusesLeavesOnlyTheDefaultName) {
  fs::create_directories(PresetFile().parent_path());
  // Records larger than a preset.
  std::ofstream(PresetFile(), std::ios::binary) << std::string("\xFF\xFF", 2) << std::string(70000, 'x');
  CJpgSaveDlg dialog;
  Open(dialog);
  EXPECT_TRUE(dialog.m_presets.m_rgItems.empty());
  EXPECT_STREQ(dialog.m_szPreset, Str(L"jpgpresetdefault"));
  // Opens the preset menu first so that there is a menu to search. A negative result from FindItem
  // means that no entry has the first preset's command.
  dialog.OnPreset();
  EXPECT_LT(dialog.m_menu.FindItem(nullptr, CJpgSaveDlg::kMenuPreset), 0);
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, SaveACopyStaysOpenAndOKClosesOnceTheFileIsWritten) {
  CJpgSaveDlg dialog;
  Open(dialog);
  // A size policy adds the predicted size to the proposed name.
  Choose(dialog, CJpgSaveDlg::kMenuPolicy + 2);
  const uint32_t predicted = dialog.m_optimize.m_nFileSize;
  // Cancelled: nothing is written, the dialog stays.
  dialog.SendMessage(SPM_BTNCLICKED, CFilterDialog::kApplyId, 0, nullptr);
  ASSERT_EQ(m_rgRequests.size(), 1u);
  // Refers into m_rgRequests. The next chooser request may move the vector's elements, so this
  // must not be used after the next save.
  const CFileChooserRequest& asked = m_rgRequests[0];
  // Adding 512 rounds to the nearest kilobyte: 1536 bytes give 2048 / 1024 = 2, while 1535 give 1.
  // This is the rounding used when a document has no metadata.
  EXPECT_EQ(asked.name, std::wstring(Str(L"untitle")) + wxString::Format(L"-%dK", int((predicted + 512) / 1024)).ToStdWstring() +
                            L".jpg");
  // Without a photo or a folder used before: the home, as there is no Pictures folder.
  EXPECT_EQ(asked.folder, Utf8ToWide(m_root));
  EXPECT_EQ(asked.wildcard, Str(L"jpgfilter"));
  EXPECT_EQ(asked.style, CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt);
  EXPECT_EQ(asked.message, Str(L"save"));

  m_strAnswer = Out("copy.jpg");
  dialog.SendMessage(SPM_BTNCLICKED, CFilterDialog::kApplyId, 0, nullptr);
  // Looked at before Drain, while m_param is still the request of the save itself. FLAG_TEST is
  // gone, which sets this run apart from a preview.
  EXPECT_EQ(dialog.m_param.m_nFlags, CJpegOptimize::FLAG_SAVE);
  Drain();
  EXPECT_EQ(dialog.GetResult(), 0);
  ASSERT_TRUE(fs::exists(Out("copy.jpg")));
  // The written file has exactly the size that the optimiser reports, so the size shown to the
  // user can be relied on for the same options.
  EXPECT_EQ(fs::file_size(Out("copy.jpg")), dialog.m_optimize.m_nFileSize);
  // The folder is remembered and proposed next time.
  wxString folder;
  g_Data.GetProfileString(L"Last Path", L"SaveJPG", wxString(), folder, true);
  EXPECT_EQ(folder.utf8_string(), m_root);

  m_strAnswer = Out("final.jpg");
  dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
  EXPECT_EQ(m_rgRequests.back().folder, Utf8ToWide(m_root));
  // OK stays disabled from the click until the file is written, and the result is not set in that
  // time. The dialog closes only after Drain has let the save finish, so a failed save can still
  // keep it open.
  EXPECT_FALSE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  EXPECT_EQ(dialog.GetResult(), 0);
  Drain();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_TRUE(fs::exists(Out("final.jpg")));
  // Each save says where its file went.
  EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{Saved(Out("copy.jpg")), Saved(Out("final.jpg"))}));
}

// A photo big enough for the box (every one, here) is saved under it, as every long write
// is: the bar follows the optimiser, and a cancel in the middle of the encoder's rows keeps
// the old file, leaves no work file, shows no error and keeps the dialog open.
TEST_F(JpgSaveDlgTest, ABigSaveRunsUnderTheProgressBoxWhoseCancelKeepsTheOldFile) {
  const uint64_t boxPixels = CSaveDlg::s_nProgressBoxPixels;
  // One pixel is enough now, so the small photo gets the progress box too. The value is static and
  // is put back after the loop.
  CSaveDlg::s_nProgressBoxPixels = 1;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "written");
    m_rgBoxes.clear();
    m_strAnswer = Out(cancel ? "kept.jpg" : "boxed.jpg");
    // Both rounds start with a file already there, so one shows that it is replaced and the other
    // that it survives a cancel.
    std::ofstream(m_strAnswer, std::ios::binary | std::ios::trunc).write("old file", 8);
    const Bytes original = ReadAll(m_strAnswer);
    // The first rows wait until the box has shown the optimiser's first stages, or the cancel.
    std::optional<CProgressBoxWatch> watch(std::in_place, wnd, cancel);
    // Without this wait the small photo could be encoded before the box had appeared or the cancel
    // had arrived. The hook refers to this round's watch, so it is taken away again before the
    // round ends.
    CSaveDlg::s_fnRowsForTest = [&] {
      EXPECT_TRUE(WaitUntil([&] { return cancel ? watch->m_bAborted.load() : watch->m_bShown.load(); }));
    };
    CJpgSaveDlg dialog;
    Open(dialog);
    dialog.OnOK();
    const int progress = watch->m_nProgress;
    const wchar_t* caption = watch->m_pszCaption;
    watch.reset();
    CSaveDlg::s_fnRowsForTest = nullptr;
    Drain();
    EXPECT_STREQ(caption, Str(L"savingfile"));
    // Only the photos themselves may be left in the root. Folders are passed over, and a regular
    // file with another extension would be a work file left behind.
    for (const auto& entry : fs::directory_iterator(m_root)) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();
      }
    }
    if (cancel) {
      EXPECT_EQ(dialog.GetResult(), 0);
      EXPECT_TRUE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
      EXPECT_EQ(ReadAll(m_strAnswer), original);
      EXPECT_TRUE(m_rgBoxes.empty());
      dialog.OnCancel();
    } else {
      EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
      EXPECT_GT(progress, 0);
      EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Saved(m_strAnswer)});
      CTarnholtImage8 back;
      ASSERT_TRUE(back.LoadFile(Utf8ToWide(m_strAnswer)));
      EXPECT_EQ(back.m_nWidth, uint32_t(kPhotoWidth));
    }
  }
  CSaveDlg::s_nProgressBoxPixels = boxPixels;
}

TEST_F(JpgSaveDlgTest, AFailureAtAnyWriteKeepsTheOldFileAndTheDialogOpen) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  // The camera photo is open and saved over itself with all its metadata: the picture, the
  // metadata and the replace each fail in turn.
  fs::copy_file(MetadataFixture(), Out("camera.jpg"));
  const Bytes original = ReadAll(Out("camera.jpg"));
  std::wcsncpy(m_photo.m_szFileName, Utf8ToWide(Out("camera.jpg")).c_str(), std::size(m_photo.m_szFileName) - 1);
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  m_strAnswer = Out("camera.jpg");
  // Declared outside both lambdas because the check after a failure looks at the dialog that the
  // attempt just used. The next attempt replaces it.
  std::unique_ptr<CJpgSaveDlg> dialog;
  // Each attempt opens a fresh dialog and returns whether the save went through; the second
  // function checks the state after a failed attempt. The step is a quarter of the file's size, so
  // that failures fall into different stages of the save.
  const int failures = FailEveryWrite(
      int64_t(original.size() / 4),
      [&] {
        m_rgBoxes.clear();
        dialog = std::make_unique<CJpgSaveDlg>();
        Open(*dialog, &meta);
        dialog->OnOK();
        Drain();
        return dialog->GetResult() == CDialogSprite::kIdOK;
      },
      [&](int64_t) {
        EXPECT_EQ(ReadAll(Out("camera.jpg")), original);
        EXPECT_EQ(dialog->GetResult(), 0);
        EXPECT_TRUE(dialog->GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
        ASSERT_EQ(m_rgBoxes.size(), 1u);
        EXPECT_NE(m_rgBoxes[0], Saved(Out("camera.jpg")));
        dialog->OnCancel();
      });
  EXPECT_GE(failures, 3);
  // The last attempt succeeded: its box list was cleared at the start and holds only the notice of
  // the saved file.
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Saved(Out("camera.jpg"))});
  const std::string tags = Exiftool(Out("camera.jpg"));
  EXPECT_NE(tags.find("ExposureTime"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[Canon]"), std::string::npos) << tags;
  EXPECT_NE(tags.find(" Make "), std::string::npos) << tags;
}

TEST_F(JpgSaveDlgTest, AFullTemporaryFolderIsNamedAndSoIsAFullPhotoFolder) {
  // The disk fills at each write in turn: the picture and the metadata into the work file in
  // the private temporary folder name that folder, the copy over the photo in its own folder
  // names the photo's folder as full.
  fs::copy_file(MetadataFixture(), Out("camera.jpg"));
  std::wcsncpy(m_photo.m_szFileName, Utf8ToWide(Out("camera.jpg")).c_str(), std::size(m_photo.m_szFileName) - 1);
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  m_strAnswer = Out("camera.jpg");
  const std::wstring temp = Utf8ToWide(PrivateTempFolder());
  // The text up to its first placeholder serves as a prefix. It recognises the message in whatever
  // language is loaded, without knowing what is filled in.
  const std::wstring tempFull = wxString(Str(L"ErrorSaveTempFull")).BeforeFirst(L'%').ToStdWstring();
  std::unique_ptr<CJpgSaveDlg> dialog;
  std::vector<std::wstring> said;
  FailEveryWrite(
      int64_t(fs::file_size(Out("camera.jpg")) / 4),
      [&] {
        m_rgBoxes.clear();
        dialog = std::make_unique<CJpgSaveDlg>();
        Open(*dialog, &meta);
        dialog->OnOK();
        Drain();
        return dialog->GetResult() == CDialogSprite::kIdOK;
      },
      [&](int64_t) {
        ASSERT_EQ(m_rgBoxes.size(), 1u);
        // Collects one text for each failed attempt, in the order of the failures, as the order of
        // the folders is checked afterwards.
        said.push_back(m_rgBoxes[0]);
        dialog->OnCancel();
      },
      200, ENOSPC);
  // The temporary folder's failures all come first, then the photo folder's.
  std::vector<bool> inTemp;
  for (const std::wstring& text : said) {
    inTemp.push_back(text.starts_with(tempFull));
    if (inTemp.back()) {
      EXPECT_NE(text.find(temp), std::wstring::npos) << WideToUtf8(text);
    } else {
      EXPECT_EQ(text, wxString::Format(wxString(Str(L"ErrorSaveDiskFull")), wxString::FromUTF8(m_root)).ToStdWstring());
    }
  }
  // Guards front() and back() below, which need elements, and makes room for at least one failure
  // in each folder.
  ASSERT_GE(inTemp.size(), 2u);
  EXPECT_TRUE(inTemp.front());
  EXPECT_FALSE(inTemp.back());
  // The temporary folder's failures must form one block at the start: true, true, false passes,
  // while true, false, true does not.
  EXPECT_TRUE(std::is_partitioned(inTemp.begin(), inTemp.end(), [](bool b) { return b; }));
}

TEST_F(JpgSaveDlgTest, TheProposedNameIsNeverTheOpenPhotoItself) {
  std::wcsncpy(m_photo.m_szFileName, Utf8ToWide(Out("photo.jpg")).c_str(), std::size(m_photo.m_szFileName) - 1);
  fs::create_directory(Out("web"));
  const struct {
    const char* name;
    std::string remembered;
    std::string folder;
    std::wstring proposed;
  } kCases[] = {
      {"in the photo's folder", "", m_root, L"photo-96x64.jpg"},
      {"in another folder", Out("web"), Out("web"), L"photo.jpg"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty entry stands for no folder used before, and the photo's own folder is proposed
    // then.
    g_Data.WriteProfileString(L"Last Path", L"SaveJPG", wxString::FromUTF8(c.remembered), true);
    m_rgRequests.clear();
    CJpgSaveDlg dialog;
    Open(dialog);
    // No answer is set, so the chooser is cancelled. Only its request matters: in the photo's own
    // folder the unchanged name would point at the open file, so the pixel size is added, while in
    // another folder the plain name is kept.
    dialog.OnOK();
    ASSERT_EQ(m_rgRequests.size(), 1u);
    EXPECT_EQ(m_rgRequests[0].folder, Utf8ToWide(c.folder));
    EXPECT_EQ(m_rgRequests[0].name, c.proposed);
    dialog.OnCancel();
  }
}

TEST_F(JpgSaveDlgTest, AFailedSaveKeepsTheDialogOpenWithItsButtons) {
  CJpgSaveDlg dialog;
  Open(dialog);
  m_strAnswer = Out("picture.png");  // the codec writes only JPEG names
  dialog.OnOK();
  Drain();
  EXPECT_EQ(dialog.GetResult(), 0);
  EXPECT_FALSE(fs::exists(Out("picture.png")));
  EXPECT_TRUE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"algorithmerror")});
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, TheSavedFileCarriesTheMetadataOfTheChosenMode) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  const struct {
    const char* name;
    unsigned int command;
    bool exposure, makerNote;
  } kCases[] = {
      {"all", CJpgSaveDlg::kMenuExif + 2, true, true},
      {"limited", CJpgSaveDlg::kMenuExif + 1, true, false},
      {"none", CJpgSaveDlg::kMenuExif + 0, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CJpgSaveDlg dialog;
    Open(dialog, &meta);
    Choose(dialog, c.command);
    m_strAnswer = Out(std::string(c.name) + ".jpg");
    dialog.OnOK();
    Drain();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    const std::string tags = Exiftool(m_strAnswer);
    // Shows that exiftool really read the file. With empty output the "none" case would pass, as
    // it only expects tags to be missing.
    ASSERT_NE(tags.find("ImageWidth"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("ExposureTime") != std::string::npos, c.exposure) << tags;
    EXPECT_EQ(tags.find("[Canon]") != std::string::npos, c.makerNote) << tags;
    EXPECT_EQ(m_rgBoxes.back(), Saved(m_strAnswer));
  }
}

TEST_F(JpgSaveDlgTest, ZeroIsRefusedInBothNumberFields) {
  for (unsigned int field : {CJpgSaveDlg::kSizeValueEdit, CJpgSaveDlg::kSizeKBEdit}) {
    SCOPED_TRACE(field);
    m_rgBoxes.clear();
    CJpgSaveDlg dialog;
    Open(dialog);
    // The KB field is enabled only under a size policy, so one is chosen before a zero is put into
    // it.
    Choose(dialog, CJpgSaveDlg::kMenuPolicy + 1);
    const JPEG_OPTIMIZE_PARAM before = dialog.m_param;
    SetField(dialog, field, L"0");
    dialog.SendMessage(SPM_CHECK_TOGGLED, CJpgSaveDlg::kTableBox, 1, nullptr);
    Drain();
    // An answer is ready, so a save that got past the zero would reach the chooser and show up in
    // m_rgRequests.
    m_strAnswer = Out("zero.jpg");
    dialog.OnOK();
    Drain();
    const std::wstring refused = wxString::Format(Str(L"dlgUpdateRange"), 1,
                                                  field == CJpgSaveDlg::kSizeKBEdit ? kMaxJpegSizeKB
                                                                                    : kMaxJpegSizeValue)
                                     .ToStdWstring();
    // Two refusals: one from the preview that the toggled box asks for, one from OK. Neither run
    // starts, so m_param keeps its earlier values.
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>(2, refused));
    EXPECT_TRUE(m_rgRequests.empty());
    EXPECT_EQ(dialog.m_param.m_nResizeValue, before.m_nResizeValue);
    EXPECT_EQ(dialog.m_param.m_nTargetKB, before.m_nTargetKB);
    EXPECT_EQ(dialog.GetResult(), 0);
    dialog.OnCancel();
  }
}

TEST_F(JpgSaveDlgTest, QualityBySizeSetsTheSliderToTheFoundQuality) {
  CJpgSaveDlg dialog;
  Open(dialog);
  // Taken before the search runs, since that run replaces m_nFileSize.
  const uint32_t proposed = (dialog.m_optimize.m_nFileSize + 512) / 1024;
  // 3 KB takes a lower quality; the slider shows what an optimiser finds for it.
  m_rgTyped = {L"3"};
  dialog.OnQualityBySize();
  Drain();
  EXPECT_EQ(m_rgPromptDefaults.back(), std::to_wstring(proposed));
  EXPECT_EQ(m_rgPromptLimits.back(), 6);
  // The same search, made by an optimiser of its own on the dialog's source, with a scratch
  // picture for the result. Its options must match those of the dialog, or the two could find
  // different qualities.
  JPEG_OPTIMIZE_PARAM request;
  request.m_nQuality = 100;
  request.m_nSizePolicy = CJpegOptimize::POLICY_QUALITY;
  request.m_nTargetKB = 3;
  request.m_nFlags = CJpegOptimize::FLAG_TEST;
  request.m_nHighColor = uint8_t(dialog.m_bHighColor);
  request.m_nResizeValue = 1024;
  CTarnholtImage8 scratch;
  request.m_pSrc = &dialog.m_imgSrc;
  request.m_pDst = &scratch;
  CJpegOptimize reference;
  ASSERT_TRUE(reference.RunSynchronously(nullptr, nullptr, &request));
  // Between the lowest quality and the 90 the dialog opened with, so the slider must really have
  // moved to a searched value for the comparison below to hold.
  ASSERT_GT(reference.m_nFoundQuality, 1);
  ASSERT_LT(reference.m_nFoundQuality, 90);
  EXPECT_EQ(dialog.m_quality->GetValue(), reference.m_nFoundQuality);
  EXPECT_EQ(dialog.m_param.m_nQuality, reference.m_nFoundQuality);
  // What fits at 100 goes to 99; 0 KB, and a cancelled prompt, change nothing.
  m_rgTyped = {L"5000"};
  dialog.OnQualityBySize();
  Drain();
  EXPECT_EQ(dialog.m_quality->GetValue(), 99);
  m_rgTyped = {L"0"};
  dialog.OnQualityBySize();
  // The call before used up the "0", so this one finds no answer and counts as cancelled.
  dialog.OnQualityBySize();
  EXPECT_EQ(dialog.m_quality->GetValue(), 99);
  EXPECT_TRUE(m_rgBoxes.empty());
  dialog.OnCancel();
}

TEST_F(JpgSaveDlgTest, WhenNoQualityReachesTheTargetTheFileIsTheSizeShown) {
  // Noise in every pixel: no quality brings it to 1 KB.
  CTarnholtImage16 noise;
  // The target of 1 KB is 8192 bits for 640 * 480 = 307200 pixels, about 0.03 bits each, far too
  // few for noise.
  ASSERT_TRUE(noise.Create(640, 480));
  uint32_t seed = 99;
  for (uint32_t i = 0; i < noise.m_nTotalPixel; ++i) {
    seed = seed * 1103515245 + 12345;
    noise.m_pBuffer[i] = CPixel16(uint16_t(seed >> 8), uint16_t(seed >> 12), uint16_t(seed >> 16), 65535);
  }
  // Removes the photo from the set-up first, so that the noise is the document's only layer.
  m_photo.Free();
  ASSERT_EQ(m_photo.AddImageLayer(&noise, L"noise", -1), 1);
  CJpgSaveDlg dialog;
  Open(dialog);
  Choose(dialog, CJpgSaveDlg::kMenuPolicy + 2);
  SetField(dialog, CJpgSaveDlg::kSizeKBEdit, L"1");
  dialog.SendMessage(SPM_CHECK_TOGGLED, CJpgSaveDlg::kTableBox, 1, nullptr);
  Drain();
  // The search went down to the lowest quality and still missed the target. The check below needs
  // this case: the save must then write the size that was shown and not fail.
  ASSERT_EQ(dialog.m_optimize.m_nFoundQuality, 1);
  const uint32_t shown = dialog.m_nShownFileSize;
  ASSERT_GT(shown, 1024u);
  m_strAnswer = Out("smallest.jpg");
  dialog.OnOK();
  Drain();
  ASSERT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_EQ(fs::file_size(m_strAnswer), shown);
}

TEST_F(JpgSaveDlgTest, WithoutADocumentTheDialogDoesNotOpen) {
  // Open() is not used because it sets the document. The thread is started by hand so that the
  // missing document is the only thing that differs from an ordinary opening.
  StartAlgorithmThread();
  CJpgSaveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_JPG", Rect()));
  EXPECT_FALSE(dialog.OnInitDialog());
}

}  // namespace
