// The user's catalogues: the file that keeps them between runs and the tool panel's commands
// that create, edit and remove them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AddCatalogDlg.h"
#include "Application.h"
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "SSearchPage.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

// A record: its length L, then L bytes of name, condition and child count; the children follow.
constexpr size_t kNameChars = 32;
constexpr size_t kNameBytes = kNameChars * 4;
constexpr size_t kCountBytes = 2;
constexpr size_t kRecordLength = kNameBytes + SEARCH_CONDITION::kStoredSize + kCountBytes;
static_assert(kRecordLength == 7855);
// What a reader accepts: no condition at all up to a longer one of a later writer.
constexpr size_t kMinRecordLength = kNameBytes + kCountBytes;
constexpr size_t kMaxRecordLength = 8192;
constexpr uint16_t kMaxChildren = 0xFFFF;

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, size_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The stored name up to its end; a name filling the field has no terminator.
std::wstring NameOf(const uint8_t* p) {
  std::wstring name;
  for (size_t i = 0; i < kNameChars; ++i, p += 4) {
    const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (c == 0) break;
    name += wchar_t(c);
  }
  return name;
}

// Reads exactly count bytes of the left ones; false when the file holds fewer.
bool ReadExactly(FILE* file, uint8_t* out, size_t count, int64_t* pLeft) {
  if (int64_t(count) > *pLeft || std::fread(out, 1, count, file) != count) return false;
  *pLeft -= int64_t(count);
  return true;
}

}  // namespace

CSearchNode* CSSearchPage::LoadOneNode(FILE* file, int nDepth, int64_t* pLeft, bool* pStop) {
  uint8_t head[kCountBytes];
  if (nDepth > kMaxCatalogueDepth || !ReadExactly(file, head, kCountBytes, pLeft)) {
    *pStop = true;
    return nullptr;
  }
  const size_t length = GetU16(head);
  // A length no writer makes: this record is skipped, the next one is read after its head.
  if (length < kMinRecordLength || length > kMaxRecordLength) return nullptr;
  std::vector<uint8_t> record(length);
  if (!ReadExactly(file, record.data(), length, pLeft)) {
    *pStop = true;
    return nullptr;
  }
  // The count ends the record whatever the length of the condition before it.
  const size_t children = GetU16(record.data() + length - kCountBytes);
  if (int64_t(children) * int64_t(kCountBytes + kMinRecordLength) > *pLeft) {
    *pStop = true;
    return nullptr;
  }
  auto* node = new (std::nothrow) CSearchNode;
  if (!node) {
    *pStop = true;
    return nullptr;
  }
  node->m_bUserNode = node->m_bHasCondition = true;
  node->m_strName = NameOf(record.data()).c_str();
  // A shorter condition keeps a zero tail, a longer one is cut.
  std::vector<uint8_t> condition(SEARCH_CONDITION::kStoredSize);
  std::memcpy(condition.data(), record.data() + kNameBytes,
              std::min(length - kMinRecordLength, SEARCH_CONDITION::kStoredSize));
  node->m_Condition = SEARCH_CONDITION::Load(condition.data());
  for (size_t i = 0; i < children && !*pStop; ++i) {
    CSearchNode* child = LoadOneNode(file, nDepth + 1, pLeft, pStop);
    if (!child) continue;
    child->m_pParent = node;
    node->m_rgpChildren.push_back(child);
  }
  return node;
}

void CSSearchPage::ReadUserTree(FILE* file, CSearchNode* root) {
  if (std::fseek(file, 0, SEEK_END) != 0) return;
  int64_t left = std::ftell(file);
  if (left < 0 || std::fseek(file, 0, SEEK_SET) != 0) return;
  bool stop = false;
  while (!stop) {
    CSearchNode* node = LoadOneNode(file, 1, &left, &stop);
    if (!node) break;
    node->m_pParent = root;
    root->m_rgpChildren.push_back(node);
  }
}

void CSSearchPage::LoadUserTree() {
  if (!m_pUserRoot || !m_pUserRoot->m_rgpChildren.empty() || !m_szCatalogueFile[0]) return;
  FILE* file = std::fopen(WideToUtf8(m_szCatalogueFile).c_str(), "rb");
  if (!file) return;
  ReadUserTree(file, m_pUserRoot);
  std::fclose(file);
  CTarnholtImage8* icon = m_NodeImages.Size() > kIconCatalogue ? m_NodeImages[kIconCatalogue] : nullptr;
  auto setIcons = [icon](auto& self, CTreeNode* node) -> void {
    for (CTreeNode* child : node->m_rgpChildren) {
      child->m_pIcon = icon;
      self(self, child);
    }
  };
  setIcons(setIcons, m_pUserRoot);
}

bool CSSearchPage::WriteNodeToFile(FILE* file, const CSearchNode* node) {
  std::vector<uint8_t> record(kCountBytes + kRecordLength);
  uint8_t* p = record.data();
  PutU16(p, kRecordLength);
  p += kCountBytes;
  wchar_t name[kNameChars] = {};
  sscpy(name, kNameChars, node->m_strName.c_str());
  for (const wchar_t c : name)
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(uint32_t(c) >> (8 * i));
  node->m_Condition.Store(p);
  p += SEARCH_CONDITION::kStoredSize;
  const size_t children = std::min<size_t>(node->m_rgpChildren.size(), kMaxChildren);
  PutU16(p, children);
  if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) return false;
  for (size_t i = 0; i < children; ++i)
    if (!WriteNodeToFile(file, static_cast<const CSearchNode*>(node->m_rgpChildren[i]))) return false;
  return true;
}

bool CSSearchPage::SaveUserTree() {
  if (!m_pUserRoot) return false;
  CSafeFileWriter writer;
  bool ok = m_szCatalogueFile[0] && writer.Open(WideToUtf8(m_szCatalogueFile));
  for (const CTreeNode* child : m_pUserRoot->m_rgpChildren)
    ok = ok && WriteNodeToFile(writer.Stream(), static_cast<const CSearchNode*>(child));
  ok = ok && writer.Commit();
  if (!ok) {
    writer.Abandon();
    ShowOkBox(Str(L"catalogsavefailed"), MessageIcon::Error);
  }
  return ok;
}

void CSSearchPage::OnCreateFolder() {
  CSearchNode* parent = GetSelectedNode();
  if (!parent || !parent->m_bUserNode) return;
  CAddCatalogDlg dialog;
  if (!dialog.Create(L"IDD_DLG_SEARCH", Rect()) || dialog.DoModal() != CDialogSprite::kIdOK) return;
  auto* node = new (std::nothrow) CSearchNode;
  if (!node) return;
  node->m_bUserNode = node->m_bHasCondition = true;
  node->m_Condition = dialog.m_Condition;
  node->m_strName = dialog.m_strName;
  node->m_pIcon = m_NodeImages.Size() > kIconCatalogue ? m_NodeImages[kIconCatalogue] : nullptr;
  node->m_pParent = parent;
  parent->m_rgpChildren.push_back(node);
  parent->m_bExpanded = true;
  RefreshTree();
  SaveUserTree();
}

void CSSearchPage::OnSetFolder() {
  CSearchNode* node = GetSelectedNode();
  if (!node || !node->m_bUserNode || !node->m_bHasCondition) return;
  CAddCatalogDlg dialog;
  if (!dialog.Create(L"IDD_DLG_SEARCH", Rect())) return;
  dialog.m_Condition = node->m_Condition;
  dialog.m_strName = node->m_strName;
  if (dialog.DoModal() != CDialogSprite::kIdOK) return;
  {
    CSpriteLock lock(&m_Tree);
    node->m_Condition = dialog.m_Condition;
    node->m_strName = dialog.m_strName;
    node->m_bmpName.Free();
  }
  RefreshTree();
  UpdateList(false);
  SaveUserTree();
}

void CSSearchPage::OnDeleteFolder() {
  CSearchNode* node = GetSelectedNode();
  if (!node || !node->m_bUserNode || !node->m_bHasCondition || !node->m_pParent) return;
  if (TarnholtMessageBox(Str(L"DeletecatalogWarning"), MessageIcon::Question, MessageButtons::YesNo) !=
      CDialogSprite::kIdYes)
    return;
  std::vector<CTreeNode*>& siblings = node->m_pParent->m_rgpChildren;
  const auto at = std::find(siblings.begin(), siblings.end(), node);
  if (at == siblings.end()) return;
  // The rows and the current search let go of the catalogue before it goes.
  m_Tree.ClearTable();
  for (const CTreeNode* n = m_pCurNode; n; n = n->m_pParent)
    if (n == node) m_pCurNode = nullptr;
  siblings.erase(at);
  delete node;
  m_Tree.SelectItem(-1, false, false);
  RefreshTree();
  SaveUserTree();
}
