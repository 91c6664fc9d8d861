#pragma once
// What the save dialog's tests share: a private home (HOME and the XDG folders in a fresh
// folder the test removes), the file chooser answered with m_strAnswer and its requests kept,
// the document opened as if read from a file of that folder, and what the dialog remembered
// and said.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "SaveDlg.h"
#include "TestPaths.h"
#include "WideString.h"

namespace fs = std::filesystem;

class SaveDlgTest : public DialogFixture {
 protected:
  using Bytes = std::vector<unsigned char>;
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-savedlg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    DialogFixture::SetUp();
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgRequests.push_back(request);
      if (m_strAnswer.empty()) return false;
      paths = {Utf8ToWide(m_strAnswer)};
      return true;
    };
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    CSaveDlg::s_nProgressBoxPixels = m_nBoxPixels;
    CSaveDlg::s_fnRowsForTest = nullptr;
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }
  // The document as if opened from name in the test folder; as it was when it was read from
  // the file it names already.
  void Open(CSaveDlg& dialog, const std::string& name = "photo.png") {
    const std::wstring file = Utf8ToWide(Out(name));
    if (file != m_doc.m_szFileName) m_doc.m_FileStamp = FILE_STAMP();
    std::wcsncpy(m_doc.m_szFileName, file.c_str(), std::size(m_doc.m_szFileName) - 1);
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  std::string Out(const std::string& name) const { return m_root + "/" + name; }
  // Saves back over the photo name, which ImageMagick writes first at the canvas's size as how
  // says (picture and options up to the name) unless how is empty; the dialog's result, the
  // boxes it showed in m_rgBoxes.
  int SaveBackOver(const char* name, const std::string& how) {
    if (!how.empty()) {
      EXPECT_EQ(std::system(("convert -size 8x6 " + how + "'" + Out(name) + "'").c_str()), 0);
    }
    m_rgBoxes.clear();
    CSaveDlg dialog;
    Open(dialog, name);
    dialog.OnSaveBack();
    return dialog.GetResult();
  }
  static std::wstring LastPath(const wchar_t* key) {
    wxString value;
    g_Data.GetProfileString(L"Last Path", key, wxString(), value, true);
    return value.ToStdWstring();
  }
  static std::wstring Saved(const std::string& path) {
    return wxString::Format(wxString(Str(L"savedfileat")), wxString::FromUTF8(path)).ToStdWstring();
  }
  static fs::path MetadataFixture() {
    return fs::path(SourceDir()) / "Lib/ImageCore/tests/data/canon_note.jpg";
  }

  std::string m_root;
  std::string m_strAnswer;  // the file chooser's answer; empty cancels
  std::vector<CFileChooserRequest> m_rgRequests;
  const uint64_t m_nBoxPixels = CSaveDlg::s_nProgressBoxPixels;
};
