/*
 * Edits one photo's keywords in memory and writes them to the file only on OK. OnInitDialog finds
 * the controls, loads the file's tags and the defined ones, and fills both lists; the button
 * handlers then change m_rgPhotoTags and call UpdateList, which redraws from the vectors. List
 * rows and vector indices must therefore stay in step. OnOK joins the shown and kept tags into one
 * string, writes it into the photo and then refreshes the database record.
 */
#include "AddTagDlg.h"

#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "MainWindowServices.h"
#include "MetaData.h"
#include "RenderWindowHooks.h"
#include "SButton.h"
#include "STree.h"

namespace {

// Counts wchar_t units without the terminator; text must not be null, since wcslen reads it.
std::wstring Cut(const wchar_t* text, size_t chars) { return std::wstring(text, std::min(std::wcslen(text), chars)); }

template <class T>
T* Control(const CDialogSprite& dialog, unsigned int id, int type) {
  // The type is compared before the static_cast, which checks nothing itself, so callers must pass
  // the type constant that belongs to T.
  const CDialogSprite::_CTRL_INFO_* info = dialog.GetCtrlInfo(id);
  return info && info->type == type ? static_cast<T*>(info->pSprite) : nullptr;
}

}  // namespace

bool CAddTagDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  auto* add = Control<CSButton>(*this, kAddButton, CTRL_TYPE_BUTTON);
  auto* typed = Control<CSButton>(*this, kNewButton, CTRL_TYPE_BUTTON);
  auto* remove = Control<CSButton>(*this, kRemoveButton, CTRL_TYPE_BUTTON);
  if (!add || !typed || !remove) return false;
  // kAddIcon is the higher of the two frame indices, so this one test covers both: with kAddIcon 2
  // the strip needs at least 3 frames.
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"arrow.png"), 16) || m_ImageList.Size() <= int(kAddIcon))
    return false;
  if (!add->SetIcon(m_ImageList[kAddIcon]) || !typed->SetIcon(m_ImageList[kNewIcon]) || !remove->SetIcon(L"close.png"))
    return false;
  m_pEdit = Control<CEditSprite>(*this, kNewTagEdit, CTRL_TYPE_EDIT);
  m_pList1 = Control<CFlatSimpleList>(*this, kDefinedList, CTRL_TYPE_LIST);
  m_pList2 = Control<CFlatSimpleList>(*this, kPhotoList, CTRL_TYPE_LIST);
  if (!m_pEdit || !m_pList1 || !m_pList2) return false;
  m_pEdit->SetMaxLen(kMaxTypedChars);
  AddUpdateDataPair(kNewTagEdit, &m_strNewTag, DATA_STRING, 0, 0);
  GetFileTags();
  GetPhotoDBTags();
  UpdateList();
  return true;
}

void CAddTagDlg::GetFileTags() {
  m_rgPhotoTags.clear();
  m_rgKeptTags.clear();
  CMetaData meta(0, 0);
  if (!meta.FromFile(m_strPath.c_str())) return;
  std::vector<std::wstring> tags = CPhotoCache::SplitTags(meta.m_ExifInfo.m_strTags.c_str());
  // With 20 tags in the file, 16 go to m_rgPhotoTags and 4 to m_rgKeptTags; with 5, the kept list
  // is empty.
  const size_t shown = std::min(tags.size(), kMaxShownTags);
  m_rgPhotoTags.assign(tags.begin(), tags.begin() + ptrdiff_t(shown));
  m_rgKeptTags.assign(tags.begin() + ptrdiff_t(shown), tags.end());
}

void CAddTagDlg::GetPhotoDBTags() {
  m_rgDefinedTags.clear();
  if (!m_pTagNode) return;
  for (const CTreeNode* child : m_pTagNode->m_rgpChildren) {
    if (!child || !child->m_strName.IsValid()) continue;
    CPhotoCache::_TAG_ tag;
    const std::wstring name = Cut(child->m_strName.m_pStr, kMaxAddedChars);
    // wcscpy has no bound of its own; the cut above limits it to 31 characters and the terminator.
    std::wcscpy(tag.szTag, name.c_str());
    m_rgDefinedTags.push_back(tag);
  }
}

// Derives each button's state afresh from the controls, so it can be called after any change. The
// null checks let it run before OnInitDialog has found them.
void CAddTagDlg::UpdateButton() {
  const struct {
    unsigned int id;
    bool enable;
  } kButtons[] = {
      {kAddButton, m_pList1 && m_pList1->GetCurSelIndex() >= 0},
      {kNewButton, m_pEdit && m_pEdit->GetCount() > 0},
      {kRemoveButton, m_pList2 && m_pList2->GetCurSelIndex() >= 0},
  };
  for (const auto& b : kButtons)
    if (auto* button = dynamic_cast<CSButton*>(GetDlgItem(b.id))) button->EnableButton(b.enable);
}

void CAddTagDlg::UpdateList() {
  if (!m_pList1 || !m_pList2) return;
  m_pList1->ResetContents();
  for (const CPhotoCache::_TAG_& tag : m_rgDefinedTags) m_pList1->AddItem(tag.szTag, nullptr);
  m_pList2->ResetContents();
  // Only the row text is cut. Rows follow the vector's order, which lets OnDelTag use a row number
  // as an index.
  for (const std::wstring& tag : m_rgPhotoTags)
    m_pList2->AddItem(Cut(tag.c_str(), CPhotoCache::kMaxTagChars).c_str(), nullptr);
  // Refilled lists have no selection.
  UpdateButton();
}

bool CAddTagDlg::AddTagToList(const wchar_t* tag) {
  if (!tag || !tag[0]) return false;
  if (std::wcschr(tag, L' ')) {
    ShowOkBox(Str(L"Tagnoblank"), MessageIcon::Error);
    return false;
  }
  const auto same = [tag](const std::wstring& t) { return wcscasecmp(t.c_str(), tag) == 0; };
  // Kept tags are searched too, or a tag the user cannot see would be written twice.
  if (std::any_of(m_rgPhotoTags.begin(), m_rgPhotoTags.end(), same) ||
      std::any_of(m_rgKeptTags.begin(), m_rgKeptTags.end(), same))
    return false;
  m_rgPhotoTags.push_back(Cut(tag, kMaxAddedChars));
  UpdateList();
  return true;
}

void CAddTagDlg::OnAddTag() {
  const int row = m_pList1 ? m_pList1->GetCurSelIndex() : -1;
  if (row < 0 || size_t(row) >= m_rgDefinedTags.size()) return;
  // The pointer stays valid through the refill, because UpdateList only reads m_rgDefinedTags.
  AddTagToList(m_rgDefinedTags[size_t(row)].szTag);
}

void CAddTagDlg::OnNewTag() {
  UpdateData(true);
  // A refused tag leaves the edit's text in place for the user to correct.
  if (!m_strNewTag.IsValid() || !AddTagToList(m_strNewTag.m_pStr)) return;
  m_strNewTag = L"";
  UpdateData(false);
  // Needed again: UpdateList set the buttons while the edit still held the text.
  UpdateButton();
}

void CAddTagDlg::OnDelTag() {
  const int row = m_pList2 ? m_pList2->GetCurSelIndex() : -1;
  // Erasing by index, not by text, removes the right tag even when two long ones look alike once
  // cut.
  if (row >= 0 && size_t(row) < m_rgPhotoTags.size()) m_rgPhotoTags.erase(m_rgPhotoTags.begin() + row);
  UpdateList();
}

void CAddTagDlg::OnBtnClicked(unsigned int id) {
  switch (id) {
    case kRemoveButton: OnDelTag(); break;
    case kNewButton: OnNewTag(); break;
    case kAddButton: OnAddTag(); break;
    default: break;
  }
  CDialogSprite::OnBtnClicked(id);
}

bool CAddTagDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && (pMes->nMsg == SPM_TREE_SELCHANGE || pMes->nMsg == SPM_EDIT_CHANGED)) UpdateButton();
  return CDialogSprite::ProcessMessage(pMes);
}

std::wstring CAddTagDlg::KeywordList() const {
  std::wstring list;
  // Kept tags come last, so a tag added in the dialog lands before them: shown "a", "b" and kept
  // "c" give "a b c".
  for (const auto* tags : {&m_rgPhotoTags, &m_rgKeptTags}) {
    for (const std::wstring& tag : *tags) {
      if (!list.empty()) list += L' ';
      list += tag;
    }
  }
  return list;
}

void CAddTagDlg::OnOK() {
  const std::wstring list = KeywordList();
  // The limit counts the kept tags and the blanks too, so a list can be too long though few tags
  // show.
  if (list.size() > CPhotoCache::kMaxListChars) {
    ShowOkBox(Str(L"TagTooLong"), MessageIcon::Error);
    return;
  }
  // Must come before the write, after which the path no longer gives the old bytes.
  StorePhotoFilesBeforeChange(m_strPath);
  CMetaData meta(0, 0);
  if (!meta.FromFile(m_strPath.c_str()) || !meta.WriteTagsToFile(m_strPath.c_str(), list.c_str())) {
    ShowOkBox(Str(L"AddTagFailed"), MessageIcon::Error);
    return;
  }
  // The file has its tags whether or not the record can be made; without one the database
  // keeps the record it had.
  g_PhotoDB.ReplacePhotoData(m_strPath.c_str());
  CDialogSprite::OnOK();
}
