// The album's masking wizard in the running program on a real display: the toolbar's Extract
// item opens it on the selected photo, and each of its three tiles, clicked with the X pointer,
// opens the photo's extraction page of that kind - also when the photo is open already, as
// the sample is when the program starts on it.
#include <chrono>
#include <string>

#include "BlueMaskPage.h"
#include "InOutMaskPage.h"
#include "MatWizardDlg.h"
#include "SAlbumPage.h"
#include "StartUpTestSupport.h"

namespace {
using namespace std::chrono_literals;

class MatWizardTest : public StartUpTest {
 protected:
  bool Click(const CSprite& sprite, Rect rect) {
    const Rect r = sprite.ClientToTop(rect);
    const Point centre(r.x + r.width / 2, r.y + r.height / 2);
    if (!RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre))) return false;
    Pause(300ms);
    return RunTool("xdotool click 1");
  }
  CMaskPage* CurrentMaskPage() const { return dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage()); }
};

TEST_F(MatWizardTest, EachChoiceOfTheWizardStartsItsExtractionPageOnThePhoto) {
  const std::string folder = m_home + "/Pictures";
  fs::create_directories(folder);
  fs::copy_file(m_program + "/samples/sample.jpg", folder + "/sample.jpg");
  ASSERT_TRUE(Start(10, folder + "/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_TRUE(TakeKeyboard("Velmora wizard"));
  CSAlbumPage* album = m_pWnd->m_pAlbumPage;
  ASSERT_TRUE(album);
  struct CASE {
    int choice;
    bool keyed, strokes;  // a chroma-key page, else keep/drop; starting with its stroke tool
  };
  for (const CASE c : {CASE{CMatWizardDlg::METHOD_STROKE, false, true}, CASE{CMatWizardDlg::METHOD_KEEP_DROP, false, false},
                       CASE{CMatWizardDlg::METHOD_CHROMA, true, false}}) {
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(album, false));
    ASSERT_TRUE(album->m_FolderPage.GotoPathAsString(wxString::FromUTF8(folder)));
    CSAlbumPhotoList& list = album->m_PhotoList;
    int photo = -1;
    ASSERT_TRUE(Pump([&] {
      for (int i = 0; i < list.GetItemCount() && photo < 0; ++i) {
        if (!list.GetPhotoItem(i)->IsFolder()) photo = i;
      }
      return photo >= 0;
    }));
    Rect cell = list.GetPhotoItem(photo)->GetItemRect();
    cell.Offset(-list.m_ptOrigin.x, -list.m_ptOrigin.y);
    ASSERT_TRUE(Click(list, cell));
    ASSERT_TRUE(Pump([&] { return list.GetFirstSel() == photo; }));
    // The wizard runs its own loop: the tile is clicked from inside it.
    bool shown = false;
    const auto up = [this]() -> CMatWizardDlg* {
      auto* wizard = m_pWnd->GetPopups().empty() ? nullptr : dynamic_cast<CMatWizardDlg*>(m_pWnd->GetPopups().back());
      if (!wizard) return nullptr;
      CSpriteLock lock(wizard);
      return wizard->m_Animation.nType == 0 && wizard->m_nAlpha == 255 ? wizard : nullptr;
    };
    // Once the wizard is up, its fade-in over.
    When(m_pWnd, [up] { return up() != nullptr; }, [&, up] {
      CMatWizardDlg* const wizard = up();
      shown = wizard != nullptr;
      if (!wizard) return;
      const Rect tile = wizard->m_Panel.ClientToTop(wizard->m_Panel.GetItem(unsigned(c.choice + 1))->rect);
      const Point centre(tile.x + tile.width / 2, tile.y + tile.height / 2);
      RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " sleep 0.3 click 1");
    });
    ASSERT_TRUE(Click(album->m_ToolBar, album->m_ToolBar.GetItem(CSAlbumPage::kWizardItem)->rect));
    ASSERT_TRUE(Pump([&] { return CurrentMaskPage() != nullptr; }, 20s)) << c.choice;
    EXPECT_TRUE(shown);
    CMaskPage* mask = CurrentMaskPage();
    EXPECT_EQ(dynamic_cast<CBlueMaskPage*>(mask) != nullptr, c.keyed) << c.choice;
    if (auto* inout = dynamic_cast<CInOutMaskPage*>(mask)) {
      EXPECT_EQ(inout->m_bStartWithStrokes, c.strokes);
    }
    // The photo's own page stays the one it had.
    EXPECT_EQ(m_pWnd->EditPages().size(), 1u);
    ASSERT_TRUE(m_pWnd->OnClosePage(mask));
    ASSERT_TRUE(Pump([&] { return CurrentMaskPage() == nullptr; }));
  }
}
}  // namespace
