// The save dialog on the fake window over the fixture's two-layer document: the tiles, each
// way of saving with what it writes and remembers, saving back over the photo's own file, the
// names without an extension, the choosers' folders and names, and the layer export on a
// dialog never shown.
#include "SaveDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "DocumentRecord.h"
#include "FlatSimpleList.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "JpegOptimize.h"
#include "JpgSaveDlg.h"
#include "MetaData.h"
#include "MetaRecord.h"
#include "RenderWindowHooks.h"
#include "StoredFormat.h"
#include "WideString.h"
#include "support/SaveDlgFixture.h"
#include "support/TestFiles.h"

namespace {

// Three -s flags make exiftool print bare values, one to a line in the order the tags are asked
// for, and a tag the file lacks prints no line. So an expected text without a value for a
// requested tag also checks that the tag is absent.
std::string Exiftool(const std::string& args, const std::string& path) {
  return Output("exiftool -s -s -s " + args + " '" + path + "'");
}

TEST_F(SaveDlgTest, TheTilesAndThePresetsAreBuilt) {
  CSaveDlg dialog;
  Open(dialog);
  // The loop steps through the ids by one, so the tiles from kTileProject to kTileOthers must keep
  // consecutive values; a gap would fail on GetItem.
  for (unsigned int id = CSaveDlg::kTileProject; id <= CSaveDlg::kTileOthers; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(dialog.m_panel.GetItem(id));
    EXPECT_TRUE(dialog.m_panel.GetItem(id)->bEnabled);
  }
  // The a, b, s arithmetic on the panel's height.
  const int W = dialog.m_panel.m_rectInParent.width, H = dialog.m_panel.m_rectInParent.height;
  // Each product is taken before the division by 100, so the integers round down once, as the
  // layout must too. A panel 300 high gives a = 108, b = 216 and s = 78: save back then sits at (W
  // - 108, 0) and is 106 square, and the PNG tile starts at (80, 216) and is W - 82 wide.
  const int a = 36 * H / 100, b = 72 * H / 100, s = 26 * H / 100;
  EXPECT_EQ(dialog.m_panel.GetItem(CSaveDlg::kTileSaveBack)->rect, Rect(W - a, 0, a - 2, a - 2));
  EXPECT_EQ(dialog.m_panel.GetItem(CSaveDlg::kTilePNG)->rect, Rect(s + 2, b, W - s - 4, s));
  EXPECT_EQ(std::wstring(dialog.m_panel.GetItem(CSaveDlg::kTileOthers)->szTip), Str(L"SaveOther"));
  // The shipped presets beside the program.
  EXPECT_EQ(dialog.m_pPresetList->GetRowCount(), int(dialog.m_presets.m_rgItems.size()));
  EXPECT_GT(dialog.m_pPresetList->GetRowCount(), 0);
  // No preset may start out selected, because a selection change in this list is what starts a
  // quick save.
  EXPECT_EQ(dialog.m_pPresetList->GetCurSelIndex(), -1);
  dialog.OnCancel();
}

TEST_F(SaveDlgTest, SaveBackIsOffForRawAndUnknownTypes) {
  // A raw type, an extension no format claims and a name with no extension at all: each leaves
  // save back without a format to write.
  for (const char* name : {"photo.cr2", "photo.xyz", "photo"}) {
    SCOPED_TRACE(name);
    CSaveDlg dialog;
    Open(dialog, name);
    EXPECT_FALSE(dialog.m_panel.GetItem(CSaveDlg::kTileSaveBack)->bEnabled);
    dialog.OnCancel();
  }
}

TEST_F(SaveDlgTest, AMissingSkinImageEndsTheDialog) {
  fs::path skin = m_root + "/skin/";
  fs::create_directories(skin);
  const std::wstring saved = g_App.m_Skin.m_szSkinPath;
  // wcsncpy fills the rest of the array with zeros, so nothing of a longer earlier path is left
  // behind the new one. The folder exists but is empty, so the skin images are what is missing,
  // not the directory.
  std::wcsncpy(g_App.m_Skin.m_szSkinPath, skin.wstring().c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
  CSaveDlg dialog;
  const bool created = dialog.Create(L"IDD_DLG_SAVE", Rect());
  // OnInitDialog runs only on a created dialog. The test accepts a failure at either step, as long
  // as the dialog does not start.
  const bool started = created && dialog.OnInitDialog();
  // The skin path is shared by the whole program, so it is put back before the expectations; later
  // tests would otherwise build their dialogs from the empty folder.
  std::wcsncpy(g_App.m_Skin.m_szSkinPath, saved.c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
  EXPECT_FALSE(started);
  if (created) dialog.OnCancel();
}

TEST_F(SaveDlgTest, TheProjectReadsBackWithThePagesMetadata) {
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  ASSERT_FALSE(meta.m_rgpItems.empty());
  // answer is what the chooser returns and written is the file that must then exist: "b" has no
  // extension, so the project lands in "b.bvoc".
  const struct {
    const char* name;
    CMetaData* meta;
    const char* answer;
    const char* written;
  } kCases[] = {
      {"with metadata", &meta, "a.bvoc", "a.bvoc"},
      {"without metadata, no extension typed", nullptr, "b", "b.bvoc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CSaveDlg dialog;
    Open(dialog);
    dialog.m_pMeta = c.meta;
    m_strAnswer = Out(c.answer);
    dialog.OnSaveProject();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    CBVDoc doc;
    CMetaData back;
    // The records object wraps back, so loading the project fills back with the metadata stored
    // beside the layers. With no metadata on the page it must stay at 0 items.
    CMetaDataRecords records(&back);
    ASSERT_TRUE(LoadProjectFile(Utf8ToWide(Out(c.written)).c_str(), &doc, &records));
    EXPECT_EQ(doc.GetLayerCount(), m_doc.GetLayerCount());
    EXPECT_EQ(back.m_rgpItems.size(), c.meta ? c.meta->m_rgpItems.size() : 0u);
    // What is remembered is the folder of the chosen file, not its full path.
    EXPECT_EQ(LastPath(L"SaveProject"), Utf8ToWide(m_root));
    EXPECT_EQ(m_rgBoxes.back(), Saved(Out(c.written)));
  }
}

TEST_F(SaveDlgTest, NoToTheSaveBackQuestionWritesNothing) {
  std::ofstream(Out("photo.jpg"), std::ios::binary).write("old", 3);
  std::vector<std::wstring> asked;
  // This replaces the fixture's own handler, so the texts go to asked and not to m_rgBoxes for the
  // rest of the test.
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return int(CDialogSprite::kIdNo);
  };
  CSaveDlg dialog;
  Open(dialog, "photo.jpg");
  dialog.OnSaveBack();
  EXPECT_EQ(asked, std::vector<std::wstring>{Str(L"Askoverwriteorg")});
  EXPECT_EQ(ReadAll(Out("photo.jpg")), (Bytes{'o', 'l', 'd'}));
  // A result of 0 means that the dialog has not ended: after a No the user is still in it and can
  // pick another tile.
  EXPECT_EQ(dialog.GetResult(), 0);
  dialog.OnCancel();
}

TEST_F(SaveDlgTest, SaveBackWritesEachTypeAsItStores) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  // The channels of the written file, by the format's own header; exiftool reads neither TGA
  // nor PCX.
  auto tgaBits = [](const Bytes& file) { return file.size() > 16 ? int(file[16]) : -1; };
  // Byte 65 of a PCX header is its number of colour planes, as byte 16 of a TGA header is its bits
  // per pixel. A file too short to hold the byte gives -1, which matches neither the 3 nor the 24
  // expected below.
  auto pcxPlanes = [](const Bytes& file) { return file.size() > 65 ? int(file[65]) : -1; };
  // Make is asked of the GIF, BMP and PNG but missing from their expected text, so these files
  // must come out without it, while the JPEG carries "Canon" from the page's metadata. Null args
  // mark the formats whose header bytes are read directly instead.
  const struct {
    const char* file;
    const char* args;
    std::string expected;
  } kCases[] = {
      {"back.jpg", "-YCbCrSubSampling -XResolution -Make", "YCbCr4:4:4 (1 1)\n72\nCanon\n"},
      {"back.gif", "-FileType -Make", "GIF\n"},
      {"back.bmp", "-BitDepth -Make", "24\n"},
      {"back.png", "-ColorType -Make", "RGB with Alpha\n"},
      {"back.tif", "-SamplesPerPixel", "3\n"},
      {"back.tga", nullptr, ""},
      {"back.pcx", nullptr, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    CSaveDlg dialog;
    Open(dialog, c.file);
    dialog.m_pMeta = &meta;
    dialog.OnSaveBack();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    if (c.args) {
      EXPECT_EQ(Exiftool(c.args, Out(c.file)), c.expected);
    }
  }
  // Quality 95 tables where the photo's own cannot be read, and no alpha in TGA and PCX.
  EXPECT_EQ(Output("identify -format %Q '" + Out("back.jpg") + "'"), "95");
  EXPECT_EQ(tgaBits(ReadAll(Out("back.tga"))), 24);
  EXPECT_EQ(pcxPlanes(ReadAll(Out("back.pcx"))), 3);
  // Each asks, and ends saying where the photo went.
  std::vector<std::wstring> boxes;
  // The two boxes of each case are appended in table order, so the single comparison checks the
  // texts, their number and their order over all seven saves.
  for (const auto& c : kCases) boxes.insert(boxes.end(), {Str(L"Askoverwriteorg"), Saved(Out(c.file))});
  EXPECT_EQ(m_rgBoxes, boxes);
}

// A JPEG written back or in another format keeps the photo's quality and chroma, as its tables
// tell them, and its metadata; a 16-bit photo saved as a TIFF stays 16-bit.
TEST_F(SaveDlgTest, SavingBackAndOtherFormatsKeepThePhotosQualityDepthAndMetadata) {
  // The tools are probed first, so a machine without them stops here with a plain message and not
  // with a row of mismatched outputs.
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(MetadataFixture().wstring().c_str()));
  const struct {
    const char* name;
    const char* photo;
    const char* made;  // how ImageMagick writes the photo first, up to the file's name
    // A pointer to a member function fits here as well as a lambda: std::function calls it on the
    // dialog passed as the argument.
    std::function<void(CSaveDlg&)> save;
    const char* written;  // null: the photo itself
    // This is identify's output followed directly by exiftool's. For the first case that is "90",
    // then "2x2,1x1,1x1" for half chroma, then "Canon", each on its own line.
    std::string stored;   // quality or depth, and what exiftool reads
    const char* args;
  } kCases[] = {
      {"save back, quality 90", "q90.jpg", "-quality 90 -sampling-factor 2x2 ", &CSaveDlg::OnSaveBack, nullptr,
       "90\n2x2,1x1,1x1\nCanon\n", "-Make"},
      {"save back, quality 60 at full chroma", "q60.jpg", "-quality 60 -sampling-factor 1x1 ", &CSaveDlg::OnSaveBack,
       nullptr, "60\n1x1,1x1,1x1\nCanon\n", "-Make"},
      {"a JPEG in other formats", "other.jpg", "-quality 90 -sampling-factor 2x2 ", &CSaveDlg::OnSaveOthers,
       "other-copy.jpg", "90\n2x2,1x1,1x1\nCanon\n", "-Make"},
      {"a 16-bit PNG as TIFF", "deep.png", "-depth 16 PNG48:", &CSaveDlg::OnSaveOthers, "deep.tif", "16\nCanon\n",
       "-Make"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // made comes straight before the quoted path, so it has to end in a space or in a format
    // prefix. The last case becomes: convert -size 16x16 gradient:red-blue -depth 16
    // PNG48:'deep.png', with the folder before the name.
    ASSERT_EQ(std::system(("convert -size 16x16 gradient:red-blue " + std::string(c.made) + "'" + Out(c.photo) + "'").c_str()),
              0);
    m_rgBoxes.clear();
    m_strAnswer = c.written ? Out(c.written) : "";
    CSaveDlg dialog;
    Open(dialog, c.photo);
    dialog.m_pMeta = &meta;
    c.save(dialog);
    ASSERT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    const std::string file = c.written ? Out(c.written) : Out(c.photo);
    const bool jpeg = CImageCodec::GetImageType(Utf8ToWide(file).c_str()) == IMAGE_TYPE_JPEG;
    // The doubled backslash leaves \n in the shell command, which identify itself turns into a
    // line break. A JPEG is asked for its estimated quality and sampling factors, other types for
    // their bit depth.
    const std::string format = jpeg ? "%Q\\n%[jpeg:sampling-factor]\\n" : "%z\\n";
    EXPECT_EQ(Output("identify -format '" + format + "' '" + file + "'") + Exiftool(c.args, file), c.stored);
    EXPECT_EQ(m_rgBoxes.back(), Saved(file));
  }
}

// Save back asks the same question whether or not the file changed, and says first when
// another program changed or replaced it since the photo was read; the program's own writes
// are not such a change.
TEST_F(SaveDlgTest, SaveBackSaysWhenAnotherProgramChangedTheFileSinceItWasRead) {
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    // Any box that holds the overwrite question is answered No, even with the warning in front of
    // it, so none of the four cases writes the file and each one checks the wording alone.
    return int(text.find(Str(L"Askoverwriteorg")) != std::wstring::npos ? CDialogSprite::kIdNo : CDialogSprite::kIdOK);
  };
  const std::string photo = Out("photo.png");
  // The warning and the question share one box, with a line break between them; two separate boxes
  // would fail the comparison below.
  const std::wstring changed = (wxString(Str(L"SaveBackChanged")) + L"\n" + Str(L"Askoverwriteorg")).ToStdWstring();
  const struct {
    const char* name;
    std::function<void()> meanwhile;
    bool warned;
  } kCases[] = {
      {"unchanged", [] {}, false},
      {"rewritten, another size",
       [&] { ASSERT_EQ(std::system(("convert -size 9x9 xc:red 'PNG24:" + photo + "'").c_str()), 0); }, true},
      {"touched, the same bytes",
       [&] { fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5)); }, true},
      {"removed", [&] { fs::remove(photo); }, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The photo is made and read anew for each case, because the case before may have rewritten,
    // touched or removed it.
    ASSERT_EQ(std::system(("convert -size 8x6 gradient:red-blue 'PNG24:" + photo + "'").c_str()), 0);
    ASSERT_EQ(m_doc.LoadFromFlatFile(Utf8ToWide(photo).c_str()), 1);
    // The change has to fall between the load and the save back: the load is where the document
    // learns the file's state, and save back compares the file with that.
    c.meanwhile();
    asked.clear();
    CSaveDlg dialog;
    Open(dialog, "photo.png");
    dialog.OnSaveBack();
    EXPECT_EQ(asked, std::vector<std::wstring>{c.warned ? changed : std::wstring(Str(L"Askoverwriteorg"))});
    EXPECT_EQ(dialog.GetResult(), 0);
    dialog.OnCancel();
  }
  // Written by the program itself, through save back or another tile, the file is as the
  // document knows it.
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return int(CDialogSprite::kIdYes);
  };
  ASSERT_EQ(std::system(("convert -size 8x6 gradient:red-blue 'PNG24:" + photo + "'").c_str()), 0);
  ASSERT_EQ(m_doc.LoadFromFlatFile(Utf8ToWide(photo).c_str()), 1);
  // The chooser answers with the photo's own path, so the PNG tile in the loop below overwrites
  // the file that the document was read from.
  m_strAnswer = photo;
  // The order matters. The PNG save must find the document up to date after the first save back,
  // and the last save back must do so after the PNG save. If either write failed to renew the
  // state the document keeps of its file, the last save back would open with the change warning.
  for (const auto save : {&CSaveDlg::OnSaveBack, &CSaveDlg::OnSavePNG, &CSaveDlg::OnSaveBack}) {
    asked.clear();
    CSaveDlg dialog;
    Open(dialog, "photo.png");
    (dialog.*save)();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    // The page learns what went into the photo's file: the document, or its current layer.
    EXPECT_EQ(dialog.m_PhotoFile.written,
              save == &CSaveDlg::OnSaveBack ? PHOTO_FILE_STATE::kDocument : PHOTO_FILE_STATE::kOther);
    if (save == &CSaveDlg::OnSaveBack) {
      // The text must equal the bare question. A search for the question inside the text would
      // also pass with the change warning in front of it.
      EXPECT_EQ(asked.front(), Str(L"Askoverwriteorg"));
    }
  }
}

TEST_F(SaveDlgTest, ThePNGTileWritesTheCurrentLayerAloneAndLeavesItAsItWas) {
  m_doc.SetCurLayer(1);
  // Hiding the layer shows that the tile writes it whether or not it is visible in the document.
  m_doc.GetLayer(1)->m_bVisible = false;
  const CTarnholtImage16& upper = m_doc.GetLayer(1)->m_Bmp;
  // The reference above follows the live layer, so the pixels are copied out here to have
  // something to compare with after the save.
  const std::vector<CPixel16> before(upper.m_pBuffer, upper.m_pBuffer + upper.m_nTotalPixel);
  CSaveDlg dialog;
  Open(dialog);
  m_strAnswer = Out("layer");
  dialog.OnSavePNG();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), upper.m_pBuffer));
  CTarnholtImage8 back;
  ASSERT_TRUE(back.LoadFile(Utf8ToWide(Out("layer.png"))));
  // The picture has the layer's size, not the canvas's, and its half opacity survives as an alpha
  // of 128 out of 255.
  EXPECT_EQ(back.m_nWidth, uint32_t(kUpperLayer.width));
  EXPECT_EQ(back.m_nHeight, uint32_t(kUpperLayer.height));
  EXPECT_EQ(back.GetPixel(0, 0).a, 128);
  EXPECT_EQ(LastPath(L"SavePNG"), Utf8ToWide(m_root));
}

TEST_F(SaveDlgTest, OtherFormatsNeedAnExtension) {
  CSaveDlg dialog;
  Open(dialog);
  m_strAnswer = Out("plain");
  dialog.OnSaveOthers();
  // The failed save leaves the dialog open with no result, which is why the same dialog can be
  // used for the second try.
  EXPECT_EQ(dialog.GetResult(), 0);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"ErrorSave")});
  EXPECT_FALSE(fs::exists(m_strAnswer));
  m_strAnswer = Out("flat.tif");
  dialog.OnSaveOthers();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  CTarnholtImage8 back;
  ASSERT_TRUE(back.LoadFile(Utf8ToWide(m_strAnswer)));
  // The canvas width shows that this tile writes the flattened document, where the PNG tile writes
  // one layer.
  EXPECT_EQ(back.m_nWidth, uint32_t(kCanvasWidth));
  EXPECT_EQ(LastPath(L"SaveOthers"), Utf8ToWide(m_root));
}

TEST_F(SaveDlgTest, AQuickSaveWritesAJpegWithThePreset) {
  CSaveDlg dialog;
  Open(dialog);
  ASSERT_FALSE(dialog.m_presets.m_rgItems.empty());
  m_strAnswer = Out("quick");
  // The message stands for a click on a preset in the list. Anything it queues is delivered next,
  // before the result is read.
  dialog.SendMessage(SPM_TREE_SELCHANGE, 0, 0, dialog.m_pPresetList);
  wnd.DeliverAll();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  const Bytes file = ReadAll(Out("quick.jpg"));
  ASSERT_GT(file.size(), 2u);
  // FF D8 is the marker that opens every JPEG, and ".jpg" was added to the typed name "quick".
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(LastPath(L"SaveJPG"), Utf8ToWide(m_root));
  EXPECT_EQ(m_rgRequests.at(0).wildcard, Str(L"jpgfilter"));
}

TEST_F(SaveDlgTest, AQuickSaveAimsAtThePresetsSizeLessTheMetadata) {
  CMetaData plain;  // 256 bytes expected in every mode
  CMetaData rich;
  rich.m_nEstimateSize = 30000;  // 30,256 bytes with the limited EXIF set
  CMetaData huge;
  huge.m_nEstimateSize = 300000;
  // The metadata's share comes off the target in whole kilobytes: 256 bytes take nothing from 200,
  // and 30,256 bytes take 30 and leave 170. About 300 KB of metadata would push the target below
  // zero, so it stops at 1.
  const struct {
    const char* name;
    CMetaData* meta;
    int mode;
    int32_t expected;
  } kCases[] = {
      {"estimate 256", &plain, 0, 200},
      {"estimate 30,256", &rich, 1, 170},
      {"estimate above the target", &huge, 1, 1},
  };
  CSaveDlg dialog;
  Open(dialog);
  ASSERT_FALSE(dialog.m_presets.m_rgItems.empty());
  // This is a reference into the dialog's own preset list, so the values set here are the ones
  // QuickSaveRequest(0) starts from.
  JPEG_OPTIMIZE_PARAM& stored = dialog.m_presets.m_rgItems[0].m_param;
  stored.m_nTargetKB = 200;
  // Chroma and flags are given values other than those expected below, so the checks prove that
  // the request replaces them. The quality, by contrast, must pass through unchanged.
  stored.m_nHighColor = CJpegOptimize::CHROMA_FULL;
  stored.m_nFlags = CJpegOptimize::FLAG_TEST;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    stored.m_nExif = c.mode;
    dialog.m_pMeta = c.meta;
    const JPEG_OPTIMIZE_PARAM request = dialog.QuickSaveRequest(0);
    EXPECT_EQ(request.m_nTargetKB, c.expected);
    EXPECT_EQ(request.m_nHighColor, CJpegOptimize::CHROMA_AUTO);
    EXPECT_EQ(request.m_nFlags, CJpegOptimize::FLAG_SAVE);
    EXPECT_EQ(request.m_nQuality, stored.m_nQuality);
  }
  dialog.OnCancel();
}

TEST_F(SaveDlgTest, TheJpegTileHandsOverToTheJpegDialog) {
  StartAlgorithmThread();
  const struct {
    const char* name;
    bool ok;
  } kCases[] = {{"cancelled", false}, {"saved", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CSaveDlg dialog;
    Open(dialog);
    m_strAnswer = Out("through.jpg");
    // It starts as false and is set only inside the second step, so a modal loop that never
    // reaches that step fails the check at the end.
    bool bHidden = false;
    // The JPEG dialog's runs end on the algorithm thread, which the modal passes wait for.
    auto drain = [&] {
      // Waiting for the thread can leave messages queued, and delivering them can start another
      // run, so the two repeat until the queue is empty.
      do {
        m_pThread->WaitWhileBusy();
        wnd.DeliverAll();
      } while (wnd.PendingCount() != 0);
    };
    // One step runs in each modal pass: let the JPEG dialog's first run finish, look at the
    // dialogs and press OK or Cancel, then let the work that OK started finish. Pressing OK before
    // the first drain would act while that run is still going.
    std::vector<std::function<void()>> steps = {
        drain,
        [&] {
          bHidden = !dialog.IsVisible(false);
          CJpgSaveDlg* jpeg = TopDialog<CJpgSaveDlg>(wnd);
          ASSERT_NE(jpeg, nullptr);
          EXPECT_EQ(jpeg->m_pDoc, &m_doc);
          if (c.ok)
            jpeg->OnOK();
          else
            jpeg->OnCancel();
        },
        drain,
    };
    size_t next = 0;
    // Passes beyond the last step do nothing, so the modal loop may turn more often than there are
    // steps.
    wnd.m_fnModalPass = [&] {
      if (next < steps.size()) steps[next++]();
    };
    dialog.OnSaveJpg();
    // The hook refers to locals of this loop body, so it is cleared before they go out of scope.
    wnd.m_fnModalPass = nullptr;
    EXPECT_TRUE(bHidden);
    EXPECT_EQ(dialog.GetResult(), c.ok ? CDialogSprite::kIdOK : 0);
    // After a cancelled JPEG dialog the save dialog comes back into view for another choice; after
    // a save it has ended and stays hidden.
    EXPECT_EQ(dialog.IsVisible(false), !c.ok);
    // The cancelled case runs first, so the file cannot be there from the saved one.
    EXPECT_EQ(fs::exists(Out("through.jpg")), c.ok);
    dialog.OnCancel();
  }
}

TEST_F(SaveDlgTest, TheSaveCommandRefreshesTheAlbumOnlyAfterAWrite) {
  // The command makes its own dialog, so the fixture's Open is not used here and the photo's name
  // is set on the document by hand.
  std::wcsncpy(m_doc.m_szFileName, Utf8ToWide(Out("photo.png")).c_str(), std::size(m_doc.m_szFileName) - 1);
  const struct {
    const char* name;
    bool save;
  } kCases[] = {{"cancelled", false}, {"written", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_services.m_nRefreshes = 0;
    m_strAnswer = Out("command.bvoc");
    bool bDone = false;
    wnd.m_fnModalPass = [&] {
      // Only the first modal pass acts; the exchange makes each later one return at once, so the
      // dialog is not ended twice.
      if (std::exchange(bDone, true)) return;
      CSaveDlg* dialog = TopDialog<CSaveDlg>(wnd);
      ASSERT_NE(dialog, nullptr);
      if (c.save)
        dialog->OnSaveProject();
      else
        dialog->OnCancel();
    };
    // The return value and the refresh count must agree: true with one refresh after a write,
    // false with none after a cancel.
    EXPECT_EQ(RunSaveDialog(nullptr), c.save);
    wnd.m_fnModalPass = nullptr;
    EXPECT_EQ(m_services.m_nRefreshes, c.save ? 1 : 0);
  }
}

TEST_F(SaveDlgTest, TheLayerExportPicksPNGOrPSDByTheExtension) {
  // The extension is matched without regard to case, and anything other than PNG is written as a
  // PSD: "x.foo" keeps its typed name but holds PSD data.
  const struct {
    const char* file;
    bool png;
  } kCases[] = {{"x.PNG", true}, {"x.psd", false}, {"x.foo", false}};
  CTarnholtImage16* layer = &m_doc.GetLayer(1)->m_Bmp;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // The remembered folder is emptied for each case, so the check at the end of the loop sees
    // what this export stored and not what the one before it left.
    g_Data.WriteProfileString(L"Last Path", L"SaveLayer", wxString(), true);
    CSaveDlg dialog;  // never created
    dialog.m_pszFileName = L"upper";
    m_strAnswer = Out(c.file);
    dialog.OnSavePNGLayer(layer);
    const Bytes file = ReadAll(m_strAnswer);
    ASSERT_GT(file.size(), 4u);
    // A PNG starts with the byte 0x89 and a PSD with the characters "8B", so the content is told
    // by its first bytes and not by the name.
    EXPECT_EQ(file[0] == 0x89, c.png);
    EXPECT_EQ(file[0] == '8' && file[1] == 'B', !c.png);
    EXPECT_EQ(LastPath(L"SaveLayer"), Utf8ToWide(m_root));
  }
  EXPECT_EQ(m_rgRequests.at(0).name, L"upper");
}

TEST_F(SaveDlgTest, SavingBackOverATiffKeepsItsExif) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  // The metadata comes from a different photo than the TIFF, so the values read back below can
  // only have come through m_pMeta.
  const fs::path nikon = MetadataFixture().parent_path() / "exif_le.jpg";
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(nikon.wstring().c_str()));
  CSaveDlg dialog;
  Open(dialog, "camera.tif");
  dialog.m_pMeta = &meta;
  dialog.OnSaveBack();
  ASSERT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_EQ(Exiftool("-ExposureTime -Make -DateTimeOriginal -ISO", Out("camera.tif")),
            "1/200\nNIKON CORPORATION\n2013:05:01 08:09:10\n200\n");
}

TEST_F(SaveDlgTest, SavingBackKeepsTheBitDepthAndCompressionWhereTheFormatHoldsThem) {
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  // stored is the whole of identify's answer: depth, channels, compression. The PNG48 photo has no
  // alpha but comes back as srgba, because save back writes a PNG with an alpha channel.
  const struct {
    const char* file;
    const char* made;  // how ImageMagick writes the photo first, up to the file's name
    std::string stored;  // depth, channels and compression after the save back
    bool warned;
  } kCases[] = {
      {"deep.tif", "-depth 16 -compress zip ", "16 srgb Zip", false},
      {"deep.png", "-depth 16 PNG48:", "16 srgba Zip", false},
      {"plain.tif", "-depth 8 -compress none ", "8 srgb None", false},
      {"packed.tif", "-depth 8 -compress rle ", "8 srgb RLE", false},
      // JPEG inside TIFF is not written without loss: said first, then 8-bit LZW.
      {"jpeg.tif", "-depth 8 -compress jpeg ", "8 srgb LZW", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(SaveBackOver(c.file, "gradient:red-blue " + std::string(c.made)), CDialogSprite::kIdOK);
    const std::vector<std::wstring>& asked = m_rgBoxes;
    // Exactly two boxes are allowed, the question and the closing message, so a loss has to be
    // told in the question's box and not in one of its own.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], Saved(Out(c.file)));
    EXPECT_EQ(asked[0] != Str(L"Askoverwriteorg"), c.warned);
    EXPECT_EQ(asked[0].find(Str(L"SaveBackLoses")) != std::wstring::npos, c.warned);
    EXPECT_EQ(Output("identify -format '%z %[channels] %C' '" + Out(c.file) + "'"), c.stored);
  }
}

// A cut-out opened again and saved back stays cut out wherever the file type holds
// transparency, at the photo's own depth; the other types are flattened over white, and say
// so before the question.
TEST_F(SaveDlgTest, SaveBackKeepsTheTransparencyWhereTheFileTypeHoldsIt) {
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  // The base layer's left quarter clear; the upper layer is half opaque over columns 2 to 5.
  CTarnholtImage16& base = m_doc.GetLayer(0)->m_Bmp;
  for (uint32_t y = 0; y < base.m_nHeight; ++y) {
    // Columns 0 and 1 of the 8 on the canvas lose only their alpha; the colour stays in the
    // pixels. A flattening that ignored alpha would bring that colour back, and the white check
    // below would catch it.
    for (uint32_t x = 0; x < 2; ++x) base.GetBuffer(x, y)->a = 0;
  }
  const struct {
    const char* file;
    const char* made;  // how ImageMagick writes the photo first (its depth), or null
    bool kept;
  } kCases[] = {
      {"cut.png", nullptr, true},
      {"deep.png", "-depth 16 PNG64:", true},
      {"cut.tif", nullptr, true},
      {"deep.tif", "-depth 16 -compress zip ", true},
      {"cut.tga", nullptr, true},
      {"cut.gif", nullptr, true},
      {"cut.jpg", nullptr, false},
      {"cut.bmp", nullptr, false},
      {"cut.pcx", nullptr, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // Where a photo is made first it is plain opaque red, so any transparency found afterwards
    // comes from the document and not from the old file.
    ASSERT_EQ(SaveBackOver(c.file, c.made ? "xc:red " + std::string(c.made) : ""), CDialogSprite::kIdOK);
    ASSERT_EQ(m_rgBoxes.size(), 2u);
    EXPECT_EQ(m_rgBoxes[0].find(Str(L"SaveBackLosesAlpha")) != std::wstring::npos, !c.kept) << WideToUtf8(m_rgBoxes[0]);
    // Read as the program opens it; a TGA opens opaque, so its codec's picture is looked at.
    CBVDoc read;
    CTarnholtImage8 tga;
    CTarnholtImage16 image;
    if (std::string(c.file).ends_with(".tga")) {
      ASSERT_TRUE(tga.LoadFile(Utf8ToWide(Out(c.file)).c_str()));
      // The 8-bit picture is widened so that one loop can check both ways of reading; an opaque
      // 255 has to come out as 65535 for that.
      ASSERT_TRUE(image.From8Bit(&tga, 1));
    } else {
      ASSERT_GT(read.LoadFromFlatFile(Utf8ToWide(Out(c.file)).c_str()), 0);
      ASSERT_TRUE(image.DuplicateFrom(&read.GetLayer(0)->m_Bmp));
    }
    ASSERT_EQ(image.m_nWidth, uint32_t(kCanvasWidth));
    if (c.made) {
      STORED_FORMAT format;
      ASSERT_TRUE(ReadStoredFormat(Utf8ToWide(Out(c.file)).c_str(), &format));
      // The depth is checked only where a 16-bit photo was there beforehand, since only then is
      // there a depth to keep.
      EXPECT_EQ(format.bits, 16);
    }
    for (uint32_t y = 0; y < image.m_nHeight; ++y) {
      for (uint32_t x = 0; x < image.m_nWidth; ++x) {
        const CPixel16 p = image.GetPixel(x, y);
        if (x < 2) {
          // Clear where nothing covers the canvas; or opaque white where the type has no alpha.
          EXPECT_EQ(p.a, c.kept ? 0 : 65535) << x << "," << y;
          if (!c.kept) {
            // The limit is 60000 and not 65535 because JPEG loss can tint white beside the
            // coloured columns. For an 8-bit file it means a value of at least 234 out of 255.
            EXPECT_GT(std::min({p.r, p.g, p.b}), 60000) << x << "," << y;
          }
        } else if (x >= uint32_t(kUpperLayer.GetRight())) {
          // The upper layer ends before column 6, so columns 6 and 7 show the base alone and must
          // be opaque in every type. Columns 2 to 5, where the two layers blend, are left
          // unchecked.
          EXPECT_EQ(p.a, 65535) << x << "," << y;
        }
      }
    }
  }
}

// Save back with nothing changed since the file was read or last written there writes
// nothing and says so; a change by another program meanwhile, or a document the file does
// not hold, is asked about and written.
TEST_F(SaveDlgTest, SaveBackWritesNothingWhileTheFileHoldsTheDocument) {
  const std::string photo = Out("photo.png");
  const struct {
    const char* name;
    bool holds;
    std::function<void()> meanwhile;
    bool written;
  } kCases[] = {
      {"the file holds the document", true, [] {}, false},
      {"touched by another program", true,
       [&] { fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5)); }, true},
      {"the document changed since", false, [] {}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("convert -size 8x6 gradient:red-blue 'PNG24:" + photo + "'").c_str()), 0);
    ASSERT_EQ(m_doc.LoadFromFlatFile(Utf8ToWide(photo).c_str()), 1);
    c.meanwhile();
    // Bytes and time are taken after the change made meanwhile, so they describe the file as save
    // back finds it. In the touched case the time already lies five seconds ahead, and a write
    // must still move it.
    const Bytes before = ReadAll(photo);
    const auto stamp = fs::last_write_time(photo);
    m_rgBoxes.clear();
    CSaveDlg dialog;
    Open(dialog, "photo.png");
    // The flag has to be set after Open and before the save. On its own it is not enough to skip
    // the write: the touched case sets it too, and the file is still asked about and written.
    dialog.m_PhotoFile.bHoldsDocument = c.holds;
    dialog.OnSaveBack();
    // The dialog ends with OK even when nothing was written; written is what tells the two
    // outcomes apart.
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_EQ(dialog.m_PhotoFile.written, c.written ? PHOTO_FILE_STATE::kDocument : PHOTO_FILE_STATE::kUntouched);
    ASSERT_FALSE(m_rgBoxes.empty());
    if (c.written) {
      // The question is searched for inside the text, since in the touched case the change warning
      // stands before it.
      EXPECT_NE(m_rgBoxes.front().find(Str(L"Askoverwriteorg")), std::wstring::npos);
      EXPECT_EQ(m_rgBoxes.back(), Saved(photo));
      EXPECT_NE(fs::last_write_time(photo), stamp);
    } else {
      EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"SaveBackUnchanged")});
      EXPECT_EQ(ReadAll(photo), before);
      EXPECT_EQ(fs::last_write_time(photo), stamp);
    }
  }
}

TEST_F(SaveDlgTest, TheTileTextsEndInsideTheirTiles) {
  CSaveDlg dialog;
  Open(dialog);
  const int H = dialog.m_panel.m_rectInParent.height;
  const int a = 36 * H / 100, s = 26 * H / 100;
  // capped is the tile's measure held to a limit, inner the room the tile really has. At H = 300,
  // a is 108 and s is 78, so the large tiles get 72 and 104 and the PNG tile 62 and 76. At H = 200
  // the limits no longer bite: a = 72 gives 68 for both, and s = 52 gives 52 and 50.
  const struct {
    const char* name;
    unsigned int tile;
    const wchar_t *title, *tip;
    int capped, inner;
  } kCases[] = {
      {"project, three lines", CSaveDlg::kTileProject, Str(L"SaveProject"), Str(L"ProjTip"), std::min(a - 4, 72), a - 4},
      {"JPEG", CSaveDlg::kTileJpeg, Str(L"SaveJpeg"), Str(L"JpegTip"), std::min(a - 4, 72), a - 4},
      {"PNG", CSaveDlg::kTilePNG, Str(L"Save PNG"), Str(L"PNGTip"), std::min(s, 62), s - 2},
      {"a tip longer than the tile", CSaveDlg::kTilePNG, L"Title",
       L"A tip of many words that wraps onto one line after another, far more than a small tile holds at its "
       L"usual place below the title",
       std::min(s, 62), s - 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Rect tile = dialog.m_panel.GetItem(c.tile)->rect;
    CTarnholtImage8 picture;
    int bottom = 0;
    ASSERT_TRUE(dialog.ComposeTile(&picture, tile.width - 2, c.capped, c.inner, CSaveDlg::ICON_PROJECT, c.title,
                                   c.tip, &bottom));
    // Two steps prove the fit: the text ends inside the composed picture, and the picture is no
    // higher than the tile less 2 pixels. Either one alone would let the text be cut off.
    EXPECT_LE(bottom, int(picture.m_nHeight));
    EXPECT_LE(int(picture.m_nHeight), tile.height - 2);
  }
  dialog.OnCancel();
}

TEST_F(SaveDlgTest, TheChoosersStartInThePhotosFolderAndNeverProposeThePhoto) {
  // The case without a file expects its chooser to start in this folder, so it must exist first.
  fs::create_directory(Out("Pictures"));
  const struct {
    const char* name;
    const char* photo;  // null: a document without a file
    std::function<void(CSaveDlg&)> save;
    std::string folder;
    std::wstring proposed;
  } kCases[] = {
      // Named by what it writes: the current layer at its own size.
      {"PNG of the upper layer beside a PNG", "photo.png", &CSaveDlg::OnSavePNG, m_root, L"photo-4x3.png"},
      {"PNG of the base layer beside a PNG", "photo.png",
       [this](CSaveDlg& d) {
         // The layer choice belongs to the shared document, so it is set back to the upper layer
         // for the cases that follow.
         m_doc.SetCurLayer(0);
         d.OnSavePNG();
         m_doc.SetCurLayer(1);
       },
       m_root, L"photo-8x6.png"},
      {"PNG beside a JPEG", "photo.jpg", &CSaveDlg::OnSavePNG, m_root, L"photo.png"},
      {"project", "photo.png", &CSaveDlg::OnSaveProject, m_root, L"photo.bvoc"},
      {"quick save beside a JPEG", "photo.jpg", [](CSaveDlg& d) { d.OnQuickSave(0); }, m_root, L"photo-8x6.jpg"},
      {"no file", nullptr, &CSaveDlg::OnSavePNG, Out("Pictures"), std::wstring(Str(L"untitle")) + L".png"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_rgRequests.clear();
    CSaveDlg dialog;
    Open(dialog, c.photo ? c.photo : "");
    // Open puts a name on the document, so the name is emptied after it and before the save reads
    // it.
    if (!c.photo) m_doc.m_szFileName[0] = 0;
    c.save(dialog);
    ASSERT_EQ(m_rgRequests.size(), 1u);
    EXPECT_EQ(m_rgRequests[0].folder, Utf8ToWide(c.folder));
    EXPECT_EQ(m_rgRequests[0].name, c.proposed);
    // The chooser says what it saves: the toolkit's own title is empty.
    EXPECT_EQ(m_rgRequests[0].message, Str(L"save"));
    dialog.OnCancel();
  }
  // The layer export starts in its photo's folder too, and the save says where the file went.
  CSaveDlg exporter;
  // This dialog never goes through Open, so it gets the document, its photo's name and the layer's
  // name by hand.
  std::wcsncpy(m_doc.m_szFileName, Utf8ToWide(Out("photo.png")).c_str(), std::size(m_doc.m_szFileName) - 1);
  exporter.m_pDoc = &m_doc;
  exporter.m_pszFileName = L"upper";
  m_strAnswer = Out("upper.png");
  m_rgRequests.clear();
  exporter.OnSavePNGLayer(&m_doc.GetLayer(1)->m_Bmp);
  ASSERT_EQ(m_rgRequests.size(), 1u);
  EXPECT_EQ(m_rgRequests[0].folder, Utf8ToWide(m_root));
  EXPECT_EQ(m_rgRequests[0].message, Str(L"save layer"));
  EXPECT_EQ(m_rgBoxes.back(), Saved(m_strAnswer));
  // A cut-out proposes a PNG of the photo's name that no file has yet.
  for (const wchar_t* expected : {L"photo-cutout.png", L"photo-cutout-2.png", L"photo-cutout-3.png"}) {
    m_rgRequests.clear();
    m_strAnswer = Out("photo-cutout.png");
    // The first round finds no file and writes photo-cutout.png. The second finds it and writes
    // photo-cutout-2.png, and the third, with both names taken, must propose photo-cutout-3.png.
    // The answer only decides which file gets written; the proposal is made before it.
    if (fs::exists(m_strAnswer)) m_strAnswer = Out("photo-cutout-2.png");
    exporter.OnSavePNGLayer(&m_doc.GetLayer(1)->m_Bmp, L"-cutout");
    ASSERT_EQ(m_rgRequests.size(), 1u);
    EXPECT_EQ(m_rgRequests[0].name, expected);
  }
}

}  // namespace
