/*
 * Builds a tree of folders from the disk, level by level: a node holds just its own part of the
 * path, and the full path is joined from its ancestors. InitRootFolder makes the top nodes from
 * the home and media folders, SearchNode replaces a node's children with the subfolders on disk
 * and counts its pictures, and LookIntoNode walks down towards a path, reading levels that have no
 * children yet. Checking a folder covers the folders below it, including those read later.
 */
#include "FolderNode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "Folders.h"
#include "ImageCodec.h"
#include "ImageList.h"
#include "SFolderPage.h"
#include "WideString.h"

namespace {
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

enum class EntryKind { Other, Folder, File };

// What an entry is, without following a link; the file system's own answer when it gives one.
EntryKind KindOf(DIR* dir, const dirent* entry) {
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  // A symbolic link ends up as Other even when it points to a folder, so a link back to a parent
  // cannot make the search recurse without end.
  return type == DT_DIR ? EntryKind::Folder : type == DT_REG ? EntryKind::File : EntryKind::Other;
}

CTarnholtImage8* Frame(CTarnholtImageList* images, int index) {
  return images && index < images->Size() ? (*images)[index] : nullptr;
}

CFolderNode* NewFolderNode(const std::wstring& part, const std::wstring& shown, CTarnholtImageList* images) {
  auto* node = new CFolderNode;
  node->m_nType = CFolderNode::kFolderType;
  node->m_strPathPart = part.c_str();
  node->m_strName = shown.c_str();
  node->m_pIcon = Frame(images, CFolderNode::kFolderIcon);
  return node;
}
}  // namespace

void CFolderNode::Free() {
  CTreeNode::Free();
  m_nType = 0;
  m_strPathPart.Free();
}

wxString CFolderNode::GetPath() const {
  std::vector<const CFolderNode*> chain;
  // Collected from the node upwards and joined in reverse: a root "/home/u/" with "a/" and then
  // "b/" below it gives "/home/u/a/b/". No separator is added, so each part has to bring its own
  // slash.
  for (const CTreeNode* node = this; node; node = node->m_pParent) chain.push_back(static_cast<const CFolderNode*>(node));
  wxString path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->m_strPathPart.c_str();
  return path;
}

// The full length comes back even when the copy is cut or no buffer is given.
unsigned CFolderNode::GetPath(wchar_t* buffer, unsigned capacity) const {
  const wxString path = GetPath();
  if (buffer && capacity > 0) CutCopy(buffer, capacity, path.wc_str());
  return unsigned(path.length());
}

bool CFolderNode::IsChecked() const {
  // A checked ancestor counts too, so clearing a child's own flag does not uncheck it while a
  // folder above stays checked.
  return m_bChecked || (m_pParent && static_cast<const CFolderNode*>(m_pParent)->IsChecked());
}

void CFolderNode::Check(bool checked) {
  for (CTreeNode* child : m_rgpChildren) static_cast<CFolderNode*>(child)->Check(checked);
  m_bChecked = checked;
}

wxString HomeRootFolder() {
  const std::string home = HomeFolder();
  if (home.empty()) return wxString();
  return wxString::FromUTF8(home.back() == '/' ? home : home + "/");
}

bool ForEachFolderEntry(const wxString& folder, const std::function<void(const std::wstring& name, bool isFolder)>& fn) {
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.utf8_string().c_str()));
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    // Hidden entries, "." and ".." alike.
    if (entry->d_name[0] == '.') continue;
    const EntryKind kind = KindOf(dir.get(), entry);
    if (kind == EntryKind::Other) continue;
    const std::wstring name = Utf8ToWide(entry->d_name);
    // A name that does not convert back would name another entry.
    if (WideToUtf8(name) != entry->d_name) continue;
    fn(name, kind == EntryKind::Folder);
  }
  return true;
}

bool InitRootFolder(CFolderNode* root, CTarnholtImageList* images, bool) {
  root->ClearNode();
  // Read from the environment each time: a media root made since the last tree shows up.
  std::vector<wxString>& roots = CSFolderPage::sm_aszRootDir;
  roots.clear();
  if (const wxString home = HomeRootFolder(); !home.empty()) roots.push_back(home);
  for (const wxString& media : MediaRootsQuery()()) roots.push_back(media);
  for (const wxString& path : roots) {
    CFolderNode* node = NewFolderNode(path.ToStdWstring(), path.ToStdWstring(), images);
    // No parent link: a root is the top of every path chain.
    root->m_rgpChildren.push_back(node);
    SearchNode(node, 1, images);
  }
  return true;
}

void SearchNode(CFolderNode* node, int depth, CTarnholtImageList* images) {
  if (depth <= 0 || !node) return;
  node->FreeChilds();
  node->m_nImageCount = 0;
  // Reset because an earlier read may have found pictures that are gone now.
  if (node->m_nType == CFolderNode::kFolderType) node->m_pIcon = Frame(images, CFolderNode::kFolderIcon);
  const wxString folder = node->GetPath();
  if (folder.empty()) return;
  ForEachFolderEntry(folder, [&](const std::wstring& name, bool isFolder) {
    if (!isFolder) {
      if (CImageCodec::GetImageType(name.c_str()) != IMAGE_TYPE_UNKNOWN) {
        ++node->m_nImageCount;
        node->m_pIcon = Frame(images, CFolderNode::kPhotoFolderIcon);
      }
      return;
    }
    // The two dots count towards the limit, so a cut name is exactly kMaxShownName long; the path
    // part keeps the full name.
    const std::wstring shown =
        name.length() > CFolderNode::kMaxShownName ? name.substr(0, CFolderNode::kMaxShownName - 2) + L".." : name;
    CFolderNode* child = NewFolderNode(name + L"/", shown, images);
    // Linked before the recursion: SearchNode takes the folder from GetPath, which would otherwise
    // yield just the child's own part.
    child->m_pParent = node;
    child->m_bChecked = node->m_bChecked;
    node->m_rgpChildren.push_back(child);
    SearchNode(child, depth - 1, images);
  });
}

CFolderNode* LookIntoNode(CFolderNode* node, const wxString& path, CTarnholtImageList* images) {
  if (!node) return nullptr;
  if (node->m_rgpChildren.empty()) SearchNode(node, 1, images);
  for (CTreeNode* item : node->m_rgpChildren) {
    auto* child = static_cast<CFolderNode*>(item);
    const wxString childPath = child->GetPath();
    // Compared over the shorter length: for "/home/u/a/b/", the child "/home/u/a/" matches and is
    // searched further, while "/home/u/a/b/" has the full length and is the result. The slash
    // ending a child's path keeps "/home/u/a/" from matching "/home/u/ab/".
    const size_t n = std::min(childPath.length(), path.length());
    if (childPath.compare(0, n, path, 0, n) != 0) continue;
    if (childPath.length() < path.length()) return LookIntoNode(child, path, images);
    if (child->m_rgpChildren.empty()) SearchNode(child, 1, images);
    return child;
  }
  return nullptr;
}
