// The main window's folder watcher: the removable-media roots, where a mounted volume appears,
// and the album's current folder, whose files the album lists.
#include <wx/dir.h>
#include <wx/filename.h>

#include "BrenvikDlg.h"
#include "FolderNode.h"
#include "Folders.h"
#include "SAlbumPage.h"

namespace {
// What changes a listing. Not reads: listing the folder reads it, and a watch that woke on that
// would list it again without end.
constexpr int kFolderChanges = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY;

std::vector<wxString> ExistingMediaRoots() {
  std::vector<wxString> roots;
  for (const std::string& root : RemovableMediaRoots()) roots.push_back(wxString::FromUTF8(root));
  return roots;
}

// A folder with exactly one trailing separator.
wxString AsFolder(const wxString& path) {
  wxString folder = path;
  while (folder.size() > 1 && folder.EndsWith("/")) folder.RemoveLast();
  return folder + "/";
}

bool IsMediaRoot(const wxString& folder, const std::vector<wxString>& roots) {
  for (const wxString& root : roots) {
    if (AsFolder(root) == AsFolder(folder)) return true;
  }
  return false;
}
}  // namespace

std::function<std::vector<wxString>()>& MediaRootsQuery() {
  static std::function<std::vector<wxString>()> query = ExistingMediaRoots;
  return query;
}

bool CBrenvikDlg::CreateWatcherIfNecessary() {
  if (m_pWatcher) return false;
  m_pWatcher = std::make_unique<wxFileSystemWatcher>();
  m_pWatcher->SetOwner(this);
  return true;
}

wxString CBrenvikDlg::RemoveWatchDir() {
  if (!m_pWatcher) return wxString();
  const std::vector<wxString> roots = MediaRootsQuery()();
  wxArrayString watched;
  m_pWatcher->GetWatchedPaths(&watched);
  wxString album;
  for (const wxString& path : watched) {
    if (!IsMediaRoot(path, roots)) {
      album = path;
      break;
    }
  }
  m_pWatcher->RemoveAll();
  for (const wxString& root : roots) m_pWatcher->Add(wxFileName::DirName(root), kFolderChanges);
  return album;
}

wxString CBrenvikDlg::ChangeWatchDir(const wxString& path) {
  if (!m_pWatcher) return wxString();
  const wxString before = RemoveWatchDir();
  // The folder itself, not what lies below it.
  if (!path.empty() && wxDirExists(path)) m_pWatcher->Add(wxFileName::DirName(path), kFolderChanges);
  return before;
}

void CBrenvikDlg::OnFileSystemChanged(wxFileSystemWatcherEvent& event) {
  if (!m_pAlbumPage) return;
  // Warnings and errors too are no change of the folder.
  if (!(event.GetChangeType() & kFolderChanges)) return;
  wxFileName name = event.GetPath();
  name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                 wxPATH_NORM_SHORTCUT);
  // A folder's own event concerns the folder it is in.
  if (name.IsDir()) name.RemoveLastDir();
  if (IsMediaRoot(name.GetPath(wxPATH_GET_SEPARATOR), MediaRootsQuery()())) {
    m_pAlbumPage->PostMessage(SPM_ALBUM_VOLUMES_CHANGED, 0, 0, nullptr);
  } else {
    RefreshCurDir();
  }
}
