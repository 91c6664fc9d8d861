/*
 * Picks start folders and file names for save choosers and keeps one folder per key in the
 * profile. SaveLastPath stores what ChooserStartFolder later reads back under the same key. The
 * name functions take the folder as an argument, so it has to be settled before a name is
 * proposed.
 */
#include "SaveLocation.h"

#include <sys/stat.h>

#include <wx/filename.h>

#include "Application.h"
#include "Folders.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {
constexpr wchar_t kLastPathSection[] = L"Last Path";
}  // namespace

std::wstring ChooserStartFolder(const wchar_t* key, const wchar_t* photo) {
  wxString folder;
  g_Data.GetProfileString(kLastPathSection, key, wxString(), folder, true);
  return folder.empty() ? PhotoFolder(photo) : folder.ToStdWstring();
}

std::wstring PhotoFolder(const wchar_t* photo) {
  if (photo && photo[0]) return wxFileName(photo).GetPath().ToStdWstring();
  const std::string pictures = XdgUserFolder("XDG_PICTURES_DIR", "Pictures");
  struct stat st;
  // stat follows links, so a link to a folder counts; a missing path or a plain file falls through
  // to the home folder.
  if (!pictures.empty() && stat(pictures.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Utf8ToWide(pictures);
  return Utf8ToWide(HomeFolder());
}

std::wstring ProposedSaveName(const std::wstring& folder, const wchar_t* photo, const std::wstring& ext,
                              const std::wstring& suffix) {
  if (!photo || !photo[0]) return Str(L"untitle") + ext;
  const std::wstring stem = wxFileName(photo).GetName().ToStdWstring();
  const std::wstring name = stem + ext;
  // Photo /p/a.jpg saved into /p with ext .jpg and suffix -800x600 gives a-800x600.jpg; with ext
  // .png it stays a.png.
  const bool bSelf = wxFileName(folder, name).GetFullPath().ToStdWstring() == photo;
  return bSelf ? stem + suffix + ext : name;
}

std::wstring FreeSaveName(const std::wstring& folder, const wchar_t* photo, const std::wstring& suffix,
                          const std::wstring& ext) {
  const std::wstring stem =
      photo && photo[0] ? wxFileName(photo).GetName().ToStdWstring() : std::wstring(Str(L"untitle"));
  std::wstring name = stem + suffix + ext;
  // A folder of that name also counts as taken.
  for (int n = 2; wxFileName(folder, name).Exists(); ++n) name = stem + suffix + L"-" + std::to_wstring(n) + ext;
  return name;
}

std::wstring SizeSuffix(Size size) { return wxString::Format(L"-%dx%d", size.width, size.height).ToStdWstring(); }

void TellSavedFile(const std::wstring& path) {
  const wxString text = wxString::Format(wxString(Str(L"savedfileat")), wxString(path));
  ShowOkBox(text.ToStdWstring(), MessageIcon::Notice);
}

void SaveLastPath(const wxString& path, const wxString& key) {
  // GetPath drops the last component, so path must name the file: /p/a.png stores /p.
  g_Data.WriteProfileString(kLastPathSection, key, wxFileName(path).GetPath(), true);
}
