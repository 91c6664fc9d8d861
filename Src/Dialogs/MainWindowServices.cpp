/*
 * Holds the one registered services pointer for the dialogs; with none registered,
 * StorePhotoFilesBeforeChange returns without doing anything.
 */
#include "MainWindowServices.h"

namespace {
IMainWindowServices* s_pServices = nullptr;
}  // namespace

IMainWindowServices* MainWindowServices() { return s_pServices; }

void SetMainWindowServices(IMainWindowServices* pServices) { s_pServices = pServices; }

void StorePhotoFilesBeforeChange(const wxString& path) {
  if (s_pServices) s_pServices->StorePhotoFiles(path);
}
