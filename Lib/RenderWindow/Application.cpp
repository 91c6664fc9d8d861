#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "ColorSpace.h"
#include "CursorXpm.h"
#include "DialogBaseLayer.h"
#include "Folders.h"
#include "Frame.h"
#include "HelpLoaderThread.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SFocusIndicate.h"
#include "SProgress.h"
#include "STip.h"
#include "WideString.h"

CTarnholtApplication g_App;
std::atomic<bool> g_bAnimation{false};

namespace {
// The dark skin's palette, as tools/skin draws the skin for it: the text (grey 0) keeps its
// contrast over the accent and over the dialog title band, lifted towards grey 4.
constexpr CPixel8 kGreys[6] = {
    {235, 235, 235, 255}, {192, 192, 192, 255}, {172, 172, 172, 255},
    {64, 64, 64, 255},    {170, 170, 170, 255}, {0, 0, 0, 255},
};
constexpr CPixel8 kDefaultAccent(20, 100, 180, 255);

// The decimal reading of a value text: white space, a sign, digits; nothing readable is 0.
int ReadNumber(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(wint_t(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) v = v * 10 + int(text[i] - L'0');
  return negative ? -v : v;
}
}  // namespace

bool CTarnholtSkin::Init(const wchar_t* appPath, const wchar_t* skinName) {
  const std::wstring app = appPath ? appPath : L"";
  if (!CopyPath(m_szBasicPath, app + L"basic/") || !CopyPath(m_szSkinPath, app + L"skin/")) return false;
  for (int i = 0; i < 6; ++i) m_Palette[i] = kGreys[i];
  if (m_Palette[kAccent].a == 0) m_Palette[kAccent] = kDefaultAccent;

  const std::wstring name = skinName ? skinName : L"";
  // The name comes from the settings and becomes part of a path: it must stay beside the program.
  if (name.empty() || name.find(L'/') != std::wstring::npos) return true;
  wchar_t palette[512], basic[512], skin[512];
  if (!CopyPath(palette, app + L"basic." + name + L"/config.txt") || !CopyPath(basic, app + L"basic." + name + L"/") ||
      !CopyPath(skin, app + L"skin." + name + L"/") || !ReadConfigFile(palette)) {
    return true;
  }
  std::wmemcpy(m_szBasicPath, basic, 512);
  std::wmemcpy(m_szSkinPath, skin, 512);
  return true;
}

bool CTarnholtSkin::ReadConfigFile(const wchar_t* path) {
  std::wstring text;
  if (!path || !ReadTextFile(path, &text)) return false;
  if (text.size() > 4095) text.resize(4095);
  int values[9];
  size_t pos = 0;
  for (int k = 0; k < 9; ++k) {
    while (pos < text.size() && text[pos] == L',') ++pos;
    std::wstring value;
    while (pos < text.size() && text[pos] != L',' && value.size() < 10) value += text[pos++];
    // Blanks and line breaks count: "250\r\n" is five characters and spoils the file.
    if (value.size() >= 5) return false;
    if (pos >= text.size() && k < 8) return false;
    values[k] = ReadNumber(value) & 0xFF;
  }
  for (int i = 0; i < 6; ++i) {
    const uint8_t v = uint8_t(values[i]);
    m_Palette[i] = CPixel8(v, v, v, 255);
  }
  if (values[5] != 0) m_Palette[kAccent] = CPixel8(uint8_t(values[6]), uint8_t(values[7]), uint8_t(values[8]), 255);
  return true;
}

bool CTarnholtResource::Create() {
  m_curHandMove = g_pMainWindow ? g_pMainWindow->MakeCursor(g_xpmHandMove) : CTarnholtCursor();
  return m_curHandMove.IsOk();
}

bool CTarnholtApplication::Init(const wchar_t* skinName, const wchar_t* programFolder) {
  // The colour tables, before any widget converts a colour (hue bars, 16-bit views).
  InitImageCore();
  m_bLog = false;
  std::wstring folder = programFolder ? programFolder : Utf8ToWide(ResourceFolder(ProgramFolder()));
  if (folder.empty()) return false;
  if (folder.back() != L'/') folder += L'/';
  if (!CopyPath(m_szAppPath, folder)) return false;
  if (!m_Skin.Init(m_szAppPath, skinName)) return false;
  if (!InitString()) return false;
  if (m_StringTab.HaveString(L"logpath")) {
    m_bLog = true;
    // Every run starts a new log.
    std::remove(WideToUtf8(Str(L"logpath")).c_str());
  }
  if (!m_ImageRes.LoadResource()) return false;
  WriteLog(L"Image resource loaded.");
  if (!m_Cursors.Create()) return false;
  WriteLog(L"Resource loaded.");
  return true;
}

bool CTarnholtApplication::InitString() {
  m_StringTab.Clear();
  const wxString own = m_ImageRes.GetResourcePath(L"resource.txt");
  if (!m_StringTab.LoadResFile(own)) return false;
  // A skin's table may lag behind the default one: the keys it lacks read the default texts.
  const wxString fallback = wxString(m_szAppPath) + L"basic/resource.txt";
  if (own != fallback) {
    CStringTab defaults;
    if (defaults.LoadResFile(fallback)) {
      defaults.Sort();
      m_StringTab.Sort();
      m_StringTab.AddMissingFrom(defaults);
    }
  }
  m_StringTab.AddString(L"errmem", L"Not enough memory.");
  m_StringTab.AddString(L"errinit", L"Can not init application.");
  m_StringTab.Sort();
  return true;
}

void CTarnholtApplication::WriteLog(const wxString& text) {
  if (!m_bLog) return;
  const std::string path = WideToUtf8(Str(L"logpath"));
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%08lld ", ms);
  const std::string line = stamp + WideToUtf8(text.wc_str()) + "\r\n";
  if (::lseek(fd, 0, SEEK_END) >= 0) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;  // a log line that cannot be written is dropped
  }
  ::close(fd);
}

void InstallApplicationHooks() {
  CRenderWindowHooks& hooks = RenderWindowHooks();
  hooks.InitApp = [](const wchar_t* skin) { return g_App.Init(skin); };
  hooks.WriteLog = [](const wchar_t* line) { g_App.WriteLog(line); };
  // Asked for "errinit" also when the table did not load: no assertion for a missing key.
  hooks.GetString = [](const wchar_t* key) {
    const CStringTab& tab = g_App.m_StringTab;
    return std::wstring(tab.HaveString(key) ? Str(key) : L"");
  };
  hooks.MakeProgress = []() -> CSprite* { return new (std::nothrow) CSProgress; };
  hooks.MakeTip = []() -> CSprite* { return new (std::nothrow) CSTip; };
  hooks.MakeLoader = [](int index) -> wxThread* { return new (std::nothrow) CHelpLoaderThread(index); };
  hooks.MakeFrame = []() -> CMessageSprite* { return new (std::nothrow) CFrame; };
  hooks.MakeFocusIndicate = []() -> CSprite* { return new (std::nothrow) CSFocusIndicate; };
  hooks.MakeDialogBaseLayer = []() -> CSprite* { return new (std::nothrow) CDialogBaseLayer; };
}
