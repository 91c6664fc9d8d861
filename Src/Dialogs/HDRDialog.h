#pragma once
// The exposure merge: two or three aligned exposures of one scene merged into one picture with
// a live preview. The dialog builds its own one-layer document on the reference exposure (the
// darker of two, the middle of three by mean grey), the merge writes into that layer, and the
// album opens the document as a new page after OK. Shadow, mid-tone and highlight detail are
// linked to sum to 100. No history step: the result is a new document.
#include <vector>

#include "BVDoc.h"
#include "FilterDialog.h"
#include "HDRMerge.h"
#include "ShakeMap.h"

class CHDRDialog : public CFilterDialog {
 public:
  static constexpr unsigned int kShadowID = 1141, kMidID = 1204, kHighID = 1203, kEnhanceID = 1205, kRadiusID = 1130;
  static constexpr size_t kPathChars = 1024, kNameChars = 256;

  struct PHOTO_ITEM {
    wchar_t m_szPath[kPathChars] = {};
    wchar_t m_szName[kNameChars] = {};
    CTarnholtImage8* m_pImage = nullptr;  // owned; freed by Free
    unsigned char m_nGray = 0;            // mean grey, the sort key
    SHAKE_MAP m_Map;                      // alignment to the reference
  };

  CHDRDialog();
  ~CHDRDialog() override;

  // One exposure, before DoModal, at most three. False, nothing added, when the picture does
  // not load or the path does not fit its buffer.
  bool AddPhoto(const wchar_t* path, const wchar_t* name, unsigned char gray, SHAKE_MAP map);
  // Ascending mean grey.
  static int CompareItemByGray(const void* a, const void* b);
  // The dialog's document: one base layer holding the photo, named after it.
  bool CreateDoc(PHOTO_ITEM* item);
  CBVDoc* GetDocument() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Nothing while the three details are all 0: there is no share to give.
  void OnPreview() override;
  void Free(bool bFlag) override;

  // The linkage of the detail sliders after one of them moved.
  void LinkDetails(const CMessageSprite* pSender);

  CBVDoc m_doc;
  std::vector<PHOTO_ITEM> m_rgPhotos;
  PHOTO_ITEM* m_pBrightest = nullptr;
  PHOTO_ITEM* m_pMiddle = nullptr;  // null with two photos
  PHOTO_ITEM* m_pDarkest = nullptr;
  CHDRMerge m_merger;
  CHDRMerge::_PARAM_ m_param;
  CSliderSprite* m_shadow = nullptr;
  CSliderSprite* m_mid = nullptr;
  CSliderSprite* m_high = nullptr;
  CSliderSprite* m_enhance = nullptr;
  CSliderSprite* m_radius = nullptr;
};

// One exposure as the album hands it over.
struct HDR_PHOTO {
  const wchar_t* path;
  const wchar_t* name;
  unsigned char gray;
  SHAKE_MAP map;
};

// The document name of a merge of photo path: its folder and name, "(", the text, ")" and its
// extension; "/Photos/IMG_1.JPG" and "Merge" give "/Photos/IMG_1(Merge).JPG", or
// "/Photos/IMG_1(Merge) 2.JPG" and so on when a file has that name. False when the name would
// not fit kPathChars characters or whether a file has it cannot be told.
bool MergedDocumentName(const wchar_t* path, const wchar_t* text, wchar_t* out, size_t outChars);

// The album's exposure merge once its photos are aligned: the dialog from "IDD_DLG_HDR" with
// the photos in the album's order, run modally; after OK the merged document, named after the
// reference photo with the text of "merge", opens in a new edit page. The dialog's result, or 0
// when it could not be built or a photo could not be added ("unexpect" shown for the latter).
int RunExposureMergeDialog(const std::vector<HDR_PHOTO>& photos);
