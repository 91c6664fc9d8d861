// The toolkit's own choosers behind the hooks: they open with what the dialog asked for, and
// their answers come back through the hooks. A timer closes each one from inside its modal loop.
#include "ToolkitChoosers.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "GuiTestSupport.h"

namespace {

// Sees the next modal dialog of type T open and, once it is on screen, calls act with it from
// inside its modal loop. GTK's native choosers are no toolkit top-level windows, so the
// toolkit's modal hook is the way to them.
template <typename T>
class CCloser : public wxModalDialogHook, public wxTimer {
 public:
  explicit CCloser(std::function<void(T&)> act) : m_Act(std::move(act)) { Register(); }
  ~CCloser() override { Unregister(); }
  bool Opened() const { return m_bOpened; }

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* chooser = dynamic_cast<T*>(dialog)) {
      m_pDialog = chooser;
      m_bOpened = true;
      Start(50);
    }
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { m_pDialog = nullptr; }
  void Notify() override {
    if (m_pDialog && m_pDialog->IsShown()) {
      Stop();
      m_Act(*m_pDialog);
    }
  }

 private:
  std::function<void(T&)> m_Act;
  T* m_pDialog = nullptr;
  bool m_bOpened = false;
};

class ToolkitChoosersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Saved = RenderWindowHooks();
    InstallToolkitChoosers();
  }
  void TearDown() override { RenderWindowHooks() = m_Saved; }

 private:
  CRenderWindowHooks m_Saved;
};

TEST_F(ToolkitChoosersTest, TheFileChooserOpensAsAskedAndACancelGivesNoPath) {
  CFileChooserRequest request;
  request.message = L"Save the picture";
  request.folder = L"/tmp";
  request.name = L"picture.png";
  request.wildcard = L"PNG(*.png)|*.png|PSD(*.psd)|*.psd";
  request.style = CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt;
  request.places = {L"/tmp", L"/usr"};
  wxString wildcard, message;
  long style = 0;
  std::vector<std::string> places;
  CCloser<wxFileDialog> closer([&](wxFileDialog& dialog) {
    wildcard = dialog.GetWildcard();
    message = dialog.GetMessage();
    style = dialog.GetWindowStyle();
    GSList* shortcuts = gtk_file_chooser_list_shortcut_folders(GTK_FILE_CHOOSER(dialog.GetHandle()));
    for (GSList* item = shortcuts; item; item = item->next) places.push_back(static_cast<const char*>(item->data));
    g_slist_free_full(shortcuts, g_free);
    dialog.EndModal(wxID_CANCEL);
  });
  std::vector<std::wstring> paths;
  EXPECT_FALSE(ChooseFileFromUser(request, paths));
  EXPECT_TRUE(closer.Opened());
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(wildcard, wxS("PNG(*.png)|*.png|PSD(*.psd)|*.psd"));
  EXPECT_EQ(message, wxS("Save the picture"));
  EXPECT_EQ(style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // The further folders are offered in the side bar (beside the toolkit's own).
  for (const char* place : {"/tmp", "/usr"})
    EXPECT_NE(std::find(places.begin(), places.end(), place), places.end()) << place;
}

TEST_F(ToolkitChoosersTest, TheColourChooserStartsOnTheColourAndGivesItBackOnOk) {
  wxColour shown;
  CCloser<wxColourDialog> closer([&](wxColourDialog& dialog) {
    shown = dialog.GetColourData().GetColour();
    dialog.EndModal(wxID_OK);
  });
  CPixel8 colour(200, 120, 40, 77);
  ASSERT_TRUE(ChooseColourFromUser(colour));
  EXPECT_TRUE(closer.Opened());
  EXPECT_EQ(shown, wxColour(200, 120, 40));
  EXPECT_EQ(colour, CPixel8(200, 120, 40, 77));
}

}  // namespace
