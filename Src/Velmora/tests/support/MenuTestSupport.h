#pragma once
// What the menu tests share: a menu's items as comparable rows, with the icon told by its
// index in g_MenuImage, and clipboards that offer chosen formats or keep the picture put on them.
#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Application.h"
#include "BrenvikDlg.h"
#include "Clipboard.h"
#include "GlobalData.h"
#include "SMenu.h"

#include <gtest/gtest.h>

// One item as the user sees it; texts are the string table's texts of their keys.
struct MENU_ROW {
  unsigned int id = 0;
  std::wstring hotkey, text;
  int icon = -1;  // the index of the g_MenuImage frame it shows, -1 none
  std::wstring tip, shortcut;
  bool enabled = true, checked = false, radio = false, submenu = false;
  bool operator==(const MENU_ROW&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MENU_ROW& r) {
  auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
  return out << "{" << r.id << " '" << narrow(r.hotkey) << "' " << narrow(r.text) << " icon " << r.icon << " tip '"
             << narrow(r.tip) << "' '" << narrow(r.shortcut) << "' " << (r.enabled ? "on" : "off")
             << (r.checked ? " checked" : "") << (r.radio ? " radio" : "") << (r.submenu ? " sub" : "") << "}";
}

// The text of a key the string table must have.
inline std::wstring Text(const wchar_t* key) {
  EXPECT_TRUE(g_App.m_StringTab.HaveString(key)) << std::string(key, key + std::wcslen(key));
  return Str(key);
}

// A row as a menu table gives it: id, hotkey, text key, icon index, tip key.
inline MENU_ROW Row(unsigned int id, const wchar_t* hotkey, const wchar_t* textKey, int icon = -1,
                    const wchar_t* tipKey = nullptr) {
  MENU_ROW r;
  r.id = id;
  r.hotkey = hotkey ? hotkey : L"";
  r.text = textKey ? Text(textKey) : L"";
  r.icon = icon;
  r.tip = tipKey ? Text(tipKey) : L"";
  return r;
}
inline MENU_ROW Separator() { return MENU_ROW(); }

// The index of the first used menu-icon frame with exactly these pixels, -1 for none.
inline int IconIndex(const CTarnholtImage8& icon) {
  if (!icon.m_pBuffer) return -1;
  for (int i = 0; i < g_MenuImage.Size(); ++i) {
    const CTarnholtImage8* frame = g_MenuImage[i];
    if (frame && frame->m_nWidth == icon.m_nWidth && frame->m_nHeight == icon.m_nHeight &&
        std::equal(icon.m_pBuffer, icon.m_pBuffer + icon.m_nTotalPixel, frame->m_pBuffer)) {
      return i;
    }
  }
  return -2;  // an icon, but none of the list's
}

inline std::vector<MENU_ROW> Rows(const CSMenu& menu) {
  std::vector<MENU_ROW> rows;
  for (const auto& item : menu.m_rgpItems) {
    MENU_ROW r;
    if (!item->IsSeparator()) {
      r.id = item->nID;
      r.hotkey = item->szKey;
      r.text = item->szText;
      r.icon = IconIndex(item->bmpIcon);
      r.tip = item->szTip;
      r.shortcut = item->szHotkey;
      r.enabled = item->bEnabled;
      r.checked = item->bChecked;
      r.radio = item->nKind == wxITEM_RADIO;
      r.submenu = item->pSubMenu != nullptr;
    }
    rows.push_back(r);
  }
  return rows;
}

inline std::vector<unsigned int> Ids(const CSMenu& menu) {
  std::vector<unsigned int> ids;
  for (const auto& item : menu.m_rgpItems) ids.push_back(item->nID);
  return ids;
}

inline const SPRITE_MENU_ITEM* FindItem(const CSMenu& menu, unsigned int id) {
  for (const auto& item : menu.m_rgpItems) {
    if (item->nID == id && !item->IsSeparator()) return item.get();
  }
  return nullptr;
}

// The localisation's language list holds these names, in this order.
inline void SetLanguageFiles(std::initializer_list<const wchar_t*> names) {
  std::vector<LOCALIZE_FILE>& files = g_Data.m_Localize.m_vFiles;
  files.clear();
  for (const wchar_t* name : names) {
    LOCALIZE_FILE file{};
    std::wcscpy(file.szName, name);
    files.push_back(file);
  }
}

// A clipboard offering the formats in m_Formats (with no data behind them), installed for as
// long as it lives.
class CFormatClipboard : public IClipboardBackend {
 public:
  CFormatClipboard() { SetClipboardBackend(this); }
  ~CFormatClipboard() override { SetClipboardBackend(nullptr); }
  CFormatClipboard(const CFormatClipboard&) = delete;
  CFormatClipboard& operator=(const CFormatClipboard&) = delete;

  bool Offers(ClipboardFormat format) override { return m_Formats.count(format) != 0; }
  bool SetText(const wxString&) override { return false; }
  bool SetFileNames(const wxArrayString&) override { return false; }
  bool SetBitmap(const CTarnholtImage8&) override { return false; }
  bool GetText(wxString*) override { return false; }
  bool GetFileNames(wxArrayString*) override { return false; }
  bool GetBitmap(CTarnholtImage8*) override { return false; }
  bool Clear() override { return false; }

  std::set<ClipboardFormat> m_Formats;
};

// A clipboard that keeps the last picture put on it and offers it back.
class CKeepingClipboard : public CFormatClipboard {
 public:
  bool SetBitmap(const CTarnholtImage8& image) override {
    m_Formats = {ClipboardFormat::Bitmap};
    return m_Picture.DuplicateFrom(&image);
  }
  bool GetBitmap(CTarnholtImage8* image) override { return m_Picture.m_pBuffer && image->DuplicateFrom(&m_Picture); }
  CTarnholtImage8 m_Picture;
};
