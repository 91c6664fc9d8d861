// The program's main job as a person at the keyboard does it: the real program started on a
// photo in a home of its own under a window manager, driven only by X input at the places its
// own layout reports (Ctrl+Shift+F12 writes them to its log), through an extraction to a PNG
// with transparency, and closed with its own close button. Screenshots of each step are kept
// when a run fails; VELMORA_MAIN_ROAD_DOCS names the folder that receives them as
// main-road-*.png. The same driver walks the rows the column's menus hold beyond the first
// ones, each clicked as a user does, and VELMORA_MENU_DOCS receives the menus' pictures.
#include <poll.h>
#include <sys/inotify.h>

#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "AfterMattingDlg.h"
#include "BVHistory.h"
#include "BlueMaskParamPage.h"
#include "ColorSpace.h"
#include "CommandIDs.h"
#include "Folders.h"
#include "DialogSprite.h"
#include "Frame.h"
#include "InOutParamPage.h"
#include "LayoutLog.h"
#include "MaskPage.h"
#include "SAdjustPage.h"
#include "SaveDlg.h"
#include "SimpleTransform.h"
#include "StartUpTestSupport.h"
#include "StatusFile.h"
#include "StringTab.h"
#include "WindowManager.h"

namespace {
using namespace std::chrono_literals;

// The sample photo's ball: its middle, the radius of its solid core and of its fur's tips.
constexpr double kBallX = 428, kBallY = 335, kBallCore = 110, kBallFur = 165;
// An end without delay: a program that waits for input never gets there (the sanitizer builds'
// slower teardown and leak check are in Pump's factor).
constexpr auto kPromptExit = 2s;
// The generated blue-screen photo: its size, the disc's middle and radius.
constexpr int kBlueWidth = 800, kBlueHeight = 600, kDiscX = 400, kDiscY = 300, kDiscRadius = 150;

// The log's lines written since the last call, complete lines only, without time stamps.
class CLogTail {
 public:
  explicit CLogTail(std::string path) : m_Path(std::move(path)) {}
  std::vector<std::string> Next() {
    std::ifstream in(m_Path, std::ios::binary);
    in.seekg(std::streamoff(m_nOffset));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;  // no newline yet: written half
      m_nOffset += line.size() + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t space = line.find(' ');
      lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return lines;
  }

 private:
  std::string m_Path;
  size_t m_nOffset = 0;
};

// The program's windows, by the class the toolkit gives them after the program's name.
const std::string kWindowClass = "velmora";

// Alpha statistics of a region of a picture.
struct ALPHA_COUNT {
  int nOpaque = 0, nClear = 0, nBetween = 0, nTotal = 0;
};

class MainRoadEndToEndTest : public DataFoldersTest {
 protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    if (!EnoughDiskForAStart(m_root)) GTEST_SKIP() << "less than 1 GiB free under " << m_root;
    m_program = m_root + "/program";
    m_log = m_root + "/velmora.log";
    m_out = m_root + "/out";
    fs::create_directories(m_out);
    CopyProgramFolder(m_program, m_log);
    m_pTail = std::make_unique<CLogTail>(m_log);
    m_shots = ::testing::TempDir() + "main-road-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_shots);
    ASSERT_TRUE(m_Strings.LoadResFile(wxString::FromUTF8(m_program + "/basic/resource.txt")));
    m_Strings.Sort();
    ASSERT_TRUE(m_Wm.Start());
  }
  void TearDown() override {
    m_pProgram.reset();
    std::error_code ignored;
    if (HasFailure()) {
      std::cout << "The run's screenshots and log are kept in " << m_shots << "\n";
      fs::copy_file(m_log, m_shots + "/velmora.log", fs::copy_options::overwrite_existing, ignored);
      fs::copy(m_out, m_shots, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
    } else {
      fs::remove_all(m_shots, ignored);
    }
    DataFoldersTest::TearDown();
  }

  // ---- The program and its log

  // Started on a photo as `tools/dev start` starts it; true once its edit page is ready and
  // its window has the keyboard.
  bool StartOn(const std::string& photo) {
    m_pProgram = std::make_unique<CProgramProcess>();
    if (!m_pProgram->Start(m_program, {photo})) return false;
    const std::string ready = "Edit page ready";
    if (!Pump([&] { return SawLine(ready) || !m_pProgram->Running(); }, 120s) || !SawLine(ready)) return false;
    const std::string find = "xdotool search --sync --onlyvisible --limit 1 --class " + kWindowClass;
    return RunTool(find + " windowactivate --sync") || RunTool(find + " windowfocus --sync");
  }
  bool SawLine(const std::string& wanted) {
    for (std::string& line : m_pTail->Next()) {
      if (line.rfind("Message box: ", 0) == 0) m_rgMessages.push_back(line.substr(13));
      m_rgLines.push_back(std::move(line));
    }
    return std::find(m_rgLines.begin(), m_rgLines.end(), wanted) != m_rgLines.end();
  }
  // The layout the program writes when asked; none when it did not answer within seconds.
  std::optional<LAYOUT> AskLayout() {
    SawLine("");
    const size_t before = m_rgLines.size();
    if (!RunTool("xdotool key --clearmodifiers ctrl+shift+F12")) return std::nullopt;
    std::optional<LAYOUT> layout;
    Pump(
        [&] {
          SawLine("");
          if (m_rgLines.empty() || m_rgLines.back() != "Layout end" || m_rgLines.size() <= before) return false;
          layout = LastLayout(std::vector<std::string>(m_rgLines.begin() + long(before), m_rgLines.end()));
          return layout.has_value();
        },
        15s);
    return layout;
  }
  // Asks for the layout until found gives an entry; false, with what was looked for reported,
  // when it has not come within the limit (times kSlowdown). The limit only bounds a failure: a
  // loaded two-core machine runs the program many times slower.
  using Finder = std::function<const LAYOUT_ENTRY*(const LAYOUT&)>;
  bool WaitFor(const std::string& what, const Finder& found, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit * kSlowdown;
    while (std::chrono::steady_clock::now() < end) {
      if (!m_pProgram->Running()) break;
      if (std::optional<LAYOUT> layout = AskLayout()) {
        m_Layout = *layout;
        if (const LAYOUT_ENTRY* entry = found(m_Layout)) {
          m_Found = *entry;
          return true;
        }
      }
      Pause(300ms);
    }
    ADD_FAILURE() << "no " << what << " within " << (limit * kSlowdown).count() << " ms";
    Shot("missing", false);
    return false;
  }
  // A visible sprite of a class, the first one.
  static Finder Sprite(const std::string& cls, unsigned int id = 0) {
    return [=](const LAYOUT& l) { return l.Find("sprite", cls, id); };
  }
  // An entry of a kind inside the first visible sprite of a class: a sprite among its own
  // children (ids repeat deeper down), an item anywhere in it.
  static Finder Inside(const std::string& owner, const std::string& kind, const std::string& cls, unsigned int id,
                       bool enabled = false) {
    return [=](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      const LAYOUT_ENTRY* e = l.Find(kind, cls, id, l.IndexOf(l.Find("sprite", owner)), kind == "sprite");
      return e && (!enabled || e->bEnabled) ? e : nullptr;
    };
  }
  // The shown picture of the first visible view of a class.
  static Finder Picture(const std::string& view) { return Inside(view, "picture", "-", 0); }
  // A mask page's apply button, once it is usable.
  static Finder ApplyButton(const std::string& page) {
    return Inside(page, "sprite", "CSButton", CMaskPage::kApplyID, true);
  }

  // ---- X input

  void Click(Point logical) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + m_Layout.Screen(logical) + " click 1"));
    // Apart enough that two clicks make no double click.
    Pause(400ms);
  }
  void ClickFound() { Click(LAYOUT::Centre(m_Found.rect)); }
  // A drag with the left button through points of the photo the view shows; then a while for
  // the program to take it, or until taken says it has.
  void Stroke(const LAYOUT_ENTRY& picture, const std::vector<std::pair<double, double>>& through,
              const std::function<bool()>& taken = {}) {
    std::string command = "xdotool";
    for (size_t i = 0; i < through.size(); ++i) {
      const Point p = LAYOUT::PicturePoint(picture, through[i].first, through[i].second);
      command += " mousemove --sync " + m_Layout.Screen(p) + (i == 0 ? " mousedown 1" : " sleep 0.02");
    }
    ASSERT_TRUE(RunTool(command + " mouseup 1"));
    if (!taken) {
      Pause(400ms);
      return;
    }
    ASSERT_TRUE(Pump([&] { return taken() || !m_pProgram->Running(); }, 60s)) << "stroke not taken";
  }
  void Key(const std::string& keys) {
    ASSERT_TRUE(RunTool("xdotool key --clearmodifiers " + keys));
    Pause(300ms);
  }

  // ---- Pictures and checks

  // The screen at a step of the run; with forDocs also the picture the documentation shows.
  void Shot(const std::string& step, bool forDocs = true) {
    Pause(600ms);  // a frame or two for the render thread; the picture is not checked
    const std::string path = m_shots + "/" + step + ".png";
    RunTool("import -window root " + path);
    const char* docs = std::getenv("VELMORA_MAIN_ROAD_DOCS");
    std::error_code ignored;
    if (forDocs && docs)
      fs::copy_file(path, std::string(docs) + "/main-road-" + step + ".png", fs::copy_options::overwrite_existing,
                    ignored);
  }
  // A command of a menu that a button of the edit page's column pops up.
  void ChooseFromColumnMenu(unsigned int button, unsigned int command) {
    ASSERT_TRUE(WaitFor("column button " + std::to_string(button), Inside("CSAdjustPage", "item", "-", button)));
    ClickFound();
    ASSERT_TRUE(WaitFor("menu item " + std::to_string(command), [=](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      const LAYOUT_ENTRY* e = l.Find("menuitem", "-", command);
      return e && e->bEnabled ? e : nullptr;
    }));
    ClickFound();
  }
  void ChooseFromCutOutMenu(unsigned int command) { ChooseFromColumnMenu(CSAdjustPage::kExtractionButton, command); }

  // ---- Crash recovery

  // The first document the status file lists, once its current step has the label of key
  // and its history is not the one a crash left.
  std::optional<STATUS_DOCUMENT> ListedAt(const wchar_t* key, size_t steps = 1) {
    FilePtr file = OpenExistingFile(TempFolder() + "/" + kStatusFileName, false);
    if (!file) return std::nullopt;
    std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), TempFolder());
    if (documents.empty() || documents[0].rgSteps.back().Label() != m_Strings.Str(key) ||
        documents[0].rgSteps.size() < steps || documents[0].strHistoryFile == m_strCrashedHistory) {
      return std::nullopt;
    }
    return documents[0];
  }
  // Waits until the program lists its document at the step of key, then kills it as a crash
  // would; the document as its history then holds it comes back in doc.
  void KillListedAt(const wchar_t* key, CBVDoc* doc, size_t steps = 1) {
    std::optional<STATUS_DOCUMENT> listed;
    ASSERT_TRUE(Pump([&] { return (listed = ListedAt(key, steps)).has_value() || !m_pProgram->Running(); }, 300s))
        << "no step " << WideToUtf8(m_Strings.Str(key)) << " listed";
    ASSERT_EQ(kill(m_pProgram->m_nPid, SIGKILL), 0);
    ASSERT_TRUE(Pump([&] { return !m_pProgram->Running(); }, 30s));
    m_strCrashedHistory = listed->strHistoryFile;
    CBVHistory history;
    ASSERT_TRUE(CopyPath(history.GetTempFileName(), 512, listed->strHistoryFile));
    for (const HIS_HEAD& step : listed->rgSteps) history.AppendStoredStep(step);
    ASSERT_TRUE(history.RetoreLastToDoc(doc));
  }
  // The program started again on photo after a crash: Yes to its recovery question; then
  // killed once it lists the recovered document, which comes back in doc.
  void RecoverAndKill(const std::string& photo, CBVDoc* doc) {
    ASSERT_NO_FATAL_FAILURE(StartAndRecover(photo));
    // The recovered page's history starts at its opening step.
    ASSERT_NO_FATAL_FAILURE(KillListedAt(L"hisopen", doc));
    // What the next run starts from: no recovery pending.
    fs::remove(TempFolder() + "/" + kStatusFileName);
    m_strCrashedHistory.clear();
  }
  // The program started again on photo after a crash: Yes to its recovery question.
  void StartAndRecover(const std::string& photo) {
    NewRun();
    m_pProgram = std::make_unique<CProgramProcess>();
    ASSERT_TRUE(m_pProgram->Start(m_program, {photo}));
    const std::string question = WideToUtf8(m_Strings.Str(L"crashfound"));
    ASSERT_TRUE(Pump(
        [&] {
          SawLine("");
          return std::find(m_rgMessages.begin(), m_rgMessages.end(), question) != m_rgMessages.end() ||
                 !m_pProgram->Running();
        },
        120s))
        << "no recovery question";
    const std::string find = "xdotool search --sync --onlyvisible --limit 1 --class " + kWindowClass;
    ASSERT_TRUE(RunTool(find + " windowactivate --sync") || RunTool(find + " windowfocus --sync"));
    Pause(800ms);
    Key("y");
  }
  // A log of its own for the next run of the program.
  void NewRun() {
    fs::remove(m_log);
    m_pTail = std::make_unique<CLogTail>(m_log);
    m_rgLines.clear();
    m_rgMessages.clear();
  }
  static void ExpectSamePixels(const CBVDoc& a, const CBVDoc& b) {
    EXPECT_EQ(a.m_sizeCavas, b.m_sizeCavas);
    ASSERT_EQ(a.GetLayerCount(), b.GetLayerCount());
    for (int i = 0; i < a.GetLayerCount(); ++i) {
      const CTarnholtImage16 &x = a.m_rgpLayers[size_t(i)]->m_Bmp, &y = b.m_rgpLayers[size_t(i)]->m_Bmp;
      ASSERT_EQ(x.m_nWidth, y.m_nWidth) << i;
      ASSERT_EQ(x.m_nHeight, y.m_nHeight) << i;
      EXPECT_TRUE(std::equal(x.m_pBuffer, x.m_pBuffer + x.m_nTotalPixel, y.m_pBuffer)) << "layer " << i;
    }
  }
  // The program on a photo, whose layer is duplicated from the cut-out menu, the new layer's
  // name taken as offered: the extraction then works on the copy above the photo, for which the
  // after-extraction dialog offers deleting the outside and moving the object to a layer.
  void OpenOnACopyOfThePhoto(const std::string& photo) {
    ASSERT_TRUE(StartOn(photo));
    ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
    Shot(m_strRun + "-edit-page");
    ASSERT_NO_FATAL_FAILURE(ChooseFromCutOutMenu(cmd::kDuplicateLayer));
    ASSERT_TRUE(WaitFor("layer name question", Sprite("CSStringDialog")));
    Key("Return");
    ASSERT_TRUE(WaitFor("the layer name question gone", [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      return l.Find("sprite", "CSStringDialog") ? nullptr : l.Find("sprite", "CSEditPage");
    }));
  }
  // The after-extraction choice, the save dialog's PNG tile with the name typed into the
  // toolkit's file chooser, and the program closed; its log then holds no failed computation.
  void SaveAndClose(int choice, const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(ChooseAndSave(choice, m_strRun, path));
    EXPECT_EQ(CloseProgram(), 0);
    SawLine("");
    const std::string failed = WideToUtf8(m_Strings.Str(L"algorithmerror"));
    for (const std::string& m : m_rgMessages) EXPECT_NE(m, failed);
  }
  void ChooseAndSave(int choice, const std::string& step, const std::string& path) {
    ASSERT_TRUE(WaitFor("after-extraction dialog", Sprite("CAfterMattingDlg"), 120s));
    Shot(step + "-after-extraction");
    ASSERT_TRUE(WaitFor("choice tile", Inside("CAfterMattingDlg", "item", "-", unsigned(choice))));
    ClickFound();
    ASSERT_TRUE(WaitFor(
        "the edit page again",
        [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
          return l.Find("sprite", "CAfterMattingDlg") ? nullptr : l.Find("sprite", "CSEditPage");
        },
        120s));
    Shot(step + "-result");
    ASSERT_TRUE(WaitFor("save button", Inside("CSEditView", "item", "-", kSavePanelItem)));
    ClickFound();
    ASSERT_TRUE(WaitFor("save dialog", Inside("CSaveDlg", "item", "-", CSaveDlg::kTilePNG)));
    Shot(step + "-save-dialog");
    ClickFound();
    ASSERT_TRUE(TypeIntoFileChooser(step, path));
    ASSERT_TRUE(Pump([&] { return fs::exists(path); }, 60s)) << "no file written at " << path;
    // The notice of where the file went, closed as a person would.
    ASSERT_TRUE(WaitFor("the saved notice", Sprite("CSMessageDlg")));
    Shot(step + "-saved", false);
    Key("Return");
    ASSERT_TRUE(WaitFor("the save dialog gone", [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      return l.Find("sprite", "CSaveDlg") ? nullptr : l.Find("sprite", "CSEditPage");
    }));
  }
  // The toolkit's chooser is a window of its own: the program's second visible one.
  bool TypeIntoFileChooser(const std::string& step, const std::string& path) {
    std::string chooser;
    Pump(
        [&] {
          const std::string listed = Capture("xdotool search --onlyvisible --class " + kWindowClass);
          std::istringstream in(listed);
          std::vector<std::string> windows;
          for (std::string w; in >> w;) windows.push_back(w);
          if (windows.size() < 2) return false;
          const std::string active = Capture("xdotool getactivewindow");
          for (const std::string& w : windows) {
            if (w + "\n" == active) chooser = w;
          }
          if (chooser.empty()) chooser = windows.back();
          return true;
        },
        60s);
    if (chooser.empty()) {
      ADD_FAILURE() << "no file chooser";
      return false;
    }
    Pause(1s);
    Shot(step + "-file-chooser", false);
    return RunTool("xdotool windowactivate --sync " + chooser + " key --clearmodifiers ctrl+a type --delay 15 '" +
                   path + "'") &&
           RunTool("xdotool key --clearmodifiers Return");
  }
  static std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }
  // The program's close button, its questions answered by the keyboard: Yes to ending the
  // program, No to saving the document again; its exit code.
  int CloseProgram() {
    if (!WaitFor("close button", Inside("CFrame", "sprite", "CSButton", CFrame::kCloseID))) return -1;
    // Only the questions the close asks are answered, not the notices before it.
    SawLine("");
    size_t answered = m_rgMessages.size();
    Click(LAYOUT::Centre(m_Found.rect));
    const auto end = std::chrono::steady_clock::now() + 60s * kSlowdown;
    while (m_pProgram->Running() && std::chrono::steady_clock::now() < end) {
      SawLine("");
      if (m_rgMessages.size() > answered) {
        const std::string question = m_rgMessages[answered++];
        Pause(500ms);
        Key(question == WideToUtf8(m_Strings.Str(L"closeProgram")) ? "y" : "n");
      }
      Pause(200ms);
    }
    return m_pProgram->WaitForExit(30s);
  }
  // The alpha of a PNG's pixels in the ring from r0 to r1 round a point.
  static ALPHA_COUNT CountAlpha(const CTarnholtImage8& image, double cx, double cy, double r0, double r1) {
    ALPHA_COUNT count;
    for (uint32_t y = 0; y < image.m_nHeight; ++y) {
      for (uint32_t x = 0; x < image.m_nWidth; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d < r0 || d >= r1) continue;
        const int a = image.GetPixel(x, y).a;
        ++count.nTotal;
        count.nOpaque += a >= 250;
        count.nClear += a <= 5;
        count.nBetween += a > 5 && a < 250;
      }
    }
    return count;
  }
  // A PNG whose colour type carries alpha, with the object opaque well inside, the backdrop
  // clear well outside and soft pixels at the edge between. A layer's PNG may be cut round the
  // object, so the object's middle is found in the picture: the middle of its opaque pixels.
  void CheckCutOut(const std::string& path, Size photo, double inside, double edge0, double edge1, double outside) {
    std::ifstream in(path, std::ios::binary);
    std::string head(26, '\0');
    in.read(head.data(), 26);
    ASSERT_EQ(head.substr(1, 3), "PNG");
    EXPECT_TRUE(head[25] == 4 || head[25] == 6) << "colour type " << int(head[25]) << ": no alpha";
    CTarnholtImage8 image;
    ASSERT_TRUE(image.LoadFile(Utf8ToWide(path).c_str()));
    ASSERT_LE(int(image.m_nWidth), photo.width);
    ASSERT_LE(int(image.m_nHeight), photo.height);
    double sumX = 0, sumY = 0, opaque = 0;
    for (uint32_t y = 0; y < image.m_nHeight; ++y) {
      for (uint32_t x = 0; x < image.m_nWidth; ++x) {
        if (image.GetPixel(x, y).a < 250) continue;
        sumX += x;
        sumY += y;
        ++opaque;
      }
    }
    ASSERT_GT(opaque, 0) << "nothing opaque";
    const double cx = sumX / opaque, cy = sumY / opaque;
    const ALPHA_COUNT core = CountAlpha(image, cx, cy, 0, inside);
    EXPECT_GE(core.nOpaque, core.nTotal * 95 / 100) << core.nOpaque << " of " << core.nTotal << " opaque inside";
    const ALPHA_COUNT away = CountAlpha(image, cx, cy, outside, 1e9);
    EXPECT_GT(away.nTotal, 1000) << "no backdrop left to look at";
    EXPECT_GE(away.nClear, away.nTotal * 95 / 100) << away.nClear << " of " << away.nTotal << " clear outside";
    const ALPHA_COUNT rim = CountAlpha(image, cx, cy, edge0, edge1);
    EXPECT_GT(rim.nBetween, 100) << "no soft edge";
  }
  // The edit view's save button.
  static constexpr unsigned int kSavePanelItem = 11;

  CWindowManager m_Wm;
  CStringTab m_Strings;
  std::unique_ptr<CProgramProcess> m_pProgram;
  std::unique_ptr<CLogTail> m_pTail;
  std::string m_program, m_log, m_out, m_shots;
  std::vector<std::string> m_rgLines, m_rgMessages;
  std::string m_strRun;  // the run's name, the first part of its pictures' names
  LAYOUT m_Layout;
  LAYOUT_ENTRY m_Found;
  std::wstring m_strCrashedHistory;  // the history of the run killed last
};

TEST_F(MainRoadEndToEndTest, ADropStrokeRoundTheBallCutsItOutOfTheSamplePhoto) {
  m_strRun = "keepdrop";
  ASSERT_NO_FATAL_FAILURE(OpenOnACopyOfThePhoto(m_program + "/samples/sample.jpg"));
  ASSERT_NO_FATAL_FAILURE(ChooseFromCutOutMenu(cmd::kKeepDrop));
  ASSERT_TRUE(WaitFor("keep/drop page", Picture("CMaskView")));
  const LAYOUT_ENTRY picture = m_Found;
  // As it first shows: the keep outline tool chosen, its hint in the status line.
  Shot("keepdrop-page");

  // The drop stroke alone grows into the keep and the drop areas by the photo's regions (the
  // keep stroke is offered only once they exist).
  ASSERT_TRUE(WaitFor("drop stroke tool", Inside("CInOutParamPage", "item", "-", CInOutParamPage::kStrokeOutID, true)));
  ASSERT_NO_FATAL_FAILURE(ClickFound());
  // Once round the ball, then to and fro over the table, whose grain makes many regions: beside
  // the ball where it stands on the table, across the whole width below it.
  std::vector<std::pair<double, double>> drop;
  for (int i = 0; i <= 36; ++i) {
    const double a = i * M_PI / 18;
    drop.emplace_back(kBallX + 215 * std::cos(a), kBallY + 215 * std::sin(a));
  }
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{940, 445},
                                                                   {660, 445},
                                                                   {660, 475},
                                                                   {940, 475},
                                                                   {940, 520},
                                                                   {20, 520},
                                                                   {20, 545},
                                                                   {940, 545},
                                                                   {940, 570},
                                                                   {20, 570},
                                                                   {20, 595},
                                                                   {940, 595},
                                                                   {940, 620},
                                                                   {20, 620},
                                                                   {20, 475},
                                                                   {200, 475},
                                                                   {200, 445},
                                                                   {20, 445}}) {
    // In steps, so that the drag moves as a hand does.
    const auto [fromX, fromY] = drop.back();
    for (int step = 1; step <= 8; ++step)
      drop.emplace_back(fromX + (x - fromX) * step / 8, fromY + (y - fromY) * step / 8);
  }
  ASSERT_NO_FATAL_FAILURE(Stroke(picture, drop));
  Shot("keepdrop-strokes");

  ASSERT_TRUE(
      WaitFor("matte button", Inside("CInOutParamPage", "sprite", "CSButton", CInOutParamPage::kCreateID, true)));
  ASSERT_NO_FATAL_FAILURE(ClickFound());
  // Done when the page's apply button is usable, the matte button again too.
  ASSERT_TRUE(WaitFor(
      "finished matte",
      [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
        const LAYOUT_ENTRY* create =
            Inside("CInOutParamPage", "sprite", "CSButton", CInOutParamPage::kCreateID, true)(l);
        return create ? ApplyButton("CInOutMaskPage")(l) : nullptr;
      },
      180s));
  Shot("keepdrop-matte");
  ASSERT_NO_FATAL_FAILURE(ClickFound());

  const std::string saved = m_out + "/ball.png";
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(CAfterMattingDlg::kSeparate, saved));
  CheckCutOut(saved, Size(960, 640), 80, kBallCore, kBallFur, kBallFur + 40);
}

TEST_F(MainRoadEndToEndTest, APickOnTheBlueBackdropKeysTheDiscOut) {
  // A blue-screen photo: a shaded orange disc with a soft rim and some grain on a blue backdrop
  // that darkens a little downwards.
  const std::string photo = m_root + "/bluescreen.png";
  {
    CTarnholtImage8 image;
    ASSERT_TRUE(image.Create(kBlueWidth, kBlueHeight));
    for (int y = 0; y < kBlueHeight; ++y) {
      for (int x = 0; x < kBlueWidth; ++x) {
        const double d = std::hypot(x - kDiscX, y - kDiscY);
        const double k = std::clamp((kDiscRadius + 1.5 - d) / 3.0, 0.0, 1.0);
        const int grain = ((x * 7 + y * 13) % 9) - 4;
        // Lit from the top left.
        const double light =
            0.55 + 0.45 * std::clamp(1 - std::hypot(x - kDiscX + 50, y - kDiscY + 50) / (1.4 * kDiscRadius), 0.0, 1.0);
        const auto mix = [&](int object, int backdrop) {
          return uint8_t(std::clamp(std::lround(k * object * light + (1 - k) * backdrop) + grain, 0L, 255L));
        };
        image.PutPixel(uint32_t(x), uint32_t(y),
                       CPixel8(mix(240, 25), mix(150, 60 - y / 60), mix(60, 212 - y / 40), 255));
      }
    }
    ASSERT_TRUE(image.SaveToFile(Utf8ToWide(photo).c_str(), false));
  }
  m_strRun = "chromakey";
  ASSERT_NO_FATAL_FAILURE(OpenOnACopyOfThePhoto(photo));
  ASSERT_NO_FATAL_FAILURE(ChooseFromCutOutMenu(cmd::kChromaKey));
  ASSERT_TRUE(WaitFor("chroma-key page", Picture("CMaskView")));
  const LAYOUT_ENTRY picture = m_Found;
  // The page opens with the picker: the first click on the backdrop keys it.
  ASSERT_NO_FATAL_FAILURE(Click(LAYOUT::PicturePoint(picture, 100, 80)));
  ASSERT_TRUE(WaitFor("keyed backdrop", ApplyButton("CBlueMaskPage"), 120s));
  Shot("chromakey-matte");
  ASSERT_NO_FATAL_FAILURE(ClickFound());

  const std::string saved = m_out + "/disc.png";
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(CAfterMattingDlg::kDeleteOutside, saved));
  CheckCutOut(saved, Size(kBlueWidth, kBlueHeight), kDiscRadius - 20, kDiscRadius - 3, kDiscRadius + 3,
              kDiscRadius + 20);
}

// The rows of the column's menus beyond the first ones: the column's button, the submenu they
// are in (0 none, 1 restore, 2 effects: the enhancement menu's two rows without a command, in
// order), the command and the dialog class it opens (null: it records its step or hosts its
// tool).
struct MENU_WALK {
  unsigned int nButton;
  int nSubmenu;
  unsigned int nCommand;
  const char* szDialog;
};
constexpr MENU_WALK kNewRows[] = {
    {CSAdjustPage::kTransformButton, 0, cmd::kLensDistortion, "CBarrelDistortDlg"},
    {CSAdjustPage::kTransformButton, 0, cmd::kContentAwareResize, "CContentResizeDlg"},
    {CSAdjustPage::kExposureButton, 0, cmd::kVisualTone, "CVisualDlg"},
    {CSAdjustPage::kExposureButton, 0, cmd::kSpotMetering, "CSpotMeteringDlg"},
    {CSAdjustPage::kExposureButton, 0, cmd::kBrightnessContrast, "CBrightnessContrastDlg"},
    {CSAdjustPage::kExposureButton, 0, cmd::kCurve, "CCurveDlg"},
    {CSAdjustPage::kExposureButton, 0, cmd::kEnhanceDynamic, "CEnhanceDynamicDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kVisualColor, "CVisualDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kWhiteBalance, "CWBDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kHSBCurve, "CHSBCurveDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kColorEnhance, "CColorEnhanceDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kColorMixer, "CColorMixerDlg"},
    {CSAdjustPage::kColorButton, 0, cmd::kToneMaker, "CToneMakerDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kNoiseReduction, "CNRDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kSkinClean, "CSkinCleanDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kRedEye, nullptr},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kDefog, "CDefogDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kPurpleFringe, "CPurpleFringeDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kDescreen, "CDescreenDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kAntiShake, "CAntiShakeBlurDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kDeblur, nullptr},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kSharpen, "CSharpenDlg"},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kSharpenTexture, nullptr},
    {CSAdjustPage::kEnhancementButton, 1, cmd::kEdgeShrink, nullptr},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kAdvBlur, "CAdvBlurDlg"},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kQuickBlur, nullptr},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kDiffuse, "CDiffuseDlg"},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kStarlight, "CStarlightDlg"},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kGradient, "CGradientDlg"},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kAddNoise, "CAddNoiseDialog"},
    {CSAdjustPage::kEnhancementButton, 2, cmd::kSketch, "CSketchDlg"},
};

// The red-eye tool's id, its tool cell's too.
constexpr unsigned int kRedEyeTool = 9;

class MenuRowsTest : public MainRoadEndToEndTest {
 protected:
  // The menu's picture for the documentation, when VELMORA_MENU_DOCS names a folder.
  void DocsShot(const std::string& name) {
    Shot(name, false);
    if (const char* docs = std::getenv("VELMORA_MENU_DOCS")) {
      std::error_code ignored;
      fs::copy_file(m_shots + "/" + name + ".png", std::string(docs) + "/" + name + ".png",
                    fs::copy_options::overwrite_existing, ignored);
    }
  }
  // The n-th row without a command (1 the first) of the column's menu.
  static Finder SubmenuRow(int n) {
    return [=](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      const int menu = l.IndexOf(l.Find("sprite", "CSMenu"));
      if (menu < 0) return nullptr;
      int seen = 0;
      for (const LAYOUT_ENTRY& e : l.rgEntries) {
        if (e.strKind == "menuitem" && e.nID == 0 && e.nParent == menu && ++seen == n) return &e;
      }
      return nullptr;
    };
  }
  // A log line that starts so, written since the mark.
  std::optional<std::string> LineSince(size_t mark, const std::string& start) {
    SawLine("");
    for (size_t i = mark; i < m_rgLines.size(); ++i) {
      if (m_rgLines[i].rfind(start, 0) == 0) return m_rgLines[i];
    }
    return std::nullopt;
  }
  void OpenRow(const MENU_WALK& row) {
    ASSERT_TRUE(WaitFor("column button " + std::to_string(row.nButton),
                        Inside("CSAdjustPage", "item", "-", row.nButton)));
    ClickFound();
    if (row.nSubmenu) {
      ASSERT_TRUE(WaitFor("submenu row " + std::to_string(row.nSubmenu), SubmenuRow(row.nSubmenu)));
      ClickFound();
    }
    ASSERT_TRUE(WaitFor("menu row " + std::to_string(row.nCommand), [=](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      const LAYOUT_ENTRY* e = l.Find("menuitem", "-", row.nCommand);
      return e && e->bEnabled ? e : nullptr;
    }));
  }
};

TEST_F(MenuRowsTest, EveryRowBeyondTheFirstOnesOpensItsDialogOrRunsItsFilter) {
  ASSERT_TRUE(StartOn(m_program + "/samples/sample.jpg"));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  unsigned int shown = 0;
  for (const MENU_WALK& row : kNewRows) {
    SCOPED_TRACE(row.nCommand);
    ASSERT_NO_FATAL_FAILURE(OpenRow(row));
    // Each menu's picture once, open at its first new row.
    if (row.nButton != shown) {
      shown = row.nButton;
      const char* names[] = {"", "menu-transform", "menu-tone", "menu-colour", "menu-enhance-restore"};
      DocsShot(names[row.nButton]);
    } else if (row.nCommand == cmd::kAdvBlur) {
      DocsShot("menu-enhance-effects");
    }
    SawLine("");
    const size_t mark = m_rgLines.size();
    ClickFound();
    std::optional<std::string> done;
    ASSERT_TRUE(Pump(
        [&] {
          for (const std::string start : {std::string("Dialog "), "Command " + std::to_string(row.nCommand) + ": step ",
                                          std::string("Tool ")}) {
            if (!done) done = LineSince(mark, start);
          }
          return done.has_value() || !m_pProgram->Running();
        },
        120s) && done)
        << "nothing came of the row";
    // The row's own dialog, or none for a filter or the tool.
    const std::string dialog = done->rfind("Dialog ", 0) == 0 ? done->substr(7) : "";
    ASSERT_EQ(dialog, row.szDialog ? row.szDialog : "") << *done;
    if (!dialog.empty()) {
      // The dialog is on the screen, and Escape closes it unchanged.
      ASSERT_TRUE(WaitFor(dialog, Sprite(dialog)));
      Key("Escape");
      ASSERT_TRUE(WaitFor(dialog + " gone", [=](const LAYOUT& l) -> const LAYOUT_ENTRY* {
        return l.Find("sprite", dialog) ? nullptr : l.Find("sprite", "CSEditPage");
      }));
    } else if (done->rfind("Tool ", 0) == 0) {
      EXPECT_EQ(*done, "Tool " + std::to_string(kRedEyeTool));
      // The red-eye cell beside repair, checked now.
      ASSERT_TRUE(WaitFor("red-eye cell", Inside("CSToolPage", "item", "-", kRedEyeTool)));
      DocsShot("tool-page-red-eye");
      Key("Escape");
    }
  }
  EXPECT_EQ(CloseProgram(), 0);
}

// The close question answered with a click on its Yes button, the box standing over the album's
// photo list: the program ends without waiting for the pointer to move.
TEST_F(MainRoadEndToEndTest, ClosingFromTheAlbumEndsAtOnceWithThePointerOverThePhotoList) {
  ASSERT_TRUE(StartOn(m_program + "/samples/sample.jpg"));
  // The album's tab is the strip's first.
  ASSERT_TRUE(WaitFor("album tab", Inside("CSMainTabFrame", "tab", "-", 0)));
  ASSERT_NO_FATAL_FAILURE(ClickFound());
  ASSERT_TRUE(WaitFor("photo list", Sprite("CSAlbumPhotoList")));
  const Rect list = m_Found.rect;
  ASSERT_TRUE(WaitFor("close button", Inside("CFrame", "sprite", "CSButton", CFrame::kCloseID)));
  ASSERT_NO_FATAL_FAILURE(ClickFound());
  ASSERT_TRUE(WaitFor("close question", Inside("CSMessageDlg", "sprite", "CSButton", CDialogSprite::kIdYes)));
  const Point yes = LAYOUT::Centre(m_Found.rect);
  ASSERT_TRUE(list.Contains(yes)) << "the question's Yes lies beside the photo list";
  // The layout lists the box from its first frame; a click during its fade-in reaches no button.
  // Once the screen has stopped changing, the box is up.
  CScreenSettle settle;
  CTarnholtImage8 screen;
  ASSERT_TRUE(Pump([&] { return settle.Grab("", m_shots + "/close-question.png", &screen); }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + m_Layout.Screen(yes) + " click 1"));
  EXPECT_EQ(m_pProgram->WaitForExit(kPromptExit), 0);
}
}  // namespace

// A crash as the user meets it: the program killed (SIGKILL) right after a rotation, and again
// right after an undo, comes back at the next start with the document it showed, pixel for
// pixel, at its current step.
TEST_F(MainRoadEndToEndTest, AProgramKilledAfterAnEditOrAnUndoComesBackExactly) {
  InitImageCore();
  const std::string photo = m_program + "/samples/sample.jpg";
  CBVDoc original;
  ASSERT_TRUE(original.LoadFromFlatFile(Utf8ToWide(photo).c_str()));
  CBVDoc rotated;
  ASSERT_TRUE(rotated.DuplicateFrom(&original));
  ASSERT_TRUE(CSimpleTransform().RotateRight(&rotated));

  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kTransformButton, cmd::kRotateRight));
  CBVDoc killed, recovered;
  ASSERT_NO_FATAL_FAILURE(KillListedAt(L"hisRR", &killed));
  ExpectSamePixels(killed, rotated);
  ASSERT_NO_FATAL_FAILURE(RecoverAndKill(photo, &recovered));
  ExpectSamePixels(recovered, rotated);

  // Rotated and undone: the photo as it was opened, not the step that was undone.
  NewRun();
  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kTransformButton, cmd::kRotateRight));
  ASSERT_TRUE(Pump([&] { return ListedAt(L"hisRR").has_value(); }, 300s));
  Key("ctrl+z");
  CBVDoc undone, recoveredUndone;
  ASSERT_NO_FATAL_FAILURE(KillListedAt(L"hisopen", &undone));
  ExpectSamePixels(undone, original);
  ASSERT_NO_FATAL_FAILURE(RecoverAndKill(photo, &recoveredUndone));
  ExpectSamePixels(recoveredUndone, original);
}

// A 24 MP photo rotated and killed; the next start killed again while it rebuilds the photo
// after the Yes: the start after that still offers the rotation, and brings it back exactly.
TEST_F(MainRoadEndToEndTest, AProgramKilledWhileItRebuildsTheRecoveredPhotoOffersItAgain) {
  InitImageCore();
  const std::string photo = m_out + "/large24.jpg";
  ASSERT_TRUE(RunTool("convert -size 6000x4000 gradient:orange-navy -quality 92 " + photo));
  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kTransformButton, cmd::kRotateRight));
  CBVDoc rotated, recovered;
  ASSERT_NO_FATAL_FAILURE(KillListedAt(L"hisRR", &rotated));
  // The moment the listing is set aside the rebuild has begun. Told by the file system's event,
  // not by looking: on a busy machine the whole rebuild can be over, and the aside listing gone
  // again, before the test looks the first time.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, TempFolder().c_str(), IN_MOVED_TO | IN_CREATE), 0);
  ASSERT_NO_FATAL_FAILURE(StartAndRecover(photo));
  const auto setAside = [watch] {
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = read(watch, events, sizeof events);
      if (n <= 0) return false;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len && std::string(event->name) == kStatusAsideName) return true;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  bool aside = false;
  while (!(aside = setAside()) && m_pProgram->Running() && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {watch, POLLIN, 0};
    poll(&ready, 1, 100);
  }
  close(watch);
  ASSERT_TRUE(aside) << "the listing was never set aside";
  ASSERT_EQ(kill(m_pProgram->m_nPid, SIGKILL), 0);
  ASSERT_TRUE(Pump([&] { return !m_pProgram->Running(); }, 30s));
  ASSERT_NO_FATAL_FAILURE(RecoverAndKill(photo, &recovered));
  ExpectSamePixels(recovered, rotated);
}

// A long brush session, as brush strokes pass 256 steps quickly: 300 strokes on a 12 MP photo,
// the program killed right after the last, comes back with every stroke, pixel for pixel.
TEST_F(MainRoadEndToEndTest, AProgramKilledAfter300BrushStrokesComesBackExactly) {
  InitImageCore();
  const std::string photo = m_out + "/large.jpg";
  ASSERT_TRUE(RunTool("convert -size 4000x3000 gradient:orange-navy -quality 92 " + photo));
  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  const LAYOUT_ENTRY picture = m_Found;
  ASSERT_TRUE(WaitFor("brush cell", Inside("CSToolPage", "item", "-", 16, true)));
  ClickFound();
  constexpr int kStrokes = 300;
  for (int i = 0; i < kStrokes; ++i) {
    // In photo pixels, row by row over the photo.
    const double x = 400 + 160.0 * (i % 20), y = 300 + 160.0 * (i / 20);
    // The next stroke starts once this one is a listed step, not after a fixed pause.
    ASSERT_NO_FATAL_FAILURE(Stroke(picture, {{x, y}, {x + 80, y + 40}, {x + 120, y + 120}},
                                   [&] { return ListedAt(L"hisFreePaint", size_t(i) + 2).has_value(); }));
  }
  CBVDoc killed, recovered, opened;
  ASSERT_NO_FATAL_FAILURE(KillListedAt(L"hisFreePaint", &killed, kStrokes + 1));
  ASSERT_TRUE(opened.LoadFromFlatFile(Utf8ToWide(photo).c_str()));
  ASSERT_EQ(killed.m_sizeCavas, opened.m_sizeCavas);
  const CTarnholtImage16 &painted = killed.m_rgpLayers[0]->m_Bmp, &plain = opened.m_rgpLayers[0]->m_Bmp;
  EXPECT_FALSE(std::equal(painted.m_pBuffer, painted.m_pBuffer + painted.m_nTotalPixel, plain.m_pBuffer));
  ASSERT_NO_FATAL_FAILURE(RecoverAndKill(photo, &recovered));
  ExpectSamePixels(recovered, killed);
}

// A photo rotated, then closed from the page's own menu and not saved: a crash afterwards
// leaves nothing to offer, since the recovery list went with the last page.
TEST_F(MainRoadEndToEndTest, APhotoClosedFromTheMenuIsNotOfferedAfterACrash) {
  const std::string photo = m_program + "/samples/sample.jpg";
  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kTransformButton, cmd::kRotateRight));
  ASSERT_TRUE(Pump([&] { return ListedAt(L"hisRR").has_value(); }, 300s));
  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kMainMenuButton, cmd::kClosePage));
  ASSERT_TRUE(WaitFor("save question", Inside("CSMessageDlg", "sprite", "CSButton", CDialogSprite::kIdNo)));
  ClickFound();
  ASSERT_TRUE(WaitFor("the album again", [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
    return l.Find("sprite", "CSEditPage") ? nullptr : l.Find("sprite", "CSAlbumPage");
  }));
  ASSERT_TRUE(Pump([&] { return !fs::exists(TempFolder() + "/" + kStatusFileName); }, 30s))
      << "the closed photo is still listed for recovery";
  ASSERT_EQ(kill(m_pProgram->m_nPid, SIGKILL), 0);
  ASSERT_TRUE(Pump([&] { return !m_pProgram->Running(); }, 30s));

  NewRun();
  ASSERT_TRUE(StartOn(photo));
  SawLine("");
  const std::string question = WideToUtf8(m_Strings.Str(L"crashfound"));
  EXPECT_EQ(std::find(m_rgMessages.begin(), m_rgMessages.end(), question), m_rgMessages.end());
}

// A cut-out saved as PNG comes back in as a photo with transparency: saved back at its opened
// step, or undone back to it, its file stays as it is and the program says so; rotated and
// saved back, the file keeps its transparency, turned with the picture.
TEST_F(MainRoadEndToEndTest, ACutOutSavedBackKeepsItsTransparencyAndAnUnchangedOneIsNotWritten) {
  const std::string photo = m_out + "/cut-out.png";
  {
    // Its left half clear, its right half opaque.
    CTarnholtImage8 image;
    ASSERT_TRUE(image.Create(400, 300));
    for (uint32_t y = 0; y < image.m_nHeight; ++y) {
      for (uint32_t x = 0; x < image.m_nWidth; ++x)
        *image.GetBuffer(x, y) = CPixel8(uint8_t(x / 2), uint8_t(y), 160, x < 200 ? 0 : 255);
    }
    ASSERT_TRUE(image.SaveToFile(Utf8ToWide(photo).c_str(), true));
  }
  auto fileBytes = [&] {
    std::ifstream in(photo, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<char> opened = fileBytes();
  // The save dialog's save back tile, then the box it shows, whose text is key's.
  auto saveBackSays = [&](const wchar_t* key) {
    SawLine("");
    const size_t before = m_rgMessages.size();
    ASSERT_TRUE(WaitFor("save button", Inside("CSEditView", "item", "-", kSavePanelItem)));
    ClickFound();
    ASSERT_TRUE(WaitFor("save back tile", Inside("CSaveDlg", "item", "-", CSaveDlg::kTileSaveBack, true)));
    ClickFound();
    const std::string said = WideToUtf8(m_Strings.Str(key));
    ASSERT_TRUE(Pump(
        [&] {
          SawLine("");
          return std::find(m_rgMessages.begin() + long(before), m_rgMessages.end(), said) != m_rgMessages.end() ||
                 !m_pProgram->Running();
        },
        60s))
        << "no box saying " << said << "; the last box: " << (m_rgMessages.empty() ? "" : m_rgMessages.back());
    ASSERT_TRUE(WaitFor("the box", Sprite("CSMessageDlg")));
  };
  auto saveDialogGone = [&] {
    ASSERT_TRUE(WaitFor("the save dialog gone", [](const LAYOUT& l) -> const LAYOUT_ENTRY* {
      return l.Find("sprite", "CSaveDlg") || l.Find("sprite", "CSMessageDlg") ? nullptr : l.Find("sprite", "CSEditPage");
    }));
  };

  ASSERT_TRUE(StartOn(photo));
  ASSERT_TRUE(WaitFor("edit view", Picture("CSEditView")));
  ASSERT_NO_FATAL_FAILURE(saveBackSays(L"SaveBackUnchanged"));
  Key("Return");
  ASSERT_NO_FATAL_FAILURE(saveDialogGone());
  EXPECT_EQ(fileBytes(), opened);

  ASSERT_NO_FATAL_FAILURE(ChooseFromColumnMenu(CSAdjustPage::kTransformButton, cmd::kRotateRight));
  ASSERT_TRUE(Pump([&] { return ListedAt(L"hisRR").has_value(); }, 300s));
  Key("ctrl+z");
  ASSERT_TRUE(Pump([&] { return ListedAt(L"hisopen").has_value(); }, 60s));
  ASSERT_NO_FATAL_FAILURE(saveBackSays(L"SaveBackUnchanged"));
  Key("Return");
  ASSERT_NO_FATAL_FAILURE(saveDialogGone());
  EXPECT_EQ(fileBytes(), opened);

  Key("ctrl+y");
  ASSERT_TRUE(Pump([&] { return ListedAt(L"hisRR").has_value(); }, 60s));
  ASSERT_NO_FATAL_FAILURE(saveBackSays(L"Askoverwriteorg"));
  Shot("cut-out-save-back-question", false);
  Key("y");
  ASSERT_TRUE(WaitFor("the saved notice", Inside("CSMessageDlg", "sprite", "CSButton", CDialogSprite::kIdOK)));
  Key("Return");
  ASSERT_NO_FATAL_FAILURE(saveDialogGone());

  // Turned right: the clear half is now the top one.
  std::ifstream in(photo, std::ios::binary);
  std::string head(26, '\0');
  in.read(head.data(), 26);
  EXPECT_EQ(head[25], 6) << "colour type " << int(head[25]) << ": no alpha";
  CTarnholtImage8 saved;
  ASSERT_TRUE(saved.LoadFile(Utf8ToWide(photo).c_str()));
  ASSERT_EQ(saved.m_nWidth, 300u);
  ASSERT_EQ(saved.m_nHeight, 400u);
  int clear = 0, opaque = 0;
  for (uint32_t y = 0; y < saved.m_nHeight; ++y) {
    for (uint32_t x = 0; x < saved.m_nWidth; ++x) {
      const int a = saved.GetPixel(x, y).a;
      (y < 200 ? clear : opaque) += y < 200 ? a == 0 : a == 255;
    }
  }
  EXPECT_EQ(clear, 300 * 200);
  EXPECT_EQ(opaque, 300 * 200);
  EXPECT_EQ(CloseProgram(), 0);
}
