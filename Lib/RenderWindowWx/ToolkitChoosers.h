#pragma once
// The toolkit's own file, folder and colour choosers behind the window's chooser hooks,
// parented to the program's top window, and its default web browser. User-interface thread
// only.
#include <vector>
#include <string>

#include "RenderWindowHooks.h"

bool ToolkitChooseFile(const CFileChooserRequest& request, std::vector<std::wstring>& paths);
bool ToolkitChooseFolder(const std::wstring& title, const std::wstring& start, std::wstring& folder);
bool ToolkitChooseColour(CPixel8& colour);
bool ToolkitOpenBrowser(const std::wstring& address);

// Points the hooks at the four above; the program's start-up calls it, tests leave it out and
// answer the hooks themselves.
void InstallToolkitChoosers();
