/*
 * OnSave checks the recorded scheme and writes the per-user copy on the calling thread, then
 * starts a thread that runs Elevara and waits for it. That thread works on captured copies of the
 * paths and the owner pointer, never on this object. A non-zero code travels back as
 * kMsgInstallFailed, which OnMessage turns into the box the user sees.
 */
#include "WindowsMakeBatchDlg.h"

#include <algorithm>
#include <vector>

#include "Application.h"
#include "CrashTrace.h"
#include "MessageSprite.h"
#include "ProcessStart.h"
#include "RenderWindowHooks.h"
#include "SchemeFolders.h"
#include "WideString.h"
#include "WindowsGlobalData.h"

namespace win {

// Destroying a std::thread that is still joinable ends the program, so the join has to come before
// m_install goes.
CMakeBatchDlg::~CMakeBatchDlg() { WaitForInstall(); }

void CMakeBatchDlg::WaitForInstall() {
  if (m_install.joinable()) m_install.join();
}

void CMakeBatchDlg::OnSave() {
  const std::vector<AUTO_STEP_PTR>& steps = m_scheme.m_rgSteps;
  if (std::any_of(steps.begin(), steps.end(),
                  [](const AUTO_STEP_PTR& s) { return s && s->m_nKind == CAutoSchemeSteps::KIND_NESTED; })) {
    ShowOkBox(Str(L"SchemecannotcontainsScheme"), MessageIcon::Error);
    return;
  }
  wchar_t name[kMaxSchemeName + 1] = {};
  if (!GetFileNameStringFromUser(name, kMaxSchemeName, Str(L"dlgSavessheme"), nullptr,
                                 Point(-1, -1))) {
    return;
  }
  const std::wstring file = std::wstring(name) + SCHEME_EXTENSION;
  const std::wstring copy = std::wstring(g_Data.m_szDataFolder) + file;
  const std::string source = WideToUtf8(copy);
  const std::string destination = WideToUtf8(std::wstring(g_Data.m_szProgramFolder) + L"Schemes/" + file);
  const std::string elevara = WideToUtf8(g_Data.m_szProgramFolder) + kElevaraFile;
  // The write stands last in the chain, so a refused name or path leaves no file behind.
  if (!IsSchemeFileName(name) || elevara.size() > kMaxProgramPath || QuotedParameters({source, destination}).empty() ||
      !WriteSchemeFile(copy.c_str(), m_scheme)) {
    ShowOkBox(Str(L"cannotopensave"), MessageIcon::Notice);
    return;
  }
  // One install at a time: a second save of the same name never races the first.
  WaitForInstall();
  CMessageSprite* owner = m_pOwner;
  // Assigning to a joinable std::thread would end the program too; the wait above rules that out.
  m_install = std::thread([owner, elevara, source, destination] {
    const CThreadSignalStack signalStack;
    const int code = RunProgramAndWait(elevara, {source, destination});
    if (code != 0 && owner) owner->PostMessage(kMsgInstallFailed, static_cast<unsigned long long>(code), 0, nullptr);
  });
}

bool CMakeBatchDlg::OnMessage(const SPRITE_MES& mes) {
  if (mes.nMsg != kMsgInstallFailed) return false;
  ShowOkBox(Str(L"cannotopensave"), MessageIcon::Notice);
  return true;
}

}  // namespace win
