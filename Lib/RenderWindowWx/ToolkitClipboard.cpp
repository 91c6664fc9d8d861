/*
 * Moves text, file lists and pictures between the program and the desktop clipboard, opening the
 * clipboard for each operation through a scoped lock and returning false when that fails. Copies
 * go out as heap objects handed over by SetData. File paths are percent-encoded into URI lists on
 * the way out and decoded on the way in. A copied picture is duplicated and shared with its
 * clipboard object, while the backend keeps only a weak pointer, so a paste can tell whether that
 * object still lives and skip the PNG.
 */
#include "ToolkitClipboard.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "CxFile.h"
#include "CxImagePNG.h"
#include "ImageCoreWx.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

const char kUriList[] = "text/uri-list";
const char kGnomeFiles[] = "x-special/gnome-copied-files";

// Hands a data object to the clipboard, which owns it from then on, even when it refuses it.
bool SetData(wxDataObject* data) {
  wxClipboardLocker lock;
  if (!lock) {
    // The clipboard never received the object, so it has to be freed here.
    delete data;
    return false;
  }
  return wxTheClipboard->SetData(data);
}

// wxCustomDataObject copies the bytes, so a temporary string may be passed. The caller owns the
// result until a composite or the clipboard takes it.
wxCustomDataObject* BytesObject(const char* format, const std::string& bytes) {
  auto* data = new wxCustomDataObject(wxDataFormat(format));
  data->SetData(bytes.size(), bytes.data());
  return data;
}

// The slash counts as plain so that a path keeps its separators; bytes of 0x80 and above, as in
// UTF-8 sequences, get escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Pictures come from the desktop's clipboard as PNG.
void EnsurePngHandler() {
  // The check keeps repeated pastes from registering a second handler; wxImage owns the one added.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

// A copied picture offered as PNG, encoded only when a program asks for it, once: a camera's
// photo took seconds to encode, and a copy pasted back into this program never needs it. The
// clipboard owns the object and drops it when its content is replaced or another program
// takes the clipboard.
class CPictureData : public wxDataObjectSimple {
 public:
  explicit CPictureData(std::shared_ptr<const CTarnholtImage8> picture)
      : wxDataObjectSimple(wxDataFormat(wxDF_BITMAP)), m_pPicture(std::move(picture)) {}

  // Asking for the size already runs the encoder, since the length is not known before.
  size_t GetDataSize() const override { return Png().size(); }
  bool GetDataHere(void* buf) const override {
    const std::string& png = Png();
    // A failed encoding has size 0 and is reported as no data.
    if (png.empty()) return false;
    std::memcpy(buf, png.data(), png.size());
    return true;
  }
  // The overloads by format, which the ones above would hide.
  size_t GetDataSize(const wxDataFormat&) const override { return GetDataSize(); }
  bool GetDataHere(const wxDataFormat&, void* buf) const override { return GetDataHere(buf); }
  bool SetData(const wxDataFormat&, size_t len, const void* buf) override { return SetData(len, buf); }
  using wxDataObjectSimple::SetData;

 private:
  // Empty when the encoder failed.
  const std::string& Png() const {
    if (!m_bEncoded) {
      // Set before encoding, so a failure is remembered as an empty string and not tried again.
      m_bEncoded = true;
      const CTarnholtImage8& picture = *m_pPicture;
      CxImagePNG::ROW_SOURCE source;
      source.width = picture.m_nWidth;
      source.height = picture.m_nHeight;
      source.channels = 4;
      // CPixel8 is blue, green, red, alpha in memory, as the encoder takes a row.
      static_assert(sizeof(CPixel8) == 4);
      // The reference stays valid during the encoding because m_pPicture holds the picture.
      source.row = [&picture](uint32_t y) { return reinterpret_cast<const uint8_t*>(picture.GetBuffer(0, y)); };
      CxMemFile file;
      if (CxImagePNG::EncodeRows(&file, source, nullptr)) {
        size_t length = 0;
        // Detach gives up the file's buffer, which is copied into m_png and then freed here.
        uint8_t* bytes = file.Detach(&length);
        m_png.assign(reinterpret_cast<const char*>(bytes), length);
        std::free(bytes);
      }
    }
    return m_png;
  }

  std::shared_ptr<const CTarnholtImage8> m_pPicture;
  // Mutable because the const getters fill the cache on first use.
  mutable bool m_bEncoded = false;
  mutable std::string m_png;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileUriList(const wxArrayString& files, const char* separator) {
  static const char hex[] = "0123456789ABCDEF";
  std::string list;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i) list += separator;
    list += "file://";
    // Unsigned, since a negative char would index outside the hex table.
    for (const unsigned char c : WideToUtf8(files[i].ToStdWstring())) {
      if (IsUnreserved(c)) {
        list += char(c);
      } else {
        list += '%';
        list += hex[c >> 4];
        list += hex[c & 15];
      }
    }
  }
  return list;
}

wxArrayString FilesFromUriList(const std::string& list) {
  wxArrayString files;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    // After a last line without a line feed this is past the size, which ends the loop.
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    // A local file: "file://" with no host or "localhost", then the path.
    std::string rest;
    if (line.rfind("file:///", 0) == 0) {
      rest = line.substr(7);
    } else if (line.rfind("file://localhost/", 0) == 0) {
      rest = line.substr(16);
    } else {
      continue;
    }
    std::string path;
    bool valid = true;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != '%') {
        path += rest[i];
        continue;
      }
      // Both digits must lie within the string: "%41" gives 4 * 16 + 1 = 65, an 'A', while a
      // trailing "%4" is invalid. "%00" is refused too, as a path cannot contain a zero byte. A
      // bad escape drops this entry alone.
      const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
      const int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
      if (lo < 0 || (hi == 0 && lo == 0)) {
        valid = false;
        break;
      }
      path += char(hi * 16 + lo);
      i += 2;
    }
    if (valid) files.Add(wxString(Utf8ToWide(path)));
  }
  return files;
}

bool CToolkitClipboard::Offers(ClipboardFormat format) {
  wxClipboardLocker lock;
  if (!lock) return false;
  if (format == ClipboardFormat::FileNames) return wxTheClipboard->IsSupported(wxDataFormat(kUriList));
  // The other ClipboardFormat values are cast straight to wxDataFormatId, so they have to keep the
  // toolkit's numbers.
  return wxTheClipboard->IsSupported(wxDataFormat(wxDataFormatId(int(format))));
}

bool CToolkitClipboard::SetText(const wxString& text) { return SetData(new wxTextDataObject(text)); }

bool CToolkitClipboard::SetFileNames(const wxArrayString& files) {
  auto* data = new wxDataObjectComposite;
  // The true marks the URI list as the preferred format of the two.
  data->Add(BytesObject(kUriList, FileUriList(files, "\r\n") + "\r\n"), true);
  data->Add(BytesObject(kGnomeFiles, "copy\n" + FileUriList(files, "\n")));
  return SetData(data);
}

// Copies the pixels first, so later edits of image do not reach the clipboard; if that fails, the
// clipboard and m_pCopied stay untouched.
bool CToolkitClipboard::SetBitmap(const CTarnholtImage8& image) {
  auto picture = std::make_shared<CTarnholtImage8>();
  if (!picture->DuplicateFrom(&image)) return false;
  // Taken before the move below empties picture. Being weak, it expires with the data object, also
  // when the clipboard could not be opened.
  m_pCopied = picture;
  return SetData(new CPictureData(std::move(picture)));
}

bool CToolkitClipboard::GetText(wxString* text) {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return false;
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return false;
  *text = data.GetText();
  return true;
}

bool CToolkitClipboard::GetFileNames(wxArrayString* files) {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDataFormat(kUriList))) return false;
  // Braces, because parentheses would make this a function declaration.
  wxCustomDataObject data{wxDataFormat(kUriList)};
  if (!wxTheClipboard->GetData(data)) return false;
  const char* bytes = static_cast<const char*>(data.GetData());
  *files = FilesFromUriList(bytes ? std::string(bytes, data.GetSize()) : std::string());
  // True even when the list held no local file, so callers may get an empty array.
  return true;
}

bool CToolkitClipboard::GetBitmap(CTarnholtImage8* image) {
  // This program's own picture, while the clipboard holds it, without its PNG.
  if (const std::shared_ptr<const CTarnholtImage8> own = m_pCopied.lock()) return image->DuplicateFrom(own.get());
  // Has to come before GetData, as the toolkit needs the handler to decode the picture.
  EnsurePngHandler();
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_BITMAP)) return false;
  wxBitmapDataObject data;
  if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk()) return false;
  const wxImage converted = data.GetBitmap().ConvertToImage();
  return GetFromImage(*image, &converted);
}

bool CToolkitClipboard::Clear() {
  wxClipboardLocker lock;
  if (!lock) return false;
  wxTheClipboard->Clear();
  return true;
}

CToolkitClipboard& ToolkitClipboard() {
  // Built on the first call; copy and paste must share this instance for m_pCopied to work.
  static CToolkitClipboard clipboard;
  return clipboard;
}
