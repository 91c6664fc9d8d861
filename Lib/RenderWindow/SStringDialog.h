#pragma once
// The one-line text input box behind GetStringFromUser and GetFileNameStringFromUser
// (RenderWindowHooks.h): a prompt, an edit filled with the caller's text, OK and Cancel.
#include "DialogSprite.h"
#include "VarStr.h"

class CSStringDialog : public CDialogSprite {
 public:
  static constexpr int kPromptID = 1002, kEditID = 1003;

  // The title and prompt as the caller gives them (already translated); a maxLen of 0 means
  // the edit's most, 4096. False when the layout, its prompt or the title cannot be made.
  bool Create(const wchar_t* title, const wchar_t* prompt, const wchar_t* initial, unsigned short maxLen);
  // The edit's character filter (CEditSprite::kLimit...); between Create and DoModal.
  void SetCharRange(int mode, const wchar_t* set) {
    m_nCharRange = mode;
    m_pszCharSet = set;
  }
  const wchar_t* GetResult() const { return m_strResult.c_str(); }

  void OnSetDefaultFocus() override;
  bool OnInitDialog() override;

  wchar_t m_szPrompt[256] = {};
  unsigned short m_nMaxLen = 0;
  int m_nCharRange = 0;
  const wchar_t* m_pszCharSet = nullptr;  // the caller's
  VAR_STR m_strResult;
};

// The box itself, shown modally: what the window's GetStringFromUser hook runs. The buffer
// holds maxLen + 1 characters (4097 for a maxLen of 0); it keeps its text unless the answer
// is OK.
bool RunStringDialog(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* prompt, Point at,
                     bool fileName);
