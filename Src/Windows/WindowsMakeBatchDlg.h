#pragma once
// The Windows scheme recorder's save. The "Schemes" folder beside the program needs raised
// rights there, so the scheme is written into the per-user data folder and Elevara, beside the
// program, copies it into the program's "Schemes" folder. Elevara runs off the user-interface
// thread; an install that did not succeed comes back to the owner as a message, which tells
// the user. The per-user copy stays either way.
#include <string>
#include <thread>

#include "AutoSchemeSteps.h"

class CMessageSprite;
struct SPRITE_MES;

namespace win {

class CMakeBatchDlg {
 public:
  static constexpr int kMaxSchemeName = 32;
  // Elevara's path is refused rather than cut past this.
  static constexpr size_t kMaxProgramPath = 512;
  static constexpr char kElevaraFile[] = "elevara";
  // Posted to the owner when an install failed; wParam is Elevara's exit code or kNotStarted.
  static constexpr unsigned int kMsgInstallFailed = 11028;

  CMakeBatchDlg() = default;
  CMakeBatchDlg(const CMakeBatchDlg&) = delete;
  CMakeBatchDlg& operator=(const CMakeBatchDlg&) = delete;
  // Waits for an install still running.
  ~CMakeBatchDlg();

  // Refuses a scheme with a nested-scheme step before anything is asked; asks for the name;
  // writes "<data folder><name>.bvscm" over one of that name and starts Elevara on it and
  // "<program folder>Schemes/<name>.bvscm", returning at once. A name that is no file name, a
  // copy that cannot be written or a path too long is told at once and starts nothing.
  void OnSave();
  // The owner passes its messages here: true for the install failure, which it tells.
  bool OnMessage(const SPRITE_MES& mes);
  // Until the last install has ended and its message, if any, is posted.
  void WaitForInstall();

  CAutoSchemeSteps m_scheme;           // the recorder's steps
  CMessageSprite* m_pOwner = nullptr;  // outlives this object

 private:
  std::thread m_install;
};

}  // namespace win
