#pragma once
// The tag dialog: the keyword tags of one photo file, edited beside the tags the search page
// defines, written into the photo's own EXIF block on OK and then into the photo database.
// The photo is the user's file: a tag the dialog does not show (past the 16th) or shows cut
// (longer than a row holds) goes back into the file as it was. User-interface thread.
#include <string>
#include <vector>

#include "DialogSprite.h"
#include "ImageList.h"
#include "PhotoCache.h"
#include "VarStr.h"

class CEditSprite;
class CFlatSimpleList;
class CTreeNode;

class CAddTagDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kDefinedList = 1013, kPhotoList = 1018, kNewTagEdit = 1014;
  static constexpr unsigned int kAddButton = 1015, kNewButton = 1017, kRemoveButton = 1020;
  // The photo's tags shown; the file's further tags are kept aside.
  static constexpr size_t kMaxShownTags = 16;
  // A typed tag, and any tag the dialog adds, at most.
  static constexpr unsigned int kMaxTypedChars = 30;
  static constexpr size_t kMaxAddedChars = 31;
  // The icon strip's frames of the two arrow buttons.
  static constexpr unsigned int kAddIcon = 2, kNewIcon = 1;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Writes the tags into the photo and closes; a list that is too long or a failed write shows
  // its message and keeps the dialog open with nothing written.
  void OnOK() override;
  void OnBtnClicked(unsigned int id) override;
  bool OnInitDialog() override;

  // The file's distinct tags: the first kMaxShownTags become the photo's tags, the rest are
  // kept aside.
  void GetFileTags();
  // The named children of the search page's tag node; none without the node.
  void GetPhotoDBTags();
  void UpdateButton();
  void UpdateList();
  // Appends a tag to the photo's tags. False, with nothing added, for a tag holding a blank
  // (with a message) or one the photo has already, ignoring case (silently).
  bool AddTagToList(const wchar_t* tag);
  void OnAddTag();
  void OnNewTag();
  void OnDelTag();
  // The list OnOK writes: the photo's tags, then the kept ones, single blanks between.
  std::wstring KeywordList() const;

  std::wstring m_strPath;             // set before Create
  CTreeNode* m_pTagNode = nullptr;    // the search page's tag node, borrowed; may stay null
  CTarnholtImageList m_ImageList;     // "arrow.png"
  std::vector<CPhotoCache::_TAG_> m_rgDefinedTags;
  std::vector<std::wstring> m_rgPhotoTags;  // whole; the list shows each cut to a row
  std::vector<std::wstring> m_rgKeptTags;   // the file's tags past kMaxShownTags
  VAR_STR m_strNewTag;                      // bound to the edit
  CFlatSimpleList* m_pList1 = nullptr;      // the defined tags
  CFlatSimpleList* m_pList2 = nullptr;      // the photo's tags
  CEditSprite* m_pEdit = nullptr;
};
