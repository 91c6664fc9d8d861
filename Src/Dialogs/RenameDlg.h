#pragma once
// Rename and convert: with one photo the file gets a new name and, when another format is
// chosen, a converted copy is written under that name; with several photos each one of another
// format gets a copy in the chosen format beside it under its own name. Copies are plain 8-bit
// files without metadata. No existing file other than the source is ever replaced, and the
// source is deleted (when the box says so) only after its copy was written.
#include <string>
#include <vector>

#include "DialogSprite.h"
#include "SMenu.h"
#include "VarStr.h"

class CEditSprite;
class CSCheckBox;
class CTarnholtImage8;

// path split into the file name without its extension (at most 255 characters) and the
// extension without its dot (at most 31); a path shorter than 2 characters is all name. The
// buffers hold 256 and 32 characters.
void SplitNameExt(const wchar_t* path, wchar_t* name, wchar_t* ext);

class CRenameDlg : public CDialogSprite {
 public:
  struct RENAME_FILE {
    wchar_t szPath[1024] = {};
    wchar_t szName[256] = {};  // shown by the album; the dialog uses the path
  };
  static constexpr unsigned int kNameID = 1003, kFormatID = 1199, kDeleteID = 1202, kMenuID = 1;
  static constexpr unsigned int kJpegCommand = 101, kBmpCommand = 102, kPngCommand = 103;
  static constexpr unsigned int kMaxName = 200;
  // JPEG copies: quality 95 with full-resolution chroma.
  static constexpr int kJpegQuality = 195, kJpegDpi = 72;

  CRenameDlg();
  ~CRenameDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnOK() override;
  void OnSetDefaultFocus() override;
  bool OnInitDialog() override;

  // The format button's text and the delete box's visibility for the chosen type.
  void UpdateInterface();
  void PopupExtMenu();
  // Renames or converts one file as the dialog is set; false when that failed.
  bool ProcessFile(const wchar_t* path);

  std::vector<RENAME_FILE> m_rgFileList;
  CEditSprite* m_edit = nullptr;
  CSButton* m_ext = nullptr;
  VAR_STR m_strName;
  int m_nType = 1;  // image type: 1 JPEG, 2 BMP, 4 PNG; with one file its own at first
  CSCheckBox* m_check = nullptr;
  CSMenu m_ExtMenu;

 private:
  // Writes the image converted to m_nType as a new file at target; false, leaving nothing,
  // when it cannot be written or target exists.
  bool WriteCopy(const CTarnholtImage8& image, const std::wstring& target) const;
  int m_nSourceType = -1;  // with one file, its own type
};
