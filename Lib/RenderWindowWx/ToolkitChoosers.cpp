/*
 * Runs the toolkit's modal choosers and hands the picks back through the caller's reference
 * arguments. Those are written only after OK, so a cancel returns false and leaves them as they
 * were. InstallToolkitChoosers stores the functions in the shared hooks, and callers of the hooks
 * reach the dialogs from then on.
 */
#include "ToolkitChoosers.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

// request.style goes to wxFileDialog unconverted, so these flags have to equal their wx
// counterparts; a difference stops the build here.
static_assert(CFileChooserRequest::Open == wxFD_OPEN && CFileChooserRequest::Save == wxFD_SAVE &&
              CFileChooserRequest::OverwritePrompt == wxFD_OVERWRITE_PROMPT &&
              CFileChooserRequest::MustExist == wxFD_FILE_MUST_EXIST && CFileChooserRequest::Multiple == wxFD_MULTIPLE);

namespace {
// Null while there is no application object, which leaves the dialog without a parent.
wxWindow* ChooserParent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
}  // namespace

bool ToolkitChooseFile(const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
  const wxString wildcard = request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                                     : wxString(request.wildcard);
  // GTK's chooser keeps a window name of its own; the name given counts on the other toolkits.
  wxFileDialog dialog(ChooserParent(), request.message, request.folder, request.name, wildcard, request.style,
                      wxDefaultPosition, wxDefaultSize, wxS("filedlg"));
  // The further folders as shortcuts in the chooser's side bar.
  GtkWidget* widget = dialog.GetHandle();
  // With a handle that is not a GTK file chooser no shortcut is added. A folder GTK refuses is
  // passed over silently, as no error pointer is given.
  for (const std::wstring& place : request.places) {
    if (widget && GTK_IS_FILE_CHOOSER(widget))
      gtk_file_chooser_add_shortcut_folder(GTK_FILE_CHOOSER(widget), wxString(place).utf8_str(), nullptr);
  }
  if (dialog.ShowModal() != wxID_OK) return false;
  wxArrayString chosen;
  // With multiple selection wx reports the picks through GetPaths; GetPath serves a single one.
  if (request.style & CFileChooserRequest::Multiple) {
    dialog.GetPaths(chosen);
  } else {
    chosen.Add(dialog.GetPath());
  }
  // Appended, so entries the caller already had in paths stay in front.
  for (const wxString& path : chosen) paths.push_back(path.ToStdWstring());
  return true;
}

bool ToolkitChooseFolder(const std::wstring& title, const std::wstring& start, std::wstring& folder) {
  wxDirDialog dialog(ChooserParent(), title, start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return false;
  folder = dialog.GetPath().ToStdWstring();
  return true;
}

bool ToolkitChooseColour(CPixel8& colour) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(wxColour(colour.r, colour.g, colour.b));
  wxColourDialog dialog(ChooserParent(), &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxColour chosen = dialog.GetColourData().GetColour();
  // The dialog supplies red, green and blue; the caller's alpha is carried over.
  colour = CPixel8(chosen.Red(), chosen.Green(), chosen.Blue(), colour.a);
  return true;
}

bool ToolkitOpenBrowser(const std::wstring& address) { return wxLaunchDefaultBrowser(wxString(address)); }

void InstallToolkitChoosers() {
  CRenderWindowHooks& hooks = RenderWindowHooks();
  hooks.ChooseFile = ToolkitChooseFile;
  hooks.ChooseFolder = ToolkitChooseFolder;
  hooks.ChooseColour = ToolkitChooseColour;
  hooks.OpenBrowser = ToolkitOpenBrowser;
}
