/*
 * Shows a photo's metadata record as a tree of rows and writes the user's changes back to the
 * file. OnInitDialog has PrepareTree build the rows under m_root and then attaches them to
 * m_propList, which has to let go of them before they are freed. OnOK first unlocks rows, then has
 * ModifyEXIF gather the changed ones through the tables below, which pair a row id with a field
 * flag and a record member. The map functions turn the record's position into a web address, used
 * to enable the map button and to open the map.
 */
#include "ExifDlg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <new>

#include <wx/string.h>

#include "Application.h"
#include "DialogSprite.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "RenderWindowHooks.h"

namespace {

using EXIF_INFO = CMetaData::EXIF_INFO;

// The editable rows, each with the record's field it edits.
struct TEXT_ROW {
  unsigned int row;
  uint32_t field;
  VAR_STR EXIF_INFO::*member;
};
// ModifyEXIF walks this table twice, once to collect changes and once to copy them into the
// record, and OnOK unlocks by it. The member pointer lets one loop serve all the fields.
constexpr TEXT_ROW kTextRows[] = {
    {CExifDlg::ROW_MAKE, CMetaData::FIELD_MAKE, &EXIF_INFO::m_strMake},
    {CExifDlg::ROW_MODEL, CMetaData::FIELD_MODEL, &EXIF_INFO::m_strModel},
    {CExifDlg::ROW_DESCRIPTION, CMetaData::FIELD_DESCRIPTION, &EXIF_INFO::m_strDescription},
    {CExifDlg::ROW_ARTIST, CMetaData::FIELD_ARTIST, &EXIF_INFO::m_strArtist},
    {CExifDlg::ROW_COPYRIGHT, CMetaData::FIELD_COPYRIGHT, &EXIF_INFO::m_strCopyright},
};
struct RATIONAL_ROW {
  unsigned int row;
  uint32_t field;
  RATIONAL EXIF_INFO::*member;
};
// A row added here or to kEnumRows also needs its id in the list in OnOK, or the first press would
// not unlock it.
constexpr RATIONAL_ROW kRationalRows[] = {
    {CExifDlg::ROW_FNUMBER, CMetaData::FIELD_FNUMBER, &EXIF_INFO::m_FNumber},
    {CExifDlg::ROW_EXPOSURE_TIME, CMetaData::FIELD_EXPOSURE_TIME, &EXIF_INFO::m_ExposureTime},
    {CExifDlg::ROW_BIAS, CMetaData::FIELD_EXPOSURE_BIAS, &EXIF_INFO::m_ExposureBias},
    {CExifDlg::ROW_FOCAL, CMetaData::FIELD_FOCAL_LENGTH, &EXIF_INFO::m_FocalLength},
    {CExifDlg::ROW_DISTANCE, CMetaData::FIELD_SUBJECT_DISTANCE, &EXIF_INFO::m_SubjectDistance},
};
struct SHORT_ROW {
  unsigned int row;
  uint32_t field;
  SHORTNUM EXIF_INFO::*member;
};
// The ISO speed is a number row, the others enumerations.
constexpr SHORT_ROW kIsoRow = {CExifDlg::ROW_ISO, CMetaData::FIELD_ISO, &EXIF_INFO::m_nISO};
constexpr SHORT_ROW kEnumRows[] = {
    {CExifDlg::ROW_PROGRAM, CMetaData::FIELD_EXPOSURE_PROGRAM, &EXIF_INFO::m_nExposureProgram},
    {CExifDlg::ROW_METERING, CMetaData::FIELD_METERING_MODE, &EXIF_INFO::m_nMeteringMode},
    {CExifDlg::ROW_FLASH, CMetaData::FIELD_FLASH, &EXIF_INFO::m_nFlash},
};

// An enumeration row's value: -1 for "not set", which no list holds.
int EnumValue(SHORTNUM n) { return n.IsSet() ? n.value : -1; }

// The reference letter and the degrees decide alone: a zero letter, or a degrees denominator that
// is not positive, means there is no position.
bool HasCoordinate(uint32_t ref, const RATIONAL (&dms)[3]) { return ref != 0 && dms[0].denominator > 0; }

// Minutes and seconds are added as fractions of a degree: 59, 20 and 12.34 give 59 + 0.333333 +
// 0.003428 = 59.336761. The hemisphere is not in the result; MapAddress appends the reference
// letter for it.
double Degrees(const RATIONAL (&dms)[3]) {
  return dms[0].GetDouble() + dms[1].GetDouble() / 60 + dms[2].GetDouble() / 3600;
}

bool IsWebAddress(const std::wstring& address) {
  std::wstring head = address.substr(0, 8);
  std::transform(head.begin(), head.end(), head.begin(), [](wchar_t c) { return wchar_t(std::towlower(wint_t(c))); });
  const size_t scheme = head.rfind(L"https://", 0) == 0 ? 8 : head.rfind(L"http://", 0) == 0 ? 7 : 0;
  // The scheme alone is refused: the seven characters of the http prefix are not more than 7.
  return scheme && address.size() > scheme;
}

}  // namespace

std::wstring GpsText(uint32_t ref, const RATIONAL (&dms)[3]) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%lc %d\u00B0%d'%.3f\"", wint_t(ref), int(dms[0].GetDouble() + 0.5),
                int(dms[1].GetDouble() + 0.5), dms[2].GetDouble());
  return text;
}

std::wstring MapAddress(const std::wstring& service, const EXIF_INFO& info) {
  if (!HasCoordinate(info.m_nLatitudeRef, info.m_Latitude) || !HasCoordinate(info.m_nLongitudeRef, info.m_Longitude) ||
      !IsWebAddress(service))
    return {};
  // The point, not the locale's comma, separates the decimals.
  const wxString query = wxString::FromCDouble(Degrees(info.m_Latitude), 6) + wxUniChar(info.m_nLatitudeRef) + "," +
                         wxString::FromCDouble(Degrees(info.m_Longitude), 6) + wxUniChar(info.m_nLongitudeRef);
  const wchar_t last = service.back();
  // The separator depends on what the address already has: nothing after a final ? or &, a ? when
  // it has no query yet, and otherwise a &, so that one ending in "?z=5" continues with "&q=".
  const wchar_t* join = last == L'?' || last == L'&' ? L"" : service.find(L'?') == std::wstring::npos ? L"?" : L"&";
  return service + join + L"q=" + query.ToStdWstring();
}

std::wstring MapServiceAddress() {
  wxString address;
  // An empty user entry counts as a missing one, so it cannot hide the shared address.
  if (!g_Data.GetProfileString(L"Map", L"Address", wxString(), address, true) || address.empty())
    g_Data.GetProfileString(L"Map", L"Address", wxString(), address, false);
  return address.ToStdWstring();
}

CExifDlg::CExifDlg() = default;

// The list may still hold rows of the tree; it lets go of them before the rows go.
CExifDlg::~CExifDlg() { m_propList.ClearTable(); }

bool CExifDlg::IsJpeg() const { return CImageCodec::GetImageType(m_pszFileName) == IMAGE_TYPE_JPEG; }

bool CExifDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  if (!m_pExifInfo || !m_pszFileName) return false;
  // PrepareTree indexes icons 0 to 3, so a strip with fewer than four fails here.
  if (!m_icons.Create(g_App.m_ImageRes.GetSkinPath(L"exiftag.png"), 16) || m_icons.Size() < 4) return false;
  if (!PrepareTree()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  const Rect list(10, 40, w - 20, h - 80);
  if (!m_propList.Create(this, nullptr, kListID, list, 2)) return false;
  m_rgpChild.push_back(&m_propList);
  m_propList.SetRoot(&m_root);
  m_propList.MoveSprite(list);
  m_propList.SetLeftLen(kNameColumn);
  UpdateButton();

  CDialogControl* ok = GetDlgItem(kIdOK);
  CDialogControl* cancel = GetDlgItem(kIdCancel);
  CDialogControl* map = GetDlgItem(kMapID);
  if (!ok || !cancel || !map) return false;
  const Rect band = GetBottomButtonArea();
  // Three buttons share the band with one pixel set aside: a width of 301 gives d = 100 and
  // buttons at offsets 0, 101 and 201, the last ending at 301.
  const int d = (band.width - 1) / 3;
  ok->MoveSprite(Rect(band.x, band.y, d, band.height));
  cancel->MoveSprite(Rect(band.x + d + 1, band.y, d, band.height));
  map->MoveSprite(Rect(band.x + 2 * d + 1, band.y, d, band.height));
  return true;
}

bool CExifDlg::AppendGroup(CPropItem* group, int rows) {
  if (rows == 0) {
    delete group;
    return false;
  }
  group->m_pParent = &m_root;
  m_root.m_rgpChildren.push_back(group);
  return true;
}

bool CExifDlg::PrepareTree() {
  const EXIF_INFO& info = *m_pExifInfo;
  CSPropertyList& list = m_propList;
  const struct {
    unsigned int id;
    const wchar_t* key;
    int icon;
    bool expanded;
  } groups[] = {{GROUP_FILE, L"exifFile", 0, true},
                {GROUP_GENERAL, L"exifGeneral", 1, true},
                {GROUP_CAMERA, L"exifCamera", 2, true},
                {GROUP_GPS, L"exifGPS", 3, false}};
  CPropItem* made[4] = {};
  for (int i = 0; i < 4; ++i) {
    made[i] = new (std::nothrow) CPropItem;
    if (!made[i]) {
      // Entries not reached yet are null, which delete ignores, and no group hangs under m_root
      // yet, so nothing is left behind.
      for (CPropItem* group : made) delete group;
      return false;
    }
    made[i]->m_nID = groups[i].id;
    made[i]->m_strName = Str(groups[i].key);
    made[i]->m_pIcon = m_icons[groups[i].icon];
    made[i]->m_bExpanded = groups[i].expanded;
  }

  CPropItem* file = made[0];
  int rows = 0;
  rows += list.AddStringNode(ROW_NAME, info.m_szName, Str(L"exifName"), file, false);
  rows += list.AddShortNode(ROW_WIDTH, info.m_wWidth, Str(L"exifWidth"), file, 0, false);
  rows += list.AddShortNode(ROW_HEIGHT, info.m_wHeight, Str(L"exifHeight"), file, 0, false);
  // The row holds an int, so larger sizes are capped: 3000000000 bytes shows as 2147483647.
  rows += list.AddIntNode(ROW_LENGTH, int(std::min<uint32_t>(info.m_nFileSize, INT_MAX)), Str(L"exifLength"), file,
                          0, false);
  rows += list.AddTimeNode(ROW_FILE_TIME, info.m_timeFile, Str(L"exifFileModifyTime"), file, false);
  AppendGroup(file, rows);

  CPropItem* general = made[1];
  rows = 0;
  rows += list.AddStringNode(ROW_MAKE, info.m_strMake.c_str(), Str(L"exifMaker"), general, true);
  rows += list.AddStringNode(ROW_MODEL, info.m_strModel.c_str(), Str(L"exifModel"), general, true);
  rows += list.AddStringNode(ROW_SOFTWARE, info.m_strSoftware.c_str(), Str(L"exifSoft"), general, false);
  rows += list.AddStringNode(ROW_DESCRIPTION, info.m_strDescription.c_str(), Str(L"exifDesc"), general, true);
  rows += list.AddStringNode(ROW_ARTIST, info.m_strArtist.c_str(), Str(L"exifArtist"), general, true);
  rows += list.AddStringNode(ROW_COPYRIGHT, info.m_strCopyright.c_str(), Str(L"exifCopyright"), general, true);
  // Only this group and the camera group are kept, because only their rows are looked up again for
  // editing; a deleted group leaves null, which GetPropItem accepts.
  m_pGeneral = AppendGroup(general, rows) ? general : nullptr;

  CPropItem* camera = made[2];
  rows = 0;
  // A year of 0 marks the digitizing time as absent, and the time taken stands in for it.
  const _SYSTEMTIME& taken = info.m_timeDigitized.wYear ? info.m_timeDigitized : info.m_timeTaken;
  rows += list.AddTimeNode(ROW_TIME, taken, Str(L"exifTime"), camera, false);
  rows += list.AddEnumNode(ROW_COLOR_SPACE, Str(L"exifColorSpace"), Str(L"ColorSpaceEnum"),
                           EnumValue(info.m_nColorSpace), camera, false);
  rows += list.AddRationalNode(ROW_FNUMBER, info.m_FNumber, Str(L"exifFnumber"), camera, true);
  rows += list.AddRationalNode(ROW_EXPOSURE_TIME, info.m_ExposureTime, Str(L"exifShutter"), camera, true);
  rows += list.AddShortNode(ROW_ISO, info.m_nISO.value, Str(L"exifISO"), camera, SHORTNUM::kNotSet, true);
  rows += list.AddEnumNode(ROW_PROGRAM, Str(L"exifProgram"), Str(L"ExposureProgram"),
                           EnumValue(info.m_nExposureProgram), camera, true);
  rows += list.AddRationalNode(ROW_BIAS, info.m_ExposureBias, Str(L"exifBias"), camera, true);
  rows += list.AddEnumNode(ROW_METERING, Str(L"exifMeter"), Str(L"MeteringMode"), EnumValue(info.m_nMeteringMode),
                           camera, true);
  rows += list.AddEnumNode(ROW_FLASH, Str(L"exifFlash"), Str(L"TrueFalse"), EnumValue(info.m_nFlash), camera, true);
  rows += list.AddRationalNode(ROW_FLASH_ENERGY, info.m_FlashEnergy, Str(L"exifFlashEnergy"), camera, false);
  rows += list.AddEnumNode(ROW_LIGHT, Str(L"exifLight"), Str(L"LightSource"), EnumValue(info.m_nLightSource),
                           camera, false);
  rows += list.AddRationalNode(ROW_FOCAL, info.m_FocalLength, Str(L"exifFocal"), camera, true);
  rows += list.AddRationalNode(ROW_DISTANCE, info.m_SubjectDistance, Str(L"exifDistance"), camera, true);
  m_pCamera = AppendGroup(camera, rows) ? camera : nullptr;

  CPropItem* gps = made[3];
  rows = 0;
  // The position is tested before it is formatted, so a photo without one adds no rows and the
  // whole group is dropped.
  if (HasCoordinate(info.m_nLatitudeRef, info.m_Latitude))
    rows += list.AddStringNode(ROW_GPS, GpsText(info.m_nLatitudeRef, info.m_Latitude).c_str(), Str(L"exifLatitude"),
                               gps, true);
  if (HasCoordinate(info.m_nLongitudeRef, info.m_Longitude))
    rows += list.AddStringNode(ROW_GPS, GpsText(info.m_nLongitudeRef, info.m_Longitude).c_str(),
                               Str(L"exifLongitude"), gps, true);
  AppendGroup(gps, rows);
  return true;
}

void CExifDlg::UpdateButton() {
  if (auto* ok = dynamic_cast<CSButton*>(GetDlgItem(kIdOK))) {
    if (!IsJpeg())
      ok->EnableButton(false);
    else
      ok->SetText(Str(m_bEditMode ? L"btnOK" : L"Edit"));
  }
  if (auto* map = dynamic_cast<CSButton*>(GetDlgItem(kMapID)))
    map->EnableButton(!MapAddress(MapServiceAddress(), *m_pExifInfo).empty());
}

CPropItem* CExifDlg::GetPropItem(CPropItem* group, unsigned int id) { return group ? group->GetChild(id) : nullptr; }

void CExifDlg::OnOK() {
  // Enter reaches here too: only a JPEG is ever edited.
  if (!IsJpeg()) return;
  if (!m_bEditMode) {
    for (const TEXT_ROW& r : kTextRows)
      if (CPropItem* item = GetPropItem(m_pGeneral, r.row)) item->m_bEditable = true;
    // These ids are the rows of kRationalRows, kIsoRow and kEnumRows; a row missing from the tree
    // is skipped.
    for (unsigned int id : {unsigned(ROW_FNUMBER), unsigned(ROW_EXPOSURE_TIME), unsigned(ROW_ISO),
                            unsigned(ROW_PROGRAM), unsigned(ROW_BIAS), unsigned(ROW_METERING), unsigned(ROW_FLASH),
                            unsigned(ROW_FOCAL), unsigned(ROW_DISTANCE)})
      if (CPropItem* item = GetPropItem(m_pCamera, id)) item->m_bEditable = true;
    m_propList.m_bRedraw = true;
    m_bEditMode = true;
    UpdateButton();
    return;
  }
  // The row still being edited has to be committed first, since ModifyEXIF reads only the items.
  // If either call fails, the dialog stays open in edit mode.
  if (!m_propList.UpdateItemData()) return;
  if (ModifyEXIF()) CDialogSprite::OnOK();
}

bool CExifDlg::ModifyEXIF() {
  // Changes are gathered in a copy, so a refused ISO speed or a failed write leaves the caller's
  // record as it was.
  EXIF_INFO edited;
  edited.Copy(*m_pExifInfo);
  uint32_t fields = 0;
  for (const TEXT_ROW& r : kTextRows) {
    const CPropItem* item = GetPropItem(m_pGeneral, r.row);
    if (!item || !item->m_bChanged) continue;
    edited.*r.member = item->m_szValue;
    fields |= r.field;
  }
  for (const RATIONAL_ROW& r : kRationalRows) {
    const CPropItem* item = GetPropItem(m_pCamera, r.row);
    // A changed row that holds no value is skipped, so clearing a number leaves the file's field
    // alone.
    if (!item || !item->m_bChanged || !item->m_bHasValue) continue;
    edited.*r.member = item->m_Rational;
    fields |= r.field;
  }
  if (const CPropItem* iso = GetPropItem(m_pCamera, kIsoRow.row); iso && iso->m_bChanged && iso->m_bHasValue) {
    // wcstol gives 0 for text without a leading number, and 0 is passed over below without a
    // message; 65535 is above kMaxISO and is refused.
    const long n = std::wcstol(iso->m_szValue, nullptr, 10);
    if (n < 0 || n > kMaxISO) {
      ShowOkBox(wxString::Format(Str(L"dlgUpdateRange"), 1, kMaxISO).ToStdWstring(), MessageIcon::Error);
      return false;
    }
    if (n != 0) {
      (edited.*kIsoRow.member).value = uint16_t(n);
      fields |= kIsoRow.field;
    }
  }
  for (const SHORT_ROW& r : kEnumRows) {
    const CPropItem* item = GetPropItem(m_pCamera, r.row);
    // A negative value is an enumeration that is not set, and kNotSet or more would either read as
    // unset or not fit 16 bits.
    if (!item || !item->m_bChanged || item->m_nEnumValue < 0 || item->m_nEnumValue >= SHORTNUM::kNotSet) continue;
    (edited.*r.member).value = uint16_t(item->m_nEnumValue);
    fields |= r.field;
  }
  // With no field flagged the file is not touched, and true lets OnOK close the dialog.
  if (fields == 0) return true;
  if (!CMetaData::UpdateExifInFile(m_pszFileName, edited, fields)) return false;

  // Only after a successful write are the flagged fields copied, so the caller's record takes on
  // just what went into the file.
  EXIF_INFO& info = *m_pExifInfo;
  for (const TEXT_ROW& r : kTextRows)
    if (fields & r.field) info.*r.member = edited.*r.member;
  for (const RATIONAL_ROW& r : kRationalRows)
    if (fields & r.field) info.*r.member = edited.*r.member;
  if (fields & kIsoRow.field) info.*kIsoRow.member = edited.*kIsoRow.member;
  for (const SHORT_ROW& r : kEnumRows)
    if (fields & r.field) info.*r.member = edited.*r.member;
  return true;
}

void CExifDlg::GotoMap() {
  const std::wstring address = MapAddress(MapServiceAddress(), *m_pExifInfo);
  if (!address.empty()) OpenInBrowser(address);
}

bool CExifDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    if (pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kMapID) {
      GotoMap();
    } else if (pMes->nMsg == SPM_TREE_SELCHANGE && pMes->pSender == &m_propList) {
      // The message carries the selected row's node as an integer. Only a row with children is
      // toggled, so selecting a plain row changes nothing here.
      auto* node = reinterpret_cast<CTreeNode*>(pMes->lParam);
      if (node && !node->m_rgpChildren.empty()) {
        {
          // The render thread draws the row's expand icon by it.
          CSpriteLock lock(&m_propList);
          node->m_bExpanded = !node->m_bExpanded;
        }
        m_propList.UpdateTable();
      }
    } else if (pMes->nMsg == SPM_TREE_EXPANDED && pMes->pSender == &m_propList) {
      m_propList.UpdateTable();
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CExifDlg::Free(bool bFlag) {
  // The order matters: the list lets go of the rows, the base class shuts down, and only then are
  // the rows deleted. The two group pointers lead into the freed tree and are cleared, and the
  // icons go last because the groups refer to them.
  m_propList.ClearTable();
  CDialogSprite::Free(bFlag);
  m_root.FreeChilds();
  m_pGeneral = m_pCamera = nullptr;
  m_icons.Free();
}
