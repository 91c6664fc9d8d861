#pragma once
// Where a save goes: the folder a file chooser starts in, the name it proposes, the folder
// remembered per kind of save under "Last Path", and the notice of where a file went. Shared by
// every dialog that saves a file. User-interface thread.
#include <string>

#include <wx/string.h>

#include "Rect.h"

// Where a file chooser starts: the folder remembered under "Last Path"/key, else PhotoFolder.
std::wstring ChooserStartFolder(const wchar_t* key, const wchar_t* photo);
// The folder of photo (a path; may be null or empty), else the user's Pictures folder: where a
// chooser for a file to go with the photo starts.
std::wstring PhotoFolder(const wchar_t* photo);
// The name a save into folder proposes: photo's name (the text of "untitle" without a photo)
// and ext. When that would name photo itself, suffix goes before ext, so that one Enter never
// replaces the photo.
std::wstring ProposedSaveName(const std::wstring& folder, const wchar_t* photo, const std::wstring& ext,
                              const std::wstring& suffix);
// A name no file in folder has: photo's name (the text of "untitle" without a photo), suffix
// and ext, with -2, -3 and so on after the suffix while the name is taken.
std::wstring FreeSaveName(const std::wstring& folder, const wchar_t* photo, const std::wstring& suffix,
                          const std::wstring& ext);
// The suffix a proposal takes after the photo's name: its pixel size.
std::wstring SizeSuffix(Size size);
// Tells where a save put its file.
void TellSavedFile(const std::wstring& path);
// Remembers the folder of path under "Last Path"/key.
void SaveLastPath(const wxString& path, const wxString& key);
