#pragma once
// The photo-property dialog: one photo file's metadata as four groups of rows (file, general,
// camera, position) in a property list. For a JPEG file the first press of OK unlocks the
// editable rows and the second writes the rows the user changed into the file's own EXIF
// block, which keeps every other tag. The map button opens the photo's position on the web map
// the user configured. The caller reads the file's metadata and points the dialog at its record
// and path, both valid for the whole run; the result is OK when the file was written.
#include <cstdint>
#include <string>

#include "DialogSprite.h"
#include "ImageList.h"
#include "MetaData.h"
#include "SPropertyList.h"

// A GPS coordinate as shown: reference letter, whole degrees and minutes, seconds to three
// decimals ("N 59°20'12.340\"").
std::wstring GpsText(uint32_t ref, const RATIONAL (&dms)[3]);
// The web map at the record's position: the service address with the query "q" set to
// "latitude ref,longitude ref" (six decimals each). Empty when the record lacks the latitude
// or the longitude, or the address is not an http or https one.
std::wstring MapAddress(const std::wstring& service, const CMetaData::EXIF_INFO& info);
// The map service address from the profile ("Map", "Address"): the user's, else the shared
// one; shipped empty, which keeps the map button off.
std::wstring MapServiceAddress();

class CExifDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kListID = 100, kMapID = 1126;
  // The group rows and the rows, by id; both position rows carry one id.
  enum : unsigned int { GROUP_FILE = 1001, GROUP_GENERAL = 1002, GROUP_CAMERA = 1003, GROUP_GPS = 1004 };
  enum : unsigned int {
    ROW_NAME = 1,
    ROW_WIDTH = 2,
    ROW_HEIGHT = 3,
    ROW_LENGTH = 4,
    ROW_FILE_TIME = 5,
    ROW_MAKE = 6,
    ROW_MODEL = 7,
    ROW_SOFTWARE = 8,
    ROW_DESCRIPTION = 9,
    ROW_ARTIST = 10,
    ROW_COPYRIGHT = 11,
    ROW_TIME = 12,
    ROW_COLOR_SPACE = 14,
    ROW_FNUMBER = 15,
    ROW_EXPOSURE_TIME = 16,
    ROW_ISO = 17,
    ROW_PROGRAM = 18,
    ROW_BIAS = 19,
    ROW_METERING = 20,
    ROW_FLASH = 21,
    ROW_FLASH_ENERGY = 22,
    ROW_LIGHT = 23,
    ROW_FOCAL = 24,
    ROW_DISTANCE = 25,
    ROW_GPS = 26,
  };
  // The highest ISO speed the record holds: its 0xFFFF means "not set".
  static constexpr int kMaxISO = SHORTNUM::kNotSet - 1;
  static constexpr int kNameColumn = 200;

  CExifDlg();
  ~CExifDlg() override;

  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // First press: unlocks the editable rows; then commits the row being edited and writes.
  void OnOK() override;
  bool OnInitDialog() override;

  // The groups and their rows from the record; a group without rows is left out.
  bool PrepareTree();
  // OK is off for a file other than a JPEG, else reads "Edit" or, in edit mode, "OK"; the map
  // button is on when MapAddress gives an address.
  void UpdateButton();
  // The group's direct child row with that id; null without one.
  static CPropItem* GetPropItem(CPropItem* group, unsigned int id);
  // Writes the changed rows into the file and, when that worked, into the record. An ISO speed
  // above kMaxISO is refused with "dlgUpdateRange". False when nothing was written; true also
  // when no row was changed.
  bool ModifyEXIF();
  void GotoMap();

  CSPropertyList m_propList;
  CPropItem m_root;
  CTarnholtImageList m_icons;  // "exiftag.png": file, general, camera, position
  bool m_bEditMode = false;
  CPropItem* m_pGeneral = nullptr;
  CPropItem* m_pCamera = nullptr;
  CMetaData::EXIF_INFO* m_pExifInfo = nullptr;  // borrowed
  const wchar_t* m_pszFileName = nullptr;        // borrowed

 private:
  bool IsJpeg() const;
  // True when the group held rows and went under the root; else it is deleted.
  bool AppendGroup(CPropItem* group, int rows);
};
