// A dialog's bindings of controls to its owner's variables. Numbers travel as the controls'
// value texts; a number that breaks its rule stops the exchange with an error box, so OnOK
// keeps the dialog open.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include <wx/string.h>

#include "Application.h"
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "TarnholtAssert.h"
#include "VarStr.h"

namespace {
constexpr int kValueChars = 4096;

// Leading white space and a sign, then digits up to the first that is none; no digits give 0.
// Far too many digits saturate rather than wrap.
long long ParseDecimal(const wchar_t* text) {
  while (std::iswspace(wint_t(*text))) ++text;
  const bool negative = *text == L'-';
  if (*text == L'-' || *text == L'+') ++text;
  long long value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    if (value < (1LL << 40)) value = value * 10 + (*text - L'0');
  }
  return negative ? -value : value;
}
}  // namespace

void CDialogSprite::AddUpdateDataPair(unsigned int id, void* pData, int type, int max, int min) {
  for (_CTRL_INFO_& info : m_rgCtrlInfo) {
    if (info.id != int(id)) continue;
    m_rgDataPairs.push_back(_DATA_PAIR_{&info, pData, type, max, min});
    return;
  }
  TARNHOLT_ASSERT(!"no control with this id");
}

bool CDialogSprite::UpdateData(bool bSave) {
  for (const _DATA_PAIR_& pair : m_rgDataPairs) {
    if (!ExchangeOne(pair, bSave)) return false;
  }
  return true;
}

bool CDialogSprite::ExchangeOne(const _DATA_PAIR_& pair, bool bSave) {
  CDialogControl* const control = pair.pCtrlInfo->pSprite;
  if (!control) return false;
  if (!bSave) {
    switch (pair.nType) {
      case DATA_INT:
      case DATA_INT_RANGE:
        control->SetValue(wxString::Format(L"%d", *static_cast<int*>(pair.pData)).wc_str());
        break;
      case DATA_UINT:
        control->SetValue(wxString::Format(L"%u", *static_cast<unsigned int*>(pair.pData)).wc_str());
        break;
      case DATA_STRING:
        control->SetValue(static_cast<VAR_STR*>(pair.pData)->c_str());
        break;
      default:
        break;
    }
    return true;
  }
  wchar_t text[kValueChars] = {};
  control->GetValueString(text, kValueChars, 0);
  const long long number = ParseDecimal(text);
  switch (pair.nType) {
    case DATA_INT:
      *static_cast<int*>(pair.pData) = int(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
      break;
    case DATA_STRING:
      *static_cast<VAR_STR*>(pair.pData) = text;
      break;
    case DATA_UINT:
      if (number < 0) {
        ShowOkBox(Str(L"dlgUpdateUINT"), MessageIcon::Error);
        return false;
      }
      *static_cast<unsigned int*>(pair.pData) = unsigned(std::min<long long>(number, UINT32_MAX));
      break;
    case DATA_INT_RANGE:
      if (number < pair.nMin || number > pair.nMax) {
        // The text names the range; the refused number stands in the control.
        ShowOkBox(wxString::Format(Str(L"dlgUpdateRange"), pair.nMin, pair.nMax).ToStdWstring(), MessageIcon::Error);
        return false;
      }
      *static_cast<int*>(pair.pData) = int(number);
      break;
    default:
      break;
  }
  return true;
}
