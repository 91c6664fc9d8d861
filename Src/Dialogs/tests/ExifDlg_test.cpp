// The photo-property dialog: which rows each kind of photo shows, the edit mode, what a write
// changes in the file (checked with exiftool where it is installed), the refused ISO speeds,
// the group rows, and the map link with its address setting.
#include "ExifDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SButton.h"
#include "SafeFile.h"
#include "WideString.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

using EXIF_INFO = CMetaData::EXIF_INFO;

fs::path Fixture(const std::string& name) {
  return fs::path(SourceDir()) / "Lib/ImageCore/tests/data" / name;
}

// Binary mode keeps the bytes as stored, since the tests compare whole files before and after an
// edit. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shell's exit status is 0 when exiftool is found on the PATH; the output is thrown away.
bool HaveExiftool() { return std::system("command -v exiftool >/dev/null 2>&1") == 0; }

// "[group] name" to the value exiftool gives, numbers as stored; the thumbnail's offset is the
// block's layout, not its content, and is left out.
std::map<std::string, std::string> ExifToolValues(const fs::path& path) {
  std::map<std::string, std::string> values;
  // Duplicate and unknown tags are asked for too, so a tag lost in a write is noticed even if
  // exiftool has no name for it. The group becomes part of the key, which keeps equal names in
  // different directories apart.
  FILE* pipe = popen(("exiftool -EXIF:All -a -u -G1 -s -n '" + path.string() + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return values;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream fields(buffer);
    std::string group, name, colon, value;
    // A line such as "[IFD0] Make : X" splits at white space into group, name and colon; a line
    // with fewer than three words is skipped.
    if (!(fields >> group >> name >> colon)) continue;
    // The rest of the line keeps the blank after the colon, so a stored value reads " 5.6" and not
    // "5.6". Expected values must carry the same leading blank.
    std::getline(fields, value);
    values[group + " " + name] = value;
  }
  pclose(pipe);
  values.erase("[IFD1] ThumbnailOffset");
  return values;
}

class ExifDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-exif-XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array
    // and not a string literal.
    m_root = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Kept apart from the text so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    m_bHadDataHome = old != nullptr;
    // The text is copied before setenv runs, because the pointer from getenv may not survive a
    // change of the variable.
    if (old) m_strDataHome = old;
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    fs::create_directories(m_root / "Velmora");
    DialogFixture::SetUp();
    // Stands in for the browser: the address is recorded and success reported, so a test can check
    // the link without opening anything.
    RenderWindowHooks().OpenBrowser = [this](const std::wstring& address) {
      m_rgOpened.push_back(address);
      return true;
    };
  }
  void TearDown() override {
    if (m_bHadDataHome) {
      setenv("XDG_DATA_HOME", m_strDataHome.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(m_root);
    DialogFixture::TearDown();
  }
  // Replaces the whole settings file, so an earlier address does not linger. The stream is a
  // temporary that closes at the end of the statement, which puts the text on disk before a dialog
  // is created.
  void SetMapAddress(const std::string& address) {
    std::ofstream(m_root / "Velmora" / "Velmora.cfg") << "[Map]\nAddress=" << address << "\n";
  }
  // A private copy of a fixture, its metadata read as the callers read it.
  fs::path Copy(const std::string& fixture, const std::string& as = "") {
    const fs::path path = m_root / (as.empty() ? fixture : as);
    // Overwriting lets a loop copy the same fixture again and start from the original bytes,
    // whatever the previous round wrote.
    fs::copy_file(Fixture(fixture), path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Replaces the record of the previous photo, so pointers into the old one end here. The
  // assertion leaves only this helper when reading fails; the calling test goes on.
  void Read(const fs::path& path) {
    m_meta = std::make_unique<CMetaData>(0, 0);
    m_path = Utf8ToWide(path.string());
    ASSERT_TRUE(m_meta->FromFile(m_path.c_str()));
  }
  // Runs the dialog on the file read last: pass i runs steps[i], Cancel follows the last.
  int Run(std::vector<std::function<void(CExifDlg&)>> steps) {
    CExifDlg dialog;
    dialog.m_pExifInfo = &m_meta->m_ExifInfo;
    dialog.m_pszFileName = m_path.c_str();
    // The result -1 means that the dialog could not be created; the tests that compare the result
    // expect an OK or Cancel ID, so they fail on it.
    if (!dialog.Create(L"IDD_DLG_EXIF", Rect())) return -1;
    std::vector<std::function<void()>> passes;
    // The step is captured by value and the dialog by reference, which holds because RunModal is
    // called while the dialog is still in scope.
    for (auto& step : steps) passes.push_back([&dialog, step] { step(dialog); });
    passes.push_back([&dialog] {
      // Cancel is pressed only if no step has ended the dialog. A successful write therefore
      // returns kIdOK, while a refused one leaves the dialog open and ends here with kIdCancel.
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  // Looks at the direct children of the root only. Null means the photo has no such group, as with
  // GPS on a photo without a position.
  static CPropItem* Group(CExifDlg& d, unsigned int id) {
    for (CTreeNode* node : d.m_root.m_rgpChildren)
      if (static_cast<CPropItem*>(node)->m_nID == id) return static_cast<CPropItem*>(node);
    return nullptr;
  }
  // Gives the IDs in display order; a null group gives an empty list, so callers need not check
  // for one.
  static std::vector<unsigned int> RowIds(CPropItem* group) {
    std::vector<unsigned int> ids;
    if (group)
      for (CTreeNode* node : group->m_rgpChildren) ids.push_back(static_cast<CPropItem*>(node)->m_nID);
    return ids;
  }
  // Finds the row's present index, or -1 if the node is not listed. Indexes shift when a group
  // opens or closes, so look one up right before using it and do not keep it across steps.
  static int RowOf(CExifDlg& d, CTreeNode* node) {
    for (int i = 0; i < d.m_propList.GetRowCount(); ++i)
      if (d.m_propList.m_rgItems[size_t(i)].pNode == node) return i;
    return -1;
  }
  // Opens a camera or general row's editor and types text (null: leaves what it shows); the
  // next row opened, or OK, commits it.
  static void Type(CExifDlg& d, unsigned int id, const wchar_t* text) {
    // The camera group is searched first, then the general one; a row in neither fails the
    // assertion.
    CPropItem* item = CExifDlg::GetPropItem(d.m_pCamera, id);
    if (!item) item = CExifDlg::GetPropItem(d.m_pGeneral, id);
    ASSERT_NE(item, nullptr) << id;
    d.m_propList.OnEditItem(RowOf(d, item));
    // Confirms that the editor really opened on this row; otherwise the text below would go into
    // another row's editor.
    ASSERT_EQ(d.m_propList.m_pEditItem, item);
    if (text) d.m_propList.m_Edit.SetText(text, false);
  }
  // Also false when the control is missing or is not a button, so a false result alone does not
  // prove that the button is there and disabled.
  static bool Enabled(CExifDlg& d, unsigned int id) {
    auto* button = dynamic_cast<CSButton*>(d.GetDlgItem(id));
    return button && button->IsEnable();
  }

  fs::path m_root;
  std::string m_strDataHome;
  bool m_bHadDataHome = false;
  // Owns the record that the dialog's m_pExifInfo points into, so it must not be replaced while a
  // dialog is running.
  std::unique_ptr<CMetaData> m_meta;
  // Keeps the characters alive that m_pszFileName points to during Run.
  std::wstring m_path;
  std::vector<std::wstring> m_rgOpened;
};

TEST_F(ExifDlgTest, RowsFollowWhatThePhotoHolds) {
  // A TIFF written here: the raster codec keeps no EXIF in it.
  CTarnholtImage8 tiny;
  ASSERT_TRUE(tiny.Create(4, 3));
  ASSERT_TRUE(tiny.SaveToFile(Utf8ToWide((m_root / "plain.tif").string()).c_str(), false));
  const std::vector<unsigned int> kAllGeneral = {6, 7, 8, 9, 10, 11};
  const std::vector<unsigned int> kAllCamera = {12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  // The rows shown even without a value. Compared with the full lists, row 8 is missing here and
  // rows 12, 14, 22 and 23 in the camera list.
  const std::vector<unsigned int> kAlwaysGeneral = {6, 7, 9, 10, 11};
  const std::vector<unsigned int> kAlwaysCamera = {15, 16, 17, 18, 19, 20, 21, 24, 25};
  const struct {
    const char* file;
    std::vector<unsigned int> general, camera;
    // Zero stands for a photo whose GPS group is absent or empty.
    size_t gpsRows;
    bool ok;
  } kCases[] = {
      {"exif_le.jpg", kAllGeneral, kAllCamera, 2, true},
      {"no_exif.jpg", kAlwaysGeneral, kAlwaysCamera, 0, true},
      {"small.png", kAlwaysGeneral, kAlwaysCamera, 0, false},
      {"plain.tif", kAlwaysGeneral, kAlwaysCamera, 0, false},
      {"bare.dng", {}, {}, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string name = c.file;
    // The TIFF was saved straight into the temporary directory and is no fixture, so it is read in
    // place.
    Read(name == "plain.tif" ? m_root / name : Copy(name));
    std::vector<unsigned int> file, general, camera;
    size_t gps = 0;
    // Starts at true, so the later check for a collapsed group passes only if the step found the
    // group and read false from it.
    bool gpsExpanded = true, ok = false;
    std::wstring unknown;
    EXPECT_EQ(Run({[&](CExifDlg& d) {
                file = RowIds(Group(d, CExifDlg::GROUP_FILE));
                general = RowIds(d.m_pGeneral);
                camera = RowIds(d.m_pCamera);
                if (CPropItem* g = Group(d, CExifDlg::GROUP_GPS)) {
                  gps = g->m_rgpChildren.size();
                  gpsExpanded = g->m_bExpanded;
                }
                ok = Enabled(d, CDialogSprite::kIdOK);
                // The text stays empty if the Make row is missing, so "no value" proves both that
                // the row is shown and that it is marked as having none.
                if (CPropItem* make = CExifDlg::GetPropItem(d.m_pGeneral, CExifDlg::ROW_MAKE))
                  unknown = make->m_bHasValue ? L"" : L"no value";
              }}),
              CDialogSprite::kIdCancel);
    if (name == "bare.dng") {
      // The RAW developer's record: whatever it holds, the file cannot be edited.
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_EQ(file, (std::vector<unsigned int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(general, c.general);
    EXPECT_EQ(camera, c.camera);
    EXPECT_EQ(gps, c.gpsRows);
    if (c.gpsRows) {
      EXPECT_FALSE(gpsExpanded);
    }
    EXPECT_EQ(ok, c.ok);
    if (name == "no_exif.jpg") {
      EXPECT_EQ(unknown, L"no value");
    }
  }
}

// The minimums of 5 general and 9 camera rows are the counts shown for a photo without EXIF:
// damage may cost values, but not those rows, and the JPEG stays editable.
TEST_F(ExifDlgTest, ADamagedBlockShowsWhatCouldBeRead) {
  for (const char* name : {"bad_exif.jpg", "truncated_exif.jpg", "loop_exif.jpg"}) {
    SCOPED_TRACE(name);
    Read(Copy(name));
    size_t general = 0, camera = 0;
    bool ok = false;
    EXPECT_EQ(Run({[&](CExifDlg& d) {
                general = d.m_pGeneral ? d.m_pGeneral->m_rgpChildren.size() : 0;
                camera = d.m_pCamera ? d.m_pCamera->m_rgpChildren.size() : 0;
                ok = Enabled(d, CDialogSprite::kIdOK);
              }}),
              CDialogSprite::kIdCancel);
    EXPECT_GE(general, 5u);
    EXPECT_GE(camera, 9u);
    EXPECT_TRUE(ok);
  }
}

TEST_F(ExifDlgTest, TheTimeRowPrefersTheDigitisingTimeAndThePositionReadsAsText) {
  Read(Copy("exif_le.jpg"));
  std::wstring time, latitude, longitude;
  Run({[&](CExifDlg& d) {
    time = CExifDlg::GetPropItem(d.m_pCamera, CExifDlg::ROW_TIME)->m_szValue;
    CPropItem* gps = Group(d, CExifDlg::GROUP_GPS);
    latitude = static_cast<CPropItem*>(gps->m_rgpChildren[0])->m_szValue;
    longitude = static_cast<CPropItem*>(gps->m_rgpChildren[1])->m_szValue;
  }});
  // The fixture's two times differ by one second, 08:09:11 for digitising and 08:09:10 for
  // capture, which is enough to tell which one the row took.
  EXPECT_EQ(time, L"2013-05-01 08:09:11");
  EXPECT_EQ(latitude, L"N 59\u00B020'12.340\"");
  EXPECT_EQ(longitude, L"E 18\u00B04'56.780\"");
  // Without a digitising time the capture time shows.
  m_meta->m_ExifInfo.m_timeDigitized.wYear = 0;
  // A year of 0 marks the digitising time as absent. The second Run builds a new dialog on the
  // changed record.
  Run({[&](CExifDlg& d) { time = CExifDlg::GetPropItem(d.m_pCamera, CExifDlg::ROW_TIME)->m_szValue; }});
  EXPECT_EQ(time, L"2013-05-01 08:09:10");
}

TEST_F(ExifDlgTest, AClickOnAGroupRowTogglesIt) {
  Read(Copy("exif_le.jpg"));
  std::vector<int> rows;
  Run({[&](CExifDlg& d) {
         rows.push_back(d.m_propList.GetRowCount());
         d.m_propList.SelectItem(RowOf(d, d.m_pCamera), false, false);
       },
       [&](CExifDlg& d) {
         rows.push_back(d.m_propList.GetRowCount());
         // The group row is still selected from the step before, so the selection is cleared first
         // to make the next call a fresh click.
         d.m_propList.SelectItem(-1, false, false);
         d.m_propList.SelectItem(RowOf(d, d.m_pCamera), false, false);
       },
       [&](CExifDlg& d) { rows.push_back(d.m_propList.GetRowCount()); }});
  // The camera group's 13 rows go and come back.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], rows[0] - 13);
  EXPECT_EQ(rows[2], rows[0]);
}

TEST_F(ExifDlgTest, TheFirstOKUnlocksTheEditableRowsOnly) {
  Read(Copy("exif_le.jpg"));
  std::vector<unsigned int> before, after;
  std::wstring caption[2];
  bool editMode = false;
  // Collects the unlocked rows, general before camera, which fixes the order of the expected list.
  auto editable = [](CExifDlg& d) {
    std::vector<unsigned int> ids;
    for (CPropItem* g : {d.m_pGeneral, d.m_pCamera})
      for (CTreeNode* n : g->m_rgpChildren)
        if (static_cast<CPropItem*>(n)->m_bEditable) ids.push_back(static_cast<CPropItem*>(n)->m_nID);
    return ids;
  };
  // Taken before the dialog runs, as the reference for the check that cancelling wrote nothing.
  const std::string bytes = ReadAll(m_root / "exif_le.jpg");
  Run({[&](CExifDlg& d) {
         before = editable(d);
         caption[0] = static_cast<CSButton*>(d.GetDlgItem(CDialogSprite::kIdOK))->m_szText;
         Press(d, CDialogSprite::kIdOK);
       },
       [&](CExifDlg& d) {
         after = editable(d);
         editMode = d.m_bEditMode;
         caption[1] = static_cast<CSButton*>(d.GetDlgItem(CDialogSprite::kIdOK))->m_szText;
       }});
  EXPECT_TRUE(before.empty());
  // These are exactly the rows shown for a photo without EXIF. The other five, 8, 12, 14, 22 and
  // 23, are on display for this photo but stay locked in edit mode.
  EXPECT_EQ(after, (std::vector<unsigned int>{6, 7, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 24, 25}));
  EXPECT_TRUE(editMode);
  EXPECT_EQ(caption[0], Str(L"Edit"));
  EXPECT_EQ(caption[1], Str(L"btnOK"));
  // Cancel after edit mode writes nothing.
  EXPECT_EQ(ReadAll(m_root / "exif_le.jpg"), bytes);
}

TEST_F(ExifDlgTest, AWriteChangesOnlyTheEditedTagsAndKeepsTheRest) {
  const fs::path file = Copy("exif_le.jpg");
  // Values the rows show rounded: they must survive being shown and left alone.
  {
    EXIF_INFO values;
    values.m_ExposureTime = RATIONAL{1, 3200};
    values.m_FocalLength = RATIONAL{433, 100};
    // The mask names the two fields to write; the rest of the mostly empty record is not meant to
    // reach the file.
    ASSERT_TRUE(CMetaData::UpdateExifInFile(Utf8ToWide(file.string()).c_str(), values,
                                            CMetaData::FIELD_EXPOSURE_TIME | CMetaData::FIELD_FOCAL_LENGTH));
  }
  Read(file);
  // Listed after the two values above were put in, so they count as part of the original state.
  const std::map<std::string, std::string> before = HaveExiftool() ? ExifToolValues(file) : std::map<std::string, std::string>{};
  EXPECT_EQ(Run({[&](CExifDlg& d) { Press(d, CDialogSprite::kIdOK); },
                 [&](CExifDlg& d) {
                   // Opening the next row commits this one, and OK commits the last, so the order
                   // of these calls matters only in that OK comes at the end.
                   Type(d, CExifDlg::ROW_MAKE, L"Edited make");
                   Type(d, CExifDlg::ROW_EXPOSURE_TIME, nullptr);  // opened, left as shown
                   Type(d, CExifDlg::ROW_FOCAL, nullptr);
                   Type(d, CExifDlg::ROW_FNUMBER, L"5.6");
                   Type(d, CExifDlg::ROW_BIAS, L"1/3");
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(m_rgBoxes.empty());
  CMetaData after(0, 0);
  ASSERT_TRUE(after.FromFile(Utf8ToWide(file.string()).c_str()));
  const EXIF_INFO& a = after.m_ExifInfo;
  EXPECT_STREQ(a.m_strMake.c_str(), L"Edited make");
  EXPECT_EQ(a.m_ExposureTime.numerator, 1);
  EXPECT_EQ(a.m_ExposureTime.denominator, 3200);
  EXPECT_EQ(a.m_FocalLength.numerator, 433);
  EXPECT_EQ(a.m_FocalLength.denominator, 100);
  // A typed decimal is stored over 10000: 5.6 becomes 56000/10000.
  EXPECT_EQ(a.m_FNumber.numerator, 56000);
  EXPECT_EQ(a.m_FNumber.denominator, 10000);
  // A typed fraction keeps its own terms, so 1/3 stays 1 and 3 and is not rounded to a decimal.
  EXPECT_EQ(a.m_ExposureBias.numerator, 1);
  EXPECT_EQ(a.m_ExposureBias.denominator, 3);
  // The maker note stays byte for byte.
  auto note = [](const CMetaData& meta) {
    for (const MetaDataItemPtr& item : meta.m_rgpItems)
      if (item->m_nTag == EXIF_TAG_MAKER_NOTE)
        return std::string(reinterpret_cast<const char*>(item->GetData()), item->m_nSize);
    return std::string();
  };
  // Without this check, a note missing from both records would compare as two equal empty strings.
  EXPECT_FALSE(note(after).empty());
  // The items in m_meta were read before the edit and the dialog was given only its m_ExifInfo, so
  // this compares the old note with the new file's.
  EXPECT_EQ(note(after), note(*m_meta));
  // The caller's record follows the file.
  EXPECT_STREQ(m_meta->m_ExifInfo.m_strMake.c_str(), L"Edited make");
  EXPECT_EQ(m_meta->m_ExifInfo.m_FNumber.numerator, 56000);

  // The checks above need no tool and have run by now. Skipping returns from the test here, so
  // only the tag-by-tag comparison is left out.
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  std::map<std::string, std::string> expected = before;
  expected["[IFD0] Make"] = " Edited make";
  expected["[ExifIFD] FNumber"] = " 5.6";
  expected["[ExifIFD] ExposureCompensation"] = " 0.3333333333";
  // The APEX form of the old f-number would contradict the new one.
  expected.erase("[ExifIFD] ApertureValue");
  const std::map<std::string, std::string> now = ExifToolValues(file);
  // The two loops work in opposite directions: this one finds tags that were changed or lost, the
  // next one finds tags that were added.
  for (const auto& [tag, value] : expected) EXPECT_EQ(now.count(tag) ? now.at(tag) : "(gone)", value) << tag;
  for (const auto& [tag, value] : now) EXPECT_EQ(expected.count(tag), 1u) << tag;
  // GPS and orientation are among what stayed.
  for (const char* tag : {"[GPS] GPSLatitude", "[GPS] GPSLongitude", "[IFD0] Orientation", "[ExifIFD] LightSource",
                          "[ExifIFD] FlashEnergy"})
    EXPECT_EQ(now.count(tag), 1u) << tag;
}

TEST_F(ExifDlgTest, APhotoWithoutExifTakesAMakeAndAnExposureTimeButNoEmptyISO) {
  const fs::path file = Copy("no_exif.jpg");
  Read(file);
  EXPECT_EQ(Run({[&](CExifDlg& d) { Press(d, CDialogSprite::kIdOK); },
                 [&](CExifDlg& d) {
                   Type(d, CExifDlg::ROW_ISO, nullptr);  // opened and left without a value
                   Type(d, CExifDlg::ROW_MAKE, L"Pinhole");
                   Type(d, CExifDlg::ROW_EXPOSURE_TIME, L"1/125");
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  CMetaData after(0, 0);
  ASSERT_TRUE(after.FromFile(Utf8ToWide(file.string()).c_str()));
  EXPECT_STREQ(after.m_ExifInfo.m_strMake.c_str(), L"Pinhole");
  EXPECT_EQ(after.m_ExifInfo.m_ExposureTime.numerator, 1);
  EXPECT_EQ(after.m_ExifInfo.m_ExposureTime.denominator, 125);
  // Committing the untouched, empty ISO editor must leave the field unset and not store a zero or
  // other made-up speed.
  EXPECT_FALSE(after.m_ExifInfo.m_nISO.IsSet());
}

TEST_F(ExifDlgTest, AnISOSpeedTheRecordCannotHoldIsRefusedAndNothingIsWritten) {
  // 65535 is just one above the highest accepted speed, 65534, and 70000 does not fit into 16 bits
  // at all, where it would wrap to 4464.
  for (const wchar_t* iso : {L"65535", L"70000"}) {
    SCOPED_TRACE(WideToUtf8(iso));
    const fs::path file = Copy("exif_le.jpg");
    const std::string bytes = ReadAll(file);
    Read(file);
    // Cleared for each speed, so that the count of one below belongs to this round alone.
    m_rgBoxes.clear();
    bool editMode = false;
    EXPECT_EQ(Run({[&](CExifDlg& d) { Press(d, CDialogSprite::kIdOK); },
                   [&](CExifDlg& d) {
                     Type(d, CExifDlg::ROW_MAKE, L"Edited make");
                     Type(d, CExifDlg::ROW_ISO, iso);
                     Press(d, CDialogSprite::kIdOK);
                   },
                   [&](CExifDlg& d) { editMode = d.m_bEditMode && !d.GetResult(); }}),
              CDialogSprite::kIdCancel);
    EXPECT_TRUE(editMode);
    ASSERT_EQ(m_rgBoxes.size(), 1u);
    EXPECT_EQ(m_rgBoxes[0], wxString::Format(Str(L"dlgUpdateRange"), 1, 65534).ToStdWstring());
    // The new make was valid by itself, yet it is not written either: one refused row holds back
    // the whole edit, in the file and in the caller's record.
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_STREQ(m_meta->m_ExifInfo.m_strMake.c_str(), L"NIKON CORPORATION");
  }
}

TEST_F(ExifDlgTest, AWriteThatFailsLeavesTheFileAndTheDialogInEditMode) {
  const fs::path file = Copy("exif_le.jpg");
  const std::string bytes = ReadAll(file);
  Read(file);
  // The disk fills up after 100 bytes of the new file.
  CSafeFileWriter::FailAfterBytesForTest(100);
  bool open = false;
  Run({[&](CExifDlg& d) { Press(d, CDialogSprite::kIdOK); },
       [&](CExifDlg& d) {
         Type(d, CExifDlg::ROW_MAKE, L"Edited make");
         Press(d, CDialogSprite::kIdOK);
       },
       [&](CExifDlg& d) { open = d.m_bEditMode && !d.GetResult(); }});
  // The limit is static and outlives the dialog, so it is lifted here before later tests write
  // files.
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_TRUE(open);
  // The failure struck while the new file was being written, and the original must still be
  // complete, byte for byte.
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_STREQ(m_meta->m_ExifInfo.m_strMake.c_str(), L"NIKON CORPORATION");
}

TEST_F(ExifDlgTest, TheMapAddressNeedsBothCoordinatesAndAWebAddress) {
  // Holds a latitude only, for the case that must give no address; the second record copies it and
  // adds the longitude.
  EXIF_INFO info;
  info.m_nLatitudeRef = 'N';
  info.m_Latitude[0] = RATIONAL{59, 1};
  info.m_Latitude[1] = RATIONAL{20, 1};
  info.m_Latitude[2] = RATIONAL{1234, 100};
  EXIF_INFO both;
  both.Copy(info);
  both.m_nLongitudeRef = 'W';
  both.m_Longitude[0] = RATIONAL{18, 1};
  both.m_Longitude[1] = RATIONAL{4, 1};
  both.m_Longitude[2] = RATIONAL{5678, 100};
  // The position joins the address as its query: "?q=" when there is none yet, "&q=" after an
  // existing one, and plain "q=" after a bare "?". The scheme may be in capitals. Degrees, minutes
  // and seconds become decimal degrees with six places: 59 + 20/60 + 12.34/3600 = 59.336761, and
  // the hemisphere follows as a letter, not as a sign.
  const struct {
    const EXIF_INFO* info;
    const wchar_t* service;
    const wchar_t* address;
  } kCases[] = {
      {&both, L"https://maps.example/", L"https://maps.example/?q=59.336761N,18.082439W"},
      {&both, L"HTTP://maps.example/search?z=4", L"HTTP://maps.example/search?z=4&q=59.336761N,18.082439W"},
      {&both, L"https://maps.example/?", L"https://maps.example/?q=59.336761N,18.082439W"},
      {&info, L"https://maps.example/", L""},  // no longitude
      {&both, L"", L""},
      {&both, L"file:///etc/passwd", L""},
      {&both, L"javascript:alert(1)", L""},
      {&both, L"https://", L""},
  };
  for (const auto& c : kCases) EXPECT_EQ(MapAddress(c.service, *c.info), c.address) << WideToUtf8(c.service);
}

TEST_F(ExifDlgTest, TheMapButtonOpensTheConfiguredMapOnly) {
  Read(Copy("exif_le.jpg"));
  // The button needs both an address and a position: the first case lacks the address, the second
  // the longitude, and the third has both.
  const struct {
    const char* address;
    bool dropLongitude;
    bool enabled;
  } kCases[] = {{"", false, false}, {"https://maps.example/", true, false}, {"https://maps.example/", false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.address);
    SetMapAddress(c.address);
    if (c.dropLongitude) m_meta->m_ExifInfo.m_nLongitudeRef = 0;
    m_rgOpened.clear();
    // Starts as the opposite of what is expected, so the check fails if the step never runs.
    bool enabled = !c.enabled;
    Run({[&](CExifDlg& d) {
      enabled = Enabled(d, CExifDlg::kMapID);
      // Pressed even when the button is disabled, to show that nothing opens then.
      Press(d, CExifDlg::kMapID);
    }});
    EXPECT_EQ(enabled, c.enabled);
    if (c.enabled) {
      ASSERT_EQ(m_rgOpened.size(), 1u);
      EXPECT_EQ(m_rgOpened[0], L"https://maps.example/?q=59.336761N,18.082439E");
    } else {
      EXPECT_TRUE(m_rgOpened.empty());
    }
    // Reads the photo afresh to bring back the longitude reference zeroed above; otherwise the
    // next case would find its button disabled too.
    if (c.dropLongitude) Read(Copy("exif_le.jpg"));
  }
}

}  // namespace
