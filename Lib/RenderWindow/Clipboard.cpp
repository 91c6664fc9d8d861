#include "Clipboard.h"

#include <string>
#include <vector>

#include "FileTransfer.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

IClipboardBackend* g_pClipboard = nullptr;  // user-interface thread

std::string ToPath(const wxString& name) { return WideToUtf8(name.ToStdWstring()); }

}  // namespace

void SetClipboardBackend(IClipboardBackend* backend) { g_pClipboard = backend; }

bool CClipboard::HaveContent(ClipboardFormat format) { return g_pClipboard && g_pClipboard->Offers(format); }

bool CClipboard::SetContent(const wxString& text) { return g_pClipboard && g_pClipboard->SetText(text); }

wxString CClipboard::GetTextContent() {
  wxString text;
  if (!g_pClipboard || !g_pClipboard->GetText(&text)) return wxString();
  return text;
}

wxArrayString CClipboard::GetFileNames() {
  wxArrayString files;
  if (!g_pClipboard || !g_pClipboard->GetFileNames(&files)) return wxArrayString();
  return files;
}

bool CClipboard::CutOrCopyFiles(const wxArrayString& files) {
  if (files.IsEmpty()) return false;
  return g_pClipboard && g_pClipboard->SetFileNames(files);
}

bool CClipboard::PasteFile(wxString folder, bool move, wxArrayString* leftOut) {
  // Taken once: the moves below change what the names point at.
  const wxArrayString names = GetFileNames();
  std::vector<std::string> sources;
  for (const wxString& name : names) sources.push_back(ToPath(name));
  // A paste never replaces a file: a file named on the clipboard whose name is taken goes
  // beside it under the next free name, and a merged folder keeps its own files.
  const auto clash = [](const std::string&, const std::string&, bool inMergedFolder) {
    return inMergedFolder ? ClashAnswer::Skip : ClashAnswer::KeepBoth;
  };
  bool moved = false;
  std::vector<std::string> failed;
  const bool ok = TransferFiles(sources, ToPath(folder), move, clash, &moved, &failed);
  if (leftOut) {
    leftOut->clear();
    for (const std::string& path : failed) leftOut->Add(wxString(Utf8ToWide(path)));
  }
  // A cut pastes once: the names on the clipboard no longer point at the files.
  if (moved) g_pClipboard->Clear();
  return ok;
}

bool CClipboard::CopyBitmap(CTarnholtImage8* image) {
  if (!image || !image->m_pBuffer) return false;
  return g_pClipboard && g_pClipboard->SetBitmap(*image);
}

bool CClipboard::GetBitmap(CTarnholtImage8* image) {
  if (!image || !g_pClipboard) return false;
  if (g_pClipboard->Offers(ClipboardFormat::FileNames)) {
    const wxArrayString files = GetFileNames();
    return !files.IsEmpty() && image->LoadFile(files[0]);
  }
  return g_pClipboard->Offers(ClipboardFormat::Bitmap) && g_pClipboard->GetBitmap(image);
}
