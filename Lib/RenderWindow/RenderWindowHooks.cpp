/*
 * Free functions forward each request to a callable in one shared table and settle what the caller
 * gets when that callable is empty, fails or returns nothing. Each call looks its hook up afresh,
 * so one installed later takes effect from the next call. Null titles, hints and skin names become
 * empty strings on the way, and choosers report success only with a usable result.
 */
#include "RenderWindowHooks.h"

#include <cwchar>

// Built on the first call, so a static initialiser elsewhere can already install a hook.
CRenderWindowHooks& RenderWindowHooks() {
  static CRenderWindowHooks hooks;
  return hooks;
}

bool HookInitApp(const wchar_t* skin) {
  const auto& hook = RenderWindowHooks().InitApp;
  return !hook || hook(skin ? skin : L"");
}

void HookWriteLog(const wchar_t* line) {
  if (const auto& hook = RenderWindowHooks().WriteLog) hook(line);
}

std::wstring HookGetString(const wchar_t* key) {
  if (const auto& hook = RenderWindowHooks().GetString) {
    std::wstring text = hook(key);
    // An empty answer counts as a missing key and falls through to the built-in texts.
    if (!text.empty()) return text;
  }
  // The two texts the services add to every string table, also when the table did not load,
  // so that a failed start can still say so.
  if (std::wcscmp(key, L"errinit") == 0) return L"Can not init application.";
  if (std::wcscmp(key, L"errmem") == 0) return L"Not enough memory.";
  return std::wstring();
}

namespace {
bool AskString(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at, bool fileName) {
  const auto& hook = RenderWindowHooks().GetStringFromUser;
  // A null buffer or negative maxLen reads as a cancel, without the hook being called; 0 passes
  // through.
  return hook && buffer && maxLen >= 0 && hook(buffer, maxLen, title ? title : L"", hint ? hint : L"", at, fileName);
}
}  // namespace

bool GetStringFromUser(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at) {
  return AskString(buffer, maxLen, title, hint, at, false);
}

bool GetFileNameStringFromUser(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at) {
  return AskString(buffer, maxLen, title, hint, at, true);
}

int TarnholtMessageBox(const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool showCheck) {
  // Every message shown is logged too, so that a run can be read back afterwards.
  HookWriteLog((L"Message box: " + text).c_str());
  if (const auto& hook = RenderWindowHooks().MessageBox) return hook(text, icon, buttons, showCheck);
  return 0;
}

void ShowOkBox(const std::wstring& text, MessageIcon icon) { TarnholtMessageBox(text, icon, MessageButtons::Ok); }

bool ChooseFileFromUser(const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
  paths.clear();
  const auto& hook = RenderWindowHooks().ChooseFile;
  if (hook && hook(request, paths) && !paths.empty()) return true;
  // Drops whatever a cancelled chooser left behind.
  paths.clear();
  return false;
}

bool ChooseFolderFromUser(const std::wstring& title, const std::wstring& start, std::wstring& folder) {
  const auto& hook = RenderWindowHooks().ChooseFolder;
  // The hook fills a local, so folder changes only on success and may be the same string as start.
  std::wstring chosen;
  if (!hook || !hook(title, start, chosen) || chosen.empty()) return false;
  folder = chosen;
  return true;
}

bool ChooseColourFromUser(CPixel8& colour) {
  const auto& hook = RenderWindowHooks().ChooseColour;
  // The hook edits a copy, so a cancel cannot leave a half-changed colour.
  CPixel8 chosen = colour;
  if (!hook || !hook(chosen)) return false;
  // The chooser has no alpha: the caller's stays.
  colour = CPixel8(chosen.r, chosen.g, chosen.b, colour.a);
  return true;
}

bool OpenInBrowser(const std::wstring& address) {
  if (const auto& hook = RenderWindowHooks().OpenBrowser) return hook(address);
  HookWriteLog(address.c_str());
  return false;
}
